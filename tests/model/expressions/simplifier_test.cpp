/*
 * Checks how expressions are reduced: logic, comparisons, arithmetic, square roots and constants
 * with known values are folded, and what cannot be decided is left as it is. Results are compared
 * by node pointer, which relies on the factory returning the same node for the same content, so
 * expected nodes come from the same factory as the inputs. Times and durations have tests of their
 * own, since they divide exactly while values divide as integers, both in the simplifiers and when
 * actions and problems are made. Error messages and the memo are covered at the end.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/numbers.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/printer.h"
#include "model/expressions/simplifier.h"
#include "model/expressions/time_simplifier.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem.h"
#include "model/types.h"
#include "model/user_type.h"
#include "test_text.h"

namespace velko::model {
namespace {

using velko::test_support::text;

// Keeps one environment with two instances, two integer fluents and two unresolved symbols. x and
// y have no known value, so they show what remains of an expression once its constants are folded.
class SimplifierTest : public ::testing::Test {
protected:
    SimplifierTest() : f(env.get_expression_factory()), mf(env.get_model_factory()) {
        type = mf->make_user_type("T");
        number = mf->make_integer_type();
        o1 = mf->make_instance("o1", type);
        o2 = mf->make_instance("o2", type);
        fl = mf->make_fluent("fl", number, {}, {});
        gl = mf->make_fluent("gl", number, {}, {});
        x = f.make_unresolved_symbol("x", {});
        y = f.make_unresolved_symbol("y", {});
    }

    Node* I(long v) { return f.make_integer_constant(integer(v)); }
    // Makes a real constant even when the value is whole. Q(0) and I(0) are different nodes and
    // the expected results depend on it: x + 0.0 is kept, while x + 0 becomes x.
    Node* Q(long n, long d = 1) { return f.make_rational_constant(rational(integer(n), integer(d))); }
    Node* T() { return f.make_boolean_constant(true); }
    Node* F() { return f.make_boolean_constant(false); }
    Node* And(std::vector<Node*> v) { return f.make_and(v); }
    Node* Or(std::vector<Node*> v) { return f.make_or(v); }
    Node* Times(std::vector<Node*> v) { return f.make_times(v); }
    Node* Plus(std::vector<Node*> v) { return f.make_plus(v); }
    Node* Set(std::vector<Node*> v) { return f.make_set_constant(v); }
    Node* ref(const std::shared_ptr<InstanceImpl>& o) { return f.make_instance_reference(o); }
    Node* ref(const std::shared_ptr<FluentImpl>& fluent) { return f.make_fluent_reference(fluent, {}); }

    struct Case {
        Node* input;
        Node* expected;
    };
    // A new simplifier for each case keeps the memo of one row from answering the next. The
    // factory is shared, so a correct result is the very node that was built as expected.
    void check(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            ExpressionSimplifier simplify(env);
            Node* got = simplify(c.input);
            EXPECT_EQ(got, c.expected) << text(c.input) << " gave " << text(got) << ", expected " << text(c.expected);
        }
    }

    // Declared before f and mf because the constructor's initialiser list takes both from it, and
    // members are initialised in declaration order.
    Environment env;
    ExpressionFactory& f;
    std::shared_ptr<ModelFactory> mf;
    std::shared_ptr<UserTypeImpl> type;
    std::shared_ptr<IntegerTypeBase> number;
    std::shared_ptr<InstanceImpl> o1, o2;
    std::shared_ptr<FluentImpl> fl, gl;
    Node* x;
    Node* y;
};

// Neutral operands are dropped: a conjunction left with none is true, a disjunction false, and one
// left with a single operand is that operand. An absorbing operand decides the whole, even beside
// unknown ones. Repeated operands and double negations are kept.
TEST_F(SimplifierTest, Logic) {
    Node* nx = f.make_not(x);
    // With one constant side, an implication or equivalence becomes a constant, the other side or
    // its negation: x implies false gives nx, while false implies x is true. In the nested row
    // And({y, T()}) is reduced to y first, which leaves x and y.
    check({
        {And({x, T(), y}), And({x, y})},
        {And({x, T()}), x},
        {And({T(), T()}), T()},
        {And({}), T()},
        {And({x, F(), y}), F()},
        {And({x, x}), And({x, x})},
        {And({x, And({y, T()})}), And({x, y})},
        {Or({}), F()},
        {Or({x, T()}), T()},
        {Or({F(), x, F(), y}), Or({x, y})},
        {f.make_not(nx), f.make_not(nx)},
        {f.make_not(F()), T()},
        {f.make_not(f.make_lt(I(1), I(2))), F()},
        {f.make_imply(x, F()), nx},
        {f.make_imply(F(), x), T()},
        {f.make_imply(T(), x), x},
        {f.make_imply(x, T()), T()},
        {f.make_imply(x, y), f.make_imply(x, y)},
        {f.make_iff(x, F()), nx},
        {f.make_iff(F(), x), nx},
        {f.make_iff(F(), T()), F()},
        {f.make_iff(T(), T()), T()},
        {f.make_iff(x, T()), x},
        {f.make_iff(x, y), f.make_iff(x, y)},
    });
}

// Numbers are equal by value across integer and real constants, while constants of different
// kinds, such as true and 1, are unequal. Different instances are unequal, but two fluents may
// hold the same value, so their equality stays open unless both sides are the same node. Less-than
// has no such shortcut: x < x is left alone.
TEST_F(SimplifierTest, EqualityAndComparisons) {
    Node* o1r = ref(o1);
    Node* o2r = ref(o2);
    Node* flr = ref(fl);
    Node* glr = ref(gl);
    // Order and repetition do not matter in sets of known values, so {1, 1} equals {1}, and 2
    // matches 2.0 inside a set as it does outside. In the last row the sum is folded to 3 first
    // and the comparison is rebuilt around it.
    check({
        {f.make_equals(I(2), Q(2)), T()},
        {f.make_equals(Q(2), I(2)), T()},
        {f.make_equals(I(2), Q(3)), F()},
        {f.make_equals(I(2), I(3)), F()},
        {f.make_equals(T(), I(1)), F()},
        {f.make_equals(T(), F()), F()},
        {f.make_equals(o1r, o2r), F()},
        {f.make_equals(flr, glr), f.make_equals(flr, glr)},
        {f.make_equals(flr, flr), T()},
        {f.make_equals(o1r, flr), f.make_equals(o1r, flr)},
        {f.make_equals(f.make_plus(I(1), I(1)), Q(2)), T()},
        // Sets of known values are compared as sets.
        {f.make_equals(Set({I(1), I(2)}), Set({I(2), I(1)})), T()},
        {f.make_equals(Set({I(1), I(1)}), Set({I(1)})), T()},
        {f.make_equals(Set({I(2)}), Set({Q(2)})), T()},
        {f.make_equals(Set({o1r, o2r}), Set({o2r, o1r})), T()},
        {f.make_equals(Set({Set({I(1), I(2)})}), Set({Set({I(2), I(1)})})), T()},
        {f.make_equals(Set({I(1), I(2)}), Set({I(1), I(3)})), F()},
        {f.make_equals(Set({I(1)}), Set({I(1), I(3)})), F()},
        {f.make_equals(Set({}), Set({I(1)})), F()},
        // A set holding something not known yet cannot be decided.
        {f.make_equals(Set({flr, I(1)}), Set({I(1), flr})), f.make_equals(Set({flr, I(1)}), Set({I(1), flr}))},
        {f.make_equals(Set({flr}), Set({glr})), f.make_equals(Set({flr}), Set({glr}))},
        {f.make_lt(I(1), Q(3, 2)), T()},
        {f.make_lt(Q(3, 2), I(1)), F()},
        {f.make_le(I(2), I(2)), T()},
        {f.make_gt(I(-1), I(0)), F()},
        {f.make_ge(Q(2), I(2)), T()},
        {f.make_ge(Q(1, 3), Q(1, 2)), F()},
        {f.make_lt(x, x), f.make_lt(x, x)},
        {f.make_lt(x, f.make_plus(I(1), I(2))), f.make_lt(x, I(3))},
    });
}

// Known operands are gathered into one constant behind the unknown ones, which keep their order: 1
// + x + 2 + y gives x + y + 3. The constant is dropped when it is the integer 0 in a sum or 1 in a
// product. One real operand makes it real, so 1/2 + -1/2 + 3 is 3.0. A product of x and 0 is not
// reduced to 0.
TEST_F(SimplifierTest, Arithmetic) {
    // Integer division cuts towards zero, so -7 / 2 is -3. Nested, 29 / 2 / 3 goes to 14 and then
    // 4, and (-9 / 2 - 1) / 2 goes to -4, -5 and then -2. The second operand of a square root is a
    // number of decimal digits: the root of 2 with three digits is 1.414, which is 707/500. The
    // root is a real constant even for 4.
    check({
        {Times({I(2), x, I(3)}), Times({x, I(6)})},
        // A sum or product left with one operand is that operand: `start + 0`
        // is read as `start` everywhere.
        {Times({x, I(1)}), x},
        {Times({Q(1, 2), I(4)}), Q(2)},
        {Times({Q(1, 2), I(2), x}), Times({x, Q(1)})},
        // A real operand, even a neutral one, keeps the value real: dividing
        // it stays exact.
        {Times({Q(1, 2), Q(2), x}), Times({x, Q(1)})},
        {Plus({x, Q(0)}), Plus({x, Q(0)})},
        {Times({x, I(0)}), Times({x, I(0)})},
        {Times({}), I(1)},
        {Times({I(2), I(3)}), I(6)},
        {Times({x, y}), Times({x, y})},
        {Times({Plus({I(2), I(3)}), x}), Times({x, I(5)})},
        {Plus({Q(1, 2), Q(1, 2)}), Q(1)},
        {Plus({Q(1, 2), Q(-1, 2), I(3)}), Q(3)},
        {Plus({Q(1, 2), I(3)}), Q(7, 2)},
        {Plus({x, I(0)}), x},
        {Plus({}), I(0)},
        {Plus({I(1), x, I(2), y}), Plus({x, y, I(3)})},
        {f.make_minus(I(5), I(3)), I(2)},
        {f.make_minus(I(5), Q(3)), Q(2)},
        {f.make_minus(Q(1, 2), Q(1, 2)), Q(0)},
        {f.make_minus(x, I(1)), f.make_minus(x, I(1))},
        // A quotient of integers is an integer, so dividing it again divides
        // integers again.
        {f.make_div(I(7), I(2)), I(3)},
        {f.make_div(I(-7), I(2)), I(-3)},
        {f.make_div(f.make_div(I(15), I(2)), I(2)), I(3)},
        {f.make_div(f.make_div(I(29), I(2)), I(3)), I(4)},
        {f.make_div(f.make_minus(f.make_div(I(-9), I(2)), I(1)), I(2)), I(-2)},
        {f.make_div(f.make_div(I(15), Q(2)), I(2)), Q(15, 4)},
        {f.make_div(I(7), Q(2)), Q(7, 2)},
        {f.make_div(Q(1, 2), Q(1, 4)), Q(2)},
        {f.make_div(x, I(0)), f.make_div(x, I(0))},
        {f.make_sqrt(I(2), I(3)), Q(707, 500)},
        {f.make_sqrt(I(4), I(0)), Q(2)},
        {f.make_sqrt(Q(1, 4), I(2)), Q(1, 2)},
        {f.make_sqrt(I(0), I(2)), Q(0)},
        {f.make_sqrt(x, I(3)), f.make_sqrt(x, I(3))},
        {f.make_sqrt(Plus({I(2), I(2)}), I(1)), Q(2)},
        // Other kinds are rebuilt around their simplified children.
        {f.make_assign(ref(fl), Plus({I(1), I(2)})), f.make_assign(ref(fl), I(3))},
        {f.make_temporal_expression(f.make_point_interval(f.make_minus(I(3), I(1))), f.make_lt(x, Q(1))),
         f.make_temporal_expression(f.make_point_interval(I(2)), f.make_lt(x, Q(1)))},
    });
}

// Values divide integers as integers; times and durations are points and
// lengths on the rational line, wherever they stand, even when one node is
// both (`1/2` in `[start + 1/2] fl := 1/2`).
TEST_F(SimplifierTest, TimesAndDurationsDivideExactlyValuesAsIntegers) {
    // Used both as a time and as a value below. It has to become 1/2 in one place and 0 in the
    // other, so a result remembered for the node alone would be wrong for one of them.
    Node* half = f.make_div(I(1), I(2));
    Node* start = f.make_start_anchor();
    Node* end = f.make_end_anchor();
    Node* d = f.make_duration_anchor();
    auto at = [this](Node* t, Node* e) { return f.make_temporal_expression(f.make_point_interval(t), e); };
    // The place of a division decides how it is done. It is exact inside an interval, beside an
    // anchor, and opposite the duration in an assignment or comparison, so 5 / 2 assigned to d is
    // 5/2. Assigned to a fluent, 7 / 2 is 3, and half on its own is 0.
    check({
        {f.make_assign(ref(fl), f.make_div(I(7), I(2))), f.make_assign(ref(fl), I(3))},
        {half, I(0)},
        {at(Plus({start, half}), f.make_assign(ref(fl), half)),
         at(Plus({start, Q(1, 2)}), f.make_assign(ref(fl), I(0)))},
        {at(Plus({start, I(0)}), f.make_assign(ref(fl), I(1))), at(start, f.make_assign(ref(fl), I(1)))},
        {f.make_temporal_expression(f.make_closed_interval(Plus({start, half}), f.make_minus(end, I(1))), x),
         f.make_temporal_expression(f.make_closed_interval(Plus({start, Q(1, 2)}), f.make_minus(end, I(1))), x)},
        {f.make_minus(end, half), f.make_minus(end, Q(1, 2))},
        {f.make_point_interval(half), f.make_point_interval(Q(1, 2))},
        {f.make_assign(d, f.make_div(I(1), I(3))), f.make_assign(d, Q(1, 3))},
        {f.make_assign(d, f.make_div(I(5), I(2))), f.make_assign(d, Q(5, 2))},
        {f.make_ge(d, f.make_div(I(1), I(4))), f.make_ge(d, Q(1, 4))},
        {f.make_lt(f.make_div(I(9), I(2)), d), f.make_lt(Q(9, 2), d)},
        {f.make_in_assign(d, f.make_closed_interval(half, f.make_div(I(7), I(2)))),
         f.make_in_assign(d, f.make_closed_interval(Q(1, 2), Q(7, 2)))},
    });

    // A time taken out of its place is folded by the time walker.
    EXPECT_EQ(TimeSimplifier(env)(half), Q(1, 2));

    // The readers of times as written.
    EXPECT_EQ(literal_time(f, f.make_minus(I(2), f.make_div(I(1), I(3)))), rational(integer(5), integer(3)));
    // With exact division 1/2 + 2 * (1 / 2) is 3/2; dividing as integers would give 1/2 + 0.
    EXPECT_EQ(literal_time(f, Plus({Q(1, 2), Times({I(2), half})})), rational(integer(3), integer(2)));
    // A zero divisor yields no value here, whereas ExpressionSimplifier throws for the same
    // division, as the Failures test shows.
    EXPECT_EQ(literal_time(f, f.make_div(I(1), I(0))), std::nullopt);
    EXPECT_EQ(literal_time(f, Plus({ref(fl), I(1)})), std::nullopt);
    EXPECT_EQ(literal_time(f, start), std::nullopt);
}

// A time is decided once, where the action or problem holding it is made:
// whatever later substitutes the anchors, the duration or a fluent into it
// divides nothing as integers. Values keep the rule for values.
TEST_F(SimplifierTest, TimesAreMadeExactWhereActionsAndProblemsAreMade) {
    Node* start = f.make_start_anchor();
    Node* end = f.make_end_anchor();
    Node* d = f.make_duration_anchor();
    auto div = [this](Node* a, Node* b) { return f.make_div(a, b); };
    Node* quarter = div(I(1), I(4));
    auto at = [this](Node* t, Node* e) { return f.make_temporal_expression(f.make_point_interval(t), e); };
    Node* g = f.make_assign(ref(gl), I(1));
    // k carries the value 2, yet the expected times still contain kref: making an action or a
    // problem brings times into exact form without looking the constant up.
    auto k = mf->make_constant("k", number, {}, {}, {{"", std::make_shared<FunctionValueImpl>(I(2))}});
    Node* kref = f.make_constant_reference(k, {});
    // `in_action`, where given: what an action makes of it, where a time
    // without an anchor lies that far from the start.
    struct Made {
        Node* input;
        Node* expected;
        Node* in_action = nullptr;
    };
    auto from_start = [&](Node* t) { return f.make_plus(start, t); };
    // Start plus the duration becomes end. Dividing by 4 turns into multiplying by 1/4, 10 / fl
    // gets the real numerator 10.0, and gl / fl becomes gl * (1.0 / fl), so no two integers are
    // left to divide. In the product row (2 + start) - (1 + start) is 1, which leaves kref. In the
    // contains row the action counts both interval bounds from start, but not the 1/2 that follows
    // the interval.
    const std::vector<Made> cases{
        // Anchors and numbers in any order and nesting are one anchor and
        // one exact offset.
        {at(f.make_plus(div(I(1), I(2)), start), g), at(f.make_plus(start, Q(1, 2)), g)},
        {at(f.make_plus(f.make_plus(start, quarter), quarter), g), at(f.make_plus(start, Q(1, 2)), g)},
        {at(f.make_minus(f.make_minus(end, quarter), quarter), g), at(f.make_minus(end, Q(1, 2)), g)},
        {at(f.make_minus(f.make_plus(start, div(I(1), I(2))), div(I(1), I(2))), g), at(start, g)},
        {at(f.make_minus(end, I(0)), g), at(end, g)},
        {at(f.make_plus(start, Q(0)), g), at(start, g)},
        {at(f.make_plus(start, d), g), at(end, g)},
        // A division by a number is a product with the exact rational, so a
        // constant or a fluent put in later divides exactly.
        {at(f.make_plus(start, div(kref, I(4))), g), at(f.make_plus(start, Times({kref, Q(1, 4)})), g)},
        {f.make_assign(d, div(ref(fl), I(2))), f.make_assign(d, Times({ref(fl), Q(1, 2)}))},
        {f.make_assign(d, div(I(10), ref(fl))), f.make_assign(d, div(Q(10), ref(fl)))},
        {f.make_assign(d, div(ref(gl), ref(fl))), f.make_assign(d, Times({ref(gl), div(Q(1), ref(fl))}))},
        {f.make_and(f.make_ge(d, quarter), f.make_le(d, div(I(1), I(2)))),
         f.make_and(f.make_ge(d, Q(1, 4)), f.make_le(d, Q(1, 2)))},
        {f.make_in_assign(d, f.make_closed_interval(quarter, div(I(7), I(2)))),
         f.make_in_assign(d, f.make_closed_interval(Q(1, 4), Q(7, 2)))},
        {f.make_temporal_expression(f.make_contains(f.make_closed_interval(quarter, I(3)), div(I(1), I(2)), ""), x),
         f.make_temporal_expression(f.make_contains(f.make_closed_interval(Q(1, 4), I(3)), Q(1, 2), ""), x),
         f.make_temporal_expression(
             f.make_contains(f.make_closed_interval(from_start(Q(1, 4)), from_start(I(3))), Q(1, 2), ""), x)},
        // Anchors that cancel beside a constant leave the constant.
        {at(f.make_minus(f.make_plus(start, kref), start), g), at(kref, g), at(from_start(kref), g)},
        {at(f.make_minus(f.make_plus(end, kref), end), g), at(kref, g), at(from_start(kref), g)},
        {at(Times({kref, f.make_minus(f.make_plus(I(2), start), f.make_plus(I(1), start))}), g), at(kref, g),
         at(from_start(kref), g)},
        {at(f.make_minus(f.make_plus(Plus({start, kref, end}), I(1)), end), g),
         at(from_start(f.make_plus(kref, I(1))), g)},
        // A value is no time: 7/2 between integers stays the integer 3.
        {at(end, f.make_assign(ref(fl), div(I(7), I(2)))), at(end, f.make_assign(ref(fl), div(I(7), I(2))))},
        {at(start, f.make_lt(ref(fl), div(I(7), I(2)))), at(start, f.make_lt(ref(fl), div(I(7), I(2))))},
    };
    // Each input goes through both makers, because the action may count an unanchored time from
    // its start while the problem is expected to leave it unanchored.
    for (const Made& c : cases) {
        auto action = mf->make_action("a", {}, false, {}, {c.input}, {});
        auto problem = mf->make_problem_instance({}, {}, {}, {}, {}, {c.input}, {}, {});
        // An assertion that ends the test, because calling front() on an empty list would be
        // undefined.
        ASSERT_EQ(action->statements().size(), 1u);
        EXPECT_EQ(action->statements().front(), c.in_action != nullptr ? c.in_action : c.expected)
            << text(c.input) << " was made " << text(action->statements().front());
        ASSERT_EQ(problem->expressions().size(), 1u);
        EXPECT_EQ(problem->expressions().front(), c.expected)
            << text(c.input) << " was made " << text(problem->expressions().front());
    }
    // Making an action or a problem left 7 / 2 unfolded in the value rows above; turning it into
    // the integer 3 is the simplifier's work.
    EXPECT_EQ(ExpressionSimplifier(env)(div(I(7), I(2))), I(3));

    // A duration fixed to a number is the duration of the action's times.
    auto fixed = mf->make_action("b", {}, false, {},
                                 {f.make_assign(d, I(3)), at(f.make_minus(end, div(d, I(3))), g),
                                  at(f.make_plus(start, div(d, I(2))), g)},
                                 {});
    // With the duration fixed to 3, end - d / 3 is end - 1 and start + d / 2 is start + 3/2. The
    // assignment that fixes the duration stays among the expressions.
    EXPECT_EQ(fixed->expressions(), (ExpressionSet{f.make_assign(d, I(3)), at(f.make_minus(end, I(1)), g),
                                                   at(f.make_plus(start, Q(3, 2)), g)}));
}

// An anchor beside a number is read without its form; every other time
// through it, with constants folded. Both must agree on how a time moves.
TEST_F(SimplifierTest, LengthRateOfEveryShapeOfTime) {
    Node* start = f.make_start_anchor();
    Node* end = f.make_end_anchor();
    Node* d = f.make_duration_anchor();
    auto k = mf->make_constant("k", number, {}, {}, {{"", std::make_shared<FunctionValueImpl>(I(2))}});
    Node* kref = f.make_constant_reference(k, {});
    // The rate is how far a time moves when the duration grows by one and start stays put: 0 for
    // start and for numbers, 1 for end and for the duration. Rates add up like the terms, so end -
    // d / 2 has 1 - 1/2 = 1/2. The constant k counts as a fixed number, while a fluent leaves the
    // rate unknown.
    const std::vector<std::pair<Node*, std::optional<rational>>> cases{
        {start, rational(0)},
        {end, rational(1)},
        {I(3), rational(0)},
        {Q(1, 2), rational(0)},
        {f.make_plus(start, Q(1, 2)), rational(0)},
        {f.make_minus(end, I(1)), rational(1)},
        {f.make_minus(start, I(1)), rational(0)},
        {f.make_plus(I(1), I(2)), rational(0)},
        {f.make_plus(I(1), end), rational(1)},
        {f.make_plus(start, d), rational(1)},
        {f.make_minus(end, d), rational(0)},
        {f.make_minus(end, f.make_div(d, I(2))), rational(integer(1), integer(2))},
        {f.make_plus(d, I(1)), rational(1)},
        {f.make_plus(end, kref), rational(1)},
        {f.make_minus(start, kref), rational(0)},
        {ref(fl), std::nullopt},
        {f.make_plus(start, ref(fl)), std::nullopt},
    };
    for (const auto& [time, rate] : cases) EXPECT_EQ(length_rate(f, time), rate) << text(time);
}

// A reference is replaced when the table has an entry for its arguments or a default covers them.
// Otherwise it is kept as written, without an error.
TEST_F(SimplifierTest, ConstantReferences) {
    auto p = std::make_shared<ParameterImpl>("p", type);
    // Gets an entry for o1 and no default, so a reference with o2 has nothing to be replaced by.
    auto valued = std::make_shared<FunctionValueImpl>();
    valued->add_assignment({ref(o1)}, I(5));
    auto c = mf->make_constant("c", number, {}, {p}, {{"", valued}});
    auto with_default = mf->make_constant("d", number, {}, {p}, {{"", std::make_shared<FunctionValueImpl>(Q(1, 3))}});
    auto q = std::make_shared<ParameterImpl>("q", type);
    auto no_table = mf->make_constant("e", number, {}, {q}, {});
    Node* pr = f.make_parameter_reference(p);
    auto cref = [&](const std::shared_ptr<ConstantImpl>& k, Node* arg) { return f.make_constant_reference(k, {arg}); };
    // A parameter may later become an instance that has an entry of its own, so taking the default
    // for it now could give a wrong value. In the last row the lookup yields 5, and the sum around
    // it then folds to 6.
    check({
        {cref(c, ref(o1)), I(5)},
        {cref(c, ref(o2)), cref(c, ref(o2))},
        {cref(with_default, ref(o2)), Q(1, 3)},
        // Only known arguments may fall back on the default.
        {cref(with_default, pr), cref(with_default, pr)},
        {cref(no_table, ref(o1)), cref(no_table, ref(o1))},
        {Plus({cref(c, ref(o1)), I(1)}), I(6)},
    });
}

TEST_F(SimplifierTest, Failures) {
    // 10^400 lies beyond the largest double, which is about 1.8 * 10^308.
    Node* huge = f.make_integer_constant(integer(10).pow(400));
    struct Case {
        Node* input;
        std::string what;
    };
    // Operands are folded before they are checked, so the radicand 0 - 1 is reported as -1. The
    // last precision is 2^64 + 3: cut to 64 bits it would pass as 3, so the limit has to be tested
    // on the full integer. It is refused even though x alone would leave the root undecided.
    const std::vector<Case> cases = {
        // A division by zero names itself, with a kind.
        {f.make_div(I(1), I(0)), "InvalidParameterError: (1 / 0) divides by zero"},
        {f.make_div(Q(1), I(0)), "InvalidParameterError: (1.0 / 0) divides by zero"},
        {Times({T(), I(2)}), "InvalidParameterError: An integer constant was expected"},
        {f.make_lt(Set({}), I(2)), "InvalidParameterError: An integer constant was expected"},
        {f.make_minus(I(1), F()), "InvalidParameterError: An integer constant was expected"},
        {f.make_sqrt(I(2), x), "InvalidParameterError: An integer constant was expected"},
        {f.make_sqrt(I(2), I(-1)), "Attempt to assign a negative value to an unsigned type."},
        // Never a silent not-a-number.
        {f.make_sqrt(I(-4), I(3)), "InvalidParameterError: Square root of a negative value: -4"},
        {f.make_sqrt(Q(-1, 4), I(3)), "InvalidParameterError: Square root of a negative value: -1/4"},
        {f.make_sqrt(f.make_minus(I(0), I(1)), I(3)), "InvalidParameterError: Square root of a negative value: -1"},
        {f.make_sqrt(huge, I(3)), "InvalidParameterError: Square root of a value too large for a double: " + text(huge)},
        // Absurd precisions are refused, whatever the radicand.
        {f.make_sqrt(I(2), I(5000)),
         "InvalidParameterError: Square root precision too large: 5000 (at most 1074 decimal digits)"},
        {f.make_sqrt(x, f.make_integer_constant(integer(2).pow(64) + integer(3))),
         "InvalidParameterError: Square root precision too large: 18446744073709551619 (at most 1074 decimal "
         "digits)"},
    };
    for (const Case& c : cases) {
        ExpressionSimplifier simplify(env);
        try {
            Node* got = simplify(c.input);
            ADD_FAILURE() << text(c.input) << " gave " << text(got);
        } catch (const std::exception& e) {
            // Catches the general exception type since the row with precision -1 expects a message
            // without the InvalidParameterError prefix of the others.
            EXPECT_EQ(std::string(e.what()), c.what) << text(c.input);
        }
    }
    // The largest precision accepted still gives an exact result.
    ExpressionSimplifier simplify(env);
    EXPECT_EQ(simplify(f.make_sqrt(I(4), I(ExpressionSimplifier::kMaxSqrtDigits))), Q(2));
}

TEST_F(SimplifierTest, Memoisation) {
    // One simplifier serves the whole test, unlike in check(), because its memo is what is being
    // tested.
    ExpressionSimplifier simplify(env);
    Node* e = And({f.make_lt(Plus({I(1), x}), I(3)), f.make_iff(y, F())});
    Node* first = simplify(e);
    // The sum 1 + x comes back as x + 1, with the constant last, and the equivalence of y with
    // false becomes the negation of y.
    EXPECT_EQ(first, And({f.make_lt(Plus({x, I(1)}), I(3)), f.make_not(y)}));
    EXPECT_EQ(simplify(e), first);
    // The negation made for the equivalence went through the memo too.
    EXPECT_TRUE(simplify.is_memoized(f.make_not(y)));
    // Clearing forgets results, not nodes: simplifying e again below has to give the same pointer
    // as first.
    simplify.clear_memoization();
    EXPECT_FALSE(simplify.is_memoized(e));
    EXPECT_EQ(simplify(e), first);
    // Simplifying a result changes nothing.
    EXPECT_EQ(simplify(first), first);
}

}  // namespace
}  // namespace velko::model
