// ExpressionIdentity: the rewriting walker every expression rewriting of the
// system derives from. Each walk operation rebuilds its node from the walked
// values of its children through the environment's expression factory, so a
// subclass overrides only the kinds it changes and a change deep inside an
// expression still reaches the root. Walked alone, it gives back the same node
// (nodes are interned), except that products and sums of more than two
// operands come back as left-nested chains of two-operand nodes; the
// arguments of an unresolved symbol are walked but not rebuilt.
//
// Lifetime: the memo maps every walked node to its result until
// clear_memoization() or destruction; the nodes made belong to the
// environment and outlive the walker.
#pragma once

#include <vector>

#include "model/expressions/expression_factory.h"
#include "model/expressions/expression_walker.h"

namespace velko::model {

class ExpressionIdentity : public ExpressionWalker<Node*> {
public:
    explicit ExpressionIdentity(Environment& env);
    ~ExpressionIdentity() override;

    Node* walk_and(Node* n) const override;
    Node* walk_or(Node* n) const override;
    Node* walk_not(Node* n) const override;
    Node* walk_imply(Node* n) const override;
    Node* walk_iff(Node* n) const override;
    Node* walk_equals(Node* n) const override;
    Node* walk_lt(Node* n) const override;
    Node* walk_le(Node* n) const override;
    Node* walk_gt(Node* n) const override;
    Node* walk_ge(Node* n) const override;
    Node* walk_times(Node* n) const override;
    Node* walk_plus(Node* n) const override;
    Node* walk_div(Node* n) const override;
    Node* walk_minus(Node* n) const override;
    Node* walk_sqrt(Node* n) const override;
    Node* walk_in(Node* n) const override;
    Node* walk_subset(Node* n) const override;
    Node* walk_union(Node* n) const override;
    Node* walk_intersection(Node* n) const override;
    Node* walk_difference(Node* n) const override;
    Node* walk_assign(Node* n) const override;
    Node* walk_increase(Node* n) const override;
    Node* walk_decrease(Node* n) const override;
    Node* walk_in_assign(Node* n) const override;
    Node* walk_interval(Node* n) const override;
    Node* walk_temporal_expression(Node* n) const override;
    Node* walk_start(Node* n) const override;
    Node* walk_end(Node* n) const override;
    Node* walk_duration(Node* n) const override;
    Node* walk_time(Node* n) const override;
    Node* walk_true(Node* n) const override;
    Node* walk_false(Node* n) const override;
    Node* walk_rational_constant(Node* n) const override;
    Node* walk_set_constant(Node* n) const override;
    Node* walk_integer_constant(Node* n) const override;
    Node* walk_dot(Node* n) const override;
    Node* walk_forall(Node* n) const override;
    Node* walk_unresolved_symbol(Node* n) const override;
    Node* walk_fluent_reference(Node* n) const override;
    Node* walk_constant_reference(Node* n) const override;
    Node* walk_parameter_reference(Node* n) const override;
    Node* walk_instance_reference(Node* n) const override;
    Node* walk_label_reference(Node* n) const override;
    Node* walk_contains(Node* n) const override;
    Node* walk_action_status_is(Node* n) const override;

protected:
    ExpressionFactory& factory() const;
    // The walked values of n's children, in order.
    std::vector<Node*> walked_children(Node* n) const;
    // Fills out with the walked values of n's children and returns true when
    // at least one differs from its child; when none does, returns false
    // without allocating (out is left empty), since the rebuilt node would
    // be n itself.
    bool walked_children_if_changed(Node* n, std::vector<Node*>& out) const;

private:
    using BinaryMaker = Node* (ExpressionFactory::*)(Node*, Node*);
    Node* rebuild_binary(Node* n, BinaryMaker make) const;
    Node* rebuild_chain(Node* n, BinaryMaker make) const;
};

}  // namespace velko::model
