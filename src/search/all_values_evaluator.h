// Evaluation over sets of possible values. Relaxed reasoning (the max and
// landmark heuristics, the simulator's "will be applicable" test) lets every
// ground fluent hold any value of a set at once; AllValuesEvaluator maps a
// ground expression to the set of constants it can evaluate to under such a
// value-set table. Every occurrence of a fluent is taken independently, so the
// result over-approximates (x - x over {1, 2} gives {-1, 0, 1}).
//
// Value sets hold constant nodes only: the boolean constants, integer and
// rational constants (1 and 1.0 are different nodes and may both be present)
// and instance references. Unordered containers of nodes hash by node id, so
// their iteration order is the same on every run.
//
// Ownership and lifetime: the caller builds and owns the value-set table; the
// evaluator holds it by const reference and memoises one set per walked node
// until it is destroyed or its memo cleared, so an evaluator serves one table.
// A caller may add values to the table while the evaluator lives: nodes
// walked already keep their sets, later walks see the new values.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/expressions/expression_walker.h"

namespace velko {

namespace model {
class ExpressionFactory;
class ParameterImpl;
class TypeBase;
}  // namespace model

// Ground fluent reference -> the values that fluent may hold.
using ValueSetTable = std::unordered_map<Node*, std::unordered_set<Node*>>;

class AllValuesEvaluator : public model::ExpressionWalker<std::unordered_set<Node*>> {
public:
    using ValueSet = std::unordered_set<Node*>;

    AllValuesEvaluator(Environment& env, const ValueSetTable& values);
    ~AllValuesEvaluator() override;

    ValueSet walk_and(Node* n) const override;
    ValueSet walk_or(Node* n) const override;
    ValueSet walk_not(Node* n) const override;
    ValueSet walk_imply(Node* n) const override;
    ValueSet walk_iff(Node* n) const override;
    ValueSet walk_equals(Node* n) const override;
    ValueSet walk_lt(Node* n) const override;
    ValueSet walk_le(Node* n) const override;
    ValueSet walk_gt(Node* n) const override;
    ValueSet walk_ge(Node* n) const override;
    ValueSet walk_times(Node* n) const override;
    ValueSet walk_plus(Node* n) const override;
    // Pairs whose divisor is 0 are left out: 0 may be a possible value of the
    // divisor without ever being its value together with that dividend.
    ValueSet walk_div(Node* n) const override;
    ValueSet walk_minus(Node* n) const override;
    // Negative values are left out, for the same reason as zero divisors.
    ValueSet walk_sqrt(Node* n) const override;
    ValueSet walk_in(Node* n) const override;
    ValueSet walk_subset(Node* n) const override;
    ValueSet walk_union(Node* n) const override;
    ValueSet walk_intersection(Node* n) const override;
    ValueSet walk_difference(Node* n) const override;
    ValueSet walk_assign(Node* n) const override;
    ValueSet walk_increase(Node* n) const override;
    ValueSet walk_decrease(Node* n) const override;
    ValueSet walk_in_assign(Node* n) const override;
    ValueSet walk_interval(Node* n) const override;
    ValueSet walk_temporal_expression(Node* n) const override;
    ValueSet walk_start(Node* n) const override;
    ValueSet walk_end(Node* n) const override;
    ValueSet walk_duration(Node* n) const override;
    ValueSet walk_time(Node* n) const override;
    ValueSet walk_true(Node* n) const override;
    ValueSet walk_false(Node* n) const override;
    ValueSet walk_rational_constant(Node* n) const override;
    ValueSet walk_set_constant(Node* n) const override;
    ValueSet walk_integer_constant(Node* n) const override;
    ValueSet walk_dot(Node* n) const override;
    ValueSet walk_forall(Node* n) const override;
    ValueSet walk_unresolved_symbol(Node* n) const override;
    ValueSet walk_fluent_reference(Node* n) const override;
    ValueSet walk_constant_reference(Node* n) const override;
    ValueSet walk_parameter_reference(Node* n) const override;
    ValueSet walk_instance_reference(Node* n) const override;
    ValueSet walk_label_reference(Node* n) const override;
    ValueSet walk_contains(Node* n) const override;
    ValueSet walk_action_status_is(Node* n) const override;

    // The constant true of the environment.
    Node* true_constant() const { return true_; }

private:
    // LT, LE, GT and GE: `holds` tells, from the sign of a - b, whether the
    // comparison is true.
    ValueSet comparison(Node* n, bool (*holds)(int)) const;

    // The boolean constants, made once per evaluator.
    Node* true_;
    Node* false_;
    const ValueSetTable& values_;
};

// Removes the values outside the bounds of a numeric type (the test of
// check_domain); values of other types are all kept.
void prune_impossible_values(model::ExpressionFactory& factory, std::unordered_set<Node*>& values,
                             const std::shared_ptr<model::TypeBase>& type);

// Every tuple picking one value from each set, the first set varying
// slowest: no sets give one empty tuple, an empty set gives no tuple.
std::vector<std::vector<Node*>> cartesian_product(const std::vector<std::unordered_set<Node*>>& sets);

// Every tuple of values that the argument expressions of a fluent or
// constant reference may take (walked with `evaluator`), each argument's
// values pruned to the type of its parameter; the first argument varies
// slowest. Arguments that are values already give their own list.
std::vector<std::vector<Node*>> possible_arguments(
    const AllValuesEvaluator& evaluator, std::span<Node* const> args,
    const std::vector<std::shared_ptr<model::ParameterImpl>>& parameters);

// Whether the expression may be true under the evaluator's table: more than
// one possible value (whatever they are), or the single value true.
bool can_be_true(AllValuesEvaluator& evaluator, Node* expression);

// The number of (fluent, value) pairs of a table.
std::size_t count_value_pairs(const ValueSetTable& values);

// Adds every value of `from` to the matching entry of `to`.
void add_value_sets(ValueSetTable& to, const ValueSetTable& from);

}  // namespace velko
