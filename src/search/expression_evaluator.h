// ExpressionEvaluator: the value of a ground expression (a condition, an
// effect's value, a goal) in a search state. It is the expression simplifier
// with fluent and constant references replaced by their values, so a ground
// expression whose fluents all have values comes out as one constant node:
// the boolean constants for conditions, an integer or rational constant for
// numbers, an instance reference for objects. Results are the interned
// nodes, so callers compare them by pointer.
//
// The evaluator holds the fluent index map and the state by reference (the
// caller keeps both alive) and memoises every node it walks for its whole
// life: it is bound to one state. Planners make one per state; construction
// computes and allocates nothing.
//
// ExpressionEvaluatorFromMap (expression_evaluator_from_map.h) does the same
// over a plain map from ground fluent reference to value; check_domain is the
// bounds test both use.
#pragma once

#include <memory>

#include "model/expressions/simplifier.h"
#include "search/search_state.h"

namespace velko {

namespace model {
class TypeBase;
}

class ExpressionEvaluator : public model::ExpressionSimplifier {
public:
    ExpressionEvaluator(Environment& env, const FluentIndexMap& indices, const SearchState& state);
    ~ExpressionEvaluator() override;

    // Lifted input: InternalError.
    Node* walk_unresolved_symbol(Node* expression) const override;
    // The state's value of the ground reference, arguments evaluated first;
    // an argument outside its parameter's bounds raises OutOfBoundsValue.
    Node* walk_fluent_reference(Node* expression) const override;
    // The constant's value for the evaluated arguments; none raises
    // InvalidParameterError, an argument out of bounds OutOfBoundsValue.
    Node* walk_constant_reference(Node* expression) const override;
    // Lifted input: InternalError.
    Node* walk_parameter_reference(Node* expression) const override;

private:
    const FluentIndexMap& indices_;
    const SearchState& state_;
};

// Whether a numeric constant lies within the bounds of an integer or rational
// type (integrality is not tested); any other type accepts every value.
bool check_domain(model::ExpressionFactory& factory, Node* value, std::shared_ptr<model::TypeBase> type);

}  // namespace velko
