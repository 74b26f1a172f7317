// DurationRangeCompiler: the common base of the two compilers that replace a
// durative action by copies, each copy standing for a range of the action's
// durations (EmptyConditionsCompiler, PartialOrderCompiler). It holds the two
// tables that relate copies and actions, names the copies, and maps plans
// both ways through the tables:
// - back: every copy becomes the action it stands for, all else of a step
//   stays;
// - forward: a step of an input action becomes a step of the first copy
//   whose guard (an expression over the duration anchor) holds for the
//   step's duration.
//
// The tables are filled by the derived do_computation and only read by the
// mappings. The naming counter and the names handed out live as long as the
// compiler and are never reset, not even when a run discards its copies.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "model/compilers/basic_transformer.h"

namespace velko::model {

class ParameterImpl;

class DurationRangeCompiler : public BasicTransformer {
public:
    // Copy (or an action the result holds unchanged) -> input action.
    using CopySources = std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>>;
    // Input action -> (copy, guard) in the order the copies were made; the
    // guard of an action the result holds unchanged is the constant true.
    using GuardedCopies = std::vector<std::pair<std::shared_ptr<ActionImpl>, Node*>>;
    using ActionCopies = std::unordered_map<std::shared_ptr<ActionImpl>, GuardedCopies>;

    ~DurationRangeCompiler() override;

    // A time-triggered step without a known action is left out; any other
    // unknown action raises InternalError "Found an action that is unknown
    // to the transformer!".
    std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override;
    StepTarget map_back(std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action,
                        std::vector<Node*> arguments) const override;
    // One target per copy of the action, with its guard.
    std::vector<ForwardStepTarget> map_forward(std::shared_ptr<InstanceImpl> instance,
                                               std::shared_ptr<ActionImpl> action,
                                               std::vector<Node*> arguments) const override;
    // Every new step is durative; a step whose duration meets no guard is
    // left out. A guard that does not fold to a constant does not hold.
    std::shared_ptr<TimeTriggeredPlan> map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const override;

    // The action's name followed by the counter; the counter rises only
    // while the candidate has already been handed out. The reference stays
    // valid as long as the compiler.
    const std::string& get_action_fresh_name(const std::shared_ptr<ActionImpl>& action);

    const CopySources& get_copy_sources() const { return copy_sources; }
    const ActionCopies& get_action_copies() const { return action_copies; }

    // Working data of the derived compilers, public for their helpers.

    // What one run of do_computation builds besides the tables.
    struct Run {
        // The input's action-cost metric, or null; it is never copied into
        // the result.
        std::shared_ptr<MinimizeActionCost> input_costs;
        // The result's cost metric (null without input_costs), appended
        // after every other metric by finish_run.
        std::shared_ptr<MinimizeActionCost> costs;
        std::vector<std::shared_ptr<ActionImpl>> actions;
        std::vector<std::shared_ptr<PlanQualityMetric>> metrics;
    };

    // Makes, names and records a copy of an action over its fresh
    // parameters, with its expressions and guard (see add_copy).
    using CopyRecorder = std::function<void(const std::shared_ptr<ActionImpl>& action, FreshParameters& fresh,
                                            const std::vector<Node*>& expressions, Node* guard)>;

protected:
    explicit DurationRangeCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem);

    // Refuses a problem that is not flat, then scans the metrics: the cost
    // metric is kept aside (a second one raises InternalError with
    // `multiple_costs_message`), every other metric goes into the result.
    Run start_run(const char* multiple_costs_message) const;

    // Makes the copy of `action` with `expressions`, names it, records it
    // with `guard` and, when the input has costs, gives it the action's cost
    // over the fresh parameters (after recording, so that a missing cost
    // raises with the copy already in the tables).
    void add_copy(Run& run, const std::shared_ptr<ActionImpl>& action, FreshParameters& fresh,
                  const std::vector<Node*>& expressions, Node* guard);

    // add_copy for `run`, for helpers outside the class.
    CopyRecorder copy_recorder(Run& run);

    // The result holds `action` itself, guarded by true, with its cost when
    // it has one.
    void pass_unchanged(Run& run, const std::shared_ptr<ActionImpl>& action);

    // Appends the cost metric and makes the result from the input.
    void finish_run(Run& run);

    int fresh_name_counter = 0;
    std::unordered_set<std::string> used_names;
    CopySources copy_sources;
    ActionCopies action_copies;
};

}  // namespace velko::model
