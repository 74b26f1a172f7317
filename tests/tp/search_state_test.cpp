#include <cmath>
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <queue>
#include <unordered_set>
#include <vector>

#include "model/action.h"
#include "model/model_test_util.h"
#include "tp/ftp/search_state.h"

namespace velko::tp::ftp {
namespace {

using State = SearchState<double>;

class SearchStateTest : public model::testing::ModelTest {
protected:
    SearchStateTest() {
        a = mf.make_action("a", {}, false, {}, {}, {});
        b = mf.make_action("b", {}, false, {}, {}, {});
        for (int i = 0; i < 3; ++i) {
            a_events.push_back(std::make_unique<Event>(EventKind::EFFECT, nullptr, a, nullptr, i + 1, false, nullptr));
        }
        b_event = std::make_unique<Event>(EventKind::EFFECT, nullptr, b, nullptr, 1, false, nullptr);
        goal = std::make_unique<Event>(EventKind::CONDITION, nullptr, nullptr, nullptr, 0, false, nullptr);
    }

    std::unique_ptr<State> state(std::vector<TodoList> lists, std::vector<Node*> values = {}) {
        auto s = std::make_unique<State>(values.size(), 1, rational(1, 100));
        FluentIndexMap index;
        for (std::size_t i = 0; i < values.size(); ++i) {
            Node* key = ef.make_integer_constant(integer(static_cast<int>(1000 + i)));
            index[key] = i;
            s->set_value(index, key, values[i]);
        }
        s->todo_lists = std::move(lists);
        return s;
    }

    Node* num(int v) { return ef.make_integer_constant(integer(v)); }

    std::shared_ptr<model::ActionImpl> a;
    std::shared_ptr<model::ActionImpl> b;
    std::vector<std::unique_ptr<Event>> a_events;
    std::unique_ptr<Event> b_event;
    std::unique_ptr<Event> goal;
};

TEST_F(SearchStateTest, InitialStateStartsTheInstanceCountAndIsAGoalOnlyWhenNothingIsPending) {
    State s(0, 1, rational(1, 100));
    EXPECT_EQ(s.next_instance, 2u);
    EXPECT_EQ(s.path, nullptr);
    EXPECT_TRUE(s.is_goal());
    s.active_conditions.insert(goal.get());
    EXPECT_FALSE(s.is_goal());
    s.active_conditions.clear();
    s.todo_lists.push_back({{goal.get(), 2}});
    EXPECT_FALSE(s.is_goal());
}

TEST_F(SearchStateTest, PerformingAnEventDropsItsEntriesAndEmptiedLists) {
    auto parent = state({{{a_events[0].get(), 2}}, {{b_event.get(), 3}, {a_events[0].get(), 4}}, {}});
    State child(*parent, a_events[0].get());
    // Both instances are gone; the list that held only it and the empty
    // list are dropped; the parent keeps everything.
    ASSERT_EQ(child.todo_lists.size(), 1u);
    EXPECT_EQ(child.todo_lists[0], (TodoList{{b_event.get(), 3}}));
    EXPECT_EQ(child.open_actions(), 1u);
    EXPECT_EQ(parent->open_actions(), 3u);
}

TEST_F(SearchStateTest, TodoSizesCountTheListsOfActions) {
    auto s = state({{{goal.get(), 2}},
                    {{a_events[0].get(), 3}, {a_events[1].get(), 4}, {a_events[2].get(), 5}},
                    {{b_event.get(), 6}}});
    auto sizes = s->todo_sizes();
    EXPECT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes.at(a), 3u);
    EXPECT_EQ(sizes.at(b), 1u);
}

TEST_F(SearchStateTest, ChildNetworksNeverReachTheirParent) {
    auto parent = state({});
    Event x;
    Event y;
    TNInterpreter<EventInstance> interpreter;
    parent->temporal_network->add_le(interpreter, {&x, 0}, {&y, 0}, -1.0);
    State child(*parent);
    child.temporal_network->add_le(interpreter, {&y, 0}, {&x, 0}, 0.5);
    EXPECT_FALSE(child.temporal_network->consistent);
    EXPECT_TRUE(parent->temporal_network->consistent);
    State sibling(*parent);
    sibling.temporal_network->add_le(interpreter, {&y, 0}, {&x, 0}, 2.0);
    EXPECT_TRUE(sibling.temporal_network->consistent);
}

TEST_F(SearchStateTest, PathsAreSharedNotCopied) {
    auto parent = state({});
    parent->add_to_path({a_events[0].get(), 2});
    State child(*parent);
    child.add_to_path({a_events[1].get(), 3});
    EXPECT_EQ(child.path->parent(), parent->path);
    EXPECT_EQ(parent->path->event_instance(), (EventInstance{a_events[0].get(), 2}));
    EXPECT_EQ(child.path->event_instance(), (EventInstance{a_events[1].get(), 3}));
}

// Of the problem's own lists (its timed values, conditions and goals), the
// first pending event counts too, list by list: the first state, a value
// still to come, was taken for the state after it with a step running.
TEST_F(SearchStateTest, WeakEqualityLooksAtValuesListCountAndFirstListLength) {
    std::vector<Node*> values{num(1), num(2)};
    auto base = state({{{a_events[0].get(), 2}}, {{b_event.get(), 3}}}, values);
    const auto timed = std::make_unique<Event>(EventKind::EFFECT, nullptr, nullptr, nullptr, 1, false, nullptr);
    struct Case {
        std::unique_ptr<State> other;
        bool equal;
    };
    Case cases[] = {
        // Another network, other instance numbers and other second lists of
        // steps do not count.
        {state({{{a_events[1].get(), 7}}, {{b_event.get(), 8}, {b_event.get(), 9}}}, values), true},
        {state({{{a_events[0].get(), 2}, {a_events[1].get(), 3}}, {{b_event.get(), 4}}}, values), false},
        {state({{{a_events[0].get(), 2}}}, values), false},
        {state({{{a_events[0].get(), 2}}, {{b_event.get(), 3}}}, {num(1), num(3)}), false},
        // A list of the problem's in place of a step's.
        {state({{{a_events[0].get(), 2}}, {{goal.get(), 8}, {goal.get(), 9}}}, values), false},
        {state({{{timed.get(), 2}}, {{b_event.get(), 3}}}, values), false},
    };
    SearchStateEquality equal;
    SearchStateHasher hash;
    for (const Case& c : cases) {
        EXPECT_EQ(equal(base.get(), c.other.get()), c.equal);
        if (c.equal) {
            EXPECT_EQ(hash(base.get()), hash(c.other.get()));
        }
    }
    std::unordered_set<const State*, SearchStateHasher, SearchStateEquality> closed{base.get()};
    EXPECT_EQ(closed.count(cases[0].other.get()), 1u);

    // The problem's lists hold the same first events, whatever the steps'
    // lists beside them; another first event, or one list fewer, is
    // another state.
    auto waiting = state({{{timed.get(), 2}, {goal.get(), 3}}, {{a_events[0].get(), 4}}}, values);
    EXPECT_TRUE(equal(waiting.get(), state({{{timed.get(), 5}, {goal.get(), 6}}, {{a_events[1].get(), 9}}}, values).get()));
    EXPECT_FALSE(equal(waiting.get(), state({{{goal.get(), 3}}, {{a_events[0].get(), 4}}}, values).get()));
    EXPECT_FALSE(equal(waiting.get(), state({{{a_events[0].get(), 4}}, {{b_event.get(), 5}}}, values).get()));
}

// Steps of actions that assign only constants (`repeat_nothing`, alike
// actions c and d) with the same events pending count once, in the number
// of lists and among the steps told apart; at another stage they count
// each, and so does every step of an action left out of that set.
TEST_F(SearchStateTest, WeakEqualityCountsStepsThatRepeatNothingOnceAtOneStage) {
    auto c = mf.make_action("c", {}, false, {}, {}, {});
    auto d = mf.make_action("d", {}, false, {}, {}, {});
    Node* check = num(50);
    Node* write = num(51);
    auto event = [](EventKind kind, Node* expression, const std::shared_ptr<model::ActionImpl>& owner) {
        return std::make_unique<Event>(kind, expression, owner, nullptr, 1, false, nullptr);
    };
    const auto c_check = event(EventKind::CONDITION, check, c);
    const auto c_write = event(EventKind::EFFECT, write, c);
    const auto d_check = event(EventKind::CONDITION, check, d);
    const auto d_write = event(EventKind::EFFECT, write, d);
    const std::vector<Node*> values{num(1)};
    const TodoList goal_list{{goal.get(), 1}};
    const TodoList c_full{{c_check.get(), 2}, {c_write.get(), 3}};
    const TodoList d_full{{d_check.get(), 4}, {d_write.get(), 5}};
    const TodoList d_late{{d_write.get(), 5}};
    const TodoList b_list{{b_event.get(), 6}};
    const SearchStateEquality::Actions repeat_nothing{c.get(), d.get()};
    const SearchStateEquality::Actions none;
    const SearchStateEquality::Actions alike_apart{c.get(), d.get()};
    struct Case {
        const char* what;
        std::vector<TodoList> other;
        const SearchStateEquality::Actions* told_apart;
        const SearchStateEquality::Actions* repeats;
        bool equal;
    };
    const Case cases[] = {
        {"a second step at the same stage", {goal_list, c_full, d_full}, &none, &repeat_nothing, true},
        {"the same, counted each", {goal_list, c_full, d_full}, &none, nullptr, false},
        {"a second step at another stage", {goal_list, c_full, d_late}, &none, &repeat_nothing, false},
        {"a step of another action", {goal_list, c_full, b_list}, &none, &repeat_nothing, false},
        {"told apart, the same stage", {goal_list, d_full, c_full}, &alike_apart, &repeat_nothing, true},
        {"told apart, another stage", {goal_list, d_late}, &alike_apart, &repeat_nothing, false},
        {"not told apart, another stage", {goal_list, d_late}, &none, &repeat_nothing, true},
    };
    auto base = state({goal_list, c_full}, values);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto other = state(k.other, values);
        const SearchStateEquality equal(k.told_apart, k.repeats);
        EXPECT_EQ(equal(base.get(), other.get()), k.equal);
        EXPECT_EQ(equal(other.get(), base.get()), k.equal);
    }
}

TEST_F(SearchStateTest, QueuesServeTheLeastFAndBreakNearTiesByFewerLists) {
    auto entry = [this](double f, std::size_t lists) {
        std::vector<TodoList> todo(lists, TodoList{{goal.get(), 2}});
        auto s = state(std::move(todo));
        s->set_f(f, 0);
        return std::make_shared<StateContainer>(std::move(s), 1);
    };
    SearchStateContainerLt lt(0);
    // 5e-8 apart: tied, fewer lists first.
    auto tied_more = entry(3.0, 2);
    auto tied_fewer = entry(3.00000005, 1);
    EXPECT_TRUE(lt(tied_more, tied_fewer));
    EXPECT_FALSE(lt(tied_fewer, tied_more));
    // 2e-7 apart: not tied, the smaller f first whatever the lists.
    auto low = entry(3.0, 5);
    auto high = entry(3.0000002, 1);
    EXPECT_TRUE(lt(high, low));
    EXPECT_FALSE(lt(low, high));

    std::priority_queue<std::shared_ptr<StateContainer>, std::vector<std::shared_ptr<StateContainer>>,
                        SearchStateContainerLt>
        queue(lt);
    for (auto& e : {high, low, tied_more, entry(1.0, 9)}) {
        queue.push(e);
    }
    EXPECT_EQ(queue.top()->f_values[0], 1.0);
    queue.pop();
    // low and tied_more share f 3.0: the two lists of tied_more beat five.
    EXPECT_EQ(queue.top(), tied_more);
}

// Entries tied in f and in lists of steps: the deeper state by its steps'
// happenings first, then the one whose plan can end sooner, then the one
// that reached further in time, then the one whose steps start sooner;
// times closer than the tolerance tie, as f
// values do. The problem's own lists and happenings (its timed values) are
// no steps: letting a value pass neither closes a step nor goes deeper.
TEST_F(SearchStateTest, QueuesBreakTiesInFAndListsByDepthThenByTheStepsEnd) {
    struct Key {
        double g, horizon;
        std::size_t lists = 1, problem_lists = 0, problem_happenings = 0;
        double reached = 0;
        double starts = 0;
    };
    auto entry = [this](const Key& k) {
        auto s = state(std::vector<TodoList>(k.lists, TodoList{{goal.get(), 2}}));
        s->set_g(k.g);
        s->set_f(4.0, 0);
        s->horizon = k.horizon;
        s->reached = k.reached;
        s->starts = k.starts;
        s->problem_lists = k.problem_lists;
        s->problem_happenings = k.problem_happenings;
        return std::make_shared<StateContainer>(std::move(s), 1);
    };
    SearchStateContainerLt lt(0);
    struct Case {
        Key a, b;
        bool a_later;
    };
    const Case cases[] = {
        {{1, 2}, {2, 30}, true},  // deeper first, however late its steps end
        {{2, 30}, {1, 2}, false},
        {{1, 30}, {1, 2}, true},  // one depth: sooner first
        {{1, 2}, {1, 30}, false},
        {{1, 2}, {1, 2.00000005}, false},  // one time within the tolerance
        {{1, 2.00000005}, {1, 2}, false},
        {{1, 2.0000002}, {1, 2}, true},
        // A timed value passed: one list fewer and one happening more, no
        // step; the opened step's lists and depth count.
        {{2, 2.5, 1, 0, 1}, {1, 3, 2, 1, 0}, false},
        {{2, 5.5, 2, 1, 1}, {1, 3, 2, 1, 0}, true},
        // One horizon: the one that reached further first.
        {{3, 9, 1, 0, 0, 0.5}, {3, 9, 1, 0, 0, 0.51}, true},
        {{3, 9, 1, 0, 0, 0.51}, {3, 9, 1, 0, 0, 0.5}, false},
        {{3, 9, 1, 0, 0, 0.5}, {3, 9, 1, 0, 0, 0.50000005}, false},
        // Reached alike: the steps that start sooner first, whatever comes
        // after; reaching further still goes before.
        {{3, 9, 1, 0, 0, 2, 1}, {3, 9, 1, 0, 0, 2, 0}, true},
        {{3, 9, 1, 0, 0, 2, 0}, {3, 9, 1, 0, 0, 2, 1}, false},
        {{3, 9, 1, 0, 0, 2, 0}, {3, 9, 1, 0, 0, 2, 0.00000005}, false},
        {{3, 9, 1, 0, 0, 2, 0}, {3, 9, 1, 0, 0, 2.01, 2.01}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a.g << " " << c.a.horizon << " " << c.a.reached << " " << c.a.starts
                                          << " / " << c.b.g << " " << c.b.horizon << " " << c.b.reached << " "
                                          << c.b.starts);
        EXPECT_EQ(lt(entry(c.a), entry(c.b)), c.a_later);
    }
}

// States equal in every key come out as the successors of the state
// expanded last first, each expansion's in the order they were queued.
TEST_F(SearchStateTest, QueuesServeTiesByTheLastExpansionInOrder) {
    StateQueues queues(1);
    auto tied = [this](double tag) {
        auto s = state(std::vector<TodoList>(1, TodoList{{goal.get(), 2}}));
        s->set_f(4.0, 0);
        s->reached = tag;  // read back below; equal within the tolerance
        return s;
    };
    auto tag_of = [](const std::unique_ptr<State>& s) { return static_cast<int>(std::lround(s->reached * 1e9)); };
    queues.push(tied(1e-9));
    queues.push(tied(2e-9));
    std::size_t open_size = 0;
    // The first expansion takes the first of the two queued together.
    EXPECT_EQ(tag_of(queues.pop(0, open_size)), 1);
    queues.push(tied(3e-9));
    queues.push(tied(4e-9));
    for (const int expected : {3, 4, 2}) {
        EXPECT_EQ(tag_of(queues.pop(0, open_size)), expected);
    }
}

// A state waits in the queues packed against its parent's values and comes
// out with its own values whole: slots that differ, that agree, and a
// reference of another size (which leaves the state as it is).
TEST_F(SearchStateTest, QueuedStatesComeOutWithTheirOwnValues) {
    const std::vector<Node*> parent_values = {num(1), num(2), num(3), nullptr};
    auto reference = std::make_shared<const std::vector<Node*>>(parent_values);
    struct Case {
        std::vector<Node*> values;
        double f;
    };
    const std::vector<Case> cases = {
        {{num(1), num(2), num(3), nullptr}, 1.0},
        {{num(1), num(7), num(3), num(8)}, 2.0},
        {{nullptr, num(2), num(9), nullptr}, 3.0},
        {{num(1), num(2)}, 4.0},
    };
    StateQueues queues(1);
    for (const Case& c : cases) {
        auto s = state({}, c.values);
        s->set_f(c.f, 0);
        queues.push(std::move(s), reference);
    }
    std::size_t open_size = 0;
    for (const Case& c : cases) {
        std::unique_ptr<State> s = queues.pop(0, open_size);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->f(0), c.f);
        EXPECT_EQ(s->assignments(), c.values) << "f " << c.f;
        // Unpacked once: popping it again through the state itself is harmless.
        s->unpack();
        EXPECT_EQ(s->assignments(), c.values) << "f " << c.f;
    }
}

// A kept (closed) parent lends its own values to the successors that wait
// packed against them, and lives on while they wait even when the search
// lets go of it; a parent that is not kept gives them a copy.
TEST_F(SearchStateTest, SuccessorsPackAgainstAKeptParentsOwnValues) {
    const std::vector<Node*> parent_values = {num(1), num(2), num(3)};
    const std::vector<std::vector<Node*>> successors = {{num(1), num(5), num(3)}, {num(1), num(2), num(3)}};
    for (const bool kept : {true, false}) {
        std::shared_ptr<const State> parent = state({}, parent_values);
        const std::shared_ptr<const std::vector<Node*>> reference = pack_reference(parent, kept);
        EXPECT_EQ(reference.get() == &parent->assignments(), kept) << "kept " << kept;
        EXPECT_EQ(*reference, parent_values);
        StateQueues queues(1);
        for (std::size_t i = 0; i < successors.size(); ++i) {
            auto s = state({}, successors[i]);
            s->set_f(static_cast<double>(i), 0);
            queues.push(std::move(s), reference);
        }
        parent.reset();
        std::size_t open_size = 0;
        for (const std::vector<Node*>& values : successors) {
            std::unique_ptr<State> s = queues.pop(0, open_size);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->assignments(), values) << "kept " << kept;
        }
    }
}

// The keyed search passes over a state whose network allows its nodes only
// relative times a seen state with the same values, conditions in force and
// nodes allowed (every bound as tight or tighter, up to the tolerance), and
// keeps a looser one in place of the seen keys it covers.
TEST_F(SearchStateTest, SeenKeysPassOverAStateNoLooserThanOneSeen) {
    const double none = std::numeric_limits<double>::infinity();
    const std::vector<Node*> values{num(1), num(2)};
    auto key = [&](std::vector<double> bounds, std::vector<Node*> v, std::vector<Event*> events = {}) {
        StateKey k;
        k.state = state({}, std::move(v));
        k.events = events.empty() ? std::vector<Event*>{a_events[0].get(), b_event.get()} : std::move(events);
        k.bounds = std::move(bounds);
        k.tolerance = 1e-9;
        return k;
    };
    // t(a) - t(b) <= 1 and t(b) - t(a) <= -0.5: b comes 0.5 to 1 after a.
    const std::vector<double> seen_bounds{0, 1, -0.5, 0};
    struct Case {
        const char* what;
        StateKey key;
        bool new_key;
    };
    Case cases[] = {
        {"the same bounds", key(seen_bounds, values), false},
        {"within the tolerance", key({0, 1 + 1e-10, -0.5, 0}, values), false},
        {"tighter", key({0, 0.99, -0.5, 0}, values), false},
        {"looser above", key({0, 1.01, -0.5, 0}, values), true},
        {"looser below", key({0, 1, -0.49, 0}, values), true},
        {"shifted", key({0, 1.01, -0.51, 0}, values), true},
        {"unbounded", key({0, none, -0.5, 0}, values), true},
        {"other values", key({0, 0.99, -0.5, 0}, {num(1), num(3)}), true},
        {"other nodes", key({0, 0.99, -0.5, 0}, values, {a_events[1].get(), b_event.get()}), true},
    };
    for (Case& c : cases) {
        SeenStateKeys seen;
        ASSERT_TRUE(seen.insert(key(seen_bounds, values)));
        EXPECT_EQ(seen.insert(std::move(c.key)), c.new_key) << c.what;
    }
    // A looser key replaces the one it covers: what the seen one covered, it
    // covers still.
    SeenStateKeys seen;
    ASSERT_TRUE(seen.insert(key(seen_bounds, values)));
    ASSERT_TRUE(seen.insert(key({0, none, -0.5, 0}, values)));
    EXPECT_FALSE(seen.insert(key({0, 3, -0.5, 0}, values)));
    EXPECT_FALSE(seen.insert(key(seen_bounds, values)));
    EXPECT_TRUE(seen.insert(key({0, 1, -0.4, 0}, values)));
}

}  // namespace
}  // namespace velko::tp::ftp
