// A parsed problem built call by call the way the readers build one: types
// written by name are placeholders, names in expressions are unresolved
// symbols, constants carry no values and paths are empty.
#pragma once

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/action.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/expressions/printer.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/metric.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem.h"
#include "model/types.h"
#include "model/user_type.h"
#include "parsers/name_resolution.h"

namespace velko::testing {

using model::ActionImpl;
using model::ConstantImpl;
using model::FluentImpl;
using model::ParameterImpl;
using model::ProblemInstanceImpl;
using model::TypeBase;
using model::TypeScope;
using model::UserTypeImpl;

// The full text of the error `f` raises, or "" when it raises nothing.
inline std::string error_text(const std::function<void()>& f) {
    // Catches only what derives from std::exception; anything else passes through and fails the
    // test. The text is copied into the result before the exception object goes away.
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Typical use is to declare and state things, call resolve() once, and look up the results in the
// problem it returns. Expected expressions are built with this same object's factory, so that
// equal nodes are the same pointer.
class Parsed {
public:
    // Must stay the first member: the two factory references and the problem are initialised from
    // it in this order, and it is destroyed after them.
    Environment env;
    model::ModelFactory& mf = *env.get_model_factory();
    model::ExpressionFactory& ef = env.get_expression_factory();
    std::shared_ptr<ProblemInstanceImpl> problem = std::make_shared<ProblemInstanceImpl>(env);

    // ---- Types as written ----
    std::shared_ptr<TypeBase> named(const std::string& name) { return mf.make_unresolved_type(name); }
    std::shared_ptr<TypeBase> set_of(const std::string& name) { return mf.make_set_type(named(name)); }
    std::shared_ptr<TypeBase> integer() { return mf.make_integer_type(); }
    std::shared_ptr<TypeBase> rational() { return mf.make_rational_type(); }
    std::shared_ptr<TypeBase> boolean() { return mf.make_boolean_type(); }

    // ---- Declarations; `in` is the enclosing user type, the problem by default ----
    std::shared_ptr<UserTypeImpl> user_type(const std::string& name, const std::vector<std::string>& bases = {},
                                            UserTypeImpl* in = nullptr) {
        auto type = mf.make_user_type(name);
        // Bases are given by name only, so a base may be declared later or not at all; the name is
        // looked up during resolution.
        for (const auto& b : bases) type->add_base_type(named(b));
        scope(in).add_user_type(type);
        // Returned so that a test can pass its raw pointer as `in` and nest further declarations
        // inside the type.
        return type;
    }
    std::shared_ptr<ParameterImpl> param(const std::string& name, std::shared_ptr<TypeBase> type) {
        return std::make_shared<ParameterImpl>(name, std::move(type));
    }
    std::shared_ptr<FluentImpl> fluent(const std::string& name, std::shared_ptr<TypeBase> type,
                                       const std::vector<std::shared_ptr<ParameterImpl>>& params = {},
                                       UserTypeImpl* in = nullptr) {
        auto f = mf.make_fluent(name, std::move(type), {}, params);
        scope(in).add_fluent(f);
        return f;
    }
    std::shared_ptr<ConstantImpl> constant(const std::string& name, std::shared_ptr<TypeBase> type,
                                           const std::vector<std::shared_ptr<ParameterImpl>>& params = {},
                                           UserTypeImpl* in = nullptr) {
        auto c = mf.make_constant(name, std::move(type), {}, params, {});
        scope(in).add_constant(c);
        return c;
    }
    std::shared_ptr<ActionImpl> action(const std::string& name,
                                       const std::vector<std::shared_ptr<ParameterImpl>>& params,
                                       const std::vector<Node*>& body, UserTypeImpl* in = nullptr) {
        auto a = mf.make_action(name, {}, false, params, body, {});
        scope(in).add_action(a);
        return a;
    }
    void instance(const std::string& name, const std::string& type) {
        // Instances go straight to the problem; unlike the other declarations they take no
        // enclosing type.
        problem->add_instance(mf.make_instance(name, mf.make_unresolved_type(type)));
    }
    void state(Node* statement) { problem->add_expression(statement); }

    // ---- Expressions as written ----
    Node* sym(const std::string& name, const std::vector<Node*>& args = {}) {
        return ef.make_unresolved_symbol(name, args);
    }
    Node* num(int v) { return ef.make_integer_constant(v); }
    // Takes the number as text so that it stays exact: "2.5" becomes the fraction 5/2.
    Node* real(const char* v) { return ef.make_rational_constant(rational_from_string(v)); }
    Node* assign(Node* target, Node* value) { return ef.make_assign(target, value); }
    // Holds e at a single point in time. The time is any expression, so a test can write the
    // number 0 as well as the start anchor.
    Node* at(Node* time, Node* e) { return ef.make_temporal_expression(ef.make_point_interval(time), e); }
    Node* at_start(Node* e) { return at(ef.make_start_anchor(), e); }
    Node* at_end(Node* e) { return at(ef.make_end_anchor(), e); }
    Node* dot(Node* left, Node* right) { return ef.make_scoping(left, right); }
    // 'name: [start, end] contains e'
    Node* labelled(const std::string& label, Node* e) {
        // The label belongs to the interval and not to e, so a statement carries a label only
        // through its temporal expression. An expected node must use the same label and bounds to
        // be the same node.
        return ef.make_temporal_expression(
            ef.make_contains(ef.make_closed_interval(ef.make_start_anchor(), ef.make_end_anchor()), nullptr, label),
            e);
    }

    std::shared_ptr<ProblemInstanceImpl> resolve() { return NameResolver(env)(problem); }
    // Gives "" when resolution succeeds, so a test that expects an error fails on the comparison
    // instead of passing unnoticed.
    std::string resolve_error() {
        return error_text([this] { resolve(); });
    }

    std::string text(Node* n) const {
        std::ostringstream os;
        os << print_expression{n};
        return os.str();
    }

private:
    // The cast gives both branches the common type TypeScope; without it the conditional would
    // have two class types, neither of which is the other. A null `in` selects the problem.
    TypeScope& scope(UserTypeImpl* in) { return in ? static_cast<TypeScope&>(*in) : *problem; }
};

}  // namespace velko::testing
