// Evaluation of ground expressions in a search state and over a value map:
// references resolved through evaluated arguments, constants read from their
// tables, bounds of arguments, the errors of lifted or incomplete input, and
// the bounds test itself.
#include "search/expression_evaluator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/function_value.h"
#include "search/expression_evaluator_from_map.h"
#include "search_test_util.h"

namespace velko {
namespace {

using search_testing::error_text;
using search_testing::text;

// Evaluates ground expressions against known fluent values and checks both the constant that comes
// back and the error raised when no value can be found. The fixture declares fluents and
// constants, and SetUp fills a SearchState through the index map that the evaluator later reads
// with it. The evaluate helper runs one expression through a new ExpressionEvaluator; a further
// test gives ExpressionEvaluatorFromMap a plain node map instead, where arguments are not tested
// against their bounds. The last test exercises check_domain directly.
class ExpressionEvaluatorTest : public search_testing::SearchTest {
protected:
    // Declared ahead of bounded and level because members are initialised in declaration order and
    // both take this type for their parameter.
    std::shared_ptr<model::IntegerTypeBase> zero_to_five = mf.make_integer_type(0, 5);
    // f(x: T): integer; g: T; bounded(i: [0, 5]): integer.
    std::shared_ptr<model::FluentImpl> f = mf.make_fluent("f", integers, {}, {param("x", t)});
    std::shared_ptr<model::FluentImpl> g = mf.make_fluent("g", t, {}, {});
    std::shared_ptr<model::FluentImpl> bounded = mf.make_fluent("bounded", integers, {}, {param("i", zero_to_five)});
    // k = 7 (default only); cost(x: T) with cost(o1) = 2 and no default;
    // level(i: [0, 5]) = 1 by default; unset has no table at all.
    std::shared_ptr<model::ConstantImpl> k =
        mf.make_constant("k", integers, {}, {}, {{"", std::make_shared<model::FunctionValueImpl>(num(7))}});
    // Leaving out o2 and a default makes cost(o2) a lookup that must fail, while level answers for
    // an argument inside its bounds through its default.
    std::shared_ptr<model::ConstantImpl> cost =
        mf.make_constant("cost", integers, {}, {param("x", t)}, {{"", table({{ref(o1), num(2)}})}});
    std::shared_ptr<model::ConstantImpl> level = mf.make_constant(
        "level", integers, {}, {param("i", zero_to_five)}, {{"", std::make_shared<model::FunctionValueImpl>(num(1))}});
    std::shared_ptr<model::ConstantImpl> unset = mf.make_constant("unset", integers, {}, {}, {});

    FluentIndexMap indices;
    SearchState state{0, 1};

    void SetUp() override {
        const std::vector<std::pair<Node*, Node*>> values = {
            {ref(p), yes()},          {ref(q), no()},          {ref(n), num(3)},
            {ref(loc), ref(o1)},      {ref(g), ref(o1)},       {ref(at, {ref(o1)}), yes()},
            {ref(at, {ref(o2)}), no()}, {ref(f, {ref(o1)}), num(3)}, {ref(f, {ref(o2)}), num(5)},
            {ref(bounded, {num(5)}), num(50)},
        };
        state = SearchState(values.size() + 1, 1);  // the last slot stays unset: c
        for (std::size_t i = 0; i < values.size(); ++i) indices.emplace(values[i].first, i);
        // An index without a value is what the evaluator reports as uninitialized; a reference
        // with no index, such as bounded(4), is reported as unexpected. With ten values above, c
        // takes slot 10 of 11.
        indices.emplace(ref(c), values.size());
        // set_value finds the slot through indices, so the map must hold these references before
        // their values are stored.
        for (const auto& [reference, value] : values) state.set_value(indices, reference, value);
    }

    std::shared_ptr<model::FunctionValueImpl> table(const std::vector<std::pair<Node*, Node*>>& entries) {
        auto t = std::make_shared<model::FunctionValueImpl>();
        for (const auto& [argument, value] : entries) t->add_assignment({argument}, value);
        return t;
    }
    Node* cref(const std::shared_ptr<model::ConstantImpl>& constant, const std::vector<Node*>& args = {}) {
        return ef.make_constant_reference(constant, args);
    }
    Node* evaluate(Node* e) {
        // A new evaluator per call keeps the results or the error of one expression from reaching
        // the next.
        ExpressionEvaluator evaluator(env, indices, state);
        return evaluator(e);
    }
};

TEST_F(ExpressionEvaluatorTest, GroundExpressionsEvaluateToInternedConstants) {
    struct Case {
        Node* expression;
        Node* value;
    };
    // In f(g), g holds o1 and f(o1) holds 3. In the quotients, 5 * 3 = 15 gives 7 and then 3; (0 -
    // 7) / 2 gives -3, and (-3 - 1) / 3 gives -1, where rounding down would give -4 and -2.
    const Case cases[] = {
        {ef.make_and(ref(p), ef.make_not(ref(q))), yes()},
        {ef.make_gt(ef.make_plus(ref(n), num(1)), num(3)), yes()},
        {ef.make_equals(ef.make_times(ref(n), num(2)), num(6)), yes()},
        {ef.make_plus(ref(n), num(1)), num(4)},
        {ef.make_equals(ref(loc), ref(o1)), yes()},
        {ef.make_equals(ref(loc), ref(o2)), no()},
        // The argument is evaluated first, then the ground reference read.
        {ref(f, {ref(g)}), num(3)},
        {ref(at, {ref(loc)}), yes()},
        {ref(f, {ref(o2)}), num(5)},
        {ref(bounded, {ef.make_plus(num(2), num(3))}), num(50)},
        {cref(k), num(7)},
        {cref(cost, {ref(g)}), num(2)},
        {cref(level, {num(4)}), num(1)},
        {ef.make_lt(cref(k), ref(f, {ref(o2)})), no()},
        // A quotient of integer values is an integer constant, truncated
        // toward zero, and so is that quotient divided again: 15, 7, 3.
        {ef.make_div(ef.make_times(ref(f, {ref(o2)}), num(3)), num(2)), num(7)},
        {ef.make_div(ef.make_div(ef.make_times(ref(f, {ref(o2)}), num(3)), num(2)), num(2)), num(3)},
        {ef.make_div(ef.make_minus(num(0), cref(k)), num(2)), num(-3)},
        {ef.make_div(ef.make_minus(ef.make_div(ef.make_minus(num(0), cref(k)), num(2)), num(1)), ref(n)), num(-1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text(c.expression));
        // Pointers are compared, so the result must be the interned node itself and not merely a
        // node of equal value.
        EXPECT_EQ(evaluate(c.expression), c.value);
    }
}

TEST_F(ExpressionEvaluatorTest, IncompleteOrLiftedInputRaises) {
    auto x = param("x", t);
    struct Case {
        Node* expression;
        std::string error;
    };
    // The bounds test comes before the lookup: bounded(6) has no index either, yet the bounds
    // error is the one raised, and level(6) is refused although its default would supply 1. The
    // argument 0 - 1 is evaluated to -1 before it is tested.
    const Case cases[] = {
        {ref(bounded, {num(6)}), "OutOfBoundsValue: "},
        {ref(bounded, {ef.make_minus(num(0), num(1))}), "OutOfBoundsValue: "},
        {cref(level, {num(6)}), "OutOfBoundsValue: "},
        {cref(unset), "InvalidParameterError: Found uninitialized constant in the model: unset"},
        {cref(cost, {ref(o2)}), "InvalidParameterError: Found uninitialized constant in the model: cost(o2)"},
        {ef.make_and(ref(p), ref(c)), "InternalError: Found an uninitialized fluent: c"},
        {ref(bounded, {num(4)}), "InternalError: Found an unexpected fluent: bounded(4)"},
        {ef.make_parameter_reference(x), "InternalError: Found a parameter reference while FTP planning!"},
        {ef.make_unresolved_symbol("u", {}), "InternalError: Found an unresolved symbol while planning!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text(c.expression));
        EXPECT_EQ(error_text([&] { evaluate(c.expression); }), c.error);
    }
}

TEST_F(ExpressionEvaluatorTest, MapEvaluatorReadsTheMapWithoutBoundsTests) {
    // bounded(6) and level(9) use arguments beyond [0, 5]; here the first is read from the map and
    // the second falls to its default.
    const std::unordered_map<Node*, Node*> values = {
        {ref(g), ref(o2)}, {ref(f, {ref(o2)}), num(8)}, {ref(bounded, {num(6)}), num(60)}, {ref(p), yes()}};
    ExpressionEvaluatorFromMap evaluator(env, values);
    // g evaluates to o2 in this map, so f(g) reads f(o2) = 8; the values of the fixture state play
    // no part.
    EXPECT_EQ(evaluator(ref(f, {ref(g)})), num(8));
    EXPECT_EQ(evaluator(ref(bounded, {num(6)})), num(60));
    EXPECT_EQ(evaluator(ef.make_and(ref(p), ef.make_equals(cref(cost, {ref(o1)}), num(2)))), yes());
    EXPECT_EQ(evaluator(cref(level, {num(9)})), num(1));

    auto x = param("x", t);
    struct Case {
        Node* expression;
        std::string error;
    };
    // A map has no slot that could be left unset, so an absent reference such as f(o1) is reported
    // as unexpected.
    const Case cases[] = {
        {ref(f, {ref(o1)}), "InternalError: Found an unexpected fluent: f(o1)"},
        {cref(unset), "InvalidParameterError: Found uninitialized constant in the model: unset"},
        {ef.make_parameter_reference(x), "InternalError: Found a parameter reference while FTP planning!"},
        {ef.make_unresolved_symbol("u", {}), "InternalError: Found an unresolved symbol while planning!"},
    };
    for (const Case& c : cases) {
        ExpressionEvaluatorFromMap fresh(env, values);
        EXPECT_EQ(error_text([&] { fresh(c.expression); }), c.error);
    }
}

TEST_F(ExpressionEvaluatorTest, DomainCheckComparesWithTheBoundsOfNumericTypesOnly) {
    auto rational_range = mf.make_rational_type(rational(0), rational(11, 2));
    // Bounded on one side: -1 falls outside and 1000 inside.
    auto at_least_zero = mf.make_integer_type(integer(0), true);
    Node* five_halves = ef.make_rational_constant(rational(5, 2));
    struct Case {
        Node* value;
        std::shared_ptr<model::TypeBase> type;
        bool inside;
    };
    // Both bounds belong to the range: 0 and 5 pass for [0, 5], and 11/2 passes for [0, 11/2] but
    // is too large for [0, 5]. A value is not matched against the kind of type, so a number passes
    // for boolean and true for T; a positive answer says nothing about type agreement.
    const Case cases[] = {
        {num(0), zero_to_five, true},
        {num(5), zero_to_five, true},
        {num(6), zero_to_five, false},
        {num(-1), zero_to_five, false},
        // Integrality is not tested.
        {five_halves, zero_to_five, true},
        {ef.make_rational_constant(rational(11, 2)), zero_to_five, false},
        {num(6), rational_range, false},
        {num(5), rational_range, true},
        {ef.make_rational_constant(rational(11, 2)), rational_range, true},
        {ef.make_rational_constant(rational(-1, 2)), rational_range, false},
        {num(-1), at_least_zero, false},
        {num(1000), at_least_zero, true},
        {num(-1000), integers, true},
        {num(-1), boolean, true},
        {yes(), t, true},
        {ref(o1), boolean, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text(c.value) + " in " + c.type->reference_name());
        EXPECT_EQ(check_domain(ef, c.value, c.type), c.inside);
    }
}

}  // namespace
}  // namespace velko
