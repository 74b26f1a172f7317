#include "validation/tt_validator.h"

#include <algorithm>
#include <optional>
#include <queue>
#include <sstream>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "core/error.h"
#include "core/log.h"
#include "model/action.h"
#include "model/action_times.h"
#include "model/compilers/basic_transformer.h"
#include "model/compilers/ground_reference_walkers.h"
#include "model/compilers/lifted_chain.h"
#include "model/compilers/temporal_uncertainty_compiler.h"
#include "model/expressions/contains.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/expressions/printer.h"
#include "model/expressions/substitution.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/parameter.h"
#include "model/problem.h"
#include "model/types.h"
#include "model/user_type.h"
#include "plans/time_triggered_plan.h"
#include "search/expression_evaluator.h"
#include "search/search_state.h"
#include "validation/dur_simplifier.h"
#include "validation/event.h"
#include "validation/initial_state.h"

namespace velko {

namespace {

// Times are compared after rounding to this many decimal places, so times
// that differ only beyond them are one time point.
constexpr unsigned long kDigits = 5;

using NodeToNode = std::unordered_map<Node*, Node*>;

// The tolerance of duration comparisons: the binary value of the double
// 1e-05, as plan texts with five decimals need.
rational duration_tolerance() { return rational(1e-05); }

// The fluent reference `reference` with each argument walked by `walker`
// (the same node when it has no arguments).
Node* walked_reference(model::ExpressionFactory& f, const DurSimplifier& walker, Node* reference) {
    if (reference->num_children == 0) return reference;
    std::vector<Node*> args;
    args.reserve(reference->num_children);
    for (Node* a : reference->children()) args.push_back(walker(a));
    return f.make_fluent_reference(f.get_fluent_from_reference(reference), args);
}

[[noreturn]] void throw_not_constant(Node* expression, Node* value) {
    InvalidParameterError e("Unable to simplify to a constant! ");
    e.stream() << print_expression{expression} << " -> " << print_expression{value};
    throw e;
}

// A plan that reads a fluent (or a constant) where it has no value is not
// valid: the simulation stops on it.
struct NoValue {};

// "Fluent f(o)" or "Constant k(o)" for the smallest printed fluent or
// constant reference left in `value`, the evaluation of some expression:
// one that has no value; empty when none is.
std::string unvalued_reference(model::ExpressionFactory& f, Node* value) {
    std::string smallest;
    std::vector<Node*> stack{value};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (f.is_fluent_reference(n) || f.is_constant_reference(n)) {
            std::ostringstream os;
            os << (f.is_fluent_reference(n) ? "Fluent " : "Constant ") << print_expression{n};
            if (smallest.empty() || os.str() < smallest) smallest = os.str();
        }
        for (Node* c : n->children()) {
            if (c != nullptr) stack.push_back(c);
        }
    }
    return smallest;
}

// The line that says a step is one no planner would take, and why.
std::string step_line(const rational& start, const TimeTriggeredStep& step, const std::string& reason) {
    std::ostringstream line;
    line << "Step " << step.action->name() << "(";
    const char* separator = "";
    for (Node* p : step.parameters) {
        line << separator << print_expression{p};
        separator = ", ";
    }
    line << ") at time " << start << " is not applicable: " << reason;
    return line.str();
}

// The verdict on a step that no planner would take, with its reason logged.
bool not_applicable(const rational& start, const TimeTriggeredStep& step, const std::string& reason) {
    if (Log::enabled(LogLevel::DEBUG)) {
        VELKO_LOG(DEBUG) << step_line(start, step, reason);
    }
    return false;
}

// A parameter of a user type ranges over the objects declared of that type,
// not of its subtypes: the finite domain (model/domain.h) that every planner
// grounds it with.
bool in_parameter_domain(model::ExpressionFactory& f, Node* value, const std::shared_ptr<model::TypeBase>& type) {
    if (!type->is_user_defined()) return true;
    return f.is_instance_reference(value) && f.get_instance_from_reference(value)->type().get() == type.get();
}

// The reason `value`, the time `written` of a step from `start` to `end`
// read at the step's length, lies outside the step; empty when it lies
// within.
std::string outside_step(Node* written, const rational& value, const rational& start, const rational& end) {
    if (value >= start && value <= end) return "";
    std::ostringstream reason;
    reason << "the time " << print_expression{written} << " falls at " << value;
    if (value < start) {
        reason << ", before its start at " << start;
    } else {
        reason << ", after its end at " << end;
    }
    return reason.str();
}

// A step of the compiled plan as the simulation meets it: its events are
// made when the simulation reaches its start, so its times read the state
// there, before the effects of that time.
struct PendingStep {
    // As the plan gives it, and rounded.
    rational start;
    rational t;
    const TimeTriggeredStep* step;
    // For a step of an action whose length is a range (`duration :in [l,
    // u]`), which the compiled action no longer states: the range as
    // written, and the condition that the step's length lies in it, with
    // the step's arguments in place. Null otherwise.
    Node* range = nullptr;
    Node* in_range = nullptr;
};

// The events of one step of the compiled plan, appended to `events`. False,
// with the reason logged, for a step that no planner would take: one that
// starts before 0 or lasts a negative length, one with a time that, read at
// the step's length, lies outside it, a containment whose length, read
// there, is negative, an argument outside its parameter's domain, or an
// expression (its duration among them) reading a constant that has no
// value for the step's arguments. Whether the state at its start gives the
// step its length is a condition at its start, judged in the simulation.
// Times read the state before the step's time (where static values hold
// their start values), through `in_state`, once the step's anchors and
// arguments are in place.
bool add_step_events(model::ExpressionFactory& f, const PendingStep& pending, const DurSimplifier& in_state,
                     std::vector<Event>& events) {
    const rational& start = pending.start;
    const TimeTriggeredStep& step = *pending.step;
    const rational& d = step.duration;
    if (start < rational(0) || d < rational(0)) {
        std::ostringstream reason;
        if (start < rational(0)) {
            reason << "its start " << start << " is negative";
        } else {
            reason << "its length " << d << " is negative";
        }
        return not_applicable(start, step, reason.str());
    }
    const rational& t = pending.t;
    const rational e = t + d;

    NodeToNode substitutions{{f.make_start_anchor(), f.make_rational_constant(t)},
                             {f.make_duration_anchor(), f.make_rational_constant(d)},
                             {f.make_end_anchor(), f.make_rational_constant(e)}};
    const auto& parameters = step.action->parameters();
    for (std::size_t i = 0; i < parameters.size() && i < step.parameters.size(); ++i) {
        if (!in_parameter_domain(f, step.parameters[i], parameters[i]->type())) {
            std::ostringstream reason;
            reason << print_expression{step.parameters[i]} << " is not an object of type "
                   << parameters[i]->type()->reference_name() << "!";
            return not_applicable(start, step, reason.str());
        }
        substitutions[f.make_parameter_reference(parameters[i])] = step.parameters[i];
    }
    DurSimplifier walk(step.action->env_, substitutions, duration_tolerance());
    // A time reads what a condition or a value never does before the
    // simulation: the state at the step's start.
    auto walk_time = [&](Node* n) { return in_state(walk(n)); };
    // Every constant reference left after the walk whose arguments are all
    // values has no value there.
    const model::ConstantChecker constants(step.action->env_);
    const model::CheckContainsWalker reads_duration(step.action->env_, model::ExpressionOperatorKind::DURATION);
    std::string undefined;
    auto defined = [&](Node* walked) {
        try {
            constants(walked);
            return true;
        } catch (const UndefinedConstantError& error) {
            undefined = error.what();
            undefined.erase(0, std::min(undefined.size(), error.kind().size() + 2));
            return false;
        }
    };
    // The number `written` (a time or a containment's length) reads at the
    // step's start and length, or the reason it has none there.
    std::string refusal;
    auto number_of = [&](Node* written) -> std::optional<rational> {
        Node* walked = walk_time(written);
        if (!defined(walked)) {
            refusal = undefined;
            return std::nullopt;
        }
        if (!model::is_numeric_constant(f, walked)) {
            const std::string reference = unvalued_reference(f, walked);
            // Anything else is no number a time could be.
            if (reference.empty()) return model::to_rational(f, walked);
            std::ostringstream reason;
            reason << "the time " << print_expression{written} << " reads " << reference
                   << ", which has no value at its start";
            refusal = reason.str();
            return std::nullopt;
        }
        return model::to_rational(f, walked);
    };
    // The time `written` read at the step's length, or the reason it
    // cannot be one of the step's.
    auto time_of = [&](Node* written) -> std::optional<rational> {
        const std::optional<rational> value = number_of(written);
        if (!value) return std::nullopt;
        refusal = outside_step(written, *value, t, e);
        if (!refusal.empty()) return std::nullopt;
        return value;
    };
    // A step's length is one its duration constraints give in the state at
    // its start: the reason when it is not.
    auto length_not_given = [&](Node* written) {
        std::ostringstream reason;
        reason << "its length " << d << " is not one " << print_expression{written}
               << " gives in the state at its start";
        return reason.str();
    };

    // The range comes first: where it holds no length, the times the
    // compiled action reads from its lower end mean nothing.
    if (pending.in_range != nullptr) {
        Node* holds = walk_time(pending.in_range);
        if (!defined(holds)) return not_applicable(start, step, undefined);
        if (!f.is_boolean_constant(holds)) {
            const std::string reference = unvalued_reference(f, holds);
            if (reference.empty()) throw_not_constant(pending.in_range, holds);
            std::ostringstream reason;
            reason << print_expression{pending.range} << " reads " << reference << ", which has no value at its start";
            return not_applicable(start, step, reason.str());
        }
        if (!f.get_boolean_constant(holds)) return not_applicable(start, step, length_not_given(pending.range));
    }
    for (Node* written : step.action->expressions()) {
        Node* x = change_as_assignment(f, written);
        std::shared_ptr<Effect> effect = get_effect(f, x, nullptr);
        if (!effect) {
            if (!f.is_temporal_expression(x)) {
                Node* c = walk(x);
                if (!defined(c)) return not_applicable(start, step, undefined);
                events.emplace_back(t, t, c, nullptr, nullptr, true, false);
                if (reads_duration(x)) {
                    events.back().violation =
                        std::make_shared<const std::string>(step_line(start, step, length_not_given(written)));
                }
                continue;
            }
            Node* timing = x->child(0);
            if (f.is_contains(timing) && timing->num_children > 1 && timing->child(1) != nullptr) {
                // A containment asks for a stretch of its length: none is
                // shorter than nothing.
                const std::optional<rational> length = number_of(timing->child(1));
                if (!length) return not_applicable(start, step, refusal);
                if (*length < rational(0)) {
                    std::ostringstream reason;
                    reason << "the length " << model::written_time(f, timing->child(1)) << " of the containment "
                           << model::written_interval(f, timing->child(0)) << " is " << *length
                           << ", which is negative";
                    return not_applicable(start, step, reason.str());
                }
            }
            Node* interval = walk_time(timing);
            Node* inner = walk(x->child(1));
            if (!defined(interval) || !defined(inner)) return not_applicable(start, step, undefined);
            std::optional<Event> event = condition_event(f, interval, inner, kDigits);
            if (!event) continue;
            // Only an interval that holds a point asks anything, so only its
            // bounds must lie within the step.
            Node* bounds = f.is_contains(timing) ? timing->child(0) : timing;
            for (Node* bound : bounds->children()) {
                if (!time_of(bound)) return not_applicable(start, step, refusal);
            }
            events.push_back(std::move(*event));
            continue;
        }
        std::vector<Node*> args;
        args.reserve(effect->args.size());
        for (Node* a : effect->args) {
            args.push_back(walk(a));
            if (!defined(args.back())) return not_applicable(start, step, undefined);
        }
        Node* reference = f.make_fluent_reference(effect->fluent, args);
        const std::optional<rational> at = time_of(effect->timing);
        if (!at) return not_applicable(start, step, refusal);
        const rational r = round(*at, kDigits);
        Node* value = walk(effect->value);
        if (!defined(value)) return not_applicable(start, step, undefined);
        events.emplace_back(r, r, value, reference, nullptr, true, true);
    }

    for (const auto& simulated : step.action->simulated_effects()) {
        const std::optional<rational> s = time_of(simulated->timing->child(0));
        if (!s) return not_applicable(start, step, refusal);
        std::vector<Node*> fluents;
        fluents.reserve(simulated->fluents.size());
        for (Node* fluent : simulated->fluents) fluents.push_back(walk(fluent));
        // The client's function sees the step's arguments whatever the
        // caller passes: the simulation has no ground action to hand it.
        model::SimulatedEffectImpl::Function forward =
            [simulated, args = step.parameters](const SearchState* state, const FluentIndexMap& indices,
                                                const std::vector<Node*>&) {
                return simulated->function(state, indices, args);
            };
        auto ground = std::make_shared<model::SimulatedEffectImpl>(simulated->timing, std::move(fluents),
                                                                   std::move(forward));
        const rational rounded = round(*s, kDigits);
        events.emplace_back(rounded, rounded, nullptr, nullptr, std::move(ground), true, true);
    }
    return true;
}

class Simulation {
public:
    Simulation(Environment& env, const model::ProblemInstanceImpl& problem, NodeToNode& state)
        : f_(env.get_expression_factory()),
          problem_(problem),
          state_(state),
          evaluator_(env, state, duration_tolerance()) {}

    // False at the first violation, reading a fluent without a value
    // among them. `steps` are in the order of their start times; the events
    // of each join `events` when the simulation reaches its start.
    bool run(const std::vector<Event>& events, const std::vector<PendingStep>& steps) {
        try {
            return simulate(events, steps);
        } catch (const NoValue&) {
            return false;
        } catch (const model::DivisionByZero& e) {
            VELKO_LOG(DEBUG) << e.what() << " at time " << time_ << "!";
            return false;
        }
    }

    // False, with the reason logged, when a start value (or an argument of
    // the fluent it gives) reads a fluent or constant that had no value
    // before it: the state the plan starts from is not known.
    bool initial_values_known() const {
        for (const auto& [fluent, value] : state_) {
            std::vector<Node*> read(fluent->children().begin(), fluent->children().end());
            read.push_back(value);
            for (Node* n : read) {
                if (f_.is_constant(n) || f_.is_instance_reference(n)) continue;
                const std::string reference = unvalued_reference(f_, n);
                if (reference.empty()) continue;
                VELKO_LOG(DEBUG) << reference << " has no value at time 0, where the start value of "
                                 << print_expression{fluent} << " is evaluated!";
                return false;
            }
        }
        return true;
    }

    // False, with the reason logged, when an initial value lies outside
    // its fluent's bounds.
    bool initial_values_in_bounds() const {
        for (const auto& [fluent, value] : state_) {
            if (!in_bounds(fluent, value, rational(0))) return false;
        }
        return true;
    }

    FluentIndexMap indices;

private:
    bool simulate(const std::vector<Event>& events, const std::vector<PendingStep>& steps) {
        // The problem's events, sorted, and the steps' events, made as the
        // simulation reaches each step, merged in event order.
        auto later = [](const Event& a, const Event& b) { return event_cmp(b, a); };
        std::priority_queue<Event, std::vector<Event>, decltype(later)> of_steps(later);
        std::size_t next = 0;
        std::size_t s = 0;
        for (;;) {
            const Event* e = next < events.size() ? &events[next] : nullptr;
            const bool from_steps = !of_steps.empty() && (e == nullptr || event_cmp(of_steps.top(), *e));
            if (from_steps) e = &of_steps.top();
            // A step comes before every event of its time: it reads the
            // state before that time's effects.
            if (s < steps.size() && (e == nullptr || steps[s].t <= e->start)) {
                if (steps[s].t > time_) flush();
                std::vector<Event> added;
                if (!add_step_events(f_, steps[s], evaluator_, added)) return false;
                ++s;
                for (Event& a : added) of_steps.push(std::move(a));
                continue;
            }
            if (e == nullptr) break;
            if (e->start != time_) advance(e->start);
            VELKO_LOG(DEBUG) << "Simulation Time: " << time_;
            if (Log::enabled(LogLevel::TRACE)) {
                for (const auto& [fluent, value] : state_) {
                    VELKO_LOG(TRACE) << "Current State:";
                    VELKO_LOG(TRACE) << print_expression{fluent} << " := " << print_expression{value};
                }
            }
            if (!apply(*e)) return false;
            if (from_steps) {
                of_steps.pop();
            } else {
                ++next;
            }
            if (!scan()) return false;
        }
        // The effects of the last time point hold from then on: every
        // interval they fall inside must hold in the state they leave, and
        // every window still open closes on that state.
        flush();
        for (Event& a : active_) {
            const bool inside = time_ < a.end;
            if (!a.is_contains) {
                if (inside && !check_durative(a)) return false;
            } else if (!close_window(a, inside, time_)) {
                return false;
            }
        }
        return true;
    }

    // The planners never reach a state with a numeric value outside its
    // fluent's declared bounds, so a plan that leads there is not valid.
    // Values that are no numbers (a simulated effect's are not checked)
    // are left alone.
    bool in_bounds(Node* target, Node* value, const rational& time) const {
        if (!f_.is_integer_constant(value) && !f_.is_rational_constant(value)) return true;
        const std::shared_ptr<model::TypeBase> type = f_.get_fluent_from_reference(target)->type();
        if (!type || check_domain(f_, value, type)) return true;
        VELKO_LOG(DEBUG) << "Value " << print_expression{value} << " of " << print_expression{target}
                         << " at time " << time << " is outside its type " << type->reference_name() << "!";
        return false;
    }

    void flush() {
        if (buffer_.empty()) return;
        for (const auto& [fluent, value] : buffer_) state_[fluent] = value;
        evaluator_.clear_memoization();
        buffer_.clear();
    }

    void advance(const rational& t) {
        flush();
        previous_time_ = time_;
        time_ = t;
    }

    // A second effect on one fluent at one time point is a violation, even
    // with the same value.
    bool clashes(Node* target) const {
        if (buffer_.count(target) == 0) return false;
        VELKO_LOG(DEBUG) << "Double effect on " << print_expression{target} << " at the same time!";
        return true;
    }

    void buffer(Node* target, Node* value) {
        value = model::value_of_type(f_, value, *f_.get_fluent_from_reference(target)->type());
        VELKO_LOG(DEBUG) << "Assigning " << print_expression{target} << " := " << print_expression{value};
        buffer_.emplace(target, value);
    }

    // Raises NoValue, with the reference logged, when `value` (the
    // evaluation of `expression`) is no constant because it reads a fluent
    // or a constant that has no value now.
    void require_value(Node* expression, Node* value) const {
        if (f_.is_constant(value) || f_.is_instance_reference(value)) return;
        const std::string reference = unvalued_reference(f_, value);
        if (reference.empty()) throw_not_constant(expression, value);
        VELKO_LOG(DEBUG) << reference << " has no value at time " << time_ << ", where "
                         << print_expression{expression} << " is evaluated!";
        throw NoValue{};
    }

    bool truth(Node* condition) const {
        Node* value = evaluator_(condition);
        require_value(condition, value);
        if (!f_.is_boolean_constant(value)) throw_not_constant(condition, value);
        return f_.get_boolean_constant(value);
    }

    bool apply(const Event& e) {
        if (e.is_effect && !e.simulated_effect) {
            Node* target = walked_reference(f_, evaluator_, e.fluent);
            for (Node* a : target->children()) require_value(e.fluent, a);
            if (clashes(target)) return false;
            Node* value = evaluator_(e.expression);
            require_value(e.expression, value);
            if (!in_bounds(target, value, time_)) return false;
            buffer(target, value);
            return true;
        }
        if (e.is_effect) return apply_simulated(*e.simulated_effect);
        if (e.start == e.end && !e.is_contains) {
            if (truth(e.expression)) return true;
            if (e.violation) {
                VELKO_LOG(DEBUG) << *e.violation;
            } else {
                VELKO_LOG(DEBUG) << "Condition " << print_expression{e.expression} << " is violated!";
            }
            return false;
        }
        active_.push_back(e);
        return true;
    }

    bool apply_simulated(const model::SimulatedEffectImpl& effect) {
        SearchState search_state(indices.size(), 0);
        for (const auto& [fluent, value] : state_) search_state.set_value(indices, fluent, value);
        const std::vector<Node*> values = effect.function(&search_state, indices, {});
        for (std::size_t i = 0; i < effect.fluents.size(); ++i) {
            Node* target = walked_reference(f_, evaluator_, effect.fluents[i]);
            // A function that returns fewer values than it sets fluents
            // cannot be trusted with the rest.
            if (i >= values.size()) {
                InvalidParameterError e("Simulated effect returned no value for ");
                e.stream() << print_expression{target};
                throw e;
            }
            problem_.require_listed_value(values[i]);
            if (clashes(target)) return false;
            if (!in_bounds(target, values[i], time_)) return false;
            buffer(target, values[i]);
        }
        return true;
    }

    bool check_durative(const Event& a) const {
        if (truth(a.expression)) return true;
        VELKO_LOG(DEBUG) << "Durative Condition " << print_expression{a.expression} << " is violated at time "
                         << a.end;
        return false;
    }

    // Whether the containment `a` is satisfied by the state now, which a
    // condition reads after `from` up to `to` (at `to` itself when both are
    // 0): for one of some length, whether its condition has held, inside
    // the window, all over a closed stretch that long, as a condition over
    // [start, end] of a step that long asks. A stretch that begins where a
    // state begins is open there: at `from` a condition reads the state
    // before, which did not hold. Like every interval condition, the window
    // reads the state at its upper end whether that end is included or not.
    bool contained(Event& a, const rational& from, const rational& to) const {
        if (!truth(a.expression)) {
            a.held_since.reset();
            return false;
        }
        if (a.length <= rational(0)) return true;
        if (!a.held_since) {
            const bool read_at_lower_end = a.start > from || a.start == to;
            a.held_since = read_at_lower_end ? a.start : from;
            a.held_since_included = read_at_lower_end && a.lower_closed;
        }
        const rational held = std::min(to, a.end) - *a.held_since;
        return held > a.length || (held == a.length && a.held_since_included);
    }

    // A containment window that no check has satisfied closes: the state
    // now, which holds from `since` on, is its last chance when `inside`
    // (`since` lies before its upper end).
    bool close_window(Event& a, bool inside, const rational& since) const {
        if (inside && contained(a, since, a.end)) {
            VELKO_LOG(DEBUG) << "Contains condition " << print_expression{a.expression} << " satisfied at time "
                             << since;
            return true;
        }
        VELKO_LOG(DEBUG) << "Contains condition " << print_expression{a.expression} << " is violated!";
        return false;
    }

    bool scan() {
        for (auto it = active_.begin(); it != active_.end();) {
            Event& a = *it;
            if (time_ > a.end) {
                // The state now is the one the effects of the previous time
                // point left; when that time lies inside the interval (its
                // lower end included), no check has seen it yet.
                const bool unseen = previous_time_ < a.end;
                if (!a.is_contains) {
                    if (unseen && !check_durative(a)) return false;
                } else if (!close_window(a, unseen, previous_time_)) {
                    return false;
                }
                it = active_.erase(it);
                continue;
            }
            if (a.lower_closed || a.start < time_) {
                if (!a.is_contains) {
                    if (!check_durative(a)) return false;
                } else if (contained(a, previous_time_, time_)) {
                    VELKO_LOG(DEBUG) << "Contains condition " << print_expression{a.expression}
                                     << " satisfied at time " << time_;
                    it = active_.erase(it);
                    continue;
                }
            }
            ++it;
        }
        return true;
    }

    model::ExpressionFactory& f_;
    const model::ProblemInstanceImpl& problem_;
    NodeToNode& state_;
    DurSimplifier evaluator_;
    NodeToNode buffer_;
    // Interval and containment conditions waiting for their checks.
    std::vector<Event> active_;
    rational time_{0};
    // The time point whose effects were written into the state last.
    rational previous_time_{0};
};

}  // namespace

TTValidator::TTValidator(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> p) : EnvObject(env) {
    problem = model::compile_lifted(std::move(p), transformers);
    model::refuse_continuous_change_and_processes(*problem);
}

TTValidator::~TTValidator() {
    while (!transformers.empty()) transformers.pop_back();
    problem.reset();
}

namespace {

// A step that does not give its action what it takes is no step of a plan
// at all: refused, naming what is missing, before the compilers map it.
void require_arguments(const TimeTriggeredPlan& plan) {
    for (const auto& [start, steps] : plan.steps) {
        for (const auto& step : steps) {
            if (step->action == nullptr) continue;
            const model::ActionImpl& action = *step->action;
            const bool scoped = !action.path().empty();
            if (scoped == (step->instance != nullptr) && step->parameters.size() == action.parameters().size()) {
                continue;
            }
            InvalidParameterError e("");
            e.stream() << "The step at " << start << " applies the action '" << action.name() << "' ";
            if (scoped && step->instance == nullptr) {
                e.stream() << "without the object that performs it";
            } else if (!scoped && step->instance != nullptr) {
                e.stream() << "on an object, but no object performs it";
            } else {
                e.stream() << "to " << step->parameters.size() << " arguments; it takes "
                           << action.parameters().size();
            }
            throw e;
        }
    }
}

}  // namespace

std::pair<Node*, Node*> TTValidator::length_range(const TimeTriggeredStep& step) const {
    // The compilers after the one that fixes an uncertain length to its
    // longest lead back to the action it made, which leads to the source.
    std::size_t fixing = transformers.size();
    for (std::size_t i = 0; i < transformers.size(); ++i) {
        if (std::dynamic_pointer_cast<model::TemporalUncertaintyCompiler>(transformers[i])) fixing = i;
    }
    if (fixing == transformers.size()) return {nullptr, nullptr};
    model::BasicTransformer::StepTarget target{step.instance, step.action, step.parameters};
    for (std::size_t i = transformers.size(); i-- > fixing;) {
        target = transformers[i]->map_back(std::get<0>(target), std::get<1>(target), std::get<2>(target));
    }
    const model::ActionImpl& source = *std::get<1>(target);
    const std::vector<Node*>& arguments = std::get<2>(target);
    model::ExpressionFactory& f = env_.get_expression_factory();
    for (Node* e : source.expressions()) {
        Node* in = f.is_temporal_expression(e) ? e->child(1) : e;
        if (!f.is_in_assign(in)) continue;
        Node* range = in->child(1);
        Node* low = range->child(0);
        Node* high = range->child(range->num_children - 1);
        Node* duration = f.make_duration_anchor();
        std::unordered_map<Node*, Node*> bound;
        const auto& parameters = source.parameters();
        for (std::size_t i = 0; i < parameters.size() && i < arguments.size(); ++i) {
            bound[f.make_parameter_reference(parameters[i])] = arguments[i];
        }
        const model::ExpressionSubstituter bind(env_, bound, {}, false);
        return {e, bind(f.make_and(f.make_ge(duration, low), f.make_le(duration, high)))};
    }
    return {nullptr, nullptr};
}

bool TTValidator::check_validity(std::shared_ptr<TimeTriggeredPlan> plan) const {
    require_arguments(*plan);
    for (const auto& t : transformers) plan = t->map_forward(plan);

    // The start values come first: the steps' times read the static ones.
    std::vector<Event> events;
    NodeToNode state;
    rational problem_end(0);
    const std::vector<Node*> conditions = fill_start_values(problem, kDigits, state, events, problem_end);

    Simulation simulation(env_, *problem, state);
    unsigned long slot = 0;
    for (const auto& entry : state) simulation.indices.emplace(entry.first, slot++);
    if (!simulation.initial_values_known() || !simulation.initial_values_in_bounds()) return false;

    // The plan's end: every time of a step lies within it (or the step is
    // no step of a plan at all).
    rational plan_end(0);
    std::vector<PendingStep> pending;
    for (const auto& [start, steps] : plan->steps) {
        for (const auto& step : steps) {
            PendingStep p{start, round(start, kDigits), step.get()};
            const rational e = p.t + step->duration;
            plan_end = std::max({plan_end, e, round(e, kDigits)});
            std::tie(p.range, p.in_range) = length_range(*step);
            pending.push_back(p);
        }
    }
    fill_problem_conditions(env_, conditions, std::max(plan_end, problem_end), kDigits, events);

    std::sort(events.begin(), events.end(), event_cmp);
    return simulation.run(events, pending);
}

}  // namespace velko
