// The fluent references an expression reads (its state variables), each
// with its arguments as they occur. A constant reference is never in the
// result itself, only fluent references in its arguments; the elements of a
// set constant, the arguments of an unresolved symbol and the scope operand
// of a DOT are not looked at.
//
// The memo lives as long as the walker: reuse one walker over many
// expressions to answer shared subexpressions from it.
#pragma once

#include <unordered_set>

#include "model/expressions/expression_walker.h"

namespace velko::model {

class ExpressionFreeVars : public ExpressionWalker<std::unordered_set<Node*>> {
public:
    using Set = std::unordered_set<Node*>;

    explicit ExpressionFreeVars(Environment& env);
    ~ExpressionFreeVars() override;

    Set walk_and(Node* n) const override;
    Set walk_or(Node* n) const override;
    Set walk_not(Node* n) const override;
    Set walk_imply(Node* n) const override;
    Set walk_iff(Node* n) const override;
    Set walk_equals(Node* n) const override;
    Set walk_lt(Node* n) const override;
    Set walk_le(Node* n) const override;
    Set walk_gt(Node* n) const override;
    Set walk_ge(Node* n) const override;
    Set walk_times(Node* n) const override;
    Set walk_plus(Node* n) const override;
    Set walk_div(Node* n) const override;
    Set walk_minus(Node* n) const override;
    Set walk_sqrt(Node* n) const override;
    Set walk_in(Node* n) const override;
    Set walk_subset(Node* n) const override;
    Set walk_union(Node* n) const override;
    Set walk_intersection(Node* n) const override;
    Set walk_difference(Node* n) const override;
    Set walk_assign(Node* n) const override;
    Set walk_increase(Node* n) const override;
    Set walk_decrease(Node* n) const override;
    Set walk_in_assign(Node* n) const override;
    Set walk_interval(Node* n) const override;
    Set walk_temporal_expression(Node* n) const override;
    Set walk_start(Node* n) const override;
    Set walk_end(Node* n) const override;
    Set walk_duration(Node* n) const override;
    Set walk_time(Node* n) const override;
    Set walk_true(Node* n) const override;
    Set walk_false(Node* n) const override;
    Set walk_rational_constant(Node* n) const override;
    Set walk_set_constant(Node* n) const override;
    Set walk_integer_constant(Node* n) const override;
    Set walk_dot(Node* n) const override;
    Set walk_forall(Node* n) const override;
    Set walk_unresolved_symbol(Node* n) const override;
    Set walk_fluent_reference(Node* n) const override;
    Set walk_constant_reference(Node* n) const override;
    Set walk_parameter_reference(Node* n) const override;
    Set walk_instance_reference(Node* n) const override;
    Set walk_label_reference(Node* n) const override;
    Set walk_contains(Node* n) const override;
    Set walk_action_status_is(Node* n) const override;

protected:
    // The union of the memoised sets of all children of n.
    Set children_union(Node* n) const;
};

}  // namespace velko::model
