// Start values that read other fluents: every planner reads them one after
// another, each in the values given before it, and the validator accepts
// what they plan; one read before its fluent has a value gives no plan.
#include <string>
#include <vector>

#include "capi_test_util.h"

namespace velko_capi_test {
namespace {

class StartValuesTest : public ProblemTest {
protected:
    velko_problem parse(const std::string& name, const std::string& text) { return parse_written(files, name, text); }
    // The verdict on a plan a planner found (-2 when it found none).
    int verdict(velko_problem p, velko_ttplan plan) {
        if (velko_ttplan_is_error(plan)) {
            ADD_FAILURE() << "no plan: " << last_error();
            velko_reset_error_message();
            return -2;
        }
        const int v = velko_ttplan_validate(p, plan);
        velko_ttplan_destroy(plan);
        return v;
    }
    int hand_verdict(velko_problem p, const std::string& text) {
        velko_ttplan plan = velko_parse_ttplan(p, files.write("plan.txt", text).c_str());
        EXPECT_FALSE(velko_ttplan_is_error(plan)) << last_error();
        const int v = velko_ttplan_validate(p, plan);
        velko_ttplan_destroy(plan);
        return v;
    }

    ScratchFiles files{"start_values_"};
};

const char* const kBase =
    "fluent integer [0, 100] x; fluent integer [0, 100] v; fluent integer [0, 100] w;\n"
    "fluent boolean done := false;\n"
    "action a() { duration := 1; [end] done := true; };\n";

TEST_F(StartValuesTest, EveryPlannerAndTheValidatorReadThemAlike) {
    const std::vector<std::string> cases = {
        "[start] x := 5; [start] v := x + 1; [start] w := 0; goal [end] v == 6 and done;",
        "[start] x := 5; [start] v := x + 1; [start] w := v * 2; goal [end] w == 12 and done;",
        "[0] x := 5; [0.0] v := x + 1; [start] w := v; goal [end] w == 6 and done;",
    };
    int n = 0;
    for (const std::string& c : cases) {
        SCOPED_TRACE(c);
        velko_problem p = parse(std::to_string(n++) + ".anml", kBase + c);
        EXPECT_EQ(hand_verdict(p, "0: a() [1]\n"), 1) << last_error();
        EXPECT_EQ(verdict(p, velko_do_ftp_planning(p)), 1);
        EXPECT_EQ(verdict(p, velko_do_smt_planning(p, 6)), 1);
        for (auto planner : {&velko_do_tsimple_planning, &velko_do_iw_planning}) {
            velko_potplan plan = planner(p);
            ASSERT_FALSE(velko_potplan_is_error(plan)) << last_error();
            EXPECT_EQ(verdict(p, velko_ttplan_from_potplan(plan)), 1);
            velko_potplan_destroy(plan);
        }
    }
}

TEST_F(StartValuesTest, OneReadBeforeItsFluentHasAValueGivesNoPlan) {
    velko_problem p = parse("before.anml", std::string(kBase) +
                                               "[start] v := x + 1; [start] x := 5; [start] w := 0;\n"
                                               "goal [end] done;");
    EXPECT_EQ(hand_verdict(p, "0: a() [1]\n"), 0) << last_error();
    velko_ttplan plan = velko_do_ftp_planning(p);
    EXPECT_TRUE(velko_ttplan_is_error(plan));
    EXPECT_EQ(last_error(), "InternalError: Found an uninitialized fluent: x");
    velko_reset_error_message();
}

}  // namespace
}  // namespace velko_capi_test
