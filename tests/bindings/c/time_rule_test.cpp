// Times and durations are points and lengths on the rational line in every
// component: a problem written with fractions and its twin written with
// decimals get the same verdicts from the validator, plans from every
// planner that validate, and the same PDDL.
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "capi_test_util.h"

namespace velko_capi_test {
namespace {

struct HandPlan {
    std::string text;
    int verdict;
};

struct TimeCase {
    std::string what;
    // The problem with fractions, and the same problem with decimals.
    std::pair<std::string, std::string> problem;
    std::vector<HandPlan> plans;
};

const std::vector<TimeCase>& time_cases() {
    static const std::vector<TimeCase> cases = {
        {"an offset inside an action",
         {"fluent boolean g; fluent boolean done;\n"
          "action a() { duration := 2; [start + 1/2] g := true; };\n"
          "action b() { duration := 1; [start] g; [end] done := true; };\n"
          "[start] g := false; [start] done := false; goal [end] done;\n",
          "fluent boolean g; fluent boolean done;\n"
          "action a() { duration := 2; [start + 0.5] g := true; };\n"
          "action b() { duration := 1; [start] g; [end] done := true; };\n"
          "[start] g := false; [start] done := false; goal [end] done;\n"},
         {{"0: a() [2]\n1/4: b() [1]\n", 0}, {"0: a() [2]\n3/4: b() [1]\n", 1}}},
        {"an assigned duration",
         {"fluent boolean done;\naction a() { duration := 1/3; [end] done := true; };\n"
          "[start] done := false; goal [end] done;\n",
          "fluent boolean done;\naction a() { duration := 1.0/3.0; [end] done := true; };\n"
          "[start] done := false; goal [end] done;\n"},
         {{"0: a() [1/3]\n", 1}, {"0: a() [0]\n", 0}}},
        {"a duration of five halves",
         {"fluent boolean done;\naction a() { duration := 5/2; [end] done := true; };\n"
          "[start] done := false; goal [end] done;\n",
          "fluent boolean done;\naction a() { duration := 2.5; [end] done := true; };\n"
          "[start] done := false; goal [end] done;\n"},
         {{"0: a() [5/2]\n", 1}, {"0: a() [2]\n", 0}}},
        {"flexible duration bounds",
         {"fluent boolean done;\n"
          "action a() { duration >= 1/4 and duration <= 5/2; [end] done := true; };\n"
          "[start] done := false; goal [end] done;\n",
          "fluent boolean done;\n"
          "action a() { duration >= 0.25 and duration <= 2.5; [end] done := true; };\n"
          "[start] done := false; goal [end] done;\n"},
         {{"0: a() [1/8]\n", 0}, {"0: a() [1/4]\n", 1}, {"0: a() [5/2]\n", 1}}},
        {"a window inside an action",
         {"fluent boolean h; fluent boolean g;\n"
          "action a() { duration := 2; [start + 1/2, end - 1/2] h; [end] g := true; };\n"
          "action k() { duration := 1/4; [start] h := false; [end] h := true; };\n"
          "[start] h := true; [start] g := false; goal [end] g;\n",
          "fluent boolean h; fluent boolean g;\n"
          "action a() { duration := 2; [start + 0.5, end - 0.5] h; [end] g := true; };\n"
          "action k() { duration := 0.25; [start] h := false; [end] h := true; };\n"
          "[start] h := true; [start] g := false; goal [end] g;\n"},
         {{"0: a() [2]\n0: k() [1/4]\n", 1}, {"0: a() [2]\n1/4: k() [1/4]\n", 0}, {"0: a() [2]\n", 1}}},
        {"a window of the problem",
         {"fluent boolean g;\naction a() { duration := 1; [end] g := true; };\n"
          "[start] g := false; [1/2, 3/2] contains g;\n",
          "fluent boolean g;\naction a() { duration := 1; [end] g := true; };\n"
          "[start] g := false; [0.5, 1.5] contains g;\n"},
         {{"0: a() [1]\n", 1}, {"", 0}}},
    };
    return cases;
}

class TimeRuleTest : public ProblemTest {
protected:
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = ::testing::TempDir() + "time_rule_" + name;
        std::ofstream(path) << text;
        files.push_back(path);
        return path;
    }
    void TearDown() override {
        for (const std::string& f : files) std::remove(f.c_str());
        ProblemTest::TearDown();
    }
    velko_problem parse(const std::string& name, const std::string& text) {
        velko_problem p = velko_parse_anml(env, write(name, text).c_str());
        EXPECT_FALSE(velko_problem_is_error(p)) << last_error();
        problems.push_back(p);
        return p;
    }
    // The verdict of the validator on a plan, or -1.
    int verdict(velko_problem problem, velko_ttplan plan) {
        const int v = velko_ttplan_validate(problem, plan);
        EXPECT_NE(v, -1) << last_error();
        return v;
    }

    std::vector<std::string> files;
};

TEST_F(TimeRuleTest, FractionsAndDecimalsGiveTheSameVerdictsPlansAndPddl) {
    ASSERT_EQ(velko_env_set_boolean_option(env, "rational-precision", 1), 0) << last_error();
    int n = 0;
    for (const TimeCase& c : time_cases()) {
        SCOPED_TRACE(c.what);
        velko_problem fractions = parse(std::to_string(n) + "f.anml", c.problem.first);
        velko_problem decimals = parse(std::to_string(n) + "d.anml", c.problem.second);
        ++n;

        for (const HandPlan& hand : c.plans) {
            SCOPED_TRACE(hand.text);
            const std::string path = write("plan.txt", hand.text);
            for (velko_problem p : {fractions, decimals}) {
                velko_ttplan plan = velko_parse_ttplan(p, path.c_str());
                ASSERT_FALSE(velko_ttplan_is_error(plan)) << last_error();
                EXPECT_EQ(verdict(p, plan), hand.verdict);
                velko_ttplan_destroy(plan);
            }
        }

        // The forward planner: the same plan for both, and it validates.
        std::vector<std::string> ftp_plans;
        for (velko_problem p : {fractions, decimals}) {
            velko_ttplan plan = velko_do_ftp_planning(p);
            ASSERT_FALSE(velko_ttplan_is_error(plan)) << last_error();
            EXPECT_EQ(verdict(p, plan), 1);
            ftp_plans.push_back(take(velko_ttplan_get_string(plan)));
            velko_ttplan_destroy(plan);
        }
        EXPECT_EQ(ftp_plans[0], ftp_plans[1]);

        // The SMT planner picks its own times; its plans validate (two steps
        // take it a horizon of 7).
        for (velko_problem p : {fractions, decimals}) {
            velko_ttplan plan = velko_do_smt_planning(p, 7);
            ASSERT_FALSE(velko_ttplan_is_error(plan)) << last_error();
            EXPECT_EQ(verdict(p, plan), 1) << take(velko_ttplan_get_string(plan));
            velko_ttplan_destroy(plan);
        }

        EXPECT_EQ(take(velko_problem_get_pddl(fractions)), take(velko_problem_get_pddl(decimals))) << last_error();
        velko_reset_error_message();
    }
}

// tsimple and IW take no condition of an action after its start and no
// window of the problem: the cases they plan are the ones without.
TEST_F(TimeRuleTest, TsimpleAndIwPlansOfFractionsAndDecimalsAgreeAndValidate) {
    ASSERT_EQ(velko_env_set_boolean_option(env, "rational-precision", 1), 0) << last_error();
    int n = 0;
    for (const TimeCase& c : time_cases()) {
        if (c.what == "a window of the problem") continue;
        SCOPED_TRACE(c.what);
        velko_problem fractions = parse(std::to_string(n) + "f.anml", c.problem.first);
        velko_problem decimals = parse(std::to_string(n) + "d.anml", c.problem.second);
        ++n;
        for (auto planner : {&velko_do_tsimple_planning, &velko_do_iw_planning}) {
            std::vector<std::string> texts;
            for (velko_problem p : {fractions, decimals}) {
                velko_potplan plan = planner(p);
                ASSERT_FALSE(velko_potplan_is_error(plan)) << last_error();
                texts.push_back(take(velko_potplan_get_string(plan)));
                velko_ttplan timed = velko_ttplan_from_potplan(plan);
                ASSERT_FALSE(velko_ttplan_is_error(timed)) << last_error();
                EXPECT_EQ(verdict(p, timed), 1) << texts.back();
                velko_ttplan_destroy(timed);
                velko_potplan_destroy(plan);
            }
            EXPECT_EQ(texts[0], texts[1]);
        }
    }
}

}  // namespace
}  // namespace velko_capi_test
