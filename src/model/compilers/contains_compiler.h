// ContainsCompiler: removes the problem-level contains constraints ("the
// condition holds at some instant of this window"). Constraint n becomes the
// boolean fluents __contains_active_<n> (the window is open) and
// __contains_goal_<n> (the constraint was met), timed effects opening and
// closing the window, a goal on the second fluent, and the action
// __contains_action_<n> of duration 1 that meets the constraint: it starts
// while the window is open, once the condition holds and every constraint
// ordered before this one was met. A constraint of some length ("contains
// [d]": the condition holds that long without a break inside the window,
// a closed stretch within both of its edges) makes the action last d and
// need the window open and the condition over all of it; longer than d,
// with the condition over its first d only, when the window is open at its
// upper bound (which a condition at the action's end still reads open), and
// longer than d when it is open at the start (whose own stretch may not
// begin there). Where the window holds its lower bound after the start, the
// action reads it open just after its own start, so that it may begin at
// that bound; without a length it then lasts any while above 0 (ending by
// the upper bound, it begins before it, where it reads the state that holds
// up to that bound). A length of 0 is no length: the condition at one point.
// Conditions over intervals whose ends are
// labels, and the label orderings, are restated over the goal fluents.
//
// Plans map back only, by dropping the auxiliary steps and the conjuncts
// about the auxiliary fluents. Ownership: the result holds the input's
// fluents, constants, instances, user types and actions unchanged, plus the
// auxiliary fluents and actions.
#pragma once

#include <memory>
#include <unordered_set>
#include <vector>

#include "model/compilers/basic_transformer.h"
#include "model/expressions/node.h"

namespace velko::model {

class ContainsCompiler : public BasicTransformer {
public:
    explicit ContainsCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem);
    ~ContainsCompiler() override;

    std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override;
    StepTarget map_back(std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action,
                        std::vector<Node*> arguments) const override;
    std::vector<ForwardStepTarget> map_forward(std::shared_ptr<InstanceImpl> instance,
                                               std::shared_ptr<ActionImpl> action,
                                               std::vector<Node*> arguments) const override;
    std::shared_ptr<TimeTriggeredPlan> map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const override;
    void do_computation() override;

    // The argument-free references of the helper fluents (window open,
    // constraint met). Only the helper steps and the helper timed values
    // write them.
    const std::unordered_set<Node*>& auxiliary_fluents() const { return auxiliary_fluents_; }

private:
    std::unordered_set<std::shared_ptr<ActionImpl>> auxiliary_actions_;
    // The argument-free references of the active and goal fluents.
    std::unordered_set<Node*> auxiliary_fluents_;
};

}  // namespace velko::model
