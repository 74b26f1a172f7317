// Statements of an action written without a time: each is the same
// statement at the action's start, in every planner, the validator and the
// writers, beside every kind of length. Every plan is checked by the
// validator.
#include <algorithm>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/action.h"
#include "model/anml_printer.h"
#include "model/environment.h"
#include "model/problem.h"
#include "parsers/anml_parser.h"
#include "parsers/plan_reader.h"
#include "pddl/pddl_printer.h"
#include "planner_outcome.h"
#include "validation/tt_validator.h"

namespace velko {
namespace {

using Problem = std::shared_ptr<model::ProblemInstanceImpl>;

// Every configuration of every planner the table runs.
const std::vector<std::string> kPlanners = {"ftp", "ftp-sw", "ftp-dp", "tsimple", "iw", "smt"};

const char* const kBase = R"(
type T;
instance T o1, o2;
fluent boolean g;
fluent boolean h;
fluent boolean p;
fluent boolean q;
fluent float [0, 5] n;
fluent boolean f(T x);
action mk() { duration := 1; [end] p := true; };
[start] g := false;
[start] h := false;
[start] p := false;
[start] q := false;
[start] n := 0;
[start] forall(T x) { f(x) := false; };
goal [end] g;
)";

// A form written without a time, and what the goal asks of it. The
// condition needs mk() first: read nowhere, a plan of a() alone is one the
// validator rejects.
struct Form {
    const char* name;
    const char* untimed;
    const char* at_start;
    const char* goal;
};

const Form kForms[] = {
    {"effect", "h := true;", "[start] h := true;", "goal [end] h;"},
    {"condition", "p;", "[start] p;", ""},
    {"number", "n := n + 1;", "[start] n := n + 1;", "goal [end] n == 1;"},
    {"forall", "forall(T x) { f(x) := true; };", "forall(T x) { [start] f(x) := true; };",
     "goal [end] f(o1) and f(o2);"},
};

// A length, and an inner time beside it with what the goal asks of it.
struct Length {
    const char* name;
    const char* statements;
    const char* goal;
};

const Length kLengths[] = {
    {"fixed", "duration := 2;", ""},
    {"uncertain", "duration :in [1, 2];", ""},
    {"flexible", "duration >= 1 and duration <= 3;", ""},
    {"inner times", "duration := 2; [start + 1] q := true;", "goal [end] q;"},
};

std::string problem_text(const Form& form, const Length& length, bool untimed) {
    return std::string(kBase) + "action a() { " + length.statements + " " + (untimed ? form.untimed : form.at_start) +
           " [end] g := true; };\n" + form.goal + "\n" + length.goal + "\n";
}

Problem read(Environment& env, const std::string& text) {
    std::istringstream in(text);
    return AnmlParser(env).parse(in);
}

// Sorted: an action holds its statements as a set, in the order their
// nodes were made, which depends on what was read first.
std::string statements_of(const Problem& problem, const std::string& action) {
    std::vector<std::string> lines;
    for (Node* e : problem->actions().at(action)->expressions()) {
        std::ostringstream os;
        os << print_expression{e};
        lines.push_back(os.str());
    }
    std::sort(lines.begin(), lines.end());
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

// Runs `check` on the text of each form beside each length.
void for_each_form_and_length(const std::function<void(const Form&, const Length&, const std::string&)>& check) {
    for (const Form& form : kForms) {
        for (const Length& length : kLengths) {
            const std::string text = problem_text(form, length, true);
            SCOPED_TRACE(std::string(form.name) + " beside a " + length.name + " length\n" + text);
            check(form, length, text);
        }
    }
}

TEST(UntimedStatementsTest, EveryPlannerReadsAnUntimedStatementAtTheStartBesideEveryLength) {
    for_each_form_and_length([](const Form& form, const Length& length, const std::string& text) {
        // The model holds the statement at the start, as written so.
        Environment env;
        Environment timed_env;
        const Problem problem = read(env, text);
        EXPECT_EQ(statements_of(problem, "a"), statements_of(read(timed_env, problem_text(form, length, false)), "a"));
        for (const std::string& planner : kPlanners) {
            std::string plan;
            EXPECT_EQ(testing::planner_outcome(planner, text, 12L, &plan), "plan") << planner;
            // The condition is met by a step before a()'s start.
            if (std::string(form.name) == "condition") {
                EXPECT_NE(plan.find("mk()"), std::string::npos) << planner << "\n" << plan;
            }
        }
    });
}

// The validator's verdict on a plan text.
bool validator_accepts(const std::string& problem_text, const std::string& plan_text) {
    Environment env;
    Problem problem = read(env, problem_text);
    std::istringstream plan_in(plan_text);
    return TTValidator(env, problem).check_validity(TTPParser(env, problem).parse(plan_in));
}

// Two writes of one fluent at the start are two writes at one instant
// however they are written: no step of a() is valid, and b() reaches the
// goal. The forward planner refuses two values at one instant by name.
TEST(UntimedStatementsTest, AnUntimedWriteBesideAnotherAtTheStartMakesNoStep) {
    const std::string refused =
        "InternalError: Found two contradicting effects of the same action at the same time: in action a";
    const struct {
        const char* statements;
        const char* length;
        std::string ftp;
    } cases[] = {
        {"h := false; [start] h := true;", "2", refused},
        {"h := true; h := false;", "2", refused},
        {"h := false; [end - 1] h := false;", "1", "plan"},
    };
    for (const auto& c : cases) {
        const std::string text = std::string("fluent boolean g;\nfluent boolean h;\n") + "action a() { duration := " +
                                 c.length + "; " + c.statements + " [end] g := true; };\n" +
                                 "action b() { duration := 3; [end] g := true; };\n" +
                                 "[start] g := false;\n[start] h := false;\ngoal [end] g;\n";
        SCOPED_TRACE(text);
        EXPECT_FALSE(validator_accepts(text, std::string("0: a() [") + c.length + "]\n"));
        EXPECT_TRUE(validator_accepts(text, "0: b() [3]\n"));
        for (const std::string& planner : kPlanners) {
            std::string plan;
            const std::string outcome = testing::planner_outcome(planner, text, 12L, &plan);
            EXPECT_EQ(outcome, planner.rfind("ftp", 0) == 0 ? c.ftp : "plan") << planner;
            if (outcome == "plan") {
                EXPECT_EQ(plan, "0: b() [3]\n") << planner;
            }
        }
    }
}

// SMT reads an untimed condition where a condition at the start is read:
// before the effects of the step's start and of the steps ending there. At
// a horizon too short for a plan it finds none, as for the condition
// written at the start, and never one the validator rejects.
TEST(UntimedStatementsTest, SmtReadsAnUntimedConditionBeforeTheEffectsAtTheStart) {
    const std::string base = "fluent boolean g;\nfluent boolean h;\nfluent integer [0, 3] n;\n"
                             "[start] g := false;\n[start] h := false;\n[start] n := 0;\ngoal [end] g;\n";
    const struct {
        const char* untimed;
        const char* at_start;
        // The answer at horizon 6; at 12 there is a plan.
        const char* at_six;
    } cases[] = {
        {"action a() { duration := 2; not h; [start] h := true; [end] g := true; };",
         "action a() { duration := 2; [start] not h; [start] h := true; [end] g := true; };", "plan"},
        {"action a() { duration := 2; n == 0; [start] n := 1; [end] g := true; };",
         "action a() { duration := 2; [start] n == 0; [start] n := 1; [end] g := true; };", "plan"},
        // b's end at 1 writes h: a condition at 1 reads the state before it.
        {"action a() { duration := 2; h; [end] g := true; };\n"
         "action b() { duration := 1; [end] h := true; };",
         "action a() { duration := 2; [start] h; [end] g := true; };\n"
         "action b() { duration := 1; [end] h := true; };",
         "no plan"},
        {"action u() { duration :in [1, 2]; h; [end] g := true; };\n"
         "action s() { duration := 1; [end] h := true; };",
         "action u() { duration :in [1, 2]; [start] h; [end] g := true; };\n"
         "action s() { duration := 1; [end] h := true; };",
         "no plan"},
    };
    for (const auto& c : cases) {
        const std::string text = base + c.untimed + "\n";
        const std::string twin = base + c.at_start + "\n";
        SCOPED_TRACE(text);
        for (const char* planner : {"smt", "smt-optimal"}) {
            for (const long horizon : {6L, 12L}) {
                const std::string outcome = testing::planner_outcome(planner, text, horizon);
                EXPECT_EQ(outcome, horizon == 6L ? c.at_six : "plan") << planner << " " << horizon;
                EXPECT_EQ(outcome, testing::planner_outcome(planner, twin, horizon)) << planner << " " << horizon;
            }
        }
        for (const std::string& planner : kPlanners) {
            EXPECT_EQ(testing::planner_outcome(planner, text, 12L), "plan") << planner;
        }
    }
    // The plan SMT returned, reading h after b's end at 1.
    EXPECT_FALSE(validator_accepts(base + cases[2].untimed + "\n", "0: b() [1]\n1: a() [2]\n"));
    EXPECT_FALSE(validator_accepts(base + cases[3].untimed + "\n", "0: s() [1]\n1: u()\n"));
}

// Every configuration of the forward planner and the others, for the
// statements that read the length.
const std::vector<std::string> kEveryConfiguration = {
    "ftp-hadd", "ftp-hff", "ftp-hmax", "ftp-hlandmarks", "ftp-hsize", "ftp-blind", "ftp-sw", "ftp-dp",
    "ftp-swdp", "tsimple", "iw",        "smt"};

// A statement other than a bound that reads `duration` is a condition or an
// effect, timed at the start when written without a time, and reads the
// step's length: where that is one number every planner plans it; where it
// is not, a planner that cannot read it refuses it by name. Never "no plan".
TEST(UntimedStatementsTest, AStatementThatReadsTheLengthIsAConditionOrAnEffect) {
    const std::string base =
        "type T;\ninstance T o1, o2;\nconstant integer two := 2;\nconstant integer half(T x);\nhalf(o1) := 1;\n"
        "half(o2) := 1;\nfluent boolean g;\nfluent boolean h;\n"
        "fluent boolean q;\nfluent float [0, 5] xv;\nfluent integer [0, 5] k;\nfluent boolean f(T x);\n"
        "[start] g := false;\n[start] h := false;\n[start] q := false;\n[start] xv := 0;\n[start] k := 3;\n"
        "[start] forall(T x) { f(x) := false; };\n";
    const std::string uncertain =
        "InternalError: FTP planner does not support a statement that reads an uncertain duration: in action a: ";
    const std::string uncertain_search =
        "InternalError: Search planner does not support a statement that reads an uncertain duration: in action a: ";
    const std::string flexible = "InternalError: FTP planner does not support a statement that reads a duration "
                                 "that is not one fixed number: in action a: ";
    // Named as the ground step the search meets.
    const std::string flexible_search = "InternalError: Search planner does not support a statement that reads a "
                                        "duration that is not one fixed number: in action a(): ";
    const struct {
        const char* statements;
        const char* goal;
        // The plan the validator judges; the answer of the forward planner,
        // of tsimple and IW, and of SMT ("plan" or a refusal).
        const char* plan;
        std::string ftp;
        std::string search;
        std::string smt;
    } cases[] = {
        {"duration := 2; xv := duration;", "[end] xv == 2", "0: a() [2]", "plan", "plan", "plan"},
        {"duration := 2; [start] xv := duration;", "[end] xv == 2", "0: a() [2]", "plan", "plan", "plan"},
        {"duration := 2; xv := duration + 2;", "[end] xv == 4", "0: a() [2]", "plan", "plan", "plan"},
        {"duration := 2; h := duration > 1;", "[end] h", "0: a() [2]", "plan", "plan", "plan"},
        {"duration := 2; [start] h := duration > 1;", "[end] h", "0: a() [2]", "plan", "plan", "plan"},
        {"duration := 2; [start] k > duration;", "", "0: a() [2]", "plan", "plan", "plan"},
        // A fluent compared with the length is no bound, untimed too.
        {"duration := 2; k > duration;", "", "0: a() [2]", "plan", "plan", "plan"},
        {"duration := 2; [end] xv := duration / 4;", "[end] xv == 1/2", "0: a() [2]", "plan", "plan", "plan"},
        {"duration :in [2, 2]; xv := duration;", "[end] xv == 2", "0: a() [2]", "plan", "plan", "plan"},
        {"duration := two; xv := duration;", "[end] xv == 2", "0: a() [2]", "plan", "plan", "plan"},
        {"duration := half(o1) + half(o2); xv := duration;", "[end] xv == 2", "0: a() [2]", "plan", "plan",
         "plan"},
        {"duration := 2; forall(T x) { f(x) := true; [start + duration / 2] not q; };", "[end] f(o1) and f(o2)",
         "0: a() [2]", "plan", "plan", "plan"},
        {"duration :in [1, 3]; xv := duration;", "[end] xv >= 1", "0: a()",
         uncertain + "[start] (xv := duration)", uncertain_search + "[start] (xv := duration)", "plan"},
        {"duration >= 1 and duration <= 3; xv := duration;", "[end] xv == 2", "0: a() [2]",
         flexible + "[start] (xv := duration)", flexible_search + "[start] (xv := duration)", "plan"},
        // A comparison of the length with a fluent at a time is a condition
        // on it, no bound any planner but SMT reads.
        {"duration >= 1 and duration <= 3; [start] k > duration;", "", "0: a() [1]", flexible + "[start] (k > duration)",
         flexible_search + "[start] (k > duration)", "plan"},
        {"duration >= 1 and duration <= 3; k > duration;", "", "0: a() [1]", flexible + "[start] (k > duration)",
         flexible_search + "[start] (k > duration)", "plan"},
        {"duration >= 1 and duration <= 3; [start] h := duration > 1;", "[end] h", "0: a() [2]",
         flexible + "[start] (h := (duration > 1))", flexible_search + "[start] (h := (duration > 1))", "plan"},
    };
    const auto check = [&](const std::string& text, const std::string& plan, const std::string& ftp,
                           const std::string& search, const std::string& smt) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(validator_accepts(text, plan + "\n"));
        for (const std::string& planner : kEveryConfiguration) {
            const std::string& expected = planner.rfind("ftp", 0) == 0 ? ftp : planner == "smt" ? smt : search;
            EXPECT_EQ(testing::planner_outcome(planner, text, 8L), expected) << planner;
        }
    };
    // A length read in a state is no one number the planners know.
    check(base + "fluent integer [0, 5] len;\n[start] len := 1;\n"
                 "action s() { duration := 1; [end] len := 2; };\n"
                 "action a() { duration := len; xv := duration; [end] g := true; };\n"
                 "goal [end] g;\ngoal [end] xv == 2;\n",
          "0: s() [1]\n2: a() [2]", flexible + "[start] (xv := duration)", flexible_search + "[start] (xv := duration)",
          "plan");
    // A length that reads a constant through a parameter is one number
    // per ground step.
    check(base + "constant integer len(T x);\nlen(o1) := 2;\nlen(o2) := 3;\n"
                 "action a(T x) { duration := len(x); xv := duration; [end] g := true; };\n"
                 "goal [end] g;\ngoal [end] xv == 2;\n",
          "0: a(o1) [2]", "plan", "plan", "plan");
    for (const auto& c : cases) {
        const std::string text = base + "action a() { " + c.statements + " [end] g := true; };\ngoal [end] g;\n" +
                                 (*c.goal != '\0' ? std::string("goal ") + c.goal + ";\n" : std::string());
        check(text, c.plan, c.ftp, c.search, c.smt);
        SCOPED_TRACE(text);
        // The printed problem reads back to itself: the planners read the
        // length as its number in their own copy only.
        Environment env;
        const Problem problem = read(env, text);
        std::ostringstream printed;
        printed << problem;
        EXPECT_NE(printed.str().find("duration"), std::string::npos);
        Environment again;
        const Problem back = read(again, printed.str());
        std::ostringstream reprinted;
        reprinted << back;
        EXPECT_EQ(reprinted.str(), printed.str());
        EXPECT_EQ(statements_of(back, "a"), statements_of(problem, "a"));
    }
}

// An untimed statement that reads the length is the same statement at the
// start; a bound stays untimed, and a forall's body is timed statement by
// statement.
TEST(UntimedStatementsTest, OnlyABoundOnTheLengthStaysUntimed) {
    const struct {
        const char* untimed;
        const char* at_start;
    } cases[] = {
        {"duration := 2; xv := duration;", "duration := 2; [start] xv := duration;"},
        {"duration := 2; xv := duration + 2;", "duration := 2; [start] xv := duration + 2;"},
        {"duration >= 1 and duration <= 3; h := duration > 1;",
         "duration >= 1 and duration <= 3; [start] h := duration > 1;"},
        {"duration :in [1, 3]; xv > duration + 1;", "duration :in [1, 3]; [start] xv > duration + 1;"},
        // A comparison of the length itself with a value bounds it, on
        // either side.
        {"3 > duration; xv > 1;", "3 > duration; [start] xv > 1;"},
        {"duration := 2; forall(T x) { f(x) := true; [start + duration / 2] not q; };",
         "duration := 2; forall(T x) { [start] f(x) := true; [start + duration / 2] not q; };"},
    };
    const std::string base = "type T;\ninstance T o1;\nfluent boolean h;\nfluent boolean q;\n"
                             "fluent float xv;\nfluent boolean f(T x);\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.untimed);
        Environment env;
        Environment timed_env;
        EXPECT_EQ(statements_of(read(env, base + "action a() { " + c.untimed + " };\n"), "a"),
                  statements_of(read(timed_env, base + "action a() { " + c.at_start + " };\n"), "a"));
    }
}

TEST(UntimedStatementsTest, TheWritersWriteAnUntimedStatementAtTheStart) {
    for_each_form_and_length([](const Form&, const Length& length, const std::string& text) {
        Environment env;
        const Problem problem = read(env, text);
        // The ANML text reads back to the same problem.
        std::ostringstream printed;
        printed << problem;
        Environment again;
        const Problem back = read(again, printed.str());
        std::ostringstream reprinted;
        reprinted << back;
        EXPECT_EQ(reprinted.str(), printed.str());
        EXPECT_EQ(statements_of(back, "a"), statements_of(problem, "a"));
        // PDDL has no untimed statement: it is written at the start (and
        // has no length but a fixed one).
        if (std::string(length.name) == "uncertain" || std::string(length.name) == "flexible") return;
        std::ostringstream domain;
        EXPECT_NO_THROW(PddlPrinter(problem, "d", "p").print_domain(domain));
        EXPECT_NE(domain.str().find("(at start "), std::string::npos) << domain.str();
    });
}

}  // namespace
}  // namespace velko
