// The memory of a simulator's search run through velko.h: its text, the
// limits, and the error value.
#include <string>

#include "capi_test_util.h"

namespace velko_capi_test {
namespace {

class SimulatorMemoryTest : public ProblemTest {
protected:
    void TearDown() override {
        velko_simulator_destroy(sim);
        ProblemTest::TearDown();
    }

    // The fluent part of the state vector only: one float, the lamp.
    void make() {
        sim = velko_new_simulator(env, read("sim_press.anml"), 50, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16);
        ASSERT_FALSE(velko_simulator_is_error(sim)) << last_error();
    }

    velko_simulator sim{nullptr};
};

TEST_F(SimulatorMemoryTest, TextOfARun) {
    make();
    struct Row {
        size_t expansion_limit;
        size_t goal_limit;
        std::string text;
    };
    const Row rows[] = {
        {0, 1, "[1];1:[1];0:[1];\n[0];0:[1];\n[0];0:[0];\n|"},
        {3, 1, "|[0];0:[0];\n[0];0:[1];\n"},
        {0, 0, "|"},
        {1, 1, "|"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(take(velko_simulator_get_memory_from_a_ftp_run(sim, row.expansion_limit, row.goal_limit)), row.text)
            << row.expansion_limit << ", " << row.goal_limit;
    }
}

TEST_F(SimulatorMemoryTest, EmptyHandleIsAnError) {
    EXPECT_EQ(velko_simulator_get_memory_from_a_ftp_run(velko_simulator{nullptr}, 0, 1), nullptr);
    EXPECT_EQ(last_error(), kDerefError);
}

}  // namespace
}  // namespace velko_capi_test
