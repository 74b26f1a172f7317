// Whether an expression contains a node of one kind (the root included).
// Used by the model's feature tests (TIME for continuous change, FORALL for
// quantifiers, CONTAINS for containment constraints) and the PDDL writer.
// An unresolved symbol is a leaf here: what sits in its arguments is not
// found (except through the symbol itself when UNRESOLVED_SYMBOL is sought).
#pragma once

#include "model/expressions/expression_payload.h"
#include "model/expressions/expression_walker.h"

namespace velko::model {

// Each override takes one of two routes: leaf() looks at the node alone, and inner() looks at the
// node and then at its children's stored answers. A node kind whose children must be searched has
// to go through inner(), or a match below it would be lost without any error.
class CheckContainsWalker : public ExpressionWalker<bool> {
public:
    CheckContainsWalker(Environment& env, ExpressionOperatorKind kind);
    ~CheckContainsWalker() override;

    bool walk_and(Node* n) const override { return inner(n); }
    bool walk_or(Node* n) const override { return inner(n); }
    bool walk_not(Node* n) const override { return inner(n); }
    bool walk_imply(Node* n) const override { return inner(n); }
    bool walk_iff(Node* n) const override { return inner(n); }
    bool walk_equals(Node* n) const override { return inner(n); }
    bool walk_lt(Node* n) const override { return inner(n); }
    bool walk_le(Node* n) const override { return inner(n); }
    bool walk_gt(Node* n) const override { return inner(n); }
    bool walk_ge(Node* n) const override { return inner(n); }
    bool walk_times(Node* n) const override { return inner(n); }
    bool walk_plus(Node* n) const override { return inner(n); }
    bool walk_div(Node* n) const override { return inner(n); }
    bool walk_minus(Node* n) const override { return inner(n); }
    bool walk_sqrt(Node* n) const override { return inner(n); }
    bool walk_in(Node* n) const override { return inner(n); }
    bool walk_subset(Node* n) const override { return inner(n); }
    bool walk_union(Node* n) const override { return inner(n); }
    bool walk_intersection(Node* n) const override { return inner(n); }
    bool walk_difference(Node* n) const override { return inner(n); }
    bool walk_assign(Node* n) const override { return inner(n); }
    bool walk_increase(Node* n) const override { return inner(n); }
    bool walk_decrease(Node* n) const override { return inner(n); }
    bool walk_in_assign(Node* n) const override { return inner(n); }
    bool walk_interval(Node* n) const override { return inner(n); }
    bool walk_temporal_expression(Node* n) const override { return inner(n); }
    // The four timing anchors are built without children, so comparing the kind settles the
    // answer.
    bool walk_start(Node* n) const override { return leaf(n); }
    bool walk_end(Node* n) const override { return leaf(n); }
    bool walk_duration(Node* n) const override { return leaf(n); }
    bool walk_time(Node* n) const override { return leaf(n); }
    bool walk_true(Node* n) const override { return leaf(n); }
    bool walk_false(Node* n) const override { return leaf(n); }
    bool walk_rational_constant(Node* n) const override { return leaf(n); }
    // The elements of a set constant are child nodes, unlike the value of a number, so they are
    // searched too.
    bool walk_set_constant(Node* n) const override { return inner(n); }
    bool walk_integer_constant(Node* n) const override { return leaf(n); }
    bool walk_dot(Node* n) const override { return inner(n); }
    // The body is searched through the children. The quantified parameters sit in the payload and
    // are not visited.
    bool walk_forall(Node* n) const override { return inner(n); }
    bool walk_unresolved_symbol(Node* n) const override { return leaf(n); }
    // Arguments of a fluent are children: seeking TIME in a fluent applied to the time anchor
    // gives true here, because the anchor's stored answer is true.
    bool walk_fluent_reference(Node* n) const override { return inner(n); }
    bool walk_constant_reference(Node* n) const override { return inner(n); }
    bool walk_parameter_reference(Node* n) const override { return leaf(n); }
    bool walk_instance_reference(Node* n) const override { return leaf(n); }
    bool walk_label_reference(Node* n) const override { return leaf(n); }
    // Covers the window and, where there is one, the duration.
    bool walk_contains(Node* n) const override { return inner(n); }
    bool walk_action_status_is(Node* n) const override { return leaf(n); }

private:
    bool leaf(Node* n) const { return expression_kind(n) == kind_; }
    // Reads the children's answers from the memo and does not compute them, so they must have been
    // visited before their parent.
    bool inner(Node* n) const;

    // Memoized answers hold for this kind alone. It is set in the constructor and must not change
    // afterwards, or old answers would be returned for a new question.
    ExpressionOperatorKind kind_;
};

}  // namespace velko::model
