// The SMT planner end to end: small problems are solved, and every plan is
// checked by simulation independently of the encoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../model/compilers/compiler_test_util.h"
#include "core/configuration.h"
#include "model/anml_printer.h"
#include "model/environment.h"
#include "model/expressions/printer.h"
#include "model/problem.h"
#include "parsers/anml_parser.h"
#include "plan_check.h"
#include "planner_outcome.h"
#include "plans/time_triggered_plan.h"
#include "smt/smt_planner.h"
#include "smt_test_util.h"
#include "validation/tt_validator.h"

namespace velko {
namespace {

using Problem = std::shared_ptr<model::ProblemInstanceImpl>;

class SmtSolvingTest : public ::testing::Test {
protected:
    Problem read(const std::string& text) {
        return smt::testing::read_anml(env, text);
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
    // Nothing bounds the durations here; none may be negative.
    {"free_durations",
     "fluent boolean on; fluent boolean seen;\n"
     "action switch() { [start] not on; [end] on := true; };\n"
     "action look() { [start] on; [end] seen := true; };\n"
     "[start] on := false; [start] seen := false;\n"
     "goal [end] seen;",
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

// An action of uncertain duration comes back without a duration; the
// system's validator checks the plan as robust for every duration in the
// range.
TEST_F(SmtSolvingTest, PlansWithUncertainDurationsPassTheValidator) {
    const Problem problem = read(
        "fluent boolean done; fluent boolean used;\n"
        "action slow() { duration :in [1, 3]; [end] done := true; };\n"
        "action use() { duration := 1; [start] done; [end] used := true; };\n"
        "[start] done := false; [start] used := false;\n"
        "goal [end] used;");
    const auto p = plan(problem, 10);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->size(), 2u);
    EXPECT_EQ(p->steps.begin()->second.at(0)->action->name(), "slow");
    EXPECT_FALSE(p->steps.begin()->second.at(0)->has_duration);
    EXPECT_TRUE(TTValidator(env, problem).check_validity(p)) << text(*p);
}

// A write at the end of an action of uncertain length may fall anywhere from
// its earliest to its latest time, edges included; no other write of the
// fluent meets that window, so two such windows, or a window and a fixed
// write, lie apart. Each writer is given with the earliest and latest time
// of its write of n after its start.
TEST_F(SmtSolvingTest, EndWindowsOfUncertainLengthsLieApart) {
    const std::string base =
        "fluent integer [0, 4] n := 0; fluent boolean u_used := false; fluent boolean w_used := false;\n"
        "goal [end] n == 2;\n";
    struct Writer {
        const char* action;
        rational from, to;
    };
    const struct {
        std::string actions;
        std::vector<Writer> writers;
    } cases[] = {
        // Twice the same action: both ends may fall at one instant.
        {"action u() { duration :in [1, 2]; [end] n := n + 1; };", {{"u", rational(1), rational(2)}}},
        {"action u() { duration :in [1, 2]; [end - 1/2] n := n + 1; };",
         {{"u", rational(1, 2), rational(3, 2)}}},
        // Two actions, each used once.
        {"action u() { duration :in [1, 2]; [start] not u_used; [start] u_used := true; [end] n := n + 1; };\n"
         "action w() { duration :in [2, 3]; [start] not w_used; [start] w_used := true; [end] n := n + 1; };",
         {{"u", rational(1), rational(2)}, {"w", rational(2), rational(3)}}},
        // A fixed write meeting an uncertain window.
        {"action u() { duration :in [1, 2]; [start] not u_used; [start] u_used := true; [end] n := n + 1; };\n"
         "action w() { duration := 1; [start] not w_used; [start] w_used := true; [end] n := n + 1; };",
         {{"u", rational(1), rational(2)}, {"w", rational(1), rational(1)}}},
    };
    for (const auto& c : cases) {
        for (bool optimal : {false, true}) {
            SCOPED_TRACE(c.actions + (optimal ? " optimal" : ""));
            const Problem problem =
                read(std::string(optimal ? "::(\"metric\", \"minimize-makespan\");\n" : "") + base + c.actions);
            const auto p = plan(problem, 8, optimal);
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(TTValidator(env, problem).check_validity(p)) << text(*p);
            std::vector<std::pair<rational, rational>> windows;
            for (const auto& [start, steps] : p->steps) {
                for (const auto& step : steps) {
                    for (const Writer& w : c.writers) {
                        if (step->action->name() == w.action) windows.emplace_back(start + w.from, start + w.to);
                    }
                }
            }
            ASSERT_EQ(windows.size(), 2u) << text(*p);
            const auto& a = windows[0];
            const auto& b = windows[1];
            EXPECT_TRUE(a.second < b.first || b.second < a.first) << text(*p);
        }
    }
}

// Each instant at which something happens takes a step, and the windows of
// an uncertain step's writes add instants that a step of one length lacks
// (`[end - 1] mq := true` with `:in [2, 3]` happens at 1 and at 2, `[end] mg
// := true` at 2 and at 3). The horizon reaches as far for one step of
// uncertain length as for a step of its action at one length: each has its
// plan of one step at the least horizon at which a step of one length of the
// range has its plan (6 for three instants, 5 for two), and none below it.
TEST_F(SmtSolvingTest, OneStepOfUncertainLengthNeedsTheHorizonOfOneLength) {
    const std::string base =
        "type T; instance T o1, o2;\n"
        "fluent boolean mq; fluent boolean mg; fluent boolean p; fluent boolean fq(T o);\n"
        "[start] { mq := false; mg := false; p := true; fq(o1) := false; fq(o2) := false; };\n"
        "goal [end] mg;\n";
    const struct {
        const char* body;
        long horizon;
        bool optimal_too;
    } cases[] = {
        {"duration :in [2, 3]; [end - 1] mq := true;", 6, true},
        {"duration :in [3, 4]; [start + 1] mq := true;", 6, false},
        // Two writes of one fluent that meet at no length of the range.
        {"duration :in [2, 3]; mq := true; [end - 1] mq := true;", 6, false},
        {"duration :in [2, 3]; [start + 1] p; [end - 1] mq := true;", 6, false},
        {"duration :in [3, 4]; [end - 2] mq := true; [end - 1] p;", 6, false},
        {"duration :in [2, 3]; forall(T o) { [end - 1] fq(o) := true; };", 6, false},
        {"duration :in [5/2, 4]; [end - 1/2] mq := true;", 6, true},
        {"duration :in [2, 3]; [end - 1, end] p;", 5, false},
    };
    for (const auto& c : cases) {
        for (bool optimal : {false, true}) {
            if (optimal && !c.optimal_too) continue;
            SCOPED_TRACE(std::string(c.body) + (optimal ? " optimal" : ""));
            const Problem problem = read(std::string(optimal ? "::(\"metric\", \"minimize-makespan\");\n" : "") +
                                         base + "action mc() { " + c.body + " [end] mg := true; };");
            const auto p = plan(problem, c.horizon, optimal);
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(p->size(), 1u) << text(*p);
            EXPECT_EQ(p->steps.begin()->second.at(0)->action->name(), "mc");
            EXPECT_TRUE(TTValidator(env, problem).check_validity(p)) << text(*p);
            if (!optimal) {
                EXPECT_EQ(plan(problem, c.horizon - 1), nullptr);
            }
        }
    }
}

// Only steps that can hold an action are read back: the action variables of
// step 0, which the encoding never mentions, are never made.
TEST_F(SmtSolvingTest, PlanReadsOnlyTheStepsThatHoldActions) {
    env.get_configuration().set_value("smt-max-horizon", 10L);
    SmtPlanner planner(env, read(kSolvable[0].anml));
    ASSERT_NE(planner.solve(), nullptr);
    for (const auto& [key, variable] : planner.action_formulae) EXPECT_NE(key.second, 0u);
}

TEST_F(SmtSolvingTest, HorizonsAreLogged) {
    const Problem problem = read(kSolvable[0].anml);
    model::testing::LogCapture log(3);
    ASSERT_NE(plan(problem, 10), nullptr);
    const std::vector<std::string> lines = log.messages();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "[SMTPlanner] h: 2");
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], "[SMTPlanner] h: " + std::to_string(i + 2));
}

std::size_t action_count(const TimeTriggeredPlan& p) {
    std::size_t n = 0;
    for (const auto& [start, steps] : p.steps) n += steps.size();
    return n;
}

// With "smt-optimal" the metrics become objectives and the horizon gets the
// abstract step: plans stay valid, and the action count of an action-cost
// metric is no worse than without optimisation. Times are not compared: the
// solver need not return minimal ones.
TEST_F(SmtSolvingTest, OptimisedPlansAreValid) {
    const std::vector<std::string> metrics = {"::(\"metric\", \"minimize-makespan\");\n",
                                              "::(\"metric\", \"minimize-action-cost\", 1);\n"};
    for (const std::string& metric : metrics) {
        for (const SolvableCase& c : kSolvable) {
            SCOPED_TRACE(metric + c.name);
            const Problem problem = read(metric + c.anml);
            const auto plain = plan(problem, c.horizon);
            const auto optimal = plan(problem, c.horizon, true);
            ASSERT_NE(plain, nullptr);
            ASSERT_NE(optimal, nullptr);
            EXPECT_EQ(check(problem, *optimal), "") << text(*optimal);
            EXPECT_LE(action_count(*optimal), action_count(*plain)) << text(*optimal) << text(*plain);
        }
    }
}

// An unsatisfiable abstract encoding proves that no longer plan exists:
// the planner stops at the first horizon.
TEST_F(SmtSolvingTest, UnsolvableWithTheAbstractStep) {
    const Problem problem = read(
        "::(\"metric\", \"minimize-makespan\");\n"
        "fluent boolean a; fluent boolean b;\n"
        "action never() { duration := 1; [start] a; [end] a := true; };\n"
        "[start] a := false; [start] b := false;\n"
        "goal [end] b;");
    EXPECT_EQ(plan(problem, 4), nullptr);
    model::testing::LogCapture log(3);
    EXPECT_EQ(plan(problem, 10, true), nullptr);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                  "[SMTPlanner] h: 2",
                                  "[SMTPlanner] The formula with the abstract step is unsatisfiable: problem unsolvable."}));
}

// A checker that accepted everything would prove nothing.
TEST_F(SmtSolvingTest, CheckerRefusesBrokenPlans) {
    const Problem problem = read(kSolvable[0].anml);
    const auto& actions = problem->actions();
    auto step = [&](int start, const char* name, int duration) {
        return std::make_shared<TimeTriggeredStep>(rational(start), actions.at(name), std::vector<Node*>{},
                                                   rational(duration), nullptr, nullptr);
    };
    TimeTriggeredPlan reversed(env);
    reversed.add_step(step(1, "make_b", 3));
    reversed.add_step(step(5, "make_a", 2));
    EXPECT_EQ(check(problem, reversed), "condition make_b at 1: [start] a");
    TimeTriggeredPlan short_a(env);
    short_a.add_step(step(1, "make_a", 1));
    short_a.add_step(step(4, "make_b", 3));
    EXPECT_EQ(check(problem, short_a), "duration of make_a");
    TimeTriggeredPlan unfinished(env);
    unfinished.add_step(step(1, "make_a", 2));
    EXPECT_EQ(check(problem, unfinished), "goal b");
}

// Containment windows of the problem: the horizons from 3 on encode them
// with their window's end as the plan's deadline, and the empty plan meets
// them (the validator agrees).
TEST_F(SmtSolvingTest, ContainmentWindowsOfTheProblem) {
    const char* const windows[] = {
        "fluent boolean g; [start] g := true; [0, 20] contains g;",
        "fluent boolean g; [start] g := true; [0, end] contains g;",
        "fluent boolean g; [start] g := true; [5, 20] contains g; [25] g;",
    };
    for (const char* anml : windows) {
        for (long horizon : {3L, 4L, 6L}) {
            SCOPED_TRACE(std::string(anml) + " horizon " + std::to_string(horizon));
            const Problem problem = read(anml);
            const auto p = plan(problem, horizon);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->size(), 0u) << text(*p);
            EXPECT_TRUE(TTValidator(env, problem).check_validity(p));
        }
    }
}

// A condition of the problem over a window that ends at the plan's end is
// a goal, with or without the abstract step: it bounds no step, as the
// validator agrees.
TEST_F(SmtSolvingTest, WindowsEndingAtTheEndAreGoals) {
    const std::string make_g = "action make() { duration := 1; [end] g := true; };\n";
    const struct {
        std::string anml;
        std::size_t steps;
    } cases[] = {
        {"fluent boolean g; [start] g := true; [end, end] g;", 0},
        {"fluent boolean g; [start] g := true; [end, end] contains g;", 0},
        {"fluent boolean g; [start] g := false; [end, end] g;\n" + make_g, 1},
    };
    for (const auto& c : cases) {
        for (bool optimal : {false, true}) {
            SCOPED_TRACE(c.anml + (optimal ? " optimal" : ""));
            const Problem problem = read("::(\"metric\", \"minimize-makespan\");\n" + c.anml);
            const auto p = plan(problem, 5, optimal);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->size(), c.steps) << text(*p);
            EXPECT_TRUE(TTValidator(env, problem).check_validity(p)) << text(*p);
        }
    }
}

// The duration anchor has no value outside an action: refused, not read.
TEST_F(SmtSolvingTest, DurationOutsideAnActionIsRefused) {
    const char* const problems[] = {
        "fluent boolean g; [start] g := true; [duration] g;",
        "fluent boolean g; [start] g := true; [0, duration] contains g;",
    };
    for (const char* anml : problems) {
        SCOPED_TRACE(anml);
        const Problem problem = read(anml);
        EXPECT_EQ(smt::testing::error_text([&] { plan(problem, 4); }),
                  "InternalError: The duration anchor is used outside an action, where no duration is defined.");
    }
}

// A length read from a fluent that an effect changes (len, which w sets to
// 5): each step is taken at its own length, which is not negative and holds
// every time of the step; the solver moves on to w first where the start
// value gives no such length (a step of 5 follows a w). Every plan is
// checked by the validator.
TEST_F(SmtSolvingTest, EachStepIsJudgedAtItsOwnLength) {
    // The steps of a, in order; w may be taken more than once.
    const std::string after_w = "a() [5]";
    const struct {
        std::string start;
        std::string action;
        std::string outcome;
    } cases[] = {
        {"1", "action a() { duration := len; [start + 2] h := true; };", after_w},
        {"1", "action a() { duration := len; [end - 2] h := true; };", after_w},
        {"-1", "action a() { duration := len; [end] h := true; };", after_w},
        {"-1", "action a() { duration := len; [start] h := true; };", after_w},
        {"1", "action a() { duration := len; [start + 2] not h; [end] h := true; };", after_w},
        {"1", "action a() { duration := len; [start, start + 2] not h; [end] h := true; };", after_w},
        {"1", "action a() { duration := len; (end - 2, end] not h; [end] h := true; };", after_w},
        {"1", "action a() { duration := len; [start, start + 2] contains not h; [end] h := true; };", after_w},
        {"3", "action a() { duration := len; [start + 2] h := true; };", "a() [3]"},
        {"2", "action a() { duration := len; [end - 2] h := true; };", "a() [2]"},
        {"0", "action a() { duration := len; [start] h := true; };", "a() [0]"},
        // An interval that holds no point at the step's length asks nothing,
        // wherever it lies.
        {"1", "action a() { duration := len; [start + 2, end] h; [end] h := true; };", "a() [1]"},
        {"1", "action a() { duration := len; [start + 6] h := true; };", "no plan"},
        {"1", "action a() { duration := len - 7; [end] h := true; };", "no plan"},
        // An uncertain length read in a state: its least length is not
        // known where the step starts.
        {"1", "action a() { duration :in [len, len + 1]; [start + 2] h := true; };",
         "InternalError: SMT planner does not support uncertain durations read in a state: in action a duration "
         "(duration :in [len, (len + 1)])"},
    };
    for (const auto& c : cases) {
        for (bool optimal : {false, true}) {
            SCOPED_TRACE(c.start + " " + c.action + (optimal ? " optimal" : ""));
            const Problem problem = read(std::string(optimal ? "::(\"metric\", \"minimize-makespan\");\n" : "") +
                                         "fluent integer len;\nfluent boolean h;\n[start] { len := " + c.start +
                                         "; h := false; };\naction w() { duration := 1; [end] len := 5; };\n" +
                                         c.action + "\ngoal [end] h;");
            std::shared_ptr<TimeTriggeredPlan> p;
            const std::string refused = smt::testing::error_text([&] { p = plan(problem, 8, optimal); });
            if (!refused.empty()) {
                EXPECT_EQ(refused, c.outcome);
                continue;
            }
            if (!p) {
                EXPECT_EQ("no plan", c.outcome);
                continue;
            }
            std::string steps;
            for (const auto& [start, at] : p->steps) {
                for (const auto& step : at) {
                    if (step->action->name() != "a") continue;
                    steps += (steps.empty() ? "" : "; ") + step->action->name() + "() [" + step->duration.str() + "]";
                }
            }
            EXPECT_EQ(steps, c.outcome) << text(*p);
            EXPECT_TRUE(TTValidator(env, problem).check_validity(p)) << text(*p);
        }
    }
}

// A length is read in the state before the effects of its step's instant,
// as the validator reads it: len is 6 until something at 2 (a timed value,
// or the end of the one w) makes it 3. Where a must start by 2 (s, or q
// held during the one w), no length fits, nor one of 6 that ends in time
// (h held over (5, 6] asks for a step of 3 at 2); without that, a starts
// after 2. With and
// without the abstract step, the plans are checked by the validator.
TEST_F(SmtSolvingTest, ALengthIsReadBeforeTheEffectsOfItsInstant) {
    const std::string timed = "[start] len := 6; [2] len := 3;\n";
    const std::string by_two = "(2, 3] s;\n";
    const std::string w = "fluent boolean open;\naction w() { duration := 2; [start] open; [start] not used;"
                          " [start] used := true; [start] q := true; [end] len := 3; [end] q := false; };\n";
    const std::string objects = "type R;\ninstance R r1;\nfluent integer span(R r);\n"
                                "[start] span(r1) := 6; [2] span(r1) := 3;\n";
    const struct {
        std::string problem;
        std::string outcome;
    } cases[] = {
        {timed + by_two + "action a() { duration >= len and duration <= 4; [start] s := true; [end] h := true; };",
         "no plan"},
        {timed + "action a() { duration >= len and duration <= 4; [end] h := true; };", "plan"},
        {timed + by_two + "action a() { duration <= 4 and len <= duration; [start] s := true; [end] h := true; };",
         "no plan"},
        {timed + "(5, 6] h;\naction a() { duration := len; [end] h := true; };", "no plan"},
        {objects + by_two +
             "action a(R r) { duration >= span(r) and duration <= 4; [start] s := true; [end] h := true; };",
         "no plan"},
        {"[start] len := 6; [start] open := true;\n" + w +
             "action a() { duration >= len and duration <= 4; [start] q; [end] h := true; };",
         "no plan"},
        {"[start] len := 6; [start] open := true; [1] open := false;\n[6] h;\n" + w +
             "action a() { duration := len; [start] q; [end] h := true; };",
         "no plan"},
    };
    for (const auto& c : cases) {
        for (bool optimal : {false, true}) {
            SCOPED_TRACE(c.problem + (optimal ? " optimal" : ""));
            const Problem problem = read(std::string(optimal ? "::(\"metric\", \"minimize-makespan\");\n" : "") +
                                         "fluent integer len; fluent boolean h; fluent boolean s; fluent boolean q;"
                                         " fluent boolean used;\n[start] { h := false; s := false; q := false;"
                                         " used := false; };\ngoal [end] h;\n" + c.problem);
            std::shared_ptr<TimeTriggeredPlan> p;
            EXPECT_EQ(smt::testing::error_text([&] { p = plan(problem, 7, optimal); }), "");
            EXPECT_EQ(p ? "plan" : "no plan", c.outcome);
            if (p) {
                EXPECT_TRUE(TTValidator(env, problem).check_validity(p)) << text(*p);
            }
        }
    }
}

// A length read in a state costs no step of its own: the step of a is
// judged as its twin, whose length is fixed to the value and whose start
// asks for that value (len is read where a start condition is read). Each
// case plans first at the same horizon in both forms, with and without the
// abstract step, and every plan is checked by the validator. A plan of mk
// then a takes six steps (the start, mk's start and end, a's start and end,
// the last step), so horizons up to 6 hold none; where a may start at the
// instant g becomes true (its interval opens after its start), five do. A
// shortened len (sh) is read after sh's end, at a step of its own.
TEST_F(SmtSolvingTest, ALengthReadInAStateTakesTheStepsOfAFixedOne) {
    const std::string mk = "action mk() { duration := 1; [end] g := true; };\n";
    const std::string fixed = "fluent integer len;\n[start] len := 2;\n" + mk;
    const std::string shortened =
        "fluent integer len;\n[start] len := 9;\n[7] h;\n" + mk + "action sh() { duration := 1; [end] len := 2; };\n";
    const std::string objects = "type R;\ninstance R r1, r2;\nfluent integer len(R r);\n";
    const std::string fixed_per_object = objects + "[start] { len(r1) := 2; len(r2) := 2; };\n" + mk;
    const std::string shortened_per_object = objects + "[start] { len(r1) := 9; len(r2) := 9; };\n[7] h;\n" + mk +
                                             "action sh(R r) { duration := 1; [end] len(r) := 2; };\n";
    const struct {
        std::string problem;
        std::string read;   // the action whose length is read in a state
        std::string twin;   // the same action with its length fixed
        long horizon;       // the first horizon that plans
    } cases[] = {
        {fixed, "a() { duration := len; [all] g;", "a() { duration := 2; [start] len == 2; [all] g;", 7},
        {fixed, "a() { duration := len; (start, end] g;", "a() { duration := 2; [start] len == 2; (start, end] g;", 6},
        {fixed, "a() { duration := len; [start + 1, end - 1] g;",
         "a() { duration := 2; [start] len == 2; [start + 1, end - 1] g;", 6},
        {fixed, "a() { duration := len; [start, end] contains g;",
         "a() { duration := 2; [start] len == 2; [start, end] contains g;", 6},
        {fixed, "a() { duration >= len and duration <= 6; [all] g;",
         "a() { duration >= 2 and duration <= 6; [start] len == 2; [all] g;", 7},
        {shortened, "a() { duration := len; [all] g;", "a() { duration := 2; [start] len == 2; [all] g;", 7},
        {shortened, "a() { duration := len; (start, end] g;",
         "a() { duration := 2; [start] len == 2; (start, end] g;", 7},
        {shortened, "a() { duration >= len and duration <= 6; [start + 1, end - 1] g;",
         "a() { duration >= 2 and duration <= 6; [start] len == 2; [start + 1, end - 1] g;", 7},
        {shortened, "a() { duration := len; [start, end] contains g;",
         "a() { duration := 2; [start] len == 2; [start, end] contains g;", 7},
        {fixed_per_object, "a(R r) { duration := len(r); [all] g;",
         "a(R r) { duration := 2; [start] len(r) == 2; [all] g;", 7},
        {shortened_per_object, "a(R r) { duration := len(r); (start, end] g;",
         "a(R r) { duration := 2; [start] len(r) == 2; (start, end] g;", 7},
    };
    for (const auto& c : cases) {
        for (const std::string* action : {&c.read, &c.twin}) {
            for (bool optimal : {false, true}) {
                const Problem problem = read(std::string(optimal ? "::(\"metric\", \"minimize-makespan\");\n" : "") +
                                             "fluent boolean g; fluent boolean h;\n[start] { g := false; h := false; };\n"
                                             "goal [end] h;\n" + c.problem + "action " + *action +
                                             " [end] h := true; };");
                for (long horizon : {c.horizon - 1, c.horizon}) {
                    SCOPED_TRACE(c.problem + *action + (optimal ? " optimal" : "") + " horizon " +
                                 std::to_string(horizon));
                    std::shared_ptr<TimeTriggeredPlan> p;
                    EXPECT_EQ(smt::testing::error_text([&] { p = plan(problem, horizon, optimal); }), "");
                    EXPECT_EQ(p != nullptr, horizon == c.horizon);
                    if (p) {
                        EXPECT_TRUE(TTValidator(env, problem).check_validity(p)) << text(*p);
                    }
                }
            }
        }
    }
}

// Times that read a static value per object (len, 1 for r1 and 2 for r2)
// and lie inside the action for every object: each step is placed at the
// value of its own object. The validator checks every plan.
TEST_F(SmtSolvingTest, TimesReadingAValuePerObjectArePlacedPerStep) {
    const std::string objects =
        "type R;\ninstance R r1, r2;\nfluent boolean h(R r);\n[start] { h(r1) := false; h(r2) := false; };\n"
        "goal [end] h(r1) and h(r2);\n";
    const std::string fluent = objects + "fluent integer len(R r);\n[start] { len(r1) := 1; len(r2) := 2; };\n";
    const std::string constant = objects + "constant integer len(R r);\nlen(r1) := 1;\nlen(r2) := 2;\n";
    const std::string both = "a(r1) [3]; a(r2) [3]";
    const struct {
        std::string problem;
        std::string steps;
        bool validated;
    } cases[] = {
        {fluent + "action a(R r) { duration := 3; [start + len(r)] h(r) := true; };", both, true},
        {fluent + "action a(R r) { duration := 3; [end - len(r) + 1] h(r) := true; };", both, true},
        {fluent + "action a(R r) { duration := 3; [start + len(r)] not h(r); [end] h(r) := true; };", both, true},
        {constant + "action a(R r) { duration := 3; [start + len(r)] h(r) := true; };", both, true},
        {constant + "action a(R r) { duration := len(r) + 1; [end - len(r)] h(r) := true; };",
         "a(r1) [2]; a(r2) [3]", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        const Problem problem = read(c.problem);
        const auto p = plan(problem, 6);
        ASSERT_NE(p, nullptr);
        std::vector<std::string> steps;
        for (const auto& [start, at] : p->steps) {
            for (const auto& step : at) {
                std::ostringstream os;
                os << step->action->name() << "(" << print_expression{step->parameters.at(0)} << ") ["
                   << step->duration.str() << "]";
                steps.push_back(os.str());
            }
        }
        std::sort(steps.begin(), steps.end());
        std::string joined;
        for (const std::string& s : steps) joined += (joined.empty() ? "" : "; ") + s;
        EXPECT_EQ(joined, c.steps) << text(*p);
        if (c.validated) {
            EXPECT_TRUE(TTValidator(env, problem).check_validity(p)) << text(*p);
        }
    }
}

// The start value of a fluent that is read or written is no choice of the
// solver: without one the problem is refused, naming the reference, as the
// other planners refuse it.
TEST_F(SmtSolvingTest, FluentWithoutStartValueIsRefused) {
    const std::string done = "fluent boolean done; [start] done := false;\ngoal [end] done;\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {done + "fluent boolean h;\naction a() { duration := 1; [start] h; [end] done := true; };", "h"},
        {done + "fluent integer n;\naction a() { duration := 1; [end] n := 2; [end] done := true; };", "n"},
        {done + "type T; instance T o1, o2;\nfluent boolean h(T x);\n[start] h(o1) := true;\n"
                "action a(T x) { duration := 1; [start] h(x); [end] h(x) := false; [end] done := true; };",
         "h(o2)"},
        {"type location; type robot;\nfluent boolean located(robot r, location l);\n"
         "action move(robot r, location from, location to) { duration := 5; [start] located(r, from);\n"
         "  [start] located(r, from) := false; [end] located(r, to) := true; };\n"
         "instance location l1, l2; instance robot r1;\n[start] located(r1, l1) := true;\n"
         "goal [end] located(r1, l2);",
         "located(r1, l2)"},
    };
    for (const auto& [anml, fluent] : cases) {
        SCOPED_TRACE(anml);
        const Problem problem = read(anml);
        EXPECT_EQ(smt::testing::error_text([&] { plan(problem, 5); }),
                  "InvalidParameterError: The fluent " + fluent +
                      " has no initial value; this planner needs one for every fluent that the problem or an "
                      "action reads or writes");
    }
}

// Start values are read one after another, in the order given: each reads
// the values given before it. The solver agrees with every other planner,
// and its plans with the validator; a second value of one fluent that
// differs and a value read before its fluent has one are refused alike.
TEST(SmtStartValueOrderTest, StartValuesAreReadInTheOrderGiven) {
    const std::string action = "action go() { duration := 1; [start] not h; [end] h := true; };\n";
    const std::string head = "fluent integer a; fluent integer b; fluent boolean h;\n[start] h := false;\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[start] a := 2; [start] b := a + 1; goal [end] h and b == 3;", "plan"},
        {"[start] a := 2; [start] b := a + 1; goal [end] h and b == 4;", "no plan"},
        {"[start] a := 2; [start] b := a * a / 3; goal [end] h and b == 1;", "plan"},
        {"[start] a := 2; [start] b := a + 1; [start] a := 5; goal [end] h and b == 3 and a == 5;",
         "InvalidParameterError: in the problem: the fluent a is given two start values, 2 and 5"},
        {"[start] a := 2; [start] b := a + 1; [start] a := b - 1; goal [end] h and b == 3 and a == 2;", "plan"},
        {"[start] b := a + 1; [start] a := 2; goal [end] h and b == 3;",
         "InternalError: Found an uninitialized fluent: a"},
    };
    for (const auto& [statements, answer] : cases) {
        const std::string text = head + statements + "\n" + action;
        for (const char* planner : {"smt", "ftp", "tsimple", "iw"}) {
            EXPECT_EQ(testing::planner_outcome(planner, text, 6L), answer) << planner << " on\n" << text;
        }
    }
}

// A duration bound written as a fraction and as a decimal is one bound:
// the twins get the same plan.
TEST_F(SmtSolvingTest, FractionAndDecimalTwinsGetOnePlan) {
    const std::string head =
        "type O; instance O o1, o2, o3;\nfluent boolean done(O x);\n"
        "[start] done(o1) := false; [start] done(o2) := false; [start] done(o3) := false;\n"
        "fluent boolean busy; [start] busy := false;\n"
        "action a1(O x) { duration := 1/4; [start] not busy; [end] done(x) := true; };\n";
    const std::string tail = "[end] done(x) := true; [end] done(y) := true; };\ngoal [end] done(o3);\n";
    const Problem fraction =
        read(head + "action a2(O x, O y) { duration >= 3/2 and duration <= 5/2; [start] done(x);\n" + tail);
    const Problem decimal =
        read(head + "action a2(O x, O y) { duration >= 1.5 and duration <= 2.5; [start] done(x);\n" + tail);
    const auto p = plan(fraction, 6);
    const auto q = plan(decimal, 6);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(text(*p), text(*q));
    EXPECT_TRUE(TTValidator(env, fraction).check_validity(p)) << text(*p);
}

// A grounding whose duration has no value, or that gives a parameter an
// object of a subtype of its type, is no step of any plan; the same
// problems with values and objects of the type itself are planned. A
// parameter that nothing reads takes objects of its own type too.
TEST_F(SmtSolvingTest, OnlyGroundingsWithValuesAndObjectsOfTheTypeArePlanned) {
    const std::string dist =
        "type Obj; instance Obj o1, o2;\nconstant integer dist(Obj a, Obj b);\ndist(o1, o2) := 3;\n"
        "fluent boolean done; [start] done := false;\n"
        "action move(Obj x, Obj y) { duration := dist(x, y); [start] x == o2; [end] done := true; };\n"
        "goal [end] done;\n";
    const std::string subtype =
        "type Base; type Obj < Base;\ninstance Obj s1;\n"
        "fluent boolean done; [start] done := false;\n"
        "action a1(Base x, Base y) { duration := 2; [start] x != y; [end] done := true; };\n"
        "goal [end] done;\n";
    const std::string unread =
        "type Room; type Lamp;\nfluent boolean done; [start] done := false;\n"
        "action light(Room r) { duration := 1; [end] done := true; };\ngoal [end] done;\n";
    const std::vector<std::pair<std::string, const char*>> cases = {
        {dist, nullptr},
        {dist + "dist(o2, o1) := 4;", "move(o2, o1) [4]"},
        {subtype + "instance Base b1;", nullptr},
        {subtype + "instance Base b1, b2;", "a1(b"},
        {unread + "instance Lamp l1;", nullptr},
        {unread + "instance Lamp l1; instance Room r1;", "light(r1) [1]"},
    };
    for (const auto& [anml, step] : cases) {
        SCOPED_TRACE(anml);
        const Problem problem = read(anml);
        const auto p = plan(problem, 5);
        if (step == nullptr) {
            EXPECT_EQ(p, nullptr) << text(*p);
            continue;
        }
        ASSERT_NE(p, nullptr);
        EXPECT_NE(text(*p).find(step), std::string::npos) << text(*p);
        EXPECT_TRUE(TTValidator(env, problem).check_validity(p)) << text(*p);
    }
}

// The plan of a problem read into an environment of its own, so that no
// node of another problem is made before its own; with the problem as the
// ANML printer writes it.
std::pair<std::string, std::string> plan_alone(const std::string& anml) {
    Environment env;
    env.get_configuration().set_value("smt-max-horizon", 6L);
    const Problem problem = smt::testing::read_anml(env, anml);
    std::ostringstream printed;
    model::operator<<(printed, problem);
    const auto p = std::dynamic_pointer_cast<TimeTriggeredPlan>(SmtPlanner(env, problem).solve());
    if (!p) return {"no plan", printed.str()};
    std::ostringstream os;
    p->print(os);
    EXPECT_TRUE(TTValidator(env, problem).check_validity(p)) << os.str();
    return {os.str(), printed.str()};
}

// A problem written another way, with a time as a decimal or the statements
// of an action in another order, gets the same plan; the printed problem
// keeps each statement where it was written.
TEST(SmtStatementOrderTest, TwinsGetOnePlan) {
    const std::string objects =
        "type Obj;\ninstance Obj o1, o2;\nfluent boolean f0(Obj x);\nfluent boolean done;\n"
        "[start] f0(o1) := false;\n[start] f0(o2) := false;\n[start] done := false;\ngoal [end] done;\n";
    const std::string one = "fluent boolean g;\nfluent boolean done;\n[start] g := false;\n[start] done := false;\n"
                            "goal [end] done;\n";
    const struct {
        std::string first;
        std::string second;
    } twins[] = {
        {objects + "action a2() { duration := 2; [start + 1/2] f0(o1) := true; [end] done := true; [start + 1] f0(o1); };",
         objects + "action a2() { duration := 2; [start + 0.5] f0(o1) := true; [end] done := true; [start + 1] f0(o1); };"},
        {one + "action a2() { duration := 3/2; [end - 3/2] g := true; [end] done := true; [start + 1] g; };",
         one + "action a2() { duration := 3/2; [end - 1.5] g := true; [end] done := true; [start + 1] g; };"},
        {one + "action a2() { duration := 2; [start + 1/2] g := true; [start + 1] g; [end] done := true; };",
         one + "action a2() { [end] done := true; [start + 1] g; [start + 1/2] g := true; duration := 2; };"},
    };
    for (const auto& [first, second] : twins) {
        const auto [plan, printed] = plan_alone(first);
        EXPECT_NE(plan, "no plan") << first;
        EXPECT_EQ(plan_alone(second).first, plan) << first << "\n" << second;
        // The time made exact stays where it was written: before the end.
        EXPECT_LT(printed.find(".5)] ("), printed.find("[end] (done := true)")) << printed;
    }
}

}  // namespace
}  // namespace velko
