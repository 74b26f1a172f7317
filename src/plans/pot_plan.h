// Partial-order temporal plans: steps with a delay after becoming ready and
// an optional duration, and a precedence relation (a step becomes ready once
// all its predecessors have ended). Steps are numbered 1, 2, ... in the order
// the plan made them and are never removed; cycles are not refused here but
// make the conversion to a time-triggered plan fail. Users walk `steps` and
// `step_predecessors` directly; this class itself walks steps by id.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/numbers.h"
#include "plans/plan.h"
#include "plans/step_references.h"

namespace velko {

struct Node;

namespace model {
class ActionImpl;
class InstanceImpl;
}  // namespace model

class POTStep {
public:
    POTStep(std::uint64_t id, const rational& delay_time, std::shared_ptr<model::ActionImpl> action,
            const std::vector<Node*>& parameters, const rational& duration, Node* post_condition,
            std::shared_ptr<model::InstanceImpl> instance, StepReferenceCollector* references = nullptr);
    // A step without duration. A step made with a collector keeps alive what
    // that collector gathered; without one, what the step names.
    POTStep(std::uint64_t id, const rational& delay_time, std::shared_ptr<model::ActionImpl> action,
            const std::vector<Node*>& parameters, Node* post_condition, std::shared_ptr<model::InstanceImpl> instance,
            StepReferenceCollector* references = nullptr);

    const rational delay_time;
    const std::shared_ptr<model::ActionImpl> action;
    const std::vector<Node*> parameters;
    const rational duration;  // 0 without one
    const bool has_duration;
    Node* const post_condition;  // carried along, never interpreted here
    const std::uint64_t id;
    const std::shared_ptr<model::InstanceImpl> instance;

private:
    // Everything the members above refer to, so that the step stays usable
    // after the problem that made its objects is gone.
    const std::shared_ptr<const StepReferences> references_;
};

class POTPlan : public Plan {
public:
    using StepPtr = std::shared_ptr<POTStep>;
    using StepSet = std::unordered_set<StepPtr>;

    explicit POTPlan(Environment& env);
    // Copies a partial-order plan (new steps, same precedences) or turns a
    // time-triggered plan into unordered steps delayed by their start times.
    // Anything else raises InternalError.
    explicit POTPlan(const std::shared_ptr<Plan>& source);

    StepPtr add_step(const rational& delay, std::shared_ptr<model::ActionImpl> action,
                     const std::vector<Node*>& parameters, const rational& duration, Node* post_condition,
                     std::shared_ptr<model::InstanceImpl> instance);
    StepPtr add_step(const rational& delay, std::shared_ptr<model::ActionImpl> action,
                     const std::vector<Node*>& parameters, Node* post_condition,
                     std::shared_ptr<model::InstanceImpl> instance);

    // b may start only after a has ended. Both must be steps of this plan.
    void add_precedence(const StepPtr& a, const StepPtr& b);
    const StepSet& predecessors(const StepPtr& step) const;
    // The steps not in done whose predecessors all are, by ascending id.
    std::vector<StepPtr> schedulable_steps(StepSet done) const;

    std::uint64_t size() const override;
    std::string kind() const override;
    std::ostream& print(std::ostream& os) const override;

    // The steps by ascending id: every walk of a plan that numbers, prints
    // or converts its steps uses it, so results do not depend on hash order.
    std::vector<StepPtr> steps_by_id() const;
    // predecessors(step) by ascending id.
    std::vector<StepPtr> predecessors_by_id(const StepPtr& step) const;

    StepSet steps;
    std::unordered_map<StepPtr, StepSet> step_predecessors;

private:
    friend class TimeTriggeredPlan;

    StepPtr insert(StepPtr step);

    // Shared by the steps this plan makes, whose post-conditions (whole
    // states, when a search made them) name mostly the same nodes.
    StepReferenceCollector references_;
};

}  // namespace velko
