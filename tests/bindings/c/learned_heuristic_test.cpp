// The learned heuristic through velko.h only: the simulator's steps are
// rated by a model file, and a model file that cannot be loaded becomes the
// last error of the call that installs the heuristics.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "capi_test_util.h"

namespace velko_capi_test {
namespace {

// turn_up in sim_lamps.anml (its ground actions by name).
constexpr unsigned int kTurnUp = 3;

// One linear unit over the five fluent values of sim_lamps.anml that
// predicts 0.5 whatever the state, with a test case of its own.
const char* const kConstantModel =
    R"({"architecture": {"config": {"layers": [{"class_name": "Dense", "name": "v", "config": {"units": 1}}]}},
        "input_shapes": [[null, 5]], "output_shapes": [[null, 1]],
        "trainable_params": {"v": {"weights": [0, 0, 0, 0, 0], "bias": [0.5]}},
        "tests": [{"inputs": [{"shape": [5], "values": [1, 1, 1, 1, 1]}],
                   "outputs": [{"shape": [1], "values": [0.5]}]}]})";

class LearnedHeuristicTest : public ProblemTest {
protected:
    void TearDown() override {
        for (velko_state s : states) velko_state_destroy(s);
        velko_simulator_destroy(sim);
        ProblemTest::TearDown();
    }

    // A simulator whose vector holds the fluent part only.
    void make() {
        sim = velko_new_simulator(env, read("sim_lamps.anml"), 50, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16);
        ASSERT_FALSE(velko_simulator_is_error(sim)) << last_error();
        ASSERT_EQ(velko_get_state_size(sim), 5);
    }

    void use_model(const std::string& path) {
        char rlvalue[] = "rlvalue";
        char* names[] = {rlvalue};
        ASSERT_EQ(velko_env_set_vector_string_option(env, "ftp-heuristic", names, 1), 0) << last_error();
        ASSERT_EQ(velko_env_set_string_option(env, "rlftp-model", path.c_str()), 0) << last_error();
    }

    velko_state keep(velko_state s) {
        states.push_back(s);
        return s;
    }

    velko_simulator sim{nullptr};
    std::vector<velko_state> states;
};

TEST_F(LearnedHeuristicTest, ModelRatesStepsAndLoadFailuresAreReported) {
    make();
    const std::string path = ::testing::TempDir() + "velko_capi_" + std::to_string(::getpid()) + "_model.json";
    std::ofstream(path) << kConstantModel;
    use_model(path);
    velko_state s0 = keep(velko_get_initial_state(sim));
    ASSERT_FALSE(velko_state_is_error(s0)) << last_error();
    velko_state s1 = keep(velko_do_step(sim, s0, kTurnUp, 1));
    ASSERT_FALSE(velko_state_is_error(s1)) << last_error();
    EXPECT_EQ(velko_get_heuristic_value(sim, s1), 1.5);  // value mode: 2 - 0.5
    std::remove(path.c_str());

    const std::string missing = ::testing::TempDir() + "velko_capi_no_such_model.json";
    use_model(missing);
    EXPECT_TRUE(velko_state_is_error(velko_get_initial_state(sim)));
    EXPECT_EQ(last_error(), "InvalidParameterError: Model file '" + missing + "' cannot be opened");
}

TEST_F(LearnedHeuristicTest, AModelFileThatIsAFolderIsNamed) {
    make();
    const std::string folder = ::testing::TempDir();
    use_model(folder);
    const std::string refusal = "InvalidParameterError: Model file '" + folder + "' is a folder, not a file";
    EXPECT_TRUE(velko_state_is_error(velko_get_initial_state(sim)));
    EXPECT_EQ(last_error(), refusal);
    velko_reset_error_message();
    EXPECT_EQ(velko_simulator_get_memory_from_a_ftp_run(sim, 5, 1), nullptr);
    EXPECT_EQ(last_error(), refusal);
}

}  // namespace
}  // namespace velko_capi_test
