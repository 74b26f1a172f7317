// The SMT planner's entry point through velko.h only.
#include <string>
#include <vector>

#include "capi_test_util.h"

namespace velko_capi_test {
namespace {

using SmtPlanningTest = ProblemTest;

// The plan names the caller's actions and objects, although the planner
// solved a compiled copy; each room is switched on once.
TEST_F(SmtPlanningTest, SolvesAndMapsBack) {
    velko_problem problem = read("smt_rooms.anml");
    velko_ttplan plan = velko_do_smt_planning(problem, 6);
    ASSERT_FALSE(velko_ttplan_is_error(plan)) << last_error();
    std::vector<std::string> steps;
    velko_ttplan_step_iter it = velko_ttplan_get_steps(plan);
    for (velko_ttplan_step s = velko_ttplan_step_iter_next(it); !velko_ttplan_step_is_error(s);
         s = velko_ttplan_step_iter_next(it)) {
        velko_action a = velko_ttplan_step_get_action(s);
        EXPECT_EQ(take(velko_ttplan_step_get_duration(s)), "2");
        steps.push_back(velko_action_get_name(a));
        velko_action_destroy(a);
        velko_ttplan_step_destroy(s);
    }
    velko_ttplan_step_iter_destroy(it);
    EXPECT_EQ(steps, (std::vector<std::string>{"switch_on", "switch_on"}));
    const std::string text = take(velko_ttplan_get_string(plan));
    EXPECT_NE(text.find("switch_on(hall)"), std::string::npos) << text;
    EXPECT_NE(text.find("switch_on(kitchen)"), std::string::npos) << text;
    EXPECT_EQ(last_error(), "<none>");
    velko_ttplan_destroy(plan);
}

// No plan is no failure: a null handle and no message, for horizons that
// try nothing and for a problem without a plan.
TEST_F(SmtPlanningTest, NoPlanWithoutMessage) {
    const std::vector<std::pair<const char*, long>> cases = {
        {"smt_rooms.anml", 2}, {"smt_rooms.anml", 0}, {"smt_rooms.anml", -3}, {"smt_rooms_dark.anml", 6}};
    for (const auto& [file, horizon] : cases) {
        velko_problem problem = read(file);
        velko_ttplan plan = velko_do_smt_planning(problem, horizon);
        EXPECT_TRUE(velko_ttplan_is_error(plan)) << file << " " << horizon;
        EXPECT_EQ(last_error(), "<none>") << file << " " << horizon;
    }
}

TEST_F(SmtPlanningTest, NullProblemGivesTheDereferenceMessage) {
    velko_ttplan plan = velko_do_smt_planning(velko_problem{nullptr}, 6);
    EXPECT_TRUE(velko_ttplan_is_error(plan));
    EXPECT_EQ(last_error(), kDerefError);
}

}  // namespace
}  // namespace velko_capi_test
