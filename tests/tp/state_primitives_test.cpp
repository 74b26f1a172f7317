#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model/fluent.h"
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

}  // namespace
}  // namespace velko::tp
