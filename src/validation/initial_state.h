// What the plan validator simulates besides the plan's steps: the problem's
// initial values, the events of its timed effects, and its goals and other
// problem-level conditions (containment windows included), with the start
// anchor at 0 and the end anchor one time unit after everything else that
// happens.
#pragma once

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/numbers.h"
#include "validation/event.h"

namespace velko {

class Environment;

namespace model {
class ProblemInstanceImpl;
}

// Puts the initial values of `problem` into `state`, each read in the values
// given before it in the problem's order, as the planners build their first
// state (one that reads a fluent or constant without a value there keeps the
// reference; a later assignment to the same fluent reference replaces an
// earlier one; an assignment written without a time is one of them), and
// appends to `events` the events of its timed effects, their times rounded
// to `digits` decimal places; `latest` is raised to the latest of those. The
// problem's conditions are returned, with the start anchor at 0, for
// fill_problem_conditions: the values are known before the plan's steps are
// read, the problem's end only after. Raises InvalidParameterError
// "Unsupported timing for expression: " for an effect that is not at a
// constant time. What was added before an error stays.
std::vector<Node*> fill_start_values(const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                                     unsigned long digits, std::unordered_map<Node*, Node*>& state,
                                     std::vector<Event>& events, rational& latest);

// Appends the events of `conditions` (from fill_start_values) with the end
// anchor at `end` + 1, `end` the latest time of the plan and of the
// problem's timed effects; times are rounded to `digits` decimal places.
// Raises InvalidParameterError "Unsupported contains with a duration that
// is not a number: " for a containment whose length is not a number, and
// the factory's reader error for a condition time that is not a number.
void fill_problem_conditions(Environment& env, const std::vector<Node*>& conditions, const rational& end,
                             unsigned long digits, std::vector<Event>& events);

// The same where the plan's latest happening is known only to lie in
// [`earliest`, `latest`] (steps whose length is a range), so the end may lie
// anywhere from `earliest` + 1 to `latest` + 1: a statement timed from the
// end must hold wherever the end falls. A point or window that lies after
// the latest happening wherever the end falls reads the final state and is
// placed at the latest end; any other point becomes the closed stretch of
// its possible instants, any other window the union of its possible
// windows, and a containment must be met at every possible end.
void fill_problem_conditions(Environment& env, const std::vector<Node*>& conditions, const rational& earliest,
                             const rational& latest, unsigned long digits, std::vector<Event>& events);

// Both in one: `end` is the latest time of the plan; the problem's end is
// the later of it and the last timed effect, plus 1.
void fill_initial_state(const std::shared_ptr<model::ProblemInstanceImpl>& problem, rational end,
                        unsigned long digits, std::unordered_map<Node*, Node*>& state, std::vector<Event>& events);

namespace model {
class ExpressionFactory;
}

// The condition event of `inner` held over `interval`: a point interval
// gives (p, p), any other interval (lower, upper), open at its lower end for
// an open or left-open interval; a containment gives the event of its
// window, with its length (InvalidParameterError "Unsupported contains with
// a duration that is not a number: " for one that is not a number). Bounds
// are rounded to `digits` places. A bound may be an integer or a rational
// constant, however it was made; another node raises the factory's reader
// error. A condition over an interval that holds no point,
// a containment window among them, asks nothing and gives no event.
std::optional<Event> condition_event(model::ExpressionFactory& factory, Node* interval, Node* inner,
                                     unsigned long digits);

}  // namespace velko
