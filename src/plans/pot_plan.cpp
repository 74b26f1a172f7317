/*
 * Builds partial-order plans, copies or converts other plans into them, and answers which steps
 * can start next. Both add_step overloads pass their new step to insert, which enters it in the
 * step set and the predecessor map together; add_precedence then fills that map and needs both
 * steps to be in the plan already. Steps are told apart by pointer, not by content. The lists
 * returned and the text printed are sorted by id, so hash order does not show in them.
 */
#include "plans/pot_plan.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "core/error.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/expressions/printer.h"
#include "model/instance.h"
#include "plans/time_triggered_plan.h"

namespace velko {

// references_ is computed from the members and not from the arguments, because action_ and
// instance_ have been moved from by then. It works only while references_ is declared after the
// members it reads, since members are initialised in declaration order.
POTStep::POTStep(std::uint64_t id_, const rational& delay_time_, std::shared_ptr<model::ActionImpl> action_,
                 const std::vector<Node*>& parameters_, const rational& duration_, Node* post_condition_,
                 std::shared_ptr<model::InstanceImpl> instance_, StepReferenceCollector* references)
    : delay_time(delay_time_),
      action(std::move(action_)),
      parameters(parameters_),
      duration(duration_),
      has_duration(true),
      post_condition(post_condition_),
      id(id_),
      instance(std::move(instance_)),
      references_(step_references(references, action.get(), parameters, post_condition, instance.get())) {}

// The duration is stored as 0 here, so has_duration is what tells this step from one whose
// duration really is 0.
POTStep::POTStep(std::uint64_t id_, const rational& delay_time_, std::shared_ptr<model::ActionImpl> action_,
                 const std::vector<Node*>& parameters_, Node* post_condition_,
                 std::shared_ptr<model::InstanceImpl> instance_, StepReferenceCollector* references)
    : delay_time(delay_time_),
      action(std::move(action_)),
      parameters(parameters_),
      duration(0),
      has_duration(false),
      post_condition(post_condition_),
      id(id_),
      instance(std::move(instance_)),
      references_(step_references(references, action.get(), parameters, post_condition, instance.get())) {}

namespace {

// The base needs the source's environment before the body can look at the
// source, so a missing source is refused here rather than dereferenced.
Environment& source_environment(const std::shared_ptr<Plan>& source) {
    if (!source) {
        throw InternalError("No known conversion to POTPlan from the specified plan");
    }
    return source->env_;
}

std::vector<POTPlan::StepPtr> by_id(const POTPlan::StepSet& set) {
    std::vector<POTPlan::StepPtr> ordered(set.begin(), set.end());
    // add_step gives the steps of a plan distinct ids, so no two compare equal and the sorted
    // order is the same whatever order the set yields.
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a->id < b->id; });
    return ordered;
}

}  // namespace

POTPlan::POTPlan(Environment& env) : Plan(env) {}

POTPlan::POTPlan(const std::shared_ptr<Plan>& source) : Plan(source_environment(source)) {
    if (const auto* pot = dynamic_cast<const POTPlan*>(source.get())) {
        const std::vector<StepPtr> ordered = pot->steps_by_id();
        std::unordered_map<const POTStep*, StepPtr> copy_of;
        copy_of.reserve(ordered.size());
        // All copies are made before any precedence, because a predecessor can have a higher id
        // than its successor: if step 1 waits for step 3, the copy of 3 must exist when that edge
        // is added. Walking by id also gives the copies the numbers of their originals.
        for (const auto& s : ordered) {
            copy_of[s.get()] =
                add_step(s->delay_time, s->action, s->parameters, s->duration, s->post_condition, s->instance);
        }
        for (const auto& s : ordered) {
            const StepPtr& copy = copy_of.at(s.get());
            for (const auto& p : pot->predecessors_by_id(s)) {
                add_precedence(copy_of.at(p.get()), copy);
            }
        }
        return;
    }
    const auto* tt = dynamic_cast<const TimeTriggeredPlan*>(source.get());
    if (tt == nullptr) {
        throw InternalError("No known conversion to POTPlan from the specified plan");
    }
    // No precedences are added, so a step's place in time rests on its delay alone: a start time
    // of 3 becomes a delay of 3. Ids follow the order of this walk.
    for (const auto& [time, list] : tt->steps) {
        for (const auto& s : list) {
            add_step(s->start_time, s->action, s->parameters, s->duration, s->post_condition, s->instance);
        }
    }
}

// The step gets an empty predecessor set at once. That lets predecessors() tell a step that waits
// for nothing from one that is not in the plan, for which it raises.
POTPlan::StepPtr POTPlan::insert(StepPtr step) {
    steps.insert(step);
    step_predecessors.try_emplace(step);
    return step;
}

POTPlan::StepPtr POTPlan::add_step(const rational& delay, std::shared_ptr<model::ActionImpl> action,
                                   const std::vector<Node*>& parameters, const rational& duration,
                                   Node* post_condition, std::shared_ptr<model::InstanceImpl> instance) {
    // The id is computed before insert runs, so the first step gets 1 and the third gets 3. Taking
    // a step out of the set would make a later id repeat.
    return insert(std::make_shared<POTStep>(steps.size() + 1, delay, std::move(action), parameters, duration,
                                            post_condition, std::move(instance), &references_));
}

POTPlan::StepPtr POTPlan::add_step(const rational& delay, std::shared_ptr<model::ActionImpl> action,
                                   const std::vector<Node*>& parameters, Node* post_condition,
                                   std::shared_ptr<model::InstanceImpl> instance) {
    return insert(std::make_shared<POTStep>(steps.size() + 1, delay, std::move(action), parameters, post_condition,
                                            std::move(instance), &references_));
}

// Adding the same pair twice changes nothing, as predecessors form a set. A step of another plan
// is refused even when its contents match, since membership goes by pointer.
void POTPlan::add_precedence(const StepPtr& a, const StepPtr& b) {
    if (steps.count(b) == 0 || steps.count(a) == 0) {
        throw InternalError("Trying to set the precedence of a node that does not belong to this POTPlan");
    }
    step_predecessors[b].insert(a);
}

// The reference is to the plan's own set: a later add_precedence on the same step shows in it and
// may invalidate iterators over it.
const POTPlan::StepSet& POTPlan::predecessors(const StepPtr& step) const {
    auto it = step_predecessors.find(step);
    if (it == step_predecessors.end()) {
        throw InternalError("Trying to access precedences of a non-existing step!");
    }
    return it->second;
}

// Delays play no part here. With step 3 waiting for 1 and 2, a done set of {1} gives just step 2.
// An empty result while steps remain means that the precedences hold a cycle.
std::vector<POTPlan::StepPtr> POTPlan::schedulable_steps(StepSet done) const {
    std::vector<StepPtr> result;
    for (const auto& s : steps_by_id()) {
        if (done.count(s) != 0) {
            continue;
        }
        const StepSet& preds = predecessors(s);
        // all_of is true for an empty set, so a step without predecessors is ready from the start.
        if (std::all_of(preds.begin(), preds.end(), [&](const StepPtr& p) { return done.count(p) != 0; })) {
            result.push_back(s);
        }
    }
    return result;
}

std::uint64_t POTPlan::size() const { return steps.size(); }

std::string POTPlan::kind() const { return "Partial-Order Temporal Plan"; }

std::vector<POTPlan::StepPtr> POTPlan::steps_by_id() const { return by_id(steps); }

std::vector<POTPlan::StepPtr> POTPlan::predecessors_by_id(const StepPtr& step) const {
    return by_id(predecessors(step));
}

std::ostream& POTPlan::print(std::ostream& os) const {
    const std::vector<StepPtr> ordered = steps_by_id();
    os << "Steps to execute:\n";
    os.flush();
    for (const auto& s : ordered) {
        os << " " << s->id << ") ";
        if (s->instance) {
            os << s->instance->name() << ".";
        }
        os << s->action->name() << "(";
        const char* separator = "";
        for (Node* p : s->parameters) {
            os << separator << print_expression{p};
            separator = ", ";
        }
        os << ")";
        // Delays and durations are exact whatever rational-precision says.
        if (s->delay_time > rational(0)) {
            os << " with delay " << s->delay_time;
        }
        // A zero duration is still printed, because the flag decides and not the value; a zero
        // delay is left out above.
        if (s->has_duration) {
            os << " with duration " << s->duration;
        }
        os << '\n';
        os.flush();
    }
    os << "Subject to:\n";
    os.flush();
    for (const auto& s : ordered) {
        const StepSet& preds = predecessors(s);
        if (preds.empty()) {
            continue;
        }
        // A step that waits for 1 and 2 prints as " 3 > 1, 2": the later step comes first, then
        // those that must end before it.
        os << " " << s->id << " > ";
        const char* separator = "";
        for (const auto& p : by_id(preds)) {
            os << separator << p->id;
            separator = ", ";
        }
        os << '\n';
        os.flush();
    }
    return os;
}

}  // namespace velko
