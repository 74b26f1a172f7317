// Reading and writing the two temporal forms that durative actions are made
// of: a time point (start, start + c, end, end - c, or a bare constant) and a
// constraint on the duration anchor (duration <= c, duration > c,
// duration == c, duration := c and conjunctions of them).
//
// A duration range is a pair of Bound<rational>: the lower bound starts as
// (0, not strict) and the upper bound as (-1, not strict), an upper value of
// -1 meaning that no upper bound is known. update_duration_bound only ever
// moves the two bounds inwards; it never checks lower <= upper.
//
// The duration-range compilers, the relaxation and the forward temporal
// planner share these functions; the planner calls timing and
// update_duration_bound on its search path, so neither allocates anything
// beyond the rationals it hands back for the times every action is made
// with (anchor, number, anchor plus or minus a number). None of them keeps
// state.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "core/numbers.h"
#include "plans/bound.h"

namespace velko {

struct Node;

namespace model {
class ExpressionFactory;
}

// (anchored at start, offset): the time as model::read_time reads it, with
// constants and static values folded first where it names any. The offset
// is the distance from the anchor: end - 2 gives (false, 2). A bare number
// counts as anchored at start. A time before the start (start - c), after
// the end (end + c) or of any other form (a fluent) raises InternalError
// naming the time (callers that try a form and fall back catch that kind).
std::pair<bool, rational> timing(const model::ExpressionFactory& ef, Node* time_point);

// Tightens `lower` and `upper` with `constraint`: a conjunction is read child
// by child, a comparison must have the duration anchor first and a numeric
// constant second. A tie keeps the stricter bound. Any other form, and a
// negative constant upper bound (which would otherwise read as the "no
// upper bound" mark), raises InternalError with the printed comparison as
// its message; the bounds keep what the conjuncts before it set.
void update_duration_bound(const model::ExpressionFactory& ef, Node* constraint, Bound<rational>& lower,
                           Bound<rational>& upper);

// The one length `constraints` (duration constraints, read with
// update_duration_bound, and a range of one point, `duration :in [2, 2]`)
// leave, or nullopt: none given, a range, a bound left open, or a
// constraint no bound reads (a length read in a state).
std::optional<rational> one_length(const model::ExpressionFactory& ef, const std::vector<Node*>& constraints);

// The constraint that admits exactly the durations between the two bounds:
// duration == v when both are the same inclusive value, else the conjunction
// of the lower comparison and, when the upper value is greater than 0, the
// upper one. Constants are always rational constants.
Node* update_duration_expression(model::ExpressionFactory& ef, const Bound<rational>& lower,
                                 const Bound<rational>& upper);

}  // namespace velko
