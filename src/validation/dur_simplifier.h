// DurSimplifier: the validator's evaluator. It is the expression simplifier
// with two changes:
// - every value it memoises that is a key of `substitutions` is replaced by
//   the mapped node, so anchors, parameters and ground fluent references
//   take the values of the step or the state being simulated. The map is
//   read at every memoisation: a change to it is seen by every node not yet
//   memoised;
// - a comparison (==, :=, <=, >=) with the duration anchor itself as one
//   operand compares with `tolerance`, so a duration written with a few
//   decimals still meets an exact constraint: `duration == c` holds for
//   c - tolerance < d < c + tolerance. The strict comparisons stay exact.
//
// Lifetime: a rewriting walker over an environment; the map is not owned and
// must outlive the walker.
#pragma once

#include <unordered_map>

#include "core/numbers.h"
#include "model/expressions/simplifier.h"

namespace velko {

class DurSimplifier : public model::ExpressionSimplifier {
public:
    DurSimplifier(Environment& env, const std::unordered_map<Node*, Node*>& substitutions, rational tolerance);
    ~DurSimplifier() override;

    Node* walk_equals(Node* expression) const override;
    Node* walk_le(Node* expression) const override;
    Node* walk_ge(Node* expression) const override;
    // Handled exactly as an equality.
    Node* walk_assign(Node* expression) const override;
    void do_memoize_value(Node* n, Node* value) const override;

    const std::unordered_map<Node*, Node*>& substitutions;
    const rational tolerance;

private:
    bool on_duration(Node* expression) const;
};

}  // namespace velko
