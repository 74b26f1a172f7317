/*
 * Checks how get_effect turns an assignment expression into a record of timing, fluent, arguments,
 * value and action, and how is_effect answers the plain yes-or-no question. get_effect has three
 * outcomes: a record, null for an expression that is no effect, and an InternalError for an
 * assignment it cannot accept. The fixture builds its fluents, instances and nodes through the
 * factories of one Environment. Nodes are compared by pointer, since building the same expression
 * again gives the same node.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "model/action.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/types.h"
#include "model/user_type.h"

namespace velko {
namespace {

using model::ExpressionFactory;

// Provides an integer fluent f over two arguments of type T, an integer fluent g without
// arguments, and ready-made references f(a, b) and g, so tests can tell whether arguments are read
// in order.
class EffectTest : public ::testing::Test {
protected:
    EffectTest() : f(env.get_expression_factory()), mf(env.get_model_factory()) {
        type = mf->make_user_type("T");
        number = mf->make_integer_type();
        auto p1 = std::make_shared<model::ParameterImpl>("x", type);
        auto p2 = std::make_shared<model::ParameterImpl>("y", type);
        fl = mf->make_fluent("f", number, {}, {p1, p2});
        g = mf->make_fluent("g", number, {}, {});
        oa = mf->make_instance("a", type);
        ob = mf->make_instance("b", type);
        a = f.make_instance_reference(oa);
        b = f.make_instance_reference(ob);
        f_ab = f.make_fluent_reference(fl, {a, b});
        g_ref = f.make_fluent_reference(g, {});
        action = mf->make_action("act", {}, false, {}, {}, {});
    }

    Node* num(int v) { return f.make_integer_constant(integer(v)); }
    // Wraps an expression in an interval made of the single point t, the punctual form that an
    // effect may have.
    Node* at(Node* t, Node* e) { return f.make_temporal_expression(f.make_point_interval(t), e); }
    // The interval from start to end, used where an effect has to be rejected for not being
    // punctual.
    Node* over_all(Node* e) {
        return f.make_temporal_expression(f.make_closed_interval(f.make_start_anchor(), f.make_end_anchor()), e);
    }

    // Has to stay the first member: f and mf are initialised from it, and members are initialised
    // in declaration order.
    Environment env;
    ExpressionFactory& f;
    std::shared_ptr<model::ModelFactory> mf;
    std::shared_ptr<model::UserTypeImpl> type;
    std::shared_ptr<model::IntegerTypeBase> number;
    std::shared_ptr<model::FluentImpl> fl;
    std::shared_ptr<model::FluentImpl> g;
    std::shared_ptr<model::InstanceImpl> oa;
    std::shared_ptr<model::InstanceImpl> ob;
    std::shared_ptr<model::ActionImpl> action;
    Node* a;
    Node* b;
    Node* f_ab;
    Node* g_ref;
};

TEST_F(EffectTest, ReadsUntimedAndTimedAssignments) {
    auto e = get_effect(f, f.make_assign(f_ab, num(3)), action);
    ASSERT_NE(e, nullptr);
    // An assignment written without an interval is given the start of the action as its timing.
    EXPECT_EQ(e->timing, f.make_start_anchor());
    EXPECT_EQ(e->fluent, fl);
    EXPECT_EQ(e->args, (std::vector<Node*>{a, b}));
    EXPECT_EQ(e->value, num(3));
    EXPECT_EQ(e->action, action);
    EXPECT_TRUE(e->label.empty());
    // The record gives back the written reference.
    EXPECT_EQ(f.make_fluent_reference(e->fluent, e->args), f_ab);

    // The timing is kept as the written expression, end - 1, and is not reduced to one of the two
    // anchors.
    Node* end_minus_1 = f.make_minus(f.make_end_anchor(), num(1));
    Node* value = f.make_plus(g_ref, num(2));
    // A null action is accepted and stored as it is, so an effect can be read without an action to
    // attach it to.
    auto timed = get_effect(f, at(end_minus_1, f.make_assign(g_ref, value)), nullptr);
    ASSERT_NE(timed, nullptr);
    EXPECT_EQ(timed->timing, end_minus_1);
    EXPECT_EQ(timed->fluent, g);
    EXPECT_TRUE(timed->args.empty());
    EXPECT_EQ(timed->value, value);
    EXPECT_EQ(timed->action, nullptr);

    // Each call makes a record of its own.
    EXPECT_NE(get_effect(f, f.make_assign(f_ab, num(3)), action), e);
}

TEST_F(EffectTest, WhatIsNoEffect) {
    Node* duration = f.make_duration_anchor();
    // Three groups: comparisons, which assign nothing; assignments to the duration, which set a
    // length and not a fluent; and increases or decreases, which are not read as effects here.
    // Timing one of them does not change the answer.
    const std::vector<Node*> not_effects = {
        f.make_equals(g_ref, num(1)),
        over_all(f.make_equals(g_ref, num(1))),
        at(f.make_start_anchor(), f.make_equals(g_ref, num(1))),
        f.make_assign(duration, num(5)),
        at(f.make_start_anchor(), f.make_assign(duration, num(5))),
        // The duration is checked before the interval.
        over_all(f.make_assign(duration, num(5))),
        f.make_increase(g_ref, num(1)),
        f.make_decrease(g_ref, num(1)),
        at(f.make_end_anchor(), f.make_increase(g_ref, num(1))),
        at(f.make_end_anchor(), f.make_decrease(g_ref, num(1))),
        f.make_in_assign(duration, f.make_closed_interval(num(1), num(2))),
    };
    for (Node* e : not_effects) {
        // On these inputs both functions have to agree, and get_effect has to return null without
        // throwing.
        EXPECT_EQ(get_effect(f, e, action), nullptr);
        EXPECT_FALSE(is_effect(f, e));
    }
}

TEST_F(EffectTest, MalformedEffectsAreReported) {
    auto p = std::make_shared<model::ParameterImpl>("p", number);
    // A parameter is neither a fluent nor the duration, so assigning to it reaches the error for
    // unknown kinds instead of giving null.
    Node* pr = f.make_parameter_reference(p);
    struct Case {
        Node* input;
        std::string message;
    };
    // A left-open interval from start to end is refused just like the closed one. The message for
    // an unknown kind quotes the whole input, so the timed case shows [end] in front of the
    // assignment.
    const std::vector<Case> cases = {
        {over_all(f.make_assign(g_ref, num(1))), "InternalError: Found an effect over a non-punctual interval"},
        {f.make_temporal_expression(f.make_left_open_interval(f.make_start_anchor(), f.make_end_anchor()),
                                    f.make_assign(g_ref, num(1))),
         "InternalError: Found an effect over a non-punctual interval"},
        {f.make_assign(pr, num(1)), "InternalError: Found an unknown effect kind: (p := 1)"},
        {at(f.make_end_anchor(), f.make_assign(pr, num(1))), "InternalError: Found an unknown effect kind: [end] (p := 1)"},
    };
    for (const Case& cs : cases) {
        try {
            get_effect(f, cs.input, action);
            // Reached when nothing was thrown. An exception of another type is not caught here and
            // fails the test as well.
            ADD_FAILURE() << "accepted " << cs.message;
        } catch (const InternalError& e) {
            EXPECT_EQ(std::string(e.what()), cs.message);
        }
    }
}

TEST_F(EffectTest, IsEffectDecidesByFirstAssignmentFromTheRight) {
    // The two assignments have opposite answers, to a fluent yes and to the duration no, so the
    // result for a conjunction of both reveals which was met first.
    Node* assign_g = f.make_assign(g_ref, num(1));
    Node* assign_duration = f.make_assign(f.make_duration_anchor(), num(1));
    EXPECT_TRUE(is_effect(f, assign_g));
    EXPECT_TRUE(is_effect(f, at(f.make_end_anchor(), assign_g)));
    // The last operand is searched first.
    EXPECT_FALSE(is_effect(f, f.make_and(assign_g, assign_duration)));
    EXPECT_TRUE(is_effect(f, f.make_and(assign_duration, assign_g)));
    // Fluent references without an assignment give false, alone or combined.
    EXPECT_FALSE(is_effect(f, f.make_and(g_ref, f_ab)));
    EXPECT_FALSE(is_effect(f, g_ref));
}

TEST_F(EffectTest, IsEffectOnHeavilySharedExpressionIsFast) {
    // Each level refers to the one below twice: 200 levels make 2^200 paths
    // but only 200 distinct nodes.
    Node* shared = f.make_equals(g_ref, num(0));
    // Visiting the paths one by one would not finish, so the search has to remember nodes it has
    // already been through.
    for (int i = 0; i < 200; ++i) shared = f.make_and(shared, shared);
    EXPECT_FALSE(is_effect(f, shared));
    // An assignment reached only through the shared part is still found.
    EXPECT_TRUE(is_effect(f, f.make_and(f.make_or(shared, f.make_assign(g_ref, num(1))), shared)));
}

}  // namespace
}  // namespace velko
