// The learned heuristics: a network model read from a file rates the
// simulator's state vectors, as a value or as a discounted distance; the
// simulator's set-up installs it after the other heuristics; the forward
// search it guides finds valid plans.
#include "tp/ftp/rl_heuristic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "core/configuration.h"
#include "nn/model_file.h"
#include "plans/time_triggered_plan.h"
#include "search/h_add.h"
#include "tp/ftp/rl_simulator.h"
#include "tp/ftp_test_util.h"
#include "tp/plan_validity.h"

namespace velko::tp::ftp {
namespace {

using nn::testing::linear_unit;
using nn::testing::ModelFile;
using StatePtr = RLSimulator::StatePtr;

// Two lamps to switch on once the power is up.
const char* const kLamps =
    "type Room;\n"
    "instance Room hall, kitchen;\n"
    "fluent boolean has_power;\n"
    "fluent boolean lit(Room r);\n"
    "action power_up() { duration := 1; [end] has_power := true; };\n"
    "action switch_on(Room r) { duration := 3; [start] has_power; [start] not lit(r); [end] lit(r) := true; };\n"
    "[start] has_power := false;\n"
    "[start] lit(hall) := false;\n"
    "[start] lit(kitchen) := false;\n"
    "goal [end] lit(hall) == true;\n"
    "goal [end] lit(kitchen) == true;\n";

class RLHeuristicTest : public testing::FtpTest {
protected:
    // Every part of the vector but the state's own f value, which the
    // learned heuristic would otherwise read while it is being computed.
    std::unique_ptr<RLSimulator> simulator(std::size_t max_plan_size = 1200) {
        return std::make_unique<RLSimulator>(env, read(kLamps), max_plan_size, true, true, true, true, true, true,
                                             true, true, false, true, 16);
    }

    void ask_for(const std::vector<std::string>& heuristics, const std::string& model_file) {
        env.get_configuration().set_value("ftp-heuristic", heuristics);
        env.get_configuration().set_value("rlftp-model", model_file);
    }

    // The learned heuristic the last set-up installed, or null.
    static RLHeuristic* learned(const RLSimulator& sim) {
        return sim.heuristics.empty() ? nullptr : dynamic_cast<RLHeuristic*>(sim.heuristics.back().get());
    }

    // A model that predicts `p` whatever the state.
    static std::string constant_model(const RLSimulator& sim, float p, const std::string& name) {
        return linear_unit(std::vector<float>(sim.get_state_size(), 0.0f), p).write(name);
    }
};

TEST_F(RLHeuristicTest, ValueModeRatesTheStateVectorThroughTheModel) {
    auto sim = simulator();
    const std::size_t n = sim->get_state_size();
    std::vector<float> weights(n);
    for (std::size_t i = 0; i < n; ++i) {
        weights[i] = 0.01f * static_cast<float>(i % 7) - 0.02f;
    }
    ask_for({"rlvalue"}, linear_unit(weights, 0.25f).write("linear.json"));

    const StatePtr s0 = sim->initial_state();
    ASSERT_EQ(sim->heuristics.size(), 1u);
    RLHeuristic* h = learned(*sim);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->weight(), 1.0);
    EXPECT_EQ(h->state_size, n);
    auto expected = [&](const StatePtr& s) {
        const std::vector<float> v = sim->get_state_as_float_vec(s);
        return 2.0 - double{std::inner_product(v.begin(), v.end(), weights.begin(), 0.25f)};
    };
    EXPECT_NEAR((*h)(*s0), expected(s0), 1e-6);

    // The search's f value of a successor is the learned value (weight 1).
    const StatePtr s1 = sim->step(s0, 0, true);
    ASSERT_TRUE(s1);
    EXPECT_NEAR(sim->heuristic_value(s1), expected(s1), 1e-6);
    EXPECT_NE(expected(s1), expected(s0));
}

TEST_F(RLHeuristicTest, PredictionsReadAsValuesAndDistances) {
    struct Case {
        const char* mode;
        float prediction;
        double gamma;
        double expected;
        double tolerance;
    };
    const float cube = 0.99f * 0.99f * 0.99f;
    const Case cases[] = {
        {"rlvalue", 1.0f, 0.99, 1.0, 0.0},
        {"rlvalue", 0.5f, 0.99, 1.5, 0.0},
        {"rldistance", 0.0f, 0.99, 1200.0, 0.0},
        {"rldistance", 1.0f, 0.99, 0.0, 0.0},
        {"rldistance", cube, 0.99, 3.0, 1e-4},
        {"rldistance", 1e-30f, 0.99, 1200.0, 0.0},
        {"rldistance", -cube, 0.99, 2397.0, 1e-4},
        {"rldistance", -2.0f, 0.99, 2400.0, 0.0},
        {"rldistance", 2.0f, 0.99, 0.0, 0.0},
        {"rldistance", std::numeric_limits<float>::quiet_NaN(), 0.99, 0.0, 0.0},
        {"rldistance", 0.125f, 0.5, 3.0, 1e-9},
    };
    auto sim = simulator(1200);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.prediction));
        env.get_configuration().set_value("rlftp-gamma", c.gamma);
        ask_for({c.mode}, constant_model(*sim, c.prediction, "constant.json"));
        const StatePtr s0 = sim->initial_state();
        RLHeuristic* h = learned(*sim);
        ASSERT_NE(h, nullptr);
        // The set-up read gamma: a later change waits for the next set-up.
        env.get_configuration().set_value("rlftp-gamma", 0.9);
        EXPECT_NEAR((*h)(*s0), c.expected, c.tolerance);
    }
}

TEST_F(RLHeuristicTest, DistanceModeReadsTheWeightOptionAtEachCall) {
    auto sim = simulator();
    ask_for({"rldistance"}, constant_model(*sim, 0.5f, "half.json"));
    sim->initial_state();
    RLHeuristic* h = learned(*sim);
    ASSERT_NE(h, nullptr);
    for (double w : {0.25, 0.75}) {
        env.get_configuration().set_value("weight", w);
        EXPECT_EQ(h->weight(), w);
    }
}

TEST_F(RLHeuristicTest, SetUpInstallsOneLearnedHeuristicLastWhenAModelIsNamed) {
    auto sim = simulator();
    const std::string model = constant_model(*sim, 0.5f, "half.json");

    ask_for({"rldistance", "hadd", "rlvalue"}, model);
    sim->initial_state();
    ASSERT_EQ(sim->heuristics.size(), 2u);
    EXPECT_NE(dynamic_cast<velko::HAdd*>(sim->heuristics[0].get()), nullptr);
    ASSERT_NE(learned(*sim), nullptr);
    EXPECT_TRUE(learned(*sim)->value_mode);

    ask_for({"rldistance"}, "");
    sim->initial_state();
    EXPECT_TRUE(sim->heuristics.empty());

    ask_for({"hadd"}, model);
    sim->initial_state();
    ASSERT_EQ(sim->heuristics.size(), 1u);
    EXPECT_EQ(learned(*sim), nullptr);

    // The forward planner itself knows no learned heuristic.
    ask_for({"rlvalue"}, model);
    FtpPlanner planner(env, read(kLamps), nullptr);
    planner.initialize_heuristic();
    EXPECT_TRUE(planner.heuristics.empty());
}

TEST_F(RLHeuristicTest, ModelsThatDoNotFitAreRefused) {
    auto sim = simulator();
    const std::size_t n = sim->get_state_size();

    ModelFile failing = linear_unit(std::vector<float>(n, 0.0f), 0.5f);
    failing.test(std::vector<float>(n, 1.0f), {0.25f});
    const std::string failing_path = failing.write("failing.json");
    ask_for({"rlvalue"}, failing_path);
    EXPECT_EQ(testing::error_text([&] { sim->initial_state(); }),
              "InvalidParameterError: Model file '" + failing_path + "' fails its test 0: output 0 is 0.5, expected 0.25");

    const std::string missing = ::testing::TempDir() + "velko_no_such_model.json";
    ask_for({"rldistance"}, missing);
    EXPECT_EQ(testing::error_text([&] { sim->initial_state(); }), "InvalidParameterError: Model file '" + missing + "' cannot be opened");

    // A model of another input size loads, and fails on the first state it
    // rates.
    ask_for({"rlvalue"}, linear_unit(std::vector<float>(n + 1, 0.0f), 0.5f).write("wide.json"));
    StatePtr s0 = sim->initial_state();
    EXPECT_EQ(testing::error_text([&] { sim->step(s0, 0, true); }),
              "InvalidParameterError: The model takes " + std::to_string(n + 1) + " input values, got " + std::to_string(n));

    ModelFile pair(n);
    pair.dense("pair", 2, "linear", std::vector<float>(2 * n, 0.0f), std::vector<float>{0.5f, 0.5f});
    ask_for({"rldistance"}, pair.write("pair.json"));
    s0 = sim->initial_state();
    EXPECT_EQ(testing::error_text([&] { sim->step(s0, 0, true); }),
              "InvalidParameterError: The model predicts 2 values; a learned heuristic needs exactly one");
    // Nothing was cached for the failed step: a step without heuristics
    // still finds the successor.
    EXPECT_TRUE(sim->step(s0, 0, false));
}

// The fluent part comes first in the vector: a model that predicts more for
// more true fluents leads the search to the lit lamps.
TEST_F(RLHeuristicTest, ForwardSearchFindsValidPlansWithLearnedHeuristics) {
    for (const char* mode : {"rlvalue", "rldistance"}) {
        SCOPED_TRACE(mode);
        auto sim = simulator();
        std::vector<float> weights(sim->get_state_size(), 0.0f);
        std::fill(weights.begin(), weights.begin() + static_cast<std::ptrdiff_t>(sim->fluents_number()), 0.2f);
        ask_for({mode}, linear_unit(weights, 0.3f).write("guide.json"));
        auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(sim->solve());
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->size(), 3u);
        EXPECT_EQ(tp::testing::PlanValidity(env, *sim->input_problem).check(*plan), "");
        ASSERT_NE(learned(*sim), nullptr);
    }
}

}  // namespace
}  // namespace velko::tp::ftp
