// Time-triggered and partial-order plans: reading, building, reading back,
// printing, their step iterators and the conversions between the kinds.
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bindings/c/handles.h"
#include "core/number_text.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/instance.h"
#include "model/problem.h"
#include "parsers/plan_reader.h"
#include "plans/pot_plan.h"
#include "plans/time_triggered_plan.h"
#include "validation/tt_validator.h"

using namespace velko::capi;
using velko::Node;
using velko::POTPlan;
using velko::POTStep;
using velko::TimeTriggeredPlan;
using velko::TimeTriggeredStep;

namespace velko::capi {
// Iterator makers (iterators.cpp). The owner is kept alive by the iterator.
velko_ttplan_step_iter new_ttplan_step_iter(std::shared_ptr<const void> owner, const TimeTriggeredPlan& plan);
// `steps` in the order they are handed out.
velko_potplan_step_iter new_potplan_step_iter(std::shared_ptr<const void> owner,
                                              std::vector<std::shared_ptr<POTStep>> steps);
}  // namespace velko::capi

namespace {

// With a count of 0 the array is never read, so items may then be null; otherwise it must hold at
// least count handles. Order and duplicates are kept.
std::vector<Node*> nodes(velko_expr* items, unsigned int count) {
    std::vector<Node*> out;
    out.reserve(count);
    for (unsigned int i = 0; i < count; ++i) out.push_back(to_cxx(items[i]));
    return out;
}

// A start time, duration or delay given as text: read as the plan reader
// reads times, with its texts, so that a step made here prints as a line the
// reader takes back. Exact texts cross this boundary in both directions, so
// a decimal, which the returned texts never are, is refused as before.
velko::rational time_argument(const char* text, const char* what) {
    const std::string value = text_argument(text, what);
    // The word in what becomes the subject of the message: "delay" gives a refusal that begins
    // with "The delay".
    std::string name = std::string("The ") + what;
    velko::TimeText read = velko::read_time_text(value, name);
    // The reader gives either a value or a refusal text. Past this line the value is present,
    // which the dereference at the end relies on.
    if (!read.value) throw velko::InvalidParameterError(read.refusal);
    // Tested after the reader has had its say, so malformed text gets the reader's own refusal. A
    // text such as 1.5 that the reader accepts stops here, while 3/2 has no point in it and goes
    // through.
    if (value.find('.') != std::string::npos) {
        velko::InvalidParameterError e("");
        e.stream() << name << " '" << value << "' is not an integer or a fraction";
        throw e;
    }
    return *read.value;
}

// The counterpart of time_argument for values going out. The stream and its string end with this
// function, hence the copy.
char* time_text(const velko::rational& value) {
    std::ostringstream os;
    os << value;
    return copy_for_caller(os.str());
}

// Serves both kinds of plan: the handle type selects the object, and all that is asked of it is a
// print method taking a stream.
template <typename Handle>
char* plan_text(Handle h) {
    return guarded<char*>([&] {
        std::ostringstream os;
        to_cxx_ptr(h)->print(os);
        return copy_for_caller(os.str());
    });
}

// The steps of both kinds share the fields read here.
template <typename Handle>
char* duration_of(Handle h) {
    return guarded<char*>([&] {
        // Taken by value, so the text does not depend on whatever to_cxx_ptr returned lasting
        // beyond this statement.
        velko::rational d = to_cxx_ptr(h)->duration;
        return time_text(d);
    });
}

template <typename Handle>
velko_action action_of(Handle h) {
    return guarded<velko_action>([&] {
        auto step = to_cxx_ptr(h);
        // The action's handle is made together with what kept_by gives for the step. Boxing
        // step->action alone would leave that behind, and the action handle may well be used after
        // the step's handle is released.
        return make_handle<velko_action>(kept_with(step->action, kept_by(step)));
    });
}

// The count bounds what parameter_of accepts: with 3 parameters the valid indices are 0 to 2.
template <typename Handle>
int parameter_count(Handle h) {
    return guarded<int>([&] { return static_cast<int>(to_cxx_ptr(h)->parameters.size()); });
}

// Out-of-range indices are refused: reading past the list would hand out
// whatever memory follows it.
template <typename Handle>
velko_expr parameter_of(Handle h, unsigned int index) {
    return guarded<velko_expr>([&] {
        auto step = to_cxx_ptr(h);
        // The index is unsigned, so a caller's -1 arrives as a huge number and is caught by the
        // same test. With 2 parameters index 2 is the first one refused; with none, even 0 is.
        if (index >= step->parameters.size()) {
            velko::InvalidParameterError e("");
            e.stream() << "Parameter index " << index << " out of range: the step has " << step->parameters.size()
                       << " parameters";
            throw e;
        }
        return make_expr(step->parameters[index]);
    });
}

template <typename Handle>
velko_expr post_condition_of(Handle h) {
    // There is no branch here for a step without a post-condition: whatever node the step holds
    // goes to make_expr as it is.
    return guarded<velko_expr>([&] { return make_expr(to_cxx_ptr(h)->post_condition); });
}

template <typename Handle>
velko_instance instance_of(Handle h) {
    return guarded<velko_instance>([&] {
        auto step = to_cxx_ptr(h);
        // A step made without an object was given a null instance, and that null takes this same
        // path with no separate branch. As in action_of, what the step keeps is passed on.
        return make_handle<velko_instance>(kept_with(step->instance, kept_by(step)));
    });
}

// Common body of the two time-triggered step makers. The instance comes as a pointer to a handle
// so that null can mean "no object was given", which is different from being given a handle that
// is empty.
velko_ttplan_step new_tt_step(const char* start, velko_action action, velko_expr* parameters, unsigned int count,
                              const char* duration, velko_expr post_condition, const velko_instance* instance) {
    return guarded<velko_ttplan_step>([&] {
        // Arguments are converted from here on in a fixed order, and the first bad one decides the
        // error: a bad start time is reported before a bad duration.
        std::vector<Node*> args = nodes(parameters, count);
        velko::rational at = time_argument(start, "start time");
        auto a = to_cxx_ptr(action);
        velko::rational d = time_argument(duration, "duration");
        Node* post = to_cxx(post_condition);
        std::shared_ptr<velko::model::InstanceImpl> object;
        if (instance != nullptr) object = to_cxx_ptr(*instance);
        // A step has no environment of its own: its action's is the one.
        require_env(a->env_, args, "parameter");
        require_env(a->env_, post, "post-condition");
        // In the call without an object this passes a null pointer, so require_env has to let null
        // through; otherwise no plain step could be made.
        require_env(a->env_, object, "object");
        // The step stands alone at this point. It enters a plan only through
        // velko_ttplan_add_step, which checks it against that plan's environment.
        return make_handle<velko_ttplan_step>(std::make_shared<TimeTriggeredStep>(at, a, args, d, post, object));
    });
}

// Common body of the two partial-order step makers, with the same null convention for instance as
// new_tt_step. There is no free-standing step here: the plan creates it, so making and adding are
// one call.
velko_potplan_step add_pot_step(velko_potplan plan, const char* delay, velko_action action, velko_expr* parameters,
                                unsigned int count, const char* duration, velko_expr post_condition,
                                const velko_instance* instance) {
    return guarded<velko_potplan_step>([&] {
        std::vector<Node*> args = nodes(parameters, count);
        auto p = to_cxx_ptr(plan);
        velko::rational wait = time_argument(delay, "delay");
        auto a = to_cxx_ptr(action);
        velko::rational d = time_argument(duration, "duration");
        Node* post = to_cxx(post_condition);
        std::shared_ptr<velko::model::InstanceImpl> object;
        if (instance != nullptr) object = to_cxx_ptr(*instance);
        // The plan sets the environment here, so the action is checked as well; in new_tt_step the
        // action is the yardstick and needs no check of its own.
        require_env(p->env_, a, "action");
        require_env(p->env_, args, "parameter");
        require_env(p->env_, post, "post-condition");
        require_env(p->env_, object, "object");
        // Reached only when every argument has been converted and checked, so a refused call
        // leaves the plan without a new step.
        return make_handle<velko_potplan_step>(p->add_step(wait, a, args, d, post, object));
    });
}

}  // namespace

extern "C" {

// ---- Time-triggered plans ----

velko_ttplan velko_parse_ttplan(velko_problem problem, const char* path) {
    return guarded<velko_ttplan>([&] {
        auto p = to_cxx_ptr(problem);
        velko::TTPParser reader(p->env_, p);
        std::string file = text_argument(path, "file path");
        std::ifstream in;
        open_input_file(in, file);
        // Formatted character reads skip white space by default. Clearing the flag lets blanks and
        // line ends reach the reader as they stand in the file.
        in.unsetf(std::ios::skipws);
        // The plan was read against this problem, so the problem is tied to it, as plan_with does
        // for a solved plan. The caller may then release the two handles in either order.
        return make_handle<velko_ttplan>(keep_alive(reader.parse(in), p));
    });
}

velko_ttplan velko_ttplan_new(velko_env env) {
    return guarded<velko_ttplan>(
        [&] { return make_handle<velko_ttplan>(std::make_shared<TimeTriggeredPlan>(to_cxx(env))); });
}

int velko_ttplan_get_size(velko_ttplan plan) {
    return guarded<int>([&] { return static_cast<int>(to_cxx_ptr(plan)->size()); });
}

char* velko_ttplan_get_string(velko_ttplan plan) { return plan_text(plan); }

velko_ttplan_step_iter velko_ttplan_get_steps(velko_ttplan plan) {
    return guarded<velko_ttplan_step_iter>([&] {
        auto p = to_cxx_ptr(plan);
        // The plan goes in twice: as the reference the steps are read from, and as the owner that
        // keeps that reference valid while the iterator lives.
        return new_ttplan_step_iter(p, *p);
    });
}

velko_ttplan_step velko_ttplan_step_new(const char* start_time, velko_action action, velko_expr* parameters,
                                        unsigned int count, const char* duration, velko_expr post_condition) {
    // The null pointer marks a step whose action is applied without an object.
    return new_tt_step(start_time, action, parameters, count, duration, post_condition, nullptr);
}

velko_ttplan_step velko_ttplan_step_new_object_action(const char* start_time, velko_action action,
                                                      velko_expr* parameters, unsigned int count,
                                                      const char* duration, velko_expr post_condition,
                                                      velko_instance instance) {
    // The address of a by-value parameter is enough, because new_tt_step reads it only while this
    // call is still running.
    return new_tt_step(start_time, action, parameters, count, duration, post_condition, &instance);
}

int velko_ttplan_add_step(velko_ttplan plan, velko_ttplan_step step) {
    return guarded<int>([&] {
        auto p = to_cxx_ptr(plan);
        // This form of to_cxx_ptr is also given the plan's environment and the word for the
        // message, so the step is checked before the plan is changed.
        p->add_step(to_cxx_ptr(p->env_, step, "step"));
        return 0;
    });
}

char* velko_ttplan_step_get_start_time(velko_ttplan_step step) {
    return guarded<char*>([&] {
        velko::rational at = to_cxx_ptr(step)->start_time;
        return time_text(at);
    });
}

char* velko_ttplan_step_get_duration(velko_ttplan_step step) { return duration_of(step); }
velko_action velko_ttplan_step_get_action(velko_ttplan_step step) { return action_of(step); }
int velko_ttplan_step_get_num_parameters(velko_ttplan_step step) { return parameter_count(step); }
velko_expr velko_ttplan_step_get_parameter(velko_ttplan_step step, unsigned int index) {
    return parameter_of(step, index);
}
velko_expr velko_ttplan_step_get_post_condition(velko_ttplan_step step) { return post_condition_of(step); }
velko_instance velko_ttplan_step_get_instance(velko_ttplan_step step) { return instance_of(step); }

int velko_ttplan_validate(velko_problem problem, velko_ttplan plan) {
    return guarded<int>([&] {
        auto p = to_cxx_ptr(problem);
        // Checked before the validator compiles the problem: a step of
        // another problem's action is unknown to its compilers.
        auto steps = to_cxx_ptr(p->env_, plan, "plan");
        // Sharing an environment is not enough: two problems can live in the same one, so the
        // steps' actions are compared with this problem's as well.
        require_actions_of(*p, *steps);
        velko::TTValidator validator(p->env_, p);
        // 1 means the plan is valid and 0 that it is not. A check that could not be carried out
        // throws instead, and what is returned then is up to guarded.
        return validator.check_validity(steps) ? 1 : 0;
    });
}

// ---- Partial-order plans ----

velko_potplan velko_potplan_new(velko_env env) {
    return guarded<velko_potplan>([&] { return make_handle<velko_potplan>(std::make_shared<POTPlan>(to_cxx(env))); });
}

int velko_potplan_get_size(velko_potplan plan) {
    return guarded<int>([&] { return static_cast<int>(to_cxx_ptr(plan)->size()); });
}

char* velko_potplan_get_string(velko_potplan plan) { return plan_text(plan); }

velko_potplan_step_iter velko_potplan_get_steps(velko_potplan plan) {
    return guarded<velko_potplan_step_iter>([&] {
        auto p = to_cxx_ptr(plan);
        // The maker takes this list by value, so the iterator walks the steps as they were at this
        // call; a step added later is not in it.
        return new_potplan_step_iter(p, p->steps_by_id());
    });
}

velko_potplan_step_iter velko_potplan_get_predecessors(velko_potplan plan, velko_potplan_step step) {
    return guarded<velko_potplan_step_iter>([&] {
        auto p = to_cxx_ptr(plan);
        // The order between steps is asked of the plan, not of the step, which is why both handles
        // are needed. The plan is also the owner kept by the iterator.
        return new_potplan_step_iter(p, p->predecessors_by_id(to_cxx_ptr(step)));
    });
}

velko_potplan_step velko_potplan_add_step(velko_potplan plan, const char* delay, velko_action action,
                                          velko_expr* parameters, unsigned int count, const char* duration,
                                          velko_expr post_condition) {
    return add_pot_step(plan, delay, action, parameters, count, duration, post_condition, nullptr);
}

velko_potplan_step velko_potplan_add_step_object_action(velko_potplan plan, const char* delay,
                                                        velko_action action, velko_expr* parameters,
                                                        unsigned int count, const char* duration,
                                                        velko_expr post_condition, velko_instance instance) {
    // As for time-triggered steps, the address of the local handle is used only during this call.
    return add_pot_step(plan, delay, action, parameters, count, duration, post_condition, &instance);
}

char* velko_potplan_step_get_delay_time(velko_potplan_step step) {
    return guarded<char*>([&] {
        velko::rational wait = to_cxx_ptr(step)->delay_time;
        return time_text(wait);
    });
}

// No handler: the handle must hold a step. An empty one gives -1 rather
// than a crash.
long velko_potplan_step_get_id(velko_potplan_step step) {
    // A bare pointer that takes no share in the step: it is good only while the caller's handle
    // is, which is enough to read one number.
    const POTStep* s = unchecked_object(step);
    return s == nullptr ? -1 : static_cast<long>(s->id);
}

// The getters from here on are the same templates the time-triggered steps use; only the handle
// type differs.
char* velko_potplan_step_get_duration(velko_potplan_step step) { return duration_of(step); }
velko_action velko_potplan_step_get_action(velko_potplan_step step) { return action_of(step); }
int velko_potplan_step_get_num_parameters(velko_potplan_step step) { return parameter_count(step); }
velko_expr velko_potplan_step_get_parameter(velko_potplan_step step, unsigned int index) {
    return parameter_of(step, index);
}
velko_expr velko_potplan_step_get_post_condition(velko_potplan_step step) { return post_condition_of(step); }
velko_instance velko_potplan_step_get_instance(velko_potplan_step step) { return instance_of(step); }

// ---- Conversions ----

velko_potplan velko_potplan_from_ttplan(velko_ttplan plan) {
    return guarded<velko_potplan>([&] {
        // Held as the base Plan, so that one pointer serves both the converting constructor and
        // kept_by.
        std::shared_ptr<velko::Plan> source = to_cxx_ptr(plan);
        // The new plan takes over what the source was keeping, such as the problem a parsed plan
        // was read against, not the source plan itself. Without this the converted plan could
        // outlast the problem its actions come from.
        return make_handle<velko_potplan>(keep_alive(std::make_shared<POTPlan>(source), kept_by(source)));
    });
}

velko_ttplan velko_ttplan_from_potplan(velko_potplan plan) {
    return guarded<velko_ttplan>([&] {
        std::shared_ptr<velko::Plan> source = to_cxx_ptr(plan);
        // The same handover in the other direction, so converting back and forth does not lose
        // what the first plan was keeping.
        return make_handle<velko_ttplan>(keep_alive(std::make_shared<TimeTriggeredPlan>(source), kept_by(source)));
    });
}

}  // extern "C"
