// Expression makers, kind tests and readers, through velko.h only.
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "capi_test_util.h"

namespace velko_capi_test {
namespace {

using ExpressionsTest = CapiTest;

// Node identity is read from repr, the pointer inside the handle: repeating a request with the
// same operands has to give the same repr, and velko_expr_equality and velko_expr_get_hash have to
// agree with it.
TEST_F(ExpressionsTest, EqualRequestsGiveOneNode) {
    // 1 < 2 and 1 > 2 are both boolean, which the conjunction needs, yet they are different nodes,
    // so swapping them below is a visible change.
    velko_expr a = velko_expr_make_lt(env, integer(1), integer(2));
    velko_expr b = velko_expr_make_gt(env, integer(1), integer(2));
    velko_expr ab = velko_expr_make_and(env, a, b);
    EXPECT_EQ(ab.repr, velko_expr_make_and(env, a, b).repr);
    EXPECT_EQ(velko_expr_equality(ab, velko_expr_make_and(env, a, b)), 1);
    EXPECT_EQ(velko_expr_get_hash(ab), velko_expr_get_hash(velko_expr_make_and(env, a, b)));
    // Operand order is part of a node's identity. The conjunction is not sorted or normalised, so
    // (a and b) and (b and a) stay two nodes although they mean the same.
    EXPECT_EQ(velko_expr_equality(ab, velko_expr_make_and(env, b, a)), 0);

    // One node per value and kind: 1/2, 2/4 and 0.5 are one node; the
    // integer 2 and the rational 4/2 are two.
    EXPECT_EQ(rational(1, 2).repr, rational(2, 4).repr);
    // 0.5 and 0.25 are exact in binary, so the float maker arrives at the same reduced fraction as
    // the integer maker and therefore at the same node.
    EXPECT_EQ(rational(1, 2).repr, velko_expr_make_rational_constant_from_float(env, 0.5).repr);
    EXPECT_EQ(rational(1, 4).repr, velko_expr_make_rational_constant_from_float(env, 0.25).repr);
    // The double nearest to 0.1 is 3602879701896397/36028797018963968. The float maker keeps that
    // exact value instead of rounding to 1/10, so the two nodes differ.
    EXPECT_NE(rational(1, 10).repr, velko_expr_make_rational_constant_from_float(env, 0.1).repr);
    EXPECT_NE(integer(2).repr, rational(4, 2).repr);

    // [3] and [3, 3] cover the same single time but are stored as different nodes, even though a
    // point interval also answers to the closed-interval test in KindTests.
    velko_expr t = integer(3);
    EXPECT_NE(velko_expr_make_point_interval(env, t).repr, velko_expr_make_closed_interval(env, t, t).repr);
    // A success does not clear an earlier message, so one null check here covers the makers above.
    // It also guards the repr comparisons, which two makers failing alike could otherwise satisfy.
    EXPECT_EQ(velko_get_last_error_message(), nullptr);

    // Handles compare by node without looking at it.
    EXPECT_EQ(velko_expr_equality({nullptr}, {nullptr}), 1);
    // Two null handles count as equal, so they must share a hash as well; the value is fixed at 0.
    EXPECT_EQ(velko_expr_get_hash({nullptr}), 0u);
}

// Pairs each expression with the exact text that anml gives for it. The refusal messages in the
// other tests end in this same notation, so a change to the printer shows up there too.
TEST_F(ExpressionsTest, PrintedForms) {
    velko_expr start = velko_expr_make_start_anchor(env);
    velko_expr two_five = velko_expr_make_closed_interval(env, integer(2), integer(5));
    // The rational rows show normalisation: 2/-4 is divided by 2 and its sign moves to the
    // numerator, giving -1/2. A binary operator brings its own parentheses, a label adds a colon
    // after it, and a containment without a label prints no colon.
    const std::vector<std::pair<velko_expr, std::string>> cases = {
        {velko_expr_make_plus(env, integer(1), integer(2)), "(1 + 2)"},
        {velko_expr_make_div(env, integer(5), integer(2)), "(5 / 2)"},
        {rational(2, -4), "-1/2"},
        {velko_expr_make_rational_constant_from_float(env, 0.1), "3602879701896397/36028797018963968"},
        {two_five, "[2, 5]"},
        {velko_expr_make_point_interval(env, start), "[start]"},
        {velko_expr_make_in_assign(env, velko_expr_make_duration_anchor(env), two_five), "(duration :in [2, 5])"},
        {velko_expr_make_temporal_expression(env, velko_expr_make_point_interval(env, start),
                                             velko_expr_make_assign(env, start, integer(1))),
         "[start] (start := 1)"},
        {velko_expr_make_contains(env, two_five), "[2, 5] contains"},
        {velko_expr_make_contains_with_label(env, two_five, "L"), "[2, 5] contains L:"},
        {velko_expr_make_temporal_expression(env, velko_expr_make_contains(env, two_five), yes()),
         "[2, 5] contains true"},
        {velko_expr_make_scoping(env, integer(1), yes()), "1.true"},
        {velko_expr_make_end_anchor(env), "end"},
    };
    for (const auto& [expr, text] : cases) {
        // The assertion stops the test at a failed maker, so the printer is not asked about an
        // error handle, and the output carries the recorded message instead of a bare text
        // mismatch.
        ASSERT_FALSE(velko_expr_is_error(expr)) << text << ": " << last_error();
        EXPECT_EQ(anml(expr), text);
    }
    // Checked after the loop so that it covers the printing calls as well as the makers.
    EXPECT_EQ(velko_get_last_error_message(), nullptr);
}

// A node whose type check fails is not handed out; the message names the
// construct and ends with the printed expression.
TEST_F(ExpressionsTest, TypeCheckRefusals) {
    // One boolean and one integer are enough to break most constructs: each row puts one of them
    // where the other kind is needed. The point and window intervals below are valid, so in the
    // rows using them only the other operand is at fault.
    velko_expr t = yes();
    velko_expr one = integer(1);
    velko_expr start = velko_expr_make_start_anchor(env);
    velko_expr point = velko_expr_make_point_interval(env, start);
    velko_expr window = velko_expr_make_closed_interval(env, integer(2), integer(5));
    // Holds a callable rather than a finished handle, because the making is what is tested: it has
    // to run after the message is reset, and it runs twice.
    struct Case {
        std::function<velko_expr()> make;
        std::string message;
    };
    // Shared by all rows and put in front when comparing, so the messages in the table start at
    // the text that differs.
    const std::string tc = "TypeCheckingError: ";
    // The wrong operand is on the left in some rows and on the right in others. An iff prints with
    // the same == as an equality, so (1 == true) and (true == 1) are told apart only by the
    // construct named before them.
    const std::vector<Case> cases = {
        {[&] { return velko_expr_make_and(env, t, one); }, "Found an and having a non-boolean operand: (true and 1)"},
        {[&] { return velko_expr_make_or(env, one, t); }, "Found an or having a non-boolean operand: (1 or true)"},
        {[&] { return velko_expr_make_not(env, one); }, "Found a not having a non-boolean operand: (not 1)"},
        {[&] { return velko_expr_make_imply(env, one, t); },
         "Found an imply having a non-boolean operand: (1 implies true)"},
        {[&] { return velko_expr_make_iff(env, one, t); }, "Found an iff having a non-boolean operand: (1 == true)"},
        {[&] { return velko_expr_make_equals(env, t, one); },
         "Found an equality having non-compatible operands: (true == 1)"},
        {[&] { return velko_expr_make_lt(env, t, one); }, "Found a '<' having a non-numeric operand: (true < 1)"},
        {[&] { return velko_expr_make_le(env, one, t); }, "Found a '<=' having a non-numeric operand: (1 <= true)"},
        {[&] { return velko_expr_make_gt(env, one, t); }, "Found a '>' having a non-numeric operand: (1 > true)"},
        {[&] { return velko_expr_make_ge(env, one, t); }, "Found a '>=' having a non-numeric operand: (1 >= true)"},
        {[&] { return velko_expr_make_times(env, one, t); },
         "Found a multiplication having a non-numeric operand: (1 * true)"},
        {[&] { return velko_expr_make_plus(env, t, one); }, "Found a sum having a non-numeric operand: (true + 1)"},
        {[&] { return velko_expr_make_div(env, one, t); }, "Found a division having a non-numeric operand: (1 / true)"},
        {[&] { return velko_expr_make_minus(env, one, t); },
         "Found a subtraction having a non-numeric operand: (1 - true)"},
        {[&] { return velko_expr_make_assign(env, t, one); },
         "Found an assign having non-compatible operands: (true := 1)"},
        {[&] { return velko_expr_make_closed_interval(env, t, integer(5)); },
         "Found an interval having a non-numeric bound: [true, 5]"},
        {[&] { return velko_expr_make_temporal_expression(env, point, one); },
         "Found a temporal expression having a non-boolean and non-void as second operand: [start] 1"},
        {[&] { return velko_expr_make_temporal_expression(env, one, t); },
         "Found a temporal expression having a non-interval as first operand: 1 true"},
        {[&] { return velko_expr_make_contains(env, one); },
         "Found a containment expression having a non-interval as first operand: 1 contains"},
        {[&] { return velko_expr_make_contains_with_duration(env, window, t); },
         "Found a containment expression having a non-numeric as second operand: [2, 5] contains [true]"},
    };
    for (const Case& c : cases) {
        // Without the reset, a maker that failed silently would be compared against the message of
        // the row before.
        velko_reset_error_message();
        EXPECT_EQ(velko_expr_is_error(c.make()), 1) << c.message;
        EXPECT_EQ(last_error(), tc + c.message);
        // The refused node stays in the store and is refused again.
        velko_reset_error_message();
        // Equal requests share one node, so the second call can meet the node left by the first.
        // Finding it must not bypass the type check: the result is again an error, with the same
        // message.
        EXPECT_EQ(velko_expr_is_error(c.make()), 1) << c.message;
        EXPECT_EQ(last_error(), tc + c.message);
    }
}

// The left operand has to be the duration anchor and the right one a closed interval. A breach is
// reported as InternalError, not TypeCheckingError, and the message prints the interval alone
// instead of the whole expression.
TEST_F(ExpressionsTest, InAssignNeedsTheDurationAndAClosedInterval) {
    velko_expr duration = velko_expr_make_duration_anchor(env);
    velko_expr closed = velko_expr_make_closed_interval(env, integer(2), integer(5));
    velko_expr right_open = velko_expr_make_right_open_interval(env, integer(2), integer(5));
    EXPECT_FALSE(velko_expr_is_error(velko_expr_make_in_assign(env, duration, closed)));
    // A point interval is accepted here because it counts as closed, in line with the two kinds it
    // answers to in KindTests.
    EXPECT_FALSE(velko_expr_is_error(velko_expr_make_in_assign(env, duration, velko_expr_make_point_interval(env, integer(2)))));
    const std::string prefix = "InternalError: Found an :in assign having non-compatible operands: ";
    velko_reset_error_message();
    EXPECT_TRUE(velko_expr_is_error(velko_expr_make_in_assign(env, duration, right_open)));
    EXPECT_EQ(last_error(), prefix + "[2, 5)");
    velko_reset_error_message();
    // This time the interval is fine and the start anchor is the wrong operand, yet the message
    // still ends with the interval, [2, 5]. The text alone does not tell which side was refused.
    EXPECT_TRUE(velko_expr_is_error(velko_expr_make_in_assign(env, velko_expr_make_start_anchor(env), closed)));
    EXPECT_EQ(last_error(), prefix + "[2, 5]");
}

// A rational needs a non-zero denominator and a finite value. The message repeats the input as it
// was given, so -7/0 keeps its sign and the infinities and NaN appear as inf, -inf and nan.
TEST_F(ExpressionsTest, ConstantsThatCannotBeMade) {
    const double inf = std::numeric_limits<double>::infinity();
    // In the last two rows both the environment and the value are bad. Getting the message about
    // the value fixes the order of the checks; testing the environment first would change what
    // callers read.
    const std::vector<std::pair<std::function<velko_expr()>, std::string>> cases = {
        {[&] { return rational(3, 0); }, "InvalidParameterError: The rational constant 3/0 has a zero denominator"},
        {[&] { return rational(-7, 0); }, "InvalidParameterError: The rational constant -7/0 has a zero denominator"},
        {[&] { return velko_expr_make_rational_constant_from_float(env, inf); },
         "InvalidParameterError: The rational constant inf is not a finite number"},
        {[&] { return velko_expr_make_rational_constant_from_float(env, -inf); },
         "InvalidParameterError: The rational constant -inf is not a finite number"},
        {[&] { return velko_expr_make_rational_constant_from_float(env, std::nan("")); },
         "InvalidParameterError: The rational constant nan is not a finite number"},
        // The value comes before the environment.
        {[&] { return velko_expr_make_rational_constant({nullptr}, 1, 0); },
         "InvalidParameterError: The rational constant 1/0 has a zero denominator"},
        {[&] { return velko_expr_make_rational_constant_from_float({nullptr}, inf); },
         "InvalidParameterError: The rational constant inf is not a finite number"},
    };
    for (const auto& [make, message] : cases) {
        velko_reset_error_message();
        EXPECT_TRUE(velko_expr_is_error(make())) << message;
        EXPECT_EQ(last_error(), message);
    }
}

// A label belongs to the identity of the containment node: the same window with labels a and b
// gives two nodes, and asking for label a again gives the first one back.
TEST_F(ExpressionsTest, ContainmentLabels) {
    velko_expr window = velko_expr_make_closed_interval(env, integer(0), integer(9));
    velko_expr plain = velko_expr_make_contains(env, window);
    EXPECT_EQ(plain.repr, velko_expr_make_contains_with_label(env, window, "").repr);
    velko_expr a = velko_expr_make_contains_with_label(env, window, "a");
    EXPECT_NE(a.repr, plain.repr);
    EXPECT_NE(a.repr, velko_expr_make_contains_with_label(env, window, "b").repr);
    EXPECT_EQ(a.repr, velko_expr_make_contains_with_label(env, window, "a").repr);
    // The duration is stored as a second child next to the window, so the arity goes from 1 to 2.
    // Code that walks the children can use the arity to tell the two forms apart.
    velko_expr with_duration = velko_expr_make_contains_with_duration(env, window, integer(3));
    EXPECT_EQ(velko_expr_get_arity(with_duration), 2);
    EXPECT_EQ(velko_expr_get_arity(plain), 1);

    velko_reset_error_message();
    // A null label is an error and is not read as a containment without a label;
    // velko_expr_make_contains is the maker for that.
    EXPECT_TRUE(velko_expr_is_error(velko_expr_make_contains_with_label(env, window, nullptr)));
    EXPECT_EQ(last_error(), "InvalidParameterError: A string was expected as containment label, got a null pointer");
}

// Each kind test answers 1 for exactly the kinds it names.
TEST_F(ExpressionsTest, KindTests) {
    using Test = int (*)(velko_env, velko_expr);
    // The names are the link between this table and the sets in the cases below. They must match
    // letter for letter, since a name missing from a set means that the answer 0 is expected.
    const std::vector<std::pair<const char*, Test>> tests = {
        {"and", velko_expr_is_and},
        {"or", velko_expr_is_or},
        {"not", velko_expr_is_not},
        {"imply", velko_expr_is_imply},
        {"equals", velko_expr_is_equals},
        {"iff", velko_expr_is_iff},
        {"lt", velko_expr_is_lt},
        {"le", velko_expr_is_le},
        {"gt", velko_expr_is_gt},
        {"ge", velko_expr_is_ge},
        {"times", velko_expr_is_times},
        {"plus", velko_expr_is_plus},
        {"div", velko_expr_is_div},
        {"minus", velko_expr_is_minus},
        {"assign", velko_expr_is_assign},
        {"in_assign", velko_expr_is_in_assign},
        {"open", velko_expr_is_open_interval},
        {"closed", velko_expr_is_closed_interval},
        {"left_open", velko_expr_is_left_open_interval},
        {"right_open", velko_expr_is_right_open_interval},
        {"point", velko_expr_is_point_interval},
        {"temporal", velko_expr_is_temporal_expression},
        {"contains", velko_expr_is_contains},
        {"start", velko_expr_is_start_anchor},
        {"end", velko_expr_is_end_anchor},
        {"duration", velko_expr_is_duration_anchor},
        {"boolean", velko_expr_is_boolean_constant},
        {"rational", velko_expr_is_rational_constant},
        {"integer", velko_expr_is_integer_constant},
        {"fluent_ref", velko_expr_is_fluent_reference},
        {"constant_ref", velko_expr_is_constant_reference},
        {"parameter_ref", velko_expr_is_parameter_reference},
        {"instance_ref", velko_expr_is_instance_reference},
    };
    // Pins the size of the table. Whoever adds a kind test has to raise this number, and is
    // thereby reminded to extend the cases too.
    ASSERT_EQ(tests.size(), 33u);
    // These serve as operands of the larger expressions and also appear as rows of their own, so
    // leaves are tested against the full table as well.
    velko_expr t = yes(), f = no(), one = integer(1), two = integer(2);
    velko_expr start = velko_expr_make_start_anchor(env);
    velko_expr duration = velko_expr_make_duration_anchor(env);
    velko_expr closed = velko_expr_make_closed_interval(env, one, two);
    // The set lists the names of the tests that must answer 1 for the expression; the remaining
    // tests must answer 0. An empty set is therefore a real expectation.
    struct Case {
        velko_expr expr;
        std::set<std::string> kinds;
    };
    // Two rows break the pattern of one kind per expression: a point interval is both point and
    // closed, and a scoping has no kind test, so all 33 must say 0. The integer 1 is not a
    // rational constant. The four reference tests are expected to say 0 throughout.
    const std::vector<Case> cases = {
        {velko_expr_make_and(env, t, f), {"and"}},
        {velko_expr_make_or(env, t, f), {"or"}},
        {velko_expr_make_not(env, t), {"not"}},
        {velko_expr_make_imply(env, t, f), {"imply"}},
        {velko_expr_make_equals(env, one, two), {"equals"}},
        {velko_expr_make_iff(env, t, f), {"iff"}},
        {velko_expr_make_lt(env, one, two), {"lt"}},
        {velko_expr_make_le(env, one, two), {"le"}},
        {velko_expr_make_gt(env, one, two), {"gt"}},
        {velko_expr_make_ge(env, one, two), {"ge"}},
        {velko_expr_make_times(env, one, two), {"times"}},
        {velko_expr_make_plus(env, one, two), {"plus"}},
        {velko_expr_make_div(env, one, two), {"div"}},
        {velko_expr_make_minus(env, one, two), {"minus"}},
        {velko_expr_make_assign(env, start, one), {"assign"}},
        {velko_expr_make_in_assign(env, duration, closed), {"in_assign"}},
        {velko_expr_make_open_interval(env, one, two), {"open"}},
        {closed, {"closed"}},
        {velko_expr_make_left_open_interval(env, one, two), {"left_open"}},
        {velko_expr_make_right_open_interval(env, one, two), {"right_open"}},
        {velko_expr_make_point_interval(env, one), {"point", "closed"}},
        {velko_expr_make_temporal_expression(env, closed, t), {"temporal"}},
        {velko_expr_make_contains(env, closed), {"contains"}},
        {start, {"start"}},
        {velko_expr_make_end_anchor(env), {"end"}},
        {duration, {"duration"}},
        {t, {"boolean"}},
        {f, {"boolean"}},
        {rational(1, 3), {"rational"}},
        {one, {"integer"}},
        {velko_expr_make_scoping(env, one, t), {}},
    };
    // Runs the full cross product, 31 expressions times 33 tests or 1023 answers, so a test that
    // also accepts a neighbouring kind is caught, not just one that misses its own.
    for (const Case& c : cases) {
        ASSERT_FALSE(velko_expr_is_error(c.expr)) << last_error();
        const std::string text = anml(c.expr);
        for (const auto& [name, test] : tests) {
            // Compares with exactly 1 or 0 instead of testing for truth: the kind tests have a
            // third answer, -1 for an error, which would pass as true in a condition.
            EXPECT_EQ(test(env, c.expr), c.kinds.count(name) ? 1 : 0) << name << " on " << text;
        }
    }
    // On a null handle there is no node to classify, so the answer is -1 with a message. Callers
    // must keep this apart from 0, which means a valid node of another kind.
    for (const auto& [name, test] : tests) {
        velko_reset_error_message();
        EXPECT_EQ(test(env, {nullptr}), -1) << name;
        EXPECT_EQ(last_error(), kDerefError) << name;
    }
}

// The readers use two conventions. The boolean reader returns the value itself, 1 or 0, while the
// rational and integer readers return 0 for success and write the value through pointers. All of
// them return -1 on failure.
TEST_F(ExpressionsTest, ConstantReaders) {
    EXPECT_EQ(velko_expr_get_boolean_constant(env, yes()), 1);
    EXPECT_EQ(velko_expr_get_boolean_constant(env, no()), 0);

    long n = 0, d = 0, v = 0;
    // 6/4 is stored reduced by the common factor 2, so the reader gives 3 and 2 and not the
    // numbers passed to the maker.
    EXPECT_EQ(velko_expr_get_rational_constant(env, rational(6, 4), &n, &d), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(d, 2);
    // 2/-4 comes back as -1 and 2: the sign is carried by the numerator and the denominator is
    // positive.
    EXPECT_EQ(velko_expr_get_rational_constant(env, rational(2, -4), &n, &d), 0);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(d, 2);
    EXPECT_EQ(velko_expr_get_integer_constant(env, integer(-42), &v), 0);
    EXPECT_EQ(v, -42);
    // The largest long has to survive the round trip unchanged, which a detour through a narrower
    // type or a double could break.
    const long big = std::numeric_limits<long>::max();
    EXPECT_EQ(velko_expr_get_integer_constant(env, integer(big), &v), 0);
    EXPECT_EQ(v, big);
    EXPECT_EQ(velko_get_last_error_message(), nullptr);

    // Failures write nothing.
    n = d = v = 99;
    struct Case {
        std::function<int()> call;
        std::string message;
    };
    // The readers do not convert between kinds: the integer 5 is refused as a rational and 1/2 as
    // an integer. The row with a null denominator still passes a valid numerator pointer, which
    // makes a half-finished write detectable.
    const std::vector<Case> cases = {
        {[&] { return velko_expr_get_boolean_constant(env, integer(1)); },
         "InvalidParameterError: A boolean constant was expected"},
        {[&] { return velko_expr_get_rational_constant(env, integer(5), &n, &d); },
         "InvalidParameterError: A rational constant was expected, got 5"},
        {[&] { return velko_expr_get_integer_constant(env, rational(1, 2), &v); },
         "InvalidParameterError: An integer constant was expected"},
        {[&] { return velko_expr_get_integer_constant(env, integer(1), nullptr); },
         "InvalidParameterError: A pointer was expected as integer value, got a null pointer"},
        {[&] { return velko_expr_get_rational_constant(env, rational(1, 2), &n, nullptr); },
         "InvalidParameterError: A pointer was expected as denominator, got a null pointer"},
        {[&] { return velko_expr_get_rational_constant(env, {nullptr}, &n, &d); }, kDerefError},
    };
    for (const Case& c : cases) {
        velko_reset_error_message();
        EXPECT_EQ(c.call(), -1) << c.message;
        EXPECT_EQ(last_error(), c.message);
    }
    // Had the numerator of 1/2 been stored before the denominator pointer was checked, n would be
    // 1 here. The untouched 99 shows that both pointers are checked before either is written.
    EXPECT_EQ(n, 99);
    EXPECT_EQ(d, 99);
    EXPECT_EQ(v, 99);
}

// The four readers return different handle types, each with its own error test, so every row wraps
// its call into a bool to fit one table.
TEST_F(ExpressionsTest, ObjectReadersRefuseOtherKinds) {
    velko_expr one = integer(1);
    const std::vector<std::pair<std::function<bool()>, std::string>> cases = {
        {[&] { return velko_fluent_is_error(velko_expr_get_fluent(env, one)) == 1; }, "A fluent reference was expected"},
        {[&] { return velko_constant_is_error(velko_expr_get_constant(env, one)) == 1; },
         "A constant reference was expected"},
        {[&] { return velko_param_is_error(velko_expr_get_parameter(env, one)) == 1; },
         "A parameter reference was expected"},
        {[&] { return velko_instance_is_error(velko_expr_get_instance(env, one)) == 1; },
         "An instance reference was expected"},
    };
    for (const auto& [call, message] : cases) {
        velko_reset_error_message();
        EXPECT_TRUE(call()) << message;
        // The prefix is common to the four readers and is added here; the table holds only the
        // part naming the expected reference.
        EXPECT_EQ(last_error(), "InvalidParameterError: " + message);
    }
}

TEST_F(ExpressionsTest, ReferenceMakersCheckTheirHandles) {
    // The first argument is valid and the second is a null handle, so converting the array gets
    // past index 0 before it fails.
    velko_expr args[] = {integer(1), {nullptr}};
    // A null array is fine with a count of 0: those rows get as far as the null object and report
    // that. With a count of 2 or 1 the missing array is reported first, ahead of the null object
    // and, in the last row, of the null environment. The message repeats the count that was
    // passed.
    const std::vector<std::pair<std::function<velko_expr()>, std::string>> cases = {
        {[&] { return velko_expr_make_fluent_reference(env, {nullptr}, nullptr, 0); }, kDerefError},
        {[&] { return velko_expr_make_constant_reference(env, {nullptr}, nullptr, 0); }, kDerefError},
        {[&] { return velko_expr_make_parameter_reference(env, {nullptr}); }, kDerefError},
        {[&] { return velko_expr_make_instance_reference(env, {nullptr}); }, kDerefError},
        // Arguments are converted first, in index order.
        {[&] { return velko_expr_make_fluent_reference(env, {nullptr}, args, 2); }, kDerefError},
        {[&] { return velko_expr_make_fluent_reference(env, {nullptr}, nullptr, 2); },
         "InvalidParameterError: An array of 2 expressions was expected, got a null pointer"},
        {[&] { return velko_expr_make_constant_reference({nullptr}, {nullptr}, nullptr, 1); },
         "InvalidParameterError: An array of 1 expressions was expected, got a null pointer"},
    };
    for (const auto& [make, message] : cases) {
        velko_reset_error_message();
        EXPECT_TRUE(velko_expr_is_error(make())) << message;
        EXPECT_EQ(last_error(), message);
    }
}

// Children come back in the order given to the maker and as the very same nodes, so comparing repr
// is enough and no copy is involved.
TEST_F(ExpressionsTest, ChildrenAndArity) {
    velko_expr a = integer(7), b = rational(1, 3);
    velko_expr sum = velko_expr_make_plus(env, a, b);
    EXPECT_EQ(velko_expr_get_arity(sum), 2);
    EXPECT_EQ(velko_expr_get_child(sum, 0).repr, a.repr);
    EXPECT_EQ(velko_expr_get_child(sum, 1).repr, b.repr);
    EXPECT_EQ(velko_expr_get_arity(a), 0);
    // A point interval holds its time once, so it has one child; code handling it as a closed
    // interval must not ask for a second bound.
    EXPECT_EQ(velko_expr_get_arity(velko_expr_make_point_interval(env, a)), 1);
    EXPECT_EQ(velko_get_last_error_message(), nullptr);

    velko_reset_error_message();
    // With two children the valid indexes are 0 and 1, so 2 is the first one refused. The message
    // gives both the index and the number of children.
    EXPECT_TRUE(velko_expr_is_error(velko_expr_get_child(sum, 2)));
    EXPECT_EQ(last_error(), "InvalidParameterError: Child index 2 is out of range for an expression with 2 children");
    velko_reset_error_message();
    // A constant is a leaf, so even index 0 is out of range; check the arity before asking for a
    // first child.
    EXPECT_TRUE(velko_expr_is_error(velko_expr_get_child(a, 0)));
    EXPECT_EQ(last_error(), "InvalidParameterError: Child index 0 is out of range for an expression with 0 children");

    // Each call reports failure in the way its return type allows: -1 for the arity, an error
    // handle for the child and a null pointer for the text. The lambdas reduce these to a bool so
    // that one loop can check them.
    const std::vector<std::function<bool()>> on_null = {
        [] { return velko_expr_get_arity({nullptr}) == -1; },
        [] { return velko_expr_is_error(velko_expr_get_child({nullptr}, 0)) == 1; },
        [] { return velko_expr_get_anml({nullptr}) == nullptr; },
    };
    for (const auto& call : on_null) {
        velko_reset_error_message();
        EXPECT_TRUE(call());
        EXPECT_EQ(last_error(), kDerefError);
    }
}

// A failed maker leaves no trace but its message; a later success keeps it.
TEST_F(ExpressionsTest, NullOperandsAndMessageLifetime) {
    velko_expr t = yes();
    // The null handle is placed as left, right and only operand in turn, so a maker that checks
    // just one of its operands is found out.
    const std::vector<std::function<velko_expr()>> makers = {
        [&] { return velko_expr_make_and(env, t, {nullptr}); },
        [&] { return velko_expr_make_or(env, {nullptr}, t); },
        [&] { return velko_expr_make_not(env, {nullptr}); },
        [&] { return velko_expr_make_point_interval(env, {nullptr}); },
        [&] { return velko_expr_make_temporal_expression(env, {nullptr}, t); },
        [&] { return velko_expr_make_contains_with_duration(env, {nullptr}, integer(1)); },
        [&] { return velko_expr_make_scoping(env, t, {nullptr}); },
    };
    for (const auto& make : makers) {
        // Every row expects the same message, so without this reset the one left by the previous
        // row would satisfy the check even if a maker recorded nothing.
        velko_reset_error_message();
        EXPECT_TRUE(velko_expr_is_error(make()));
        EXPECT_EQ(last_error(), kDerefError);
    }
    EXPECT_FALSE(velko_expr_is_error(velko_expr_make_and(env, t, t)));
    // The conjunction above succeeded, yet the message of the last failed maker is still there. A
    // message alone is therefore no sign that the latest call failed: test the returned handle,
    // and reset before a call whose message matters.
    EXPECT_EQ(last_error(), kDerefError);
}

}  // namespace
}  // namespace velko_capi_test
