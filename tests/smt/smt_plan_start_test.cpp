// Steps of the SMT planner at the plan's start: the first step that holds
// actions may lie at time 0, in the plain encoding and with the abstract
// step, while the start values stay the state before everything.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "core/configuration.h"
#include "model/environment.h"
#include "model/problem.h"
#include "plans/time_triggered_plan.h"
#include "smt/smt_planner.h"
#include "smt_test_util.h"
#include "validation/tt_validator.h"

namespace velko {
namespace {

using Problem = std::shared_ptr<model::ProblemInstanceImpl>;

class SmtPlanStartTest : public ::testing::Test {
protected:
    std::shared_ptr<TimeTriggeredPlan> plan(const std::string& anml, long horizon, bool optimal) {
        problem = smt::testing::read_anml(env, anml);
        env.get_configuration().set_value("smt-max-horizon", horizon);
        env.get_configuration().set_value("smt-optimal", optimal);
        SmtPlanner planner(env, problem);
        return std::dynamic_pointer_cast<TimeTriggeredPlan>(planner.solve());
    }

    static std::string text(const TimeTriggeredPlan& p) {
        std::ostringstream os;
        p.print(os);
        return os.str();
    }

    Environment env;
    Problem problem;
};

const char* const kMetric = "::(\"metric\", \"minimize-makespan\");\n";

// Problems whose only plans start their one step at time 0: g must be true
// just after 3 (or 4), or q, which a timed value makes false at 3, must
// hold one unit before the end, which z's end places.
TEST_F(SmtPlanStartTest, AStepStartsAtTheStartWhereOnlyThereItServes) {
    const char* const problems[] = {
        // A fixed length.
        "fluent boolean g;\n"
        "action z() { duration := 3; [end] g := true; };\n"
        "[start] g := false;\n(3, 4] g;\ngoal [end] g;",
        // An uncertain length: its latest end must fall by 4.
        "fluent boolean g;\n"
        "action z() { duration :in [3, 4]; [end] g := true; };\n"
        "[start] g := false;\n(4, 5] g;\ngoal [end] g;",
        // A flexible length, at least 3.
        "fluent boolean g;\n"
        "action z() { duration >= 3 and duration <= 5; [end] g := true; };\n"
        "[start] g := false;\n(3, 4] g;\ngoal [end] g;",
        // A write at the step's start, over the value given at the start.
        "fluent boolean g;\n"
        "action z() { duration := 1; [start] g := true; };\n"
        "[start] g := false;\n(0, 1] g;\ngoal [end] g;",
        // The end placed one unit after z's end, where q still holds.
        "fluent boolean g; fluent boolean q;\n"
        "action z() { duration := 3; [end] g := true; };\n"
        "[start] g := false; [start] q := true;\n[3] q := false;\n[end - 1] q;\ngoal [end] g;",
    };
    for (const char* anml : problems) {
        for (bool optimal : {false, true}) {
            SCOPED_TRACE(std::string(anml) + (optimal ? " optimal" : ""));
            const auto p = plan(std::string(optimal ? kMetric : "") + anml, 6, optimal);
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(p->size(), 1u) << text(*p);
            EXPECT_EQ(p->steps.begin()->first, rational(0)) << text(*p);
            EXPECT_TRUE(TTValidator(env, problem).check_validity(p)) << text(*p);
        }
    }
}

// A step at time 0 reads the start values, not what another step at time 0
// writes, and cannot take the place of a start value: g is false at the
// start whatever w, which writes false again there, does; x, which needs g
// at its start, never serves.
TEST_F(SmtPlanStartTest, StartValuesStayTheFirstState) {
    const std::string anml =
        "fluent boolean g; fluent boolean d;\n"
        "action w() { duration := 1; [start] g := false; };\n"
        "action x() { duration := 1; [start] g; [end] d := true; };\n"
        "[start] g := false; [start] d := false;\n"
        "goal [end] d;";
    for (bool optimal : {false, true}) {
        SCOPED_TRACE(optimal ? "optimal" : "plain");
        const auto p = plan(std::string(optimal ? kMetric : "") + anml, 5, optimal);
        EXPECT_EQ(p, nullptr) << text(*p);
    }
}

}  // namespace
}  // namespace velko
