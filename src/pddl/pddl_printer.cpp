#include "pddl/pddl_printer.h"

#include <utility>
#include <vector>

#include "core/error.h"
#include "core/number_text.h"
#include "core/numbers.h"
#include "model/action.h"
#include "model/compilers/basic_transformer.h"
#include "model/compilers/flattener.h"
#include "model/compilers/forall_compiler.h"
#include "model/compilers/grounder.h"
#include "model/compilers/intermediate_effects_compiler.h"
#include "model/compilers/lifted_chain.h"
#include "model/compilers/set_compiler.h"
#include "model/environment.h"
#include "model/environment_options.h"
#include "model/expressions/contains.h"
#include "model/expressions/expression_payload.h"
#include "model/expressions/printer.h"
#include "model/fluent.h"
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

// Equality, equivalence and assignment: against a boolean constant they
// become the literal itself.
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
        throw InternalError("Intervals with arity greater than 1 must have START and END as bounds!");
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
    if (kind(e) == K::ASSIGN) {
        if (interval->num_children != 1) {
            throw InternalError("Temporal expression of an effect must has only point interval!");
        }
    } else if (interval->num_children > 2) {
        throw InternalError("Intermediate effects are forbidden!");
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
            return print_binary(os, n, "/", depth);
        case K::MINUS:
            return print_binary(os, n, "-", depth);
        case K::EQUALS:
        case K::IFF:
        case K::ASSIGN:
            return print_equality(os, n, depth);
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
            os << '(' << payload_of<model::FluentPayload>(n).fluent()->name();
            for (Node* argument : n->children()) {
                os << ' ';
                print(os, argument, depth);
            }
            os << ')';
            return;
        case K::PARAMETER_REFERENCE:
            os << '?' << payload_of<model::ParameterPayload>(n).parameter()->name();
            return;
        case K::INSTANCE_REFERENCE:
            os << payload_of<model::InstancePayload>(n).instance()->name();
            return;
        default:
            throw InternalError("Unknown Node type Encountered in Pddl Expression Printing");
    }
}

[[noreturn]] void refuse_expression(Node* n) {
    InternalError e("Found a forbidden expression' ");
    e.stream() << print_expression{n} << "'";
    throw e;
}

// "name ?p - type ..." of a fluent, without the parentheses.
void print_signature(std::ostream& os, const model::FluentImpl& fluent) {
    os << fluent.name();
    for (const auto& p : fluent.parameters()) os << " ?" << p->name() << " - " << p->type();
}

// The fluents of one kind (boolean for predicates, rational for functions)
// as the body of a "(:predicates" or "(:functions" section.
void print_fluents(std::ostream& os, const model::ProblemInstanceImpl& problem, bool booleans) {
    for (const auto& [name, fluent] : problem.fluents()) {
        const auto type = fluent->type();
        if (!type->is_boolean() && !type->is_rational()) {
            throw InternalError("The type of a fluent has to be boolean or rational only!");
        }
        if (type->is_boolean() != booleans) continue;
        newline(os) << kIndent2 << '(';
        print_signature(os, *fluent);
        os << ')';
    }
    os << ')';
    newline(os);
}

// One ":condition" or ":effect" block. It is written even when empty, as
// "(and )": PDDL readers require both sections of a durative action.
void print_block(std::ostream& os, const char* keyword, const std::vector<Node*>& items) {
    newline(os) << kIndent2 << keyword << " (and";
    newline(os);
    for (Node* item : items) os << kIndent3 << print_pddl_expression{item};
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
            newline(os) << kIndent2 << ":duration " << print_pddl_expression{x};
            has_duration = true;
            continue;
        }
        if (!f.is_temporal_expression(x)) refuse_expression(x);
        if (f.is_assign(x->child(1))) {
            effects.push_back(x);
        } else {
            add_timed_parts(f, x, conditions);
        }
    }
    // An action that constrains its duration nowhere: PDDL's empty duration
    // constraint says the same, and the section is required.
    if (!has_duration) newline(os) << kIndent2 << ":duration ()";
    print_block(os, ":condition", conditions);
    print_block(os, ":effect", effects);
    newline(os) << kIndent1 << ')';
    newline(os);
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
    // Each compiler is dropped as soon as its result is taken: a printer
    // never maps plans.
    if (!model::is_flat(*problem_)) problem_ = model::Flattener(problem_).get_result();
    // An initial value or a goal over every object is written one object
    // at a time.
    if (problem_->has_forall()) problem_ = model::ForallCompiler(problem_).get_result();
    if (problem_->has_intermediate_effects()) {
        const rational epsilon = plan_epsilon(env_.get_configuration());
        const auto cut = model::IntermediateEffectsCompiler(problem_, epsilon).get_result();
        // The compiler gives the parts of an action fixed durations from the
        // action's fixed one, and drops every other untimed statement: a
        // flexible or uncertain duration would vanish and the parts written
        // could last anything. Such a statement is refused as it is in an
        // action without intermediate effects.
        auto& f = env_.get_expression_factory();
        for (const auto& [name, action] : problem_->actions()) {
            if (!action->has_intermediate_effects()) continue;
            for (Node* x : action->expressions()) {
                if (f.is_temporal_expression(x) || is_fixed_duration(f, x)) continue;
                refuse_forbidden_kinds(x);
                refuse_expression(x);
            }
        }
        problem_ = cut;
    }
    if (problem_->has_sets()) {
        if (!problem_->is_ground(true)) problem_ = model::Grounder(problem_, false, true).get_result();
        problem_ = model::SetCompiler(problem_).get_result();
    }
    model::refuse_continuous_change_and_processes(*problem_);
}

PddlPrinter::~PddlPrinter() = default;

void PddlPrinter::refuse_forbidden_kinds(const model::ExpressionSet& expressions) const {
    for (Node* x : expressions) refuse_forbidden_kinds(x);
}

void PddlPrinter::refuse_forbidden_kinds(Node* x) const {
    for (const auto& walker : forbidden_) {
        if ((*walker)(x)) throw InternalError("The problem contains an expression operator kindthat is forbidden!");
    }
}

void PddlPrinter::print_domain(std::ostream& os) const {
    for (const auto& [name, action] : problem_->actions()) refuse_forbidden_kinds(action->expressions());
    auto& f = env_.get_expression_factory();

    os << "(define (domain " << domain_name_ << ')';
    newline(os) << kIndent1
                << "(:requirements :equality :strips :typing :durative-actions :negative-preconditions)";
    newline(os);
    if (!problem_->user_types().empty()) {
        os << kIndent1 << "(:types";
        for (const auto& [name, type] : problem_->user_types()) os << ' ' << name;
        os << ')';
        newline(os);
    }
    os << kIndent1 << "(:predicates";
    print_fluents(os, *problem_, true);
    os << kIndent1 << "(:functions";
    print_fluents(os, *problem_, false);
    for (const auto& [name, action] : problem_->actions()) print_action(os, f, *action);
    os << ')';
    newline(os);
}

void PddlPrinter::print_problem(std::ostream& os) const {
    refuse_forbidden_kinds(problem_->expressions());
    auto& f = env_.get_expression_factory();

    os << "(define (problem " << problem_name_ << ')';
    newline(os) << kIndent1 << "(:domain pddldomain)";
    newline(os);
    if (!problem_->instances().empty()) {
        os << kIndent1 << "(:objects";
        for (const auto& [name, instance] : problem_->instances()) {
            newline(os) << kIndent2 << name << " - " << instance->type()->name();
        }
        os << ')';
        newline(os);
    }
    std::vector<Node*> initial_values;
    std::vector<Node*> goals;
    for (Node* x : problem_->expressions()) {
        if (!f.is_temporal_expression(x)) refuse_expression(x);
        (f.is_assign(x->child(1)) ? initial_values : goals).push_back(x);
    }
    if (!initial_values.empty()) {
        newline(os) << kIndent1 << "(:init";
        for (Node* x : initial_values) {
            Node* interval = x->child(0);
            if (!f.is_point_interval(interval) ||
                !(f.is_start_anchor(interval->child(0)) || f.is_zero(interval->child(0)))) {
                throw InternalError("Not-start assigns are forbidden!");
            }
            Node* assignment = x->child(1);
            // PDDL states are closed: what is not listed is false.
            if (kind(assignment->child(1)) == K::FALSE) continue;
            newline(os) << kIndent2 << print_pddl_expression{assignment};
        }
        newline(os) << kIndent1 << ')';
        newline(os);
    }
    if (!goals.empty()) {
        newline(os) << kIndent1 << "(:goal";
        newline(os) << kIndent2 << "(and";
        for (Node* x : goals) {
            Node* interval = x->child(0);
            if (!f.is_point_interval(interval) || !f.is_end_anchor(interval->child(0))) {
                throw InternalError("Not-end goals are forbidden!");
            }
            newline(os) << kIndent3 << print_pddl_expression{x->child(1)};
        }
        os << ')';
        newline(os) << kIndent1 << ')';
        newline(os);
    }
    os << ')';
    newline(os);
}

}  // namespace velko
