/*
 * Goes through the problem's statements in their written order, reducing each start value's target
 * arguments and value to plain values and remembering the result for the statements after it. That
 * memory is the reader's given_ map, which grows only through give, so reordering the statements
 * changes what can be read. The check that refuses a problem and the compiler that rewrites it
 * both run target, read, value_of_type and give in that order, and must stay in step to agree on
 * which fluents have values. Plan mapping needs no tables, since the result reuses the input's
 * actions.
 */
#include "model/compilers/start_values_compiler.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/error.h"
#include "model/environment.h"
#include "model/expressions/contains.h"
#include "model/expressions/post_order_walk.h"
#include "model/expressions/printer.h"
#include "model/expressions/simplifier.h"
#include "model/expressions/substitution.h"
#include "model/expressions/time_simplifier.h"
#include "model/fluent.h"
#include "model/model_factory.h"
#include "model/problem.h"
#include "plans/time_triggered_plan.h"

namespace velko::model {

namespace {

// The assignment a statement of the problem gives as a start value: an
// assignment at the start anchor or at a time that folds to 0, or one
// written without a time; null for anything else.
Node* start_assignment(ExpressionFactory& ef, const TimeSimplifier& times, Node* statement) {
    Node* body = statement;
    if (ef.is_temporal_expression(statement)) {
        Node* interval = statement->child(0);
        // The point test has to come first: for a wider interval child(0) is only the lower bound,
        // so a statement over a stretch that begins at the start would pass as a start value.
        if (!ef.is_point_interval(interval) || !at_plan_start(times, interval->child(0))) return nullptr;
        body = statement->child(1);
    }
    // Conditions, increases and assignments to something other than a fluent end here, so callers
    // may take child(0) as a fluent reference without testing it again.
    if (!ef.is_assign(body) || !ef.is_fluent_reference(body->child(0))) return nullptr;
    return body;
}

// An object, a number or a truth value: what names one fluent of a
// reference as an argument.
bool is_value(ExpressionFactory& ef, Node* n) { return ef.is_instance_reference(n) || ef.is_constant(n); }

}  // namespace

StartValueReader::StartValueReader(Environment& env) : env_(env) {}

// With constant c being o1 and next(o1) given o2, `next(c)` finds no entry in the first round but
// folds to `next(o1)`; the second round replaces that by o2 and the loop stops. Both the lookup
// and the `n != before` test compare node pointers, so they rely on the factory returning one node
// for equal expressions.
Node* StartValueReader::reduce(Node* n) const {
    ExpressionFactory& ef = env_.get_expression_factory();
    const ExpressionSimplifier simplify(env_);
    // The substituter's second map swaps one fluent for another; here whole references become
    // values and no fluent is renamed.
    const std::unordered_map<Node*, Node*> no_heads;
    // The substitution meets a reference read through another
    // (`f(next(loc))`) as it rebuilds bottom up; one read through a
    // constant (`next(c)`) only once the constant is folded, so the two
    // take turns until nothing changes.
    for (Node* before = nullptr; n != before && !is_value(ef, n);) {
        before = n;
        n = simplify(ExpressionSubstituter(env_, given_, no_heads, false)(n));
    }
    return n;
}

// Null covers two cases, a fluent without a value and a division by zero; a caller that must tell
// them apart asks unread next.
Node* StartValueReader::read(Node* n) const {
    try {
        n = reduce(n);
    } catch (const DivisionByZero&) {
        return nullptr;
    }
    return is_value(env_.get_expression_factory(), n) ? n : nullptr;
}

Node* StartValueReader::unread(Node* n) const {
    ExpressionFactory& ef = env_.get_expression_factory();
    try {
        n = reduce(n);
    } catch (const DivisionByZero&) {
        return nullptr;
    }
    // What is left reads only fluents without a value yet; the one to name
    // is one whose own arguments are read (`loc` in `f(next(loc))`), of
    // those the first made, as the planners name one they meet.
    Node* missing = nullptr;
    // Subexpressions can be shared between parents, so visited nodes are remembered and walked
    // once.
    std::unordered_set<Node*> seen;
    post_order_walk(
        n, [&](Node* x) { return seen.count(x) != 0; },
        [&](Node* x) {
            seen.insert(x);
            if (!ef.is_fluent_reference(x) || (missing != nullptr && missing->id < x->id)) return;
            const auto arguments = x->children();
            // A fluent without arguments passes trivially, which is how `loc` qualifies in
            // `f(next(loc))` while `next(loc)` and `f(next(loc))` do not.
            if (std::all_of(arguments.begin(), arguments.end(), [&](Node* a) { return is_value(ef, a); })) {
                missing = x;
            }
        });
    return missing;
}

// Reads the arguments one by one and never the reference as a whole: once `loc` has been given o1,
// reducing `loc` itself would yield o1, and the fluent to assign would be lost.
Node* StartValueReader::target(Node* reference) const {
    ExpressionFactory& ef = env_.get_expression_factory();
    std::vector<Node*> arguments;
    for (Node* a : reference->children()) {
        Node* argument = read(a);
        if (argument == nullptr) return nullptr;
        arguments.push_back(argument);
    }
    return ef.make_fluent_reference(ef.get_fluent_from_reference(reference), arguments);
}

Node* StartValueReader::give(Node* reference, Node* value) {
    // The first value stays: after `n := 1` and `n := 2`, later statements read n as 1.
    auto [it, first] = given_.try_emplace(reference, value);
    return first ? nullptr : it->second;
}

bool has_start_value_to_read(const ProblemInstanceImpl& problem) {
    ExpressionFactory& ef = problem.env_.get_expression_factory();
    const TimeSimplifier times(problem.env_);
    const CheckContainsWalker reads_fluent(problem.env_, ExpressionOperatorKind::FLUENT_REFERENCE);
    for (Node* e : problem.expressions()) {
        Node* assignment = start_assignment(ef, times, e);
        if (assignment == nullptr) continue;
        // A constant's name as an argument is enough to need the compiler, whereas a value that
        // reads only constants is not.
        for (Node* a : assignment->child(0)->children()) {
            if (!is_value(ef, a)) return true;
        }
        // Most values are a truth value or a number, which read nothing.
        Node* value = assignment->child(1);
        if (!ef.is_boolean_constant(value) && !is_numeric_constant(ef, value) && reads_fluent(value)) return true;
    }
    return false;
}

void refuse_start_value_read_before_given(const ProblemInstanceImpl& problem) {
    if (!has_start_value_to_read(problem)) return;
    Environment& env = problem.env_;
    ExpressionFactory& ef = env.get_expression_factory();
    const TimeSimplifier times(env);
    StartValueReader reader(env);
    for (Node* e : problem.expressions()) {
        Node* assignment = start_assignment(ef, times, e);
        if (assignment == nullptr) continue;
        Node* reference = reader.target(assignment->child(0));
        Node* value = reference == nullptr ? nullptr : reader.read(assignment->child(1));
        if (value != nullptr) {
            // Stored in the fluent's declared type, exactly as do_computation stores it, so both
            // readers substitute the same nodes later.
            reader.give(reference, value_of_type(ef, value, *ef.get_fluent_from_reference(reference)->type()));
            continue;
        }
        Node* missing = nullptr;
        // Arguments are searched from left to right before the value, which fixes the fluent the
        // error names when several are missing.
        for (Node* a : assignment->child(0)->children()) {
            missing = reader.unread(a);
            if (missing != nullptr) break;
        }
        // With no reference and nothing missing, an argument divided by zero, so the value is not
        // examined.
        if (missing == nullptr && reference != nullptr) missing = reader.unread(assignment->child(1));
        // A divisor 0 is judged where it is read.
        if (missing == nullptr) continue;
        InternalError error("Found an uninitialized fluent: ");
        error.stream() << print_expression{missing};
        throw error;
    }
}

StartValuesCompiler::StartValuesCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem)
    : BasicTransformer(problem) {}

StartValuesCompiler::~StartValuesCompiler() = default;

// Given `[start] n := 2; [start] m := n + 3;`, n is recorded as 2 and the second statement is
// written as `[start] m := 5`. Every input statement yields exactly one output statement in the
// same place.
void StartValuesCompiler::do_computation() {
    const ProblemInstanceImpl& input = *input_;
    Environment& env = input.env_;
    ExpressionFactory& ef = env.get_expression_factory();
    ModelFactory& mf = *env.get_model_factory();
    const TimeSimplifier times(env);
    StartValueReader reader(env);
    std::vector<Node*> expressions;
    expressions.reserve(input.expressions().size());
    for (Node* e : input.expressions()) {
        Node* assignment = start_assignment(ef, times, e);
        Node* reference = assignment == nullptr ? nullptr : reader.target(assignment->child(0));
        Node* value = reference == nullptr ? nullptr : reader.read(assignment->child(1));
        if (value == nullptr) {
            // Nothing is given for a statement kept as written, so later ones that depend on its
            // fluent stay unread too, unless another statement gives it a value.
            expressions.push_back(e);
            continue;
        }
        value = value_of_type(ef, value, *ef.get_fluent_from_reference(reference)->type());
        reader.give(reference, value);
        Node* written = ef.make_assign(reference, value);
        // The original interval node is reused, so a start value written at time 0 keeps that time
        // and an untimed one stays untimed.
        expressions.push_back(ef.is_temporal_expression(e) ? ef.make_temporal_expression(e->child(0), written)
                                                           : written);
    }
    std::vector<std::pair<Node*, Node*>> orderings(input.labels_orderings().begin(), input.labels_orderings().end());
    result_ = mf.make_problem_instance(values_of(input.actions()), values_of(input.fluents()),
                                       values_of(input.constants()), values_of(input.instances()),
                                       values_of(input.user_types()), expressions, orderings, input.metrics());
}

std::shared_ptr<Plan> StartValuesCompiler::map_back(std::shared_ptr<Plan> plan) const {
    return map_back_plan(
        plan,
        [](const PlanStep& step) {
            return MappedStep{step.action, step.arguments, step.post_condition, step.instance};
        },
        "the start values compiler");
}

// No lookup is needed and no unknown-action error arises: each action is its own image.
BasicTransformer::StepTarget StartValuesCompiler::map_back(std::shared_ptr<InstanceImpl> instance,
                                                           std::shared_ptr<ActionImpl> action,
                                                           std::vector<Node*> arguments) const {
    return {std::move(instance), std::move(action), std::move(arguments)};
}

std::vector<BasicTransformer::ForwardStepTarget> StartValuesCompiler::map_forward(
    std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action, std::vector<Node*> arguments) const {
    // Each step maps to exactly one step.
    return {{std::move(instance), std::move(action), std::move(arguments), nullptr}};
}

std::shared_ptr<TimeTriggeredPlan> StartValuesCompiler::map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const {
    return map_forward_plan(
        plan, [](const PlanStep& step) { return std::make_pair(step.action, step.arguments); },
        "the start values compiler");
}

}  // namespace velko::model
