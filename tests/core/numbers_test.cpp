/*
 * Pins down the exact integer and rational types and the free helpers for decimal text and
 * rounding. Most checks run over tables of inputs and expected results, with values beyond 64 bits
 * mixed in to leave the range of machine integers. Integers come first, since the rational tests
 * build their operands from them. Errors are compared by type and full text, so a changed message
 * fails here as well as a changed type.
 */
#include "core/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iomanip>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

namespace velko {
namespace {

// Goes through the two-integer constructor, so the result is already reduced, and a zero
// denominator throws.
rational frac(long n, long d) { return rational(integer(n), integer(d)); }

// Gives values past the machine types: 2^70, for instance, does not fit in 64 bits.
integer power_of_two(unsigned long e) { return integer(2).pow(e); }

// E must be named by the caller. Classes derived from E are caught too, and std::overflow_error
// and std::range_error derive from std::runtime_error, so the exact text is what separates such
// cases.
template <typename E>
void expect_error(const std::function<void()>& f, const std::string& text) {
    try {
        f();
        ADD_FAILURE() << "nothing raised, expected: " << text;
    } catch (const E& e) {
        EXPECT_EQ(std::string(e.what()), text);
    }
}

// Raised when the digits themselves cannot be read. It does not quote the input, unlike the
// message built by fraction_error.
const char* const kMalformed = "Unexpected content found while parsing character string.";

std::string fraction_error(const std::string& text) {
    return "Could not parse the string \"" + text + "\" as a valid rational number.";
}

// ----------------------------------------------------------------- integer

TEST(IntegerTest, ArithmeticTruncatesTowardZero) {
    struct Case {
        long a;
        char op;
        long b;
        long expected;
    };
    const std::vector<Case> cases = {
        {7, '/', 2, 3},   {-7, '/', 2, -3}, {7, '/', -2, -3}, {-7, '/', -2, 3}, {0, '/', 5, 0},
        {7, '+', -9, -2}, {7, '-', 9, -2},  {-6, '*', 7, -42}, {0, '*', -3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + c.op + std::to_string(c.b));
        const integer a(c.a);
        const integer b(c.b);
        // Starts as a copy of `a`, so the compound operator is checked against the same operands
        // as the binary one.
        integer in_place(a);
        integer result;
        switch (c.op) {
            case '+': result = a + b; in_place += b; break;
            case '-': result = a - b; in_place -= b; break;
            case '*': result = a * b; in_place *= b; break;
            // Division is the remaining operator. The quotient drops its fraction: -7 / 2 is -3,
            // where rounding down would give -4.
            default: result = a / b; in_place /= b; break;
        }
        EXPECT_EQ(result, integer(c.expected));
        EXPECT_EQ(in_place, result);
    }
}

TEST(IntegerTest, DivisionByZeroRaisesOverflow) {
    expect_error<std::overflow_error>([] { static_cast<void>(integer(7) / integer(0)); }, "Integer Division by zero.");
    // The compound form works on a temporary here; only the exception matters.
    expect_error<std::overflow_error>([] { integer(7) /= integer(0); }, "Integer Division by zero.");
}

TEST(IntegerTest, IncrementDecrementAndNegation) {
    integer v(5);
    // The postfix forms return the old value and the prefix forms the new one, so `v` runs through
    // 5, 6, 7, 6 and 5.
    EXPECT_EQ(v++, integer(5));
    EXPECT_EQ(v, integer(6));
    EXPECT_EQ(++v, integer(7));
    EXPECT_EQ(v--, integer(7));
    EXPECT_EQ(--v, integer(5));
    EXPECT_EQ(-v, integer(-5));
    // Zero has no negative form, so no "-0" may be printed.
    EXPECT_EQ((-integer(0)).str(), "0");
    const integer& same = v;
    // Self-assignment through a reference must leave the value intact.
    v = same;
    EXPECT_EQ(v, integer(5));
}

TEST(IntegerTest, ComparisonsAcrossLimbs) {
    const integer big = power_of_two(70);
    // Compares a value wider than 64 bits with a small one. The sign has to be considered as well
    // as the size, since the larger magnitude is the smaller number when negative.
    EXPECT_LT(-big, integer(-1));
    EXPECT_GT(big, integer(std::numeric_limits<long>::max()));
    EXPECT_LE(big, big);
    EXPECT_GE(big, big);
    EXPECT_NE(big, -big);
}

TEST(IntegerTest, Pow) {
    // Zero to the power of zero is defined as one.
    EXPECT_EQ(integer(0).pow(0), integer(1));
    EXPECT_EQ(integer(-3).pow(3), integer(-27));
    EXPECT_EQ(integer(10).pow(1), integer(10));
    EXPECT_EQ(power_of_two(64).str(), "18446744073709551616");
    const integer base(7);
    // The result is thrown away on purpose: pow must return a new value and leave its base alone.
    static_cast<void>(base.pow(5));
    EXPECT_EQ(base, integer(7));
}

TEST(IntegerTest, TextReading) {
    // The prefix selects the base: "010" is octal and gives 8, "0x1F" is hexadecimal and gives 31.
    // Empty text reads as zero.
    const std::vector<std::pair<std::string, std::string>> valid = {
        {"010", "8"}, {"0x1F", "31"}, {"0X1f", "31"}, {"-0x1F", "-31"}, {"", "0"},
        {"0", "0"},   {"-12", "-12"}, {"123456789012345678901234567890", "123456789012345678901234567890"},
    };
    for (const auto& [text, value] : valid) EXPECT_EQ(integer(text).str(), value) << text;
    // "09" fails because the leading zero selects octal, which has no digit 9. A leading plus and
    // a second minus are refused as well.
    for (const std::string text : {"12a", "+5", "1 2", "0x1G", "09", "--1"}) {
        SCOPED_TRACE(text);
        expect_error<std::runtime_error>([&] { integer v(text); }, kMalformed);
    }
}

TEST(IntegerTest, ConversionsSaturateOrKeepLowBits) {
    // 2^40 does not fit an int, so the conversion stops at the nearest limit instead of wrapping.
    EXPECT_EQ(static_cast<int>(power_of_two(40)), std::numeric_limits<int>::max());
    EXPECT_EQ(static_cast<int>(-power_of_two(40)), std::numeric_limits<int>::min());
    EXPECT_EQ(static_cast<int>(integer(-123)), -123);
    EXPECT_EQ(static_cast<long>(power_of_two(70)), std::numeric_limits<long>::max());
    EXPECT_EQ(static_cast<long>(-power_of_two(70)), std::numeric_limits<long>::min());
    // The smallest long must pass through unchanged, though its magnitude is one more than the
    // largest long can hold.
    EXPECT_EQ(static_cast<long>(integer(std::numeric_limits<long>::min())), std::numeric_limits<long>::min());
    // Unsigned conversion keeps the low bits rather than saturating: 2^64 + 5 becomes 5.
    EXPECT_EQ(static_cast<unsigned long>(power_of_two(64) + integer(5)), 5UL);
    EXPECT_EQ(static_cast<unsigned long>(integer(std::numeric_limits<unsigned long>::max())),
              std::numeric_limits<unsigned long>::max());
    // Negative values are refused, not wrapped as a built-in conversion would do.
    expect_error<std::range_error>([] { static_cast<void>(static_cast<unsigned long>(integer(-1))); },
                                   "Attempt to assign a negative value to an unsigned type.");

    EXPECT_EQ(static_cast<double>(power_of_two(53)), 9007199254740992.0);
    EXPECT_EQ(static_cast<double>(-power_of_two(100)), -std::ldexp(1.0, 100));
    // Doubles just above 2^64 are 4096 apart, so the added one is lost and the result is 2^64.
    EXPECT_EQ(static_cast<double>(power_of_two(64) + integer(1)), std::ldexp(1.0, 64));
    EXPECT_EQ(static_cast<float>(integer(-16777216)), -16777216.0f);
    EXPECT_EQ(static_cast<double>(integer(0)), 0.0);
}

TEST(IntegerTest, StreamsFollowTheLibrary) {
    std::ostringstream os;
    // The width covers the sign, so "-42" gets three fill characters. setw lasts for one output
    // only, while hex stays set and turns 255 into "ff".
    os << std::setw(6) << std::setfill('*') << integer(-42) << ' ' << std::hex << integer(255);
    EXPECT_EQ(os.str(), "***-42 ff");

    // Reading skips leading blanks and stops at the first character that is not a digit, leaving
    // "rest" for the next read.
    std::istringstream in("  42rest");
    integer v;
    in >> v;
    EXPECT_EQ(v, integer(42));
    std::string rest;
    in >> rest;
    EXPECT_EQ(rest, "rest");

    std::istringstream hex_in("1f");
    hex_in >> std::hex >> v;
    EXPECT_EQ(v, integer(31));

    std::istringstream nothing("abc");
    v = integer(3);
    // A failed read sets the fail state and must not touch the target, which still holds 3.
    nothing >> v;
    EXPECT_TRUE(nothing.fail());
    EXPECT_EQ(v, integer(3));
}

TEST(IntegerTest, HashIsLowBitsOfMagnitude) {
    // The sign is ignored and higher bits are cut off, so 5, -5 and 2^64 + 5 share one hash. That
    // is allowed, since equality still tells them apart.
    const std::hash<integer> h;
    EXPECT_EQ(h(integer(5)), 5u);
    EXPECT_EQ(h(integer(-5)), 5u);
    EXPECT_EQ(h(power_of_two(64) + integer(5)), 5u);
    // 3 and -3 collide by hash but remain separate entries; only the repeated 3 is dropped.
    std::unordered_set<integer> set{integer(3), integer(-3), integer(3)};
    EXPECT_EQ(set.size(), 2u);
}

// ---------------------------------------------------------------- rational

TEST(RationalTest, ConstructionNormalises) {
    struct Case {
        rational value;
        std::string text;
    };
    // The sign moves to the numerator and common factors go: 6/-4 becomes -3/2. Each part of a
    // text follows the integer rules for prefixes, so "0x10/4" is 16/4, which prints as "4", and
    // "010" is 8.
    const std::vector<Case> cases = {
        {frac(6, -4), "-3/2"},  {frac(4, 2), "2"},           {frac(0, -5), "0"},
        {frac(-3, 4), "-3/4"},  {rational(7), "7"},          {rational(integer(-9)), "-9"},
        {rational(), "0"},      {rational(0.5), "1/2"},      {rational(-0.75), "-3/4"},
        {rational("3/4"), "3/4"}, {rational("-6/4"), "-3/2"}, {rational(std::string("0x10/4")), "4"},
        {rational("010"), "8"}, {rational("1/-2"), "-1/2"}, {rational("-4/-6"), "2/3"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value.str(), c.text);
    EXPECT_EQ(frac(6, -4).numerator(), integer(-3));
    EXPECT_EQ(frac(6, -4).denominator(), integer(2));
    // Zero has the single form 0/1, whatever denominator it was built with.
    EXPECT_EQ(frac(0, 7).denominator(), integer(1));
}

TEST(RationalTest, DoubleIsReadExactly) {
    const rational tenth(0.1);
    // The double nearest to 0.1 is 3602879701896397 / 2^55. The constructor keeps that exact
    // value, so it differs from 1/10.
    EXPECT_EQ(tenth.denominator(), power_of_two(55));
    EXPECT_EQ(tenth.numerator(), integer(3602879701896397L));
    EXPECT_NE(tenth, frac(1, 10));
    EXPECT_EQ(rational(0.5), frac(1, 2));
    // Infinity and NaN have no fraction that could stand for them, so construction throws.
    EXPECT_THROW(rational{std::numeric_limits<double>::infinity()}, std::runtime_error);
    EXPECT_THROW(rational{std::numeric_limits<double>::quiet_NaN()}, std::runtime_error);
}

TEST(RationalTest, BadTextAndZeroDenominators) {
    // A zero denominator at construction is a std::domain_error, while dividing by a zero rational
    // raises std::overflow_error.
    expect_error<std::domain_error>([] { frac(1, 0); }, "bad rational: zero denominator");
    expect_error<std::domain_error>([] { rational("1/0"); }, "bad rational: zero denominator");
    for (const std::string text : {"5.", "1/2/3", "1 2", "a", "1/2 "}) {
        SCOPED_TRACE(text);
        // These failures quote the complete input, including a trailing blank.
        expect_error<std::runtime_error>([&] { rational v(text); }, fraction_error(text));
    }
    // This text and the next fail with the integer reader's message, so bad rational text does not
    // lead to one fixed wording.
    expect_error<std::runtime_error>([] { rational("1-2"); }, kMalformed);
    expect_error<std::runtime_error>([] { rational("1/2x"); }, kMalformed);
}

TEST(RationalTest, Arithmetic) {
    struct Case {
        rational a;
        char op;
        rational b;
        rational expected;
    };
    const std::vector<Case> cases = {
        {frac(1, 2), '+', frac(1, 3), frac(5, 6)},   {frac(1, 2), '-', frac(3, 4), frac(-1, 4)},
        {frac(-2, 3), '*', frac(9, 4), frac(-3, 2)}, {frac(1, 2), '/', frac(-1, 4), rational(-2)},
        {frac(7, 3), '+', frac(-7, 3), rational()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.str() + c.op + c.b.str());
        // As with integers, the compound operator gets its own copy, and both results must equal
        // the expected value.
        rational in_place(c.a);
        rational result;
        switch (c.op) {
            case '+': result = c.a + c.b; in_place += c.b; break;
            case '-': result = c.a - c.b; in_place -= c.b; break;
            case '*': result = c.a * c.b; in_place *= c.b; break;
            default: result = c.a / c.b; in_place /= c.b; break;
        }
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(in_place, c.expected);
    }
    expect_error<std::overflow_error>([] { static_cast<void>(frac(1, 2) / rational()); }, "Divide by zero.");
    expect_error<std::overflow_error>([] { rational(1) /= rational(0); }, "Divide by zero.");

    // The steps of one take `r` from 1/2 to 3/2, back to 1/2, down to -1/2 and up to 1/2 again.
    rational r = frac(1, 2);
    EXPECT_EQ(r++, frac(1, 2));
    EXPECT_EQ(r, frac(3, 2));
    EXPECT_EQ(--r, frac(1, 2));
    EXPECT_EQ(r--, frac(1, 2));
    EXPECT_EQ(++r, frac(1, 2));
    EXPECT_EQ(-r, frac(-1, 2));
    EXPECT_LT(frac(-1, 2), frac(-1, 3));
    EXPECT_GE(frac(2, 4), frac(1, 2));
}

// Ordering by equal denominators and by cross products, against the
// differences' signs; values across limbs included.
TEST(RationalTest, OrderingMatchesTheSignOfTheDifference) {
    const rational big(power_of_two(90));
    // Includes pairs with the same denominator, such as 1/100 and 3/100, and equal values built
    // differently, such as 1/3 and 2/6. The values around 2^90 make cross products outgrow a
    // machine word.
    const std::vector<rational> values = {
        rational(),        rational(1),        rational(-1),       frac(1, 100),      frac(3, 100),
        frac(-7, 100),     frac(101, 100),     frac(1, 3),         frac(2, 6),        frac(-1, 3),
        frac(-1, 2),       rational(2),        big,                -big,              big + frac(1, 3),
        big / rational(3), frac(1, 3) / big,   frac(-1, 3) / big,  big + rational(1), frac(7, 3),
    };
    // All ordered pairs are compared, a value with itself included, so both directions of each
    // relation are covered.
    for (const rational& a : values) {
        for (const rational& b : values) {
            SCOPED_TRACE(a.str() + " vs " + b.str());
            const rational difference = a - b;
            const bool zero = difference == rational();
            // Denominators are kept positive, so the numerator's sign is the sign of the whole
            // difference.
            const bool below = difference.numerator() < integer(0);
            EXPECT_EQ(a < b, below);
            EXPECT_EQ(a > b, !zero && !below);
            EXPECT_EQ(a <= b, zero || below);
            EXPECT_EQ(a >= b, !below);
        }
    }
}

TEST(RationalTest, FloatingConversionIsNearest) {
    // Results are rounded once, to the nearest double. 2^53 + 1 lies midway between two doubles
    // and goes to the even one, 2^53, while 2^53 + 3 goes up to 2^53 + 4. The case with 10^400
    // reduces to 10/3, although neither of its original parts fits a double.
    const std::vector<std::pair<rational, double>> cases = {
        {frac(1, 3), 1.0 / 3.0},
        {frac(-2, 3), -2.0 / 3.0},
        {frac(1, 10), 0.1},
        {rational(integer(10).pow(400), integer(3) * integer(10).pow(399)), 10.0 / 3.0},
        {rational(power_of_two(53) + integer(1)), 9007199254740992.0},  // tie to even
        {rational(power_of_two(53) + integer(3)), 9007199254740996.0},  // tie to even, upward
        {rational(power_of_two(54) + integer(1), integer(2)), 9007199254740992.0},
        {rational(integer(1), power_of_two(80)), std::ldexp(1.0, -80)},
        {rational(), 0.0},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(static_cast<double>(value), expected) << value;
    // The float result must equal the correctly rounded float quotient.
    EXPECT_EQ(static_cast<float>(frac(1, 3)), 1.0f / 3.0f);
    EXPECT_EQ(static_cast<float>(frac(-1, 10)), -0.1f);
}

TEST(RationalTest, IntegralConversionsTruncateThenSaturate) {
    EXPECT_EQ(static_cast<int>(frac(7, 2)), 3);
    // Truncation goes toward zero, so -3.5 becomes -3 and not -4.
    EXPECT_EQ(static_cast<int>(frac(-7, 2)), -3);
    // 2^70 / 3 is still far above the largest long, so it saturates after truncation.
    EXPECT_EQ(static_cast<long>(rational(power_of_two(70), integer(3))), std::numeric_limits<long>::max());
    EXPECT_EQ(static_cast<int>(rational(-power_of_two(40))), std::numeric_limits<int>::min());
    // The fraction is cut before the sign is tested: -1/2 becomes 0 and is accepted, while -3/2
    // below becomes -1 and throws.
    EXPECT_EQ(static_cast<unsigned long>(frac(-1, 2)), 0UL);
    // The value is 2^64 + 5.5. Truncation gives 2^64 + 5, and the low 64 bits are 5.
    EXPECT_EQ(static_cast<unsigned long>(rational(power_of_two(65) + integer(11), integer(2))), 5UL);
    expect_error<std::range_error>([] { static_cast<void>(static_cast<unsigned long>(frac(-3, 2))); },
                                   "Attempt to assign a negative value to an unsigned type.");
}

TEST(RationalTest, StreamsPadAndReadWords) {
    struct Case {
        std::ios_base::fmtflags adjust;
        char fill;
        std::string text;
    };
    const std::vector<Case> cases = {
        {std::ios_base::right, ' ', "  -3/4"}, {std::ios_base::left, ' ', "-3/4  "}, {std::ios_base::right, '*', "**-3/4"}};
    for (const Case& c : cases) {
        std::ostringstream os;
        // Naming the adjustfield mask clears the earlier alignment before the new one is set.
        os.setf(c.adjust, std::ios_base::adjustfield);
        // The width applies to the fraction as a whole: "-3/4" has four characters, so two fill
        // characters are added.
        os << std::setfill(c.fill) << std::setw(6) << frac(-3, 4);
        EXPECT_EQ(os.str(), c.text);
    }

    // Values are read as words separated by white space, here a blank and a tab. After two reads
    // only a blank is left, so the third fails and leaves its target unchanged.
    std::istringstream in(" 3/4\t-5 ");
    rational a;
    rational b;
    in >> a >> b;
    EXPECT_EQ(a, frac(3, 4));
    EXPECT_EQ(b, rational(-5));
    rational untouched = frac(1, 7);
    in >> untouched;
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(untouched, frac(1, 7));
}

TEST(RationalTest, HashTruncatesTheMagnitude) {
    const std::hash<rational> h;
    // The hash takes the magnitude, cuts the fraction and keeps the low bits: -7/2 gives 3, and
    // (2^65 + 9) / 2, which is 2^64 + 4.5, gives 4.
    const std::vector<std::pair<rational, std::size_t>> cases = {
        {frac(7, 2), 3}, {frac(-7, 2), 3}, {frac(1, 100), 0}, {frac(-99, 100), 0}, {rational(12), 12},
        {rational(power_of_two(65) + integer(9), integer(2)), 4},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(h(value), expected) << value;
    // Equal values must have equal hashes, or an unordered container could not find them.
    EXPECT_EQ(h(frac(2, 4)), h(frac(1, 2)));
}

// ------------------------------------------------------------ free helpers

TEST(RationalFromStringTest, ReadsSignedDecimals) {
    struct Case {
        std::string text;
        rational expected;
    };
    // Decimal text is read in base ten even with leading zeros: "010.5" is 21/2, although the
    // rational constructor reads "010" as 8. "10.25" is 1025/100, reduced to 41/4. In "-0.5" the
    // sign must reach the fraction, because the whole part is zero and cannot carry it.
    const std::vector<Case> cases = {
        {"0.01", frac(1, 100)}, {".5", frac(1, 2)},   {"00.50", frac(1, 2)}, {"12", rational(12)},
        {"3/4", frac(3, 4)},    {"10.25", frac(41, 4)}, {"1.0500", frac(21, 20)}, {"3.000", rational(3)},
        {"007.50", frac(15, 2)}, {"010.5", frac(21, 2)}, {"0.0", rational()},  {"0", rational()},
        // A leading minus negates the whole value.
        {"-1.5", frac(-3, 2)},  {"-0.5", frac(-1, 2)}, {"-.25", frac(-1, 4)}, {"-12.75", frac(-51, 4)},
        {"-3/4", frac(-3, 4)},  {"-2", rational(-2)},  {"-0.000", rational()},
    };
    for (const Case& c : cases) EXPECT_EQ(rational_from_string(c.text), c.expected) << c.text;
}

TEST(RationalFromStringTest, BadTextNamesThePartThatFailed) {
    // The quoted part may be shorter than the input. For "1.2.3" only "2.3", the text after the
    // first point, is named, while "5." and "1.-5" are quoted in full.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"5.", "5."}, {"1.2.3", "2.3"}, {"1.5;", "5;"}, {"abc", "abc"},
        // Only one leading minus is a sign of a decimal.
        {"--1.5", "--1.5"}, {"1.-5", "1.-5"}, {"-1.+5", "-1.+5"}, {"+1.5", "+1.5"}};
    for (const auto& [text, quoted] : cases) {
        SCOPED_TRACE(text);
        // A lambda cannot capture a structured binding before C++20, so the text is copied into an
        // ordinary variable first.
        const std::string input = text;
        expect_error<std::runtime_error>([&] { rational_from_string(input); }, fraction_error(quoted));
    }
}

TEST(RoundingTest, CeilIsTheLeastIntegerNotBelow) {
    // Negative values move toward zero: -7/2 gives -3, while 7/2 gives 4. Whole numbers stay as
    // they are.
    const std::vector<std::pair<rational, long>> cases = {
        {frac(3, 2), 2},   {rational(2), 2},   {rational(), 0},    {frac(1, 3), 1},   {frac(-1, 3), 0},
        {frac(-3, 2), -1}, {rational(-2), -2}, {frac(-7, 2), -3},  {frac(7, 2), 4},
    };
    for (const auto& [x, expected] : cases) EXPECT_EQ(ceil(x), integer(expected)) << x;
}

TEST(RoundingTest, RoundIsNearestWithHalvesUpward) {
    // Halves go toward the larger number, not away from zero: 5/2 gives 3 but -5/2 gives -2.
    const std::vector<std::pair<rational, long>> cases = {
        {frac(5, 2), 3},    {frac(7, 3), 2},    {frac(12, 5), 2},   {frac(13, 5), 3},   {rational(4), 4},
        {rational(), 0},    {frac(-5, 2), -2},  {frac(-7, 2), -3},  {frac(-12, 5), -2}, {frac(-13, 5), -3},
        {frac(-1, 2), 0},   {frac(-1, 3), 0},   {rational(-4), -4},
    };
    for (const auto& [x, expected] : cases) {
        const rational r = round(x);
        EXPECT_EQ(r, rational(expected)) << x;
        // round returns a rational, so the test also confirms that it is a whole number.
        EXPECT_EQ(r.denominator(), integer(1));
    }
}

TEST(RoundingTest, RoundToDecimalPlaces) {
    struct Case {
        rational x;
        unsigned long digits;
        rational expected;
    };
    // The value is scaled by a power of ten, rounded with halves upward and scaled back. For two
    // digits 1005/1000 becomes 100.5, then 101, giving 101/100; its negative becomes -100.5, then
    // -100, giving -1. With zero digits the result matches plain rounding.
    const std::vector<Case> cases = {
        {frac(1, 3), 2, frac(33, 100)},    {frac(1005, 1000), 2, frac(101, 100)}, {frac(2, 3), 1, frac(7, 10)},
        {frac(-1, 3), 2, frac(-33, 100)},  {frac(-1005, 1000), 2, frac(-1, 1)},   {frac(5, 2), 0, rational(3)},
        {frac(7, 3), 0, rational(2)},      {frac(1, 8), 2, frac(13, 100)},        {frac(1, 8), 3, frac(1, 8)},
        // An absurd digit count still answers at once for a value that is
        // already exact at that precision.
        {frac(1, 4), 1UL << 40, frac(1, 4)}, {rational(), std::numeric_limits<unsigned long>::max(), rational()},
    };
    // Ten to the power of 2^40 has over a trillion digits, so for the huge digit counts the exact
    // values must be recognised without computing that scale.
    for (const Case& c : cases) EXPECT_EQ(round(c.x, c.digits), c.expected) << c.x << " to " << c.digits;
}

}  // namespace
}  // namespace velko
