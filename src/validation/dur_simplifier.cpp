/*
 * Rewrites comparisons that have the duration anchor as a direct operand into strict ones widened
 * by the tolerance, and swaps mapped nodes in as results are memoised. An equality becomes two
 * bounds that go back through this same walker and gain the tolerance there; the strict forms have
 * no override here, which ends the rewriting.
 */
#include "validation/dur_simplifier.h"

#include <utility>

#include "model/environment.h"

namespace velko {

DurSimplifier::DurSimplifier(Environment& env, const std::unordered_map<Node*, Node*>& substitutions,
                             rational tolerance)
    : ExpressionSimplifier(env), substitutions(substitutions), tolerance(std::move(tolerance)) {}

DurSimplifier::~DurSimplifier() = default;

bool DurSimplifier::on_duration(Node* expression) const {
    // Must see the operands as written, since substitution turns the anchor into a plain number.
    // `duration + 1 == c` does not match.
    return factory().is_duration_anchor(expression->child(0)) || factory().is_duration_anchor(expression->child(1));
}

Node* DurSimplifier::walk_equals(Node* expression) const {
    if (!on_duration(expression)) return ExpressionSimplifier::walk_equals(expression);
    model::ExpressionFactory& f = factory();
    Node* a = expression->child(0);
    Node* b = expression->child(1);
    return (*this)(f.make_and(f.make_le(a, b), f.make_ge(a, b)));
}

Node* DurSimplifier::walk_assign(Node* expression) const {
    if (!on_duration(expression)) return ExpressionSimplifier::walk_assign(expression);
    return walk_equals(expression);
}

Node* DurSimplifier::walk_le(Node* expression) const {
    if (!on_duration(expression)) return ExpressionSimplifier::walk_le(expression);
    model::ExpressionFactory& f = factory();
    Node* tol = f.make_rational_constant(tolerance);
    // With tolerance 0.5, `duration <= 3` becomes `duration < 3.5`: 3.4 passes, 3.5 fails.
    return (*this)(f.make_lt(expression->child(0), f.make_plus(expression->child(1), tol)));
}

Node* DurSimplifier::walk_ge(Node* expression) const {
    if (!on_duration(expression)) return ExpressionSimplifier::walk_ge(expression);
    model::ExpressionFactory& f = factory();
    Node* tol = f.make_rational_constant(tolerance);
    return (*this)(f.make_gt(expression->child(0), f.make_minus(expression->child(1), tol)));
}

void DurSimplifier::do_memoize_value(Node* n, Node* value) const {
    // Looks up the result, not `n`, and only once: a mapped node is not itself looked up again.
    auto it = substitutions.find(value);
    ExpressionSimplifier::do_memoize_value(n, it == substitutions.end() ? value : it->second);
}

}  // namespace velko
