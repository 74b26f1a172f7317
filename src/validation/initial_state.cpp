#include "validation/initial_state.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "core/error.h"
#include "model/action_times.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/expressions/printer.h"
#include "model/expressions/simplifier.h"
#include "model/expressions/substitution.h"
#include "model/expressions/time_simplifier.h"
#include "model/fluent.h"
#include "model/problem.h"
#include "validation/dur_simplifier.h"

namespace velko {

namespace {

// The bounds and length of the window (or point) of a condition placed at
// one end, read as numbers; the length is 0 for anything but a containment
// of some length.
struct Placed {
    rational lower;
    rational upper;
    rational length;
};

Placed read_placed(model::ExpressionFactory& f, Node* timing, unsigned long digits) {
    Placed placed;
    if (f.is_contains(timing)) {
        if (timing->num_children > 1 && timing->child(1) != nullptr) {
            Node* duration = timing->child(1);
            if (!model::is_numeric_constant(f, duration)) {
                InvalidParameterError e("Unsupported contains with a duration that is not a number: ");
                e.stream() << print_expression{duration};
                throw e;
            }
            placed.length = model::to_rational(f, duration);
        }
        timing = timing->child(0);
    }
    placed.lower = round(model::to_rational(f, timing->child(0)), digits);
    placed.upper = f.is_point_interval(timing) ? placed.lower : round(model::to_rational(f, timing->child(1)), digits);
    return placed;
}

}  // namespace

std::optional<Event> condition_event(model::ExpressionFactory& factory, Node* interval, Node* inner,
                                     unsigned long digits) {
    const Placed placed = read_placed(factory, interval, digits);
    const bool is_contains = factory.is_contains(interval);
    if (is_contains) interval = interval->child(0);
    const bool point = factory.is_point_interval(interval);
    const bool lower_closed = point || factory.is_left_closed(interval);
    // A window that holds no point asks nothing, as every other interval.
    if (!point && model::holds_no_point(factory, interval, placed.lower, placed.upper)) return std::nullopt;
    Event event(placed.lower, placed.upper, inner, nullptr, nullptr, lower_closed, false, is_contains);
    event.upper_closed = point || factory.is_right_closed(interval);
    event.length = placed.length;
    return event;
}

std::vector<Node*> fill_start_values(const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                                     unsigned long digits, std::unordered_map<Node*, Node*>& state,
                                     std::vector<Event>& events, rational& latest) {
    Environment& env = problem->env_;
    model::ExpressionFactory& f = env.get_expression_factory();
    const std::unordered_map<Node*, Node*> no_heads;
    const std::unordered_map<Node*, Node*> anchors{{f.make_start_anchor(), f.make_rational_constant(rational(0))}};
    // Times fold exactly: a time of 1/2 is half a unit in, not the integer
    // quotient 0.
    model::ExpressionSimplifier simplifier(env);
    model::TimeSimplifier times(env);
    DurSimplifier start_values(env, state, rational(0));
    model::ExpressionSubstituter at_start(env, anchors, no_heads, false);

    std::vector<Node*> conditions;
    for (Node* x : problem->expressions()) {
        Node* y = simplifier(times.fold_interval(at_start(change_as_assignment(f, x))));
        std::shared_ptr<Effect> effect = get_effect(f, y, nullptr);
        if (!effect) {
            conditions.push_back(y);
            continue;
        }
        // An assignment written without a time is a start value: get_effect
        // gives it the start anchor itself, which the substitution above
        // does not reach.
        if (f.is_zero(effect->timing) || f.is_start_anchor(effect->timing)) {
            // Start values are read one after another, as the planners
            // build their first state: each reads the values given before
            // it, and one that reads a fluent without a value yet keeps that
            // reference, a violation when simulated.
            auto value_of = [&](Node* n) {
                if (f.is_constant(n) || f.is_instance_reference(n)) return n;
                Node* v = start_values(n);
                start_values.clear_memoization();
                return v;
            };
            std::vector<Node*> args;
            args.reserve(effect->args.size());
            for (Node* a : effect->args) args.push_back(value_of(a));
            state[f.make_fluent_reference(effect->fluent, args)] =
                model::value_of_type(f, value_of(effect->value), *effect->fluent->type());
            continue;
        }
        Node* reference = f.make_fluent_reference(effect->fluent, effect->args);
        if (!model::is_numeric_constant(f, effect->timing)) {
            InvalidParameterError e("Unsupported timing for expression: ");
            e.stream() << print_expression{x};
            throw e;
        }
        rational t = round(model::to_rational(f, effect->timing), digits);
        if (t > latest) latest = t;
        events.emplace_back(t, t, effect->value, reference, nullptr, true, true);
    }
    return conditions;
}

void fill_problem_conditions(Environment& env, const std::vector<Node*>& conditions, const rational& end,
                             unsigned long digits, std::vector<Event>& events) {
    fill_problem_conditions(env, conditions, end, end, digits, events);
}


void fill_problem_conditions(Environment& env, const std::vector<Node*>& conditions, const rational& earliest,
                             const rational& latest, unsigned long digits, std::vector<Event>& events) {
    model::ExpressionFactory& f = env.get_expression_factory();
    const std::unordered_map<Node*, Node*> no_heads;
    auto anchors = [&f](const rational& end) {
        return std::unordered_map<Node*, Node*>{{f.make_start_anchor(), f.make_rational_constant(rational(0))},
                                                {f.make_end_anchor(), f.make_rational_constant(end + rational(1))}};
    };
    model::ExpressionSimplifier simplifier(env);
    model::TimeSimplifier times(env);
    model::ExpressionSubstituter at_end(env, anchors(latest), no_heads, false);
    model::ExpressionSubstituter at_earliest_end(env, anchors(earliest), no_heads, false);
    for (Node* y : conditions) {
        Node* z = simplifier(times.fold_interval(at_end(y)));
        if (!f.is_temporal_expression(z)) {
            events.emplace_back(rational(0), rational(0), z, nullptr, nullptr, true, false);
            continue;
        }
        Node* early = earliest == latest ? z : simplifier(times.fold_interval(at_earliest_end(y)));
        if (early != z && f.is_temporal_expression(early)) {
            const Placed at[2] = {read_placed(f, early->child(0), digits), read_placed(f, z->child(0), digits)};
            // After the latest happening the state is the final one, the
            // same wherever the end falls: only the latest end is asked.
            const bool after_happenings = at[0].lower > earliest && at[1].lower > latest;
            if (!after_happenings) {
                Node* window = f.is_contains(z->child(0)) ? z->child(0)->child(0) : z->child(0);
                const bool point = f.is_point_interval(window);
                const bool lower_closed = point || f.is_left_closed(window);
                const bool upper_closed = point || f.is_right_closed(window);
                const bool none[2] = {model::holds_no_point(lower_closed, upper_closed, at[0].lower, at[0].upper),
                                      model::holds_no_point(lower_closed, upper_closed, at[1].lower, at[1].upper)};
                // Bounds move with the end, so a window that holds no point
                // at either end holds none in between.
                if (none[0] && none[1]) continue;
                const rational lower = std::min(at[0].lower, at[1].lower);
                const rational upper = std::max(at[0].upper, at[1].upper);
                if (!f.is_contains(z->child(0))) {
                    // Every instant the point or window may cover.
                    events.emplace_back(lower, upper, z->child(1), nullptr, nullptr, lower_closed, false);
                    continue;
                }
                // A containment is met in its window wherever the end falls,
                // judged as one of a step whose length is a range.
                auto span = std::make_shared<Event::Span>();
                span->shortest = earliest;
                span->longest = latest;
                for (int i = 0; i < 2; ++i) {
                    span->lower[i] = at[i].lower;
                    span->upper[i] = at[i].upper;
                    span->length[i] = at[i].length;
                }
                span->lower_closed = lower_closed;
                span->upper_closed = upper_closed;
                Event event(lower, upper, z->child(1), nullptr, nullptr, true, false, true);
                event.span = std::move(span);
                events.push_back(std::move(event));
                continue;
            }
        }
        if (std::optional<Event> event = condition_event(f, z->child(0), z->child(1), digits)) {
            events.push_back(std::move(*event));
        }
    }
}

void fill_initial_state(const std::shared_ptr<model::ProblemInstanceImpl>& problem, rational end,
                        unsigned long digits, std::unordered_map<Node*, Node*>& state, std::vector<Event>& events) {
    const std::vector<Node*> conditions = fill_start_values(problem, digits, state, events, end);
    fill_problem_conditions(problem->env_, conditions, end, digits, events);
}

}  // namespace velko
