// Effects timed from the end of an action of uncertain length that read a
// fluent: every planner (tsimple with each heuristic) plans the one step
// that reaches the goal, each plan is checked by the validator, and the
// validator judges the step as a client writes it (without its length).
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "iw/iw_planner.h"
#include "model/model_test_util.h"
#include "parsers/anml_parser.h"
#include "parsers/plan_reader.h"
#include "planner_outcome.h"
#include "plans/time_triggered_plan.h"
#include "smt/smt_planner.h"
#include "tp/ftp/ftp_planner.h"
#include "tsimple/tsimple_planner.h"
#include "validation/tt_validator.h"

namespace velko {
namespace {

// "plan" for a plan of one step of a() the validator accepts, "invalid
// plan", "no plan" or the error text. `planner` is "ftp", "iw", "smt" or
// "tsimple-" followed by the heuristic.
std::string outcome(const std::string& planner, const std::string& text) {
    Environment env;
    // Two effects and a copy's condition take the solver a few steps.
    env.get_configuration().set_value("smt-max-horizon", 10L);
    std::string answer;
    const std::string error = model::testing::error_text([&] {
        std::istringstream in(text);
        auto problem = AnmlParser(env).parse(in);
        std::shared_ptr<Plan> plan;
        if (planner == "ftp") plan = tp::ftp::FtpPlanner(env, problem, nullptr).solve();
        if (planner == "iw") plan = iw::IWPlanner(env, problem).solve();
        if (planner == "smt") plan = SmtPlanner(env, problem).solve();
        if (planner.rfind("tsimple-", 0) == 0) {
            env.get_configuration().set_value("tsimple-heuristic", planner.substr(8));
            plan = tsimple::TSimplePlanner(env, problem, 0, {}).solve();
        }
        if (!plan) {
            answer = "no plan";
            return;
        }
        auto timed = std::dynamic_pointer_cast<TimeTriggeredPlan>(plan);
        if (!timed) timed = std::make_shared<TimeTriggeredPlan>(plan);
        std::size_t steps = 0;
        for (const auto& [start, at] : timed->steps) {
            for (const auto& step : at) steps += step->action->name() == "a" ? 1 : 100;
        }
        if (steps != 1) {
            answer = "not one step of a";
            return;
        }
        answer = TTValidator(env, problem).check_validity(timed) ? "plan" : "invalid plan";
    });
    return error.empty() ? answer : error;
}

bool valid(const std::string& text, const std::string& plan) {
    Environment env;
    std::istringstream in(text);
    auto problem = AnmlParser(env).parse(in);
    std::istringstream plan_text(plan);
    return TTValidator(env, problem).check_validity(TTPParser(env, problem).parse(plan_text));
}

TEST(UncertainEndEffectsTest, EveryPlannerPlansTheStepAndTheValidatorAcceptsIt) {
    const struct {
        const char* name;
        const char* text;
        const char* plan;     // for the validator, as a client writes it
        const char* answer;   // of every planner and, as a verdict, of the validator
        bool tsimple = true;  // whether tsimple and IW give the same answer
    } cases[] = {
        {"an integer a unit before the end",
         "fluent integer [0, 10] n;\naction a() { duration :in [2, 3]; [end - 1] n := n + 1; };\n"
         "[start] n := 0;\ngoal [end] n >= 1;\n",
         "0: a()\n", "plan"},
        {"a boolean a unit before the end",
         "fluent boolean g;\naction a() { duration :in [2, 3]; [end - 1] g := not g; };\n"
         "[start] g := false;\ngoal [end] g;\n",
         "0: a()\n", "plan"},
        {"an integer at the end",
         "fluent integer [0, 10] n;\naction a() { duration :in [1, 2]; [end] n := n + 1; };\n"
         "[start] n := 0;\ngoal [end] n >= 1;\n",
         "0: a()\n", "plan"},
        {"a boolean read from another fluent at the end",
         "fluent boolean g;\nfluent boolean f;\naction a() { duration :in [1, 2]; [end] g := f; };\n"
         "[start] g := false;\n[start] f := true;\ngoal [end] g;\n",
         "0: a()\n", "plan"},
        {"a boolean read from itself and another fluent",
         "fluent boolean g;\nfluent boolean f;\naction a() { duration :in [2, 3]; [end - 1] g := f and not g; };\n"
         "[start] g := false;\n[start] f := true;\ngoal [end] g;\n",
         "0: a()\n", "plan"},
        {"after the start",
         "fluent integer [0, 10] n;\naction a() { duration :in [2, 3]; [start + 1] n := n + 1; };\n"
         "[start] n := 0;\ngoal [end] n >= 1;\n",
         "0: a()\n", "plan"},
        {"a lifted action",
         "type Item;\ninstance Item i1, i2;\nfluent integer [0, 10] m(Item i);\nfluent boolean b(Item i);\n"
         "action a(Item i) { duration :in [2, 3]; [end - 1] m(i) := m(i) + 1; [end] b(i) := not b(i); };\n"
         "[start] m(i1) := 0;\n[start] m(i2) := 0;\n[start] b(i1) := false;\n[start] b(i2) := false;\n"
         "goal [end] m(i2) >= 1 and b(i2);\n",
         "0: a(i2)\n", "plan"},
        {"a flexible length",
         "fluent integer [0, 10] n;\naction a() { duration >= 2 and duration <= 3; [end - 1] n := n + 1; };\n"
         "[start] n := 0;\ngoal [end] n >= 1;\n",
         "0: a() [2]\n", "plan"},
        // Read before the effect, each of these holds.
        {"conditions on the fluents written",
         "fluent integer [0, 10] n;\nfluent boolean g;\n"
         "action a() { duration :in [2, 3]; [all] n <= 5; [end - 1] n == 0; [end] g; [end - 1] n := n + 1; "
         "[end] g := not g; };\n"
         "[start] n := 0;\n[start] g := true;\ngoal [end] n >= 1 and not g;\n",
         "0: a()\n", "plan"},
        // The end reads the value the effect a unit before it left.
        {"a condition after the effect",
         "fluent boolean g;\naction a() { duration :in [2, 3]; [end] g; [end - 1] g := not g; };\n"
         "[start] g := true;\ngoal [end] not g;\n",
         "0: a()\n", "no plan"},
        // The action's own write comes first at every length: whatever the
        // length, a read after it sees the value it wrote.
        {"a condition after the effect, asking its value",
         "fluent integer [0, 10] n;\nfluent boolean g;\n"
         "action a() { duration :in [1, 3]; [end - 1] n := 2; [end] n == 2; [end] g := true; };\n"
         "[start] n := 1;\n[start] g := false;\ngoal [end] g;\n",
         "0: a()\n", "plan"},
        {"a stretch after the effect",
         "fluent integer [0, 10] n;\nfluent boolean g;\n"
         "action a() { duration :in [1, 2]; [end - 1/2] n := 2; [end - 1/5, end] n == 2; [end] g := true; };\n"
         "[start] n := 1;\n[start] g := false;\ngoal [end] g;\n",
         "0: a()\n", "plan"},
        {"an effect reading the value an earlier effect wrote",
         "fluent integer [0, 10] n;\nfluent integer [0, 10] m;\n"
         "action a() { duration :in [1, 2]; [end - 1/2] n := 2; [end] m := n; };\n"
         "[start] n := 1;\n[start] m := 0;\ngoal [end] m == 2;\n",
         "0: a()\n", "plan"},
        // A tsimple step keeps one value per fluent: an action that writes
        // one twice, but at its start and its end, is left out, and named
        // where the search finds no plan without it.
        {"two effects on one fluent",
         "fluent integer [0, 10] n;\naction a() { duration :in [2, 3]; [end - 1] n := n + 1; [end] n := n + 2; };\n"
         "[start] n := 0;\ngoal [end] n == 3;\n",
         "0: a()\n", "plan", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* planner : {"ftp", "smt", "iw", "tsimple-hadd", "tsimple-hff", "tsimple-hmax",
                                    "tsimple-hlandmarks", "tsimple-blind"}) {
            const bool search = std::string(planner) == "iw" || std::string(planner).rfind("tsimple-", 0) == 0;
            const std::string expected =
                search && !c.tsimple
                    ? "InternalError: Search planner does not support an action that writes a fluent at two times "
                      "other than its start and its end, and found no plan without its steps: in action a(): n"
                    : c.answer;
            EXPECT_EQ(outcome(planner, c.text), expected) << planner << " on\n" << c.text;
        }
        EXPECT_EQ(valid(c.text, c.plan), std::string(c.answer) == "plan") << c.plan << "on\n" << c.text;
    }
}

// A write that reads a fluent another action sets at its uncertain end
// reads one value, the one every end of that action leads to: the step
// must come where that end has certainly passed (or not yet begun). Every
// planner plans it and the validator accepts it there, and rejects the step
// where the end may still come.
TEST(UncertainEndEffectsTest, WritesReadingAnUncertainEndWaitForIt) {
    const std::string head =
        "fluent integer [0, 10] x := 1;\nfluent integer [0, 10] y := 0;\n"
        "action a() { duration :in [1, 3]; [end] x := 2; };\n";
    const struct {
        const char* name;
        std::string text;
        const char* valid;    // a plan the validator accepts, if there is one
        const char* invalid;  // one it rejects
        const char* answer = "plan";
        // Whether tsimple and IW are asked. They read a step's conditions
        // in the state before it, where a condition reading the state and
        // an earlier own write at once is not seen to fail.
        bool search = true;
    } cases[] = {
        {"at the end", head + "action b() { duration := 1; [end] y := x; };\ngoal [end] y == 2;\n",
         "0: a() [3]\n5: b() [1]\n", "0: a() [3]\n1: b() [1]\n"},
        {"at the start", head + "action b() { duration := 1; [start] y := x; };\ngoal [end] y == 2;\n",
         "0: a()\n4: b() [1]\n", "0: a()\n2: b() [1]\n"},
        {"after a condition, in arithmetic",
         head + "action b() { duration := 1; [start] x == 2; [end] y := x + 1; };\ngoal [end] y == 3;\n",
         "0: a() [3]\n4: b() [1]\n", "0: a() [3]\n2: b() [1]\n"},
        {"a unit after the start, read with the target",
         head + "action b() { duration := 2; [start + 1] y := y + x; };\ngoal [end] y == 2;\n",
         "0: a() [3]\n3: b() [2]\n", "0: a() [3]\n1: b() [2]\n"},
        {"a boolean",
         "fluent boolean x := false;\nfluent boolean y := false;\n"
         "action a() { duration :in [1, 3]; [end] x := true; };\n"
         "action b() { duration := 1; [end] y := x; };\ngoal [end] y;\n",
         "0: a() [3]\n5: b() [1]\n", "0: a() [3]\n1: b() [1]\n"},
        {"under a forall",
         "type Item;\ninstance Item i1, i2;\nfluent integer [0, 10] m(Item i);\n"
         "[start] m(i1) := 0;\n[start] m(i2) := 0;\n" +
             head + "action b() { duration := 1; [end] forall(Item i) { m(i) := x; }; };\n"
                    "goal [end] m(i1) == 2 and m(i2) == 2;\n",
         "0: a() [3]\n5: b() [1]\n", "0: a() [3]\n1: b() [1]\n"},
        // The reader's own end is uncertain too: its spans must not meet a's.
        {"by an action of uncertain length",
         head + "action b() { duration :in [1, 2]; [end] y := x; };\ngoal [end] y == 2;\n",
         "0: a() [3]\n3: b()\n", "0: a() [3]\n1: b()\n"},
        // b may end after a's earliest end and before its latest: whether b
        // reads a's value depends on both ends.
        {"the old value, by an action of uncertain length",
         "fluent integer [0, 10] x := 1;\nfluent integer [0, 10] y := 0;\n"
         "action a() { duration :in [2, 6]; [end] x := 2; };\n"
         "action b() { duration :in [1, 3]; [end] y := x; };\ngoal [end] y == 1 and x == 2;\n",
         "0: b()\n3: a()\n", "0: a()\n0: b()\n"},
        {"a start value", head + "fluent integer [0, 10] z;\n[start] z := x + 1;\ngoal [end] z == 2 and x == 2;\n",
         "0: a() [3]\n", ""},
        // A time from the start past the action's own earliest end-timed
        // write: whether the write came first depends on the length.
        {"its own end, by a write", head + "action c() { duration :in [2, 5]; [end - 1] y := 2; [start + 2] x := y; };\n"
                                    "goal [end] x == 0;\n",
         nullptr, "0: c()\n", "no plan", false},
        {"its own end, by a condition",
         head + "action c() { duration :in [2, 5]; [end - 1] y := 2; [start + 2] y == 0; [start] x := 0; };\n"
                "goal [end] x == 0;\n",
         nullptr, "0: c()\n", "no plan"},
        // The end reads what its own end a unit before wrote, at every
        // length: its own ends keep their order.
        {"its own earlier end", head + "action c() { duration :in [2, 3]; [end - 1] y := 2; [end] x := y; };\n"
                                "goal [end] x == 2;\n",
         "0: c()\n", "0: a()\n0: c()\n"},
        // The read may come at the earliest instant of b's window, where a
        // may just end: there a's value may be read or not.
        {"half a unit before the end of an action of uncertain length, at the instant a may end",
         head + "action b() { duration :in [2, 3]; [end - 1/2] y := x; };\ngoal [end] y == 2;\n",
         "0: a()\n1.6: b()\n", "0: a()\n1.5: b()\n"},
        {"a boolean at the end of an action of uncertain length, at the instant a may end",
         "fluent boolean x := false;\nfluent boolean y := false;\n"
         "action a() { duration :in [1, 2]; [end] x := true; };\n"
         "action b() { duration :in [2, 3]; [end] y := x; };\ngoal [end] y;\n",
         "0: a()\n0.1: b()\n", "0: a()\n0: b()\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string planner :
             {"ftp", "ftp-sw", "ftp-hmax", "ftp-hsize", "ftp-blind", "tsimple", "iw", "smt", "smt-optimal"}) {
            if (!c.search && (planner == "tsimple" || planner == "iw")) continue;
            // A few steps show there is none; a plan waiting for an end takes more.
            const long horizon = std::string(c.answer) == "plan" ? 10L : 4L;
            EXPECT_EQ(testing::planner_outcome(planner, c.text, horizon), c.answer) << planner << " on\n" << c.text;
        }
        if (c.valid != nullptr) {
            EXPECT_TRUE(valid(c.text, c.valid)) << c.valid << "on\n" << c.text;
        }
        EXPECT_FALSE(valid(c.text, c.invalid)) << c.invalid << "on\n" << c.text;
    }
}

// An effect at an uncertain end may happen at any instant of its window,
// edges included: no other write of its fluent (another step's, a second
// window's, a timed value) may come there, even one that gives the same
// result in either order. Every planner plans around the window, and the
// validator rejects a write inside it.
TEST(UncertainEndEffectsTest, OtherWritesStayOutOfAnUncertainEndsWindow) {
    const std::string counter =
        "fluent integer [0, 6] n := 0;\nfluent boolean d := false;\nfluent boolean used := false;\n"
        "action fixed() { duration := 2; [start] not used; [start] used := true; [end] n := n + 1; };\n"
        "action ready() { duration := 1; [start] n == 2; [end] d := true; };\ngoal [end] d;\n";
    const struct {
        const char* name;
        std::string text;
        const char* valid;
        std::vector<const char*> invalid;
        bool search = true;  // whether tsimple and IW are asked: they take no timed values
    } cases[] = {
        // Inside the window, at its latest instant, at its earliest.
        {"an increment", counter + "action u() { duration :in [1, 2]; [end] n := n + 1; };\n",
         "0: u()\n0.01: fixed() [2]\n3: ready() [1]\n",
         {"0.52: u()\n0.51: fixed() [2]\n4: ready() [1]\n", "0: u()\n0: fixed() [2]\n3: ready() [1]\n",
          "1: u()\n0: fixed() [2]\n4: ready() [1]\n"}},
        {"half a unit before the end",
         counter + "action u() { duration :in [1, 2]; [end - 1/2] n := n + 1; };\n",
         "0: fixed() [2]\n1.6: u()\n4: ready() [1]\n", {"0: fixed() [2]\n1: u()\n4: ready() [1]\n"}},
        {"two windows that meet",
         "fluent integer [0, 6] n := 0;\nfluent boolean d := false;\n"
         "action u() { duration :in [1, 2]; [end] n := n + 1; };\n"
         "action ready() { duration := 1; [start] n == 2; [end] d := true; };\ngoal [end] d;\n",
         "0: u()\n1.01: u()\n4: ready() [1]\n", {"0: u()\n1: u()\n4: ready() [1]\n"}},
        {"a timed value inside the window",
         "fluent integer [0, 6] n := 0;\nfluent boolean d := false;\n[1.5] n := 1;\n"
         "action u() { duration :in [1, 2]; [end] n := n + 1; };\n"
         "action ready() { duration := 1; [start] n == 2; [end] d := true; };\ngoal [end] d;\n",
         "0.6: u()\n3: ready() [1]\n", {"0: u()\n3: ready() [1]\n", "0.5: u()\n3: ready() [1]\n"}, false},
        // Both set the flag true: the outcome is the same in either order,
        // but the two may fall at one instant.
        {"a boolean set alike",
         "fluent boolean d := false;\nfluent boolean a := false;\nfluent boolean b := false;\n"
         "action u() { duration :in [1, 2]; [end] d := true; [end] a := true; };\n"
         "action fixed() { duration := 2; [end] d := true; [end] b := true; };\ngoal [end] d and a and b;\n",
         "0: u()\n0.01: fixed() [2]\n", {"0.5: u()\n0: fixed() [2]\n"}},
        // Another object's fluent is another fluent.
        {"per object",
         "type R;\ninstance R r1, r2;\nfluent integer [0, 6] m(R r);\n[start] m(r1) := 0;\n[start] m(r2) := 0;\n"
         "action u(R r) { duration :in [1, 2]; [end] m(r) := m(r) + 1; };\n"
         "action fixed(R r) { duration := 2; [end] m(r) := m(r) + 1; };\n"
         "goal [end] m(r1) == 2 and m(r2) == 1;\n",
         "0: u(r1)\n0: fixed(r2) [2]\n2.01: fixed(r1) [2]\n", {"0: u(r1)\n0: fixed(r1) [2]\n"}},
        // A flexible length is chosen by the plan: its end has no window.
        {"a flexible length",
         counter + "action u() { duration >= 1 and duration <= 2; [end] n := n + 1; };\n",
         "0: u() [1]\n0: fixed() [2]\n3: ready() [1]\n", {"0: u() [2]\n0: fixed() [2]\n3: ready() [1]\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string planner :
             {"ftp", "ftp-sw", "ftp-hmax", "ftp-hsize", "ftp-blind", "tsimple", "iw", "smt", "smt-optimal"}) {
            if (!c.search && (planner == "tsimple" || planner == "iw")) continue;
            EXPECT_EQ(testing::planner_outcome(planner, c.text, 10L), "plan") << planner << " on\n" << c.text;
        }
        EXPECT_TRUE(valid(c.text, c.valid)) << c.valid << "on\n" << c.text;
        for (const char* plan : c.invalid) EXPECT_FALSE(valid(c.text, plan)) << plan << "on\n" << c.text;
    }
}

}  // namespace
}  // namespace velko
