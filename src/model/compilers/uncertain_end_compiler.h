// UncertainEndCompiler: where a statement of the problem is timed from the
// end, the end lies one unit after the plan's latest happening; a step
// whose length is a range ends anywhere in it, so the end falls anywhere
// from where every such step takes its shortest length to where each takes
// its longest. The planners place the end at the longest lengths, which is
// as late as it falls, and at most the widest range (`spread`) earlier than
// that it falls as early as it can. So that each statement holds wherever
// the end falls, the compiler widens it over that stretch:
// - a condition whose lower bound lies a unit or more before the end (and
//   so at or before the latest happening) holds from `spread` earlier:
//   `[end - 2] p` becomes `[end - 2 - spread, end - 2] p`;
// - a containment window timed from the end becomes the part it has in
//   common wherever the end falls: `[end - 3, end - 1] contains p` becomes
//   `[end - 3, end - 1 - spread] contains p`; one whose common part holds
//   no point, or that has one bound timed from the end and one not, is
//   refused by name;
// - what lies less than a unit before the end lies after the latest
//   happening, in the final state, wherever the end falls: unchanged.
// Actions are untouched, so plans map by action alone.
#pragma once

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/numbers.h"
#include "model/compilers/basic_transformer.h"

namespace velko::model {

class TemporalUncertaintyCompiler;

// The widest range of lengths of an action `uncertainty` fixed to its
// longest that some plan may hold: how much earlier than at the longest
// lengths the plan's end may fall. An action whose condition reads a value
// that no start value, timed value or write of such an action gives
// (`[start] false`, `[start] z` with z never true, `[start] n == 5` with n
// never 5; see has_unholdable_action) can place no end and counts for
// nothing; a condition over an interval or containment
// window counts where the window holds a point at every length the action,
// as written, may take (`(start, end] z`). A range read through the action's parameters is read for every
// object of `problem` each may take. Raises InternalError "<planner> does
// not support statements timed from the end with a range of lengths that is
// not a number: in action a duration ..." for a range whose width is not a
// number there.
rational widest_length_range(const TemporalUncertaintyCompiler& uncertainty, const ProblemInstanceImpl& problem,
                             const std::string& planner);

// Whether `problem` has a statement that the compiler changes or refuses
// for a positive `spread`.
bool has_statement_before_uncertain_end(const ProblemInstanceImpl& problem);

// Whether some action of `problem` no plan can hold: one whose condition,
// at a time or over an interval or containment window that holds a point
// at every length the action may take, reads a value that no start value,
// timed value or write of an action some plan may hold gives (`[start]
// false`, `[start] z` with z never true, `[start] n == 5` with the integer n
// given 0 and nothing else, `[all] n > 10` with n of type [0, 10] and only
// increased; a fluent given no value at all is read as anything, for the
// planners to refuse). A step may start on what the problem and the steps
// that may start before it write; its later conditions may read what any
// step kept writes, one started after it too. Coarse, by fluent and not by
// reference: an action it leaves out is held by no plan.
bool has_unholdable_action(const ProblemInstanceImpl& problem);

// HoldableActionsCompiler: the problem without the actions no plan can
// hold (has_unholdable_action), so that declaring one changes nothing the
// planners read (their search, heuristics, mutexes, compiled fluents).
// Everything else is the input's own, actions included, so plans map
// unchanged; mapping forward a step of an action left out raises the
// unknown-action error.
class HoldableActionsCompiler : public BasicTransformer {
public:
    explicit HoldableActionsCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem);
    ~HoldableActionsCompiler() override;

    std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override;
    StepTarget map_back(std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action,
                        std::vector<Node*> arguments) const override;
    std::vector<ForwardStepTarget> map_forward(std::shared_ptr<InstanceImpl> instance,
                                               std::shared_ptr<ActionImpl> action,
                                               std::vector<Node*> arguments) const override;
    std::shared_ptr<TimeTriggeredPlan> map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const override;
    void do_computation() override;

private:
    std::unordered_set<const ActionImpl*> kept_;
};

class UncertainEndCompiler : public BasicTransformer {
public:
    // `planner` names the planner in a refusal.
    UncertainEndCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem, rational spread, std::string planner);
    ~UncertainEndCompiler() override;

    std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override;
    StepTarget map_back(std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action,
                        std::vector<Node*> arguments) const override;
    std::vector<ForwardStepTarget> map_forward(std::shared_ptr<InstanceImpl> instance,
                                               std::shared_ptr<ActionImpl> action,
                                               std::vector<Node*> arguments) const override;
    std::shared_ptr<TimeTriggeredPlan> map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const override;
    void do_computation() override;

private:
    rational spread_;
    std::string planner_;
    ActionMap back_;
    ActionMap forward_;
};

}  // namespace velko::model
