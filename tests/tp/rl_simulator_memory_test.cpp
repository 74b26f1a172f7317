// The simulator's memories: the text form, the recording search run with
// its limits, the replay of a plan along its path, and the memory along a
// plan of the SMT planner. The simulators here see the fluent part of the
// state vector only, so every text can be read off the problem.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "core/configuration.h"
#include "core/log.h"
#include "model/simulated_effect.h"
#include "plans/time_triggered_plan.h"
#include "tp/ftp/rl_simulator.h"
#include "tp/ftp_test_util.h"

namespace velko::tp::ftp {
namespace {

using testing::error_text;
using testing::FtpTest;
using Memory = RLSimulator::Memory;

// One lamp, off at the start, that one press turns on at its end.
const char* const kPress =
    "fluent boolean on;\n[start] on := false;\n"
    "action press() { duration := 1; [end] on := true; };\n"
    "goal [end] on;\n";

// The same lamp already on: the first expansion meets the goal.
const char* const kAlreadyOn =
    "fluent boolean on;\n[start] on := true;\n"
    "action press() { duration := 1; [end] on := true; };\n"
    "goal [end] on;\n";

// The press needs a switch that is never on.
const char* const kLocked =
    "fluent boolean on;\nfluent boolean unlocked;\n[start] on := false;\n[start] unlocked := false;\n"
    "action press() { duration := 1; [start] unlocked; [end] on := true; };\n"
    "goal [end] on;\n";

// A condition at time 0 that the initial values break: no initial state.
const char* const kBrokenStart =
    "fluent boolean on;\n[start] on := false;\n[start] on;\n"
    "action press() { duration := 1; [end] on := true; };\n";

class RLSimulatorMemoryTest : public FtpTest {
protected:
    std::unique_ptr<RLSimulator> fluents_only(const std::string& text) {
        return std::make_unique<RLSimulator>(env, read(text), 50, true, false, false, false, false, false, false,
                                             false, false, false, 16);
    }

    static std::string text_of(const Memory& memory) {
        std::ostringstream out;
        RLSimulator::dump_memory(out, memory);
        return out.str();
    }

    // A plan of the problem the simulator was given: press at `start`.
    std::shared_ptr<TimeTriggeredPlan> press_at(RLSimulator& sim, int start) {
        auto plan = std::make_shared<TimeTriggeredPlan>(env);
        plan->add_step(std::make_shared<TimeTriggeredStep>(rational(start), sim.input_problem->actions().at("press"),
                                                           std::vector<Node*>{}, rational(1), nullptr, nullptr));
        return plan;
    }

    Memory replay(RLSimulator& sim, const std::shared_ptr<TimeTriggeredPlan>& plan) {
        std::vector<std::unique_ptr<SearchState<double>>> states;
        states.push_back(sim.goal_state(plan));
        return sim.get_memory(std::move(states));
    }

    std::string rooms_text() {
        std::ifstream in(std::string(VELKO_TEST_DATA_DIR) + "/anml/smt_rooms.anml");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    Configuration& config = env.get_configuration();
};

// Default stream formatting: six significant digits, exponent notation
// outside [1e-4, 1e6), no trailing zeros.
TEST_F(RLSimulatorMemoryTest, DumpMemoryWritesOneLinePerEntry) {
    const std::vector<std::pair<Memory, std::string>> cases = {
        {{}, ""},
        {{{{0.5f, 1.0f}, {}}}, "[0.5,1];\n"},
        {{{{}, {}}}, "[];\n"},
        {{{{0.0f}, {{1.0, {1.0f}}, {-1.0, {}}, {0.0, {0.25f}}}}}, "[0];1:[1];-1:None;0:[0.25];\n"},
        {{{{0.00001f, 1234567.0f, 1.0f / 3.0f, 0.0001f, 100000.0f}, {{0.5, {2.5f}}}}},
         "[1e-05,1.23457e+06,0.333333,0.0001,100000];0.5:[2.5];\n"},
        {{{{1.0f}, {}}, {{2.0f}, {{1.0, {3.0f}}}}}, "[1];\n[2];1:[3];\n"},
    };
    for (const auto& [memory, text] : cases) {
        EXPECT_EQ(text_of(memory), text);
    }
}

// Goal memory, "|", other memory. Pressing: s0 [0] opens press (s1 [0]),
// s1 performs its end effect (s2 [1]), s2 performs the goal (a goal state,
// value 1, neither queued nor entered) or opens press again.
TEST_F(RLSimulatorMemoryTest, RecordingRunTexts) {
    struct Case {
        const char* problem;
        std::vector<std::string> heuristics;
        std::size_t expansion_limit;
        std::size_t goal_limit;
        std::string text;
    };
    const Case cases[] = {
        // No state is expanded.
        {kPress, {"hadd"}, 0, 0, "|"},
        // The initial state is taken but not expanded.
        {kPress, {"hadd"}, 1, 1, "|"},
        // The first expansion meets the goal through an event.
        {kAlreadyOn, {"hadd"}, 0, 1, "[1];1:[1];0:[1];\n|"},
        // The goal's expanded state first, then its ancestors, nearest first.
        {kPress, {"hadd"}, 0, 1, "[1];1:[1];0:[1];\n[0];0:[1];\n[0];0:[0];\n|"},
        {kAlreadyOn, {"hadd"}, 0, 2, "[1];1:[1];0:[1];\n[1];1:[1];0:[1];\n[1];0:[1];\n|"},
        // Stopped at the third state taken: the two expanded states, in the
        // order they were expanded.
        {kPress, {"hadd"}, 3, 1, "|[0];0:[0];\n[0];0:[1];\n"},
        {kPress, {"blind", "hadd"}, 3, 1, "|[0];0:[0];\n[0];0:[1];\n"},
        // No goal: the search runs out and every entry is another one; an
        // entry without transitions is its vector alone.
        {kLocked, {"blind"}, 0, 1, "|[0,0];\n"},
        // A dead end from the start.
        {kLocked, {"hadd"}, 0, 1, "|"},
    };
    for (const Case& c : cases) {
        config.set_value("ftp-heuristic", c.heuristics);
        auto sim = fluents_only(c.problem);
        EXPECT_EQ(sim->dump_memory_from_a_ftp_run(c.expansion_limit, c.goal_limit), c.text)
            << c.problem << " limits " << c.expansion_limit << ", " << c.goal_limit;
    }
}

TEST_F(RLSimulatorMemoryTest, RecordingRunAppendsToTheListsItIsGiven) {
    auto sim = fluents_only(kPress);
    Memory goal_memory = {{{7.0f}, {}}};
    Memory other_memory = {{{8.0f}, {}}};
    sim->get_memory_from_a_ftp_run(3, 1, goal_memory, other_memory);
    EXPECT_EQ(text_of(goal_memory), "[7];\n");
    EXPECT_EQ(text_of(other_memory), "[8];\n[0];0:[0];\n[0];0:[1];\n");
}

// At each state on the path: every todo list's first event, then every
// action opening; -1 where nothing results (the goal before the lamp is
// on, a second press while one runs).
TEST_F(RLSimulatorMemoryTest, PathReplayRecordsEveryTransitionAlongThePlan) {
    auto sim = fluents_only(kPress);
    EXPECT_EQ(text_of(replay(*sim, press_at(*sim, 0))),
              "[0];-1:None;0:[0];\n"
              "[0];-1:None;0:[1];-1:None;\n"
              "[1];1:[1];0:[1];\n");
    // A state without a recorded path gives nothing.
    std::vector<std::unique_ptr<SearchState<double>>> none;
    none.push_back(sim->FtpPlanner::initial_state<double>());
    EXPECT_TRUE(sim->get_memory(std::move(none)).empty());
}

// The path of the replayed plan holds the start, the end effect and the
// goal, in time order; the goal state's values are the plan's outcome.
TEST_F(RLSimulatorMemoryTest, GoalStateHoldsThePlansEventsInTimeOrder) {
    auto sim = fluents_only(kPress);
    auto st = sim->goal_state(press_at(*sim, 2));
    std::vector<EventKind> kinds;
    for (const StatePath* p = st->path.get(); p != nullptr; p = p->parent_node()) {
        kinds.insert(kinds.begin(), p->event_instance().first->kind());
    }
    EXPECT_EQ(kinds, (std::vector<EventKind>{EventKind::START_ACTION, EventKind::EFFECT, EventKind::CONDITION}));
    EXPECT_EQ(sim->get_state_as_float_vec(st.get()), std::vector<float>{1.0f});
    EXPECT_EQ(st->g(), 0);
}

// Events at one time follow the order the plan opens its steps in, not
// where the events happen to lie in memory.
TEST_F(RLSimulatorMemoryTest, GoalStateOrdersEventsAtOneTimeByTheirInstances) {
    auto sim = fluents_only(
        "fluent boolean x;\nfluent boolean y;\n[start] x := false;\n[start] y := false;\n"
        "action a() { duration := 1; [end] x := true; };\naction b() { duration := 1; [end] y := true; };\n"
        "goal [end] x and y;\n");
    for (const std::vector<std::string>& order :
         {std::vector<std::string>{"b", "a"}, std::vector<std::string>{"a", "b"}}) {
        auto plan = std::make_shared<TimeTriggeredPlan>(env);
        for (const std::string& name : order) {
            plan->add_step(std::make_shared<TimeTriggeredStep>(rational(0), sim->input_problem->actions().at(name),
                                                               std::vector<Node*>{}, rational(1), nullptr, nullptr));
        }
        auto st = sim->goal_state(plan);
        std::vector<std::string> actions;
        for (const StatePath* p = st->path.get(); p != nullptr; p = p->parent_node()) {
            const Event* e = p->event_instance().first;
            if (e->kind() != EventKind::CONDITION) actions.insert(actions.begin(), e->action()->name());
        }
        EXPECT_EQ(actions, (std::vector<std::string>{order[0], order[1], order[0], order[1]}));
    }
}

TEST_F(RLSimulatorMemoryTest, GoalStateWithoutAnInitialStateIsAnError) {
    auto sim = fluents_only(kBrokenStart);
    EXPECT_EQ(error_text([&] { sim->goal_state(press_at(*sim, 0)); }),
              "InternalError: The plan cannot be replayed: a condition fails in the initial state");
    // The replay of a recorded state stops at once as well.
    std::vector<std::unique_ptr<SearchState<double>>> states;
    auto other = fluents_only(kPress);
    states.push_back(other->goal_state(press_at(*other, 0)));
    EXPECT_TRUE(sim->get_memory(std::move(states)).empty());
}

// The press cannot start, so nothing follows the recorded start: the replay
// records the initial state and stops there.
TEST_F(RLSimulatorMemoryTest, ReplayStopsWhereNoSuccessorMatches) {
    auto sim = fluents_only(kLocked);
    auto plan = press_at(*sim, 0);
    std::vector<std::unique_ptr<SearchState<double>>> states;
    states.push_back(sim->goal_state(plan));
    states.push_back(sim->goal_state(plan));
    EXPECT_EQ(text_of(sim->get_memory(std::move(states))), "[0,0];-1:None;-1:None;\n[0,0];-1:None;-1:None;\n");
}

// "simultaneity" is off during the replay and comes back as the caller had
// it, also when the replay fails.
TEST_F(RLSimulatorMemoryTest, ReplayRestoresSimultaneity) {
    for (const bool before : {true, false}) {
        config.set_value("simultaneity", before);
        auto sim = fluents_only(kPress);
        EXPECT_EQ(replay(*sim, press_at(*sim, 0)).size(), 3U);
        EXPECT_EQ(config.get_boolean_value("simultaneity"), before);

        // The failing effect writes a fluent of its own: beside the press's
        // write of `on` at its end it would be refused before the replay.
        auto problem = read(std::string(kPress) + "fluent boolean lit;\n[start] lit := false;\n");
        Node* lit = ef.make_fluent_reference(problem->fluents().at("lit"), {});
        auto failing = [](const velko::SearchState*, const std::unordered_map<Node*, unsigned long>&,
                          const std::vector<Node*>&) -> std::vector<Node*> {
            throw InternalError("effect refused");
        };
        problem->actions().at("press")->add_simulated_effect(std::make_shared<model::SimulatedEffectImpl>(
            ef.make_point_interval(ef.make_end_anchor()), std::vector<Node*>{lit}, failing));
        RLSimulator failing_sim(env, problem, 50, true, false, false, false, false, false, false, false, false, false,
                                16);
        EXPECT_EQ(error_text([&] { replay(failing_sim, press_at(failing_sim, 0)); }), "InternalError: effect refused");
        EXPECT_EQ(config.get_boolean_value("simultaneity"), before);
    }
}

TEST_F(RLSimulatorMemoryTest, SmtRunBelowThreeStepsGivesAnEmptyMemory) {
    auto sim = fluents_only(rooms_text());
    for (const std::int64_t horizon : {2, 0, -1}) {
        EXPECT_TRUE(sim->get_memory_from_a_smt_run(horizon).empty()) << horizon;
        EXPECT_EQ(config.get_integer_value("smt-max-horizon"), horizon);
        EXPECT_EQ(sim->dump_memory_from_a_smt_run(horizon), "");
    }
}

// Two lamps, each switched on by one action: the replay of the SMT plan
// passes five events (two starts, two end effects, the goal), whatever times
// the solver chose.
TEST_F(RLSimulatorMemoryTest, SmtRunMemoryFollowsThePlan) {
    auto sim = fluents_only(rooms_text());
    const bool simultaneity = config.get_boolean_value("simultaneity");
    const Memory memory = sim->get_memory_from_a_smt_run(6);
    EXPECT_EQ(config.get_integer_value("smt-max-horizon"), 6);
    ASSERT_EQ(memory.size(), 5U);
    // Slots: lit(hall), lit(kitchen), power.
    EXPECT_EQ(memory.front().first, (std::vector<float>{0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(memory.back().first, (std::vector<float>{1.0f, 1.0f, 1.0f}));
    const auto& last = memory.back().second;
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.front(), (std::pair<double, std::vector<float>>{1.0, {1.0f, 1.0f, 1.0f}}));
    for (const auto& [state, transitions] : memory) {
        for (const auto& [value, successor] : transitions) {
            EXPECT_EQ(successor.empty(), value == -1.0);
        }
    }
    EXPECT_EQ(config.get_boolean_value("simultaneity"), simultaneity);
}

// Only errors are logged while the planner runs, and the caller's level and
// stream come back afterwards.
TEST_F(RLSimulatorMemoryTest, SmtRunRestoresTheLogSettings) {
    const int level = Log::reporting_level_;
    std::ostream* const stream = Log::stream_;
    std::ostringstream caller_log;
    std::ostringstream standard_error;
    std::streambuf* const cerr_buffer = std::cerr.rdbuf(standard_error.rdbuf());
    Log::reporting_level_ = static_cast<int>(LogLevel::INFO);
    Log::stream_ = &caller_log;
    auto sim = fluents_only(rooms_text());
    for (const std::int64_t horizon : {6, 2}) {
        sim->get_memory_from_a_smt_run(horizon);
        EXPECT_EQ(Log::reporting_level_, static_cast<int>(LogLevel::INFO));
        EXPECT_EQ(Log::stream_, &caller_log);
    }
    // An error of the planner's solve: the settings come back all the same.
    sim->input_problem = read(
        "fluent integer [0, 5] n;\n[start] n := 0;\naction add() { duration := 1; [end] n :+= 1; };\ngoal [end] n == 1;\n");
    EXPECT_EQ(error_text([&] { sim->get_memory_from_a_smt_run(6); }), "InternalError: Increase operator is not supported");
    EXPECT_EQ(Log::reporting_level_, static_cast<int>(LogLevel::INFO));
    EXPECT_EQ(Log::stream_, &caller_log);

    std::cerr.rdbuf(cerr_buffer);
    Log::reporting_level_ = level;
    Log::stream_ = stream;
    EXPECT_EQ(standard_error.str().find("[SMTPlanner]"), std::string::npos) << standard_error.str();
    EXPECT_EQ(caller_log.str().find("[SMTPlanner]"), std::string::npos) << caller_log.str();
}

}  // namespace
}  // namespace velko::tp::ftp
