// Time points and duration ranges: what each readable form gives, the tie
// rules between equal bounds, the refused forms with their texts, and the
// constraint written back from a pair of bounds.
#include "model/compilers/duration_bounds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler_test_util.h"
#include "core/error.h"

namespace velko::model {
namespace {

using testing::error_text;
using testing::text;

using Range = Bound<rational>;

// Supplies the anchors and numbers from which time points and duration constraints are written,
// and apply(), which folds a list of constraints into a lower and an upper bound. A bound is a
// value with a strict flag: {2, true} as a lower bound means more than 2, {2, false} means at
// least 2. The tests cover reading a time point, narrowing the bounds, and writing them back as a
// constraint.
class DurationBoundsTest : public testing::CompilerTest {
protected:
    Node* start() { return ef.make_start_anchor(); }
    Node* end() { return ef.make_end_anchor(); }
    Node* d() { return ef.make_duration_anchor(); }
    // Makes a rational constant even for whole numbers, while num() makes an integer one. The
    // cases mix the two because both kinds have to be readable.
    Node* q(int n, int den = 1) { return ef.make_rational_constant(rational(integer(n), integer(den))); }

    // A fluent's value depends on the state, so an expression with x in it cannot be reduced to a
    // number. The refusal tests use it for that.
    std::shared_ptr<FluentImpl> x = mf.make_fluent("x", mf.make_rational_type(), {}, {});
    Node* X() { return ef.make_fluent_reference(x, {}); }
    // Kept as division nodes, not as finished fractions, so that the reader has to work out 1/4
    // and 1/2 exactly.
    Node* quarter = ef.make_div(num(1), num(4));
    Node* half = ef.make_div(num(1), num(2));
    // A constant with the value 2, which the reader has to look up: k / 4 must come out as 1/2.
    std::shared_ptr<ConstantImpl> k = mf.make_constant("k", mf.make_integer_type(), {}, {},
                                                       {{"", std::make_shared<FunctionValueImpl>(num(2))}});

    // Applies the constraints in order to fresh starting bounds.
    std::pair<Range, Range> apply(const std::vector<Node*>& constraints) {
        Range lower{rational(0), false};
        // The value -1 stands for having no upper bound, which works because a duration is not
        // negative. The lower bound starts at an inclusive 0.
        Range upper{rational(-1), false};
        // The bounds are passed by reference and changed in place, so a constraint meets what the
        // ones before it have left.
        for (Node* c : constraints) update_duration_bound(ef, c, lower, upper);
        return {lower, upper};
    }
};

TEST_F(DurationBoundsTest, TimingReadsAnchorAndOffset) {
    // The offset is a distance from the anchor and not a signed shift: start + 3/2 gives (true,
    // 3/2), and end - 2 gives (false, 2). A plain number counts from the start.
    struct Case {
        Node* point;
        bool at_start;
        rational offset;
    };
    // Since the end is the start plus the duration, start + duration reads as the end with offset
    // 0, and end - duration as the start with offset 0. Repeated terms add up: end - 1/4 - 1/4 has
    // the offset 1/2.
    const std::vector<Case> cases{
        {start(), true, rational(0)},
        {ef.make_plus(start(), q(3, 2)), true, rational(integer(3), integer(2))},
        {ef.make_plus(start(), num(5)), true, rational(5)},
        {ef.make_minus(end(), num(2)), false, rational(2)},
        {ef.make_minus(end(), q(1, 3)), false, rational(integer(1), integer(3))},
        {end(), false, rational(0)},
        {num(4), true, rational(4)},
        {q(7, 2), true, rational(integer(7), integer(2))},
        // Any sum or difference of the anchors and numbers, in any order and
        // nesting, divisions by numbers exact.
        {ef.make_plus(num(1), start()), true, rational(1)},
        {ef.make_minus(num(3), num(1)), true, rational(2)},
        {ef.make_plus(ef.make_plus(start(), quarter), quarter), true, rational(integer(1), integer(2))},
        {ef.make_minus(ef.make_minus(end(), quarter), quarter), false, rational(integer(1), integer(2))},
        {ef.make_minus(ef.make_plus(start(), half), half), true, rational(0)},
        {ef.make_minus(end(), num(0)), false, rational(0)},
        {ef.make_plus(start(), d()), false, rational(0)},
        {ef.make_minus(end(), d()), true, rational(0)},
        {ef.make_plus(start(), ef.make_div(ef.make_constant_reference(k, {}), num(4))), true,
         rational(integer(1), integer(2))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text(c.point));
        const auto [at_start, offset] = timing(ef, c.point);
        EXPECT_EQ(at_start, c.at_start);
        EXPECT_EQ(offset, c.offset);
    }
}

TEST_F(DurationBoundsTest, TimingRefusesOtherFormsNamingThem) {
    // The first two would lie after the end or before the start, and the distance would be
    // negative. The others do not come down to one anchor and a number: end - duration cancels to
    // the start, but end - duration / 3 leaves part of the duration behind.
    const std::vector<Node*> refused{
        ef.make_plus(end(), num(1)),   ef.make_minus(start(), num(1)),
        ef.make_plus(start(), X()),    ef.make_minus(end(), X()),      X(),
        d(),                           ef.make_plus(start(), start()),
        ef.make_minus(end(), ef.make_div(d(), num(3))),
    };
    for (Node* point : refused) {
        SCOPED_TRACE(text(point));
        // The message prints the whole time point, even when a single operand such as x is the
        // part that cannot be read.
        EXPECT_EQ(error_text([&] { timing(ef, point); }),
                  "InternalError: Unsupported time: " + text(point) +
                      " (a time is a number, or start plus a number, or end minus a number)");
    }
}

TEST_F(DurationBoundsTest, BoundsMoveOnlyInwardsAndTiesKeepTheStricterBound) {
    // The expected bounds are those after the last constraint, starting from 0 and no upper bound.
    struct Case {
        std::string what;
        std::vector<Node*> constraints;
        Range lower;
        Range upper;
    };
    // With equal values the strict bound wins in either order: at most 5 and less than 5 give {5,
    // true} whichever comes first. With different values the tighter one wins, so 7 after 5
    // changes nothing. A lower bound is not checked against the upper one: at most 2 with at least
    // 3 leaves {3, false} and {2, false}, a range that holds no duration, and it is for the caller
    // to notice.
    const std::vector<Case> cases{
        {"conjunction", {ef.make_and(ef.make_ge(d(), num(2)), ef.make_le(d(), num(5)))}, {2, false}, {5, false}},
        {"assignment sets both", {ef.make_assign(d(), num(4))}, {4, false}, {4, false}},
        {"equality sets both", {ef.make_equals(d(), q(5, 2))}, {rational(integer(5), integer(2)), false},
         {rational(integer(5), integer(2)), false}},
        {"strict lower, no upper", {ef.make_gt(d(), num(2))}, {2, true}, {-1, false}},
        {"looser upper ignored", {ef.make_le(d(), num(5)), ef.make_le(d(), num(7))}, {0, false}, {5, false}},
        {"tighter upper taken", {ef.make_le(d(), num(7)), ef.make_le(d(), num(5))}, {0, false}, {5, false}},
        {"inclusive zero keeps start", {ef.make_ge(d(), num(0))}, {0, false}, {-1, false}},
        {"strict zero", {ef.make_gt(d(), num(0))}, {0, true}, {-1, false}},
        {"empty conjunction", {ef.make_and(std::vector<Node*>{})}, {0, false}, {-1, false}},
        {"strict upper after equal inclusive", {ef.make_le(d(), num(5)), ef.make_lt(d(), num(5))}, {0, false},
         {5, true}},
        {"inclusive upper after equal strict", {ef.make_lt(d(), num(5)), ef.make_le(d(), num(5))}, {0, false},
         {5, true}},
        {"strict lower after equal inclusive", {ef.make_ge(d(), num(2)), ef.make_gt(d(), num(2))}, {2, true},
         {-1, false}},
        {"inclusive lower after equal strict", {ef.make_gt(d(), num(2)), ef.make_ge(d(), num(2))}, {2, true},
         {-1, false}},
        {"lower below the current one", {ef.make_ge(d(), num(3)), ef.make_ge(d(), num(1))}, {3, false},
         {-1, false}},
        {"upper of zero", {ef.make_lt(d(), num(0))}, {0, false}, {0, true}},
        {"negative lower changes nothing", {ef.make_ge(d(), num(-1))}, {0, false}, {-1, false}},
        {"lower above upper is kept", {ef.make_le(d(), num(2)), ef.make_ge(d(), num(3))}, {3, false},
         {2, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [lower, upper] = apply(c.constraints);
        EXPECT_EQ(lower.value, c.lower.value);
        // The flags need their own checks, as the cases with equal values differ in nothing else.
        EXPECT_EQ(lower.strict, c.lower.strict);
        EXPECT_EQ(upper.value, c.upper.value);
        EXPECT_EQ(upper.strict, c.upper.strict);
    }
}

TEST_F(DurationBoundsTest, UnreadableConstraintsRaiseThePrintedComparison) {
    // Builds the expected message from the refused constraint itself, so a case fails if another
    // part of the expression is named.
    auto refusal = [this](Node* constraint) {
        return "InternalError: Unsupported duration constraint: " + text(constraint) +
               " (a duration is bounded by comparing the duration with a number that is not negative)";
    };
    // The duration has to be the left operand; the same bound written as 2 <= duration is refused.
    Node* ordered_wrongly = ef.make_le(num(2), d());
    Node* fluent_bound = ef.make_le(d(), X());
    // At most 3 or at least 5 leaves a gap, which one lower and one upper bound cannot express.
    Node* disjunction = ef.make_or(ef.make_le(d(), num(3)), ef.make_ge(d(), num(5)));
    // A negative upper bound must not read as "no upper bound".
    Node* negative_upper = ef.make_le(d(), num(-1));
    Node* negative_strict = ef.make_lt(d(), q(-1, 2));
    // Taken as it stands, this would set the upper bound to -1, the very value that means there is
    // none. At least -1, by contrast, is accepted elsewhere, because it cannot lower a bound that
    // is already 0.
    Node* negative_exact = ef.make_equals(d(), num(-1));
    for (Node* refused : {ordered_wrongly, fluent_bound, disjunction, negative_upper, negative_strict, negative_exact,
                          ef.make_assign(d(), X()), ef.make_not(ef.make_le(d(), num(1)))}) {
        SCOPED_TRACE(text(refused));
        EXPECT_EQ(error_text([&] { apply({refused}); }), refusal(refused));
    }

    // Inside a conjunction the refused conjunct is named, and the conjuncts
    // before it have already tightened the bounds.
    Range lower{rational(0), false};
    // Uses bounds of its own instead of apply(), whose locals would be lost with the exception, so
    // that their state after the failure can be read.
    Range upper{rational(-1), false};
    // The first conjunct raises the lower bound to 1, the second raises the error, and the third
    // is not reached, so the upper bound is still -1. A caller that catches the error must not
    // take its bounds for unchanged.
    Node* conjunction = ef.make_and({ef.make_ge(d(), num(1)), ef.make_le(d(), num(-1)), ef.make_le(d(), num(9))});
    EXPECT_EQ(error_text([&] { update_duration_bound(ef, conjunction, lower, upper); }), refusal(negative_upper));
    EXPECT_EQ(lower.value, rational(1));
    EXPECT_EQ(upper.value, rational(-1));
}

// Two equal inclusive bounds are written as an equality; otherwise the result is a conjunction,
// even when it has one member. Equal but strict bounds at 4 stay two comparisons, since an
// equality would admit the 4 they exclude.
TEST_F(DurationBoundsTest, ExpressionWrittenFromBounds) {
    struct Case {
        Range lower;
        Range upper;
        Node* expected;
    };
    const std::vector<Case> cases{
        {{4, false}, {4, false}, ef.make_equals(d(), q(4))},
        {{4, true}, {4, true}, ef.make_and({ef.make_gt(d(), q(4)), ef.make_lt(d(), q(4))})},
        {{4, false}, {4, true}, ef.make_and({ef.make_ge(d(), q(4)), ef.make_lt(d(), q(4))})},
        {{2, true}, {-1, false}, ef.make_and({ef.make_gt(d(), q(2))})},
        {{0, false}, {0, true}, ef.make_and({ef.make_ge(d(), q(0))})},
        {{1, false}, {10, true}, ef.make_and({ef.make_ge(d(), q(1)), ef.make_lt(d(), q(10))})},
        {{3, true}, {10, false}, ef.make_and({ef.make_gt(d(), q(3)), ef.make_le(d(), q(10))})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text(c.expected));
        // Compares node pointers and not texts, so the expected constants are built with q() to be
        // the same rational nodes.
        EXPECT_EQ(update_duration_expression(ef, c.lower, c.upper), c.expected);
    }
}

// Writing a range and reading it from fresh bounds must give the range again, flags included. With
// no upper bound, {0, false} and {-1, false} are written as duration >= 0; reading that leaves the
// starting 0 alone and does not touch the -1. The range from 5 to 5 goes through the equality,
// which sets both bounds at once.
TEST_F(DurationBoundsTest, WrittenExpressionReadsBackAsTheSameBounds) {
    const std::vector<std::pair<Range, Range>> ranges{
        {{0, false}, {-1, false}},
        {{1, true}, {2, true}},
        {{rational(integer(1), integer(2)), false}, {rational(integer(7), integer(3)), true}},
        {{5, false}, {5, false}},
        {{2, false}, {9, false}},
    };
    for (const auto& [lower, upper] : ranges) {
        Node* written = update_duration_expression(ef, lower, upper);
        SCOPED_TRACE(text(written));
        const auto [read_lower, read_upper] = apply({written});
        EXPECT_EQ(read_lower.value, lower.value);
        EXPECT_EQ(read_lower.strict, lower.strict);
        EXPECT_EQ(read_upper.value, upper.value);
        EXPECT_EQ(read_upper.strict, upper.strict);
    }
}

}  // namespace
}  // namespace velko::model
