// The validator judges each step of a plan where it stands, however the plan
// was made: read from text or built step by step (velko_ttplan_step_new).
// Also problems whose times are built from integer nodes.
#include <map>
#include <string>
#include <vector>

#include "capi_test_util.h"

namespace velko_capi_test {
namespace {

// Checks the plan validator's verdicts on small timed problems made through the C API. The first
// test joins an action text to a shared problem text, then has the same steps judged twice:
// assembled step by step and parsed from plan text. Both routes must give the verdict in the
// table, except that plans with a minus sign take only the first. The second test makes its
// problem from expression nodes instead and pairs a plan that fits each timed condition with one
// that misses it. Action handles looked up by name stay with the fixture until TearDown.
struct Step {
    const char* start;
    // The bare action name: built() compares it with the problem's action names, and read() adds
    // the parentheses. Steps take no arguments.
    const char* action;
    const char* duration;
};

// The verdict is what velko_ttplan_validate must return: 1 when the plan is accepted, 0 when it is
// rejected.
struct StepCase {
    const char* name;
    const char* action;  // added to kLength
    std::vector<Step> plan;
    int verdict;
};

// `len` gives the length of `a`: 1 from the start, 5 once `w` has run.
const char* const kLength =
    "fluent integer len;\n"
    "fluent boolean h;\n"
    "[start] len := 1; [start] h := false;\n"
    "action w() { duration := 1; [end] len := 5; };\n"
    "[end] h;\n";

class StepValidationTest : public ProblemTest {
protected:
    void TearDown() override {
        for (velko_action a : actions_) velko_action_destroy(a);
        ProblemTest::TearDown();
    }

    // Finds an action by name. The fixture owns the returned handle, so callers must not destroy
    // it. An unknown name gives the null handle.
    velko_action action(velko_problem problem, const std::string& name) {
        velko_action found{nullptr};
        velko_action_iter it = velko_problem_get_actions(problem);
        // An error handle marks the end of the iteration. The loop runs on after a match, because
        // each handle it draws has to be either kept or destroyed.
        for (velko_action a = velko_action_iter_next(it); !velko_action_is_error(a); a = velko_action_iter_next(it)) {
            if (velko_action_is_error(found) && name == velko_action_get_name(a)) {
                found = a;
            } else {
                velko_action_destroy(a);
            }
        }
        velko_action_iter_destroy(it);
        actions_.push_back(found);
        return found;
    }

    // The verdict on `steps` built one by one; -2 when a step maker refuses a
    // step, which it does by name.
    int built(velko_problem problem, const std::vector<Step>& steps) {
        velko_ttplan plan = velko_ttplan_new(env);
        // -2 lies apart from the validator's own results, so a refused step can't be mistaken for
        // a rejected plan.
        int verdict = -2;
        bool made = true;
        for (const Step& s : steps) {
            velko_ttplan_step step = velko_ttplan_step_new(s.start, action(problem, s.action), nullptr, 0, s.duration, yes());
            if (velko_ttplan_step_is_error(step)) {
                // A refusal must leave a message, and one that differs from the general
                // kDerefError text. The message is then cleared so that later checks don't see it.
                EXPECT_NE(last_error(), "<none>") << s.start << " [" << s.duration << "]";
                EXPECT_NE(last_error(), kDerefError);
                velko_reset_error_message();
                made = false;
                break;
            }
            EXPECT_EQ(velko_ttplan_add_step(plan, step), 0);
            // The step handle is released once the plan has taken the step; validation below uses
            // the plan alone.
            velko_ttplan_step_destroy(step);
        }
        // After a refusal the plan holds only the steps before it, so judging it would answer for
        // a different plan.
        if (made) verdict = velko_ttplan_validate(problem, plan);
        velko_ttplan_destroy(plan);
        return verdict;
    }

    // The verdict on the plan text of `steps`.
    int read(velko_problem problem, const std::vector<Step>& steps) {
        std::string text;
        // One line per step: {"101/100", "a", "5"} becomes "101/100: a() [5]".
        for (const Step& s : steps) text += std::string(s.start) + ": " + s.action + "() [" + s.duration + "]\n";
        velko_ttplan plan = velko_parse_ttplan(problem, files.write("plan" + std::to_string(files.size()), text).c_str());
        EXPECT_FALSE(velko_ttplan_is_error(plan)) << last_error();
        const int verdict = velko_ttplan_validate(problem, plan);
        velko_ttplan_destroy(plan);
        return verdict;
    }

    ScratchFiles files{"step_validation_"};
    std::vector<velko_action> actions_;
};

// Looks at the first character only, which is enough for numbers written as "-1" or "1/2".
bool has_sign(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
        if (s.start[0] == '-' || s.duration[0] == '-') return true;
    }
    return false;
}

// Plans wrong only in a step's start, length or times, and the right plans
// beside them.
TEST_F(StepValidationTest, EachStepIsJudgedAtItsOwnLengthAndPlace) {
    // With len 1 and a start at 0, the effect falls at 2, past the end at 1. In the plan `right`,
    // len is 5, so it falls at 3.01, before the end at 6.01.
    const char* const after = "action a() { duration := len; [start + 2] h := true; };";
    // The mirror case: a length of 1 from 0 puts the effect at -1, before the start, while in
    // `right` it falls at 6.01 - 2 = 4.01.
    const char* const before = "action a() { duration := len; [end - 2] h := true; };";
    const char* const point = "action a() { duration := len; [start] h := true; [start + 2] h; };";
    // The interval is open on the left because h is still false at the start itself, where the
    // effect has yet to show.
    const char* const interval = "action a() { duration := len; [start] h := true; (start, start + 2] h; };";
    const char* const window = "action a() { duration := len; [start] h := true; [start, start + 2] contains h; };";
    // down sets len to -1 at time 1, so for a step of a at 2 the length -1 matches the state but
    // is negative, and the length 1 is positive but doesn't match. Both must be rejected.
    const char* const negative =
        "action a() { duration := len; [start] h := true; }; action down() { duration := 1; [end] len := -1; };";
    const char* const plain = "action a() { duration := len; [start] h := true; };";
    // w changes len at 1, and a starts just after, at 1.01. Starting at exactly 1 it would still
    // read the old length 1, so the declared 5 would be wrong.
    const std::vector<Step> right = {{"0", "w", "1"}, {"101/100", "a", "5"}};
    const std::vector<StepCase> cases = {
        {"effect after the end", after, {{"0", "a", "1"}}, 0},
        {"effect after the end, the length read after a change", after, right, 1},
        {"a length the state at the start does not give", after, {{"0", "w", "1"}, {"1/2", "a", "5"}}, 0},
        {"the state at the start is the one before the effects of its time", after,
         {{"0", "w", "1"}, {"1", "a", "5"}}, 0},
        {"effect before the start", before, {{"0", "a", "1"}}, 0},
        {"effect before the start, the length read after a change", before, right, 1},
        {"point condition after the end", point, {{"0", "a", "1"}}, 0},
        {"point condition inside", point, right, 1},
        {"interval after the end", interval, {{"0", "a", "1"}}, 0},
        {"interval inside", interval, right, 1},
        {"containment window after the end", window, {{"0", "a", "1"}}, 0},
        {"containment window inside", window, right, 1},
        {"a step at -1", plain, {{"-1", "a", "1"}}, 0},
        {"a step at 0", plain, {{"0", "a", "1"}}, 1},
        {"a negative length the state gives", negative, {{"0", "down", "1"}, {"2", "a", "-1"}}, 0},
        {"a length the state does not give", negative, {{"0", "down", "1"}, {"2", "a", "1"}}, 0},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        velko_problem p = parse_written(files, "problem" + std::to_string(files.size()), std::string(kLength) + c.action);
        const int verdict = built(p, c.plan);
        // A step maker may refuse a sign outright; a step it makes is judged.
        if (!(has_sign(c.plan) && verdict == -2)) {
            EXPECT_EQ(verdict, c.verdict) << last_error();
        }
        // read() expects its text to parse, so plans with a sign are checked by the built route
        // alone.
        if (!has_sign(c.plan)) {
            EXPECT_EQ(read(p, c.plan), c.verdict) << last_error();
        }
    }
}

// Times of the problem made with velko_expr_make_integer_constant are times
// as the reader's are: a timed goal, a window and a containment of a length.
TEST_F(StepValidationTest, ProblemTimesBuiltFromIntegerNodesAreRead) {
    velko_type boolean = velko_boolean_type(env);
    velko_fluent p = velko_fluent_new(env, "p", boolean, nullptr, 0, nullptr, 0);
    velko_expr p_ref = velko_expr_make_fluent_reference(env, p, nullptr, 0);
    velko_expr at_end = velko_expr_make_point_interval(env, velko_expr_make_end_anchor(env));
    // raise lasts 1 and makes p true at its end, so a step at time t gives p from just after t +
    // 1.
    velko_expr body[] = {velko_expr_make_assign(env, velko_expr_make_duration_anchor(env), integer(1)),
                         velko_expr_make_temporal_expression(env, at_end, velko_expr_make_assign(env, p_ref, yes()))};
    velko_action raise = velko_action_new(env, "raise", nullptr, 0, nullptr, 0, body, 2, nullptr, 0);
    ASSERT_FALSE(velko_action_is_error(raise)) << last_error();
    velko_expr initially = velko_expr_make_temporal_expression(
        env, velko_expr_make_point_interval(env, velko_expr_make_start_anchor(env)), velko_expr_make_assign(env, p_ref, no()));
    // The right plan has p from just after 1, in time for all three conditions. The wrong ones are
    // late: 1.5 + 1 = 2.5 misses the point 2, 3 + 1 = 4 leaves p false at 3, and 19.5 + 1 = 20.5
    // is past the window's end at 20.
    const struct {
        const char* name;
        velko_expr condition;
        const char* right;
        const char* wrong;
    } cases[] = {
        {"[2] p", velko_expr_make_temporal_expression(env, velko_expr_make_point_interval(env, integer(2)), p_ref),
         "0: raise() [1]", "1.5: raise() [1]"},
        {"[3, 5] p",
         velko_expr_make_temporal_expression(env, velko_expr_make_closed_interval(env, integer(3), integer(5)), p_ref),
         "0: raise() [1]", "3: raise() [1]"},
        {"[0, 20] contains [1] p",
         velko_expr_make_temporal_expression(
             env, velko_expr_make_contains_with_duration(env, velko_expr_make_closed_interval(env, integer(0), integer(20)),
                                                         integer(1)),
             p_ref),
         "0: raise() [1]", "19.5: raise() [1]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(velko_expr_is_error(c.condition)) << last_error();
        // Apart from p's start value, the condition is the problem's only statement, so the
        // verdict turns on it.
        velko_expr statements[] = {initially, c.condition};
        velko_action actions[] = {raise};
        velko_fluent fluents[] = {p};
        velko_problem problem =
            velko_problem_new(env, actions, 1, fluents, 1, nullptr, 0, nullptr, 0, nullptr, 0, statements, 2);
        ASSERT_FALSE(velko_problem_is_error(problem)) << last_error();
        for (const auto& [text, verdict] : std::map<std::string, int>{{c.right, 1}, {c.wrong, 0}}) {
            velko_ttplan plan = velko_parse_ttplan(problem, files.write("plan" + std::to_string(files.size()), text).c_str());
            ASSERT_FALSE(velko_ttplan_is_error(plan)) << last_error();
            EXPECT_EQ(velko_ttplan_validate(problem, plan), verdict) << text << ": " << last_error();
            velko_ttplan_destroy(plan);
        }
        velko_problem_destroy(problem);
    }
    // Each problem in the loop is made from the same raise and p, so these are released only after
    // the last one.
    velko_action_destroy(raise);
    velko_fluent_destroy(p);
    velko_type_destroy(boolean);
}

}  // namespace
}  // namespace velko_capi_test
