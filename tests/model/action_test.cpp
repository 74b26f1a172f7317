// Action queries that the planners' compiler pipelines branch on.
#include "model/action.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/error.h"

#include "model/fluent.h"
#include "model/parameter.h"
#include "model/user_type.h"
#include "model_test_util.h"

namespace velko::model {
namespace {

// Makes small actions through the model factory and checks what they report about themselves:
// uncertain duration, intermediate statements, continuous change, quantifiers, identity and order.
// The helpers wrap an expression in a point or closed interval, so a test can place the same
// condition or effect at different times. Equal requests return the same action, and nodes are
// compared by address, so a test can look for the very node it passed in. The later tests turn to
// the factory itself, which decides when two requests are one action and which timings of a
// simulated effect it takes.
class ActionTest : public testing::ModelTest {
protected:
    std::shared_ptr<ActionImpl> action(const std::vector<Node*>& expressions, bool is_process = false) {
        return mf.make_action("a", {}, is_process, {}, expressions, {});
    }
    Node* at(Node* time, Node* e) { return ef.make_temporal_expression(ef.make_point_interval(time), e); }
    Node* over(Node* lower, Node* upper, Node* e) {
        return ef.make_temporal_expression(ef.make_closed_interval(lower, upper), e);
    }
    Node* duration_in(Node* interval) { return ef.make_in_assign(ef.make_duration_anchor(), interval); }

    Node* start = ef.make_start_anchor();
    Node* end = ef.make_end_anchor();
    Node* c3 = ef.make_integer_constant(3);
    Node* c5 = ef.make_integer_constant(5);
    Node* c7 = ef.make_integer_constant(7);
    std::shared_ptr<FluentImpl> f = mf.make_fluent("f", mf.make_boolean_type(), {}, {});
    Node* fref = ef.make_fluent_reference(f, {});
};

// The flag of is_temporally_uncertain selects how strict the answer is. With false, an :in
// constraint on the duration is enough; with true, its interval must also leave a choice, so [3,
// 7] counts and [5, 5] does not.
TEST_F(ActionTest, FirstDurationConstraintDecidesTemporalUncertainty) {
    struct Case {
        const char* what;
        std::vector<Node*> expressions;
        bool loose;
        bool strict;
    };
    // Made in this order so that [5, 5] comes before [3, 7] in node-id order.
    Node* point_five = duration_in(ef.make_closed_interval(c5, c5));
    Node* three_seven = duration_in(ef.make_closed_interval(c3, c7));
    // The fifth case lists [3, 7] first, yet the strict answer is false: the constraint made
    // first, [5, 5], has the lower node id and decides alone. The timed case shows that a
    // constraint is also found inside a temporal expression.
    const std::vector<Case> cases = {
        {"[3, 7]", {three_seven}, true, true},
        {"point interval", {duration_in(ef.make_point_interval(c5))}, true, false},
        {"[5, 5]", {point_five}, true, false},
        {"timed [3, 7]", {at(start, three_seven)}, true, true},
        {"[5, 5] before [3, 7]", {three_seven, point_five}, true, false},
        {"none", {at(start, fref)}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto a = action(c.expressions);
        EXPECT_EQ(a->is_temporally_uncertain(false), c.loose);
        EXPECT_EQ(a->is_temporally_uncertain(true), c.strict);
    }
}

TEST_F(ActionTest, IntermediateConditionsAndEffects) {
    Node* start_plus_2 = ef.make_plus(start, ef.make_integer_constant(2));
    Node* effect = ef.make_assign(fref, ef.make_boolean_constant(true));
    struct Case {
        const char* what;
        Node* expression;
        bool intermediate;
        bool selected;
    };
    // The two flags differ in one case. An assignment over [start, start + 2] makes the action
    // report intermediate effects, but the assignment is not among intermediate_expressions,
    // whereas an increase over the same interval is. A caller therefore cannot take the first
    // answer as proof that the set is filled.
    const std::vector<Case> cases = {
        {"condition over [start, end]", over(start, end, fref), false, false},
        {"effect at end", at(end, effect), false, false},
        {"effect at start + 2", at(start_plus_2, effect), true, true},
        {"condition over [start, start + 2]", over(start, start_plus_2, fref), true, true},
        {"assignment over [start, start + 2]", over(start, start_plus_2, effect), true, false},
        {"increase over [start, start + 2]",
         over(start, start_plus_2, ef.make_increase(ef.make_fluent_reference(f, {}), c3)), true, true},
        {"bare condition", fref, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto a = action({c.expression});
        EXPECT_EQ(a->has_intermediate_effects(), c.intermediate);
        // The set holds the node that was passed in, not a rewritten one, and the size check below
        // rules out additional entries.
        EXPECT_EQ(a->intermediate_expressions().count(c.expression), c.selected ? 1u : 0u);
        EXPECT_EQ(a->intermediate_expressions().size(), c.selected ? 1u : 0u);
    }
}

TEST_F(ActionTest, ContinuousChangeAndQuantifiers) {
    auto p = std::make_shared<ParameterImpl>("x", mf.make_user_type("T"));
    Node* forall = ef.make_forall({p}, {fref});
    // The time anchor inside the comparison is what makes the change continuous: the same kind of
    // interval without it would not be enough, and neither is a plain condition at start.
    Node* timed = ef.make_ge(ef.make_time_anchor(), c3);
    auto plain = action({at(start, fref)});
    EXPECT_FALSE(plain->has_continuous_change());
    EXPECT_FALSE(plain->has_forall());
    auto with_time = action({at(start, fref), over(start, end, timed)});
    EXPECT_TRUE(with_time->has_continuous_change());
    EXPECT_FALSE(with_time->has_forall());
    // The quantifier sits inside a temporal expression, so has_forall has to look below the top
    // node to find it.
    auto with_forall = action({at(start, forall)});
    EXPECT_TRUE(with_forall->has_forall());
    EXPECT_FALSE(with_forall->has_continuous_change());
}

TEST_F(ActionTest, EqualRequestsShareOneActionButKeepFlagAndSimulatedEffects) {
    auto x = std::make_shared<ParameterImpl>("x", mf.make_user_type("T"));
    auto a = mf.make_action("go", {"R"}, false, {x}, {fref, at(end, fref)}, {});
    // The order of the expressions given does not matter: they are a set.
    EXPECT_EQ(mf.make_action("go", {"R"}, false, {x}, {at(end, fref), fref, fref}, {}), a);
    // Making the action also sets it as the owner of its parameter. The owner is held weakly, so
    // it has to be locked before it can be compared.
    EXPECT_EQ(x->owner().lock().get(), static_cast<ParametricObject*>(a.get()));
    // The path {"R"} belongs to the identity: the same name, parameter and expressions without it
    // give another action.
    EXPECT_NE(mf.make_action("go", {}, false, {x}, {fref, at(end, fref)}, {}), a);
    EXPECT_NE(mf.make_action("go", {"R"}, false, {x}, {fref}, {}), a);
    // A statement given without a time is the same statement at the start.
    EXPECT_EQ(mf.make_action("go", {"R"}, false, {x}, {at(start, fref), at(end, fref)}, {}), a);

    // A different process flag or other simulated effects are other actions:
    // the factory must not hand back an action without what was asked for.
    auto process = mf.make_action("go", {"R"}, true, {x}, {at(start, fref), at(end, fref)}, {});
    EXPECT_NE(process, a);
    EXPECT_TRUE(process->is_process());
    EXPECT_FALSE(a->is_process());
    auto effect = std::make_shared<SimulatedEffectImpl>(ef.make_point_interval(end), std::vector<Node*>{fref},
                                                        SimulatedEffectImpl::Function());
    auto simulated = mf.make_action("go", {"R"}, false, {x}, {fref, at(end, fref)}, {effect});
    EXPECT_NE(simulated, a);
    ASSERT_EQ(simulated->simulated_effects().size(), 1u);
    EXPECT_EQ(simulated->simulated_effects()[0], effect);
    // Asking again with the same effect object finds the action made with it, so simulated effects
    // take part in the lookup instead of merely preventing it.
    EXPECT_EQ(mf.make_action("go", {"R"}, false, {x}, {fref, at(end, fref)}, {effect}), simulated);
}

// Every component reads the one child of a simulated effect's point
// interval as its time: the factory refuses an effect timed otherwise,
// whoever made it, and an effect that holds such a timing is read by
// none of them.
TEST_F(ActionTest, ASimulatedEffectIsTimedByAPointOfItsAction) {
    // Constructing the effect checks nothing about its timing. The refusal comes from make_action,
    // which is why the lambda can also build the bad cases below.
    auto made = [&](Node* timing) {
        return std::make_shared<SimulatedEffectImpl>(timing, std::vector<Node*>{fref}, SimulatedEffectImpl::Function());
    };
    // The accepted times are start, end - 3, start + 3 and the constant 5. For each the refusal
    // text is empty, and time_point returns the one child of the interval.
    for (Node* timing : {ef.make_point_interval(start), ef.make_point_interval(ef.make_minus(end, c3)),
                         ef.make_point_interval(ef.make_plus(start, c3)), ef.make_point_interval(c5)}) {
        EXPECT_EQ(simulated_timing_refusal(ef, timing), "");
        EXPECT_EQ(made(timing)->time_point(ef), timing->child(0));
    }
    // Refused are a time without an interval, an interval with two bounds, and points at the
    // duration, at start - 3 and at a boolean fluent. The sign matters: start + 3 is taken while
    // start - 3 is not.
    for (Node* timing : {start, c3, ef.make_closed_interval(start, end),
                         ef.make_point_interval(ef.make_duration_anchor()),
                         ef.make_point_interval(ef.make_minus(start, c3)), ef.make_point_interval(fref)}) {
        auto effect = made(timing);
        try {
            mf.make_action("a", {}, false, {}, {}, {effect});
            // Reached only when make_action did not throw, so a timing that is wrongly taken fails
            // the test instead of passing unnoticed.
            ADD_FAILURE() << "taken";
        } catch (const InvalidParameterError& e) {
            // A position of 0 means that the message begins with this text; whatever follows it is
            // left open.
            EXPECT_EQ(std::string(e.what()).find("InvalidParameterError: A simulated effect is timed by a point "
                                                 "interval at start, end, start + c, end - c or c"),
                      0u)
                << e.what();
        }
        // No child is read where there is no point interval.
        if (!ef.is_point_interval(timing)) {
            EXPECT_THROW(effect->time_point(ef), InternalError);
        }
    }
}

TEST_F(ActionTest, NameOrderIsByteWise) {
    auto drive = action({});
    auto make = [&](const char* name) { return mf.make_action(name, {}, false, {}, {}, {}); };
    // The set sorts with ActionLt whatever the order of insertion. Capitals have lower byte values
    // than small letters, so Zoom precedes drive, and drive precedes drive2 because it is a prefix
    // of it.
    std::set<std::shared_ptr<ActionImpl>, ActionLt> ordered{make("fly"), make("drive2"), make("drive"), make("Zoom")};
    std::vector<std::string> names;
    for (const auto& a : ordered) names.push_back(a->name());
    EXPECT_EQ(names, (std::vector<std::string>{"Zoom", "drive", "drive2", "fly"}));
}

}  // namespace
}  // namespace velko::model
