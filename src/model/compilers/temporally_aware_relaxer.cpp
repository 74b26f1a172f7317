#include "model/compilers/temporally_aware_relaxer.h"

#include <map>
#include <span>
#include <string>
#include <utility>

#include "core/error.h"
#include "core/numbers.h"
#include "model/action.h"
#include "model/compilers/duration_bounds.h"
#include "model/environment.h"
#include "model/expressions/contains.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/nnf.h"
#include "model/expressions/simplifier.h"
#include "model/fluent.h"
#include "model/model_factory.h"
#include "model/problem.h"
#include "model/types.h"
#include "plans/bound.h"

namespace velko::model {

namespace {

// Lists keyed by interval node. They are visited in node-id order, so the
// order of the snaps made for one time is the same on every run.
using ByInterval = std::map<Node*, std::vector<Node*>, ExpressionLt>;

// An action's expressions as the relaxation reads them.
struct SortedExpressions {
    std::vector<Node*> duration_constraints;
    ByInterval conditions;
    ByInterval effects;
};

// What happens at one time inside an action: the conjunction of the
// conditions of each interval placed there and the assignments of each
// effect group (the bodies only; the interval is no longer needed).
struct Step {
    std::vector<Node*> conditions;
    std::vector<Node*> effects;
};
using TimeTable = std::map<rational, Step>;

SortedExpressions sort_expressions(const ActionImpl& action, ExpressionFactory& ef,
                                   const CheckContainsWalker& has_duration) {
    SortedExpressions sorted;
    for (Node* e : action.expressions()) {
        if (!ef.is_temporal_expression(e)) {
            if (has_duration(e)) sorted.duration_constraints.push_back(e);
            continue;
        }
        Node* interval = e->child(0);
        Node* body = e->child(1);
        const bool assignment = ef.is_assign(body);
        // An effect over a stretch of time has no single step to go to.
        if (assignment && !ef.is_point_interval(interval)) continue;
        if (has_duration(body)) {
            sorted.duration_constraints.push_back(body);
        } else {
            (assignment ? sorted.effects : sorted.conditions)[interval].push_back(body);
        }
    }
    return sorted;
}

// The duration at which end-anchored points are placed. With inner points
// on both sides the midpoint of the duration range keeps start + c and
// end - c in the order a typical duration gives them.
rational assumed_duration(const ActionImpl& action, const SortedExpressions& sorted, const ExpressionFactory& ef) {
    rational latest_after_start(0);
    rational latest_before_end(0);
    auto note = [&](Node* point) {
        auto [at_start, offset] = timing(ef, point);
        rational& latest = at_start ? latest_after_start : latest_before_end;
        if (offset > latest) latest = offset;
    };
    for (const auto& [interval, effects] : sorted.effects) note(interval->child(0));
    for (const auto& se : action.simulated_effects()) note(se->timing->child(0));
    for (const auto& [interval, conditions] : sorted.conditions) {
        note(interval->child(0));
        if (!ef.is_point_interval(interval)) note(interval->child(1));
    }
    const rational zero(0);
    if (latest_after_start > zero && latest_before_end > zero) {
        Bound<rational> lower{rational(0), false};
        Bound<rational> upper{rational(-1), false};
        for (Node* c : sorted.duration_constraints) update_duration_bound(ef, c, lower, upper);
        if (upper.value != rational(-1)) return (lower.value + upper.value) / rational(2);
        return lower.value + rational(1);
    }
    if (latest_after_start > zero) return latest_after_start + rational(1);
    if (latest_before_end > zero) return latest_before_end + rational(1);
    return rational(1);
}

TimeTable time_table(const ActionImpl& action, const SortedExpressions& sorted, ExpressionFactory& ef,
                     const rational& duration, const rational& epsilon) {
    auto place = [&](Node* point) {
        auto [at_start, offset] = timing(ef, point);
        return at_start ? offset : duration - offset;
    };
    TimeTable table;
    for (const auto& [interval, effects] : sorted.effects) {
        table[place(interval->child(0))].effects.push_back(ef.make_and(effects));
    }
    // A self-assignment marks a fluent as changed without knowing its value.
    for (const auto& se : action.simulated_effects()) {
        std::vector<Node*> marks;
        marks.reserve(se->fluents.size());
        for (Node* f : se->fluents) marks.push_back(ef.make_assign(f, f));
        table[place(se->timing->child(0))].effects.push_back(ef.make_and(marks));
    }
    for (const auto& [interval, conditions] : sorted.conditions) {
        Node* group = ef.make_and(conditions);
        if (ef.is_point_interval(interval)) {
            table[place(interval->child(0))].conditions.push_back(group);
            continue;
        }
        // A durative condition is checked where it starts and where it ends.
        rational lower = place(interval->child(0));
        if (ef.is_open_interval(interval) || ef.is_left_open_interval(interval)) lower += epsilon;
        table[lower].conditions.push_back(group);
        table[place(interval->child(1))].conditions.push_back(group);
    }
    table.try_emplace(rational(0));
    return table;
}

// A timed initial effect: an assignment at a single time point other than
// the start of the plan.
bool is_timed_effect(ExpressionFactory& ef, Node* e) {
    if (!ef.is_temporal_expression(e) || !ef.is_assign(e->child(1)) || !ef.is_point_interval(e->child(0))) {
        return false;
    }
    Node* point = e->child(0)->child(0);
    return !ef.is_start_anchor(point) && !ef.is_zero(point);
}

}  // namespace

TemporallyAwareRelaxer::TemporallyAwareRelaxer(const std::shared_ptr<ProblemInstanceImpl>& problem)
    : BasicTransformer(problem) {}

TemporallyAwareRelaxer::~TemporallyAwareRelaxer() = default;

std::string TemporallyAwareRelaxer::get_action_fresh_name(const std::shared_ptr<ActionImpl>& action) {
    return fresh_name(action->name(), fresh_name_counter_, used_names_);
}

void TemporallyAwareRelaxer::do_computation() {
    const ProblemInstanceImpl& input = *input_;
    require_flat(input, "This phase can be only applied to flattened models!");
    Environment& env = input.env_;
    ExpressionFactory& ef = env.get_expression_factory();
    ModelFactory& mf = *env.get_model_factory();
    const rational epsilon = rational_from_string(env.get_configuration().get_string_value("plan-epsilon"));

    // One of each for the whole run: shared subexpressions are converted once.
    ToNNF nnf(env);
    ExpressionSimplifier simplifier(env);
    CheckContainsWalker has_duration(env, ExpressionOperatorKind::DURATION);
    auto normalise = [&](Node* condition) { return simplifier(nnf(condition)); };

    std::vector<std::shared_ptr<FluentImpl>> chain_fluents;
    Node* start = ef.make_point_interval(ef.make_start_anchor());
    Node* end = ef.make_point_interval(ef.make_end_anchor());
    auto boolean = mf.make_boolean_type();
    std::vector<std::shared_ptr<ActionImpl>> actions;

    for (const auto& [name, action] : input.actions()) {
        const SortedExpressions sorted = sort_expressions(*action, ef, has_duration);
        const TimeTable table = time_table(*action, sorted, ef, assumed_duration(*action, sorted, ef), epsilon);

        // One chain position per snap: the grouped start condition (or the
        // bare start), every other condition group and every effect group.
        unsigned long n = 1;
        for (const auto& [t, step] : table) {
            if (t != rational(0)) n += step.conditions.size();
            n += step.effects.size();
        }
        std::vector<Node*> chain(n + 1);
        auto& chain_entry = chain_fluent_table_[action];
        for (unsigned long k = 1; k <= n; ++k) {
            auto f = mf.make_fluent("_f_" + std::to_string(k) + "_" + name, boolean, {}, {});
            chain_fluents.push_back(f);
            chain[k] = ef.make_fluent_reference(f, {});
            chain_entry[k] = chain[k];
        }

        auto& snaps = snap_action_table_[action];
        // Snap k requires chain fluent k, which the caller has put into
        // `condition`, and leaves only chain fluent k + 1 (1 after the last).
        auto make_snap = [&, &action = action](Node* condition, std::span<Node* const> step_effects) {
            const unsigned long k = snaps.size() + 1;
            std::vector<Node*> expressions;
            expressions.reserve(n + 1 + step_effects.size());
            for (unsigned long i = 1; i <= n; ++i) {
                expressions.push_back(
                    ef.make_temporal_expression(end, ef.make_assign(chain[i % n + 1], ef.make_boolean_constant(i == k))));
            }
            expressions.push_back(ef.make_temporal_expression(start, condition));
            for (Node* e : step_effects) expressions.push_back(ef.make_temporal_expression(end, e));
            auto snap = mf.make_action(get_action_fresh_name(action), {}, action->is_process(), {}, expressions, {});
            actions.push_back(snap);
            snaps.push_back(std::move(snap));
        };
        auto current_chain = [&] { return chain[snaps.size() + 1]; };

        if (table.at(rational(0)).conditions.empty()) make_snap(current_chain(), {});
        for (const auto& [t, step] : table) {
            if (!step.conditions.empty() && t == rational(0)) {
                std::vector<Node*> parts{current_chain()};
                parts.insert(parts.end(), step.conditions.begin(), step.conditions.end());
                make_snap(normalise(ef.make_and(parts)), {});
            } else {
                for (Node* group : step.conditions) make_snap(normalise(ef.make_and(current_chain(), group)), {});
            }
            // Effect groups are conjunctions made above: each conjunct becomes
            // an effect of the snap.
            for (Node* group : step.effects) make_snap(current_chain(), group->children());
        }
    }

    std::vector<Node*> expressions;
    int timed_effects = 0;
    for (Node* e : input.expressions()) {
        if (!is_timed_effect(ef, e)) {
            expressions.push_back(e);
            continue;
        }
        actions.push_back(mf.make_action("_action_til_" + std::to_string(timed_effects++), {}, false, {},
                                         {ef.make_temporal_expression(end, e->child(1))}, {}));
    }
    // The relaxed problem has no metric: it is never searched for a plan.
    result_ = input_with(actions, {}, chain_fluents, expressions);
}

std::shared_ptr<Plan> TemporallyAwareRelaxer::map_back(std::shared_ptr<Plan> /*plan*/) const {
    throw InternalError("Map back not implemented!");
}

BasicTransformer::StepTarget TemporallyAwareRelaxer::map_back(std::shared_ptr<InstanceImpl> /*instance*/,
                                                              std::shared_ptr<ActionImpl> /*action*/,
                                                              std::vector<Node*> /*arguments*/) const {
    throw InternalError("Map back not implemented!");
}

std::vector<BasicTransformer::ForwardStepTarget> TemporallyAwareRelaxer::map_forward(
    std::shared_ptr<InstanceImpl> /*instance*/, std::shared_ptr<ActionImpl> /*action*/,
    std::vector<Node*> /*arguments*/) const {
    throw InternalError("Map forward not implemented!");
}

std::shared_ptr<TimeTriggeredPlan> TemporallyAwareRelaxer::map_forward(
    std::shared_ptr<TimeTriggeredPlan> /*plan*/) const {
    throw InternalError("Not supported!");
}

}  // namespace velko::model
