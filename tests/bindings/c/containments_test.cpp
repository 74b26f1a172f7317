// A containment of some length asks its condition over a closed stretch
// that long inside its window, as a step that long asks a condition over
// [all]: the validator's verdicts on hand plans on both sides of each
// boundary, and every planner's answer (a plan it finds validates; one
// that does not take the form refuses it by name).
#include <string>
#include <vector>

#include "capi_test_util.h"

namespace velko_capi_test {
namespace {

struct HandPlan {
    std::string text;
    int verdict;
};

struct ContainmentCase {
    std::string what;
    std::string problem;
    std::vector<HandPlan> plans;
    // Whether the forward planner finds a plan (it refuses a containment
    // inside an action).
    enum { PLAN, NO_PLAN, REFUSED } forward;
};

// `a` makes g true at its start and false at its end (once: the forward
// planner ends its search); `fin` reaches the goal. A condition at a time reads the state before the effects of that
// time: g holds on (s, e] for a step of `a` from s to e.
const char* const kFixed =
    "fluent boolean g := false; fluent boolean done := false; fluent boolean used := false;\n"
    "action a() { duration := 2; [start] not used; [start] used := true; [start] g := true; [end] g := false; };\n"
    "action fin() { duration := 1; [end] done := true; };\n"
    "goal [end] done;\n";
const char* const kLonger =
    "fluent boolean g := false; fluent boolean done := false; fluent boolean used := false;\n"
    "action a() { duration := 5/2; [start] not used; [start] used := true; [start] g := true; [end] g := false; };\n"
    "action fin() { duration := 1; [end] done := true; };\n"
    "goal [end] done;\n";
const char* const kTimed =
    "fluent boolean g := false; fluent boolean done := false;\n"
    "[3] g := true; [9/2] g := false;\n"
    "action fin() { duration := 1; [end] done := true; };\n"
    "goal [end] done;\n";
const char* const kInitially =
    "fluent boolean g := true; fluent boolean done := false;\n"
    "action fin() { duration := 1; [end] done := true; };\n"
    "goal [end] done;\n";
const char* const kInAction =
    "fluent boolean g := false; fluent boolean done := false;\n"
    "action a() { duration := 2; [start] g := true; [end] g := false; };\n"
    "action b() { duration := 3; [start, end] contains [2] g; [end] done := true; };\n"
    "goal [end] done;\n";

const std::vector<ContainmentCase>& cases() {
    static const std::vector<ContainmentCase> all = {
        {"a step of the length",
         std::string(kFixed) + "[0, 20] contains [2] g;\n",
         {{"0: a() [2]\n0: fin() [1]", 0}, {"1/2: a() [2]\n0: fin() [1]", 0}},
         ContainmentCase::NO_PLAN},
        {"a longer step",
         std::string(kLonger) + "[0, 20] contains [2] g;\n",
         {{"0: a() [5/2]\n0: fin() [1]", 1}, {"35/2: a() [5/2]\n0: fin() [1]", 1},
          {"18: a() [5/2]\n0: fin() [1]", 0}},
         ContainmentCase::PLAN},
        {"a step at the window's end",
         std::string(kFixed) + "[0, 20] contains [1] g;\n",
         {{"19: a() [2]\n0: fin() [1]", 0}, {"18.5: a() [2]\n0: fin() [1]", 1}},
         ContainmentCase::PLAN},
        {"timed values",
         std::string(kTimed) + "[0, 20] contains [3/2] g;\n",
         {{"0: fin() [1]", 0}},
         ContainmentCase::NO_PLAN},
        {"timed values, a shorter length",
         std::string(kTimed) + "[0, 20] contains [1.4] g;\n",
         {{"0: fin() [1]", 1}},
         ContainmentCase::PLAN},
        {"a window that holds its lower end",
         std::string(kInitially) + "[0, 2] contains [2] g; [2] g := false;\n",
         {{"0: fin() [1]", 1}},
         ContainmentCase::PLAN},
        {"a window open at the start",
         std::string(kInitially) + "(0, 2] contains [2] g;\n",
         {{"0: fin() [1]", 0}},
         ContainmentCase::NO_PLAN},
        {"a window open at the start, with room",
         std::string(kInitially) + "(0, 3] contains [2] g;\n",
         {{"0: fin() [1]", 1}},
         ContainmentCase::PLAN},
        {"a window open at the start, g ending at the length",
         std::string(kInitially) + "(0, 20] contains [2] g; [2] g := false;\n",
         {{"0: fin() [1]", 0}},
         ContainmentCase::NO_PLAN},
        {"inside an action",
         kInAction,
         {{"0: a() [2]\n0: b() [3]", 0}, {"1: a() [2]\n0: b() [3]", 0}, {"0: b() [3]\n1/2: a() [2]", 0},
          {"0: a() [2]\n1/2: a() [2]\n0: b() [3]", 0}},
         ContainmentCase::REFUSED},
        {"inside an action, a longer step",
         std::string(kInAction) + "action c() { duration := 5/2; [start] g := true; [end] g := false; };\n",
         {{"0: c() [5/2]\n0: b() [3]", 1}, {"1/2: c() [5/2]\n0: b() [3]", 1}, {"1: c() [5/2]\n0: b() [3]", 0}},
         ContainmentCase::REFUSED},
    };
    return all;
}

class ContainmentTest : public ProblemTest {
protected:
    velko_problem parse(const std::string& name, const std::string& text) { return parse_written(files, name, text); }

    // A refusal names what it refuses: never no text, never the bare
    // dereference text.
    void expect_refusal(const std::string& planner) {
        const std::string text = last_error();
        EXPECT_NE(text, "<none>") << planner;
        EXPECT_NE(text, kDerefError) << planner;
        velko_reset_error_message();
    }

    // A plan found validates; without one, the refusal names what it
    // refuses. True when a plan was found.
    bool check(velko_problem p, velko_ttplan plan, const std::string& planner) {
        if (velko_ttplan_is_error(plan)) {
            if (last_error() != "<none>") expect_refusal(planner);
            return false;
        }
        EXPECT_EQ(velko_ttplan_validate(p, plan), 1) << planner << ": " << take(velko_ttplan_get_string(plan));
        velko_ttplan_destroy(plan);
        return true;
    }

    ScratchFiles files{"containments_"};
};

TEST_F(ContainmentTest, HandPlansOnBothSidesOfEachBoundary) {
    int n = 0;
    for (const ContainmentCase& c : cases()) {
        SCOPED_TRACE(c.what);
        velko_problem p = parse(std::to_string(n++) + ".anml", c.problem);
        for (const HandPlan& hand : c.plans) {
            SCOPED_TRACE(hand.text);
            velko_ttplan plan = velko_parse_ttplan(p, files.write("plan.txt", hand.text).c_str());
            ASSERT_FALSE(velko_ttplan_is_error(plan)) << last_error();
            EXPECT_EQ(velko_ttplan_validate(p, plan), hand.verdict) << last_error();
            velko_ttplan_destroy(plan);
        }
    }
}

TEST_F(ContainmentTest, EveryPlannerReadsThemAlike) {
    ASSERT_EQ(velko_env_set_boolean_option(env, "rational-precision", 1), 0) << last_error();
    int n = 0;
    for (const ContainmentCase& c : cases()) {
        SCOPED_TRACE(c.what);
        velko_problem p = parse(std::to_string(n++) + ".anml", c.problem);

        velko_ttplan forward = velko_do_ftp_planning(p);
        const bool refused = velko_ttplan_is_error(forward) && last_error() != "<none>";
        EXPECT_EQ(refused, c.forward == ContainmentCase::REFUSED) << last_error();
        EXPECT_EQ(check(p, forward, "forward"), c.forward == ContainmentCase::PLAN);

        check(p, velko_do_smt_planning(p, 4), "smt");
        for (auto planner : {&velko_do_tsimple_planning, &velko_do_iw_planning}) {
            velko_potplan plan = planner(p);
            if (velko_potplan_is_error(plan)) {
                expect_refusal("tsimple or iw");
                continue;
            }
            check(p, velko_ttplan_from_potplan(plan), "tsimple or iw");
            velko_potplan_destroy(plan);
        }
    }
}

}  // namespace
}  // namespace velko_capi_test
