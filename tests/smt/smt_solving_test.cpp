// The SMT planner end to end: small problems are solved, and every plan is
// checked by simulation independently of the encoding.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../model/compilers/compiler_test_util.h"
#include "core/configuration.h"
#include "model/environment.h"
#include "model/problem.h"
#include "parsers/anml_parser.h"
#include "plan_check.h"
#include "plans/time_triggered_plan.h"
#include "smt/smt_planner.h"
#include "smt_test_util.h"

namespace velko {
namespace {

using Problem = std::shared_ptr<model::ProblemInstanceImpl>;

class SmtSolvingTest : public ::testing::Test {
protected:
    Problem read(const std::string& text) {
        std::istringstream in(text);
        AnmlParser parser(env);
        return parser.parse(in);
    }

    std::shared_ptr<TimeTriggeredPlan> plan(const Problem& problem, long horizon, bool optimal = false) {
        env.get_configuration().set_value("smt-max-horizon", horizon);
        env.get_configuration().set_value("smt-optimal", optimal);
        SmtPlanner planner(env, problem);
        return std::dynamic_pointer_cast<TimeTriggeredPlan>(planner.solve());
    }

    std::string check(const Problem& problem, const TimeTriggeredPlan& p) {
        return smt::testing::PlanChecker(env, *problem).check(p);
    }

    static std::string text(const TimeTriggeredPlan& p) {
        std::ostringstream os;
        p.print(os);
        return os.str();
    }

    Environment env;
};

struct SolvableCase {
    const char* name;
    const char* anml;
    long horizon;
    std::size_t steps;  // the plan's number of steps
};

const SolvableCase kSolvable[] = {
    {"chain",
     "fluent boolean a; fluent boolean b;\n"
     "action make_a() { duration := 2; [start] not a; [end] a := true; };\n"
     "action make_b() { duration := 3; [start] a; [end] b := true; };\n"
     "[start] a := false; [start] b := false;\n"
     "goal [end] b;",
     10, 2},
    {"objects",
     "type T; instance T x, y, z;\nfluent boolean at(T p);\n"
     "action go(T p) { duration := 1; [start] not at(p); [end] at(p) := true; };\n"
     "[start] at(x) := false; [start] at(y) := false; [start] at(z) := true;\n"
     "goal [end] at(x) and at(y);",
     10, 2},
    {"overlap",
     "fluent boolean light; fluent boolean fixed; fluent boolean handfree;\n"
     "action strike() { duration := 8; [start] not light; [start] light := true; [end] light := false; };\n"
     "action mend() { duration := 5; [all] light; [start] handfree; [start] handfree := false;\n"
     "  [end] handfree := true; [end] fixed := true; };\n"
     "[start] light := false; [start] fixed := false; [start] handfree := true;\n"
     "goal [end] fixed;",
     10, 2},
    {"duration_bounds",
     "fluent boolean done; fluent boolean ready;\n"
     "action prepare() { duration >= 2 and duration <= 4; [end] ready := true; };\n"
     "action finish() { duration := 1; [start] ready; [end] done := true; };\n"
     "[start] done := false; [start] ready := false;\n"
     "goal [end] done;",
     10, 2},
    {"numeric",
     "fluent integer [0, 5] count; fluent boolean token;\n"
     "action tick() { duration := 1; [start] token; [start] token := false;\n"
     "  [end] count := count + 1; [end] token := true; };\n"
     "[start] count := 0; [start] token := true;\n"
     "goal [end] count >= 2;",
     10, 2},
};

// Each problem gets a plan that the simulation accepts.
TEST_F(SmtSolvingTest, SolvesAndPlansAreValid) {
    for (const SolvableCase& c : kSolvable) {
        SCOPED_TRACE(c.name);
        const Problem problem = read(c.anml);
        const auto p = plan(problem, c.horizon);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->size(), c.steps) << text(*p);
        EXPECT_EQ(check(problem, *p), "") << text(*p);
    }
}

}  // namespace
}  // namespace velko
