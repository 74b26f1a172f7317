// What the ANML grammar builds. Each grammar action is one call to a
// function here; the functions make model objects through the model
// factory and expressions through the expression factory and enter them
// into the problem held by the driver. Nothing is looked up: a type written
// by name stays an UnresolvedType and a name in an expression an unresolved
// symbol, both bound later by name resolution.
//
// Ownership: every pointer handed in or out (token texts, lists, records,
// the shared pointers the grammar passes between rules) lives in the
// driver's parse arena for the length of one parse. Lists built by the
// grammar's right recursion hold their elements last-written first; the
// functions that hand a list to the model put it back in writing order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/environment.h"
#include "parsers/anml_parser.h"

namespace velko {

namespace model {
class ActionImpl;
class ConstantImpl;
class ExpressionFactory;
class FluentImpl;
class InstanceImpl;
class ParameterImpl;
class TypeBase;
class UnresolvedType;
class UserTypeImpl;
}  // namespace model

// One statement of a type body: exactly one member is set.
struct VelkoStatementSupport {
    std::shared_ptr<model::ActionImpl> action;
    std::shared_ptr<model::UserTypeImpl> user_type;
    std::shared_ptr<model::FluentImpl> fluent;
    std::shared_ptr<model::ConstantImpl> constant;
    // Where the member is declared, for a refusal once its type is known.
    int line = 0;
};

// One element of a "::(...)" list: a string or an expression.
struct AnnotationItem {
    bool is_string = false;
    Node* expression = nullptr;
    const std::string* text = nullptr;
};

// The user type `name` with its bases and its body (last-written first),
// entered in writing order. Each type is a new object of its own, never one
// the factory already hands out: two types of one name in different scopes,
// or a problem read twice, must not share a scope.
std::shared_ptr<model::UserTypeImpl> velko_anml_parser_user_type(
    Environment& env, const std::string& name, const std::vector<std::shared_ptr<model::UnresolvedType>>& bases,
    const std::vector<VelkoStatementSupport*>& body);

namespace anml {

using Nodes = std::vector<Node*>;
using Parameters = std::vector<std::shared_ptr<model::ParameterImpl>>;
using Bases = std::vector<std::shared_ptr<model::UnresolvedType>>;
using Instances = std::vector<std::shared_ptr<model::InstanceImpl>>;
using Annotations = std::vector<AnnotationItem*>;

inline model::ExpressionFactory& ef(AnmlParser& p) { return p.env_.get_expression_factory(); }

// ---- Lists ----
template <typename T>
std::vector<T>* new_list(AnmlParser& p) {
    return p.arena().make<std::vector<T>>();
}
template <typename T, typename U>
std::vector<T>* append(AnmlParser&, std::vector<T>* list, U element) {
    list->push_back(element);
    return list;
}
// Appends a block (in writing order) to a body collected last-written first.
Nodes* append_all(AnmlParser& p, Nodes* body, Nodes* block);

// ---- Top-level statements ----
void add_user_type(AnmlParser& p, std::shared_ptr<model::UserTypeImpl>* type);
// With a value: [start] f := value is added too.
void add_fluent(AnmlParser& p, std::shared_ptr<model::FluentImpl>* fluent, Node* value);
// With a value: the untimed c := value is added too.
void add_constant(AnmlParser& p, std::shared_ptr<model::ConstantImpl>* constant, Node* value);
void add_action(AnmlParser& p, std::shared_ptr<model::ActionImpl>* action);
void add_statement(AnmlParser& p, Node* statement);
void add_statements(AnmlParser& p, Nodes* statements);
void add_instances(AnmlParser& p, Instances* instances);
// "::(...)" as a statement: the plan metrics.
void annotate_problem(AnmlParser& p, Annotations* items);

// ---- Declarations ----
VelkoStatementSupport* member(AnmlParser& p, std::shared_ptr<model::UserTypeImpl>* type);
VelkoStatementSupport* member(AnmlParser& p, std::shared_ptr<model::FluentImpl>* fluent);
VelkoStatementSupport* member(AnmlParser& p, std::shared_ptr<model::ConstantImpl>* constant);
VelkoStatementSupport* member(AnmlParser& p, std::shared_ptr<model::ActionImpl>* action);
// Types nest at most this deep: everything that walks a problem's types
// (name resolution, printing, flattening) descends them recursively.
inline constexpr int kMaxTypeNesting = 100;

// `body` is null for a type without "with { ... }". A ParserError when the
// type would nest deeper than kMaxTypeNesting.
std::shared_ptr<model::UserTypeImpl>* user_type(AnmlParser& p, std::string* name, Bases* bases,
                                                std::vector<VelkoStatementSupport*>* body);
Bases* add_base(AnmlParser& p, Bases* bases, std::string* name);
// A ParserError for a type that is not a user type ('instance integer x').
Instances* instances(AnmlParser& p, std::shared_ptr<model::TypeBase>* type, std::vector<std::string*>* names);
// `parameters` is null when the declaration has no parentheses.
std::shared_ptr<model::FluentImpl>* fluent(AnmlParser& p, std::shared_ptr<model::TypeBase>* type,
                                           std::string* name, Parameters* parameters);
std::shared_ptr<model::ConstantImpl>* constant(AnmlParser& p, std::shared_ptr<model::TypeBase>* type,
                                               std::string* name, Parameters* parameters);
// `annotations` is null when the action carries none.
std::shared_ptr<model::ActionImpl>* action(AnmlParser& p, std::string* name, Parameters* parameters,
                                           Annotations* annotations, Nodes* body, bool is_process);
Parameters* parameter(AnmlParser& p, Parameters* parameters, std::shared_ptr<model::TypeBase>* type,
                      std::string* name);
// Annotation lists grow left to right; `items` is null for the first item.
Annotations* annotate(AnmlParser& p, Annotations* items, std::string* text);
Annotations* annotate(AnmlParser& p, Annotations* items, Node* expression);

// ---- Types ----
std::shared_ptr<model::TypeBase>* named_type(AnmlParser& p, std::string* name);
std::shared_ptr<model::TypeBase>* set_type(AnmlParser& p, std::shared_ptr<model::TypeBase>* element);
std::shared_ptr<model::TypeBase>* boolean_type(AnmlParser& p);
// Unbounded when both bounds are null.
std::shared_ptr<model::TypeBase>* integer_type(AnmlParser& p, Node* lower, Node* upper);
std::shared_ptr<model::TypeBase>* rational_type(AnmlParser& p, Node* lower, Node* upper);

// ---- Expressions ----
// Decimal digits, whatever leading zeros they carry ("010" is ten).
Node* integer_constant(AnmlParser& p, const std::string& digits, bool negative);
Node* rational_constant(AnmlParser& p, const std::string& text, bool negative);
Node* wildcard(AnmlParser& p);
// `arguments` is null for a bare name.
Node* symbol(AnmlParser& p, std::string* name, Nodes* arguments);
Node* member_symbol(AnmlParser& p, Node* scope, std::string* name, Nodes* arguments);
// `elements` is null for "{}".
Node* set_constant(AnmlParser& p, Nodes* elements);
Node* exclusive_or(AnmlParser& p, Node* a, Node* b);
Node* not_equals(AnmlParser& p, Node* a, Node* b);
Node* duration_assign(AnmlParser& p, Node* value);
Node* duration_in(AnmlParser& p, Node* lower, Node* upper);
Node* forall(AnmlParser& p, Parameters* parameters, Nodes* body);

// ---- Timing ----
// Intervals over two bounds and over one time point. A bound written as a
// number, or as arithmetic over numbers only ('[4]', '[1/2]', '[0, 10]'),
// is an absolute time and is read as exact rationals, as every consumer of
// a time expects (an integer there would fold '1/2' to 0); a bound relative
// to an anchor ('start + 1') is kept as written.
Node* interval(AnmlParser& p, Node* lower, Node* upper, bool left_closed, bool right_closed);
Node* point_interval(AnmlParser& p, Node* time);
Node* all_interval(AnmlParser& p, bool closed);
// The label names the "contains" clause just before it; a ParserError when
// there is none.
Node* label(AnmlParser& p, Node* interval, std::string* name);
// The temporal expressions of 'I { e1; e2; }', in writing order.
Nodes* timed_block(AnmlParser& p, Node* interval, Nodes* body);

}  // namespace anml
}  // namespace velko
