// Evaluation over sets of possible values: arithmetic, logic and comparisons
// over every combination, references through pruned argument values,
// constants, the kinds that have no value, and the set helpers.
#include "search/all_values_evaluator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/function_value.h"
#include "search_test_util.h"

namespace velko {
namespace {

using search_testing::error_text;
using search_testing::text;
using Strings = std::vector<std::string>;

// Checks an evaluator that maps an expression to the set of values it may take, given a table of
// possible values for each ground fluent reference. The fixture builds the fluents and fills the
// table before each test; a test then builds an expression, evaluates it and compares the printed,
// sorted results. Tests may erase table entries, because the table is read again through a new
// evaluator on each eval call. The later tests call the refusing walk methods, the pruning and
// product helpers, and the truth and counting helpers directly.
class AllValuesEvaluatorTest : public search_testing::SearchTest {
protected:
    std::shared_ptr<model::IntegerTypeBase> zero_to_two = mf.make_integer_type(0, 2);
    std::shared_ptr<model::RationalTypeBase> rationals = mf.make_rational_type();
    // Integer fluents m, k, z, neg, sel; rational half; f(x: T) and
    // idx(i: [0, 2]) integer; b a boolean that may be nothing at all.
    std::shared_ptr<model::FluentImpl> m = mf.make_fluent("m", integers, {}, {});
    std::shared_ptr<model::FluentImpl> k = mf.make_fluent("k", integers, {}, {});
    std::shared_ptr<model::FluentImpl> z = mf.make_fluent("z", integers, {}, {});
    std::shared_ptr<model::FluentImpl> neg = mf.make_fluent("neg", integers, {}, {});
    std::shared_ptr<model::FluentImpl> sel = mf.make_fluent("sel", integers, {}, {});
    std::shared_ptr<model::FluentImpl> half = mf.make_fluent("half", rationals, {}, {});
    // Its table entry is an empty set, which is not the same as having no entry: the empty set
    // evaluates quietly, while a missing entry raises an error.
    std::shared_ptr<model::FluentImpl> b = mf.make_fluent("b", boolean, {}, {});
    std::shared_ptr<model::FluentImpl> f = mf.make_fluent("f", integers, {}, {param("x", t)});
    // Only idx(0) gets a table entry, so a lookup that pruning failed to stop, such as idx(3),
    // would show up as a missing value error.
    std::shared_ptr<model::FluentImpl> idx = mf.make_fluent("idx", integers, {}, {param("i", zero_to_two)});

    // Keys are ground references, with arguments already replaced by values: f has one entry for
    // o1 and one for o2, and none for f(loc).
    ValueSetTable values;

    // Runs before each test on a new fixture, so entries erased by one test are back for the next.
    // The sets are picked for their edge cases: z holds a 0 for divisors, neg a negative for
    // roots, and sel values on both sides of the range of idx.
    void SetUp() override {
        values = {
            {ref(p), {yes()}},
            {ref(q), {yes(), no()}},
            {ref(c), {no()}},
            {ref(b), {}},
            {ref(n), {num(1), num(2)}},
            {ref(m), {num(10)}},
            {ref(k), {num(2), num(3)}},
            {ref(z), {num(0), num(2)}},
            {ref(neg), {num(-1), num(4)}},
            {ref(sel), {num(-1), num(0), num(3)}},
            {ref(half), {ef.make_rational_constant(rational(1, 2))}},
            {ref(loc), {ref(o1), ref(o2)}},
            {ref(f, {ref(o1)}), {num(1)}},
            {ref(f, {ref(o2)}), {num(2)}},
            {ref(idx, {num(0)}), {num(7)}},
        };
    }

    // Sorting the printed values makes the comparison independent of the order in which the set
    // yields them. Expected lists must therefore be written in text order, which puts "10" before
    // "2".
    Strings eval(Node* e) {
        AllValuesEvaluator evaluator(env, values);
        return sorted_texts(evaluator(e));
    }
    // An expression and its possible values, printed and sorted.
    struct Case {
        const char* what;
        Node* expression;
        Strings expected;
    };
    // The label goes into the failure message, since all cases of a test share this one assertion
    // line. Inside the loop k is the case and hides the fluent k.
    void check(const std::vector<Case>& cases) {
        for (const Case& k : cases) EXPECT_EQ(eval(k.expression), k.expected) << k.what;
    }
    // The constant stays rational even with denominator 1, and that changes results: 7 divided by
    // num(2) is 3, while 7 divided by rat(2) is 7/2.
    Node* rat(int numerator, int denominator = 1) {
        return ef.make_rational_constant(rational(integer(numerator), integer(denominator)));
    }
};

TEST_F(AllValuesEvaluatorTest, ArithmeticCombinesEveryPairWithExactTyping) {
    // With n in {1, 2}, m = 10 and half = 1/2, the sum of three gives 1 + 10 + 1/2 = 23/2 and 2 +
    // 10 + 1/2 = 25/2. The product k * k pairs 2 and 3 freely, so 2 * 3 = 6 appears beside 4 and
    // 9. The root of 2 comes out as 707/500, which is 1.414.
    check({
        {"sum", ef.make_plus(ref(n), ref(m)), {"11", "12"}},
        {"product", ef.make_times(ref(k), ref(k)), {"4", "6", "9"}},
        {"sum of three", ef.make_plus({ref(n), ref(m), ref(half)}), {"23/2", "25/2"}},
        {"rational sum stays rational", ef.make_plus(ref(half), ref(half)), {"1.0"}},
        // Each occurrence is taken independently.
        {"difference", ef.make_minus(ref(n), ref(n)), {"-1", "0", "1"}},
        {"integer quotient", ef.make_div(num(7), num(2)), {"3"}},
        {"rational quotient", ef.make_div(num(7), rat(2)), {"7/2"}},
        {"square root", ef.make_sqrt(num(2), num(3)), {"707/500"}},
        {"no operand", ef.make_plus(std::vector<Node*>{}), {"0"}},
    });
}

// A divisor that may be 0 and a root of a value that may be negative do not
// stop the evaluation: those combinations have no value and are left out.
TEST_F(AllValuesEvaluatorTest, ZeroDivisorsAndNegativeRootsAreLeftOut) {
    // In m / z the pair 10 / 0 is dropped and 10 / 2 = 5 remains. The signed case divides by z -
    // z, which ranges over -2, 0 and 2 and leaves -5 and 5. Dividing 5 by k gives 5 / 2 = 2 and 5
    // / 3 = 1 in integers. In the remainder the last z varies apart from the divisor, so 5 * 0 and
    // 5 * 2 both occur and 10 minus them gives 10 and 0.
    check({
        {"divisor may be 0", ef.make_div(ref(m), ref(z)), {"5"}},
        {"rational divisor may be 0", ef.make_div(ref(half), ef.make_minus(ref(z), rat(0))), {"1/4"}},
        {"divisor is 0", ef.make_div(ref(m), num(0)), {}},
        {"signed divisors", ef.make_div(ref(m), ef.make_minus(ref(z), ref(z))), {"-5", "5"}},
        // The quotient that exists is divided again; a remainder-like form
        // keeps what the divisor 2 gives.
        {"nested quotient", ef.make_div(ef.make_div(ref(m), ref(z)), ref(k)), {"1", "2"}},
        // n / z is 0 or 1: only 1 divides.
        {"quotient as a divisor", ef.make_div(ref(m), ef.make_div(ref(n), ref(z))), {"10"}},
        {"remainder", ef.make_minus(ref(m), ef.make_times(ef.make_div(ref(m), ref(z)), ref(z))), {"0", "10"}},
        {"root of a possibly negative value", ef.make_sqrt(ref(neg), num(2)), {"2.0"}},
        {"root of a negative value", ef.make_sqrt(num(-4), num(2)), {}},
    });
    // A comparison over the quotient only sees the values that exist.
    EXPECT_EQ(eval(ef.make_equals(ef.make_div(ref(m), ref(z)), num(5))), Strings{"true"});
}

TEST_F(AllValuesEvaluatorTest, LogicAndComparisons) {
    // An empty operand has a different effect on each operator. The conjunction gives false alone,
    // the disjunction gives true alone even beside an operand that is only false, and negation and
    // implication stay empty.
    Node* empty = ref(b);
    // Two occurrences of one fluent vary independently here too: loc equals loc may be false
    // because one side can be o1 while the other is o2, and k >= k may be false through 2 >= 3.
    // Integers and rationals compare by exact value, so 2 equals rational 2, and 1/2 is not cut
    // down to 0.
    check({
        {"and, one operand undecided", ef.make_and(ref(p), ref(q)), {"false", "true"}},
        {"and, one operand false", ef.make_and(ref(c), ref(q)), {"false"}},
        {"and, all true", ef.make_and(ref(p), ref(p)), {"true"}},
        {"and of an empty set", ef.make_and(empty, ref(p)), {"false"}},
        {"and of nothing", ef.make_and(std::vector<Node*>{}), {"true"}},
        {"or, one operand true", ef.make_or(ref(p), ref(q)), {"true"}},
        {"or, all false", ef.make_or(ref(c), ref(c)), {"false"}},
        {"or, one operand undecided", ef.make_or(ref(c), ref(q)), {"false", "true"}},
        {"or of an empty set", ef.make_or(empty, ref(c)), {"true"}},
        {"or of nothing", ef.make_or(std::vector<Node*>{}), {"false"}},
        {"not", ef.make_not(ref(c)), {"true"}},
        {"not of an empty set", ef.make_not(empty), {}},
        {"implication from false", ef.make_imply(ref(c), ref(q)), {"true"}},
        {"implication from true", ef.make_imply(ref(p), ref(q)), {"false", "true"}},
        {"implication from nothing", ef.make_imply(empty, ref(q)), {}},
        {"equivalence", ef.make_iff(ref(q), ref(p)), {"false", "true"}},
        {"integer equals rational", ef.make_equals(num(2), rat(2)), {"true"}},
        {"rational equals integer", ef.make_equals(rat(1, 2), num(0)), {"false"}},
        {"different instances", ef.make_equals(ref(loc), ref(loc)), {"false", "true"}},
        {"instance against instance", ef.make_equals(ref(o1), ref(o2)), {"false"}},
        {"less", ef.make_lt(ref(n), ref(m)), {"true"}},
        {"less or equal", ef.make_le(ref(n), num(1)), {"false", "true"}},
        {"greater, rational against integer", ef.make_gt(ref(half), ref(n)), {"false"}},
        {"greater or equal", ef.make_ge(ref(k), ref(k)), {"false", "true"}},
    });
}

TEST_F(AllValuesEvaluatorTest, FluentArgumentsRangeOverTheirPrunedValues) {
    // f(loc) over loc in {o1, o2}.
    EXPECT_EQ(eval(ref(f, {ref(loc)})), (Strings{"1", "2"}));
    // idx(sel) with sel in {-1, 0, 3} against [0, 2] looks up idx(0) only.
    EXPECT_EQ(eval(ref(idx, {ref(sel)})), Strings{"7"});
    // Nothing within the bounds: no reference, no value, no error.
    EXPECT_EQ(eval(ref(idx, {ref(m)})), Strings{});
    // A literal argument is pruned like a computed one: 5 lies outside [0, 2], so the result is
    // empty, although the table has no entry for idx(5) that could be read.
    EXPECT_EQ(eval(ref(idx, {num(5)})), Strings{});
    // A reference with written values is looked up as it is.
    EXPECT_EQ(eval(ref(f, {ref(o2)})), Strings{"2"});
}

TEST_F(AllValuesEvaluatorTest, MissingValuesNameTheReference) {
    // f(o1) still has its value, but one combination without an entry fails the whole evaluation
    // instead of shrinking the result. The message names the ground reference f(o2), not the
    // f(loc) that was asked for.
    values.erase(ref(f, {ref(o2)}));
    EXPECT_EQ(error_text([&] { eval(ref(f, {ref(loc)})); }),
              "InvalidParameterError: Missing value for fluent function: f(o2)");
    // Without arguments the message says "fluent" and not "fluent function". The entry for f(o2)
    // is still gone at this point, which does no harm because this expression never reads it.
    values.erase(ref(p));
    EXPECT_EQ(error_text([&] { eval(ef.make_and(ref(p), ref(q))); }),
              "InvalidParameterError: Missing value for fluent: p");
}

TEST_F(AllValuesEvaluatorTest, ConstantsGiveTheirTableValues) {
    // Builds the value table of a constant from single-argument entries. A null fallback selects
    // the constructor without a default, so arguments that are not listed have no value.
    auto table = [&](Node* fallback, const std::vector<std::pair<Node*, Node*>>& entries) {
        // This local hides the fixture's table of the same name; the assignments below go to the
        // constant's table only.
        auto values = fallback ? std::make_shared<model::FunctionValueImpl>(fallback)
                               : std::make_shared<model::FunctionValueImpl>();
        for (const auto& [argument, value] : entries) values->add_assignment({argument}, value);
        return values;
    };
    auto seven = mf.make_constant("seven", integers, {}, {}, {{"", table(num(7), {})}});
    auto unset = mf.make_constant("unset", integers, {}, {}, {});
    // Lists o1 and has no fallback, so cost(o2) is unknown. The weight constant has the same entry
    // plus a fallback of 9, which makes the two a direct comparison.
    auto cost = mf.make_constant("cost", integers, {}, {param("x", t)}, {{"", table(nullptr, {{ref(o1), num(2)}})}});
    auto weight =
        mf.make_constant("weight", integers, {}, {param("x", t)}, {{"", table(num(9), {{ref(o1), num(2)}})}});
    auto level = mf.make_constant("level", integers, {}, {param("i", zero_to_two)}, {{"", table(num(1), {})}});

    EXPECT_EQ(eval(ef.make_constant_reference(seven, {})), Strings{"7"});
    EXPECT_EQ(eval(ef.make_constant_reference(cost, {ref(o1)})), Strings{"2"});
    // loc ranges over both objects: o1 finds its entry 2 and o2 takes the fallback 9.
    EXPECT_EQ(eval(ef.make_constant_reference(weight, {ref(loc)})), (Strings{"2", "9"}));
    // Pruning comes before the fallback: m is 10, outside [0, 2], so the result is empty and not
    // the fallback 1.
    EXPECT_EQ(eval(ef.make_constant_reference(level, {ref(m)})), Strings{});
    EXPECT_EQ(error_text([&] { eval(ef.make_constant_reference(unset, {})); }),
              "InvalidParameterError: Unknown value for constant: unset");
    // o1 alone would give 2, but loc may also be o2, and that single unknown value makes the whole
    // evaluation fail.
    EXPECT_EQ(error_text([&] { eval(ef.make_constant_reference(cost, {ref(loc)})); }),
              "InvalidParameterError: Unknown value for constant: cost");
}

TEST_F(AllValuesEvaluatorTest, KindsWithoutValueAreRefused) {
    using Walk = AllValuesEvaluator::ValueSet (AllValuesEvaluator::*)(Node*) const;
    auto px = param("x", t);
    Node* start = ef.make_start_anchor();
    Node* interval = ef.make_closed_interval(start, ef.make_end_anchor());
    Node* set = ef.make_set_constant({ref(o1)});
    auto a = action("a", {});
    // Pairs a pointer to a walk method with a node of the matching kind and the exact message text
    // expected after the error prefix.
    struct Case {
        Walk walk;
        Node* node;
        const char* message;
    };
    // Operands are walked before their operator, so each operator's own
    // refusal is asked for directly.
    const Case cases[] = {
        {&AllValuesEvaluator::walk_in, ef.make_in(ref(o1), set), "Trying to evaluate a set in expression"},
        {&AllValuesEvaluator::walk_subset, ef.make_subset(set, set), "Trying to evaluate a set subset expression"},
        {&AllValuesEvaluator::walk_union, ef.make_union(set, set), "Trying to evaluate a set union expression"},
        {&AllValuesEvaluator::walk_intersection, ef.make_intersection(set, set),
         "Trying to evaluate a set intersection expression"},
        {&AllValuesEvaluator::walk_difference, ef.make_difference(set, set),
         "Trying to evaluate a set difference expression"},
        {&AllValuesEvaluator::walk_assign, assign(ref(p), yes()), "Trying to evaluate an assign expression"},
        {&AllValuesEvaluator::walk_increase, ef.make_increase(ref(n), num(1)),
         "Trying to evaluate an increase expression"},
        {&AllValuesEvaluator::walk_decrease, ef.make_decrease(ref(n), num(1)),
         "Trying to evaluate an decrease expression"},
        {&AllValuesEvaluator::walk_in_assign,
         ef.make_in_assign(ef.make_duration_anchor(), ef.make_closed_interval(num(1), num(2))),
         "Trying to evaluate an in-assign expression"},
        {&AllValuesEvaluator::walk_interval, interval, "Trying to evaluate an interval expression"},
        {&AllValuesEvaluator::walk_temporal_expression, at_start(ref(p)), "Trying to evaluate a temporal expression"},
        {&AllValuesEvaluator::walk_start, start, "Trying to evaluate a start expression"},
        {&AllValuesEvaluator::walk_end, ef.make_end_anchor(), "Trying to evaluate an end expression"},
        {&AllValuesEvaluator::walk_duration, ef.make_duration_anchor(), "Trying to evaluate a duration expression"},
        {&AllValuesEvaluator::walk_time, ef.make_time_anchor(), "Trying to evaluate a #t expression"},
        {&AllValuesEvaluator::walk_set_constant, set, "Trying to evaluate a set constant expression"},
        {&AllValuesEvaluator::walk_dot, ef.make_scoping(ref(o1), ref(p)), "Trying to evaluate a dot expression"},
        {&AllValuesEvaluator::walk_forall, ef.make_forall({px}, {ref(p)}), "Trying to evaluate a forall expression"},
        {&AllValuesEvaluator::walk_unresolved_symbol, ef.make_unresolved_symbol("u", {}),
         "Trying to evaluate an unresolved symbol expression"},
        {&AllValuesEvaluator::walk_parameter_reference, ef.make_parameter_reference(px),
         "Trying to evaluate a parameter reference"},
        {&AllValuesEvaluator::walk_label_reference, ef.make_label_reference("l"),
         "Trying to evaluate a label expression"},
        {&AllValuesEvaluator::walk_contains, ef.make_contains(interval, nullptr, "l"),
         "Trying to evaluate a contains expression"},
        {&AllValuesEvaluator::walk_action_status_is, ef.make_action_status_is(a, "running"),
         "Trying to evaluate an action status is expression"},
    };
    // One evaluator serves all the cases, so each refusal also has to leave it usable for the next
    // call.
    AllValuesEvaluator evaluator(env, values);
    for (const Case& k : cases) {
        // Calling through the member pointer skips the walk of the operands. With whole
        // evaluation, the set inside the "in" expression would be refused first and hide the
        // message of walk_in.
        EXPECT_EQ(error_text([&] { (evaluator.*k.walk)(k.node); }),
                  std::string("InvalidParameterError: ") + k.message);
    }
    // Through a whole walk the first refused node met is reported.
    EXPECT_EQ(error_text([&] { evaluator(ef.make_increase(ref(n), num(1))); }),
              "InvalidParameterError: Trying to evaluate an increase expression");
    // An anchor has no operands, so the whole walk reaches its refusal at once. In the increase
    // above, n and 1 both have values, so there too the operator itself is what gets refused.
    EXPECT_EQ(error_text([&] { evaluator(ef.make_time_anchor()); }),
              "InvalidParameterError: Trying to evaluate a #t expression");
}

TEST_F(AllValuesEvaluatorTest, PruningKeepsValuesWithinNumericBounds) {
    struct Case {
        const char* what;
        std::shared_ptr<model::TypeBase> type;
        std::unordered_set<Node*> input;
        Strings expected;
    };
    // Pruning looks at bounds, not at whether a value is an integer: 5/2 survives the integer
    // range 0 to 5 while 6 is removed. With an upper bound of 11/2, 6 is removed again. Types
    // without numeric bounds, such as the user type, keep their whole set.
    const Case cases[] = {
        {"integer range", zero_to_two, {num(-1), num(0), num(3)}, {"0"}},
        {"rational within an integer range", mf.make_integer_type(0, 5), {rat(5, 2), num(6)}, {"5/2"}},
        {"rational range", mf.make_rational_type(rational(0), rational(11, 2)), {num(6), rat(5, 2)}, {"5/2"}},
        {"lower bound only", mf.make_integer_type(integer(1), true), {num(0), num(100)}, {"100"}},
        {"no bounds", integers, {num(-5), num(5)}, {"-5", "5"}},
        {"user type", t, {ref(o1), ref(o2)}, {"o1", "o2"}},
        {"nothing to prune", zero_to_two, {}, {}},
    };
    for (const Case& k : cases) {
        // Pruning edits the set in place, so it works on a copy of the constant case input.
        std::unordered_set<Node*> values = k.input;
        prune_impossible_values(ef, values, k.type);
        EXPECT_EQ(sorted_texts(values), k.expected) << k.what;
    }
}

TEST_F(AllValuesEvaluatorTest, CartesianProductVariesTheFirstSetSlowest) {
    // No sets at all give one empty tuple, not zero tuples. A single empty set among others is the
    // opposite case and leaves no tuple.
    EXPECT_EQ(cartesian_product({}), (std::vector<std::vector<Node*>>{{}}));
    EXPECT_TRUE(cartesian_product({{num(1)}, {}, {num(2)}}).empty());
    // Two values times three values give six tuples, in two blocks of three that share their first
    // element.
    const auto tuples = cartesian_product({{num(1), num(2)}, {ref(o1), ref(o2), ref(p)}});
    ASSERT_EQ(tuples.size(), 6u);
    for (std::size_t i = 0; i < tuples.size(); ++i) {
        ASSERT_EQ(tuples[i].size(), 2u);
        // Integer division finds the head of the block: for i = 4, 4 / 3 * 3 = 3. Comparing with
        // the head, not with a fixed number, avoids relying on which value of the first set comes
        // first.
        EXPECT_EQ(tuples[i][0], tuples[i / 3 * 3][0]);
    }
    // Without this check, a product that repeated one first value in all six tuples would pass the
    // loop.
    EXPECT_NE(tuples[0][0], tuples[3][0]);
}

// Two or more values count as possibly true whatever they are, even numbers; a single value has to
// be true itself, and an empty set never qualifies.
TEST_F(AllValuesEvaluatorTest, CanBeTrueWithTwoValuesOrTrueAlone) {
    AllValuesEvaluator evaluator(env, values);
    EXPECT_TRUE(can_be_true(evaluator, ref(n)));  // two numbers
    EXPECT_TRUE(can_be_true(evaluator, ref(q)));
    EXPECT_TRUE(can_be_true(evaluator, ref(p)));
    EXPECT_FALSE(can_be_true(evaluator, ref(c)));
    EXPECT_FALSE(can_be_true(evaluator, ref(m)));  // a single number
    EXPECT_FALSE(can_be_true(evaluator, ref(b)));  // no value at all
    // Counts values, not entries: p, c, m, half, f(o1), f(o2) and idx(0) add 1 each, q, n, k, z,
    // neg and loc add 2 each, sel adds 3 and the empty b adds 0, so 7 + 12 + 3 = 22. Changing the
    // table in SetUp changes this number.
    EXPECT_EQ(count_value_pairs(values), 22u);
}

}  // namespace
}  // namespace velko
