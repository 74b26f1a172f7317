#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model/fluent.h"
#include "model/instance.h"
#include "model/user_type.h"
#include "model/model_test_util.h"
#include "model/types.h"
#include "tp/ftp/search_state.h"
#include "tp/state_primitives.h"

namespace velko::tp {
namespace {

using model::testing::error_text;

class StatePrimitivesTest : public model::testing::ModelTest {
protected:
    StatePrimitivesTest() {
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
        const std::vector<Node*> initial{num(1), num(2), ef.make_rational_constant(rational(1, 2)), num(3),
                                         ef.make_boolean_constant(true)};
        for (std::size_t i = 0; i < refs.size(); ++i) {
            state->set_value(index, refs[i], initial[i]);
        }
    }

    Node* num(int v) { return ef.make_integer_constant(integer(v)); }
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
    EXPECT_EQ(error_text([&] { check_bounds(env, fluents[0], refs[1]); }),
              "InvalidParameterError: A rational constant was expected, got y");
}

TEST_F(StatePrimitivesTest, ConjunctionsAreSimultaneousAndAllOrNothing) {
    // x := y and y := x swap the two values.
    EXPECT_TRUE(apply(env, *state, ef.make_and(ef.make_assign(refs[0], refs[1]), ef.make_assign(refs[1], refs[0])),
                      index));
    EXPECT_EQ(value(0), num(2));
    EXPECT_EQ(value(1), num(1));

    // The second child breaks x's bound: nothing is written.
    EXPECT_FALSE(apply(env, *state, ef.make_and(ef.make_assign(refs[1], num(7)), ef.make_assign(refs[0], num(11))),
                       index));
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
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            EXPECT_EQ(check(env, s, c.condition, index), c.holds) << print_expression{c.condition};
            EXPECT_EQ(tests(s, c.condition), c.holds) << print_expression{c.condition};
        }
    }
    // A conjunct that does not fold, and an unset slot: check()'s errors.
    for (Node* c : {ef.make_and({b, ef.make_plus(refs[0], num(1))}), ef.make_and({unset, b})}) {
        const std::string expected = error_text([&] { check(env, s, c, index); });
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(error_text([&] { tests(s, c); }), expected);
    }
}

}  // namespace
}  // namespace velko::tp
