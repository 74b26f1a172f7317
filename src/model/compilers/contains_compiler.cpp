#include "model/compilers/contains_compiler.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/error.h"
#include "model/action.h"
#include "model/action_times.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/expressions/printer.h"
#include "model/expressions/time_simplifier.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/problem.h"
#include "model/types.h"
#include "model/user_type.h"
#include "plans/pot_plan.h"
#include "plans/time_triggered_plan.h"

namespace velko::model {

namespace {

bool is_contains_expression(ExpressionFactory& ef, Node* e) {
    return ef.is_temporal_expression(e) && ef.is_contains(e->child(0));
}

bool is_two_point_interval(Node* n) {
    return ExpressionFactory::kind(n) == ExpressionOperatorKind::INTERVAL && n->num_children == 2;
}

}  // namespace

ContainsCompiler::ContainsCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem) : BasicTransformer(problem) {}

ContainsCompiler::~ContainsCompiler() = default;

void ContainsCompiler::do_computation() {
    const ProblemInstanceImpl& input = *input_;
    Environment& env = input.env_;
    ExpressionFactory& ef = env.get_expression_factory();
    ModelFactory& mf = *env.get_model_factory();

    // A window whose bounds meet is no stretch of time the helper fluents
    // can open and close: one that holds no point asks nothing, one that
    // holds a single point asks the condition there (nothing lasts longer
    // than 0 there).
    std::vector<Node*> constraints;
    std::vector<Node*> at_one_point;
    for (Node* e : input.expressions()) {
        if (!is_contains_expression(ef, e)) continue;
        Node* point = single_point_of_problem_window(ef, e->child(0));
        if (point == nullptr && !holds_no_point_in_problem(ef, e->child(0))) {
            constraints.push_back(e);
            continue;
        }
        if (!ef.get_label_from_contains(e->child(0)).empty()) {
            InternalError error("Found a labelled containment whose window holds one point or none, which is not "
                                "supported: ");
            error.stream() << print_expression{e};
            throw error;
        }
        if (point == nullptr) continue;
        Node* contains = e->child(0);
        Node* length = contains->num_children > 1 ? contains->child(1) : nullptr;
        const std::optional<rational> stretch = length == nullptr ? rational(0) : literal_time(ef, length);
        if (!stretch) {
            InternalError error("Found a containment of a length that is not a number: ");
            error.stream() << print_expression{e};
            throw error;
        }
        Node* condition = *stretch > rational(0) ? ef.make_boolean_constant(false) : e->child(1);
        at_one_point.push_back(ef.make_temporal_expression(ef.make_point_interval(point), condition));
    }

    std::vector<std::shared_ptr<FluentImpl>> fluents;
    std::vector<Node*> active;
    std::unordered_map<Node*, Node*> goal_of;
    for (std::size_t n = 0; n < constraints.size(); ++n) {
        const std::string number = std::to_string(n);
        auto a = mf.make_fluent("__contains_active_" + number, mf.make_boolean_type(), {}, {});
        auto g = mf.make_fluent("__contains_goal_" + number, mf.make_boolean_type(), {}, {});
        fluents.push_back(a);
        fluents.push_back(g);
        active.push_back(ef.make_fluent_reference(a, {}));
        goal_of.emplace(constraints[n], ef.make_fluent_reference(g, {}));
        auxiliary_fluents_.insert(active.back());
        auxiliary_fluents_.insert(goal_of.at(constraints[n]));
    }
    // An ordering of anything but contains constraints has no goal fluent
    // to be restated over.
    for (const auto& [before, after] : input.labels_orderings()) {
        if (goal_of.count(before) == 0 || goal_of.count(after) == 0) {
            InternalError error("Found a label ordering between expressions that are not contains constraints: ");
            error.stream() << print_expression{before} << ", " << print_expression{after};
            throw error;
        }
    }

    Node* start = ef.make_start_anchor();
    Node* end = ef.make_end_anchor();
    auto at = [&ef](Node* t, Node* e) { return ef.make_temporal_expression(ef.make_point_interval(t), e); };
    std::unordered_map<std::string, Node*> goal_of_label;
    std::vector<Node*> expressions;
    std::vector<std::shared_ptr<ActionImpl>> actions;
    for (std::size_t n = 0; n < constraints.size(); ++n) {
        Node* constraint = constraints[n];
        Node* window = constraint->child(0)->child(0);
        if (!is_two_point_interval(window)) {
            InternalError error("Found a contains window that is not a two-point interval: ");
            error.stream() << print_expression{constraint};
            throw error;
        }
        Node* a = window->child(0);
        Node* b = window->child(1);
        Node* is_active = active[n];
        Node* goal = goal_of.at(constraint);
        // A later constraint with the same label takes the label over.
        goal_of_label[ef.get_label_from_contains(constraint->child(0))] = goal;

        expressions.push_back(at(a, ef.make_assign(is_active, ef.make_boolean_constant(true))));
        expressions.push_back(at(b, ef.make_assign(is_active, ef.make_boolean_constant(false))));
        // A window open from the start is opened by its own timed effect.
        if (!ef.is_start_anchor(a) && !ef.is_zero(a)) {
            expressions.push_back(at(start, ef.make_assign(is_active, ef.make_boolean_constant(false))));
        }
        expressions.push_back(at(start, ef.make_assign(goal, ef.make_boolean_constant(false))));
        expressions.push_back(at(end, goal));

        Node* contains = constraint->child(0);
        Node* stretch = contains->num_children > 1 ? contains->child(1) : nullptr;
        // A stretch of length 0 is one point of the window, read before
        // that instant's effects: what a containment without a length asks.
        // (A step of length 0 that reads the window only after its start
        // would be tied to no part of it.)
        if (stretch != nullptr && literal_time(ef, stretch) == std::optional<rational>(rational(0))) stretch = nullptr;
        // A condition reads the values before the effects of its time, so
        // a step that reads the window open at its start begins after the
        // window opens. A stretch, or the one point a containment without a
        // length asks, may begin where a window closed there opens at a
        // time after the start (where the initial state opens it): that step
        // reads the window open just after its start instead. A bound from the end stays read at the step's start,
        // where the search meets it before the end is placed: read after,
        // it would let the step come first and push the end out.
        const bool opens_at_start = ef.is_start_anchor(a) || ef.is_zero(a);
        const std::optional<TimeReading> opens = read_time(ef, a);
        const bool begins_at_lower = ef.is_left_closed(window) && opens &&
                                     opens->anchor != TimeReading::Anchor::end && opens->offset > rational(0);
        std::vector<Node*> conditions{ef.make_not(goal), constraint->child(1)};
        if (!begins_at_lower) conditions.insert(conditions.begin(), is_active);
        for (const auto& [before, after] : input.labels_orderings()) {
            if (after == constraint) conditions.push_back(goal_of.at(before));
        }
        std::vector<Node*> body{at(start, ef.make_and(conditions)),
                                at(start, ef.make_assign(goal, ef.make_boolean_constant(true)))};
        if (stretch != nullptr) {
            // A containment of some length: the action holds the condition,
            // inside the window, over a stretch that long. A window open at
            // the start opens with the initial state, which its stretch may
            // not include: one a little longer, begun there, holds a stretch
            // of the length after the start. A window open at its upper
            // bound closes after a condition at the action's end reads it:
            // the action outlasts its stretch there, which begins at its
            // start.
            const bool opens_after_start = !ef.is_left_closed(window) && opens_at_start;
            const bool closes_before_end = !ef.is_right_closed(window);
            Node* length = ef.make_duration_anchor();
            Node* span = ef.make_interval(start, end, !begins_at_lower, true);
            if (closes_before_end && !opens_after_start) {
                body.push_back(ef.make_temporal_expression(span, is_active));
                body.push_back(ef.make_temporal_expression(
                    ef.make_closed_interval(start, ef.make_plus(start, stretch)), constraint->child(1)));
                body.push_back(ef.make_gt(length, stretch));
            } else if (begins_at_lower) {
                body.push_back(ef.make_temporal_expression(span, is_active));
                body.push_back(ef.make_temporal_expression(ef.make_closed_interval(start, end), constraint->child(1)));
                body.push_back(ef.make_assign(length, stretch));
            } else {
                body.push_back(ef.make_temporal_expression(span, ef.make_and(is_active, constraint->child(1))));
                body.push_back(opens_after_start ? ef.make_gt(length, stretch) : ef.make_assign(length, stretch));
            }
        } else if (begins_at_lower) {
            // The condition at one point, which may be the lower bound
            // itself: the step reads the window open only after its start,
            // which ties its start to the window from the lower bound on. It
            // ends by the upper bound, so it begins before it, which reads
            // the state that holds up to that bound.
            body.push_back(ef.make_temporal_expression(ef.make_interval(start, end, false, true), is_active));
            body.push_back(ef.make_gt(ef.make_duration_anchor(), ef.make_integer_constant(integer(0))));
        } else {
            body.push_back(ef.make_assign(ef.make_duration_anchor(), ef.make_integer_constant(integer(1))));
        }
        auto action = mf.make_action("__contains_action_" + std::to_string(n), {}, false, {}, body, {});
        auxiliary_actions_.insert(action);
        actions.push_back(action);
    }

    auto goal_of_reference = [&](Node* label_reference) {
        const std::string& name = ef.get_name_from_label_reference(label_reference);
        auto it = goal_of_label.find(name);
        if (it == goal_of_label.end()) {
            InternalError error("Found a reference to an unknown contains label: ");
            error.stream() << name;
            throw error;
        }
        return it->second;
    };
    expressions.insert(expressions.end(), at_one_point.begin(), at_one_point.end());
    for (Node* e : input.expressions()) {
        if (is_contains_expression(ef, e)) continue;
        if (ef.is_temporal_expression(e) && is_two_point_interval(e->child(0))) {
            // y over [M, M'] reads: M not yet met, or M' already met, or y.
            Node* lower = e->child(0)->child(0);
            Node* upper = e->child(0)->child(1);
            std::vector<Node*> disjuncts;
            if (ef.is_label_reference(lower)) {
                disjuncts.push_back(ef.make_not(goal_of_reference(lower)));
                lower = start;
            }
            if (ef.is_label_reference(upper)) {
                disjuncts.push_back(goal_of_reference(upper));
                upper = end;
            }
            if (!disjuncts.empty()) {
                disjuncts.push_back(e->child(1));
                e = ef.make_temporal_expression(ef.make_closed_interval(lower, upper), ef.make_or(disjuncts));
            }
        }
        expressions.push_back(e);
    }

    for (const auto& [name, f] : input.fluents()) fluents.push_back(f);
    std::vector<std::shared_ptr<ConstantImpl>> constants;
    for (const auto& [name, c] : input.constants()) constants.push_back(c);
    std::vector<std::shared_ptr<InstanceImpl>> instances;
    for (const auto& [name, i] : input.instances()) instances.push_back(i);
    std::vector<std::shared_ptr<UserTypeImpl>> user_types;
    for (const auto& [name, type] : input.user_types()) user_types.push_back(type);
    for (const auto& [name, a] : input.actions()) actions.push_back(a);
    std::vector<std::pair<Node*, Node*>> orderings;
    for (const auto& [before, after] : input.labels_orderings()) {
        orderings.emplace_back(goal_of_label.at(ef.get_label_from_contains(before->child(0))),
                               goal_of_label.at(ef.get_label_from_contains(after->child(0))));
    }
    std::vector<std::shared_ptr<PlanQualityMetric>> metrics(input.metrics().begin(), input.metrics().end());

    result_ =
        mf.make_problem_instance(actions, fluents, constants, instances, user_types, expressions, orderings, metrics);
}

std::shared_ptr<Plan> ContainsCompiler::map_back(std::shared_ptr<Plan> plan) const {
    ExpressionFactory& ef = input_->env_.get_expression_factory();
    // A time-triggered step always comes back durative.
    const bool time_triggered = std::dynamic_pointer_cast<TimeTriggeredPlan>(plan) != nullptr;
    auto auxiliary = [this](Node* subject) { return auxiliary_fluents_.count(subject) != 0; };
    return map_back_plan(
        plan,
        [&](const PlanStep& step) {
            if (auxiliary_actions_.count(step.action) != 0) return MappedStep{};
            return MappedStep{step.action, step.arguments, drop_conjuncts(ef, step.post_condition, auxiliary),
                              step.instance, time_triggered};
        },
        "the transformer");
}

BasicTransformer::StepTarget ContainsCompiler::map_back(std::shared_ptr<InstanceImpl> /*instance*/,
                                                        std::shared_ptr<ActionImpl> /*action*/,
                                                        std::vector<Node*> /*arguments*/) const {
    throw InternalError("Not implemented yet!");
}

std::vector<BasicTransformer::ForwardStepTarget> ContainsCompiler::map_forward(
    std::shared_ptr<InstanceImpl> /*instance*/, std::shared_ptr<ActionImpl> /*action*/,
    std::vector<Node*> /*arguments*/) const {
    throw InternalError("Not implemented yet!");
}

std::shared_ptr<TimeTriggeredPlan> ContainsCompiler::map_forward(std::shared_ptr<TimeTriggeredPlan> /*plan*/) const {
    throw InternalError("Not supported!");
}

}  // namespace velko::model
