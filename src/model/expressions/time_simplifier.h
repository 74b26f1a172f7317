// Folding of times. A time is a point on the rational line, so [1/2] is half
// a time unit in; the plain simplifier divides two integer constants as
// integers (the rule for the model's numeric values) and would fold it to 0.
// TimeSimplifier is the simplifier with that one rule changed: any two
// numeric constants divide exactly. The planners and the validator fold the
// times of timed values, timed conditions and goals here, so they agree on
// when things happen.
//
// Lifetime: as ExpressionSimplifier (a rewriting walker with a memo).
#pragma once

#include "model/expressions/simplifier.h"

namespace velko::model {

class TimeSimplifier : public ExpressionSimplifier {
public:
    using ExpressionSimplifier::ExpressionSimplifier;

    Node* walk_div(Node* expression) const override;

    // `expression` with the interval of a temporal expression (the whole
    // interval node, a containment's included) folded; what the interval
    // holds, and any other expression, comes back unchanged, to be
    // simplified by the rules for values.
    Node* fold_interval(Node* expression) const;
};

// Whether a value assigned at `time` is an initial value rather than a timed
// one: the time is the start anchor or folds to 0.
bool at_plan_start(const TimeSimplifier& times, Node* time);

}  // namespace velko::model
