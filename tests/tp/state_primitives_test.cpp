/*
 * Tests reading, checking and changing a search state: value bounds, conditions through check(),
 * effects through apply(), and the compiled counterparts ConditionTests and EffectWrites. A shared
 * fixture supplies five fluents, an index from their references to slots, and a state holding
 * their values. The first tests compare with fixed answers; the later ones also take check() or
 * apply() as the reference and require the same errors from the compiled form. A test that adds
 * fluents extends the index and builds a larger state of its own.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model/fluent.h"
#include "model/instance.h"
#include "model/user_type.h"
#include "model/model_test_util.h"
#include "model/parameter.h"
#include "model/types.h"
#include "tp/ftp/search_state.h"
#include "tp/state_primitives.h"

namespace velko::tp {
namespace {

using model::testing::error_text;

// googletest builds a new fixture for each test, so a test may change state or extend index
// without affecting the others. fluents[i], refs[i] and slot i belong together.
class StatePrimitivesTest : public model::testing::ModelTest {
protected:
    StatePrimitivesTest() {
        // Tests pick these by position: 0 is x, 1 is y, 2 is r, 3 is lo (at least 2, no upper
        // bound), 4 is b. Reordering them changes what the tests check.
        fluents = {
            mf.make_fluent("x", mf.make_integer_type(integer(0), integer(10)), {}, {}),
            mf.make_fluent("y", mf.make_integer_type(integer(0), integer(10)), {}, {}),
            mf.make_fluent("r", mf.make_rational_type(rational(0), rational(5, 2)), {}, {}),
            mf.make_fluent("lo", mf.make_integer_type(integer(2), true), {}, {}),
            mf.make_fluent("b", mf.make_boolean_type(), {}, {}),
        };
        for (std::size_t i = 0; i < fluents.size(); ++i) {
            refs.push_back(ef.make_fluent_reference(fluents[i], {}));
            index[refs.back()] = i;
        }
        state = std::make_unique<ftp::SearchState<double>>(fluents.size(), 1, rational(1, 100));
        // Same order as fluents, since initial[i] goes to slot i: x = 1, y = 2, r = 1/2, lo = 3, b
        // = true. The results expected below are worked out from these.
        const std::vector<Node*> initial{num(1), num(2), ef.make_rational_constant(rational(1, 2)), num(3),
                                         ef.make_boolean_constant(true)};
        for (std::size_t i = 0; i < refs.size(); ++i) {
            state->set_value(index, refs[i], initial[i]);
        }
    }

    Node* num(int v) { return ef.make_integer_constant(integer(v)); }
    // Reads the fixture's state, not one a test builds itself. Nodes are compared by pointer, so
    // expecting value(0) to equal num(2) relies on equal constants being the same node.
    Node* value(std::size_t i) { return state->assignments()[i]; }

    std::vector<std::shared_ptr<model::FluentImpl>> fluents;
    std::vector<Node*> refs;
    FluentIndexMap index;
    std::unique_ptr<ftp::SearchState<double>> state;
};

TEST_F(StatePrimitivesTest, BoundsAreInclusiveAndOnlyForNumbers) {
    struct Case {
        std::size_t fluent;
        Node* value;
        bool fits;
    };
    // For x, both ends fit and the next integers outside, -1 and 11, do not. For r, the integer 3
    // exceeds 5/2, while 5/2 itself fits.
    const Case cases[] = {
        {0, num(0), true},
        {0, num(10), true},
        {0, num(-1), false},
        {0, num(11), false},
        {2, num(3), false},
        {2, ef.make_rational_constant(rational(5, 2)), true},
        {3, num(1), false},
        {3, num(1000000), true},
        // Non-numeric fluents take anything, constant or not.
        {4, refs[0], true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(check_bounds(env, fluents[c.fluent], c.value), c.fits)
            << fluents[c.fluent]->name() << " " << print_expression{c.value};
    }
    // A numeric fluent needs a constant here. The reference to y is an error although the state
    // holds 2 for it, because check_bounds is given no state to read.
    EXPECT_EQ(error_text([&] { check_bounds(env, fluents[0], refs[1]); }),
              "InvalidParameterError: A rational constant was expected, got y");
}

// The steps share one state, so each starts from what the last successful one left: x and y go
// from 1, 2 to 2, 1, then x becomes 5 and finally 6.
TEST_F(StatePrimitivesTest, ConjunctionsAreSimultaneousAndAllOrNothing) {
    // x := y and y := x swap the two values.
    EXPECT_TRUE(apply(env, *state, ef.make_and(ef.make_assign(refs[0], refs[1]), ef.make_assign(refs[1], refs[0])),
                      index));
    EXPECT_EQ(value(0), num(2));
    EXPECT_EQ(value(1), num(1));

    // The second child breaks x's bound: nothing is written.
    EXPECT_FALSE(apply(env, *state, ef.make_and(ef.make_assign(refs[1], num(7)), ef.make_assign(refs[0], num(11))),
                       index));
    // y := 7 is within bounds on its own, so y still being 1 shows that a valid child is held back
    // when its sibling fails.
    EXPECT_EQ(value(1), num(1));
    EXPECT_EQ(value(0), num(2));

    // The later of two assignments to one fluent wins.
    EXPECT_TRUE(apply(env, *state, ef.make_and(ef.make_assign(refs[0], num(4)), ef.make_assign(refs[0], num(5))),
                      index));
    EXPECT_EQ(value(0), num(5));

    EXPECT_TRUE(apply(env, *state, ef.make_and(std::vector<Node*>{}), index));
    EXPECT_FALSE(apply(env, *state, ef.make_assign(refs[3], num(0)), index));
    EXPECT_EQ(value(3), num(3));
    EXPECT_TRUE(apply(env, *state, ef.make_assign(refs[0], ef.make_plus(refs[0], num(1))), index));
    EXPECT_EQ(value(0), num(6));
}

TEST_F(StatePrimitivesTest, ConditionsMustFoldToABoolean) {
    EXPECT_TRUE(check(env, *state, ef.make_lt(refs[0], refs[1]), index));
    EXPECT_FALSE(check(env, *state, ef.make_not(refs[4]), index));
    // x + 1 folds to the constant 2, a number and not a boolean. The message shows the folded
    // value, not the expression.
    EXPECT_EQ(error_text([&] { check(env, *state, ef.make_plus(refs[0], num(1)), index); }),
              "InternalError: A boolean constant was expected: 2");
}

// Compiled condition tests answer as check() does: literals read from their
// slots, other conjuncts evaluated, and check()'s own error whenever a slot
// or a conjunct is not what a compiled test expects.
TEST_F(StatePrimitivesTest, CompiledConditionTestsAnswerAsCheck) {
    auto place = mf.make_user_type("place");
    Node* here = ef.make_instance_reference(mf.make_instance("here", place));
    Node* there = ef.make_instance_reference(mf.make_instance("there", place));
    Node* at = ef.make_fluent_reference(mf.make_fluent("at", place, {}, {}), {});
    Node* unset = ef.make_fluent_reference(mf.make_fluent("u", mf.make_boolean_type(), {}, {}), {});
    // The fixture's state ends at slot 4, so at and unset take slots 5 and 6 of the larger state
    // s, which gets copies of the first five values. Slot 6 is never set, which the error cases at
    // the end depend on.
    index[at] = refs.size();
    index[unset] = refs.size() + 1;
    ftp::SearchState<double> s(refs.size() + 2, 1, rational(1, 100));
    for (std::size_t i = 0; i < refs.size(); ++i) s.set_value(index, refs[i], value(i));
    s.set_value(index, at, here);
    Node* b = refs[4];
    Node* x_lt_y = ef.make_lt(refs[0], refs[1]);

    struct Case {
        Node* condition;
        bool holds;
    };
    // With x = 1 and y = 2, x_lt_y holds and y < x does not. The false conjunct comes last in some
    // conjunctions and first in another, so the answer must not depend on its position.
    const Case cases[] = {
        {b, true},
        {ef.make_not(b), false},
        {ef.make_equals(at, here), true},
        {ef.make_equals(at, there), false},
        {ef.make_not(ef.make_equals(at, there)), true},
        {ef.make_and({b, ef.make_equals(at, here), x_lt_y}), true},
        {ef.make_and({b, ef.make_not(ef.make_equals(at, here))}), false},
        {ef.make_and({ef.make_and({b, x_lt_y}), ef.make_boolean_constant(false)}), false},
        {ef.make_and(std::vector<Node*>{}), true},
        {ef.make_or({ef.make_not(b), ef.make_equals(at, here)}), true},
        {ef.make_and({ef.make_lt(refs[1], refs[0]), b}), false},
    };
    ConditionTests tests(env, index);
    // The second round puts the same conditions to the same ConditionTests object, so anything
    // kept from the first answer must still give the right result.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            EXPECT_EQ(check(env, s, c.condition, index), c.holds) << print_expression{c.condition};
            EXPECT_EQ(tests(s, c.condition), c.holds) << print_expression{c.condition};
        }
    }
    // A conjunct that does not fold, and an unset slot: check()'s errors.
    for (Node* c : {ef.make_and({b, ef.make_plus(refs[0], num(1))}), ef.make_and({unset, b})}) {
        // b is true, so it cannot settle either conjunction as false and hide the bad conjunct.
        // The emptiness check matters because two empty texts would compare equal without showing
        // any error.
        const std::string expected = error_text([&] { check(env, s, c, index); });
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(error_text([&] { tests(s, c); }), expected);
    }
}

TEST_F(StatePrimitivesTest, CompiledEffectWritesGiveApplysState) {
    auto place = mf.make_user_type("place");
    Node* here = ef.make_instance_reference(mf.make_instance("here", place));
    Node* there = ef.make_instance_reference(mf.make_instance("there", place));
    Node* at = ef.make_fluent_reference(mf.make_fluent("at", place, {}, {}), {});
    auto open_fluent = mf.make_fluent("open", mf.make_boolean_type(), {}, {std::make_shared<model::ParameterImpl>("p", place)});
    Node* open_here = ef.make_fluent_reference(open_fluent, {here});
    Node* open_there = ef.make_fluent_reference(open_fluent, {there});
    // Written by no slot: apply() raises, and so must the writes.
    Node* unindexed = ef.make_fluent_reference(mf.make_fluent("z", mf.make_boolean_type(), {}, {}), {});
    // A parameterised fluent needs a slot for each argument list, so open(here) and open(there)
    // take slots 6 and 7 after at in slot 5, making eight in all.
    index[at] = refs.size();
    index[open_here] = refs.size() + 1;
    index[open_there] = refs.size() + 2;
    const std::size_t slots = refs.size() + 3;
    // Each call builds a separate state with equal contents, so writes by apply(), by EffectWrites
    // or by an earlier case cannot show up in one another's results.
    auto fresh = [&] {
        auto s = std::make_unique<ftp::SearchState<double>>(slots, 1, rational(1, 100));
        for (std::size_t i = 0; i < refs.size(); ++i) s->set_value(index, refs[i], value(i));
        s->set_value(index, at, here);
        s->set_value(index, open_here, ef.make_boolean_constant(false));
        s->set_value(index, open_there, ef.make_boolean_constant(true));
        return s;
    };
    Node* x = refs[0];
    Node* y = refs[1];
    Node* b = refs[4];
    Node* t = ef.make_boolean_constant(true);
    Node* f = ef.make_boolean_constant(false);
    // Traced from x = 1 and y = 2: x := 4 with y := x + 3 gives y = 4, not 7. x := 4 followed by x
    // := y + 5 leaves 7, and the reverse order leaves 4. y := y + 9 is 11, over the bound of 10.
    Node* const cases[] = {
        // Constants: boolean, instance, integer, rational, on plain and
        // parameterised fluents.
        ef.make_assign(b, f),
        ef.make_assign(open_here, t),
        ef.make_assign(at, there),
        ef.make_assign(x, num(9)),
        ef.make_assign(refs[2], ef.make_rational_constant(rational(5, 2))),
        ef.make_and({ef.make_assign(open_here, t), ef.make_assign(open_there, f), ef.make_assign(at, there)}),
        // Values computed from the state.
        ef.make_assign(x, ef.make_plus(x, num(1))),
        ef.make_assign(b, open_there),
        ef.make_assign(open_here, ef.make_lt(x, y)),
        // Reads of fluents the same event writes see the state before it.
        ef.make_and({ef.make_assign(x, y), ef.make_assign(y, x)}),
        ef.make_and({ef.make_assign(b, f), ef.make_assign(open_here, b)}),
        ef.make_and({ef.make_assign(x, num(4)), ef.make_assign(y, ef.make_plus(x, num(3)))}),
        // The later of two writes to one slot stays.
        ef.make_and({ef.make_assign(x, num(4)), ef.make_assign(x, ef.make_plus(y, num(5)))}),
        ef.make_and({ef.make_assign(x, ef.make_plus(y, num(5))), ef.make_assign(x, num(4))}),
        ef.make_and(std::vector<Node*>{}),
        // Out of bounds, as a constant and as a computed value: false and
        // nothing written.
        ef.make_assign(refs[3], num(0)),
        ef.make_and({ef.make_assign(b, f), ef.make_assign(y, ef.make_plus(y, num(9)))}),
        ef.make_and({ef.make_assign(b, f), ef.make_assign(x, num(11))}),
        // apply()'s errors: no plain assignment, a target without a slot, a
        // number that does not fold.
        ef.make_increase(x, num(1)),
        ef.make_and({ef.make_assign(b, f), ef.make_increase(x, num(1))}),
        ef.make_assign(unindexed, t),
        ef.make_assign(x, ef.make_plus(b, num(1))),
    };
    // One object serves all cases, both rounds and the short state below, so nothing it keeps from
    // one effect or state may alter the outcome of another.
    EffectWrites writes(env, index);
    for (int round = 0; round < 2; ++round) {
        for (Node* effect : cases) {
            auto expected = fresh();
            auto actual = fresh();
            // When a call raises, its result keeps this false, so the comparison of results also
            // works for the error cases.
            bool expected_result = false;
            bool actual_result = false;
            const std::string expected_error =
                error_text([&] { expected_result = apply(env, *expected, effect, index); });
            const std::string actual_error = error_text([&] { actual_result = writes(*actual, effect); });
            EXPECT_EQ(actual_error, expected_error) << print_expression{effect};
            EXPECT_EQ(actual_result, expected_result) << print_expression{effect};
            // Slots are compared after errors and refusals too: where b := false is joined with an
            // increase, b must end as apply() leaves it.
            EXPECT_EQ(actual->assignments(), expected->assignments()) << print_expression{effect};
        }
    }
    // A state with fewer slots than the index: apply()'s error.
    Node* beyond = ef.make_and({ef.make_assign(b, f), ef.make_assign(open_there, f)});
    // Slots 0 to 4 exist here, none with a value. b fits in slot 4, but open(there) is slot 7, so
    // the second write of beyond has no place to go.
    ftp::SearchState<double> short_expected(refs.size(), 1, rational(1, 100));
    ftp::SearchState<double> short_actual(refs.size(), 1, rational(1, 100));
    const std::string expected_error = error_text([&] { apply(env, short_expected, beyond, index); });
    EXPECT_FALSE(expected_error.empty());
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(error_text([&] { writes(short_actual, beyond); }), expected_error);
        EXPECT_EQ(short_actual.assignments(), short_expected.assignments());
    }
}

}  // namespace
}  // namespace velko::tp
