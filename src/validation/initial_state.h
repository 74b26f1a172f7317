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

namespace model {
class ProblemInstanceImpl;
}

// Puts the initial values of `problem` into `state`, each read in the values
// given before it in the problem's order, as the planners build their first
// state (one that reads a fluent or constant without a value there keeps the
// reference; a later assignment to the same fluent reference replaces an
// earlier one), and appends to `events`
// the events of its timed effects and conditions; times are rounded to
// `digits` decimal places. `end` is the latest time of the plan; the
// problem's end is the later of it and the last timed effect, plus 1.
// Raises InvalidParameterError "Unsupported timing for expression: " for an
// effect that is not at a constant time, InvalidParameterError "Unsupported
// contains with a duration that is not a number: " for a containment whose
// length is not a number, and the factory's reader error for a condition
// time that is not a rational constant. What was added before an error stays.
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
// are rounded to `digits` places. With `integers_allowed` (a step's own
// times) a bound may be an integer or a rational constant, else (the
// problem's times) only a rational constant; another node raises the
// factory's reader error. A condition over an interval that holds no point,
// a containment window among them, asks nothing and gives no event.
std::optional<Event> condition_event(model::ExpressionFactory& factory, Node* interval, Node* inner,
                                     unsigned long digits, bool integers_allowed);

}  // namespace velko
