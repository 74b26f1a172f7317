/*
 * Collects, bottom-up, the fluent reference nodes found in an expression. Each walk method gives
 * the set for one kind of node, built from the memoised sets of its children, so those must have
 * been computed first. Operators merge the sets of their operands, a fluent reference adds itself,
 * and kinds that contribute nothing return an empty set. The sets hold node pointers, so a
 * reference that occurs twice as the same node is stored once.
 */
#include "model/expressions/free_vars.h"

namespace velko::model {

using Set = ExpressionFreeVars::Set;

ExpressionFreeVars::ExpressionFreeVars(Environment& env) : ExpressionWalker<Set>(env) {}

ExpressionFreeVars::~ExpressionFreeVars() = default;

// The result is a fresh set, so merging leaves the children's memo entries untouched. A node
// without children gives the empty set. For x + (x * y) the child sets {x} and {x, y} merge to {x,
// y}.
Set ExpressionFreeVars::children_union(Node* n) const {
    Set result;
    for (Node* c : n->children()) {
        const Set& s = memoized_value(c);
        result.insert(s.begin(), s.end());
    }
    return result;
}

Set ExpressionFreeVars::walk_and(Node* n) const { return children_union(n); }
Set ExpressionFreeVars::walk_or(Node* n) const { return children_union(n); }
Set ExpressionFreeVars::walk_imply(Node* n) const { return children_union(n); }
Set ExpressionFreeVars::walk_iff(Node* n) const { return children_union(n); }
Set ExpressionFreeVars::walk_equals(Node* n) const { return children_union(n); }
Set ExpressionFreeVars::walk_lt(Node* n) const { return children_union(n); }
Set ExpressionFreeVars::walk_le(Node* n) const { return children_union(n); }
Set ExpressionFreeVars::walk_gt(Node* n) const { return children_union(n); }
Set ExpressionFreeVars::walk_ge(Node* n) const { return children_union(n); }
Set ExpressionFreeVars::walk_times(Node* n) const { return children_union(n); }
Set ExpressionFreeVars::walk_plus(Node* n) const { return children_union(n); }
Set ExpressionFreeVars::walk_div(Node* n) const { return children_union(n); }
Set ExpressionFreeVars::walk_minus(Node* n) const { return children_union(n); }
Set ExpressionFreeVars::walk_in(Node* n) const { return children_union(n); }
Set ExpressionFreeVars::walk_subset(Node* n) const { return children_union(n); }
Set ExpressionFreeVars::walk_union(Node* n) const { return children_union(n); }
Set ExpressionFreeVars::walk_intersection(Node* n) const { return children_union(n); }
Set ExpressionFreeVars::walk_difference(Node* n) const { return children_union(n); }
// The target counts as well as the value: x := y gives {x, y}. The same holds for the increase and
// decrease below.
Set ExpressionFreeVars::walk_assign(Node* n) const { return children_union(n); }
Set ExpressionFreeVars::walk_increase(Node* n) const { return children_union(n); }
Set ExpressionFreeVars::walk_decrease(Node* n) const { return children_union(n); }
Set ExpressionFreeVars::walk_in_assign(Node* n) const { return children_union(n); }
Set ExpressionFreeVars::walk_interval(Node* n) const { return children_union(n); }
Set ExpressionFreeVars::walk_temporal_expression(Node* n) const { return children_union(n); }
// No bound variable has to be removed after the merge, because walk_parameter_reference yields an
// empty set.
Set ExpressionFreeVars::walk_forall(Node* n) const { return children_union(n); }
Set ExpressionFreeVars::walk_constant_reference(Node* n) const { return children_union(n); }
Set ExpressionFreeVars::walk_contains(Node* n) const { return children_union(n); }

// The precision of a square root is a constant; only the radicand counts.
Set ExpressionFreeVars::walk_not(Node* n) const { return memoized_value(n->child(0)); }
Set ExpressionFreeVars::walk_sqrt(Node* n) const { return memoized_value(n->child(0)); }

// The scope operand names an object, not a state variable.
Set ExpressionFreeVars::walk_dot(Node* n) const { return memoized_value(n->child(1)); }

Set ExpressionFreeVars::walk_fluent_reference(Node* n) const {
    Set result = children_union(n);
    // The node is added to what its arguments gave and does not replace it: for a fluent f applied
    // to a fluent g the set is {f(g), g}.
    result.insert(n);
    return result;
}

// An empty set ends the collection here: whatever children a node of these kinds has, none of
// their sets reach its parent.
Set ExpressionFreeVars::walk_start(Node*) const { return {}; }
Set ExpressionFreeVars::walk_end(Node*) const { return {}; }
Set ExpressionFreeVars::walk_duration(Node*) const { return {}; }
Set ExpressionFreeVars::walk_time(Node*) const { return {}; }
Set ExpressionFreeVars::walk_true(Node*) const { return {}; }
Set ExpressionFreeVars::walk_false(Node*) const { return {}; }
Set ExpressionFreeVars::walk_rational_constant(Node*) const { return {}; }
Set ExpressionFreeVars::walk_integer_constant(Node*) const { return {}; }
Set ExpressionFreeVars::walk_set_constant(Node*) const { return {}; }
Set ExpressionFreeVars::walk_unresolved_symbol(Node*) const { return {}; }
Set ExpressionFreeVars::walk_parameter_reference(Node*) const { return {}; }
Set ExpressionFreeVars::walk_instance_reference(Node*) const { return {}; }
Set ExpressionFreeVars::walk_label_reference(Node*) const { return {}; }
Set ExpressionFreeVars::walk_action_status_is(Node*) const { return {}; }

}  // namespace velko::model
