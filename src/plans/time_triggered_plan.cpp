#include "plans/time_triggered_plan.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/error.h"
#include "core/number_text.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/environment_options.h"
#include "model/expressions/printer.h"
#include "model/instance.h"
#include "plans/pot_plan.h"
#include "plans/temporal_network.h"

namespace velko {

TimeTriggeredStep::TimeTriggeredStep(const rational& start_time_, std::shared_ptr<model::ActionImpl> action_,
                                     const std::vector<Node*>& parameters_, const rational& duration_,
                                     Node* post_condition_, std::shared_ptr<model::InstanceImpl> instance_,
                                     StepReferenceCollector* references)
    : start_time(start_time_),
      action(std::move(action_)),
      parameters(parameters_),
      duration(duration_),
      has_duration(true),
      post_condition(post_condition_),
      instance(std::move(instance_)),
      references_(step_references(references, action.get(), parameters, post_condition, instance.get())) {}

TimeTriggeredStep::TimeTriggeredStep(const rational& start_time_, std::shared_ptr<model::ActionImpl> action_,
                                     const std::vector<Node*>& parameters_, Node* post_condition_,
                                     std::shared_ptr<model::InstanceImpl> instance_, StepReferenceCollector* references)
    : start_time(start_time_),
      action(std::move(action_)),
      parameters(parameters_),
      duration(0),
      has_duration(false),
      post_condition(post_condition_),
      instance(std::move(instance_)),
      references_(step_references(references, action.get(), parameters, post_condition, instance.get())) {}

namespace {

// The base needs the source's environment before the body can look at the
// source, so a missing source is refused here rather than dereferenced.
Environment& source_environment(const std::shared_ptr<Plan>& source) {
    if (!source) {
        throw InternalError("No known conversion to TimeTriggeredPlan from the specified plan");
    }
    return source->env_;
}

}  // namespace

TimeTriggeredPlan::TimeTriggeredPlan(Environment& env) : Plan(env) {}

TimeTriggeredPlan::TimeTriggeredPlan(const std::shared_ptr<Plan>& source) : Plan(source_environment(source)) {
    if (const auto* tt = dynamic_cast<const TimeTriggeredPlan*>(source.get())) {
        for (const auto& [time, list] : tt->steps) {
            for (const auto& step : list) {
                add_step(step);
            }
        }
        return;
    }
    const auto* pot = dynamic_cast<const POTPlan*>(source.get());
    if (pot == nullptr) {
        throw InternalError("No known conversion to TimeTriggeredPlan from the specified plan");
    }

    // Two events per step: when it is ready and when it ends; the end lies
    // exactly delay + duration after the ready moment.
    using Event = std::pair<std::shared_ptr<POTStep>, bool>;
    const rational eps = plan_epsilon(env_.get_configuration());
    TNInterpreter<Event> interpreter;
    auto network = TemporalNetwork<Event, rational>::make(eps);
    const std::vector<std::shared_ptr<POTStep>> ordered = pot->steps_by_id();
    for (const auto& s : ordered) {
        const rational w = s->delay_time + s->duration;
        network->add_le(interpreter, {s, true}, {s, false}, -w);
        network->add_le(interpreter, {s, false}, {s, true}, w);
    }
    const rational separation = -eps;
    for (const auto& s : ordered) {
        for (const auto& p : pot->predecessors(s)) {
            network->add_le(interpreter, {p, false}, {s, true}, separation);
        }
    }
    const auto solution = network->get_min_makespan_solution(interpreter);
    StepReferenceCollector references;
    for (const auto& s : ordered) {
        const rational& ready = solution.at({s, true});
        add_step(std::make_shared<TimeTriggeredStep>(ready + s->delay_time, s->action, s->parameters, s->duration,
                                                     s->post_condition, s->instance, &references));
    }
}

void TimeTriggeredPlan::add_step(std::shared_ptr<TimeTriggeredStep> step) {
    const rational& time = step->start_time;
    steps[time].push_back(std::move(step));
}

std::uint64_t TimeTriggeredPlan::size() const {
    std::uint64_t n = 0;
    for (const auto& [time, list] : steps) {
        n += list.size();
    }
    return n;
}

std::string TimeTriggeredPlan::kind() const { return "Time-Triggered Plan"; }

namespace {

// The decimal places of the rounded text: two, or as many as plan-epsilon
// needs. Steps kept epsilon apart must stay apart, and in order, once
// rounded: with 0.001 at two decimals 0.005 and 0.006 would both read 0.01.
// An epsilon with a finite decimal gets all of its places, so its multiples
// print exactly; another the fewest places whose unit is not above it.
unsigned long decimal_places(const Configuration& config) {
    const rational epsilon = plan_epsilon(config);
    unsigned long places = 0;
    if (const auto decimal = finite_decimal(epsilon)) {
        const std::size_t point = decimal->find('.');
        if (point != std::string::npos) places = decimal->size() - point - 1;
    } else {
        while (rational(integer(1), integer(10).pow(places)) > epsilon) ++places;
    }
    return std::max(places, 2UL);
}

}  // namespace

void TimeTriggeredPlan::write_time(std::ostream& os, const rational& value) const {
    if (env_.get_configuration().get_boolean_value("rational-precision")) {
        os << value;
    } else {
        // Rounded and written out in full: a float's text would keep six
        // significant digits (123456.79 as 123457) and turn to an exponent,
        // which the plan reader does not take. A rounded value always has a
        // finite decimal text.
        os << *finite_decimal(round(value, decimal_places(env_.get_configuration())));
    }
}

std::ostream& TimeTriggeredPlan::print(std::ostream& os) const {
    for (const auto& [time, list] : steps) {
        for (const auto& step : list) {
            write_time(os, step->start_time);
            os << ": ";
            if (step->instance) {
                os << step->instance->name() << ".";
            }
            os << step->action->name() << "(";
            const char* separator = "";
            for (Node* p : step->parameters) {
                os << separator << print_expression{p};
                separator = ", ";
            }
            os << ")";
            if (step->has_duration) {
                os << " [";
                write_time(os, step->duration);
                os << "]";
            }
            os << '\n';
            os.flush();
        }
    }
    return os;
}

}  // namespace velko
