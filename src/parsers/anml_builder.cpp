/*
 * Turns grammar reductions into model objects: tokens and lists come in as arena pointers,
 * factory-made objects and expressions go out, and the top-level functions enter them into the
 * driver's problem. Since inner rules finish first, a declaration receives parameters, body and
 * nested types that are already built. Lists collected by right recursion are reversed on the way
 * to the model, while instances() and timed_block() return writing order, so callers must know
 * which kind they hold. Costs, nesting depths and declaration lines are kept in tables on the
 * parser, and parse() uses the costs and the lines once the text is read. Errors are thrown, so
 * code after a failed check does not run.
 */
#include "parsers/anml_builder.h"

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/error.h"
#include "core/numbers.h"
#include "model/action.h"
#include "model/action_times.h"
#include "model/constant.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/simplifier.h"
#include "model/expressions/substitution.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/instance.h"
#include "model/metric.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem.h"
#include "model/types.h"
#include "model/user_type.h"

namespace velko {

using model::ActionImpl;
using model::ConstantImpl;
using model::FluentImpl;
using model::InstanceImpl;
using model::ParameterImpl;
using model::TypeBase;
using model::UnresolvedType;
using model::UserTypeImpl;

std::shared_ptr<UserTypeImpl> velko_anml_parser_user_type(Environment& env, const std::string& name,
                                                          const std::vector<std::shared_ptr<UnresolvedType>>& bases,
                                                          const std::vector<VelkoStatementSupport*>& body) {
    // Not through the factory: it hands out the one live type of a name,
    // which may already be filled by another scope of this text, by a
    // problem read before, or by a client.
    auto type = std::make_shared<UserTypeImpl>(env, name, false);
    // The body is last-written first, so the reverse walk enters the members as the text declares
    // them.
    for (auto it = body.rbegin(); it != body.rend(); ++it) {
        const VelkoStatementSupport& statement = **it;
        if (statement.action) {
            type->add_action(statement.action);
        } else if (statement.user_type) {
            type->add_user_type(statement.user_type);
        } else if (statement.fluent) {
            type->add_fluent(statement.fluent);
        } else if (statement.constant) {
            type->add_constant(statement.constant);
        }
    }
    // Bases are entered in the order the list holds them, without the reversal the body needs.
    for (const auto& base : bases) type->add_base_type(base);
    return type;
}

namespace anml {

namespace {

model::ModelFactory& mf(AnmlParser& p) { return *p.env_.get_model_factory(); }

// A null list gives an empty one, so a declaration without parentheses and one with empty
// parentheses reach the factory alike. The source is copied, not changed: {c, b, a} gives {a, b,
// c}.
template <typename T>
std::vector<T> in_writing_order(const std::vector<T>* reversed) {
    if (reversed == nullptr) return {};
    return std::vector<T>(reversed->rbegin(), reversed->rend());
}

// Leading zeros would make the number type read the digits as octal.
std::string decimal_digits(const std::string& digits) {
    // "010" has its first other digit at index 1 and becomes "10". "000" has none, and would end
    // up as an empty string without the "0" case.
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? std::string("0") : digits.substr(first);
}

// The grammar passes raw pointers between rules, so the shared pointer itself is stored in the
// arena. Clearing the arena drops this one reference; an object also entered in the problem lives
// on.
template <typename T>
std::shared_ptr<T>* keep(AnmlParser& p, std::shared_ptr<T> object) {
    return p.arena().make<std::shared_ptr<T>>(std::move(object));
}

// Naming TypeBase here converts a pointer to a derived type, such as the one make_unresolved_type
// returns. Deduction in keep() would retain the derived type, and the result would not fit the
// grammar's common type pointer.
std::shared_ptr<TypeBase>* keep_type(AnmlParser& p, std::shared_ptr<TypeBase> type) {
    return keep<TypeBase>(p, std::move(type));
}

// Items in writing order: the string at `index`, or null.
const std::string* string_item(const Annotations& items, std::size_t index) {
    // The index is tested before the access, so callers may ask for an item that a short list
    // lacks.
    return index < items.size() && items[index]->is_string ? items[index]->text : nullptr;
}

}  // namespace

// The block is in writing order but the body is not, so the block goes in backwards. For 'a; [t] {
// b; c; } d;' the body holds {d} when the block {b, c} arrives and becomes {d, c, b}. Appending a
// then gives a list that reverses to a, b, c, d.
Nodes* append_all(AnmlParser&, Nodes* body, Nodes* block) {
    body->insert(body->end(), block->rbegin(), block->rend());
    return body;
}

// ---- Top-level statements ----

void add_user_type(AnmlParser& p, std::shared_ptr<UserTypeImpl>* type) { p.result()->add_user_type(*type); }

// The declaration is entered first, then the initial value as an ordinary timed expression. The
// target is the fluent's bare name, which name resolution binds back to the declaration.
void add_fluent(AnmlParser& p, std::shared_ptr<FluentImpl>* fluent, Node* value) {
    p.result()->add_fluent(*fluent);
    if (value == nullptr) return;
    auto& f = ef(p);
    Node* target = f.make_unresolved_symbol((*fluent)->name(), {});
    p.result()->add_expression(
        f.make_temporal_expression(f.make_point_interval(f.make_start_anchor()), f.make_assign(target, value)));
}

void add_constant(AnmlParser& p, std::shared_ptr<ConstantImpl>* constant, Node* value) {
    p.result()->add_constant(*constant);
    if (value == nullptr) return;
    auto& f = ef(p);
    p.result()->add_expression(f.make_assign(f.make_unresolved_symbol((*constant)->name(), {}), value));
}

void add_action(AnmlParser& p, std::shared_ptr<ActionImpl>* action) { p.result()->add_action(*action); }

// What numbers alone show is refused with the statement's line; the rest
// once names are resolved and values known.
void add_statement(AnmlParser& p, Node* statement) {
    // An empty text means there is nothing to refuse. Otherwise handle_error throws and the
    // statement does not enter the problem.
    const std::string refusal = model::problem_statement_refusal(p.env_, statement);
    if (!refusal.empty()) p.handle_error(refusal);
    p.result()->add_expression(statement);
}

// Walks forward, so the list must already be in writing order, as timed_block() returns it. Each
// statement passes the same check as one written alone.
void add_statements(AnmlParser& p, Nodes* statements) {
    for (Node* statement : *statements) add_statement(p, statement);
}

// No reversal here: instances() has already restored writing order.
void add_instances(AnmlParser& p, Instances* instances) {
    for (const auto& instance : *instances) p.result()->add_instance(instance);
}

void annotate_problem(AnmlParser& p, Annotations* items) {
    const Annotations& list = *items;
    const std::string* head = string_item(list, 0);
    const std::string* kind = string_item(list, 1);
    if (list.size() < 2 || list.size() > 3 || head == nullptr || kind == nullptr || *head != "metric") {
        p.env_.get_warning_manager().warn("Unsupported annotation found.");
        return;
    }
    // The makespan metric takes no argument, so it is matched with exactly two items, before the
    // third is read.
    if (*kind == "minimize-makespan" && list.size() == 2) {
        p.result()->add_metric(std::make_shared<model::MinimizeMakespan>());
        return;
    }
    if (list.size() != 3) return;
    const AnnotationItem& argument = *list[2];
    if (*kind == "minimize-action-cost") {
        // Only the request and the default cost are recorded here. The metric is built by parse()
        // after the whole text is read, so that actions declared below this annotation get a cost
        // entry too.
        p.do_minimize_cost();
        if (argument.is_string) p.handle_error("Expected expression as default value for 'minimize-action-cost' metric");
        p.set_default_cost(argument.expression);
    } else if (*kind == "minimize") {
        // A string item has a null expression; the throw keeps that null out of the metric.
        if (argument.is_string) p.handle_error("Expected expression as minimization objective");
        p.result()->add_metric(std::make_shared<model::MinimizeExpressionOnFinalValue>(argument.expression));
    } else if (*kind == "maximize") {
        if (argument.is_string) p.handle_error("Expected expression as maximization objective");
        p.result()->add_metric(std::make_shared<model::MaximizeExpressionOnFinalValue>(argument.expression));
    }
}

// ---- Declarations ----

VelkoStatementSupport* member(AnmlParser& p, std::shared_ptr<UserTypeImpl>* type) {
    auto* statement = p.arena().make<VelkoStatementSupport>();
    statement->user_type = *type;
    return statement;
}

VelkoStatementSupport* member(AnmlParser& p, std::shared_ptr<FluentImpl>* fluent) {
    auto* statement = p.arena().make<VelkoStatementSupport>();
    statement->fluent = *fluent;
    // The line is taken now because user_type() may refuse the member only after the whole body is
    // read, when the scanner has moved on.
    statement->line = p.current_line();
    return statement;
}

VelkoStatementSupport* member(AnmlParser& p, std::shared_ptr<ConstantImpl>* constant) {
    auto* statement = p.arena().make<VelkoStatementSupport>();
    statement->constant = *constant;
    statement->line = p.current_line();
    return statement;
}

VelkoStatementSupport* member(AnmlParser& p, std::shared_ptr<ActionImpl>* action) {
    auto* statement = p.arena().make<VelkoStatementSupport>();
    // The line stays 0 for actions and inner types, since user_type() refuses neither by its line.
    statement->action = *action;
    return statement;
}

// Computes the nesting depth, refuses bad bodies, then builds the type and records its depth for
// the type that may enclose it.
std::shared_ptr<UserTypeImpl>* user_type(AnmlParser& p, std::string* name, Bases* bases,
                                         std::vector<VelkoStatementSupport*>* body) {
    static const std::vector<VelkoStatementSupport*> no_body;
    int depth = 1;
    for (const VelkoStatementSupport* statement : body ? *body : no_body) {
        // Inner types are built first, so their depths are already in the table; at() would throw
        // for a type that did not pass through user_type(). A type without inner types has depth
        // 1, and one holding types of depths 1 and 3 gets 4.
        if (statement->user_type) depth = std::max(depth, p.type_depths().at(statement->user_type.get()) + 1);
    }
    // Depth 100 is accepted, 101 refused, before the new type is made.
    if (depth > kMaxTypeNesting) {
        p.handle_error("The type '" + *name + "' nests user types deeper than " + std::to_string(kMaxTypeNesting) +
                       " levels");
    }
    // Every reader binds "object" to the root of every type, wherever a
    // type of that name is declared: a fluent or constant declared in it
    // would belong to no object the text can name. Its actions and inner
    // types are read.
    if (*name == "object" && body != nullptr) {
        // Walking in writing order reports the offending member that stands first in the text.
        for (auto it = body->rbegin(); it != body->rend(); ++it) {
            const VelkoStatementSupport& statement = **it;
            if (!statement.fluent && !statement.constant) continue;
            const char* kind = statement.fluent ? "fluent" : "constant";
            const std::string& member = statement.fluent ? statement.fluent->name() : statement.constant->name();
            // Built by hand because handle_error would add the scanner's current line, not the
            // line of the member's declaration.
            ParserError error(std::string("The ") + kind + " 'object." + member +
                              "' is declared in the type 'object', which the readers take for the root of every "
                              "type, without fluents or constants");
            // Zero means that no scanner was active when the line was asked for.
            if (statement.line > 0) error.stream() << " at line " << statement.line;
            throw error;
        }
    }
    auto type = velko_anml_parser_user_type(p.env_, *name, *bases, body ? *body : no_body);
    // The key is a raw pointer. It stays valid because the arena keeps the type alive during the
    // parse, and both the arena and this table are cleared when the parse ends.
    p.type_depths().emplace(type.get(), depth);
    return keep(p, std::move(type));
}

// Bases stay in the order of the calls, as the list is later passed on without being reversed.
Bases* add_base(AnmlParser& p, Bases* bases, std::string* name) {
    bases->push_back(mf(p).make_unresolved_type(*name));
    return bases;
}

Instances* instances(AnmlParser& p, std::shared_ptr<TypeBase>* type, std::vector<std::string*>* names) {
    // Only a name can stand for a user type here; a primitive or set type
    // has no instances.
    if (!(*type)->is_unresolved()) {
        p.handle_error("An instance must be of a user type, not of type '" + (*type)->reference_name() + "'");
    }
    // This cast checks nothing at run time, so the is_unresolved() test above has to come first.
    auto user_type = std::static_pointer_cast<UserTypeImpl>(*type);
    auto* result = p.arena().make<Instances>();
    // The names are last-written first; this walk produces the order add_instances() relies on.
    // All instances of the statement share one type object.
    for (auto it = names->rbegin(); it != names->rend(); ++it) {
        result->push_back(mf(p).make_instance(**it, user_type));
    }
    return result;
}

std::shared_ptr<FluentImpl>* fluent(AnmlParser& p, std::shared_ptr<TypeBase>* type, std::string* name,
                                    Parameters* parameters) {
    return keep(p, mf(p).make_fluent(*name, *type, {}, in_writing_order(parameters)));
}

std::shared_ptr<ConstantImpl>* constant(AnmlParser& p, std::shared_ptr<TypeBase>* type, std::string* name,
                                        Parameters* parameters) {
    std::shared_ptr<ConstantImpl>* made =
        keep(p, mf(p).make_constant(*name, *type, {}, in_writing_order(parameters), {}));
    // The line is filed under the object because the enclosing type names are not known yet. At
    // the end of the parse collect_constant_lines() turns it into a dotted name: c in type B
    // inside type A becomes "A.B.c".
    p.note_declaration_line(made->get());
    return made;
}

std::shared_ptr<ActionImpl>* action(AnmlParser& p, std::string* name, Parameters* parameters,
                                    Annotations* annotations, Nodes* body, bool is_process) {
    auto made = mf(p).make_action(*name, {}, is_process, in_writing_order(parameters), in_writing_order(body), {});
    // An empty text means that no time was found to refuse; any other text becomes the error, with
    // the scanner's line added.
    const std::string outside = model::time_outside(*made);
    if (!outside.empty()) p.handle_error(outside);
    // Annotation lists are in writing order, so the word "cost" is at index 0 and its expression
    // at index 1.
    if (annotations != nullptr && annotations->size() == 2) {
        const std::string* head = string_item(*annotations, 0);
        const AnnotationItem& cost = *(*annotations)[1];
        if (head != nullptr && *head == "cost") {
            if (cost.is_string) p.handle_error("Expected expression as const of an action in annotation!");
            // An explicit cost is entered before the defaults, and add_default_costs() also uses
            // emplace, so the default does not overwrite it. The table reaches a metric only if
            // the problem asks to minimize action cost.
            p.costs().emplace(made, cost.expression);
        }
    }
    return keep(p, std::move(made));
}

Parameters* parameter(AnmlParser& p, Parameters* parameters, std::shared_ptr<TypeBase>* type, std::string* name) {
    (void)p;
    parameters->push_back(std::make_shared<ParameterImpl>(*name, *type));
    return parameters;
}

Annotations* annotate(AnmlParser& p, Annotations* items, std::string* text) {
    if (items == nullptr) items = p.arena().make<Annotations>();
    auto* item = p.arena().make<AnnotationItem>();
    item->is_string = true;
    item->text = text;
    items->push_back(item);
    return items;
}

Annotations* annotate(AnmlParser& p, Annotations* items, Node* expression) {
    if (items == nullptr) items = p.arena().make<Annotations>();
    // is_string stays false and text null, which is how string_item() and the cost and metric
    // checks tell this item from a string.
    auto* item = p.arena().make<AnnotationItem>();
    item->expression = expression;
    items->push_back(item);
    return items;
}

// ---- Types ----

std::shared_ptr<TypeBase>* named_type(AnmlParser& p, std::string* name) {
    return keep_type(p, mf(p).make_unresolved_type(*name));
}

std::shared_ptr<TypeBase>* set_type(AnmlParser& p, std::shared_ptr<TypeBase>* element) {
    return keep_type(p, mf(p).make_set_type(*element));
}

std::shared_ptr<TypeBase>* boolean_type(AnmlParser& p) { return keep_type(p, mf(p).make_boolean_type()); }

std::shared_ptr<TypeBase>* integer_type(AnmlParser& p, Node* lower, Node* upper) {
    // Only `lower` is tested, so the caller must give both bounds or neither.
    if (lower == nullptr) return keep_type(p, mf(p).make_integer_type());
    auto& f = ef(p);
    // Lower bound first: its error is the one to report.
    const integer& low = f.get_integer_constant(lower);
    const integer& high = f.get_integer_constant(upper);
    return keep_type(p, mf(p).make_integer_type(low, high));
}

std::shared_ptr<TypeBase>* rational_type(AnmlParser& p, Node* lower, Node* upper) {
    if (lower == nullptr) return keep_type(p, mf(p).make_rational_type());
    auto& f = ef(p);
    // 'float [0.5, 2]': a bound written as an integer is that exact value.
    return keep_type(p, mf(p).make_rational_type(model::to_rational(f, lower), model::to_rational(f, upper)));
}

// ---- Expressions ----

Node* integer_constant(AnmlParser& p, const std::string& digits, bool negative) {
    // The sign arrives apart from the digits and is applied last: "007" with `negative` set is
    // stripped to "7" and becomes -7.
    integer value(decimal_digits(digits));
    if (negative) value = value * integer(-1);
    return ef(p).make_integer_constant(value);
}

Node* rational_constant(AnmlParser& p, const std::string& text, bool negative) {
    rational value = rational_from_string(text);
    if (negative) value = value * rational(-1);
    return ef(p).make_rational_constant(value);
}

// The star travels as a symbol of that name, left unresolved like any other.
Node* wildcard(AnmlParser& p) { return ef(p).make_unresolved_symbol("*", {}); }

Node* symbol(AnmlParser& p, std::string* name, Nodes* arguments) {
    return ef(p).make_unresolved_symbol(*name, in_writing_order(arguments));
}

Node* member_symbol(AnmlParser& p, Node* scope, std::string* name, Nodes* arguments) {
    auto& f = ef(p);
    return f.make_scoping(scope, f.make_unresolved_symbol(*name, in_writing_order(arguments)));
}

Node* set_constant(AnmlParser& p, Nodes* elements) { return ef(p).make_set_constant(in_writing_order(elements)); }

// Built as (a or b) and not (a and b): with both true the second half fails, with both false the
// first. The same operand nodes appear in both halves.
Node* exclusive_or(AnmlParser& p, Node* a, Node* b) {
    auto& f = ef(p);
    return f.make_and(f.make_or(a, b), f.make_not(f.make_and(a, b)));
}

Node* not_equals(AnmlParser& p, Node* a, Node* b) {
    auto& f = ef(p);
    return f.make_not(f.make_equals(a, b));
}

Node* duration_assign(AnmlParser& p, Node* value) {
    auto& f = ef(p);
    return f.make_assign(f.make_duration_anchor(), value);
}

Node* duration_in(AnmlParser& p, Node* lower, Node* upper) {
    auto& f = ef(p);
    // Both bounds belong to the range, so a duration in [2, 5] may be exactly 2 or 5.
    return f.make_in_assign(f.make_duration_anchor(), f.make_closed_interval(lower, upper));
}

Node* forall(AnmlParser& p, Parameters* parameters, Nodes* body) {
    return ef(p).make_forall(in_writing_order(parameters), in_writing_order(body));
}

// ---- Timing ----

namespace {

// The absolute time `t` with its integer constants made rational; `t`
// itself when it holds anything but numbers and arithmetic.
Node* exact_time(AnmlParser& p, Node* t) {
    // Walks the expression with an explicit stack, collecting a rational twin for each integer
    // constant, and substitutes them all at once at the end.
    auto& f = ef(p);
    std::unordered_map<Node*, Node*> rationals;
    std::vector<Node*> pending{t};
    while (!pending.empty()) {
        Node* n = pending.back();
        pending.pop_back();
        if (f.is_integer_constant(n)) {
            rationals.emplace(n, f.make_rational_constant(rational(f.get_integer_constant(n))));
        } else if (f.is_plus(n) || f.is_minus(n) || f.is_times(n) || f.is_div(n)) {
            for (Node* operand : n->children()) pending.push_back(operand);
        } else if (!f.is_rational_constant(n)) {
            // An anchor, a symbol or anything else that is not plain arithmetic makes the time
            // relative. The whole expression is then returned untouched, including integers
            // already collected.
            return t;
        }
    }
    // With no integers there is nothing to replace, and the original node is returned.
    if (rationals.empty()) return t;
    // For '1/2' the map holds 1 and 2 as rationals, so the rebuilt division is one half, not an
    // integer division.
    return model::ExpressionSubstituter(p.env_, rationals, {}, true)(t);
}

}  // namespace

Node* interval(AnmlParser& p, Node* lower, Node* upper, bool left_closed, bool right_closed) {
    // Each bound is judged separately: in '[start + 1, 10]' the lower one is kept as written and
    // 10 becomes a rational.
    return ef(p).make_interval(exact_time(p, lower), exact_time(p, upper), left_closed, right_closed);
}

Node* point_interval(AnmlParser& p, Node* time) { return ef(p).make_point_interval(exact_time(p, time)); }

Node* all_interval(AnmlParser& p, bool closed) {
    auto& f = ef(p);
    return closed ? f.make_closed_interval(f.make_start_anchor(), f.make_end_anchor())
                  : f.make_open_interval(f.make_start_anchor(), f.make_end_anchor());
}

Node* label(AnmlParser& p, Node* interval, std::string* name) {
    auto& f = ef(p);
    if (!f.is_contains(interval)) {
        // There is no model form for a labelled plain interval.
        p.handle_error("The label '" + *name + "' must follow a 'contains' clause");
    }
    // A 'contains' node has the interval as its first child and may have an expression as its
    // second. A new node is made from the same children plus the label, with null for a missing
    // second child.
    auto children = interval->children();
    return f.make_contains(children[0], children.size() > 1 ? children[1] : nullptr, *name);
}

// Gives every statement its own temporal expression over the same interval node. A body {b, a}
// under '[t]' yields {[t] a, [t] b}: the result is in writing order, unlike its input, which is
// why append_all() reverses it and add_statements() does not.
Nodes* timed_block(AnmlParser& p, Node* interval, Nodes* body) {
    auto* result = p.arena().make<Nodes>();
    result->reserve(body->size());
    for (auto it = body->rbegin(); it != body->rend(); ++it) {
        result->push_back(ef(p).make_temporal_expression(interval, *it));
    }
    return result;
}

}  // namespace anml
}  // namespace velko
