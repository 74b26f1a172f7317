// Time-triggered plans: steps applied at absolute start times, kept in start
// time order; steps at one time keep the order they were added in. Users walk
// `steps` directly. A partial-order plan converts into one by scheduling its
// steps at their earliest times through a temporal network.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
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

class TimeTriggeredStep {
public:
    TimeTriggeredStep(const rational& start_time, std::shared_ptr<model::ActionImpl> action,
                      const std::vector<Node*>& parameters, const rational& duration, Node* post_condition,
                      std::shared_ptr<model::InstanceImpl> instance, StepReferenceCollector* references = nullptr);
    // A step without duration. A step made with a collector keeps alive what
    // that collector gathered; without one, what the step names.
    TimeTriggeredStep(const rational& start_time, std::shared_ptr<model::ActionImpl> action,
                      const std::vector<Node*>& parameters, Node* post_condition,
                      std::shared_ptr<model::InstanceImpl> instance, StepReferenceCollector* references = nullptr);

    const rational start_time;
    const std::shared_ptr<model::ActionImpl> action;
    const std::vector<Node*> parameters;
    const rational duration;  // 0 without one
    const bool has_duration;
    Node* const post_condition;  // carried along, never interpreted here
    // The performing object of an action declared in a user type; null for
    // an action of the problem itself.
    const std::shared_ptr<model::InstanceImpl> instance;

private:
    // Everything the members above refer to, so that the step stays usable
    // after the problem that made its objects is gone.
    const std::shared_ptr<const StepReferences> references_;
};

class TimeTriggeredPlan : public Plan {
public:
    explicit TimeTriggeredPlan(Environment& env);
    // Shares the steps of a time-triggered plan; schedules a partial-order
    // plan at the earliest times its precedences allow (option plan-epsilon
    // separates a step's ready time from its predecessors' ends). Anything
    // else raises InternalError; an unschedulable partial-order plan raises
    // TemporalNetworkIsUnsat.
    explicit TimeTriggeredPlan(const std::shared_ptr<Plan>& source);

    // No duplicate check: a step added twice is listed twice.
    void add_step(std::shared_ptr<TimeTriggeredStep> step);

    std::uint64_t size() const override;
    std::string kind() const override;
    // One line per step; times obey the option rational-precision: exact
    // when it is on, else rounded to two decimals, or to as many as the
    // option plan-epsilon needs when it is below 0.01 (0.001: three), and
    // written as decimals ("2.5", "123456.79", never an exponent), which the
    // plan reader reads. Rounding reads plan-epsilon, so an epsilon it
    // refuses (plan_epsilon) fails the print.
    std::ostream& print(std::ostream& os) const override;

    std::map<rational, std::vector<std::shared_ptr<TimeTriggeredStep>>> steps;

private:
    void write_time(std::ostream& os, const rational& value) const;
};

}  // namespace velko
