// Memory running out inside a planner: the planning call fails with the
// system's own message (which planner, how many states it expanded), and
// the environment and the problem stay usable. The heuristic callback
// stands in for the allocation that fails: it throws std::bad_alloc at a
// chosen call, which is what a failed allocation inside the search throws.
#include <new>
#include <regex>
#include <string>

#include "capi_test_util.h"

namespace velko_capi_test {
namespace {

// Calls so far, and the call that runs out of memory.
struct Countdown {
    int calls = 0;
    int failing_call = 0;
};

double runs_out(velko_classical_state, velko_interpretation, void* user_data) {
    auto& countdown = *static_cast<Countdown*>(user_data);
    if (++countdown.calls == countdown.failing_call) throw std::bad_alloc();
    return 0;
}

class PlanningOutOfMemory : public ProblemTest {};

TEST_F(PlanningOutOfMemory, IsReportedInTheSystemsOwnWordsAndTheEnvironmentStaysUsable) {
    velko_problem problem = read("lamps.anml");
    const struct {
        const char* planner;
        int failing_call;
        const char* pattern;  // of the message
    } cases[] = {
        // The initial state's evaluation comes before any expansion.
        {"ftp", 1, "InternalError: Memory ran out in FTP after 0 expanded states"},
        {"ftp", 4, "InternalError: Memory ran out in FTP after [1-9][0-9]* expanded states"},
        {"tsimple", 1, "InternalError: Memory ran out in TSimple after 0 expanded states"},
        {"tsimple", 4, "InternalError: Memory ran out in TSimple after [1-9][0-9]* expanded states"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.planner) + " failing at call " + std::to_string(c.failing_call));
        Countdown countdown{0, c.failing_call};
        velko_reset_error_message();
        const bool failed =
            std::string(c.planner) == "ftp"
                ? velko_ttplan_is_error(velko_do_ftp_planning_with_custom_heuristic(problem, runs_out, &countdown))
                : velko_potplan_is_error(
                      velko_do_tsimple_planning_with_custom_heuristic(problem, runs_out, &countdown));
        EXPECT_TRUE(failed);
        EXPECT_TRUE(std::regex_match(last_error(), std::regex(c.pattern))) << last_error();
        EXPECT_EQ(countdown.calls, c.failing_call);
    }

    // The same environment and problem plan on afterwards.
    velko_reset_error_message();
    velko_ttplan plan = velko_do_ftp_planning(problem);
    EXPECT_FALSE(velko_ttplan_is_error(plan)) << last_error();
    EXPECT_EQ(velko_ttplan_get_size(plan), 2);
    velko_ttplan_destroy(plan);
    velko_potplan pot = velko_do_tsimple_planning(problem);
    EXPECT_FALSE(velko_potplan_is_error(pot)) << last_error();
    velko_potplan_destroy(pot);
    EXPECT_EQ(last_error(), "<none>");
}

}  // namespace
}  // namespace velko_capi_test
