// The simulator through velko.h only: creation with its switches, sizes and
// state values, steps through the successor cache, termination, rewards,
// the applicability questions and the error values.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "capi_test_util.h"

namespace velko_capi_test {
namespace {

// Action indices of sim_lamps.anml (its ground actions by name).
constexpr unsigned int kBroken = 0;
constexpr unsigned int kSwitchOnHall = 1;
constexpr unsigned int kTurnUp = 3;
constexpr unsigned int kActions = 4;

class SimulatorTest : public ProblemTest {
protected:
    void TearDown() override {
        for (velko_state s : states) velko_state_destroy(s);
        for (velko_simulator s : simulators) velko_simulator_destroy(s);
        ProblemTest::TearDown();
    }

    // Switches in creation order; the last two are heuristic and makespan.
    velko_simulator make(std::vector<int> switches, int max_plan_size = 50, int capacity = 16) {
        switches.resize(10, 1);
        velko_simulator s = velko_new_simulator(env, read("sim_lamps.anml"), max_plan_size, switches[0],
                                                switches[1], switches[2], switches[3], switches[4], switches[5],
                                                switches[6], switches[7], switches[8], switches[9], capacity);
        EXPECT_FALSE(velko_simulator_is_error(s)) << last_error();
        simulators.push_back(s);
        return s;
    }

    velko_state keep(velko_state s) {
        states.push_back(s);
        return s;
    }

    std::vector<float> values(velko_simulator sim, velko_state s) {
        const int n = velko_get_state_size(sim);
        std::unique_ptr<float, decltype(&std::free)> array(velko_get_state_values(sim, s, static_cast<size_t>(n)), &std::free);
        EXPECT_NE(array, nullptr) << last_error();
        return array ? std::vector<float>(array.get(), array.get() + n) : std::vector<float>{};
    }

    std::vector<velko_simulator> simulators;
    std::vector<velko_state> states;
};

TEST_F(SimulatorTest, SwitchesSelectTheParts) {
    struct Row {
        std::vector<int> switches;
        std::vector<int> sizes;  // the nine getters, velko_get_state_size last
    };
    const std::vector<Row> rows = {
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {5, 5, 4, 4, 4, 3, 5, 12, 44}},
        // Only 1 switches a part on.
        {{2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{0, 0, 0, 0, 0, 0, 0, 0, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 2}},
        {{0, 0, 0, 0, 0, 0, -1, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        velko_simulator sim = make(row.switches);
        const std::vector<int> sizes = {
            velko_get_fluent_number(sim),       velko_get_action_number(sim),   velko_get_is_applicable_number(sim),
            velko_get_was_applied_number(sim),  velko_get_will_be_applicable_number(sim),
            velko_get_constant_number(sim),     velko_get_goal_number(sim),     velko_get_tn_vec_size(sim),
            velko_get_state_size(sim)};
        EXPECT_EQ(sizes, row.sizes);
        velko_state s0 = keep(velko_get_initial_state(sim));
        ASSERT_FALSE(velko_state_is_error(s0)) << last_error();
        EXPECT_EQ(values(sim, s0).size(), static_cast<std::size_t>(row.sizes.back()));
    }
}

TEST_F(SimulatorTest, MakespanComesBeforeTheHeuristic) {
    velko_simulator sim = make({0, 0, 0, 0, 0, 0, 0, 0, 1, 1});
    velko_state s0 = keep(velko_get_initial_state(sim));
    velko_state s1 = keep(velko_do_step(sim, s0, kTurnUp, 1));
    ASSERT_FALSE(velko_state_is_error(s1)) << last_error();
    const std::vector<float> v = values(sim, s1);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[1], static_cast<float>(velko_get_heuristic_value(sim, s1)));
    EXPECT_GT(v[0], 0.0f);  // the network now holds the opened action
}

TEST_F(SimulatorTest, StepsComeFromTheCacheWhateverTheEvaluateFlag) {
    velko_simulator sim = make({}, 50, 4);
    velko_state s0 = keep(velko_get_initial_state(sim));
    velko_state a = keep(velko_do_step(sim, s0, kSwitchOnHall, 1));
    velko_state b = keep(velko_do_step(sim, s0, kSwitchOnHall, 0));
    ASSERT_FALSE(velko_state_is_error(a)) << last_error();
    ASSERT_FALSE(velko_state_is_error(b));
    // Whichever handle is stepped, the successor is the same.
    velko_state c = keep(velko_do_step(sim, a, kSwitchOnHall, 1));
    velko_state d = keep(velko_do_step(sim, b, kSwitchOnHall, 1));
    EXPECT_EQ(values(sim, c), values(sim, d));
    EXPECT_EQ(velko_simulation_is_action_running(sim, a, kSwitchOnHall), 1);

    // Capacity 0: computed anew, equal in value.
    velko_simulator uncached = make({}, 50, 0);
    velko_state u0 = keep(velko_get_initial_state(uncached));
    velko_state u1 = keep(velko_do_step(uncached, u0, kSwitchOnHall, 1));
    velko_state u2 = keep(velko_do_step(uncached, u0, kSwitchOnHall, 1));
    EXPECT_EQ(values(uncached, u1), values(uncached, u2));
}

TEST_F(SimulatorTest, NoSuccessorIsNoFailure) {
    velko_simulator sim = make({});
    velko_state s0 = keep(velko_get_initial_state(sim));
    velko_reset_error_message();
    velko_state none = keep(velko_do_step(sim, s0, kBroken, 1));
    EXPECT_EQ(velko_state_is_error(none), 1);
    EXPECT_EQ(last_error(), "<none>");
    // An index beyond the state's one pending list names itself and the
    // count, in the state opened by one more action as well.
    velko_state s1 = keep(velko_do_step(sim, s0, kTurnUp, 0));
    ASSERT_FALSE(velko_state_is_error(s1)) << last_error();
    const std::string range = "InvalidParameterError: The transition index ";
    const std::vector<std::tuple<velko_state, unsigned int, std::string>> cases = {
        {s0, kActions + 1, range + "5 is out of range: there are 4 actions and 1 pending event lists in the state, 5 "
                                   "indices in all"},
        {s0, 4294967295u, range + "4294967295 is out of range: there are 4 actions and 1 pending event lists in the "
                                  "state, 5 indices in all"},
        {s1, kActions + 2, range + "6 is out of range: there are 4 actions and 2 pending event lists in the state, 6 "
                                   "indices in all"},
    };
    for (const auto& [state, index, message] : cases) {
        velko_reset_error_message();
        EXPECT_EQ(velko_state_is_error(keep(velko_do_step(sim, state, index, 1))), 1);
        EXPECT_EQ(last_error(), message);
    }
    // The last index is a transition.
    velko_reset_error_message();
    keep(velko_do_step(sim, s1, kActions + 1, 0));
    EXPECT_EQ(last_error(), "<none>");
}

TEST_F(SimulatorTest, ApplicabilityQuestions) {
    velko_simulator sim = make({});
    velko_state s0 = keep(velko_get_initial_state(sim));
    EXPECT_EQ(velko_simulation_is_action_applicable(sim, s0, kActions), 1);
    EXPECT_EQ(velko_simulation_is_action_never_applicable(sim, kActions), 0);
    EXPECT_EQ(velko_simulation_is_action_running(sim, s0, kActions), 1);
    EXPECT_EQ(velko_simulation_is_action_applicable(sim, s0, kBroken), 0);
    EXPECT_EQ(velko_simulation_is_action_never_applicable(sim, kBroken), 1);
    EXPECT_EQ(velko_simulation_is_action_applicable(sim, s0, kSwitchOnHall), 1);
    EXPECT_EQ(velko_simulation_is_action_running(sim, s0, kSwitchOnHall), 0);
}

TEST_F(SimulatorTest, DoneGoalRewardAndReset) {
    velko_simulator zero = make({}, 0);
    velko_state z0 = keep(velko_get_initial_state(zero));
    EXPECT_EQ(velko_simulation_done(zero, z0), 1);
    EXPECT_EQ(velko_state_goal_eval(z0), 0);

    velko_simulator sim = make({}, 1);
    velko_state s0 = keep(velko_get_initial_state(sim));
    EXPECT_EQ(velko_simulation_done(sim, s0), 0);
    velko_state s1 = keep(velko_do_step(sim, s0, kTurnUp, 1));
    // One step deep: done, though not a goal.
    EXPECT_EQ(velko_simulation_done(sim, s1), 1);
    EXPECT_EQ(velko_state_goal_eval(s1), 0);
    EXPECT_EQ(velko_simulation_reward(sim, s0, s1), 0.0);
    EXPECT_EQ(velko_simulator_reset(sim), 0);
}

TEST_F(SimulatorTest, NamesAndErrors) {
    velko_simulator sim = make({});
    EXPECT_EQ(velko_simulator_get_constant_index(sim, "watts(kitchen)"), 1);
    EXPECT_GE(velko_simulator_get_goal_index(sim, "dial"), 0);
    EXPECT_EQ(velko_simulator_get_goal_index(sim, "lamp"), -1);
    EXPECT_EQ(last_error(), "InternalError: Found an unknown fluent: lamp");
    EXPECT_EQ(velko_simulator_get_constant_index(sim, "volts"), -1);
    EXPECT_EQ(last_error(), "InternalError: Found an unknown constant: volts");
    EXPECT_EQ(velko_simulator_get_constant_index(sim, ""), -1);
    EXPECT_EQ(last_error(), "InternalError: Found an unknown constant: (an empty name)");

    // Empty handles: the dereference error and each function's error value.
    velko_simulator no_sim{nullptr};
    velko_state no_state{nullptr};
    velko_state s0 = keep(velko_get_initial_state(sim));
    EXPECT_EQ(velko_get_state_size(no_sim), -1);
    EXPECT_EQ(last_error(), kDerefError);
    EXPECT_EQ(velko_get_state_values(sim, no_state, 0), nullptr);
    EXPECT_EQ(velko_simulation_reward(sim, s0, no_state), -1.0);
    EXPECT_EQ(velko_get_heuristic_value(no_sim, s0), -1.0);
    EXPECT_EQ(velko_state_goal_eval(no_state), -1);
    EXPECT_EQ(velko_simulation_done(sim, no_state), -1);
    EXPECT_EQ(velko_simulator_reset(no_sim), -1);
    EXPECT_EQ(velko_state_is_error(velko_get_initial_state(no_sim)), 1);

    velko_reset_error_message();
    velko_simulator bad = velko_new_simulator(env, velko_problem{nullptr}, 10, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);
    EXPECT_EQ(velko_simulator_is_error(bad), 1);
    EXPECT_EQ(last_error(), kDerefError);
}

// A state refers to the events and actions of the simulator that made it:
// every function that takes a simulator and a state refuses a state of
// another simulator, alive or destroyed, instead of reading through it.
constexpr const char* kForeignState = "InvalidParameterError: The state was not made by this simulator";

// Each call hands `sim` the state `s`, `own` being a state of `sim`; true
// when it gave its error value.
using StateCall = bool (*)(velko_simulator sim, velko_state s, velko_state own);
const std::vector<std::pair<const char*, StateCall>> kStateCalls = {
    {"do_step", [](velko_simulator sim, velko_state s, velko_state) {
         velko_state next = velko_do_step(sim, s, kSwitchOnHall, 1);
         velko_state_destroy(next);
         return next.repr == nullptr;
     }},
    {"heuristic_value", [](velko_simulator sim, velko_state s, velko_state) {
         return velko_get_heuristic_value(sim, s) == -1.0;
     }},
    {"done", [](velko_simulator sim, velko_state s, velko_state) { return velko_simulation_done(sim, s) == -1; }},
    {"state_values", [](velko_simulator sim, velko_state s, velko_state) {
         float* values = velko_get_state_values(sim, s, 0);
         std::free(values);
         return values == nullptr;
     }},
    {"reward into", [](velko_simulator sim, velko_state s, velko_state own) {
         return velko_simulation_reward(sim, own, s) == -1.0;
     }},
    {"reward from", [](velko_simulator sim, velko_state s, velko_state own) {
         return velko_simulation_reward(sim, s, own) == -1.0;
     }},
    {"is_applicable", [](velko_simulator sim, velko_state s, velko_state) {
         return velko_simulation_is_action_applicable(sim, s, kSwitchOnHall) == -1;
     }},
    {"is_running", [](velko_simulator sim, velko_state s, velko_state) {
         return velko_simulation_is_action_running(sim, s, kSwitchOnHall) == -1;
     }},
};

void expect_refused(velko_simulator sim, velko_state s, velko_state own) {
    for (const auto& [name, call] : kStateCalls) {
        SCOPED_TRACE(name);
        velko_reset_error_message();
        EXPECT_TRUE(call(sim, s, own));
        EXPECT_EQ(last_error(), kForeignState);
    }
}

void expect_accepted(velko_simulator sim, velko_state s) {
    for (const auto& [name, call] : kStateCalls) {
        SCOPED_TRACE(name);
        velko_reset_error_message();
        call(sim, s, s);
        EXPECT_EQ(last_error(), "<none>");
    }
}

// A state holds one heuristic value per heuristic of the set-up it was made
// under. A new initial state installs the heuristics of ftp-heuristic
// afresh; rating a successor of an earlier state under a list of another
// length failed with an InternalError about an index out of range.
TEST_F(SimulatorTest, AStateMadeUnderAnotherHeuristicListIsNotRated) {
    char hadd[] = "hadd", hff[] = "hff", hmax[] = "hmax";
    char* one[] = {hadd};
    char* three[] = {hadd, hff, hmax};
    ASSERT_EQ(velko_env_set_vector_string_option(env, "ftp-heuristic", one, 1), 0);
    velko_simulator sim = make({});
    velko_state s0 = keep(velko_get_initial_state(sim));
    velko_state s1 = keep(velko_do_step(sim, s0, kTurnUp, 1));
    ASSERT_FALSE(velko_state_is_error(s1)) << last_error();
    ASSERT_EQ(velko_env_set_vector_string_option(env, "ftp-heuristic", three, 3), 0);
    // The list is read when the heuristics are installed, not at each step.
    EXPECT_FALSE(velko_state_is_error(keep(velko_do_step(sim, s0, kSwitchOnHall, 1)))) << last_error();

    velko_state n0 = keep(velko_get_initial_state(sim));
    velko_reset_error_message();
    EXPECT_TRUE(velko_state_is_error(keep(velko_do_step(sim, s1, kActions, 1))));
    EXPECT_EQ(last_error(), "InvalidParameterError: Option ftp-heuristic changed since the state was made: it holds "
                            "1 heuristic values, the simulator now computes 3");
    // Stepped without rating, and read, it is still the state it was.
    velko_reset_error_message();
    keep(velko_do_step(sim, s1, kActions, 0));
    EXPECT_EQ(last_error(), "<none>");
    EXPECT_EQ(values(sim, s1).size(), static_cast<std::size_t>(velko_get_state_size(sim)));
    velko_state n1 = keep(velko_do_step(sim, n0, kTurnUp, 1));
    ASSERT_FALSE(velko_state_is_error(n1)) << last_error();
    EXPECT_GE(velko_get_heuristic_value(sim, n1), 0.0);
}

TEST_F(SimulatorTest, StatesOfAnotherSimulatorAreRefused) {
    velko_simulator a = make({});
    velko_simulator b = make({});
    velko_state a0 = keep(velko_get_initial_state(a));
    velko_state a1 = keep(velko_do_step(a, a0, kSwitchOnHall, 1));
    velko_state b0 = keep(velko_get_initial_state(b));
    ASSERT_FALSE(velko_state_is_error(a1)) << last_error();
    expect_refused(b, a0, b0);
    expect_refused(b, a1, b0);
    expect_refused(a, b0, a0);
    expect_accepted(a, a1);
    expect_accepted(b, b0);
    // A state read alone needs no simulator.
    EXPECT_EQ(velko_state_goal_eval(a1), 0);
}

// The states of a destroyed simulator point into its freed events; handed
// to another simulator they were read (and crashed the process). Every
// order of destroying the simulator and its states is tried, each live
// state handed to the other simulator after each step.
TEST_F(SimulatorTest, StatesOutlivingTheirSimulatorAreRefused) {
    std::vector<int> order = {0, 1, 2};  // the simulator, its initial state, a successor
    do {
        velko_simulator other = make({});
        velko_state own = keep(velko_get_initial_state(other));
        velko_simulator sim = velko_new_simulator(env, problems.back(), 50, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 16);
        ASSERT_FALSE(velko_simulator_is_error(sim)) << last_error();
        velko_state made[2];
        made[0] = velko_get_initial_state(sim);
        made[1] = velko_do_step(sim, made[0], kSwitchOnHall, 1);
        ASSERT_FALSE(velko_state_is_error(made[1])) << last_error();
        bool alive[3] = {true, true, true};
        for (int gone : order) {
            if (gone == 0) {
                velko_simulator_destroy(sim);
            } else {
                velko_state_destroy(made[gone - 1]);
            }
            alive[gone] = false;
            for (int k = 0; k < 2; ++k) {
                if (!alive[k + 1]) continue;
                expect_refused(other, made[k], own);
                if (alive[0]) expect_accepted(sim, made[k]);
            }
        }
        velko_reset_error_message();
        velko_state next = keep(velko_do_step(other, own, kSwitchOnHall, 1));
        EXPECT_FALSE(velko_state_is_error(next)) << last_error();
    } while (std::next_permutation(order.begin(), order.end()));
}

}  // namespace
}  // namespace velko_capi_test
