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

// A simulated effect that sets the fluent it writes to true.
void set_true(velko_classical_state, velko_interpretation, velko_vector_expr, velko_vector_expr results,
              void* user_data) {
    velko_vector_add_expr(results, velko_expr_make_true(*static_cast<velko_env*>(user_data)));
}

// The encoding cannot run a simulated effect's function: the planner
// planned as if the effect did not exist (here no plan, where the forward
// planner finds one). A problem with one is refused by name, in an action of
// the problem or of a user type.
TEST_F(SmtPlanningTest, SimulatedEffectsAreRefused) {
    velko_type boolean = velko_boolean_type(env);
    velko_fluent done = velko_fluent_new(env, "done", boolean, nullptr, 0, nullptr, 0);
    velko_expr ref = velko_expr_make_fluent_reference(env, done, nullptr, 0);
    velko_expr at_end = velko_expr_make_point_interval(env, velko_expr_make_end_anchor(env));
    velko_simulated_effect effect = velko_simulated_effect_new(at_end, &ref, 1, set_true, &env);
    velko_expr duration =
        velko_expr_make_assign(env, velko_expr_make_duration_anchor(env), velko_expr_make_integer_constant(env, 1));
    velko_action go = velko_action_new(env, "go", nullptr, 0, nullptr, 0, &duration, 1, &effect, 1);
    velko_type box = velko_user_type_new(env, "Box");
    const char* in_box[] = {"Box"};
    velko_action member = velko_action_new(env, "go", in_box, 1, nullptr, 0, &duration, 1, &effect, 1);
    ASSERT_EQ(velko_user_type_add_action(box, member), 0) << last_error();
    velko_expr statements[] = {
        velko_expr_make_temporal_expression(env,
                                            velko_expr_make_point_interval(env, velko_expr_make_start_anchor(env)),
                                            velko_expr_make_assign(env, ref, velko_expr_make_false(env))),
        velko_expr_make_temporal_expression(env, at_end, ref),
    };
    velko_problem top = velko_problem_new(env, &go, 1, &done, 1, nullptr, 0, nullptr, 0, nullptr, 0, statements, 2);
    velko_problem in_type =
        velko_problem_new(env, nullptr, 0, &done, 1, nullptr, 0, nullptr, 0, &box, 1, statements, 2);
    ASSERT_FALSE(velko_problem_is_error(top)) << last_error();
    ASSERT_FALSE(velko_problem_is_error(in_type)) << last_error();
    velko_ttplan planned = velko_do_ftp_planning(top);
    EXPECT_FALSE(velko_ttplan_is_error(planned)) << last_error();
    velko_ttplan_destroy(planned);
    for (velko_problem problem : {top, in_type}) {
        velko_reset_error_message();
        velko_ttplan plan = velko_do_smt_planning(problem, 6);
        EXPECT_TRUE(velko_ttplan_is_error(plan));
        EXPECT_EQ(last_error(), "InternalError: Simulated effects are not supported!");
        velko_ttplan_destroy(plan);
        velko_problem_destroy(problem);
    }
    velko_action_destroy(member);
    velko_type_destroy(box);
    velko_action_destroy(go);
    velko_simulated_effect_destroy(effect);
    velko_fluent_destroy(done);
    velko_type_destroy(boolean);
}

TEST_F(SmtPlanningTest, NullProblemGivesTheDereferenceMessage) {
    velko_ttplan plan = velko_do_smt_planning(velko_problem{nullptr}, 6);
    EXPECT_TRUE(velko_ttplan_is_error(plan));
    EXPECT_EQ(last_error(), kDerefError);
}

}  // namespace
}  // namespace velko_capi_test
