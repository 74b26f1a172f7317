// Constant folding of model expressions. ExpressionSimplifier evaluates every
// operator whose operands have become constants, drops neutral operands of
// conjunctions, disjunctions, products and sums, and replaces a constant
// reference by its value where the constant's table defines one. Compilers
// run it on what they produce, and the planners' state evaluators derive
// from it: they put values in place of references and let these rules do
// the arithmetic and logic, so this is the hot path of state evaluation.
//
// Numbers stay exact. The kind of a folded number follows fixed rules: sums,
// differences, products and quotients of integers stay integers, anything
// touched by a rational is a rational (see the .cpp for the details of each
// kind).
//
// Two rules for division. A value of the model divides two integers as
// integers (`7/2` is 3). A time is a point on the rational line and a
// duration a length on it, so wherever an expression is a time or a duration
// every division is exact (`start + 1/2` is half a unit in, `duration := 1/3`
// lasts a third). The times of actions and problems are made exact once,
// where they are made (exact_times in time_simplifier.h), so no division
// between integers is left in them whatever is substituted later. An
// expression simplified on its own is read as a time from where it stands:
// the bounds of an interval, a containment, a sum or difference with the
// start or end anchor, and a comparison or assignment with the duration
// anchor.
//
// Lifetime: a rewriting walker (see ExpressionIdentity). Its memo keeps the
// result of every node walked until clear_memoization() or destruction; the
// nodes it makes belong to the environment.
#pragma once

#include "core/error.h"
#include "core/numbers.h"
#include "model/expressions/identity.h"

namespace velko::model {

// A division whose divisor is 0 where it is folded or evaluated: "(4 / z)
// divides by zero", the division as it was walked. What a problem writes
// with numbers, constants and static values is refused before this, naming
// the action (action_times.h); a divisor only a state makes 0 raises this
// where the state is evaluated, and the planners and the validator take the
// step as not applicable there.
class DivisionByZero : public InvalidParameterError {
public:
    explicit DivisionByZero(Node* division);
};

class ExpressionFactory;
class TypeBase;

// The value a fluent or constant of `type` holds when given `value`: a whole
// number given to a real is the equal rational, so that dividing it is exact
// and a state holds one node per value; any other value is kept as it is.
// Every place that stores or reads a fluent's or a constant's value goes
// through it.
Node* value_of_type(ExpressionFactory& f, Node* value, const TypeBase& type);

// Whether `n` is an integer or a rational constant.
bool is_numeric_constant(const ExpressionFactory& f, Node* n);

// The exact value of a numeric constant. Anything that is not a rational
// constant goes through get_integer_constant, so any other node raises its
// InvalidParameterError "An integer constant was expected".
rational to_rational(const ExpressionFactory& f, Node* n);

// Sign of a - b for two numeric constants; integers are compared as
// integers, and an integer meeting a rational is converted exactly. Any
// other node raises the reader error of to_rational.
int compare_numbers(const ExpressionFactory& f, Node* a, Node* b);

class ExpressionSimplifier : public ExpressionIdentity {
public:
    // A square root is computed on doubles: a double's exact value never has
    // more than 1074 decimal places, so more digits cannot change a result
    // and only cost time (10^digits is built digit by digit).
    static constexpr unsigned long kMaxSqrtDigits = 1074;

    explicit ExpressionSimplifier(Environment& env);
    ~ExpressionSimplifier() override;

    Node* walk_and(Node* expression) const override;
    Node* walk_or(Node* expression) const override;
    Node* walk_not(Node* expression) const override;
    Node* walk_imply(Node* expression) const override;
    Node* walk_iff(Node* expression) const override;
    Node* walk_equals(Node* expression) const override;
    Node* walk_lt(Node* expression) const override;
    Node* walk_le(Node* expression) const override;
    Node* walk_gt(Node* expression) const override;
    Node* walk_ge(Node* expression) const override;
    Node* walk_times(Node* expression) const override;
    Node* walk_plus(Node* expression) const override;
    Node* walk_div(Node* expression) const override;
    Node* walk_minus(Node* expression) const override;
    Node* walk_sqrt(Node* expression) const override;
    Node* walk_constant_reference(Node* expression) const override;

    void clear_memoization() const override;

protected:
    // For TimeSimplifier: a walker that takes every expression as a time.
    ExpressionSimplifier(Environment& env, bool everything_is_a_time);

    // Times are walked again, by the same walker (so a subclass's values for
    // fluents and anchors still apply), with exact division and a memo of
    // their own: one node may be both a value and a time, as `1/2` is in
    // `[start + 1/2] x := 1/2`.
    void evaluate_and_cache_expression(Node* n) const override;

private:
    Node* walk_and_or(Node* expression, bool is_and) const;
    Node* walk_times_plus(Node* expression, bool is_times) const;
    // Folds LT, LE, GT and GE: `holds` tells, from the sign of a - b,
    // whether the comparison is true.
    Node* walk_comparison(Node* expression, bool (*holds)(int)) const;
    Node* time_value(Node* time) const;

    // True while a time is walked (always, for a TimeSimplifier).
    mutable bool exact_division_ = false;
    // The memo of the other mode, swapped in while a time is walked.
    mutable NodeMap<Node*> other_memo_;
};

}  // namespace velko::model
