// FormulaWalker<T>: computes one value of type T per SMT term, bottom-up,
// with an explicit stack (the depth of a term never costs machine stack),
// remembering every term's value in a memo keyed by the term.
//
// Lifetime of the memo: it only grows, for as long as the walker lives; there
// is no way to clear it. A subterm shared by many formulas, or met again in a
// later walk, is computed once per walker. A walker must not outlive the
// factory whose terms it walks.
//
// A walker is for one thread at a time: its const operations fill the memo.
#pragma once

#include <utility>

#include "core/error.h"
#include "model/env_object.h"
#include "model/expressions/node.h"
#include "model/expressions/post_order_walk.h"
#include "smt/formula_payload.h"

namespace velko::smt {

template <typename T>
class FormulaWalker : public EnvObject {
public:
    explicit FormulaWalker(Environment& env) : EnvObject(env) {}
    ~FormulaWalker() override = default;

    // Walks the term rooted at root and returns its memoised value. The
    // reference stays valid as long as the walker.
    virtual const T& operator()(Node* root) const;

    // One operation per kind, called once per term and only after every
    // child of the term has a memoised value (read with memoized_value).
    virtual T walk_and(Node* n) const = 0;
    virtual T walk_or(Node* n) const = 0;
    virtual T walk_not(Node* n) const = 0;
    virtual T walk_imply(Node* n) const = 0;
    virtual T walk_iff(Node* n) const = 0;
    virtual T walk_equals(Node* n) const = 0;
    virtual T walk_lt(Node* n) const = 0;
    virtual T walk_le(Node* n) const = 0;
    virtual T walk_gt(Node* n) const = 0;
    virtual T walk_ge(Node* n) const = 0;
    virtual T walk_times(Node* n) const = 0;
    virtual T walk_plus(Node* n) const = 0;
    virtual T walk_div(Node* n) const = 0;
    virtual T walk_minus(Node* n) const = 0;
    virtual T walk_ite(Node* n) const = 0;
    virtual T walk_true(Node* n) const = 0;
    virtual T walk_false(Node* n) const = 0;
    virtual T walk_rational_constant(Node* n) const = 0;
    virtual T walk_integer_constant(Node* n) const = 0;
    virtual T walk_variable(Node* n) const = 0;
    virtual T walk_function_application(Node* n) const = 0;

    // The value of a term already walked; InternalError for any other term.
    virtual const T& memoized_value(Node* n) const;
    // Runs the walk operation of n's kind and memoises its result. A walk
    // operation that raises leaves n (and so its ancestors) unmemoised.
    virtual void evaluate_and_cache_formula(Node* n) const;
    // Stores value for n unless n has one already (then the first stays).
    virtual void do_memoize_value(Node* n, T value) const { memo_.try_emplace(n, std::move(value)); }
    virtual bool is_memoized(Node* n) const { return memo_.find(n) != memo_.end(); }

protected:
    mutable NodeMap<T> memo_;

private:
    T dispatch(Node* n) const;
};

template <typename T>
const T& FormulaWalker<T>::operator()(Node* root) const {
    post_order_walk(
        root, [this](Node* n) { return is_memoized(n); }, [this](Node* n) { evaluate_and_cache_formula(n); });
    return memoized_value(root);
}

template <typename T>
const T& FormulaWalker<T>::memoized_value(Node* n) const {
    auto it = memo_.find(n);
    if (it == memo_.end()) {
        throw InternalError("Unexplored formula queried to 'memoized_value'");
    }
    return it->second;
}

template <typename T>
void FormulaWalker<T>::evaluate_and_cache_formula(Node* n) const {
    do_memoize_value(n, dispatch(n));
}

template <typename T>
T FormulaWalker<T>::dispatch(Node* n) const {
    using K = FormulaOperatorKind;
    switch (const K kind = formula_kind(n)) {
        case K::AND: return walk_and(n);
        case K::OR: return walk_or(n);
        case K::NOT: return walk_not(n);
        case K::IMPLY: return walk_imply(n);
        case K::EQUALS: return walk_equals(n);
        case K::IFF: return walk_iff(n);
        case K::LT: return walk_lt(n);
        case K::LE: return walk_le(n);
        case K::GT: return walk_gt(n);
        case K::GE: return walk_ge(n);
        case K::TIMES: return walk_times(n);
        case K::PLUS: return walk_plus(n);
        case K::DIV: return walk_div(n);
        case K::MINUS: return walk_minus(n);
        case K::ITE: return walk_ite(n);
        case K::SMT_TRUE: return walk_true(n);
        case K::SMT_FALSE: return walk_false(n);
        case K::RATIONAL_CONSTANT: return walk_rational_constant(n);
        case K::INTEGER_CONSTANT: return walk_integer_constant(n);
        case K::VARIABLE: return walk_variable(n);
        case K::FUNCTION_APPLICATION: return walk_function_application(n);
        default: {
            // Streaming the kind raises the kind printer's own error for a
            // number outside the kinds.
            InternalError e(
                "Unknown node type encountered in SMT formula  walking (bug in walker.template). "
                "The node type is: ");
            e.stream() << kind;
            throw e;
        }
    }
}

}  // namespace velko::smt
