// Disjunctive normal form of a condition already in negation normal form:
// a list of alternatives, each a set of literals. A literal is any node that
// is not a conjunction or a disjunction (an atom, a NOT node, a comparison,
// a constant).
//
// ToDNF is a memoising walker: the value of every visited node stays in the
// walker until clear_memoization() or its destruction, so a walker asked for
// several conditions computes shared parts once. The order of alternatives
// is significant (first operand varies slowest); equal or contradictory
// alternatives are kept as they are.
#pragma once

#include <unordered_set>
#include <vector>

#include "model/expressions/expression_walker.h"

namespace velko::model {

using DnfConjunction = std::unordered_set<Node*>;
using DnfFormula = std::vector<DnfConjunction>;

class ToDNF : public ExpressionWalker<DnfFormula> {
public:
    explicit ToDNF(Environment& env);
    ~ToDNF() override;

    DnfFormula walk_and(Node* expression) const override;
    DnfFormula walk_or(Node* expression) const override;
    DnfFormula walk_not(Node* expression) const override;
    DnfFormula walk_imply(Node* expression) const override;
    DnfFormula walk_iff(Node* expression) const override;
    DnfFormula walk_equals(Node* expression) const override;
    DnfFormula walk_lt(Node* expression) const override;
    DnfFormula walk_le(Node* expression) const override;
    DnfFormula walk_gt(Node* expression) const override;
    DnfFormula walk_ge(Node* expression) const override;
    DnfFormula walk_times(Node* expression) const override;
    DnfFormula walk_plus(Node* expression) const override;
    DnfFormula walk_div(Node* expression) const override;
    DnfFormula walk_minus(Node* expression) const override;
    DnfFormula walk_sqrt(Node* expression) const override;
    DnfFormula walk_in(Node* expression) const override;
    DnfFormula walk_subset(Node* expression) const override;
    DnfFormula walk_union(Node* expression) const override;
    DnfFormula walk_intersection(Node* expression) const override;
    DnfFormula walk_difference(Node* expression) const override;
    DnfFormula walk_assign(Node* expression) const override;
    DnfFormula walk_increase(Node* expression) const override;
    DnfFormula walk_decrease(Node* expression) const override;
    DnfFormula walk_in_assign(Node* expression) const override;
    DnfFormula walk_interval(Node* expression) const override;
    DnfFormula walk_temporal_expression(Node* expression) const override;
    DnfFormula walk_start(Node* expression) const override;
    DnfFormula walk_end(Node* expression) const override;
    DnfFormula walk_duration(Node* expression) const override;
    DnfFormula walk_time(Node* expression) const override;
    DnfFormula walk_true(Node* expression) const override;
    DnfFormula walk_false(Node* expression) const override;
    DnfFormula walk_rational_constant(Node* expression) const override;
    DnfFormula walk_set_constant(Node* expression) const override;
    DnfFormula walk_integer_constant(Node* expression) const override;
    DnfFormula walk_dot(Node* expression) const override;
    DnfFormula walk_forall(Node* expression) const override;
    DnfFormula walk_unresolved_symbol(Node* expression) const override;
    DnfFormula walk_fluent_reference(Node* expression) const override;
    DnfFormula walk_constant_reference(Node* expression) const override;
    DnfFormula walk_parameter_reference(Node* expression) const override;
    DnfFormula walk_instance_reference(Node* expression) const override;
    DnfFormula walk_label_reference(Node* expression) const override;
    DnfFormula walk_contains(Node* expression) const override;
    DnfFormula walk_action_status_is(Node* expression) const override;
};

}  // namespace velko::model
