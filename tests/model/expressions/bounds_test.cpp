/*
 * Checks arithmetic on rationals that may be infinite and the interval computation that works on
 * them. The first tests cover construction, the four operations and the order of single values.
 * The last one feeds operand intervals to ArithmeticRange one after another through combine and
 * reads the result from bounds, where an end without a limit comes back as an empty optional.
 * Impossible operations throw InternalError, and its full text is compared.
 */
#include "model/expressions/bounds.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/error.h"

namespace velko {
namespace {

using PIR = PossiblyInfiniteRational;
using model::ArithmeticRange;
using Op = ArithmeticRange::Operation;

// The denominator defaults to 1, so fin(3) is the whole number 3 and fin(1, 2) is one half.
PIR fin(long n, long d = 1) { return PIR(rational(integer(n), integer(d))); }
const PIR PINF = PIR::plus_infinity();
const PIR MINF = PIR::minus_infinity();

// Infinities are dealt with first because num() throws on them.
std::string show(const PIR& v) {
    if (v.is_plus_infinity()) return "+inf";
    if (v.is_minus_infinity()) return "-inf";
    return v.num().str();
}

// Gives the message of an InternalError, or a fixed text if nothing was thrown, so a missing error
// shows up as a plain string mismatch. Other exception types are not caught.
template <typename F>
std::string error_text(F&& f) {
    try {
        f();
    } catch (const InternalError& e) {
        return e.what();
    }
    return "no error";
}

// Zero counts as non-negative. For an infinite value the same flag is what tells plus from minus.
TEST(PossiblyInfiniteRational, MadeInThreeWays) {
    const PIR zero = fin(0);
    EXPECT_FALSE(zero.infinite);
    EXPECT_TRUE(zero.non_negative);
    const PIR neg = fin(-1, 2);
    EXPECT_FALSE(neg.non_negative);
    EXPECT_EQ(neg.num(), rational(integer(-1), integer(2)));
    EXPECT_TRUE(PINF.infinite);
    EXPECT_TRUE(PINF.non_negative);
    // An infinite value still carries a stored 0, so reading value directly looks like a finite
    // zero. num() throws in that case.
    EXPECT_EQ(PINF.value, rational(0));
    EXPECT_TRUE(MINF.infinite);
    EXPECT_FALSE(MINF.non_negative);
    for (const PIR& inf : {PINF, MINF}) {
        EXPECT_EQ(error_text([&] { (void)inf.num(); }),
                  "InternalError: Accessing num() on an infinite PossiblyInfiniteRational instance");
    }
}

struct BinaryCase {
    char op;
    PIR a;
    PIR b;
    std::string expected;  // the result, or the error text
};

// Every character other than plus, minus and star means division.
PIR apply(char op, const PIR& a, const PIR& b) {
    switch (op) {
        case '+':
            return a + b;
        case '-':
            return a - b;
        case '*':
            return a * b;
        default:
            return a / b;
    }
}

// Two infinities combine only where the sign of the result is clear: adding opposite ones or
// subtracting equal ones is an error. Zero times an infinity is 0, which the interval code depends
// on. Division needs a finite divisor other than 0, even when the dividend is infinite.
TEST(PossiblyInfiniteRational, OperationTables) {
    const std::string sum_error = "InternalError: Sum between -inf and +inf is not possible";
    const std::string sub_error =
        "InternalError: Subtraction between -inf and -inf or between +inf and +inf is not possible";
    const std::string div_inf = "InternalError: Division having the divisor not finite is not allowed";
    const std::string div_zero = "InternalError: Division having the divisor equal to 0 is not possible";
    const std::vector<BinaryCase> cases = {
        {'+', fin(1, 2), fin(1, 3), "5/6"},
        {'+', fin(3), PINF, "+inf"},
        {'+', fin(3), MINF, "-inf"},
        {'+', MINF, fin(3), "-inf"},
        {'+', PINF, PINF, "+inf"},
        {'+', MINF, MINF, "-inf"},
        {'+', PINF, MINF, sum_error},
        {'+', MINF, PINF, sum_error},
        {'-', fin(1), fin(3), "-2"},
        {'-', fin(1), PINF, "-inf"},
        {'-', fin(1), MINF, "+inf"},
        {'-', PINF, fin(1), "+inf"},
        {'-', MINF, fin(1), "-inf"},
        {'-', PINF, MINF, "+inf"},
        {'-', MINF, PINF, "-inf"},
        {'-', PINF, PINF, sub_error},
        {'-', MINF, MINF, sub_error},
        {'*', fin(-2), fin(3, 4), "-3/2"},
        {'*', fin(0), PINF, "0"},
        {'*', MINF, fin(0), "0"},
        {'*', fin(-2), PINF, "-inf"},
        {'*', fin(-2), MINF, "+inf"},
        {'*', PINF, fin(2), "+inf"},
        {'*', MINF, MINF, "+inf"},
        {'*', MINF, PINF, "-inf"},
        {'/', fin(7), fin(-2), "-7/2"},
        {'/', PINF, fin(-2), "-inf"},
        {'/', MINF, fin(-2), "+inf"},
        {'/', MINF, fin(3), "-inf"},
        {'/', fin(1), PINF, div_inf},
        {'/', fin(1), fin(0), div_zero},
        // The divisor is tested first.
        {'/', PINF, fin(0), div_zero},
        {'/', PINF, MINF, div_inf},
    };
    for (const auto& c : cases) {
        // Holds either the printed result or the error text, so one comparison serves both sorts
        // of row.
        std::string got;
        try {
            got = show(apply(c.op, c.a, c.b));
        } catch (const InternalError& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.expected) << show(c.a) << " " << c.op << " " << show(c.b);
    }
}

// The sign flag must describe the result and not an operand: 1 - 2 is negative, -1 times -2 is
// positive, and -1 + 1 is zero, which counts as non-negative.
TEST(PossiblyInfiniteRational, FiniteResultsCarryTheirSign) {
    EXPECT_FALSE((fin(1) - fin(2)).non_negative);
    EXPECT_TRUE((fin(-1) * fin(-2)).non_negative);
    EXPECT_TRUE((fin(-1) + fin(1)).non_negative);
}

// The order is strict, so neither infinity is below itself. 1/2 and 2/4 are the same number, so
// neither is less than the other.
TEST(PossiblyInfiniteRational, Order) {
    EXPECT_TRUE(MINF < fin(-1000));
    EXPECT_TRUE(fin(1000) < PINF);
    EXPECT_TRUE(MINF < PINF);
    EXPECT_FALSE(PINF < MINF);
    EXPECT_FALSE(PINF < PINF);
    EXPECT_FALSE(MINF < MINF);
    EXPECT_TRUE(fin(1, 3) < fin(1, 2));
    EXPECT_FALSE(fin(1, 2) < fin(2, 4));
}

struct RangeCase {
    Op op;
    // Each pair is the lower and upper end of one operand, in the order they are combined.
    std::vector<std::pair<PIR, PIR>> operands;
    // Empty means no limit on that side, here and for the upper end.
    std::optional<rational> lower;
    std::optional<rational> upper;
    std::string error;  // empty when the bounds above are expected
};

// Ends are combined so that the result covers all choices. For [0, 10] minus [2, 3] the lower end
// is 0 - 3 = -3 and the upper 10 - 2 = 8. For [-2, 3] times [4, 5] the products are -8, -10, 12
// and 15, so the range is [-10, 15]. Dividing [-7, 7] by -2 swaps the ends.
TEST(ArithmeticRange, CombinesOperandsLeftToRight) {
    const auto none = std::nullopt;
    // A quotient is bounded only when the divisor is a single value other than 0; dividing [1, 7]
    // by [1, 2] gives no bounds. An operand whose lower end lies above its upper end is an error
    // even when it is the only one, and the message names the operation.
    const std::vector<RangeCase> cases = {
        {Op::PLUS, {{fin(0), fin(10)}, {fin(1), fin(1)}}, rational(1), rational(11), ""},
        {Op::PLUS, {{fin(0), fin(10)}, {fin(1, 2), fin(1, 2)}}, rational(integer(1), integer(2)),
         rational(integer(21), integer(2)), ""},
        {Op::PLUS, {{fin(0), fin(1)}, {fin(0), fin(1)}, {fin(0), fin(1, 2)}}, rational(0),
         rational(integer(5), integer(2)), ""},
        {Op::PLUS, {{fin(0), PINF}, {MINF, fin(5)}}, none, none, ""},
        {Op::PLUS, {{fin(0), PINF}, {fin(1), fin(1)}}, rational(1), none, ""},
        {Op::MINUS, {{fin(0), fin(10)}, {fin(2), fin(3)}}, rational(-3), rational(8), ""},
        {Op::MINUS, {{fin(0), fin(10)}, {fin(2), PINF}}, none, rational(8), ""},
        {Op::TIMES, {{fin(-2), fin(3)}, {fin(4), fin(5)}}, rational(-10), rational(15), ""},
        {Op::TIMES, {{fin(1), fin(2)}, {fin(1, 2), fin(3)}}, rational(integer(1), integer(2)), rational(6), ""},
        {Op::TIMES, {{fin(1), fin(2)}, {MINF, PINF}}, none, none, ""},
        // Zero times an unbounded end stays zero.
        {Op::TIMES, {{fin(0), fin(5)}, {fin(3), PINF}}, rational(0), none, ""},
        {Op::TIMES, {{fin(-1), fin(0)}, {fin(3), PINF}}, none, rational(0), ""},
        {Op::DIV, {{fin(1), fin(7)}, {fin(2), fin(2)}}, rational(integer(1), integer(2)),
         rational(integer(7), integer(2)), ""},
        {Op::DIV, {{fin(-7), fin(7)}, {fin(-2), fin(-2)}}, rational(integer(-7), integer(2)),
         rational(integer(7), integer(2)), ""},
        {Op::DIV, {{fin(1), PINF}, {fin(-1), fin(-1)}}, none, rational(-1), ""},
        {Op::DIV, {{fin(1), fin(7)}, {fin(1), fin(2)}}, none, none, ""},
        // A divisor of 0 alone leaves the quotient unbounded: the division
        // is refused by name where its action or problem is taken.
        {Op::DIV, {{fin(1), fin(7)}, {fin(0), fin(0)}}, none, none, ""},
        // A single operand is the result; none at all leaves no bounds.
        {Op::TIMES, {{fin(2), fin(3)}}, rational(2), rational(3), ""},
        {Op::PLUS, {}, none, none, ""},
        {Op::TIMES, {}, none, none, ""},
        {Op::PLUS, {{fin(5), fin(3)}}, none, none, "InternalError: Inconsistent upper-lower bound in type-checking sum"},
        {Op::MINUS, {{fin(5), fin(3)}}, none, none,
         "InternalError: Inconsistent upper-lower bound in type-checking subtraction"},
        {Op::TIMES, {{fin(5), fin(3)}}, none, none,
         "InternalError: Inconsistent upper-lower bound in type-checking multiplication"},
        {Op::DIV, {{fin(5), fin(3)}}, none, none,
         "InternalError: Inconsistent upper-lower bound in type-checking division"},
        {Op::PLUS, {{fin(5), MINF}}, none, none, "InternalError: Inconsistent upper-lower bound in type-checking sum"},
        {Op::PLUS, {{PINF, fin(5)}}, none, none, "InternalError: Inconsistent upper-lower bound in type-checking sum"},
        // Both ends at one infinity keep only the sign.
        {Op::PLUS, {{MINF, MINF}}, none, rational(0), ""},
        {Op::PLUS, {{PINF, PINF}}, rational(0), none, ""},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        // The range accumulates operands, so every row starts with a new one.
        ArithmeticRange range(c.op);
        std::string error;
        ArithmeticRange::Bounds b;
        try {
            // Reading the bounds is inside the try as well, so an error from either step is
            // compared with the expected text.
            for (const auto& [l, u] : c.operands) range.combine(l, u);
            b = range.bounds();
        } catch (const InternalError& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error) << "case " << i;
        // After an expected error b still has its initial value, so its bounds are compared only
        // in rows that should succeed.
        if (c.error.empty()) {
            EXPECT_EQ(b.lower, c.lower) << "case " << i;
            EXPECT_EQ(b.upper, c.upper) << "case " << i;
        }
    }
}

}  // namespace
}  // namespace velko
