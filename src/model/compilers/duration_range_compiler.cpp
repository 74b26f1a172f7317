/*
 * Shared groundwork for compilers that replace an action by copies, each standing for the
 * durations its guard admits. A run is opened by start_run, filled by add_copy or pass_unchanged
 * for the actions, and closed by finish_run, which builds the result problem. Filling it also
 * records two maps: copy_sources leads from a result action to its input action and serves
 * map_back, while action_copies leads from an input action to its guarded copies and serves
 * map_forward. Both directions therefore work only for actions recorded during the run.
 */
#include "model/compilers/duration_range_compiler.h"

#include <string>
#include <tuple>

#include "core/error.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/simplifier.h"
#include "model/metric.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem.h"
#include "plans/pot_plan.h"
#include "plans/time_triggered_plan.h"

namespace velko::model {

DurationRangeCompiler::DurationRangeCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem)
    : BasicTransformer(problem) {}

DurationRangeCompiler::~DurationRangeCompiler() = default;

// The counter and the set of used names live in this object, so all copies draw on the same record
// of names.
const std::string& DurationRangeCompiler::get_action_fresh_name(const std::shared_ptr<ActionImpl>& action) {
    return fresh_name(action->name(), fresh_name_counter, used_names);
}

// Sets aside the action cost metric, because its costs are keyed by action and must be rebuilt for
// the result's actions; the other metrics are carried over as they are. run.costs is non-null
// exactly when run.input_costs is, and the later steps rely on that.
DurationRangeCompiler::Run DurationRangeCompiler::start_run(const char* multiple_costs_message) const {
    const ProblemInstanceImpl& input = *input_;
    require_flat(input, "This phase can be only applied to flattened models!");
    Run run;
    run.input_costs = action_cost_metric(input, multiple_costs_message);
    if (run.input_costs) run.costs = std::make_shared<MinimizeActionCost>();
    for (const auto& m : input.metrics()) {
        if (m->kind != MINIMIZE_ACTION_COST) run.metrics.push_back(m);
    }
    return run;
}

// The guard is a condition on the duration that tells when this copy stands for the action. Copies
// are appended, and map_forward for a time-triggered plan tries them in that order.
void DurationRangeCompiler::add_copy(Run& run, const std::shared_ptr<ActionImpl>& action, FreshParameters& fresh,
                                     const std::vector<Node*>& expressions, Node* guard) {
    ModelFactory& mf = *input_->env_.get_model_factory();
    auto copy = mf.make_action(get_action_fresh_name(action), {}, action->is_process(), fresh.parameters, expressions,
                               action->simulated_effects());
    run.actions.push_back(copy);
    copy_sources[copy] = action;
    action_copies[action].emplace_back(copy, guard);
    // The input cost is written over the action's own parameters, so it has to be restated over
    // the copy's fresh ones.
    if (run.input_costs) run.costs->add_cost(copy, fresh.substitute(action_cost(*run.input_costs, action)));
}

// The returned function holds this compiler and `run` by reference, so it must not outlive either
// of them.
DurationRangeCompiler::CopyRecorder DurationRangeCompiler::copy_recorder(Run& run) {
    return [this, &run](const std::shared_ptr<ActionImpl>& action, FreshParameters& fresh,
                        const std::vector<Node*>& expressions,
                        Node* guard) { add_copy(run, action, fresh, expressions, guard); };
}

// The action stands for itself in both maps, with a guard of true that admits any duration. Its
// list of copies is assigned, not appended to, so copies recorded earlier for the same action
// would be lost.
void DurationRangeCompiler::pass_unchanged(Run& run, const std::shared_ptr<ActionImpl>& action) {
    run.actions.push_back(action);
    copy_sources[action] = action;
    action_copies[action] = {{action, input_->env_.get_expression_factory().make_boolean_constant(true)}};
    if (run.input_costs) {
        auto it = run.input_costs->costs.find(action);
        // Only a listed cost is carried over; an action without an entry stays without one.
        if (it != run.input_costs->costs.end()) run.costs->add_cost(action, it->second);
    }
}

// Must come after the last action is recorded, since the result is built from the lists as they
// stand here. The rebuilt cost metric goes behind the others.
void DurationRangeCompiler::finish_run(Run& run) {
    if (run.costs) run.metrics.push_back(run.costs);
    result_ = input_with(run.actions, run.metrics);
}

std::shared_ptr<Plan> DurationRangeCompiler::map_back(std::shared_ptr<Plan> plan) const {
    // Only partial-order plans insist on knowing every step.
    const bool time_triggered = std::dynamic_pointer_cast<TimeTriggeredPlan>(plan) != nullptr;
    return map_back_plan(
        plan,
        [&](const PlanStep& step) {
            auto it = copy_sources.find(step.action);
            if (it == copy_sources.end()) {
                if (time_triggered) return MappedStep{};
                throw_unknown_action("transformer");
            }
            // Arguments pass through untouched, which requires a copy to take its parameters in
            // the order of its source action.
            return MappedStep{it->second, step.arguments, step.post_condition, step.instance};
        },
        "the transformer");
}

// With no plan to tell the kind, an unknown action always raises here, unlike a step of a
// time-triggered plan.
BasicTransformer::StepTarget DurationRangeCompiler::map_back(std::shared_ptr<InstanceImpl> instance,
                                                             std::shared_ptr<ActionImpl> action,
                                                             std::vector<Node*> arguments) const {
    auto it = copy_sources.find(action);
    if (it == copy_sources.end()) throw_unknown_action("transformer");
    return {std::move(instance), it->second, std::move(arguments)};
}

std::vector<BasicTransformer::ForwardStepTarget> DurationRangeCompiler::map_forward(
    std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action, std::vector<Node*> arguments) const {
    auto it = action_copies.find(action);
    if (it == action_copies.end()) throw_unknown_action("transformer");
    std::vector<ForwardStepTarget> targets;
    targets.reserve(it->second.size());
    // No duration is known here, so every copy is returned with its guard and the choice is left
    // to the caller. The arguments are copied for each target, not moved, because the next one
    // needs them too.
    for (const auto& [copy, guard] : it->second) targets.emplace_back(instance, copy, arguments, guard);
    return targets;
}

// Here each step has a duration, so the guards can be decided: the first copy whose guard becomes
// true is taken. With guards duration <= 3 and duration > 3, a step of length 5 fails the first (5
// <= 3) and gets the second copy.
std::shared_ptr<TimeTriggeredPlan> DurationRangeCompiler::map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const {
    Environment& env = input_->env_;
    ExpressionFactory& ef = env.get_expression_factory();
    Node* duration = ef.make_duration_anchor();
    Node* holds = ef.make_boolean_constant(true);
    ExpressionSimplifier simplify(env);
    return map_forward_plan(
        plan,
        [&](const PlanStep& step) -> std::pair<std::shared_ptr<ActionImpl>, std::vector<Node*>> {
            auto it = action_copies.find(step.action);
            if (it == action_copies.end()) throw_unknown_action("transformer");
            ExpressionSubstituter at_duration(env, {{duration, ef.make_rational_constant(step.duration)}}, {}, false);
            for (const auto& [copy, guard] : it->second) {
                // Compares node pointers, so a guard must simplify to the factory's own true node;
                // one that turns false or stays undecided is passed over.
                if (simplify(at_duration(guard)) == holds) return {copy, step.arguments};
            }
            // No guard held for this duration: the step gets a null action and no arguments.
            return {};
        },
        "the transformer", true);
}

}  // namespace velko::model
