/*
 * Answers by combining a node's own kind with the memoized answers of its children, so a match
 * anywhere below travels up to the root.
 */
#include "model/expressions/contains.h"

namespace velko::model {

CheckContainsWalker::CheckContainsWalker(Environment& env, ExpressionOperatorKind kind)
    : ExpressionWalker<bool>(env), kind_(kind) {}

CheckContainsWalker::~CheckContainsWalker() = default;

bool CheckContainsWalker::inner(Node* n) const {
    if (expression_kind(n) == kind_) return true;
    for (Node* c : n->children()) {
        if (memoized_value(c)) return true;
    }
    return false;
}

}  // namespace velko::model
