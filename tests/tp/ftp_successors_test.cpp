// The successor functions of the forward temporal planner, step by step:
// event application, action opening and the temporal constraints they add.
#include <gtest/gtest.h>

#include "core/configuration.h"
#include "model/expressions/free_vars.h"
#include "tp/ftp_test_util.h"

namespace velko::tp::ftp {
namespace {

using testing::FtpTest;
using State = SearchState<rational>;

class FtpSuccessorsTest : public FtpTest {
protected:
    void build(const std::string& text) {
        p = planner(text);
        walker = std::make_unique<model::ExpressionFreeVars>(env);
    }

    std::unique_ptr<State> open(const State& s, const std::string& action) {
        return p->get_new_state(s, p->action(action), *walker, false);
    }

    // Performs the first pending entry of the list of `action`.
    std::unique_ptr<State> perform(const State& s, const std::string& action) {
        for (const TodoList& list : s.todo_lists) {
            auto owner = list.front().first->action();
            if (owner && owner->name() == action) {
                return p->get_new_state(s, list.front(), *walker, false);
            }
        }
        ADD_FAILURE() << "nothing pending for " << action;
        return nullptr;
    }

    rational time(const State& s, const EventInstance& x) {
        return s.temporal_network->get_min_makespan_solution_value(p->interpreter, x);
    }

    // The instance of the newest performed occurrence of an event of
    // `action` of this kind.
    EventInstance newest(const State& s, const std::string& action, EventKind kind) {
        for (const StatePath* n = s.path.get(); n != nullptr; n = n->parent_node()) {
            Event* e = n->event_instance().first;
            if (e->kind() == kind && e->action() && e->action()->name() == action) {
                return n->event_instance();
            }
        }
        ADD_FAILURE() << "no such event performed";
        return {};
    }

    std::unique_ptr<testing::InspectedFtpPlanner> p;
    std::unique_ptr<model::ExpressionFreeVars> walker;
};

const char* const kDecls =
    "fluent boolean p;\nfluent boolean q;\nfluent boolean done;\n"
    "[start] p := false;\n[start] q := true;\n[start] done := false;\n";

TEST_F(FtpSuccessorsTest, DurativeConditionsAreGuardedWhileInForce) {
    build(std::string(kDecls) +
          "action hold() { duration := 4; [all] q; [end] done := true; };\n"
          "action drop() { duration := 1; [start] q := false; };\n");
    auto s0 = p->initial_state<rational>();
    auto held = open(*s0, "hold");
    ASSERT_NE(held, nullptr);
    // Closed at the start: in force at once, only the closing is pending.
    EXPECT_EQ(held->active_conditions.size(), 1u);
    // An effect that breaks it is refused while it is in force.
    auto dropping = open(*held, "drop");
    ASSERT_NE(dropping, nullptr);
    EXPECT_EQ(perform(*dropping, "drop"), nullptr);
    // Opening the same action again while it runs is refused.
    EXPECT_EQ(open(*held, "hold"), nullptr);
    auto closed = perform(*held, "hold");
    ASSERT_NE(closed, nullptr);
    EXPECT_TRUE(closed->active_conditions.empty());
    auto ended = perform(*closed, "hold");
    ASSERT_NE(ended, nullptr);
    EXPECT_TRUE(ended->todo_lists.empty());
    EXPECT_TRUE(ended->is_goal());
    // Its instance is gone: the action may be opened again.
    EXPECT_NE(open(*ended, "hold"), nullptr);
    EXPECT_EQ(ended->g(), 3.0);
}

TEST_F(FtpSuccessorsTest, LeftOpenConditionsNeedNotHoldWhenTheyOpen) {
    // raise gives p a way to hold, or wait could never hold and would be
    // left out before the search.
    build(std::string(kDecls) + "action wait() { duration := 4; (start, end] p; [start + 1] done := true; };\n" +
          "action raise() { duration := 1; [end] p := true; };\n");
    auto s0 = p->initial_state<rational>();
    auto opened = open(*s0, "wait");
    ASSERT_NE(opened, nullptr);
    // The opening event is pending (at the start) and p is false: no
    // refusal when it opens, but the next effect finds it false.
    auto in_force = perform(*opened, "wait");
    ASSERT_NE(in_force, nullptr);
    EXPECT_EQ(in_force->active_conditions.size(), 1u);
    EXPECT_EQ(perform(*in_force, "wait"), nullptr);
}

TEST_F(FtpSuccessorsTest, OpeningsRespectThePlanAnchorsAndTheOrderSoFar) {
    build(std::string(kDecls) +
          "action a() { duration := 3; [start] p := true; };\n"
          "action b() { duration := 2; [start] p; [end] done := true; };\n");
    auto s0 = p->initial_state<rational>();
    auto a = open(*s0, "a");
    auto a_done = perform(*a, "a");
    auto b = open(*a_done, "b");
    ASSERT_NE(b, nullptr);
    const EventInstance start_a = newest(*b, "a", EventKind::START_ACTION);
    const EventInstance effect_a = newest(*b, "a", EventKind::EFFECT);
    const EventInstance start_b = newest(*b, "b", EventKind::START_ACTION);
    EXPECT_EQ(time(*b, start_a), rational(0));
    EXPECT_EQ(time(*b, effect_a), rational(0));
    // After the effect on p by at least epsilon.
    EXPECT_EQ(time(*b, start_b), rational(1, 100));
    // The plan ends 1 + epsilon after the action that ends last.
    EXPECT_EQ(time(*b, {p->end_plan_event, 0}), rational(401, 100));
    // The parent's network is untouched.
    EXPECT_EQ(a_done->temporal_network->get_min_makespan(), rational(3) + rational(101, 100));
}

TEST_F(FtpSuccessorsTest, DeorderedConditionsFollowTheirNewestAchiever) {
    env.get_configuration().set_value("ftp-deordering", true);
    build(std::string(kDecls) +
          "action achieve() { duration := 10; [start + 5] p := true; };\n"
          "action other() { duration := 1; [end] q := false; };\n"
          "action use() { duration := 2; [end] p; [end] done := true; };\n");
    auto s0 = p->initial_state<rational>();
    auto s1 = open(*s0, "achieve");
    auto s2 = perform(*s1, "achieve");
    // A non-effect (another opening) stands between the achiever and the
    // opening of the action that needs p.
    auto s3 = open(*s2, "other");
    auto s4 = open(*s3, "use");
    ASSERT_NE(s4, nullptr);
    const EventInstance achiever = newest(*s4, "achieve", EventKind::EFFECT);
    const TodoList& use_list = s4->todo_lists.back();
    ASSERT_EQ(use_list.front().first->kind(), EventKind::CONDITION);
    EXPECT_EQ(time(*s4, achiever), rational(5));
    EXPECT_GE(time(*s4, use_list.front()), rational(5) + rational(1, 100));
}

TEST_F(FtpSuccessorsTest, EffectsThatCanStillBeSeparatedAreNotPruned) {
    const std::string text = std::string(kDecls) +
                             "action one() { duration := 2; [end] p := true; };\n"
                             "action two() { duration := 2; [end] p := false; };\n"
                             "action apart() { duration := 3; [end] p := false; };\n"
                             "action free() { duration := 2; [end] q := false; };\n";
    build(text);
    auto s0 = p->initial_state<rational>();
    // Opened one after the other with equal fixed durations: the earliest
    // schedule puts both ends at one instant, but the network can still
    // move one of them by epsilon.
    auto one = open(*s0, "one");
    ASSERT_NE(one, nullptr);
    EXPECT_NE(open(*one, "two"), nullptr);
    EXPECT_NE(open(*one, "free"), nullptr);
    EXPECT_FALSE(p->to_prune_for_temporal_reason(*one, *walker));
}

}  // namespace
}  // namespace velko::tp::ftp
