// Windows of the problem whose bounds meet, through every planner: one that
// holds a single point asks for its condition there, as a condition at that
// point does; one that holds no point asks nothing. Every plan is checked by
// the validator.
#include <gtest/gtest.h>

#include <string>

#include "planner_outcome.h"

namespace velko {
namespace {

TEST(ProblemWindowsTest, WindowsWhoseBoundsMeetArePlannedInEveryPlanner) {
    const std::string base = R"(
fluent boolean p := false;
fluent boolean h := false;
action make_p() { duration := 1; [end] p := true; };
)";
    // The search planners read no time of the problem but its end.
    const std::string windows = "InternalError: Search planner does not support containment windows: ";
    const struct {
        const char* statement;
        const char* ftp;
        const char* smt;
        // tsimple and IW alike.
        std::string search;
    } cases[] = {
        {"[2, 2] contains p;", "plan", "plan", windows + "[2.0, 2.0] contains p"},
        {"[end, end] contains p;", "plan", "plan", "plan"},
        {"[2, 2] contains [0] p;", "plan", "plan", windows + "[2.0, 2.0] contains [0] p"},
        {"[2, 2] contains [1] p;", "no plan", "InternalError: Unsupported contains with duration",
         windows + "[2.0, 2.0] contains [1] p"},
        {"(2, 2) contains p;", "plan", "plan", "plan"},
        {"[2, 2) contains p;", "plan", "plan", "plan"},
        {"[0, 0] contains p;", "no plan", "no plan", windows + "[0.0, 0.0] contains p"},
        {"[start - 1, start - 1) h;", "plan", "plan", "plan"},
        {"[end, end] h;", "no plan", "no plan", "no plan"},
    };
    for (const auto& c : cases) {
        const std::string text = base + c.statement + "\n";
        EXPECT_EQ(testing::planner_outcome("ftp", text, 6L), c.ftp) << text;
        EXPECT_EQ(testing::planner_outcome("smt", text, 6L), c.smt) << text;
        EXPECT_EQ(testing::planner_outcome("tsimple", text, 6L), c.search) << text;
        EXPECT_EQ(testing::planner_outcome("iw", text, 6L), c.search) << text;
    }
}

}  // namespace
}  // namespace velko
