/*
 * Computes, for a ground expression, the set of constants it can take when each fluent may hold
 * several values at once. Logical, comparison and arithmetic nodes combine the sets of their
 * operands, read through memoized_value, while fluent and constant references first expand their
 * arguments into concrete tuples and unite the values found for them. Truth values and table keys
 * are matched by node pointer, so operands, table entries and evaluator must share one
 * environment's expression factory. An empty set means that no value is possible, whereas an
 * expression kind that has no value here throws InvalidParameterError. The free functions at the
 * end ask whether an expression may be true and measure or grow a value-set table.
 */
#include "search/all_values_evaluator.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "core/error.h"
#include "core/numbers.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/printer.h"
#include "model/expressions/simplifier.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/parameter.h"
#include "search/expression_evaluator.h"

namespace velko {

namespace {

using ValueSet = std::unordered_set<Node*>;
using model::compare_numbers;
using model::ExpressionFactory;
using model::to_rational;

// PLUS and TIMES go through fold over any number of operands; MINUS and DIV are applied to exactly
// two, by walk_minus and walk_div.
enum class Op { PLUS, MINUS, TIMES, DIV };

// a op b as a constant: an integer when both are integers (division then
// truncates), a rational as soon as one of them is. The divisor is not 0.
Node* arithmetic(ExpressionFactory& f, Node* a, Node* b, Op op) {
    // Integers stay integers here, so 7 / 2 gives 3; with a rational 2 as divisor the code below
    // gives 7/2 instead. Operands must be numeric constants, as anything not rational is read as
    // an integer.
    if (!f.is_rational_constant(a) && !f.is_rational_constant(b)) {
        const integer& x = f.get_integer_constant(a);
        const integer& y = f.get_integer_constant(b);
        switch (op) {
            case Op::PLUS: return f.make_integer_constant(x + y);
            case Op::MINUS: return f.make_integer_constant(x - y);
            case Op::TIMES: return f.make_integer_constant(x * y);
            case Op::DIV: return f.make_integer_constant(x / y);
        }
    }
    const rational x = to_rational(f, a);
    const rational y = to_rational(f, b);
    switch (op) {
        case Op::PLUS: return f.make_rational_constant(x + y);
        case Op::MINUS: return f.make_rational_constant(x - y);
        case Op::TIMES: return f.make_rational_constant(x * y);
        case Op::DIV: return f.make_rational_constant(x / y);
    }
    // Reached only by an op outside the four enumerators, since both switches return for each of
    // them.
    throw InternalError("Unknown arithmetic operator");
}

// Folds a sum or a product over all operands, starting from its neutral
// element.
ValueSet fold(const AllValuesEvaluator& w, ExpressionFactory& f, Node* n, Op op) {
    // The neutral element is an integer so that a sum or product of integers alone stays an
    // integer; a rational 0 would turn the whole result rational. A node without children yields
    // just this element.
    ValueSet acc{f.make_integer_constant(integer(op == Op::PLUS ? 0 : 1))};
    for (Node* c : n->children()) {
        // For PLUS over {1, 2} and {10, 20}, acc goes from {0} to {1, 2} and then to {11, 12, 21,
        // 22}. Equal partial results collapse into one node, which keeps the set smaller than the
        // full product of operand sizes.
        const ValueSet& operand = w.memoized_value(c);
        ValueSet next;
        for (Node* s : acc) {
            for (Node* v : operand) next.insert(arithmetic(f, s, v, op));
        }
        // An empty operand leaves acc empty, and it stays empty for all later operands, so the
        // whole sum or product has no possible value.
        acc = std::move(next);
    }
    return acc;
}

// Applies `value(a, b)` to every pair of the operand sets, A outer and B
// inner, stopping once both truth values are present.
template <typename F>
ValueSet boolean_pairs(const AllValuesEvaluator& w, Node* n, F value) {
    // If either operand set is empty no pair is formed and the result is empty, not false. This
    // differs from walk_and, which answers false for an empty operand.
    ValueSet result;
    for (Node* a : w.memoized_value(n->child(0))) {
        for (Node* b : w.memoized_value(n->child(1))) {
            result.insert(value(a, b));
            // The callers' lambdas return only true_ or false_, so a set of two can grow no
            // further.
            if (result.size() == 2) return result;
        }
    }
    return result;
}

// Being noreturn lets the walk methods that only refuse their node end without returning a
// ValueSet.
[[noreturn]] void no_value(const std::string& message) { throw InvalidParameterError(message); }

}  // namespace

// true_ and false_ come from the same factory as the operand constants, which is what makes the
// pointer comparison in can_be_true valid.
AllValuesEvaluator::AllValuesEvaluator(Environment& env, const ValueSetTable& values)
    : ExpressionWalker(env),
      true_(env.get_expression_factory().make_boolean_constant(true)),
      false_(env.get_expression_factory().make_boolean_constant(false)),
      values_(values) {}

AllValuesEvaluator::~AllValuesEvaluator() = default;

// AND and OR are decided by the first operand that cannot take the
// non-absorbing value (an empty set included).
ValueSet AllValuesEvaluator::walk_and(Node* n) const {
    const ExpressionFactory& f = env_.get_expression_factory();
    // Stays true while no operand has shown a possible false. With no operands at all it is still
    // true at the end, so an empty conjunction gives {true}.
    bool only_true = true;
    for (Node* c : n->children()) {
        bool has_true = false;
        for (Node* v : memoized_value(c)) {
            if (f.get_boolean_constant(v)) {
                has_true = true;
            } else {
                only_true = false;
            }
        }
        // One operand that cannot be true settles the conjunction, whatever the remaining operands
        // hold: {true, false} and {false} gives {false}.
        if (!has_true) return {false_};
    }
    if (only_true) return {true_};
    // Each operand can be true, so the conjunction can be; at least one can also be false, so it
    // can be false too. No pairs need to be enumerated.
    return {true_, false_};
}

// Mirror image of walk_and with the truth values swapped: {true, false} or {true} gives {true},
// {true, false} or {false} gives both values, and no operands give {false}.
ValueSet AllValuesEvaluator::walk_or(Node* n) const {
    const ExpressionFactory& f = env_.get_expression_factory();
    bool only_false = true;
    for (Node* c : n->children()) {
        bool has_false = false;
        for (Node* v : memoized_value(c)) {
            if (f.get_boolean_constant(v)) {
                only_false = false;
            } else {
                has_false = true;
            }
        }
        // Also taken for an empty operand set, which therefore makes the disjunction true rather
        // than valueless.
        if (!has_false) return {true_};
    }
    if (only_false) return {false_};
    return {true_, false_};
}

// Negates value by value, so {true, false} maps onto itself and an empty set stays empty.
ValueSet AllValuesEvaluator::walk_not(Node* n) const {
    const ExpressionFactory& f = env_.get_expression_factory();
    ValueSet result;
    for (Node* v : memoized_value(n->child(0))) {
        result.insert(f.get_boolean_constant(v) ? false_ : true_);
    }
    return result;
}

// The conditional operator binds loosest, so the test is (not a) or b. For a in {true} and b in
// {true, false} the result holds both values; for a in {false} it is {true} with any non-empty b.
ValueSet AllValuesEvaluator::walk_imply(Node* n) const {
    const ExpressionFactory& f = env_.get_expression_factory();
    return boolean_pairs(*this, n, [&](Node* a, Node* b) {
        return !f.get_boolean_constant(a) || f.get_boolean_constant(b) ? true_ : false_;
    });
}

// Comparing pointers is enough because each truth value is represented by a single node.
ValueSet AllValuesEvaluator::walk_iff(Node* n) const {
    return boolean_pairs(*this, n, [&](Node* a, Node* b) { return a == b ? true_ : false_; });
}

ValueSet AllValuesEvaluator::walk_equals(Node* n) const {
    const ExpressionFactory& f = env_.get_expression_factory();
    return boolean_pairs(*this, n, [&](Node* a, Node* b) {
        if (a == b) return true_;
        // Different nodes can still be equal numbers when one is an integer and the other a
        // rational, as with 1 and 1.0. Only that mix needs a comparison by value; two different
        // nodes of the same kind are different values.
        const bool mixed = (f.is_integer_constant(a) && f.is_rational_constant(b)) ||
                           (f.is_rational_constant(a) && f.is_integer_constant(b));
        return mixed && to_rational(f, a) == to_rational(f, b) ? true_ : false_;
    });
}

// This and the next three differ only in the signs they accept: for a = b = 2 the sign is 0, which
// le and ge accept and lt and gt reject.
ValueSet AllValuesEvaluator::walk_lt(Node* n) const {
    return comparison(n, [](int sign) { return sign < 0; });
}

ValueSet AllValuesEvaluator::walk_le(Node* n) const {
    return comparison(n, [](int sign) { return sign <= 0; });
}

ValueSet AllValuesEvaluator::walk_gt(Node* n) const {
    return comparison(n, [](int sign) { return sign > 0; });
}

ValueSet AllValuesEvaluator::walk_ge(Node* n) const {
    return comparison(n, [](int sign) { return sign >= 0; });
}

// Takes a plain function pointer, so the lambdas passed in must capture nothing. For a in {1, 3}
// and b in {2} the signs are negative and positive, and "less than" gives both truth values.
ValueSet AllValuesEvaluator::comparison(Node* n, bool (*holds)(int)) const {
    const ExpressionFactory& f = env_.get_expression_factory();
    return boolean_pairs(*this, n, [&](Node* a, Node* b) { return holds(compare_numbers(f, a, b)) ? true_ : false_; });
}

ValueSet AllValuesEvaluator::walk_times(Node* n) const {
    return fold(*this, env_.get_expression_factory(), n, Op::TIMES);
}

ValueSet AllValuesEvaluator::walk_plus(Node* n) const {
    return fold(*this, env_.get_expression_factory(), n, Op::PLUS);
}

// {6} divided by {0, 2} gives {3}. When 0 is the only possible divisor the result is empty, and a
// comparison built on it is then empty as well.
ValueSet AllValuesEvaluator::walk_div(Node* n) const {
    ExpressionFactory& f = env_.get_expression_factory();
    ValueSet result;
    for (Node* a : memoized_value(n->child(0))) {
        for (Node* b : memoized_value(n->child(1))) {
            if (!f.is_zero(b)) result.insert(arithmetic(f, a, b, Op::DIV));
        }
    }
    return result;
}

ValueSet AllValuesEvaluator::walk_minus(Node* n) const {
    ExpressionFactory& f = env_.get_expression_factory();
    ValueSet result;
    for (Node* a : memoized_value(n->child(0))) {
        for (Node* b : memoized_value(n->child(1))) result.insert(arithmetic(f, a, b, Op::MINUS));
    }
    return result;
}

ValueSet AllValuesEvaluator::walk_sqrt(Node* n) const {
    ExpressionFactory& f = env_.get_expression_factory();
    // The precision is a literal number of digits; a negative one raises the
    // range error of the conversion.
    const auto digits = static_cast<unsigned long>(f.get_integer_constant(n->child(1)));
    // The roots are computed in double precision before rounding, so asking for more digits than a
    // double carries adds no accuracy. With 2 digits, the root of 2 becomes 1.41.
    ValueSet result;
    for (Node* v : memoized_value(n->child(0))) {
        const rational value = to_rational(f, v);
        if (value < rational(0)) continue;
        result.insert(f.make_rational_constant(round(rational(std::sqrt(static_cast<double>(value))), digits)));
    }
    return result;
}

// This and the following refusals throw instead of returning an empty set, because an empty set is
// a legitimate answer that can_be_true would quietly read as "not true".
ValueSet AllValuesEvaluator::walk_in(Node*) const { no_value("Trying to evaluate a set in expression"); }
ValueSet AllValuesEvaluator::walk_subset(Node*) const { no_value("Trying to evaluate a set subset expression"); }
ValueSet AllValuesEvaluator::walk_union(Node*) const { no_value("Trying to evaluate a set union expression"); }
ValueSet AllValuesEvaluator::walk_intersection(Node*) const {
    no_value("Trying to evaluate a set intersection expression");
}
ValueSet AllValuesEvaluator::walk_difference(Node*) const {
    no_value("Trying to evaluate a set difference expression");
}
ValueSet AllValuesEvaluator::walk_assign(Node*) const { no_value("Trying to evaluate an assign expression"); }
ValueSet AllValuesEvaluator::walk_increase(Node*) const { no_value("Trying to evaluate an increase expression"); }
ValueSet AllValuesEvaluator::walk_decrease(Node*) const { no_value("Trying to evaluate an decrease expression"); }
ValueSet AllValuesEvaluator::walk_in_assign(Node*) const { no_value("Trying to evaluate an in-assign expression"); }
ValueSet AllValuesEvaluator::walk_interval(Node*) const { no_value("Trying to evaluate an interval expression"); }
ValueSet AllValuesEvaluator::walk_temporal_expression(Node*) const {
    no_value("Trying to evaluate a temporal expression");
}
ValueSet AllValuesEvaluator::walk_start(Node*) const { no_value("Trying to evaluate a start expression"); }
ValueSet AllValuesEvaluator::walk_end(Node*) const { no_value("Trying to evaluate an end expression"); }
ValueSet AllValuesEvaluator::walk_duration(Node*) const { no_value("Trying to evaluate a duration expression"); }
ValueSet AllValuesEvaluator::walk_time(Node*) const { no_value("Trying to evaluate a #t expression"); }
ValueSet AllValuesEvaluator::walk_set_constant(Node*) const {
    no_value("Trying to evaluate a set constant expression");
}
ValueSet AllValuesEvaluator::walk_dot(Node*) const { no_value("Trying to evaluate a dot expression"); }
ValueSet AllValuesEvaluator::walk_forall(Node*) const { no_value("Trying to evaluate a forall expression"); }
ValueSet AllValuesEvaluator::walk_unresolved_symbol(Node*) const {
    no_value("Trying to evaluate an unresolved symbol expression");
}
ValueSet AllValuesEvaluator::walk_parameter_reference(Node*) const {
    no_value("Trying to evaluate a parameter reference");
}
ValueSet AllValuesEvaluator::walk_label_reference(Node*) const { no_value("Trying to evaluate a label expression"); }
ValueSet AllValuesEvaluator::walk_contains(Node*) const { no_value("Trying to evaluate a contains expression"); }
ValueSet AllValuesEvaluator::walk_action_status_is(Node*) const {
    no_value("Trying to evaluate an action status is expression");
}

// Constants and instance references are their own single value, returned as the same node so that
// pointer comparisons further up keep working.
ValueSet AllValuesEvaluator::walk_true(Node* n) const { return {n}; }
ValueSet AllValuesEvaluator::walk_false(Node* n) const { return {n}; }
ValueSet AllValuesEvaluator::walk_rational_constant(Node* n) const { return {n}; }
ValueSet AllValuesEvaluator::walk_integer_constant(Node* n) const { return {n}; }
ValueSet AllValuesEvaluator::walk_instance_reference(Node* n) const { return {n}; }

// The arguments may themselves have several values, so one reference can stand for several ground
// fluents. If the argument can be a or b, with {true} stored for a and {false} for b, the result
// is {true, false}.
ValueSet AllValuesEvaluator::walk_fluent_reference(Node* n) const {
    ExpressionFactory& f = env_.get_expression_factory();
    std::shared_ptr<model::FluentImpl> fluent = f.get_fluent_from_reference(n);
    if (n->num_children == 0) {
        auto it = values_.find(n);
        // Only an absent entry is an error; an entry with an empty set is returned as it is.
        if (it == values_.end()) no_value("Missing value for fluent: " + fluent->name());
        return it->second;
    }
    ValueSet result;
    for (const std::vector<Node*>& tuple : possible_arguments(*this, n->children(), fluent->parameters())) {
        // The tuple is usually the reference's own arguments.
        const bool own = std::equal(tuple.begin(), tuple.end(), n->children().begin());
        // Reusing n spares a factory call. Otherwise the rebuilt reference has to be the very node
        // used as key in the table, since the lookup is by node.
        Node* reference = own ? n : f.make_fluent_reference(fluent, tuple);
        auto it = values_.find(reference);
        // One missing tuple fails the whole evaluation, even if other tuples have values, so the
        // table must cover every combination the arguments can take within their parameter types.
        if (it == values_.end()) {
            InvalidParameterError e("Missing value for fluent function: ");
            e.stream() << print_expression{reference};
            throw e;
        }
        result.insert(it->second.begin(), it->second.end());
    }
    return result;
}

ValueSet AllValuesEvaluator::walk_constant_reference(Node* n) const {
    ExpressionFactory& f = env_.get_expression_factory();
    std::shared_ptr<model::ConstantImpl> constant = f.get_constant_from_reference(n);
    std::shared_ptr<model::FunctionValueImpl> table = constant->value();
    auto value_of = [&](const std::vector<Node*>& tuple) {
        // An explicit assignment for the tuple wins, then the table's default. A constant without
        // a table, or with neither of the two, raises the error below.
        Node* v = table ? table->assignment(tuple) : nullptr;
        if (v == nullptr && table) v = table->default_value();
        if (v == nullptr) no_value("Unknown value for constant: " + constant->name());
        return model::value_of_type(f, v, *constant->type());
    };
    if (n->num_children == 0) return {value_of({})};
    ValueSet result;
    // If pruning leaves an argument without values there are no tuples, so the result is empty and
    // no lookup can fail.
    for (const std::vector<Node*>& tuple : possible_arguments(*this, n->children(), constant->parameters())) {
        result.insert(value_of(tuple));
    }
    return result;
}

std::vector<std::vector<Node*>> possible_arguments(
    const AllValuesEvaluator& evaluator, std::span<Node* const> args,
    const std::vector<std::shared_ptr<model::ParameterImpl>>& parameters) {
    ExpressionFactory& f = evaluator.env_.get_expression_factory();
    // Most arguments are values already; their only tuple is the list itself.
    bool as_written = true;
    // Arguments and parameters are paired by index, so parameters must be at least as long as
    // args. The loop stops at the first argument that is not already its own single, in-range
    // value.
    for (std::size_t i = 0; i < args.size() && as_written; ++i) {
        const ValueSet& s = evaluator(args[i]);
        as_written = s.size() == 1 && *s.begin() == args[i] && check_domain(f, args[i], parameters[i]->type());
    }
    if (as_written) return {std::vector<Node*>(args.begin(), args.end())};
    std::vector<ValueSet> sets;
    sets.reserve(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        // A copy is needed because pruning erases elements, while the evaluator's memoised set
        // must stay whole for other uses of the same argument.
        ValueSet s = evaluator(args[i]);
        prune_impossible_values(f, s, parameters[i]->type());
        sets.push_back(std::move(s));
    }
    return cartesian_product(sets);
}

void prune_impossible_values(model::ExpressionFactory& factory, std::unordered_set<Node*>& values,
                             const std::shared_ptr<model::TypeBase>& type) {
    std::erase_if(values, [&](Node* v) { return !check_domain(factory, v, type); });
}

std::vector<std::vector<Node*>> cartesian_product(const std::vector<std::unordered_set<Node*>>& sets) {
    // The single empty tuple is the seed that each set extends; starting with no tuples would make
    // every product empty. For {a, b} and {c} the list goes from () to (a), (b) and then to (a,
    // c), (b, c).
    std::vector<std::vector<Node*>> tuples(1);
    for (const auto& set : sets) {
        std::vector<std::vector<Node*>> next;
        next.reserve(tuples.size() * set.size());
        for (const auto& tuple : tuples) {
            for (Node* v : set) {
                next.push_back(tuple);
                next.back().push_back(v);
            }
        }
        tuples = std::move(next);
    }
    return tuples;
}

bool can_be_true(AllValuesEvaluator& evaluator, Node* expression) {
    const std::unordered_set<Node*>& values = evaluator(expression);
    // A boolean expression with two possible values must have true among them, so there is no need
    // to search. An empty set falls through to the next line and gives false.
    if (values.size() > 1) return true;
    return values.size() == 1 && *values.begin() == evaluator.true_constant();
}

// Entries with an empty set count as 0. Because add_value_sets never removes anything, comparing
// this count before and after it tells whether a new value was added.
std::size_t count_value_pairs(const ValueSetTable& values) {
    std::size_t n = 0;
    for (const auto& [reference, set] : values) n += set.size();
    return n;
}

void add_value_sets(ValueSetTable& to, const ValueSetTable& from) {
    // Indexing creates a missing entry, even when the source set is empty. Such a fluent then
    // evaluates to an empty set instead of raising the missing-value error.
    for (const auto& [reference, set] : from) to[reference].insert(set.begin(), set.end());
}

}  // namespace velko
