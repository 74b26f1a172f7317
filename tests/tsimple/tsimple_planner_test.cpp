#include <gtest/gtest.h>

#include "tsimple/tsimple_planner.h"
#include "tsimple_test_util.h"

namespace velko::tsimple {
namespace {

using testing::TSimpleTest;

TEST_F(TSimpleTest, EveryHeuristicFindsAPlanThatReachesTheGoal) {
    auto problem = read_file("rooms.anml");
    for (const char* heuristic : {"blind", "hadd", "hff", "hmax", "hlandmarks"}) {
        set_option("tsimple-heuristic", heuristic);
        TSimplePlanner planner(env, problem, 0, {});
        auto plan = std::dynamic_pointer_cast<POTPlan>(planner.solve());
        ASSERT_TRUE(plan) << heuristic;
        EXPECT_EQ(plan->size(), 7u) << heuristic;
        EXPECT_EQ(replay(problem, *plan), "") << heuristic << "\n" << printed(*plan);
    }
}

}  // namespace
}  // namespace velko::tsimple
