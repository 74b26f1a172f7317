#include "pddl/pddl_printer.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/number_text.h"
#include "core/numbers.h"
#include "model/action.h"
#include "model/action_times.h"
#include "model/compilers/basic_transformer.h"
#include "model/domain.h"
#include "model/compilers/flattener.h"
#include "model/compilers/forall_compiler.h"
#include "model/compilers/grounder.h"
#include "model/compilers/intermediate_effects_compiler.h"
#include "model/compilers/lifted_chain.h"
#include "model/compilers/set_compiler.h"
#include "model/compilers/start_values_compiler.h"
#include "model/compilers/static_times_compiler.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/environment_options.h"
#include "model/expressions/contains.h"
#include "model/expressions/expression_payload.h"
#include "model/expressions/post_order_walk.h"
#include "model/expressions/printer.h"
#include "model/expressions/time_simplifier.h"
#include "model/function_value.h"
#include "model/fluent.h"
#include "model/model_factory.h"
#include "model/instance.h"
#include "model/parameter.h"
#include "model/problem.h"
#include "model/types.h"
#include "model/user_type.h"

namespace velko {

namespace {

using model::ExpressionOperatorKind;
using K = ExpressionOperatorKind;

// Every line is flushed, so that a refusal halfway leaves on the stream all
// that was written before it.
std::ostream& newline(std::ostream& os) { return os << '\n' << std::flush; }

// Four spaces per level of indentation.
const char* const kIndent1 = "    ";
const char* const kIndent2 = "        ";
const char* const kIndent3 = "            ";
const char* const kIndent4 = "                ";

K kind(Node* n) { return model::expression_kind(n); }

// The flattener of the problem that the printer at work on this thread
// writes, null where the problem needed none. A refusal shows what the
// caller wrote: `x.lo` and "U.lo" where the flat problem reads `_U_lo(x)`
// and declares `_U_lo`. Set for the span of each of a printer's calls
// (WrittenNames), so that the writing functions below need not carry it.
thread_local const model::Flattener* flattened_by = nullptr;

class WrittenNames {
public:
    explicit WrittenNames(const model::Flattener* flattener) : saved_(flattened_by) { flattened_by = flattener; }
    ~WrittenNames() { flattened_by = saved_; }
    WrittenNames(const WrittenNames&) = delete;
    WrittenNames& operator=(const WrittenNames&) = delete;

private:
    const model::Flattener* saved_;
};

Node* as_written(Node* n) { return flattened_by != nullptr ? flattened_by->written(n) : n; }

const std::string& written_name(const std::string& name) {
    return flattened_by != nullptr ? flattened_by->written_name(name) : name;
}

// A type as a refusal names it: a flat user type by its written name.
const std::string& written_type(const std::shared_ptr<model::TypeBase>& type) {
    return written_name(type->reference_name());
}

void print(std::ostream& os, Node* n, std::size_t depth);

// A number as PDDL readers read it exactly: they take unsigned decimals
// only, so a value without a finite decimal is the quotient of two
// integers and a negative one is subtracted from 0.
void print_number(std::ostream& os, const rational& v) {
    if (v < rational(0)) {
        os << "(- 0 ";
        print_number(os, -v);
        os << ')';
    } else if (const auto decimal = finite_decimal(v)) {
        os << *decimal;
    } else {
        os << "(/ " << v.numerator() << ' ' << v.denominator() << ')';
    }
}

// "(op a" newline "b" ... ")". One blank parts the name from the first
// operand, so that an operand that is a number or a name stays apart.
void print_nary(std::ostream& os, Node* n, const char* op, std::size_t depth) {
    os << '(' << op;
    for (std::uint64_t i = 0; i < n->num_children; ++i) {
        if (i == 0) {
            os << ' ';
        } else {
            newline(os);
        }
        print(os, n->child(i), depth);
    }
    os << ')';
}

void print_binary(std::ostream& os, Node* n, const char* op, std::size_t depth) {
    os << '(' << op << ' ';
    print(os, n->child(0), depth);
    os << ' ';
    print(os, n->child(1), depth);
    os << ')';
}

// The refusals name what they refuse: "<reason>: '<expression>'".
[[noreturn]] void refuse(const char* reason, Node* n) {
    InternalError e(reason);
    e.stream() << ": '" << print_expression{as_written(n)} << "'";
    throw e;
}

// Equality and equivalence: against a boolean constant they become the
// literal itself.
void print_equality(std::ostream& os, Node* n, std::size_t depth) {
    Node* value = n->child(1);
    if (kind(value) == K::FALSE) {
        os << "(not ";
        print(os, n->child(0), depth);
        os << ')';
    } else if (kind(value) == K::TRUE) {
        print(os, n->child(0), depth);
    } else {
        print_binary(os, n, "=", depth);
    }
}

bool is_boolean_fluent(Node* n) {
    return kind(n) == K::FLUENT_REFERENCE && payload_of<model::FluentPayload>(n).fluent()->type()->is_boolean();
}

// An assignment: the literal for a boolean fluent given true or false,
// else `op` with the target and the value, "assign" in an effect and "="
// in the initial state (in an effect PDDL's "=" compares, it never
// assigns). A true entry of a boolean constant, in the initial state, is
// its fact.
void print_assignment(std::ostream& os, Node* n, const char* op, std::size_t depth) {
    if (kind(n) == K::CONSTANT_REFERENCE) return print(os, n, depth);
    const K value = kind(n->child(1));
    if (value == K::TRUE || value == K::FALSE) return print_equality(os, n, depth);
    if (is_boolean_fluent(n->child(0))) refuse("PDDL gives a predicate true or false only, not a formula", n);
    print_binary(os, n, op, depth);
}

void print_initial_value(std::ostream& os, Node* assignment) { print_assignment(os, assignment, "=", 0); }

bool is_effect(Node* n) {
    const K k = kind(n);
    return k == K::ASSIGN || k == K::INCREASE || k == K::DECREASE;
}

bool is_whole_duration(Node* interval) {
    return interval->num_children == 2 && kind(interval->child(0)) == K::START &&
           kind(interval->child(1)) == K::END;
}

void print_interval(std::ostream& os, Node* n, std::size_t depth) {
    if (n->num_children == 1) {
        os << "at ";
        print(os, n->child(0), depth);
        return;
    }
    if (!is_whole_duration(n)) {
        refuse("Intervals with arity greater than 1 must have START and END as bounds, PDDL times a condition "
               "at the start, over all or at the end of its action",
               n);
    }
    os << "over all";
}

// "(" I " " E ")".
void print_timed(std::ostream& os, Node* interval, Node* e, std::size_t depth) {
    os << '(';
    print_interval(os, interval, depth);
    os << ' ';
    print(os, e, depth);
    os << ')';
}

// "(at " bound " " E ")".
void print_at(std::ostream& os, Node* bound, Node* e, std::size_t depth) {
    os << "(at ";
    print(os, bound, depth);
    os << ' ';
    print(os, e, depth);
    os << ')';
}

// PDDL has no closed durative interval: a closed end becomes an "at"
// condition beside the "over all" one.
void print_temporal(std::ostream& os, Node* n, std::size_t depth) {
    Node* interval = n->child(0);
    Node* e = n->child(1);
    if (is_effect(e)) {
        if (interval->num_children != 1) {
            refuse("Temporal expression of an effect must have only a point interval, PDDL has no effect over "
                   "an interval",
                   n);
        }
    } else if (interval->num_children > 2) {
        refuse("Intermediate effects are forbidden", n);
    }
    // Effects have a point here; two bounds make a durative condition.
    const bool durative = interval->num_children == 2;
    const bool left = durative && payload_of<model::IntervalPayload>(interval).is_left_closed();
    const bool right = durative && payload_of<model::IntervalPayload>(interval).is_right_closed();
    if (left || right) os << "(and ";
    if (left) {
        print_at(os, interval->child(0), e, depth);
        newline(os) << kIndent4;
    }
    print_timed(os, interval, e, depth);
    if (right) {
        newline(os) << kIndent4;
        print_at(os, interval->child(1), e, depth);
    }
    if (left || right) os << ')';
    newline(os);
}

// A quotient of two integers is a value the model divides as integers (a
// time or duration folded exactly before it is written); PDDL divides
// every number exactly, so the integer quotient is written instead.
void print_division(std::ostream& os, Node* n, std::size_t depth) {
    Node* a = n->child(0);
    Node* b = n->child(1);
    if (kind(a) != K::INTEGER_CONSTANT || kind(b) != K::INTEGER_CONSTANT) return print_binary(os, n, "/", depth);
    const integer& divisor = payload_of<model::IntegerPayload>(b).value();
    if (divisor == 0) refuse("A division by zero has no value", n);
    print_number(os, rational(payload_of<model::IntegerPayload>(a).value() / divisor));
}

// "(name arg ...)" of a fluent or constant reference.
void print_application(std::ostream& os, const std::string& name, Node* n, std::size_t depth) {
    os << '(' << name;
    for (Node* argument : n->children()) {
        os << ' ';
        print(os, argument, depth);
    }
    os << ')';
}

// Whether some parameter ranges over values that are not objects (numbers),
// which PDDL cannot pass to a predicate or a function.
bool has_parameter_without_objects(const std::vector<std::shared_ptr<model::ParameterImpl>>& parameters) {
    return std::any_of(parameters.begin(), parameters.end(),
                       [](const auto& p) { return !p->type()->is_user_defined(); });
}

[[noreturn]] void refuse_unwritable(const char* what, const std::string& name,
                                    const std::shared_ptr<model::TypeBase>& type, const char* reason) {
    InternalError e("The ");
    e.stream() << what << " '" << written_name(name) << "' of type " << written_type(type)
               << " cannot be written: " << reason;
    throw e;
}

// A boolean constant is written as a predicate that no action changes, with
// its true entries in the initial state; PDDL has no other static values
// the writer could give a constant.
void refuse_unwritable(const model::ConstantImpl& constant) {
    const char* reason = nullptr;
    if (!constant.type()->is_boolean()) {
        reason = "only a boolean constant has a PDDL form, a predicate no action changes";
    } else if (std::any_of(constant.all_values().begin(), constant.all_values().end(),
                           [](const auto& entry) { return !entry.first.empty(); })) {
        reason = "its values differ by the object it belongs to";
    } else if (has_parameter_without_objects(constant.parameters())) {
        reason = "a parameter of it ranges over no objects, and the arguments of a predicate are objects";
    }
    if (reason != nullptr) refuse_unwritable("constant", constant.name(), constant.type(), reason);
}

void print(std::ostream& os, Node* n, std::size_t depth) {
    if (++depth > MAX_PRINT_DEPTH) {
        InternalError e("");
        e.stream() << "Expression nested deeper than " << MAX_PRINT_DEPTH << " levels cannot be printed";
        throw e;
    }
    switch (kind(n)) {
        case K::AND:
            return print_nary(os, n, "and", depth);
        case K::OR:
            return print_nary(os, n, "or", depth);
        case K::TIMES:
            return print_nary(os, n, "*", depth);
        case K::PLUS:
            return print_nary(os, n, "+", depth);
        case K::NOT:
            os << "(not ";
            print(os, n->child(0), depth);
            os << ')';
            return;
        case K::IMPLY:
            return print_binary(os, n, "imply", depth);
        case K::LT:
            return print_binary(os, n, "<", depth);
        case K::LE:
            return print_binary(os, n, "<=", depth);
        case K::GT:
            return print_binary(os, n, ">", depth);
        case K::GE:
            return print_binary(os, n, ">=", depth);
        case K::DIV:
            return print_division(os, n, depth);
        case K::MINUS:
            return print_binary(os, n, "-", depth);
        case K::EQUALS:
        case K::IFF:
            return print_equality(os, n, depth);
        case K::ASSIGN:
            return print_assignment(os, n, "assign", depth);
        case K::INCREASE:
            return print_binary(os, n, "increase", depth);
        case K::DECREASE:
            return print_binary(os, n, "decrease", depth);
        case K::INTERVAL:
            return print_interval(os, n, depth);
        case K::TEMPORAL_EXPRESSION:
            return print_temporal(os, n, depth);
        case K::START:
            os << "start";
            return;
        case K::END:
            os << "end";
            return;
        case K::DURATION:
            os << "?duration";
            return;
        case K::TRUE:
            os << "true";
            return;
        case K::FALSE:
            os << "false";
            return;
        case K::RATIONAL_CONSTANT:
            return print_number(os, payload_of<model::RationalPayload>(n).value());
        case K::INTEGER_CONSTANT:
            return print_number(os, rational(payload_of<model::IntegerPayload>(n).value()));
        case K::FLUENT_REFERENCE:
            return print_application(os, payload_of<model::FluentPayload>(n).fluent()->name(), n, depth);
        case K::CONSTANT_REFERENCE: {
            const auto constant = payload_of<model::ConstantPayload>(n).constant();
            refuse_unwritable(*constant);
            return print_application(os, constant->name(), n, depth);
        }
        case K::PARAMETER_REFERENCE:
            os << '?' << payload_of<model::ParameterPayload>(n).parameter()->name();
            return;
        case K::INSTANCE_REFERENCE:
            os << payload_of<model::InstancePayload>(n).instance()->name();
            return;
        default:
            refuse("PDDL has no form for this expression", n);
    }
}

// Whether `root` holds a node of kind `k` (itself included).
bool mentions(Node* root, K k) {
    bool found = false;
    std::unordered_set<Node*> seen;
    post_order_walk(
        root, [&](Node* n) { return found || seen.count(n) != 0; },
        [&](Node* n) {
            seen.insert(n);
            found = kind(n) == k;
        });
    return found;
}

// " in action '<name>'" for a statement of an action, nothing for one of
// the problem.
struct in_action {
    const model::ActionImpl* action;
};

std::ostream& operator<<(std::ostream& os, const in_action& where) {
    if (where.action != nullptr) os << " in action '" << written_name(where.action->name()) << "'";
    return os;
}

// An untimed statement that is not a fixed duration.
[[noreturn]] void refuse_expression(Node* n, const model::ActionImpl* action = nullptr) {
    InternalError e("Found a forbidden expression '");
    e.stream() << print_expression{as_written(n)} << "'" << in_action{action} << ": "
               << (mentions(n, K::DURATION) ? "the PDDL writer writes a duration only as one fixed number"
                                            : "PDDL has no untimed condition or effect");
    throw e;
}

// "name ?p - type ..." of a fluent or constant, without the parentheses.
void print_signature(std::ostream& os, const std::string& name,
                     const std::vector<std::shared_ptr<model::ParameterImpl>>& parameters) {
    os << name;
    for (const auto& p : parameters) os << " ?" << p->name() << " - " << p->type();
}

// The fluents of one kind (boolean for predicates, rational for functions)
// as the body of a "(:predicates" or "(:functions" section; the predicates
// are followed by the boolean constants.
void print_fluents(std::ostream& os, const model::ProblemInstanceImpl& problem, bool booleans) {
    for (const auto& [name, fluent] : problem.fluents()) {
        const auto type = fluent->type();
        if (!type->is_boolean() && !type->is_rational()) {
            InternalError e("The type of a fluent has to be boolean or rational only: '");
            e.stream() << written_name(name) << "' is " << written_type(type);
            throw e;
        }
        if (type->is_boolean() != booleans) continue;
        if (has_parameter_without_objects(fluent->parameters())) {
            refuse_unwritable("fluent", name, type,
                              "a parameter of it ranges over no objects, and the arguments of a predicate or a "
                              "function are objects");
        }
        newline(os) << kIndent2 << '(';
        print_signature(os, name, fluent->parameters());
        os << ')';
    }
    if (booleans) {
        for (const auto& [name, constant] : problem.constants()) {
            if (!constant->type()->is_boolean()) continue;
            refuse_unwritable(*constant);
            newline(os) << kIndent2 << '(';
            print_signature(os, name, constant->parameters());
            os << ')';
        }
    }
    os << ')';
    newline(os);
}

// Every argument tuple of `parameters` over the problem's objects, in name
// order, each passed to `visit`. A parameter ranges over the objects
// declared of its own type, not over its subtypes', as every planner and
// the validator enumerate it (model/domain.h); the types are written
// without their bases, so a subtype's object as an argument would not even
// read back.
template <typename Visit>
void for_each_tuple(const model::ProblemInstanceImpl& problem,
                    const std::vector<std::shared_ptr<model::ParameterImpl>>& parameters, const Visit& visit) {
    std::vector<std::vector<Node*>> domains;
    for (const auto& p : parameters) {
        if (!p->type()->is_user_defined()) return;
        const std::uint64_t size = model::domain_size(problem.instances(), p->type());
        if (size == 0) return;
        std::vector<Node*> objects;
        objects.reserve(size);
        for (std::uint64_t i = 0; i < size; ++i) {
            objects.push_back(model::domain_item(problem.env_, problem.instances(), p->type(), i));
        }
        domains.push_back(std::move(objects));
    }
    std::vector<std::size_t> at(domains.size(), 0);
    std::vector<Node*> tuple(domains.size());
    while (true) {
        for (std::size_t i = 0; i < domains.size(); ++i) tuple[i] = domains[i][at[i]];
        visit(tuple);
        std::size_t i = domains.size();
        while (i > 0 && ++at[i - 1] == domains[i - 1].size()) at[--i] = 0;
        if (i == 0) return;
    }
}

// The true entries of the boolean constants, as facts of the initial
// state; an entry without a value is false, as every fact PDDL leaves out.
std::vector<Node*> constant_facts(const model::ProblemInstanceImpl& problem, model::ExpressionFactory& f) {
    std::vector<Node*> facts;
    for (const auto& entry : problem.constants()) {
        // A named variable, not a structured binding: lambdas capture it.
        const auto& constant = entry.second;
        if (!constant->type()->is_boolean()) continue;
        refuse_unwritable(*constant);
        const auto values = constant->value();
        if (!values) continue;
        for_each_tuple(problem, constant->parameters(), [&](const std::vector<Node*>& tuple) {
            Node* value = values->assignment(tuple);
            if (value != nullptr && kind(value) == K::TRUE) facts.push_back(f.make_constant_reference(constant, tuple));
        });
    }
    return facts;
}

// The texts of the items of a conjunction, sorted: the order of a
// conjunction is free, and the model keeps its expressions in the order
// they were made, so the same problem made otherwise (a time written 1/2
// or 0.5) would be written in another order.
template <typename Print>
std::vector<std::string> in_text_order(const std::vector<Node*>& items, const Print& print_item) {
    std::vector<std::string> texts;
    for (Node* item : items) {
        std::ostringstream out;
        print_item(out, item);
        texts.push_back(out.str());
    }
    std::sort(texts.begin(), texts.end());
    return texts;
}

// One ":condition" or ":effect" block. It is written even when empty, as
// "(and )": PDDL readers require both sections of a durative action.
void print_block(std::ostream& os, const char* keyword, const std::vector<Node*>& items) {
    std::vector<std::string> texts = in_text_order(items, [](std::ostream& out, Node* item) {
        out << print_pddl_expression{item};
    });
    newline(os) << kIndent2 << keyword << " (and";
    newline(os);
    for (const std::string& text : texts) os << kIndent3 << text;
    os << kIndent2 << ')';
}

// The conditions that stand for condition `x` as conjuncts of a durative
// action's condition: a condition over the whole action closed at an end
// holds at that end too, and PDDL has a timed condition for each end and
// for the open interval, but no conjunction of timed conditions nested in
// the condition's own "and".
void add_timed_parts(model::ExpressionFactory& f, Node* x, std::vector<Node*>& conditions) {
    Node* interval = x->child(0);
    if (interval->num_children != 2 || !is_whole_duration(interval)) {
        conditions.push_back(x);
        return;
    }
    const auto& bounds = payload_of<model::IntervalPayload>(interval);
    Node* e = x->child(1);
    Node* start = interval->child(0);
    Node* end = interval->child(1);
    if (bounds.is_left_closed()) conditions.push_back(f.make_temporal_expression(f.make_point_interval(start), e));
    conditions.push_back(f.make_temporal_expression(f.make_open_interval(start, end), e));
    if (bounds.is_right_closed()) conditions.push_back(f.make_temporal_expression(f.make_point_interval(end), e));
}

// A duration PDDL states: the PDDL reader gives a fixed duration as an
// equality, the ANML reader as an assignment; both are one ":duration".
bool is_fixed_duration(model::ExpressionFactory& f, Node* x) {
    return (f.is_assign(x) || f.is_equals(x)) && f.is_duration_anchor(x->child(0)) &&
           (f.is_integer_constant(x->child(1)) || f.is_rational_constant(x->child(1)));
}

// Whether a fixed duration of an action is written as an expression: a
// quotient where it has no finite decimal, a difference when negative (see
// print_number).
bool has_expression_duration(const model::ProblemInstanceImpl& problem, model::ExpressionFactory& f) {
    for (const auto& [name, action] : problem.actions()) {
        for (Node* x : action->expressions()) {
            if (!is_fixed_duration(f, x)) continue;
            const rational v = model::to_rational(f, x->child(1));
            if (v < rational(0) || !finite_decimal(v)) return true;
        }
    }
    return false;
}

// The bounds of a number fluent, which PDDL functions lack, as conditions
// at the time of each effect on it: the value it takes lies within them.
// PDDL evaluates the conditions and the right sides of the effects of one
// instant in the state before that instant, so the value is exact; and a
// condition that reads the fluent makes every other change of it at that
// instant mutex, so no two changes add up beyond a bound unseen. A value
// that is a number is checked here, and asks nothing when it lies within.
void add_bound_conditions(model::ExpressionFactory& f, Node* effect, std::vector<Node*>& conditions) {
    Node* change = effect->child(1);
    Node* target = change->child(0);
    if (!f.is_fluent_reference(target)) return;
    const auto type = payload_of<model::FluentPayload>(target).fluent()->type();
    if (!type->is_rational()) return;
    const auto& range = static_cast<const model::RationalTypeBase&>(*type);
    Node* value = change->child(1);
    if (f.is_increase(change)) value = f.make_plus(target, value);
    if (f.is_decrease(change)) value = f.make_minus(target, value);
    const bool known = model::is_numeric_constant(f, value);
    auto add = [&](const rational& bound, bool lower) {
        if (known) {
            const rational v = model::to_rational(f, value);
            if (lower ? v >= bound : v <= bound) return;
        }
        Node* limit = f.make_rational_constant(bound);
        Node* within = lower ? f.make_ge(value, limit) : f.make_le(value, limit);
        conditions.push_back(f.make_temporal_expression(effect->child(0), within));
    };
    if (range.has_lower_bound()) add(range.lower_bound(), true);
    if (range.has_upper_bound()) add(range.upper_bound(), false);
}

// An action that constrains its duration nowhere could last anything,
// and a PDDL reader takes no empty duration constraint.
[[noreturn]] void refuse_without_duration(const model::ActionImpl& action) {
    InternalError e("The action '");
    e.stream() << written_name(action.name())
               << "' has no duration: the PDDL writer writes a duration only as one fixed number";
    throw e;
}

void print_action(std::ostream& os, model::ExpressionFactory& f, const model::ActionImpl& action) {
    newline(os) << kIndent1 << "(:durative-action " << action.name();
    newline(os) << kIndent2 << ":parameters (";
    bool first = true;
    for (const auto& p : action.parameters()) {
        if (!first) os << ' ';
        first = false;
        os << '?' << p->name() << " - " << p->type();
    }
    os << ')';
    std::vector<Node*> conditions;
    std::vector<Node*> effects;
    bool has_duration = false;
    for (Node* x : action.expressions()) {
        if (is_fixed_duration(f, x)) {
            newline(os) << kIndent2 << ":duration (= ?duration " << print_pddl_expression{x->child(1)} << ')';
            has_duration = true;
            continue;
        }
        if (!f.is_temporal_expression(x)) refuse_expression(x, &action);
        if (is_effect(x->child(1))) {
            effects.push_back(x);
            add_bound_conditions(f, x, conditions);
        } else {
            add_timed_parts(f, x, conditions);
        }
    }
    if (!has_duration) refuse_without_duration(action);
    print_block(os, ":condition", conditions);
    print_block(os, ":effect", effects);
    newline(os) << kIndent1 << ')';
    newline(os);
}

// What the statements of an action ask, in a form PDDL writes: a condition
// over an interval, or a containment over a window, that holds no point asks
// nothing and goes, and a closed interval that holds a single point is a
// condition at that point. Both are judged at the action's fixed duration;
// without one only what holds no point at any length goes, and the rest
// stays (the action is refused for its duration).
std::vector<Node*> asked(Environment& env, const std::vector<Node*>& statements) {
    auto& f = env.get_expression_factory();
    std::optional<rational> duration;
    for (Node* x : statements) {
        if (is_fixed_duration(f, x)) duration = model::to_rational(f, x->child(1));
    }
    std::vector<Node*> out;
    for (Node* x : statements) {
        Node* interval = f.is_temporal_expression(x) && !is_effect(x->child(1)) ? x->child(0) : nullptr;
        if (interval != nullptr &&
            (model::holds_no_point_at_any_length(f, interval) ||
             (duration && f.is_contains(interval) && model::holds_no_point(env, interval, *duration)))) {
            continue;
        }
        if (!duration || interval == nullptr || kind(interval) != K::INTERVAL || interval->num_children != 2) {
            out.push_back(x);
            continue;
        }
        if (model::holds_no_point(env, interval, *duration)) continue;
        const std::optional<rational> lower = model::time_in_action(env, interval->child(0), *duration);
        const std::optional<rational> upper = model::time_in_action(env, interval->child(1), *duration);
        if (lower && upper && *lower == *upper) {
            out.push_back(f.make_temporal_expression(f.make_point_interval(interval->child(0)), x->child(1)));
        } else {
            out.push_back(x);
        }
    }
    return out;
}

// Whether a statement of the problem is timed over an interval of numbers
// that holds no point: it asks nothing.
bool holds_no_time(model::ExpressionFactory& f, Node* x) {
    if (!f.is_temporal_expression(x)) return false;
    Node* interval = x->child(0);
    if (kind(interval) != K::INTERVAL || interval->num_children != 2) return false;
    const std::optional<rational> lower = model::literal_time(f, interval->child(0));
    const std::optional<rational> upper = model::literal_time(f, interval->child(1));
    return lower && upper && model::holds_no_point(f, interval, *lower, *upper);
}

// The problem with each action's statements passed through `rewrite` and
// each of its own statements through `rewrite_problem` (null: dropped). An
// action whose statements change is made anew under its name, with fresh
// parameters; one with simulated effects keeps the action's own. The
// problem itself when nothing changes; else a copy (without metrics: the
// writer writes none, and action costs would name the copied actions'
// originals).
template <typename Rewrite, typename RewriteProblem>
std::shared_ptr<model::ProblemInstanceImpl> rewritten(const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                                                      const Rewrite& rewrite, const RewriteProblem& rewrite_problem) {
    Environment& env = problem->env_;
    bool changed = false;
    std::vector<std::shared_ptr<model::ActionImpl>> actions;
    for (const auto& [name, action] : problem->actions()) {
        const std::vector<Node*> statements(action->expressions().begin(), action->expressions().end());
        std::vector<Node*> written = rewrite(statements);
        if (written == statements || !action->simulated_effects().empty()) {
            actions.push_back(action);
            continue;
        }
        changed = true;
        model::BasicTransformer::FreshParameters fresh(env, *action);
        for (Node*& x : written) x = fresh.substitute(x);
        actions.push_back(env.get_model_factory()->make_action(action->name(), action->path(), action->is_process(),
                                                               fresh.parameters, written, {}));
    }
    std::vector<Node*> expressions;
    for (Node* x : problem->expressions()) {
        Node* y = rewrite_problem(x);
        changed = changed || y != x;
        if (y != nullptr) expressions.push_back(y);
    }
    if (!changed) return problem;
    auto values = [](const auto& table) {
        std::vector<typename std::decay_t<decltype(table)>::mapped_type> out;
        for (const auto& entry : table) out.push_back(entry.second);
        return out;
    };
    const std::vector<std::pair<Node*, Node*>> orderings(problem->labels_orderings().begin(),
                                                         problem->labels_orderings().end());
    return env.get_model_factory()->make_problem_instance(actions, values(problem->fluents()),
                                                          values(problem->constants()), values(problem->instances()),
                                                          values(problem->user_types()), expressions, orderings, {});
}

// The problem with its times and durations folded as points on the rational
// line: [start + 1/2] is half a unit in and "duration := 1/3" a third of
// one, where the plain simplifier divides two integers as integers (the
// model's rule for values, which keep it). The cut at intermediate effects
// and the numbers written both read the folded forms, so a time written
// 1/2 and one written 0.5 give the same text.
std::shared_ptr<model::ProblemInstanceImpl> with_exact_times(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem) {
    Environment& env = problem->env_;
    auto& f = env.get_expression_factory();
    const model::TimeSimplifier times(env);
    auto fold = [&](Node* x) {
        if (!f.is_temporal_expression(x)) return mentions(x, K::DURATION) ? times(x) : x;
        Node* timed = times.fold_interval(x);
        Node* inner = timed->child(1);
        if (!f.is_assign(inner) || !f.is_duration_anchor(inner->child(0))) return timed;
        return f.make_temporal_expression(timed->child(0), times(inner));
    };
    return rewritten(
        problem,
        [&](const std::vector<Node*>& statements) {
            std::vector<Node*> folded;
            for (Node* x : statements) folded.push_back(fold(x));
            return asked(env, folded);
        },
        [&](Node* x) -> Node* {
            Node* timed = times.fold_interval(x);
            return holds_no_time(f, timed) ? nullptr : timed;
        });
}

// An action that writes one fluent twice at one instant at every length
// it may take, spelled two ways (`[start + 1/2]` and `[end - 1/2]` at
// length 1) or with two values: the validator rejects every step of it and
// no planner takes one. The cut at its inner times would land both on one
// point of one part, where PDDL writes one effect, or applies both, in a
// step VAL and PDDL planners take. The effects are read once the foralls
// give one per object and the times are exact.
void refuse_effects_at_one_instant(const model::ProblemInstanceImpl& problem) {
    auto& f = problem.env_.get_expression_factory();
    for (const auto& [name, action] : problem.actions()) {
        const std::vector<Node*> statements(action->expressions().begin(), action->expressions().end());
        const auto [first, second] = model::effects_at_one_instant(f, statements);
        if (first == nullptr) continue;
        Node* change = f.is_temporal_expression(first) ? first->child(1) : first;
        InternalError e("The action '");
        e.stream() << written_name(name) << "' writes " << print_expression{as_written(change->child(0))}
                   << " twice at one time, by '" << print_expression{as_written(first)} << "' and '"
                   << print_expression{as_written(second)}
                   << "': no plan holds a step of it, where a PDDL action applies both";
        throw e;
    }
}

// The actions with a condition at their start that keeps apart the
// arguments of two references that one effect each writes at one instant
// (`[start] f(x) := false` and `[start] f(y) := false` get `[start] not (x
// == y)`, double_write_guards): the step that makes them one writes the
// fluent twice at one time, which the validator rejects and no planner
// takes, while a PDDL action applies both. The lengths are fixed here (any
// other is refused), so no length needs keeping apart.
std::shared_ptr<model::ProblemInstanceImpl> with_arguments_apart(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem) {
    auto& f = problem->env_.get_expression_factory();
    return rewritten(
        problem,
        [&](std::vector<Node*> statements) {
            for (Node* guard : model::double_write_guards(f, statements, false)) {
                if (std::find(statements.begin(), statements.end(), guard) == statements.end()) {
                    statements.push_back(guard);
                }
            }
            return statements;
        },
        [](Node* x) { return x; });
}

// The names of the objects the actions name: PDDL declares them as the
// domain's constants, since a domain may name no object of the problem.
std::set<std::string> named_by_actions(const model::ProblemInstanceImpl& problem) {
    std::set<std::string> names;
    std::unordered_set<Node*> seen;
    for (const auto& [name, action] : problem.actions()) {
        for (Node* x : action->expressions()) {
            post_order_walk(
                x, [&](Node* n) { return seen.count(n) != 0; },
                [&](Node* n) {
                    seen.insert(n);
                    if (kind(n) == K::INSTANCE_REFERENCE) {
                        names.insert(payload_of<model::InstancePayload>(n).instance()->name());
                    }
                });
        }
    }
    return names;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const print_pddl_expression& e) {
    print(os, e.node, 0);
    return os;
}

PddlPrinter::PddlPrinter(std::shared_ptr<model::ProblemInstanceImpl> problem, std::string domain_name,
                         std::string problem_name)
    : env_(problem->env_),
      problem_(std::move(problem)),
      domain_name_(std::move(domain_name)),
      problem_name_(std::move(problem_name)),
      forbidden_{std::make_unique<model::CheckContainsWalker>(env_, K::CONTAINS),
                 std::make_unique<model::CheckContainsWalker>(env_, K::UNRESOLVED_SYMBOL),
                 std::make_unique<model::CheckContainsWalker>(env_, K::IN_ASSIGN),
                 std::make_unique<model::CheckContainsWalker>(env_, K::DOT)} {
    // A client's function computes its values while planning: the written
    // action would change nothing, and its problem would be another.
    if (const model::ActionImpl* action = model::action_with_simulated_effect(*problem_)) {
        InternalError e("The action '");
        e.stream() << action->name() << "' has a simulated effect: PDDL has no form for a client's function";
        throw e;
    }
    model::refuse_what_no_action_takes(*problem_);
    // Each compiler is dropped as soon as its result is taken: a printer
    // never maps plans. The flattener stays, so that refusals name what the
    // caller wrote.
    if (model::needs_flattening(*problem_)) {
        flattener_ = std::make_unique<model::Flattener>(problem_);
        problem_ = flattener_->get_result();
    }
    const WrittenNames names(flattener_.get());
    // An initial value or a goal over every object is written one object
    // at a time.
    if (problem_->has_forall()) problem_ = model::ForallCompiler(problem_).get_result();
    // PDDL's initial values are numbers and truth values: a start value that
    // reads other fluents is read, as the planners read it, in the values
    // given before it, and one that reads a fluent given none there is
    // refused in their words.
    model::refuse_start_value_read_before_given(*problem_);
    if (model::has_start_value_to_read(*problem_)) problem_ = model::StartValuesCompiler(problem_).get_result();
    // A time that reads a constant or a static value takes its value, as
    // the planners read it.
    if (model::has_value_in_time(*problem_)) problem_ = model::StaticTimesCompiler(problem_).get_result();
    problem_ = with_exact_times(problem_);
    refuse_effects_at_one_instant(*problem_);
    problem_ = with_arguments_apart(problem_);
    if (problem_->has_intermediate_effects()) {
        // The compiler gives the parts of an action fixed durations from the
        // action's fixed one, and drops every other untimed statement: a
        // flexible or uncertain duration would vanish and the parts written
        // could last anything. Such a statement, and an action without a
        // duration, are refused as they are in an action without
        // intermediate effects, before the compiler reads the action's
        // times (which need that one duration) or its forms PDDL lacks.
        auto& f = env_.get_expression_factory();
        for (const auto& [name, action] : problem_->actions()) {
            if (!action->has_intermediate_effects()) continue;
            bool has_duration = false;
            for (Node* x : action->expressions()) {
                refuse_forbidden_kinds(x, action.get());
                has_duration = has_duration || is_fixed_duration(f, x);
                if (f.is_temporal_expression(x) || is_fixed_duration(f, x)) continue;
                refuse_expression(x, action.get());
            }
            if (!has_duration) refuse_without_duration(*action);
        }
        const rational epsilon = plan_epsilon(env_.get_configuration());
        problem_ = model::IntermediateEffectsCompiler(problem_, epsilon, flattener_.get()).get_result();
    }
    if (problem_->has_sets()) {
        if (!problem_->is_ground(true)) problem_ = model::Grounder(problem_, false, true).get_result();
        problem_ = model::SetCompiler(problem_).get_result();
    }
    model::refuse_continuous_change_and_processes(*problem_);
    domain_constants_ = named_by_actions(*problem_);
}

PddlPrinter::~PddlPrinter() = default;

void PddlPrinter::refuse_forbidden_kinds(const model::ExpressionSet& expressions,
                                         const model::ActionImpl* action) const {
    for (Node* x : expressions) refuse_forbidden_kinds(x, action);
}

void PddlPrinter::refuse_forbidden_kinds(Node* x, const model::ActionImpl* action) const {
    // What each of forbidden_ finds, in its order.
    static const char* const kForms[] = {"containment window", "unresolved name", "uncertain value (:in)",
                                         "scoped name (a.b)"};
    for (std::size_t i = 0; i < forbidden_.size(); ++i) {
        if (!(*forbidden_[i])(x)) continue;
        InternalError e("The problem contains an expression operator kind that is forbidden, PDDL has no ");
        e.stream() << kForms[i] << ": '" << print_expression{as_written(x)} << "'" << in_action{action};
        throw e;
    }
}

void PddlPrinter::print_domain(std::ostream& os) const {
    const WrittenNames names(flattener_.get());
    for (const auto& [name, action] : problem_->actions()) refuse_forbidden_kinds(action->expressions(), action.get());
    auto& f = env_.get_expression_factory();

    // PDDL declares number fluents as functions, and a duration that is not
    // one unsigned number is an expression: both stand under the ":fluents"
    // requirement. A domain without them asks for neither.
    const bool functions = std::any_of(problem_->fluents().begin(), problem_->fluents().end(),
                                       [](const auto& entry) { return entry.second->type()->is_rational(); });
    const bool fluents = functions || has_expression_duration(*problem_, f);
    os << "(define (domain " << domain_name_ << ')';
    newline(os) << kIndent1 << "(:requirements :equality :strips :typing :durative-actions :negative-preconditions"
                << (fluents ? " :fluents)" : ")");
    newline(os);
    if (!problem_->user_types().empty()) {
        os << kIndent1 << "(:types";
        for (const auto& [name, type] : problem_->user_types()) os << ' ' << name;
        os << ')';
        newline(os);
    }
    if (!domain_constants_.empty()) {
        os << kIndent1 << "(:constants";
        for (const std::string& name : domain_constants_) {
            newline(os) << kIndent2 << name << " - " << problem_->instances().at(name)->type()->name();
        }
        os << ')';
        newline(os);
    }
    os << kIndent1 << "(:predicates";
    print_fluents(os, *problem_, true);
    if (functions) {
        os << kIndent1 << "(:functions";
        print_fluents(os, *problem_, false);
    }
    for (const auto& [name, action] : problem_->actions()) print_action(os, f, *action);
    os << ')';
    newline(os);
}

void PddlPrinter::print_problem(std::ostream& os) const {
    const WrittenNames names(flattener_.get());
    for (Node* x : problem_->expressions()) refuse_forbidden_kinds(x);
    auto& f = env_.get_expression_factory();

    os << "(define (problem " << problem_name_ << ')';
    newline(os) << kIndent1 << "(:domain pddldomain)";
    newline(os);
    // The objects the domain declares as its constants are not declared
    // again.
    if (problem_->instances().size() > domain_constants_.size()) {
        os << kIndent1 << "(:objects";
        for (const auto& [name, instance] : problem_->instances()) {
            if (domain_constants_.count(name) != 0) continue;
            newline(os) << kIndent2 << name << " - " << instance->type()->name();
        }
        os << ')';
        newline(os);
    }
    std::vector<Node*> initial_values;
    std::vector<Node*> goals;
    for (Node* x : problem_->expressions()) {
        if (!f.is_temporal_expression(x)) refuse_expression(x);
        (is_effect(x->child(1)) ? initial_values : goals).push_back(x);
    }
    // The true entries of boolean constants and the initial values.
    std::vector<Node*> init = constant_facts(*problem_, f);
    const model::TimeSimplifier times(env_);
    for (Node* x : initial_values) {
        Node* interval = x->child(0);
        if (!f.is_point_interval(interval) || !model::at_plan_start(times, interval->child(0))) {
            refuse("Not-start assigns are forbidden, PDDL 2.1 has no timed initial value", x);
        }
        Node* assignment = x->child(1);
        if (!f.is_assign(assignment)) refuse("PDDL has no initial value but an assigned one", x);
        // The start values come read (StartValuesCompiler): what is still no
        // value has none to read.
        Node* value = assignment->child(1);
        if (!f.is_constant(value) && !f.is_instance_reference(value)) {
            refuse("A start value that is no number or truth value has no PDDL initial value", x);
        }
        // PDDL states are closed: what is not listed is false.
        if (kind(value) != K::FALSE) init.push_back(assignment);
    }
    // PDDL 2.1 requires the section even when nothing is true at the start.
    newline(os) << kIndent1 << "(:init";
    // One start value given twice alike (`[0] n := 1` beside `[start] n :=
    // 1`) is one value: it is written once.
    std::vector<std::string> init_texts = in_text_order(init, print_initial_value);
    init_texts.erase(std::unique(init_texts.begin(), init_texts.end()), init_texts.end());
    for (const std::string& text : init_texts) newline(os) << kIndent2 << text;
    newline(os) << kIndent1 << ')';
    newline(os);
    for (Node* x : goals) {
        Node* interval = x->child(0);
        if (!f.is_point_interval(interval) || !f.is_end_anchor(interval->child(0))) {
            refuse("Not-end goals are forbidden, a PDDL goal holds at the end of the plan", x);
        }
    }
    if (!goals.empty()) {
        newline(os) << kIndent1 << "(:goal";
        newline(os) << kIndent2 << "(and";
        const auto goal_texts =
            in_text_order(goals, [](std::ostream& out, Node* x) { out << print_pddl_expression{x->child(1)}; });
        for (const std::string& text : goal_texts) newline(os) << kIndent3 << text;
        os << ')';
        newline(os) << kIndent1 << ')';
        newline(os);
    }
    os << ')';
    newline(os);
}

}  // namespace velko
