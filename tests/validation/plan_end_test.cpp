// Statements of the problem timed from the plan's end: the end lies one unit
// after the plan's latest happening (a step's end, a timed value, or the
// start for an empty plan), in the validator and in every planner, so a
// plan a planner finds is judged where the planner placed its end.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/numbers.h"
#include "model/environment.h"
#include "parsers/anml_parser.h"
#include "parsers/plan_reader.h"
#include "planner_outcome.h"
#include "plans/time_triggered_plan.h"
#include "tp/ftp/ftp_planner.h"
#include "validation/tt_validator.h"

namespace velko {
namespace {

// The validator's verdict on a plan, problem and plan read from text.
bool validator_accepts(const std::string& problem_text, const std::string& plan_text) {
    Environment env;
    std::istringstream problem_in(problem_text);
    auto problem = AnmlParser(env).parse(problem_in);
    std::istringstream plan_in(plan_text);
    auto plan = TTPParser(env, problem).parse(plan_in);
    return TTValidator(env, problem).check_validity(plan);
}

const char* const kBase = R"(
fluent boolean p := false;
fluent boolean q := false;
action make_p() { duration := 1; [end] p := true; };
action make_q() { duration := 1; [end] q := true; };
)";

TEST(PlanEndTest, EveryPlannersPlanForStatementsFromTheEndValidates) {
    const std::string timed = "InternalError: Search planner does not support timed conditions!";
    const std::string windows = "InternalError: Search planner does not support containment windows: ";
    // The forward planner without "weak-equality" searches an unsolvable
    // problem until it is stopped, and with hadd a window from the end too:
    // those rows leave it out (nullptr).
    const struct {
        const char* statement;
        const char* ftp;
        const char* ftp_sw;
        const char* smt;
        // tsimple and IW alike.
        std::string search;
    } cases[] = {
        {"[end] p;", "plan", "plan", "plan", "plan"},
        // At the latest step's end: p is made by a step that ends earlier.
        {"[end - 1] p;", "plan", "plan", "plan", timed},
        {"[end - 1, end - 1] contains p;", "plan", "plan", "plan", windows + "[(end - 1), (end - 1)] contains p"},
        {"[end - 2, end] p;", "plan", "plan", "plan", timed},
        {"[end - 2, end] p; [end] q;", "plan", "plan", "plan", timed},
        {"[end - 3, end] contains p;", nullptr, "plan", "plan", windows + "[(end - 3), end] contains p"},
        {"[end - 1] p; [end - 1] not p;", nullptr, "no plan", "no plan", timed},
    };
    for (const auto& c : cases) {
        const std::string text = std::string(kBase) + c.statement + "\n";
        if (c.ftp != nullptr) {
            EXPECT_EQ(testing::planner_outcome("ftp", text, 8L), c.ftp) << text;
        }
        EXPECT_EQ(testing::planner_outcome("ftp-sw", text, 8L), c.ftp_sw) << text;
        EXPECT_EQ(testing::planner_outcome("smt", text, 8L), c.smt) << text;
        EXPECT_EQ(testing::planner_outcome("tsimple", text, 8L), c.search) << text;
        EXPECT_EQ(testing::planner_outcome("iw", text, 8L), c.search) << text;
    }
}

TEST(PlanEndTest, AStepThatOnlyMovesTheEndIsPlannedByEveryForwardConfiguration) {
    // wait reaches no goal; only a step after the timed value puts the
    // statements timed from the end after it.
    const char* const base = R"(
fluent boolean q := false;
fluent boolean r := false;
)";
    const struct {
        const char* action;
        const char* statements;
        const char* smt = "plan";
    } cases[] = {
        {"action wait() { duration := 1; [end] r := true; };", "[3] q := true; [end - 1] q;"},
        {"action wait() { duration := 2; [end] r := true; };", "[4] q := true; [end - 1] q;"},
        {"action wait() { duration := 1; [end] r := true; };", "[3] q := true; [end - 2, end - 1] q;"},
        {"action wait() { duration := 1; [end] r := true; };", "[3] q := true; [end - 1, end - 1] contains q;"},
        {"action wait() { duration := 1; [end] r := true; };", "[3] q := true; [6] q; [end - 1] q;"},
        {"action wait() { duration :in [1, 2]; [end] r := true; };", "[3] q := true; [end - 1] q;"},
        {"action wait() { duration >= 1 and duration <= 3; [end] r := true; };", "[3] q := true; [end - 1] q;"},
        {"action wait() { duration :in [1, 2]; [end] r := true; };", "[3] q := true; [end - 2, end - 1] contains q;"},
        // The planners ask a window timed from an uncertain end only in the
        // part every possible window shares: [end - 2, end] would leave one
        // unit for a stretch of one, which the forward search misses.
        {"action wait() { duration :in [1, 2]; [end] r := true; };", "[3] q := true; [end - 3, end] contains [1] q;",
         "InternalError: Unsupported contains with duration"},
        {"action wait() { duration >= 1 and duration <= 3; [end] r := true; };",
         "[3] q := true; [end - 2, end] contains [1] q;", "InternalError: Unsupported contains with duration"},
    };
    const char* const configurations[] = {"ftp-hadd",  "ftp-hff",   "ftp-hmax", "ftp-hlandmarks", "ftp-hsize",
                                          "ftp-blind", "ftp-sw",    "ftp-we",   "ftp-dp",         "ftp-swdp"};
    for (const auto& c : cases) {
        const std::string text = std::string(base) + c.action + "\n" + c.statements + "\n";
        for (const char* configuration : configurations) {
            EXPECT_EQ(testing::planner_outcome(configuration, text, 8L), "plan") << configuration << "\n" << text;
        }
        EXPECT_EQ(testing::planner_outcome("smt", text, 8L), c.smt) << text;
    }
}

TEST(PlanEndTest, ContainmentWindowsDoNotMoveThePlansEndInAnyForwardConfiguration) {
    // wait reaches no goal; the windows' helper values and steps are no
    // happenings of the plan, so only wait can put the end late enough.
    const char* const base = R"(
fluent boolean q := false;
fluent boolean r := false;
fluent boolean open := true;
action wait() { duration := 1; [start] open; [end] r := true; };
[3] q := true;
)";
    // nullptr: not asked. The SMT planner meets a window before the end
    // only. A stretch that must close with the window at the end needs wait
    // to end a unit before it: states that differ only in which of their
    // older happenings can be that one are no duplicates.
    const struct {
        const char* statements;
        const char* smt;
    } cases[] = {
        {"[5, 7] contains q; [end - 1] q;", "plan"},
        {"[1, 7] contains q; [end - 1] q;", "plan"},
        {"[10, 12] contains q; [end - 1] q;", "plan"},
        // wait starts before 4, so the end lies before the window.
        {"[4] open := false; [10, 12] contains q; [end - 1] q;", "plan"},
        {"[5, 7] contains [1] q; [end - 1] q;", "InternalError: Unsupported contains with duration"},
        {"[end - 2, end] contains [1] q;", "InternalError: Unsupported contains with duration"},
        {"[end - 2, end] contains [1] q; [end - 1] q;", "InternalError: Unsupported contains with duration"},
        {"[end - 5/2, end] contains [1] q;", "InternalError: Unsupported contains with duration"},
        {"[end - 2, end] contains [3/2] q;", "InternalError: Unsupported contains with duration"},
        {"[end - 3, end - 1] contains [1] q;", "InternalError: Unsupported contains with duration"},
        {"[end - 2, end - 1] contains q;", "plan"},
    };
    const char* const configurations[] = {"ftp-hadd",  "ftp-hff",   "ftp-hmax", "ftp-hlandmarks", "ftp-hsize",
                                          "ftp-blind", "ftp-sw",    "ftp-we",   "ftp-dp",         "ftp-swdp"};
    for (const auto& c : cases) {
        const std::string text = std::string(base) + c.statements + "\n";
        for (const char* configuration : configurations) {
            EXPECT_EQ(testing::planner_outcome(configuration, text, 8L), "plan") << configuration << "\n" << text;
        }
        if (c.smt != nullptr) {
            EXPECT_EQ(testing::planner_outcome("smt", text, 8L), c.smt) << text;
        }
    }
}

// Both SMT encodings place the end one unit after the latest happening, the
// empty plan's at 1, with statements of the problem at fixed times before,
// at and after that happening: a statement after it reads the final state.
TEST(PlanEndTest, BothSmtEncodingsPlaceTheEndAUnitAfterTheLatestHappening) {
    // a() can never start: only the empty plan keeps p.
    const std::string keep_p = "fluent boolean p := true;\naction a() { duration := 1; [start] not p; };\n";
    const std::string make_p = "fluent boolean p := false;\naction mk() { duration := 1; [end] p := true; };\n";
    const struct {
        std::string problem;
        const char* smt;
        const char* smt_optimal;
    } cases[] = {
        {keep_p + "[2] p; [end - 1] p;", "plan", "plan"},
        {keep_p + "[3] p; [end - 1] p;", "plan", "plan"},
        // At the empty plan's end.
        {keep_p + "[1] p; [end - 1] p;", "plan", "plan"},
        {keep_p + "[1/2, 3] p; [end - 1] p;", "plan", "plan"},
        {keep_p + "(1, 3) p; [end - 1] p;", "plan", "plan"},
        {keep_p + "[2, 5] contains p; [end - 1] p;", "plan", "plan"},
        {keep_p + "[2] not p; [end - 1] p;", "no plan", "no plan"},
        {make_p + "[end - 1] p;", "plan", "plan"},
        // Before the plan's start, where the start values hold.
        {keep_p + "[end - 2] p;", "plan", "plan"},
        {keep_p + "[end - 2] not p;", "no plan", "no plan"},
        {keep_p + "[end - 3, end - 2] contains not p;", "no plan", "no plan"},
        // Windows partly and wholly after the end hold the final state.
        {keep_p + "[1/2, 5] contains p; [end - 1] p;", "plan", "plan"},
        {make_p + "[5, 7] contains p; [end - 1] p;", "plan", "plan"},
        {keep_p + "[2, 5] contains not p; [end - 1] p;", "no plan", "no plan"},
        {make_p + "[5, 7] p; [6] p; [end - 1] p;", "plan", "plan"},
        {make_p + "[end - 3/2] p;", "plan", "plan"},
        // Before a step's end and after the latest one.
        {make_p + "[1/2] not p; [3] p; [end - 1] p;", "plan", "plan"},
        {make_p + "fluent boolean q := false;\n[3] q := true; [end - 1] q;", "plan", "plan"},
        {make_p + "fluent boolean q := false;\n[3] q := true; [end - 1] q; [5] p;", "plan", "plan"},
    };
    const std::string metric = "::(\"metric\", \"minimize-makespan\");\n";
    for (const auto& c : cases) {
        EXPECT_EQ(testing::planner_outcome("smt", c.problem, 6L), c.smt) << c.problem;
        EXPECT_EQ(testing::planner_outcome("smt-optimal", metric + c.problem, 6L), c.smt_optimal) << c.problem;
    }
}

TEST(PlanEndTest, TheValidatorPutsTheEndAUnitAfterTheLatestHappening) {
    const struct {
        const char* statement;
        const char* plan;
        bool valid;
    } cases[] = {
        {"[end] p;", "0: make_p() [1]\n", true},
        // The end is 2: at 1 p is made, and a condition there reads the state
        // before.
        {"[end - 1] p;", "0: make_p() [1]\n", false},
        {"[end - 1] p;", "0: make_p() [1]\n0: make_q() [1]\n", false},
        {"[end - 1] p;", "0: make_p() [1]\n1/2: make_q() [1]\n", true},
        {"[end - 1] p;", "0: make_p() [1]\n2: make_q() [1]\n", true},
        {"[end - 1] p;", "", false},
        {"[end - 1, end - 1] contains p;", "0: make_p() [1]\n", false},
        {"[end - 1, end - 1] contains p;", "0: make_p() [1]\n1/2: make_q() [1]\n", true},
        {"[end - 2, end] p;", "0: make_p() [1]\n", false},
        {"[end - 2, end] p;", "0: make_p() [1]\n1/2: make_q() [1]\n", false},
        {"[end - 2, end] p;", "0: make_p() [1]\n3/2: make_q() [1]\n", true},
        {"[end - 3, end] contains p;", "0: make_p() [1]\n", true},
        {"[end - 3, end] contains p;", "0: make_q() [1]\n", false},
        // A timed value moves the end as a step's end does.
        {"[3] q := true; [end - 1] q;", "0: make_p() [1]\n", false},
        {"[3] q := true; [end - 1] q;", "0: make_p() [1]\n3: make_p() [1]\n", true},
        // A containment window moves no end: the end is 4, a unit after the
        // timed value, unless a step ends later. After the end the values
        // stay, so a window there is met by the values at the end.
        {"[3] q := true; [5, 7] contains q; [end - 1] q;", "", false},
        {"[3] q := true; [5, 7] contains q; [end - 1] q;", "3: make_p() [1]\n", true},
        {"[3] q := true; [5, 7] contains q; [end - 1] q;", "16/3: make_p() [1]\n", true},
        {"[3] q := true; [5, 7] contains q; [end - 1] q;", "2: make_p() [1]\n", false},
        {"[3] q := true; [5, 7] contains [1] q; [end - 1] q;", "3: make_p() [1]\n", true},
        {"[3] q := true; [10, 12] contains q; [end - 1] q;", "3: make_p() [1]\n", true},
        {"[3] q := true; [5, 7] contains not q; [end - 1] q;", "3: make_p() [1]\n", false},
        // From the end: the window is [2, 4] for the empty plan, where q holds
        // for less than 1 after its value at 3.
        {"[3] q := true; [end - 2, end] contains [1] q;", "", false},
        {"[3] q := true; [end - 2, end] contains [1] q;", "3: make_p() [1]\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.statement) + " / " + c.plan);
        EXPECT_EQ(validator_accepts(std::string(kBase) + c.statement + "\n", c.plan), c.valid);
    }
}

// With steps whose length is a range, the latest happening, and so the end,
// lies anywhere from where every such step takes its shortest length to
// where each takes its longest: a statement timed from the end holds
// wherever the end falls. Only a statement after the latest happening
// wherever the end falls reads the final state, as at the longest lengths.
TEST(PlanEndTest, TheValidatorAsksStatementsFromTheEndWhereverARangePutsTheEnd) {
    const char* const base = R"(
type T;
instance T o1, o2;
fluent boolean d := false;
fluent boolean p := false;
fluent boolean q := false;
fluent boolean eq := false;
fluent boolean on(T x);
fluent integer [0, 9] len := 1;
[start] on(o1) := false; [start] on(o2) := false;
action u() { duration :in [1, 2]; [end] d := true; };
action w() { duration :in [1, 3]; [end] p := true; };
action ranged() { duration :in [len, 3]; [end] p := true; };
action ob(T x) { duration :in [1, 2]; [end] on(x) := true; };
action flex() { duration >= 1 and duration <= 2; [end] p := true; };
action make_q() { duration := 1; [end] q := true; };
)";
    const std::string at4 = "[4] eq := true; ";
    const struct {
        std::string statements;
        const char* plan;
        bool valid;
    } cases[] = {
        // u() at 7/2 ends from 9/2 to 11/2: end - 2 lies from 7/2 to 9/2.
        {at4 + "[end - 2] eq;", "7/2: u()\n", false},
        {at4 + "[end - 2] eq;", "21/5: u()\n", true},
        // At its shortest length end - 2 falls at 4, before the value there.
        {at4 + "[end - 2] eq;", "4: u()\n", false},
        // A fixed step ending later fixes the end at 7.
        {at4 + "[end - 2] eq;", "7/2: u()\n5: make_q() [1]\n", true},
        {at4 + "[end - 3, end - 2] eq;", "21/5: u()\n", false},
        {at4 + "[end - 3, end - 2] eq;", "26/5: u()\n", true},
        // eq holds from just after 4 to 5: every window [E - 3, E - 2]
        // must meet that stretch, E from 6 to 7 for u() at 4.
        {at4 + "[5] eq := false; [end - 3, end - 2] contains eq;", "4: u()\n", false},
        {at4 + "[5] eq := false; [end - 3, end - 2] contains eq;", "9/2: u()\n", true},
        {at4 + "[5] eq := false; [end - 3, end - 2] contains eq;", "11/2: u()\n", false},
        {at4 + "[5] eq := false; [end - 3, end - 2] contains [1/2] eq;", "9/2: u()\n", false},
        // Two steps of ranges: the latest happening lies from 9/2 to 6, and
        // from 26/5 to 31/5.
        {at4 + "[end - 2] eq;", "3: w()\n7/2: u()\n", false},
        {at4 + "[end - 2] eq;", "3: w()\n21/5: u()\n", true},
        // A range whose shortest length is read in the state, one per object.
        {at4 + "[end - 2] eq;", "3: ranged()\n", false},
        {at4 + "[end - 2] eq;", "21/5: ranged()\n", true},
        {at4 + "[end - 2] eq;", "7/2: ob(o1)\n", false},
        {at4 + "[end - 2] eq;", "21/5: ob(o1)\n", true},
        // A flexible length is the one the plan gives.
        {at4 + "[end - 2] eq;", "7/2: flex() [2]\n", true},
        {at4 + "[end - 2] eq;", "7/2: flex() [1]\n", false},
        // After the latest happening, wherever the end falls: the final
        // state, where u() has ended.
        {"[end] d;", "0: u()\n", true},
        {"[end - 1/2] d;", "0: u()\n", true},
        {"[end - 1/2, end] d;", "0: u()\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statements + " / " + c.plan);
        EXPECT_EQ(validator_accepts(std::string(base) + c.statements + "\n", c.plan), c.valid);
    }
}

// Every planner's plan for statements timed from the end, where steps whose
// length is a range may end anywhere in it, holds wherever the end falls.
TEST(PlanEndTest, EveryPlannersPlanForStatementsFromAnUncertainEndValidates) {
    const char* const base = R"(
fluent boolean d := false;
fluent boolean p := false;
fluent boolean q := false;
fluent boolean eq := false;
action u() { duration :in [1, 2]; [end] d := true; };
)";
    const std::string refused = " does not support containment windows timed from the end where steps of uncertain "
                                "length may place the end: [1.0, (end - 1)] contains q";
    const std::string smt_lengths = "InternalError: Unsupported contains with duration";
    const struct {
        std::string statements;
        std::string ftp;
        std::string ftp_sw;
        std::string smt;
        std::string smt_optimal;
    } cases[] = {
        {"[4] eq := true; [end - 2] eq; goal [end] d;", "plan", "plan", "plan", "plan"},
        {"[4] eq := true; [end - 3, end - 2] eq; goal [end] d;", "plan", "plan", "plan", "plan"},
        {"[4] eq := true; [5] eq := false; [end - 3, end - 1] contains eq; goal [end] d;", "plan", "plan", "plan",
         "plan"},
        {"[3] q := true; [end - 3, end] contains [1] q; goal [end] d;", "plan", "plan", smt_lengths,
         smt_lengths},
        {"[end - 1/2] d; goal [end] d;", "plan", "plan", "plan", "plan"},
        // A later step of fixed length, a second range, a range per object.
        {"action f() { duration := 1; [start] d; [end] p := true; };\n"
         "[4] eq := true; [end - 2] eq; goal [end] d; goal [end] p;",
         "plan", "plan", "plan", "plan"},
        {"action w() { duration :in [1, 3]; [end] p := true; };\n"
         "[4] eq := true; [end - 2] eq; goal [end] d; goal [end] p;",
         "plan", "plan", "plan", "plan"},
        {"type T; instance T o1, o2; constant integer k(T x); k(o1) := 2; k(o2) := 3; fluent boolean on(T x);\n"
         "[start] on(o1) := false; [start] on(o2) := false;\n"
         "action ob(T x) { duration :in [1, k(x)]; [end] on(x) := true; };\n"
         "[4] eq := true; [end - 2] eq; goal [end] on(o1);",
         "plan", "plan", "plan", "plan"},
        {"[3] q := true; [1, end - 1] contains q; goal [end] d;", "InternalError: FTP planner" + refused,
         "InternalError: FTP planner" + refused, "InternalError: SMT planner" + refused,
         "InternalError: SMT planner" + refused},
    };
    // Every heuristic on the first problem, the default one on the others.
    const char* const configurations[] = {"ftp-hadd", "ftp-hff", "ftp-hmax", "ftp-hlandmarks", "ftp-hsize",
                                          "ftp-blind"};
    for (const auto& c : cases) {
        const std::string text = std::string(base) + c.statements + "\n";
        for (const char* configuration : configurations) {
            EXPECT_EQ(testing::planner_outcome(configuration, text, 8L), c.ftp) << configuration << "\n" << text;
            if (&c != &cases[0]) break;
        }
        EXPECT_EQ(testing::planner_outcome("ftp-sw", text, 8L), c.ftp_sw) << text;
        EXPECT_EQ(testing::planner_outcome("smt", text, 8L), c.smt) << text;
        EXPECT_EQ(testing::planner_outcome("smt-optimal", "::(\"metric\", \"minimize-makespan\");\n" + text, 8L),
                  c.smt_optimal)
            << text;
    }
    // The search planners refuse timed conditions whatever the lengths.
    const std::string timed = std::string(base) + "[4] eq := true; [end - 2] eq; goal [end] d;\n";
    EXPECT_EQ(testing::planner_outcome("tsimple", timed, 8L), "InternalError: Search planner does not support timed conditions!");
    EXPECT_EQ(testing::planner_outcome("iw", timed, 8L), "InternalError: Search planner does not support timed conditions!");
}

// A window from the end that reaches before the start holds the start
// values there, also where it ends at the start itself and is open at its
// lower edge (`(end - 3, end - 2]` with the end at 2 is (-1, 0]), or lies
// wholly before it: w() can never be taken while p is false at the start.
TEST(PlanEndTest, AWindowFromTheEndAtOrBeforeTheStartHoldsTheStartValues) {
    const char* const base = R"(
type T;
instance T o1, o2;
fluent boolean p;
fluent boolean g;
fluent boolean on(T x);
[start] on(o1) := false; [start] on(o2) := false;
[start] g := false;
[start] p := false;
goal [end] g;
)";
    const std::string fixed = "action w() { duration := 1; [end] g := true; };\n";
    const std::string uncertain = "action w() { duration :in [1, 2]; [end] g := true; };\n";
    const std::string flexible = "action w() { duration >= 1 and duration <= 2; [end] g := true; };\n";
    const struct {
        std::string statements;
        const char* outcome;
    } cases[] = {
        {fixed + "(end - 3, end - 2] p;", "no plan"},
        {fixed + "[end - 3, end - 2] p;", "no plan"},
        {fixed + "(end - 3, end - 2) p;", "no plan"},
        {fixed + "[end - 3, end - 2) p;", "no plan"},
        {fixed + "(end - 4, end - 3] p;", "no plan"},
        {fixed + "(end - 4, end - 3) p;", "no plan"},
        {fixed + "(end - 3, end - 1] p;", "no plan"},
        {fixed + "(end - 3, end - 2] contains p;", "no plan"},
        {fixed + "(end - 4, end - 3) contains p;", "no plan"},
        {fixed + "forall (T x) { (end - 3, end - 2] on(x); };", "no plan"},
        {fixed + "(end - 3, end - 2] not p;", "plan"},
        {fixed + "(end - 4, end - 3) not p;", "plan"},
        {fixed + "(end - 3, end - 2] contains not p;", "plan"},
        // Once p holds, from 1/2, w() may start a unit after.
        {fixed + "(end - 3, end - 2] p; [1/2] p := true;", "plan"},
        {fixed + "(end - 3, end - 2] not p; [1/2] p := true;", "plan"},
        {uncertain + "(end - 3, end - 2] p;", "no plan"},
        {uncertain + "(end - 4, end - 3) p;", "no plan"},
        {uncertain + "(end - 3, end - 2] not p;", "plan"},
        {flexible + "(end - 3, end - 2] p;", "no plan"},
        {flexible + "(end - 4, end - 3] p;", "no plan"},
        {flexible + "(end - 3, end - 2] not p;", "plan"},
    };
    const std::string metric = "::(\"metric\", \"minimize-makespan\");\n";
    for (const auto& c : cases) {
        const std::string text = std::string(base) + c.statements + "\n";
        // Without weak equality the forward search may go on forever where
        // there is no plan.
        EXPECT_EQ(testing::planner_outcome("ftp-sw", text, 8L), c.outcome) << text;
        EXPECT_EQ(testing::planner_outcome("smt", text, 8L), c.outcome) << text;
        EXPECT_EQ(testing::planner_outcome("smt-optimal", text, 8L), c.outcome) << text;
        EXPECT_EQ(testing::planner_outcome("smt-optimal", metric + text, 8L), c.outcome) << text;
    }
    EXPECT_FALSE(validator_accepts(std::string(base) + fixed + "(end - 3, end - 2] p;\n", "0: w() [1]\n"));
    EXPECT_TRUE(validator_accepts(std::string(base) + fixed + "(end - 3, end - 2] not p;\n", "0: w() [1]\n"));
}

// The earliest start of the forward planner's plan, for a problem it plans.
// The forward planner's plan, which the validator must accept.
std::shared_ptr<TimeTriggeredPlan> ftp_plan(const std::string& configuration, const std::string& problem_text) {
    Environment env;
    Configuration& options = env.get_configuration();
    if (configuration == "ftp-sw" || configuration == "ftp-we" || configuration == "ftp-dp" ||
        configuration == "ftp-swdp") {
        const bool all = configuration == "ftp-swdp";
        options.set_value("simultaneity", all || configuration == "ftp-sw");
        options.set_value("weak-equality", all || configuration == "ftp-sw" || configuration == "ftp-we");
        options.set_value("ftp-deordering-plan", all || configuration == "ftp-dp");
    } else {
        options.set_value("ftp-heuristic", std::vector<std::string>{configuration.substr(4)});
    }
    std::istringstream in(problem_text);
    auto problem = AnmlParser(env).parse(in);
    auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(tp::ftp::FtpPlanner(env, problem, nullptr).solve());
    if (plan) {
        EXPECT_TRUE(TTValidator(env, problem).check_validity(plan)) << configuration << "\n" << problem_text;
    }
    return plan;
}

rational ftp_first_start(const std::string& configuration, const std::string& problem_text) {
    auto plan = ftp_plan(configuration, problem_text);
    if (!plan || plan->steps.empty()) return rational(-1);
    return plan->steps.begin()->first;
}

const char* const kForwardConfigurations[] = {"ftp-hadd", "ftp-hff",    "ftp-hmax", "ftp-hlandmarks", "ftp-hsize",
                                              "ftp-blind", "ftp-sw",    "ftp-we",   "ftp-dp",         "ftp-swdp"};

// A statement timed from the end may reach before the plan's start, where
// the start values hold: w() alone at 0, before r is lowered at 3, serves.
// The forward planner's schedule keeps every time at 0 or later, so such a
// statement held the whole plan, or its steps, later: past the timed value.
TEST(PlanEndTest, AStatementFromTheEndReachingBeforeTheStartKeepsTheStepsBeforeATimedValue) {
    const char* const base = R"(
type T;
instance T o1, o2;
fluent boolean p := true;
fluent boolean q := false;
fluent boolean r := true;
fluent boolean on(T x);
[start] on(o1) := true; [start] on(o2) := true;
action w() { duration := 1; [start] r; [end] q := true; };
[3] r := false;
goal [end] q;
)";
    const struct {
        const char* statements;
        const char* smt = "plan";
    } cases[] = {
        {"[end - 10, end - 1] p;"},
        {"(end - 10, end - 1] p;"},
        {"[end - 10] p;"},
        {"[end - 10, end - 2] contains p;"},
        {"forall (T x) { [end - 10, end - 1] on(x); };"},
        // Widened over the range of an action that only moves the end.
        {"action big() { duration :in [1, 10]; [end] p := false; };\n[end - 1] p;"},
        {"action big() { duration :in [1, 10]; [start] p; [end] p := false; };\n[end - 1] p;"},
        {"action big() { duration :in [1, 10]; [end] p := false; };\n[end - 2, end - 1] p;"},
        // A flexible length is the plan's own: nothing is widened.
        {"action big() { duration >= 1 and duration <= 10; [end] p := false; };\n[end - 10, end - 1] p;"},
        // Holding only its length, an uncertain action may be the step that
        // lies last, a unit before the end: it may be opened again and
        // again, and the weak-equality search must still end.
        {"action big() { duration :in [1, 10]; };\n[end - 1] q;"},
        {"action big() { duration :in [1, 10]; [start] r; };\n[end - 1] q;"},
    };
    for (const auto& c : cases) {
        const std::string text = std::string(base) + c.statements + "\n";
        for (const char* configuration : kForwardConfigurations) {
            EXPECT_EQ(testing::planner_outcome(configuration, text, 8L), "plan") << configuration << "\n" << text;
        }
        EXPECT_EQ(testing::planner_outcome("smt", text, 8L), c.smt) << text;
    }
    // The step the validator accepts.
    EXPECT_TRUE(validator_accepts(std::string(base) + "[end - 10, end - 1] p;\n", "0: w() [1]\n"));
    EXPECT_FALSE(validator_accepts(std::string(base) + "[end - 10, end - 1] p;\n", "6: w() [1]\n"));
}

// Without a timed value, a statement from the end reaching before the start
// does not put the steps late: the plan starts at 0.
TEST(PlanEndTest, AStatementFromTheEndReachingBeforeTheStartDoesNotDelayThePlan) {
    const char* const base = R"(
fluent boolean p := true;
fluent boolean q := false;
fluent boolean z := false;
action w() { duration := 1; [end] q := true; };
goal [end] q;
)";
    const struct {
        const char* statements;
        // The latest start the plan may have: the window's helpers may put
        // w an epsilon after them.
        rational latest;
    } cases[] = {
        {"[end - 10, end - 1] p;", rational(0)},
        {"[end - 10] p;", rational(0)},
        {"[end - 10, end - 2] contains p;", rational(1, 10)},
        // No plan can hold big: it widens nothing.
        {"action big() { duration :in [1, 10]; [start] z; [end] p := false; };\n[end - 1] p;", rational(0)},
    };
    for (const auto& c : cases) {
        const std::string text = std::string(base) + c.statements + "\n";
        for (const char* configuration : {"ftp-hadd", "ftp-hff", "ftp-blind", "ftp-sw", "ftp-dp"}) {
            EXPECT_EQ(testing::planner_outcome(configuration, text, 8L), "plan") << configuration << "\n" << text;
            const rational start = ftp_first_start(configuration, text);
            EXPECT_TRUE(start >= rational(0) && start <= c.latest) << configuration << ": " << start << "\n" << text;
        }
    }
    // Nor does a timed value the steps do not touch: the search may perform
    // it before opening w, yet w need not wait for it. Nor does the end's
    // placement ask for a step no goal needs.
    const struct {
        const char* problem;
        rational latest;
        std::size_t steps;
    } more[] = {
        {"fluent boolean p := true;\nfluent boolean g := false;\n"
         "action w() { duration := 3; [end] g := true; };\n[2] p := false;\n[end - 5] p;\ngoal [end] g;\n",
         rational(0), 1},
        {"fluent boolean p := true;\nfluent boolean g := false;\n"
         "action w() { duration := 3; [end] g := true; };\n[2] p := false;\ngoal [end] g;\n",
         rational(0), 1},
        {"fluent boolean p := true;\nfluent boolean g := false;\n"
         "action w() { duration := 3; [end] g := true; };\n[2] p := false;\n[end - 5, end - 4] p;\ngoal [end] g;\n",
         rational(0), 1},
        {"fluent boolean p := true;\nfluent boolean g := false;\n"
         "action w() { duration := 3; [end] g := true; };\n[2] p := false;\n"
         "[end - 5, end - 1] contains [1] p;\ngoal [end] g;\n",
         rational(1, 10), 1},
        {"fluent boolean p := true;\nfluent boolean g := false;\n"
         "action w() { duration :in [2, 3]; [end] g := true; };\n[2] p := false;\n[end - 5] p;\ngoal [end] g;\n",
         rational(0), 1},
        {"fluent boolean p := true;\nfluent boolean g := false;\n"
         "action w() { duration >= 2 and duration <= 3; [end] g := true; };\n[2] p := false;\n[end - 5] p;\n"
         "goal [end] g;\n",
         rational(0), 1},
        // A timed condition the steps do not touch either.
        {"fluent boolean p := true;\nfluent boolean q := true;\nfluent boolean g := false;\n"
         "action w() { duration := 3; [end] g := true; };\n[2] p := false;\n[5/2] q := false;\n[1] q;\n"
         "goal [end] g;\n",
         rational(0), 1},
        // The statement read after w in the search still lies before w's
        // start: no second w to push the end out.
        {"fluent boolean p;\nfluent boolean g;\naction w() { duration :in [1, 2]; [end] g := true; };\n"
         "[start] g := false;\n[start] p := true;\n[end - 5] p;\ngoal [end] g;\n",
         rational(0), 1},
        {"fluent boolean p := true;\nfluent boolean g := false;\n"
         "action w() { duration :in [1, 2]; [end] g := true; };\n[end - 5, end - 4] p;\ngoal [end] g;\n",
         rational(0), 1},
        {"fluent boolean p := true;\nfluent boolean g := false;\n"
         "action w() { duration >= 1 and duration <= 2; [end] g := true; };\n[end - 5] p;\ngoal [end] g;\n",
         rational(0), 1},
        // Statements that read what a step writes still wait for it.
        {"fluent boolean p := false;\nfluent boolean g := false;\n"
         "action mk() { duration := 1; [end] p := true; };\naction w() { duration := 1; [end] g := true; };\n"
         "[end - 2] p;\ngoal [end] g;\n",
         rational(0), 2},
        {"fluent boolean p := true;\nfluent boolean g := false;\n"
         "action k() { duration := 1; [end] p := false; };\n"
         "action w() { duration := 1; [start] not p; [end] g := true; };\n[end - 4] p;\ngoal [end] g;\n",
         rational(0), 2},
        {"fluent boolean p := false;\nfluent boolean g := false;\n"
         "action mk() { duration :in [1, 2]; [end] p := true; };\naction w() { duration := 1; [end] g := true; };\n"
         "[end - 2] p;\ngoal [end] g;\n",
         rational(0), 2},
        // v reads the timed value: it still waits for it, though u, which
        // it follows, need not.
        {"fluent boolean p := false;\nfluent boolean r := false;\nfluent boolean g := false;\n"
         "action u() { duration := 1; [end] r := true; };\n"
         "action v() { duration := 1; [start] p; [start] r; [end] g := true; };\n[2] p := true;\ngoal [end] g;\n",
         rational(1), 2},
    };
    for (const auto& c : more) {
        for (const char* configuration : kForwardConfigurations) {
            auto plan = ftp_plan(configuration, c.problem);
            ASSERT_TRUE(plan) << configuration << "\n" << c.problem;
            ASSERT_FALSE(plan->steps.empty()) << configuration << "\n" << c.problem;
            const rational start = plan->steps.begin()->first;
            EXPECT_TRUE(start >= rational(0) && start <= c.latest) << configuration << ": " << start << "\n" << c.problem;
            EXPECT_EQ(plan->steps.size(), c.steps) << configuration << "\n" << c.problem;
        }
    }
}

// A containment window timed from the end may lie before the plan's start,
// where the start values hold: its helper step lies there with it and holds
// neither the end nor any step later, nor asks for a step that only pushes
// the end out. w() alone at 0 serves every row; the validator agrees.
TEST(PlanEndTest, AContainmentWindowFromTheEndBeforeTheStartDelaysNoStep) {
    const char* const base = R"(
fluent boolean p;
fluent boolean g;
[start] g := false;
[start] p := true;
action mv() { duration := 2; [end] p := true; };
goal [end] g;
)";
    const std::string fixed = "action w() { duration := 1; [end] g := true; };\n";
    const std::string uncertain = "action w() { duration :in [1, 2]; [end] g := true; };\n";
    const std::string flexible = "action w() { duration >= 1 and duration <= 2; [end] g := true; };\n";
    const std::string lowered = "[2] p := false;\n";
    const std::string soon_lowered = "[1/2] p := false;\n";
    // The rows marked false are asked of the default options, of
    // "simultaneity" with "weak-equality" and of "ftp-deordering-plan"
    // alone: with other heuristics the search may still perform a step's end
    // after a timed value it does not touch, which holds that step later.
    const struct {
        std::string statements;
        const char* plan;
        bool every_configuration = true;
    } cases[] = {
        {fixed + "[end - 5, end - 3] contains p;", "0: w() [1]\n"},
        {fixed + "[end - 5, end - 3] contains [1] p;", "0: w() [1]\n", false},
        {fixed + "[end - 5, end - 3] contains p;\n" + lowered, "0: w() [1]\n", false},
        {fixed + "[end - 5, end - 3] contains [1] p;\n" + lowered, "0: w() [1]\n"},
        {fixed + "[end - 5, end - 3] contains p;\n" + soon_lowered, "0: w() [1]\n", false},
        {fixed + "(end - 5, end - 3) contains p;", "0: w() [1]\n"},
        {fixed + "(end - 5, end - 3] contains [1] p;\n" + lowered, "0: w() [1]\n"},
        {fixed + "[end - 5, end - 3) contains [1] p;", "0: w() [1]\n", false},
        {fixed + "(end - 4, end - 2) contains [1] p;\n" + lowered, "0: w() [1]\n", false},
        // Reaching over the start.
        {fixed + "[end - 5, end - 1] contains [1] p;\n" + lowered, "0: w() [1]\n", false},
        {fixed + "(end - 3, end - 1) contains p;\n" + soon_lowered, "0: w() [1]\n"},
        {uncertain + "[end - 6, end - 4] contains p;", "0: w()\n"},
        {uncertain + "[end - 7, end - 4] contains [1] p;\n" + lowered, "0: w()\n", false},
        {flexible + "[end - 5, end - 3] contains p;", "0: w() [1]\n"},
        {flexible + "(end - 5, end - 3] contains [1] p;\n" + lowered, "0: w() [1]\n", false},
    };
    for (const auto& c : cases) {
        const std::string text = std::string(base) + c.statements + "\n";
        EXPECT_TRUE(validator_accepts(text, c.plan)) << text;
        for (const char* configuration : kForwardConfigurations) {
            const std::string named = configuration;
            if (!c.every_configuration && named != "ftp-hadd" && named != "ftp-sw" && named != "ftp-dp" &&
                named != "ftp-swdp") {
                continue;
            }
            auto plan = ftp_plan(configuration, text);
            ASSERT_TRUE(plan) << configuration << "\n" << text;
            std::size_t steps = 0;
            for (const auto& [time, at] : plan->steps) steps += at.size();
            EXPECT_EQ(steps, 1u) << configuration << "\n" << text;
            EXPECT_EQ(plan->steps.begin()->first, rational(0)) << configuration << "\n" << text;
        }
    }
}

// Only the range of an action some plan may hold can move the plan's end:
// one whose conditions no value ever meets widens no statement from the
// end, so declaring it changes nothing.
TEST(PlanEndTest, AnUncertainActionNoPlanHoldsWidensNothing) {
    const char* const base = R"(
type T;
instance T o1, o2;
fluent boolean p := true;
fluent boolean q := false;
fluent boolean r := true;
fluent boolean z := false;
fluent boolean zz(T x);
[start] zz(o1) := false; [start] zz(o2) := false;
action w() { duration := 1; [start] r; [end] q := true; };
[3] r := false;
goal [end] q;
[end - 1] q;
)";
    const char* const actions[] = {
        "",
        "action big() { duration :in [1, 10]; [start] z; };",
        "action big() { duration :in [1, 10]; [start] false; [end] p := false; };",
        "action big() { duration :in [1, 10]; [start] z and p; };",
        "action big() { duration :in [1, 10]; [start, end] z; };",
        "action big() { duration :in [1, 10]; [end] not r; };",
        "action big(T x) { duration :in [1, 10]; [start] zz(x); };",
        // z is made true only by a step no plan can hold either.
        "action big() { duration :in [1, 10]; [start] z; };\n"
        "action mk() { duration := 1; [start] zz(o1); [end] z := true; };",
        // Intervals that hold a point at every length ask their condition
        // (the forward planner takes no containment in an action).
        "action big() { duration :in [1, 10]; (start, end] z; };",
        "action big() { duration :in [1, 10]; [start + 1/2, end - 1/2) z; [start, end) z; };",
        "action big() { duration :in [1, 10]; forall (T x) { (start, end] zz(x); }; };",
        "action big(T x) { duration :in [1, 10]; (start, end) zz(x); };",
        "action big() { duration :in [1, 10]; [start] z; };\n"
        "action mk() { duration >= 1 and duration <= 2; (start, end] zz(o1); [end] z := true; };",
    };
    const std::string metric = "::(\"metric\", \"minimize-makespan\");\n";
    for (const char* action : actions) {
        const std::string text = std::string(base) + action + "\n";
        for (const char* configuration : kForwardConfigurations) {
            EXPECT_EQ(testing::planner_outcome(configuration, text, 8L), "plan") << configuration << "\n" << text;
        }
        EXPECT_EQ(testing::planner_outcome("smt", text, 8L), "plan") << text;
        EXPECT_EQ(testing::planner_outcome("smt-optimal", metric + text, 8L), "plan") << text;
    }
    EXPECT_TRUE(validator_accepts(std::string(base) + actions[1] + "\n", "0: w() [1]\n"));
    // z() is never held (nv never holds over (start, end]); the
    // containment from the end is met by w() and mv() from 251/100, with
    // z() or without it alike.
    const char* const mixed = R"(
fluent boolean p;
fluent boolean g;
fluent boolean m;
fluent boolean nv;
action w() { duration >= 1 and duration <= 3; [end] g := true; };
action mv() { duration := 2; [end] m := true; };
[start] g := false;
[start] m := false;
[start] nv := false;
[start] p := true;
[5/2] p := false;
goal [end] g;
)";
    const std::string z = "action z() { duration :in [1/2, 4]; (start, end] nv; [end] m := true; };\n";
    for (const char* window : {"[end - 5, end - 1) contains [1] p;\n", "[end - 5, end - 1) contains p;\n"}) {
        const std::string without = std::string(mixed) + window;
        const std::string with = without + z;
        for (const char* configuration : kForwardConfigurations) {
            EXPECT_EQ(testing::planner_outcome(configuration, with, 8L), "plan") << configuration << "\n" << with;
        }
        // The SMT planner takes no containment of a length, with z() or not.
        for (const char* smt : {"smt", "smt-optimal"}) {
            EXPECT_EQ(testing::planner_outcome(smt, with, 8L), testing::planner_outcome(smt, without, 8L)) << with;
            EXPECT_EQ(testing::planner_outcome(smt, metric + with, 8L),
                      testing::planner_outcome(smt, metric + without, 8L))
                << with;
        }
    }
    EXPECT_EQ(testing::planner_outcome("smt", std::string(mixed) + "[end - 5, end - 1) contains p;\n" + z, 8L), "plan");
    EXPECT_TRUE(validator_accepts(std::string(mixed) + "[end - 5, end - 1) contains [1] p;\n" + z,
                                  "251/100: w() [2]\n251/100: mv() [2]\n"));
}

// An action that can start in no plan, because a condition it asks at its
// start, over an interval or over all of it reads a value no state gives,
// is left out before anything reads it: declaring it changes neither the
// answer nor the plan of any planner. A number counts as a truth value
// does: the values it is given, or anything within its bounds once it is
// given what is no number.
TEST(PlanEndTest, AnActionThatCanNeverStartChangesNoAnswerAndNoPlan) {
    const char* const shared = R"(
type T;
instance T o1, o2;
fluent boolean p;
fluent boolean g;
fluent boolean m;
fluent integer [0, 10] nk;
fluent integer [0, 3] nu;
fluent float [0.0, 5.0] nr;
action w() { duration >= 1 and duration <= 3; [end] g := true; };
action mv() { duration := 1; [end] m := true; };
action up() { duration := 1; [end] nu := nk; [end] nr := nk; };
[start] g := false;
[start] m := false;
[start] p := true;
[start] nk := 0;
[start] nu := 0;
[start] nr := 0;
goal [end] g;
)";
    const char* const bases[] = {
        "",
        "[5/2] p := false;\n[end - 5, end - 1) contains p;\n",
        "[5/2] p := false;\n(end - 9, end - 6) contains p;\n",
        "[end - 4] p;\n",
    };
    const char* const never[] = {
        "action z() { duration :in [1, 6]; [start] false; [end] m := true; };",
        "action z() { duration := 4; [start] false; [end] m := true; };",
        "action z() { duration :in [1, 6]; [start] nk == 5; [end] m := true; };",
        "action z() { duration :in [1, 6]; (start, end] nk == 5; };",
        "action z() { duration :in [1, 6]; [all] nk == 5; [end] m := true; };",
        "action z() { duration := 2; [all] nk == 5; [end] m := true; };",
        "action z() { duration :in [1, 6]; [start] not (nk == 0); [end] g := true; };",
        "action z() { duration :in [1/2, 4]; [start] 3 < nk and m; [end] p := false; };",
        // Given another fluent's value, nu and nr take anything within their
        // bounds, and no more.
        "action z() { duration :in [1, 6]; [start] nu > 3; [end] m := true; };",
        "action z() { duration := 2; (start, end] nr >= 5.5; [end] g := true; };",
        "action z() { duration :in [1, 6]; [start] nu == 1.5; [end] m := true; };",
        // With arguments, under a forall, and with a containment no planner
        // takes in an action.
        "action z(T x) { duration :in [1, 6]; [start] nk == 5; [end] m := true; };",
        "action z() { duration :in [1, 6]; forall (T x) { [all] nk == 5; }; [end] m := true; };",
        "action z() { duration :in [1, 6]; [start] false; [start, end] contains [1] m; [end] g := true; };",
    };
    const char* const planners[] = {"ftp", "ftp-sw", "ftp-dp", "tsimple", "iw", "smt"};
    for (const char* base : bases) {
        const std::string without = std::string(shared) + base;
        for (const char* planner : planners) {
            std::string plan;
            const std::string answer = testing::planner_outcome(planner, without, 8L, &plan);
            // Every plan a planner gives here validates.
            EXPECT_TRUE(answer == "plan" || answer.rfind("InternalError: Search planner", 0) == 0)
                << planner << ": " << answer << "\n" << without;
            for (const char* z : never) {
                const std::string with = without + z + "\n";
                std::string plan_with;
                EXPECT_EQ(testing::planner_outcome(planner, with, 8L, &plan_with), answer) << planner << "\n" << with;
                EXPECT_EQ(plan_with, plan) << planner << "\n" << with;
            }
        }
    }
    // The same actions with a value they read given: counted, and planned
    // with where they help.
    const char* const helped[] = {
        "[start] nk := 0;\n[3] nk := 5;\n",
        "action mk() { duration := 1; [end] nk := 5; };\n",
    };
    for (const char* given : helped) {
        const std::string text = std::string(shared) + given + "goal [end] not p;\n" +
                                 "action z() { duration := 2; [start] nk == 5; [end] p := false; };\n";
        EXPECT_EQ(testing::planner_outcome("ftp-sw", text, 8L), "plan") << text;
        EXPECT_EQ(testing::planner_outcome("smt", text, 8L), "plan") << text;
    }
    // A step's later conditions may read what a step started after it
    // writes: a1 and a2 each need the other, and both are counted.
    const std::string each_other = std::string(shared) +
                                   "fluent boolean x := false;\nfluent boolean y := false;\ngoal [end] not p;\n"
                                   "action a1() { duration := 3; [start] x := true; [end] y; [end] p := false; };\n"
                                   "action a2() { duration := 1; [start] x; [end] y := true; };\n";
    for (const char* planner : {"ftp-sw", "ftp-dp", "smt"}) {
        EXPECT_EQ(testing::planner_outcome(planner, each_other, 8L), "plan") << planner << "\n" << each_other;
    }
    // A fluent given no value at all is not read as holding none: the
    // planners still refuse the read by name.
    for (const char* condition : {"[start] not u;", "[start] nn < 3;"}) {
        const std::string text = std::string("fluent boolean u;\nfluent integer nn;\nfluent boolean g := false;\n") +
                                 "action a() { duration := 1; " + condition + " [end] g := true; };\ngoal [end] g;\n";
        for (const char* planner : planners) {
            const std::string answer = testing::planner_outcome(planner, text, 8L);
            EXPECT_EQ(answer.rfind("InvalidParameterError: The fluent ", 0), 0U) << planner << ": " << answer << "\n" << text;
        }
    }
}

}  // namespace
}  // namespace velko
