// Negation normal form of boolean conditions: negations end up directly
// above atoms, and conjunction and disjunction are the only connectives left
// (implications, equivalences and boolean equalities are expanded).
//
// ToNNF holds nothing but the environment reference; make one on the stack,
// convert any number of conditions, drop it. It keeps no memo: a shared
// subexpression is converted once per path reaching it, and interning makes
// equal results one node. Results are nodes of the environment's store and
// live as long as the environment.
#pragma once

#include <cstddef>

#include "model/env_object.h"

namespace velko {
struct Node;
}

namespace velko::model {

class ToNNF : public EnvObject {
public:
    // The conversion recurses once per nesting level (negations are peeled
    // in place, costing nothing). Deeper input is refused with an
    // InternalError instead of running the stack out: the bound is that of
    // the printer, far beyond what n-ary connectives let real conditions
    // reach, and small enough for a modest thread stack under sanitizers.
    static constexpr std::size_t kMaxDepth = 4000;

    explicit ToNNF(Environment& env);

    // The negation normal form of `expression`.
    Node* operator()(Node* expression) const;

    // A formula equivalent to `expression` when `positive`, to its negation
    // otherwise, in negation normal form.
    Node* recursive_conversion(Node* expression, bool positive) const;

private:
    Node* convert(Node* expression, bool positive, std::size_t depth) const;
};

}  // namespace velko::model
