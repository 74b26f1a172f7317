// The reinforcement-learning simulator: the tables its constructor builds,
// the state vector and its sizes, stepping through the successor cache,
// termination, rewards and the applicability questions.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <stdexcept>

#include "core/configuration.h"
#include "core/lru_cache.h"
#include "tp/ftp/rl_simulator.h"
#include "tp/ftp_test_util.h"

namespace velko::tp::ftp {
namespace {

using testing::error_text;
using testing::FtpTest;
using StatePtr = RLSimulator::StatePtr;

// The ten switches in constructor order.
struct Switches {
    bool fluents = true, actions = true, is_applicable = true, was_applied = true, will_be_applicable = true,
         constants = true, goals = true, tn = true, heuristic = true, makespan = true;
};

class RLSimulatorTest : public FtpTest {
protected:
    std::string lamps_text() {
        std::ifstream in(std::string(VELKO_TEST_DATA_DIR) + "/anml/sim_lamps.anml");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::unique_ptr<RLSimulator> make(const std::string& text, Switches s = {}, std::size_t max_plan_size = 50,
                                      std::size_t capacity = 16) {
        return std::make_unique<RLSimulator>(env, read(text), max_plan_size, s.fluents, s.actions, s.is_applicable,
                                             s.was_applied, s.will_be_applicable, s.constants, s.goals, s.tn,
                                             s.heuristic, s.makespan, capacity);
    }

    std::unique_ptr<RLSimulator> lamps(Switches s = {}, std::size_t max_plan_size = 50, std::size_t capacity = 16) {
        return make(lamps_text(), s, max_plan_size, capacity);
    }

    std::size_t index_of(const RLSimulator& sim, const std::string& action) {
        for (std::size_t i = 0; i < sim.action_list.size(); ++i) {
            if (sim.action_list[i]->name() == action) {
                return i;
            }
        }
        ADD_FAILURE() << "no action " << action;
        return 0;
    }

    // The floats of one part of a vector.
    static std::vector<float> part(const std::vector<float>& v, std::size_t from, std::size_t n) {
        return {v.begin() + static_cast<std::ptrdiff_t>(from), v.begin() + static_cast<std::ptrdiff_t>(from + n)};
    }

    // Performs every pending event of the state's first todo list that
    // belongs to `action`, through the action's own index.
    StatePtr finish(RLSimulator& sim, StatePtr s, const std::string& action) {
        const std::size_t i = index_of(sim, action);
        while (s && sim.is_running(s, i)) {
            s = sim.step(s, i, true);
        }
        return s;
    }
};

// broken: start + its effect; switch_on: start + effect + the two ends of
// the condition over the whole action; turn_up: start + effect (its
// condition at the start needs no slot of its own).
TEST_F(RLSimulatorTest, ConstructionNumbersActionsAndTemporalNetworkSlots) {
    auto sim = lamps();
    std::vector<std::string> names;
    for (const auto& a : sim->action_list) {
        names.push_back(a->name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"broken", "switch_on_0", "switch_on_1", "turn_up"}));
    std::vector<std::size_t> offsets;
    for (const auto& a : sim->action_list) {
        offsets.push_back(sim->tn_offsets.at(a));
    }
    EXPECT_EQ(offsets, (std::vector<std::size_t>{0, 2, 6, 10}));
    EXPECT_EQ(sim->tn_size, 12u);
    // Every event with a slot of its own lands inside its action's slots.
    for (const auto& a : sim->action_list) {
        const std::size_t end = a == sim->action_list.back() ? sim->tn_size
                                                              : sim->tn_offsets.at(sim->action_list[index_of(
                                                                    *sim, a->name()) + 1]);
        for (const Event* e : sim->action_events.at(a)) {
            if (e->kind() != EventKind::SIMULATED_EFFECT) {
                EXPECT_LT(sim->tn_offsets.at(a) + e->pos(), end) << printed(*e);
            }
        }
    }
    EXPECT_EQ(sim->goal_equalities.size(), 3u);
}

TEST_F(RLSimulatorTest, GoalAndConstantNamesAndTheirErrors) {
    auto sim = lamps();
    for (const auto& [reference, slot] : sim->fluent_index_map) {
        EXPECT_EQ(sim->get_goal_index(printed(reference)), slot);
    }
    EXPECT_EQ(sim->get_constant_index("watts(hall)"), 0u);
    EXPECT_EQ(sim->get_constant_index("watts(kitchen)"), 1u);
    // Each constant counts its own groundings from 0.
    EXPECT_EQ(sim->get_constant_index("wired"), 0u);
    EXPECT_EQ(error_text([&] { sim->get_goal_index("lit(garden)"); }),
              "InternalError: Found an unknown fluent: lit(garden)");
    EXPECT_EQ(error_text([&] { sim->get_constant_index("watts"); }),
              "InternalError: Found an unknown constant: watts");

    Switches off;
    off.goals = false;
    off.constants = false;
    auto bare = lamps(off);
    EXPECT_TRUE(bare->goal_indices.empty());
    EXPECT_TRUE(bare->constant_indices.empty());
    EXPECT_EQ(error_text([&] { bare->get_goal_index("dial"); }), "InternalError: Found an unknown fluent: dial");
    // The tables every vector part needs are built whatever the switches.
    EXPECT_EQ(bare->tn_size, 12u);
    EXPECT_EQ(bare->goal_equalities.size(), 3u);
    EXPECT_EQ(bare->fluent_bounds.size(), bare->fluent_index_map.size());
}

// One row per switch combination: the size announced without a state is
// the length of every vector, before and after a step.
TEST_F(RLSimulatorTest, StateSizeIsTheLengthOfEveryVector) {
    struct Row {
        const char* name;
        Switches switches;
        std::size_t size;
    };
    Switches none{false, false, false, false, false, false, false, false, false, false};
    Switches goals_only = none;
    goals_only.goals = true;
    Switches fluents_only = none;
    fluents_only.fluents = true;
    Switches timing = none;
    timing.heuristic = true;
    timing.makespan = true;
    // 5 slots, 4 actions, 3 constant groundings, 12 network slots.
    const std::vector<Row> rows = {
        {"all", Switches{}, 5 + 5 + 4 + 4 + 4 + 3 + 5 + 12 + 1 + 1},
        {"none", none, 0},
        {"goals only", goals_only, 5},
        {"fluents only", fluents_only, 5},
        {"heuristic and makespan", timing, 2},
    };
    for (const Row& row : rows) {
        auto sim = lamps(row.switches);
        EXPECT_EQ(sim->get_state_size(), row.size) << row.name;
        StatePtr s0 = sim->initial_state();
        EXPECT_EQ(sim->get_state_as_float_vec(s0).size(), row.size) << row.name;
        StatePtr s1 = sim->step(s0, index_of(*sim, "switch_on_0"), true);
        ASSERT_NE(s1, nullptr) << row.name;
        EXPECT_EQ(sim->get_state_as_float_vec(s1).size(), row.size) << row.name;
    }
    EXPECT_EQ(lamps(goals_only)->fluents_number(), 0u);
    EXPECT_EQ(lamps(goals_only)->goals_number(), 5u);
}

TEST_F(RLSimulatorTest, InitialVectorPartByPart) {
    auto sim = lamps();
    const auto slot = [&](const std::string& name) { return sim->get_goal_index(name); };
    const std::vector<float> v = sim->get_state_as_float_vec(sim->initial_state());
    ASSERT_EQ(v.size(), sim->get_state_size());

    // Fluents: dial 5 in [0, 10], focus = kitchen (code 1 of 2 instances),
    // has_power true, lamps off.
    const std::vector<float> fluents = part(v, 0, 5);
    EXPECT_EQ(fluents[slot("dial")], 0.5f);
    EXPECT_EQ(fluents[slot("focus")], 0.5f);
    EXPECT_EQ(fluents[slot("has_power")], 1.0f);
    EXPECT_EQ(fluents[slot("lit(hall)")], 0.0f);
    // Actions: the plan-level list holds the goal check at the end; no
    // action is open.
    EXPECT_EQ(part(v, 5, 5), (std::vector<float>{1, 0, 0, 0, 0}));
    // broken can never start; the rest can.
    EXPECT_EQ(part(v, 10, 4), (std::vector<float>{0, 1, 1, 1}));
    EXPECT_EQ(part(v, 14, 4), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(part(v, 18, 4), (std::vector<float>{0, 1, 1, 1}));
    // watts(hall) = 2 and watts(kitchen) = 4 in [0, 4], wired.
    EXPECT_EQ(part(v, 22, 3), (std::vector<float>{0.5f, 1.0f, 1.0f}));
    // Goals: lamps on and dial 10; no goal fixes focus or has_power.
    const std::vector<float> goals = part(v, 25, 5);
    EXPECT_EQ(goals[slot("dial")], 1.0f);
    EXPECT_EQ(goals[slot("lit(kitchen)")], 1.0f);
    EXPECT_EQ(goals[slot("focus")], -1.0f);
    EXPECT_EQ(goals[slot("has_power")], -1.0f);
    EXPECT_EQ(part(v, 30, 12), std::vector<float>(12, 0.0f));
    // Makespan, then the heuristic: 0 for an initial state.
    EXPECT_EQ(v[42], 0.0f);
    EXPECT_EQ(v[43], 0.0f);
}

TEST_F(RLSimulatorTest, VectorFollowsAnOpenAction) {
    Switches s{false, true, false, true, false, false, false, true, false, false};
    auto sim = lamps(s);
    const std::size_t on = index_of(*sim, "switch_on_0");
    StatePtr s0 = sim->initial_state();
    StatePtr s1 = sim->step(s0, on, true);
    ASSERT_NE(s1, nullptr);
    std::vector<float> v = sim->get_state_as_float_vec(s1);
    ASSERT_EQ(v.size(), 5u + 4u + 12u);
    // Open: its pending events are counted at 1 + its index; it is on the
    // path now.
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_GT(v[1 + on], 0.0f);
    EXPECT_EQ(v[1 + on], static_cast<float>(s1->todo_lists.back().size()));
    EXPECT_EQ(part(v, 5, 4), (std::vector<float>{0, 1, 0, 0}));

    // Finishing it: nothing pending any more, its events scheduled before
    // the last one read 1.0 from the start of the busy period on.
    StatePtr done = finish(*sim, s1, "switch_on_0");
    ASSERT_NE(done, nullptr);
    v = sim->get_state_as_float_vec(done);
    EXPECT_EQ(v[1 + on], 0.0f);
    const std::vector<float> tn = part(v, 9, 12);
    const std::size_t offset = sim->tn_offsets.at(sim->action_list[on]);
    EXPECT_EQ(tn[offset], 1.0f);  // the start, at the start of the period
    for (std::size_t i = 0; i < tn.size(); ++i) {
        EXPECT_TRUE(std::isfinite(tn[i]));
        if (i < offset || i >= offset + 4) {
            EXPECT_EQ(tn[i], 0.0f) << i;
        }
    }
}

TEST_F(RLSimulatorTest, EqualBoundsAndMissingValuesNeverReachAVector) {
    // A single-valued numeric type and a user type without instances:
    // both read 0.0, never NaN.
    auto sim = make(
        "type Empty;\n"
        "fluent integer [3, 3] fixed;\nfluent boolean on;\n"
        "constant integer [7, 7] seven := 7;\n"
        "action go() { duration := 1; [end] on := true; };\n"
        "[start] fixed := 3;\n[start] on := false;\n"
        "goal [end] fixed == 3;\ngoal [end] on == true;\n");
    for (float x : sim->get_state_as_float_vec(sim->initial_state())) {
        EXPECT_TRUE(std::isfinite(x));
    }
    EXPECT_EQ(sim->goal_values[sim->get_goal_index("fixed")], 0.0f);
    EXPECT_EQ(sim->constant_values, (std::vector<float>{0.0f}));

    // A constant grounding without a value.
    EXPECT_EQ(error_text([&] {
                  make("type Room;\ninstance Room hall, kitchen;\n"
                       "constant integer [0, 4] watts(Room r);\nwatts(hall) := 2;\n"
                       "fluent boolean on;\n"
                       "action go() { duration := 1; [end] on := true; };\n"
                       "[start] on := false;\ngoal [end] on == true;\n");
              }),
              "InternalError: Found a constant without a value: watts(kitchen)");
    // A goal equality whose left side has no fluent slot.
    EXPECT_EQ(error_text([&] {
                  make("fluent integer [0, 10] dial;\n"
                       "action go() { duration := 1; [end] dial := 10; };\n"
                       "[start] dial := 0;\ngoal [end] 10 == dial;\n");
              }),
              "InternalError: Found a goal on an expression that has no fluent slot: 10");
    // Without the goal part, the goal equalities are not looked at.
    Switches no_goals;
    no_goals.goals = false;
    EXPECT_NO_THROW(make("fluent integer [0, 10] dial;\n"
                         "action go() { duration := 1; [end] dial := 10; };\n"
                         "[start] dial := 0;\ngoal [end] 10 == dial;\n",
                         no_goals));
}

TEST_F(RLSimulatorTest, MakespanOfAnEmptyNetworkIs0) {
    Switches makespan_only{false, false, false, false, false, false, false, false, false, true};
    auto sim = make("fluent boolean on;\naction go() { duration := 1; [end] on := true; };\n[start] on := false;\n",
                    makespan_only);
    StatePtr s0 = sim->initial_state();
    ASSERT_TRUE(s0->temporal_network->size() == 0);
    EXPECT_EQ(sim->get_state_as_float_vec(s0), std::vector<float>{0.0f});
}

// The refusal names the fluent or constant whose type lacks the bound.
TEST_F(RLSimulatorTest, NumericFluentsAndConstantsNeedBounds) {
    const char* const go = "action go() { duration := 1; [end] dial := 1; };\n[start] dial := 0;\n";
    const std::pair<std::string, std::string> cases[] = {
        {"fluent integer dial;\n", "the fluent dial of type integer has no lower bound"},
        {"fluent float[0.0, 2.0] dial;\nconstant float gain := 1.5;\n",
         "the constant gain of type float has no lower bound"},
        {"fluent integer[0, 3] dial;\nfluent integer[0, 3] meter;\n[start] meter := 0;\n", ""},
    };
    for (const auto& [declarations, refusal] : cases) {
        SCOPED_TRACE(declarations);
        const std::string text = error_text([&] { make(declarations + go + "goal [end] dial == 1;\n"); });
        if (refusal.empty()) {
            EXPECT_EQ(text, "");
        } else {
            EXPECT_EQ(text, "InvalidParameterError: The simulator's state vector needs both bounds of every numeric "
                            "fluent and constant, but " + refusal);
        }
    }
}

TEST_F(RLSimulatorTest, StepsAreCachedByStateObjectAndIndex) {
    auto sim = lamps();
    const std::size_t on = index_of(*sim, "switch_on_0");
    StatePtr s0 = sim->initial_state();
    StatePtr a = sim->step(s0, on, true);
    ASSERT_NE(a, nullptr);
    // The same state object and index: the cached successor, whatever the
    // heuristic flag says.
    EXPECT_EQ(sim->step(s0, on, false), a);
    // An equal but distinct state object: computed anew.
    StatePtr other = sim->initial_state();
    StatePtr b = sim->step(other, on, true);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    EXPECT_EQ(b->assignments(), a->assignments());

    // No successor: null, and null again from the cache.
    const std::size_t broken = index_of(*sim, "broken");
    EXPECT_EQ(sim->step(s0, broken, true), nullptr);
    EXPECT_EQ(sim->step(s0, broken, true), nullptr);

    // Capacity 0 keeps nothing.
    auto uncached = lamps({}, 50, 0);
    StatePtr u0 = uncached->initial_state();
    StatePtr first = uncached->step(u0, on, true);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(uncached->step(u0, on, true), first);
}

TEST_F(RLSimulatorTest, ActionIndicesAdvanceAnOpenInstanceAndListIndicesAreChecked) {
    auto sim = lamps();
    const std::size_t a = sim->action_list.size();
    const std::size_t on = index_of(*sim, "switch_on_0");
    StatePtr s0 = sim->initial_state();
    EXPECT_FALSE(sim->is_running(s0, on));
    StatePtr s1 = sim->step(s0, on, true);
    ASSERT_NE(s1, nullptr);
    EXPECT_TRUE(sim->is_running(s1, on));
    EXPECT_EQ(s1->todo_lists.size(), 2u);
    // Stepping the open action again performs its next event instead of
    // opening a second instance.
    StatePtr s2 = sim->step(s1, on, true);
    ASSERT_NE(s2, nullptr);
    EXPECT_LE(s2->todo_lists.size(), 2u);
    EXPECT_EQ(s2->path->event_instance().first->action(), sim->action_list[on]);
    EXPECT_NE(s2->path->event_instance().first->kind(), EventKind::START_ACTION);

    // A list index beyond the state's lists.
    EXPECT_THROW(sim->step(s1, a + 2, true), std::out_of_range);
    // Indices at or past the actions: applicable, running, never
    // "never applicable", also beyond the state's lists.
    for (std::size_t i : {a, a + 7}) {
        EXPECT_TRUE(sim->is_applicable(s0, i));
        EXPECT_TRUE(sim->is_running(s0, i));
        EXPECT_FALSE(sim->is_never_applicable(i));
    }
    EXPECT_TRUE(sim->is_never_applicable(index_of(*sim, "broken")));
    EXPECT_FALSE(sim->is_never_applicable(on));
    EXPECT_FALSE(sim->is_applicable(s0, index_of(*sim, "broken")));
    // Whether the action is open plays no part in its applicability.
    EXPECT_TRUE(sim->is_applicable(s1, on));
}

// A step whose only event is at its start is no longer open once that
// event is performed, yet it runs on to its end: the action's index then
// opens a second step, which starts an epsilon after the first ends.
TEST_F(RLSimulatorTest, AnActionIndexOpensTheNextStepAfterTheEndOfTheLastOne) {
    auto sim = make("fluent integer [0, 10] fuel;\n[start] fuel := 5;\n"
                    "action a0() { duration := 5; [start] fuel := fuel - 1; };\ngoal [end] fuel == 3;\n");
    const std::size_t a0 = index_of(*sim, "a0");
    StatePtr opened = sim->step(sim->initial_state(), a0, true);
    ASSERT_NE(opened, nullptr);
    StatePtr done = finish(*sim, opened, "a0");
    ASSERT_NE(done, nullptr);
    EXPECT_FALSE(sim->is_running(done, a0));
    StatePtr again = sim->step(done, a0, true);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->path->event_instance().first->kind(), EventKind::START_ACTION);
    const double start =
        again->temporal_network->get_min_makespan_solution_value(sim->interpreter, again->path->event_instance());
    EXPECT_NEAR(start, 5.01, 1e-9);
}

TEST_F(RLSimulatorTest, DoneAtAGoalOrAtThePlanSizeLimit) {
    auto limited = lamps({}, 1);
    StatePtr s0 = limited->initial_state();
    EXPECT_FALSE(limited->done(s0));
    StatePtr s1 = limited->step(s0, index_of(*limited, "turn_up"), true);
    ASSERT_NE(s1, nullptr);
    EXPECT_FALSE(s1->is_goal());
    EXPECT_TRUE(limited->done(s1));
    EXPECT_TRUE(lamps({}, 0)->done(s0));
    EXPECT_EQ(limited->max_plan_size(), 1u);
}

TEST_F(RLSimulatorTest, RewardsBySubgoalLevel) {
    auto sim = lamps();
    const std::size_t up = index_of(*sim, "turn_up");
    StatePtr s0 = sim->initial_state();
    StatePtr raised = finish(*sim, sim->step(s0, up, true), "turn_up");
    ASSERT_NE(raised, nullptr);
    ASSERT_FALSE(raised->is_goal());
    const double one_goal = 1e-05 / 3;

    Configuration& config = env.get_configuration();
    // Level 1 (the default): once until reset.
    EXPECT_DOUBLE_EQ(sim->reward(s0, raised), one_goal);
    EXPECT_EQ(sim->reward(s0, raised), 0.0);
    sim->reset();
    EXPECT_DOUBLE_EQ(sim->reward(s0, raised), one_goal);
    // Level 2: only goals that became true.
    config.set_value("subgoals-reward", 2L);
    EXPECT_DOUBLE_EQ(sim->reward(s0, raised), one_goal);
    EXPECT_EQ(sim->reward(raised, raised), 0.0);
    // Level 3: every goal that holds.
    config.set_value("subgoals-reward", 3L);
    EXPECT_DOUBLE_EQ(sim->reward(raised, raised), one_goal);
    EXPECT_EQ(sim->reward(raised, s0), 0.0);
    config.set_value("subgoals-reward", 7L);
    EXPECT_EQ(sim->reward(s0, raised), 0.0);
}

TEST_F(RLSimulatorTest, AnEpisodeEndsInAGoalWithReward1) {
    auto sim = lamps();
    StatePtr s = sim->initial_state();
    StatePtr previous;
    // Always the first index that has a successor; pending lists first.
    for (int guard = 0; guard < 50 && !sim->done(s); ++guard) {
        const std::size_t a = sim->action_list.size();
        StatePtr next;
        for (std::size_t i = a; i < a + s->todo_lists.size() && !next; ++i) {
            next = sim->step(s, i, true);
        }
        for (std::size_t i = 0; i < a && !next; ++i) {
            if (!sim->is_running(s, i) && sim->is_applicable(s, i)) {
                next = sim->step(s, i, true);
            }
        }
        ASSERT_NE(next, nullptr);
        previous = s;
        s = next;
    }
    ASSERT_TRUE(s->is_goal());
    EXPECT_EQ(sim->reward(previous, s), 1.0);
}

TEST_F(RLSimulatorTest, WithoutGoalEqualitiesTheSubgoalRewardIs0) {
    auto sim = make("fluent boolean on;\naction go() { duration := 1; [end] on := true; };\n"
                    "[start] on := false;\ngoal [end] on;\n");
    EXPECT_TRUE(sim->goal_equalities.empty());
    StatePtr s0 = sim->initial_state();
    StatePtr s1 = sim->step(s0, 0, true);
    ASSERT_NE(s1, nullptr);
    for (long level : {1L, 2L, 3L}) {
        env.get_configuration().set_value("subgoals-reward", level);
        EXPECT_EQ(sim->reward(s0, s1), 0.0);
    }
}

TEST_F(RLSimulatorTest, HeuristicValueWithoutHeuristics) {
    env.get_configuration().set_value("ftp-heuristic", std::vector<std::string>{});
    auto sim = lamps();
    const std::size_t on = index_of(*sim, "switch_on_0");
    StatePtr s0 = sim->initial_state();
    EXPECT_EQ(sim->heuristic_value(s0), 0.0);
    StatePtr evaluated = sim->step(s0, on, true);
    ASSERT_NE(evaluated, nullptr);
    EXPECT_EQ(sim->heuristic_value(evaluated), evaluated->g());
    StatePtr kept = sim->step(evaluated, on, false);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(sim->heuristic_value(kept), sim->heuristic_value(evaluated));
}

TEST(LRUCacheTest, EvictsTheLeastRecentlyUsed) {
    LRUCache<int, std::string> cache(2);
    cache.put(1, "one");
    cache.put(2, "two");
    EXPECT_EQ(cache.get(1), "one");  // 2 is now the least recently used
    cache.put(3, "three");
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_FALSE(cache.get(2).has_value());
    EXPECT_EQ(cache.get(3), "three");
    cache.put(1, "uno");  // replaces, no growth
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache.get(1), "uno");

    LRUCache<int, int> none(0);
    none.put(1, 1);
    EXPECT_EQ(none.size(), 0u);
    EXPECT_FALSE(none.get(1).has_value());
}

}  // namespace
}  // namespace velko::tp::ftp
