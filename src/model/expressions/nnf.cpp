#include "model/expressions/nnf.h"

#include <vector>

#include "core/error.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/fluent.h"
#include "model/types.h"

namespace velko::model {

namespace {

// Only the first operand decides whether an equality is one between
// booleans; an equality with anything else in front stays an atom.
bool is_boolean_equality(ExpressionFactory& f, Node* equality) {
    Node* a = equality->child(0);
    if (f.is_boolean_constant(a)) return true;
    if (f.is_fluent_reference(a)) return f.get_fluent_from_reference(a)->type()->is_boolean();
    if (f.is_constant_reference(a)) return f.get_constant_from_reference(a)->type()->is_boolean();
    return false;
}

// Kept out of line: the error object is large, and inlined it would sit in
// every frame of the recursion.
[[noreturn]] __attribute__((noinline)) void throw_too_deep() {
    InternalError e("");
    e.stream() << "Expression nested deeper than " << ToNNF::kMaxDepth
               << " levels cannot be put in negation normal form";
    throw e;
}

}  // namespace

ToNNF::ToNNF(Environment& env) : EnvObject(env) {}

Node* ToNNF::operator()(Node* expression) const { return convert(expression, true, 0); }

Node* ToNNF::recursive_conversion(Node* expression, bool positive) const {
    return convert(expression, positive, 0);
}

Node* ToNNF::convert(Node* node, bool positive, std::size_t depth) const {
    if (depth >= kMaxDepth) throw_too_deep();
    ExpressionFactory& f = env_.get_expression_factory();
    // Stacked negations only flip the polarity; they cost no recursion.
    while (f.is_not(node)) {
        node = node->child(0);
        positive = !positive;
    }
    const std::size_t next = depth + 1;

    if (f.is_and(node) || f.is_or(node)) {
        std::vector<Node*> operands;
        operands.reserve(node->num_children);
        for (Node* c : node->children()) operands.push_back(convert(c, positive, next));
        // De Morgan: a negated conjunction is the disjunction of the negated
        // operands, and the other way round.
        return f.is_and(node) == positive ? f.make_and(operands) : f.make_or(operands);
    }
    if (f.is_imply(node)) {
        Node* a = convert(node->child(0), !positive, next);
        Node* b = convert(node->child(1), positive, next);
        return positive ? f.make_or(a, b) : f.make_and(a, b);
    }
    if (f.is_iff(node) || (f.is_equals(node) && is_boolean_equality(f, node))) {
        // Each conjunction is made before the next one's operands are
        // converted, so nodes are created in the order the formula reads.
        Node* a = node->child(0);
        Node* b = node->child(1);
        Node* a1 = convert(a, true, next);
        Node* b1 = convert(b, positive, next);
        Node* first = f.make_and(a1, b1);
        Node* a2 = convert(a, false, next);
        Node* b2 = convert(b, !positive, next);
        Node* second = f.make_and(a2, b2);
        return f.make_or(first, second);
    }
    return positive ? node : f.make_not(node);
}

}  // namespace velko::model
