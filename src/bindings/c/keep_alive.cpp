// Plans and steps that keep their problem alive (see handles.h).
#include <unordered_map>
#include <utility>

#include "bindings/c/handles.h"
#include "plans/pot_plan.h"
#include "plans/time_triggered_plan.h"

namespace velko::capi {

std::shared_ptr<TimeTriggeredPlan> keep_alive(std::shared_ptr<TimeTriggeredPlan> plan,
                                              std::shared_ptr<const void> kept) {
    if (!plan || !kept) return plan;
    for (auto& [start, steps] : plan->steps) {
        for (auto& step : steps) step = kept_with(std::move(step), kept);
    }
    return kept_with(std::move(plan), std::move(kept));
}

std::shared_ptr<POTPlan> keep_alive(std::shared_ptr<POTPlan> plan, std::shared_ptr<const void> kept) {
    if (!plan || !kept) return plan;
    // Steps hash and compare by address, so each kept pointer replaces its
    // plain one in the step set and in every precedence entry.
    POTPlan::StepSet steps;
    for (const auto& step : plan->steps) steps.insert(kept_with(step, kept));
    auto same = [&](const POTPlan::StepPtr& step) {
        auto found = steps.find(step);
        return found != steps.end() ? *found : kept_with(step, kept);
    };
    std::unordered_map<POTPlan::StepPtr, POTPlan::StepSet> predecessors;
    for (const auto& [step, before] : plan->step_predecessors) {
        POTPlan::StepSet kept_before;
        for (const auto& other : before) kept_before.insert(same(other));
        predecessors.emplace(same(step), std::move(kept_before));
    }
    plan->steps = std::move(steps);
    plan->step_predecessors = std::move(predecessors);
    return kept_with(std::move(plan), std::move(kept));
}

}  // namespace velko::capi
