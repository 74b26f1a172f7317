// Free-variable and containment walkers.
#include <gtest/gtest.h>

#include <memory>
#include <unordered_set>
#include <vector>

#include "model/constant.h"
#include "model/environment.h"
#include "model/expressions/contains.h"
#include "model/expressions/free_vars.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/types.h"
#include "model/user_type.h"

namespace velko::model {
namespace {

using K = ExpressionOperatorKind;
using Set = std::unordered_set<Node*>;

// A small model shared by both walker tests. Members are initialised in the order they are
// declared, and later ones use earlier ones: the environment, then its factories, types, fluents
// and constants, and last the nodes. Moving a line up can make it read a member that does not
// exist yet.
class AnalysisWalkersTest : public ::testing::Test {
protected:
    Environment env;
    ModelFactory& mf = *env.get_model_factory();
    ExpressionFactory& ef = env.get_expression_factory();
    std::shared_ptr<UserTypeImpl> t = mf.make_user_type("T");
    std::shared_ptr<TypeBase> num = mf.make_integer_type();
    // The same parameter serves as the signature of f, h and c and as the variable bound by the
    // forall rows.
    std::shared_ptr<ParameterImpl> px = std::make_shared<ParameterImpl>("x", t);
    std::shared_ptr<FluentImpl> f = mf.make_fluent("f", num, {}, {px});
    // Its value has type T, so a reference to h can itself be an argument of f, which the nested
    // rows need.
    std::shared_ptr<FluentImpl> h = mf.make_fluent("h", t, {}, {px});
    std::shared_ptr<FluentImpl> g = mf.make_fluent("g", num, {}, {});
    std::shared_ptr<ConstantImpl> c = mf.make_constant("c", num, {}, {px}, {});
    std::shared_ptr<ConstantImpl> k = mf.make_constant("k", num, {}, {}, {});
    Node* a = ef.make_instance_reference(mf.make_instance("a", t));
    Node* b = ef.make_instance_reference(mf.make_instance("b", t));
    Node* three = ef.make_integer_constant(3);
    Node* f_a = ef.make_fluent_reference(f, {a});
    Node* h_b = ef.make_fluent_reference(h, {b});
    Node* g_ref = ef.make_fluent_reference(g, {});
    Node* time = ef.make_time_anchor();
};

// A fluent reference counts itself and whatever its arguments read, while a constant reference
// adds only its arguments. Nothing is collected from unresolved symbols or set constants. A
// scoping gives what its second part reads, and sqrt what its first operand reads.
TEST_F(AnalysisWalkersTest, FreeVariablesAreTheFluentReferencesRead) {
    ExpressionFreeVars fv(env);
    Node* x_ref = ef.make_parameter_reference(px);
    // A bound variable does not hide the reference: f(x) under the forall is reported as it
    // stands.
    Node* f_x = ef.make_fluent_reference(f, {x_ref});
    struct Case {
        const char* what;
        Node* expression;
        // Nodes are compared by address. Rows that build f(h(b)) once for the expression and again
        // for the expected set rely on the factory returning the same node for the same parts.
        Set expected;
    };
    const std::vector<Case> cases = {
        {"f(a) > 3 and constant k", ef.make_and(ef.make_gt(f_a, three), ef.make_constant_reference(k, {})), {f_a}},
        {"f(a) > 3 and fluent g", ef.make_and(ef.make_gt(f_a, three), g_ref), {f_a, g_ref}},
        {"fluent in fluent arguments", ef.make_fluent_reference(f, {h_b}),
         {ef.make_fluent_reference(f, {h_b}), h_b}},
        {"fluent in constant arguments", ef.make_constant_reference(c, {h_b}), {h_b}},
        {"forall", ef.make_forall({px}, {ef.make_gt(f_x, three)}), {f_x}},
        {"unresolved symbol", ef.make_unresolved_symbol("x", {f_a}), {}},
        {"set constant", ef.make_set_constant({h_b, a}), {}},
        {"dot", ef.make_scoping(h_b, f_a), {f_a}},
        {"sqrt", ef.make_sqrt(f_a, g_ref), {f_a}},
        {"not", ef.make_not(ef.make_equals(h_b, a)), {h_b}},
        {"temporal", ef.make_temporal_expression(ef.make_point_interval(g_ref), ef.make_assign(f_a, three)),
         {g_ref, f_a}},
        {"leaf", time, {}},
    };
    // Inside the loop c is the table row and hides the fixture's constant c. One walker serves all
    // rows, so its memo is carried from row to row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fv(c.expression), c.expected);
        // Asked again, the memo answers the same.
        EXPECT_EQ(fv(c.expression), c.expected);
    }
}

// The search includes the root and goes into fluent arguments, set constants and the interval of a
// temporal expression. It stops at an unresolved symbol, so a time anchor inside one is not found.
TEST_F(AnalysisWalkersTest, ContainsFindsKindsExceptInsideUnresolvedSymbols) {
    struct Case {
        const char* what;
        K kind;
        Node* expression;
        bool expected;
    };
    Node* inner_symbol = ef.make_unresolved_symbol("u", {});
    // Searching this for symbols succeeds at the outer node, before its argument matters.
    Node* nested_symbols = ef.make_unresolved_symbol("v", {inner_symbol});
    const std::vector<Case> cases = {
        {"time below an operator", K::TIME, ef.make_and(g_ref, ef.make_lt(time, three)), true},
        {"time in fluent arguments", K::TIME, ef.make_fluent_reference(g, {ef.make_plus(time, three)}), true},
        {"time only inside a symbol", K::TIME, ef.make_and(g_ref, ef.make_unresolved_symbol("s", {time})), false},
        {"no time", K::TIME, ef.make_gt(f_a, three), false},
        {"the root itself", K::TIME, time, true},
        {"symbol itself", K::UNRESOLVED_SYMBOL, inner_symbol, true},
        {"symbol below operators", K::UNRESOLVED_SYMBOL, ef.make_not(ef.make_and(g_ref, inner_symbol)), true},
        {"symbol inside a symbol", K::UNRESOLVED_SYMBOL, ef.make_not(nested_symbols), true},
        {"forall in a set constant", K::FORALL, ef.make_set_constant({ef.make_forall({px}, {g_ref})}), true},
        {"contains", K::CONTAINS,
         ef.make_temporal_expression(ef.make_contains(ef.make_closed_interval(three, three), nullptr, "l"), g_ref),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The kind is fixed when the walker is made, so each row needs its own. The repeated call
        // below checks that asking again gives the same answer.
        CheckContainsWalker walker(env, c.kind);
        EXPECT_EQ(walker(c.expression), c.expected);
        EXPECT_EQ(walker(c.expression), c.expected);
    }
}

}  // namespace
}  // namespace velko::model
