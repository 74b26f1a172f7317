// ExpressionEvaluatorFromMap: the evaluation of expression_evaluator.h over a
// plain map from ground fluent reference to value node instead of a search
// state, for relaxed states. Arguments are not checked against their
// parameters' bounds. The map is held by reference and must hold every
// ground reference the evaluation reaches; the evaluator memoises like the
// state-based one and is bound to one map.
#pragma once

#include <unordered_map>

#include "model/expressions/simplifier.h"

namespace velko {

class ExpressionEvaluatorFromMap : public model::ExpressionSimplifier {
public:
    ExpressionEvaluatorFromMap(Environment& env, const std::unordered_map<Node*, Node*>& values);
    ~ExpressionEvaluatorFromMap() override;

    Node* walk_unresolved_symbol(Node* expression) const override;
    // A reference missing from the map raises InternalError.
    Node* walk_fluent_reference(Node* expression) const override;
    Node* walk_constant_reference(Node* expression) const override;
    Node* walk_parameter_reference(Node* expression) const override;

private:
    const std::unordered_map<Node*, Node*>& values_;
};

}  // namespace velko
