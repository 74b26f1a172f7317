// The walker framework: ExpressionWalker<T> computes one value of type T per
// model expression node (a type, a rewritten node, a flag, a set of nodes,
// ...). A concrete walker defines one walk_<kind> operation per kind; the
// template walks the expression bottom-up with an explicit stack, so the depth
// of an expression never costs machine stack, and remembers every node's
// value in a memo keyed by node pointer (hashed by id).
//
// Lifetime of the memo: it grows with every walk and is emptied only by
// clear_memoization() or the walker's destruction, so a subexpression shared
// by many parents, or met again in a later walk, is computed once per walker.
// Memoised node pointers stay valid because nodes live as long as the
// environment; a walker must not outlive the environment it walks for.
//
// A walker is for one thread at a time: its const operations fill the memo.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/error.h"
#include "model/env_object.h"
#include "model/expressions/expression_payload.h"
#include "model/expressions/node.h"
#include "model/expressions/post_order_walk.h"
#include "model/expressions/printer.h"

namespace velko::model {

template <typename T>
class ExpressionWalker : public EnvObject {
public:
    explicit ExpressionWalker(Environment& env) : EnvObject(env) {}
    ~ExpressionWalker() override = default;

    // Walks the expression rooted at root and returns the root's memoised
    // value. The reference stays valid until the memo is cleared or the
    // walker destroyed. The stack is local to the call, so a walk operation
    // may start a nested walk on the same walker.
    virtual const T& operator()(Node* root) const;
    // Forgets (and destroys) every memoised value.
    virtual void clear_memoization() const { memo_.clear(); }

    // One operation per kind, called once per node and only after every
    // child of the node has a memoised value (read with memoized_value).
    // The order is the order in which every walker of the system lists them.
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
    virtual T walk_sqrt(Node* n) const = 0;
    virtual T walk_in(Node* n) const = 0;
    virtual T walk_subset(Node* n) const = 0;
    virtual T walk_union(Node* n) const = 0;
    virtual T walk_intersection(Node* n) const = 0;
    virtual T walk_difference(Node* n) const = 0;
    virtual T walk_assign(Node* n) const = 0;
    virtual T walk_increase(Node* n) const = 0;
    virtual T walk_decrease(Node* n) const = 0;
    virtual T walk_in_assign(Node* n) const = 0;
    virtual T walk_interval(Node* n) const = 0;
    virtual T walk_temporal_expression(Node* n) const = 0;
    virtual T walk_start(Node* n) const = 0;
    virtual T walk_end(Node* n) const = 0;
    virtual T walk_duration(Node* n) const = 0;
    virtual T walk_time(Node* n) const = 0;
    virtual T walk_true(Node* n) const = 0;
    virtual T walk_false(Node* n) const = 0;
    virtual T walk_rational_constant(Node* n) const = 0;
    virtual T walk_set_constant(Node* n) const = 0;
    virtual T walk_integer_constant(Node* n) const = 0;
    virtual T walk_dot(Node* n) const = 0;
    virtual T walk_forall(Node* n) const = 0;
    virtual T walk_unresolved_symbol(Node* n) const = 0;
    virtual T walk_fluent_reference(Node* n) const = 0;
    virtual T walk_constant_reference(Node* n) const = 0;
    virtual T walk_parameter_reference(Node* n) const = 0;
    virtual T walk_instance_reference(Node* n) const = 0;
    virtual T walk_label_reference(Node* n) const = 0;
    virtual T walk_contains(Node* n) const = 0;
    virtual T walk_action_status_is(Node* n) const = 0;

    // The value of a node already walked; InternalError for any other node.
    virtual const T& memoized_value(Node* n) const;
    // Runs the walk operation of n's kind and memoises its result.
    virtual void evaluate_and_cache_expression(Node* n) const;
    // Stores value for n unless n has one already (then the first stays).
    virtual void do_memoize_value(Node* n, T value) const { memo_.try_emplace(n, std::move(value)); }
    virtual bool is_memoized(Node* n) const { return memo_.find(n) != memo_.end(); }

protected:
    mutable NodeMap<T> memo_;

private:
    // The walk operation of n's kind (numbered as ExpressionOperatorKind).
    T dispatch(Node* n) const;
};

template <typename T>
const T& ExpressionWalker<T>::operator()(Node* root) const {
    post_order_walk(
        root, [this](Node* n) { return is_memoized(n); }, [this](Node* n) { evaluate_and_cache_expression(n); });
    return memoized_value(root);
}

template <typename T>
const T& ExpressionWalker<T>::memoized_value(Node* n) const {
    auto it = memo_.find(n);
    if (it == memo_.end()) {
        InternalError e("Unexplored expression queried to 'memoized_value': ");
        e.stream() << print_expression{n};
        throw e;
    }
    return it->second;
}

template <typename T>
void ExpressionWalker<T>::evaluate_and_cache_expression(Node* n) const {
    do_memoize_value(n, dispatch(n));
}

template <typename T>
T ExpressionWalker<T>::dispatch(Node* n) const {
    using K = ExpressionOperatorKind;
    switch (expression_kind(n)) {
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
        case K::SQRT: return walk_sqrt(n);
        case K::ASSIGN: return walk_assign(n);
        case K::INCREASE: return walk_increase(n);
        case K::DECREASE: return walk_decrease(n);
        case K::IN_ASSIGN: return walk_in_assign(n);
        case K::INTERVAL: return walk_interval(n);
        case K::TEMPORAL_EXPRESSION: return walk_temporal_expression(n);
        case K::START: return walk_start(n);
        case K::END: return walk_end(n);
        case K::DURATION: return walk_duration(n);
        case K::TIME: return walk_time(n);
        case K::DOT: return walk_dot(n);
        case K::TRUE: return walk_true(n);
        case K::FALSE: return walk_false(n);
        case K::RATIONAL_CONSTANT: return walk_rational_constant(n);
        case K::INTEGER_CONSTANT: return walk_integer_constant(n);
        case K::UNRESOLVED_SYMBOL: return walk_unresolved_symbol(n);
        case K::FLUENT_REFERENCE: return walk_fluent_reference(n);
        case K::CONSTANT_REFERENCE: return walk_constant_reference(n);
        case K::PARAMETER_REFERENCE: return walk_parameter_reference(n);
        case K::INSTANCE_REFERENCE: return walk_instance_reference(n);
        case K::LABEL_REFERENCE: return walk_label_reference(n);
        case K::ACTION_STATUS_IS: return walk_action_status_is(n);
        case K::CONTAINS: return walk_contains(n);
        case K::IN: return walk_in(n);
        case K::SUBSET: return walk_subset(n);
        case K::UNION: return walk_union(n);
        case K::INTERSECTION: return walk_intersection(n);
        case K::DIFFERENCE: return walk_difference(n);
        case K::SET_CONSTANT: return walk_set_constant(n);
        case K::FORALL: return walk_forall(n);
        default:
            throw InternalError("Unknown node type encountered in walking (bug in expression_walker.template)");
    }
}

}  // namespace velko::model
