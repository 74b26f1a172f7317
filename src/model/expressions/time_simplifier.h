// Folding of times. A time is a point on the rational line, so [1/2] is half
// a time unit in. The plain simplifier knows a time by where it stands (an
// interval's bounds, `start + ...`, a duration constraint) and divides
// exactly there; a time taken out of its place, such as the bare `1/2` of a
// timed value, would be read as a value (integer division, 0). TimeSimplifier
// is the simplifier that takes everything it walks as a time: the planners
// and the validator fold bare times and durations here, so they agree on
// when things happen.
//
// Lifetime: as ExpressionSimplifier (a rewriting walker with a memo).
#pragma once

#include <optional>

#include "model/expressions/simplifier.h"

namespace velko::model {

class TimeSimplifier : public ExpressionSimplifier {
public:
    explicit TimeSimplifier(Environment& env);

    // `expression` with the interval of a temporal expression (the whole
    // interval node, a containment's included) folded; what the interval
    // holds, and any other expression, comes back unchanged, to be
    // simplified by the rules for values.
    Node* fold_interval(Node* expression) const;
};

// The exact value of a time or duration written with numbers only (`1/2`,
// `2 - 1/3`), for the readers of timings that take an action as it was
// written, before any simplifier has folded it; nullopt for anything that
// names a constant, a fluent or an anchor.
std::optional<rational> literal_time(const ExpressionFactory& f, Node* time);

// Whether a value assigned at `time` is an initial value rather than a timed
// one: the time is the start anchor or folds to 0.
bool at_plan_start(const TimeSimplifier& times, Node* time);

}  // namespace velko::model
