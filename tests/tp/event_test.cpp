/*
 * Checks what a single planner event reports about itself: whether it is a durative or open
 * condition, which fluents it touches, how it prints and when it happens. Events are built by hand
 * from expressions made by the fixture's factories, so no problem is parsed and no planner runs. A
 * condition over an interval takes two events, one that opens it and one that closes it with a
 * pointer to the first. Expected nodes are compared by pointer, which works because the factory
 * hands out one node for equal expressions.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "model/action.h"
#include "model/expressions/free_vars.h"
#include "model/fluent.h"
#include "model/simulated_effect.h"
#include "model/types.h"
#include "model/model_test_util.h"
#include "tp/event.h"

namespace velko::tp {
namespace {

class EventTest : public model::testing::ModelTest {
protected:
    EventTest() {
        auto boolean = mf.make_boolean_type();
        auto number = mf.make_integer_type();
        fluents = {mf.make_fluent("x", number, {}, {}), mf.make_fluent("y", number, {}, {}),
                   mf.make_fluent("p", boolean, {}, {})};
        x = ef.make_fluent_reference(fluents[0], {});
        y = ef.make_fluent_reference(fluents[1], {});
        p = ef.make_fluent_reference(fluents[2], {});
        // The tests hand expressions to the events directly, so the action can stay empty; what
        // shows of it is its name in the printed form.
        action = mf.make_action("act", {}, false, {}, {}, {});
    }

    Node* start() { return ef.make_start_anchor(); }
    Node* end() { return ef.make_end_anchor(); }
    Node* at(Node* t, Node* e) { return ef.make_temporal_expression(ef.make_point_interval(t), e); }

    static std::string text(const Event& e) {
        std::ostringstream os;
        os << e;
        return os.str();
    }

    // Printing a reference needs its fluent alive.
    std::vector<std::shared_ptr<model::FluentImpl>> fluents;
    Node* x;
    Node* y;
    Node* p;
    std::shared_ptr<model::ActionImpl> action;
};

TEST_F(EventTest, ConditionShapesFollowTheInterval) {
    struct Case {
        EventKind kind;
        Node* interval;
        bool durative, left_open, right_open;
    };
    const Case cases[] = {
        {EventKind::CONDITION, ef.make_point_interval(start()), false, false, false},
        {EventKind::CONDITION, ef.make_closed_interval(start(), end()), true, false, false},
        {EventKind::CONDITION, ef.make_open_interval(start(), end()), true, true, true},
        {EventKind::CONDITION, ef.make_left_open_interval(start(), end()), true, true, false},
        {EventKind::CONDITION, ef.make_right_open_interval(start(), end()), true, false, true},
        // Only conditions are durative or open, whatever the interval.
        {EventKind::EFFECT, ef.make_open_interval(start(), end()), false, false, false},
    };
    for (const Case& c : cases) {
        // For (start, end] the answers are durative and left open but not right open: the bound
        // that the interval leaves out is the open side.
        Event e(c.kind, ef.make_temporal_expression(c.interval, p), action, nullptr, 1, false, nullptr);
        EXPECT_EQ(e.is_durative_condition(ef), c.durative) << text(e);
        EXPECT_EQ(e.is_left_open_condition(ef), c.left_open) << text(e);
        EXPECT_EQ(e.is_right_open_condition(ef), c.right_open) << text(e);
    }
    // Events without expression answer without looking at one.
    Event anchor;
    EXPECT_FALSE(anchor.is_durative_condition(ef));
    EXPECT_FALSE(anchor.is_left_open_condition(ef));
}

TEST_F(EventTest, FluentsAreThoseReadWrittenOrSimulated) {
    model::ExpressionFreeVars walker(env);
    // x := y + 1 writes x and reads y, so both belong to the event's fluents; the constant adds
    // none.
    Node* assign = ef.make_assign(x, ef.make_plus(y, ef.make_integer_constant(integer(1))));
    Event effect(EventKind::EFFECT, at(start(), assign), action, nullptr, 1, false, nullptr);
    EXPECT_EQ(effect.fluent(ef, walker), (FluentSet{x, y}));

    auto simulated = std::make_shared<model::SimulatedEffectImpl>(ef.make_point_interval(end()),
                                                                  std::vector<Node*>{p}, nullptr);
    // With a null expression the fluents can come from the simulated effect alone, here the
    // written p.
    Event lone(EventKind::SIMULATED_EFFECT, nullptr, action, simulated, 2, false, nullptr);
    EXPECT_EQ(lone.fluent(ef, walker), (FluentSet{p}));
    // An effect carrying a simulated effect reads and writes both.
    Event carrying(EventKind::EFFECT, at(start(), assign), action, simulated, 1, false, nullptr);
    EXPECT_EQ(carrying.fluent(ef, walker), (FluentSet{x, y, p}));

    EXPECT_TRUE(Event().fluent(ef, walker).empty());
}

TEST_F(EventTest, PrintsKindExpressionActionAndOpening) {
    Node* over_all = ef.make_temporal_expression(ef.make_closed_interval(start(), end()), p);
    // The expected texts take the expression's part from its own printer, so this test fixes the
    // event's layout and not the way an interval is written.
    std::ostringstream over_all_text;
    over_all_text << print_expression{over_all};
    Event opening(EventKind::CONDITION, over_all, action, nullptr, 1, true, nullptr);
    // Both events carry the same expression. The flag marks the opening one and adds ", start" to
    // its text; the closing one points back to it.
    Event closing(EventKind::CONDITION, over_all, action, nullptr, 2, false, &opening);
    auto simulated = std::make_shared<model::SimulatedEffectImpl>(ef.make_point_interval(end()),
                                                                  std::vector<Node*>{p}, nullptr);

    EXPECT_EQ(text(Event()), "(START_PLAN)");
    EXPECT_EQ(text(Event(EventKind::END_PLAN, nullptr, nullptr, nullptr, 0, false, nullptr)), "(END_PLAN)");
    EXPECT_EQ(text(Event(EventKind::END_ACTION, nullptr, action, nullptr, 0, false, nullptr)), "(END_ACTION, act)");
    EXPECT_EQ(text(opening), "(CONDITION, " + over_all_text.str() + ", act, start)");
    EXPECT_EQ(text(closing), "(CONDITION, " + over_all_text.str() + ", act)");
    // This kind has an empty name and the event has no expression, so the action follows right
    // after the bracket and comma.
    EXPECT_EQ(text(Event(EventKind::SIMULATED_EFFECT, nullptr, action, simulated, 3, false, nullptr)), "(, act)");

    std::ostringstream kinds;
    kinds << EventKind::CONDITION << "|" << EventKind::SIMULATED_EFFECT << "|" << static_cast<EventKind>(9);
    EXPECT_EQ(kinds.str(), "CONDITION||");
}

TEST_F(EventTest, TimePointsAreSharedNodes) {
    Node* later = ef.make_plus(start(), ef.make_integer_constant(integer(3)));
    Node* window = ef.make_closed_interval(later, end());
    auto other = mf.make_action("other", {}, false, {}, {}, {});
    Event a(EventKind::EFFECT, at(later, ef.make_assign(x, y)), action, nullptr, 1, false, nullptr);
    Event b(EventKind::CONDITION, ef.make_temporal_expression(window, p), other, nullptr, 1, true, nullptr);
    Event b_closing(EventKind::CONDITION, ef.make_temporal_expression(window, p), other, nullptr, 2, false, &b);
    auto simulated = std::make_shared<model::SimulatedEffectImpl>(ef.make_point_interval(later),
                                                                  std::vector<Node*>{p}, nullptr);
    Event lone(EventKind::SIMULATED_EFFECT, nullptr, action, simulated, 2, false, nullptr);

    // These are pointer comparisons: the event must return the very node start + 3 that went into
    // its interval, not a copy with the same text.
    EXPECT_EQ(a.time_point(ef), later);
    EXPECT_EQ(b.time_point(ef), later);
    // One window [start + 3, end] gives two times: the opening event answers with start + 3, the
    // closing one with the end.
    EXPECT_EQ(b_closing.time_point(ef), end());
    // Without an expression the time comes from the simulated effect's own interval.
    EXPECT_EQ(lone.time_point(ef), later);
    EXPECT_EQ(Event().time_point(ef), nullptr);
}

}  // namespace
}  // namespace velko::tp
