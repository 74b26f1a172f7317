// Integer values divide as integers in the SMT planner too: a quotient of
// two integer values is the integer one, truncated toward zero, in effects,
// conditions and goals, as the simplifier makes it for every other planner;
// a quotient with a real operand stays exact. Every plan is checked by the
// validator.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "planner_outcome.h"
#include "iw/iw_planner.h"
#include "model/model_test_util.h"
#include "parsers/anml_parser.h"
#include "parsers/plan_reader.h"
#include "plans/time_triggered_plan.h"
#include "smt/smt_planner.h"
#include "tp/ftp/ftp_planner.h"
#include "tsimple/tsimple_planner.h"
#include "validation/tt_validator.h"

namespace velko {
namespace {

using model::testing::error_text;

std::string outcome(const std::string& planner, const std::string& problem_text) {
    return testing::planner_outcome(planner, problem_text, 5L);
}

TEST(IntegerDivisionTest, EveryPlannerTakesTheIntegerQuotientOfIntegerValues) {
    const struct {
        const char* start;  // the value of v at the start
        const char* body;   // statements of the action (done once) besides h
        const char* goal;   // asked with h at the end
        const char* answer;
    } cases[] = {
        {"5", "[end] v := v / 2;", "v == 2", "plan"},
        {"5", "[end] v := v / 2;", "v * 2 == 5", "no plan"},
        {"5", "[end] v := v * 6 / 4 * 2;", "v == 14", "plan"},
        {"5", "[end] v := v * 6 / 4 * 2;", "v == 15", "no plan"},
        // Toward zero, not down, for either sign.
        {"-7", "[end] v := v / 2;", "v == -3", "plan"},
        {"-7", "[end] v := v / 2;", "v == -4", "no plan"},
        {"-7", "[end] v := v / -2;", "v == 3", "plan"},
        {"7", "[end] v := (v + k) / 4;", "v == 0", "plan"},
        // Conditions, a constant and a quotient divided again (a quotient of
        // integers is an integer, truncated again).
        {"-7", "[start] v / 2 == -3; [start] k / 2 == -4; [start] (v + k) / -4 == 4; [start] v / 2 / 2 == -1;",
         "v / 3 == -2", "plan"},
        {"-7", "[start] v / 2 == -3.5;", "true", "no plan"},
        {"-7", "[start] v / 2 / 2 == -1.5;", "true", "no plan"},
        {"15", "[end] v := v / 2 / 2;", "v == 3", "plan"},
        {"15", "[end] v := (v / 2 - 1) / 2 / 2 * 2;", "v == 2", "plan"},
        {"15", "[end] r := v / 2 / 2;", "r == 3", "plan"},
        {"5", "", "v / 2 == 2 and v / 2 < 2.5", "plan"},
        // A real operand divides exactly.
        {"5", "[end] r := v / 2 + v / 2.0 + v * 1.5 / 2;", "r == 8.25", "plan"},
        {"5", "[end] r := v / 2;", "r == 2.5", "no plan"},
        // A real operand, even a neutral one, makes the value real.
        {"15", "[end] r := v * 1.0 / 2 + (v + 0.0) / 4 + v * 1.0 * 2 / 4;", "r == 18.75", "plan"},
        {"15", "[end] v := v * 2 / 4; [end] r := v * 2.0 / 4;", "v == 7 and r == 7.5", "plan"},
    };
    for (const auto& c : cases) {
        std::ostringstream text;
        text << "fluent integer [-100, 100] v;\nfluent float [-100, 100] r;\nfluent boolean h;\n"
             << "constant integer k := -9;\n"
             << "[start] v := " << c.start << ";\n[start] r := 0;\n[start] h := false;\n"
             << "action a() { duration := 1; [start] not h; " << c.body << " [end] h := true; };\n"
             << "goal [end] h and " << c.goal << ";\n";
        for (const char* planner : {"ftp", "tsimple", "iw", "smt"}) {
            EXPECT_EQ(outcome(planner, text.str()), c.answer) << planner << " on\n" << text.str();
        }
    }
}

// The answer of every planner on a problem of at most two steps, and the
// validator's verdict on `plan`, which must be valid exactly when the
// answer is "plan".
void expect_everywhere(const std::string& text, const char* plan, const std::string& answer) {
    for (const char* planner : {"ftp", "tsimple", "iw", "smt"}) {
        // Each step takes the solver a step for its start and one for its
        // end.
        EXPECT_EQ(testing::planner_outcome(planner, text, 8L), answer) << planner << " on\n" << text;
    }
    Environment env;
    std::istringstream in(text);
    auto problem = AnmlParser(env).parse(in);
    std::istringstream plan_text(plan);
    auto steps = TTPParser(env, problem).parse(plan_text);
    EXPECT_EQ(TTValidator(env, problem).check_validity(steps), answer == "plan") << plan << "on\n" << text;
}

// A constant whose value reads another holds that value as its own kind
// holds it: a real takes the integer 7 as 7, so half of it is 7/2 in a
// value and in a length; an integer holds the quotient -7 / 2 as -3.
TEST(IntegerDivisionTest, ConstantsReadFromConstantsDivideByTheirOwnKind) {
    const std::string head = "constant integer j := 7;\nconstant float k := j;\nconstant integer h := j / 2;\n"
                             "constant integer n := -j / 2;\nfluent float x;\nfluent boolean done;\n"
                             "[start] x := k / 2; [start] done := false;\n";
    const struct {
        const char* action;
        const char* goal;
        const char* plan;
        const char* answer;
    } cases[] = {
        {"duration := k / 2 - h; [start] x == 3.5;", "x == 3.5 and h == 3 and n == -3", "0: a() [1/2]\n", "plan"},
        {"duration := k / 2 - h;", "x == 3", "0: a() [1/2]\n", "no plan"},
        {"duration := k / 2 - h;", "n == -4", "0: a() [1/2]\n", "no plan"},
        {"duration := h - n - 5;", "true", "0: a() [1]\n", "plan"},
    };
    for (const auto& c : cases) {
        const std::string text = head + "action a() { " + c.action + " [end] done := true; };\ngoal [end] done and " +
                                 c.goal + ";\n";
        expect_everywhere(text, c.plan, c.answer);
    }
}

// A value is stored as the integer it is, so the quotient of the next step
// divides integers again: 15, 7, 3; 29, 14, then 4 divided by k = 3; -8,
// -4, -2 by (v - 1) / 2. The plans of the validator's column are those
// steps one after another; exact division would reach what the goals of the
// "no plan" rows ask.
TEST(IntegerDivisionTest, AQuotientStoredIsDividedAsAnIntegerAtTheNextStep) {
    const struct {
        const char* start;  // the value of v at the start
        const char* half;   // the effect of half()
        const char* third;  // the effect of third()
        const char* goal;
        const char* plan;  // for the validator
        const char* answer;
    } cases[] = {
        {"15", "v := v / 2", "v := v", "v == 3", "0: half() [1]\n1.01: half() [1]\n", "plan"},
        {"15", "v := v / 2", "v := v", "v * 2 == 7", "0: half() [1]\n1.01: half() [1]\n", "no plan"},
        {"29", "v := v / 2", "v := v / k", "v == 4", "0: half() [1]\n1.01: third() [1]\n", "plan"},
        {"29", "v := v / 2", "v := v / k", "v * 3 == 14", "0: half() [1]\n1.01: third() [1]\n", "no plan"},
        {"-8", "v := (v - 1) / 2", "v := v", "v == -2", "0: half() [1]\n1.01: half() [1]\n", "plan"},
        {"-8", "v := (v - 1) / 2", "v := v", "v * 2 == -5", "0: half() [1]\n1.01: half() [1]\n", "no plan"},
    };
    for (const auto& c : cases) {
        std::ostringstream text;
        // Two steps at most, so that every search ends.
        text << "fluent integer [-100, 100] v;\nfluent integer [0, 2] n;\n"
             << "constant integer k := 3;\n"
             << "[start] v := " << c.start << ";\n[start] n := 0;\n"
             << "action half() { duration := 1; [start] n < 2; [start] n := n + 1; [end] " << c.half << "; };\n"
             << "action third() { duration := 1; [start] n < 2; [start] n := n + 1; [end] " << c.third
             << "; };\n"
             << "goal [end] " << c.goal << ";\n";
        expect_everywhere(text.str(), c.plan, c.answer);
    }
}

// A real fluent or constant holds a real however its value was written (a
// whole number, an integer fluent): dividing it is exact, as the SMT planner
// divides it, and the same value written as 15 or as 15.0 is the same
// state. The integer chain beside it still truncates.
TEST(IntegerDivisionTest, ARealValueWrittenAsAWholeNumberDividesExactly) {
    const struct {
        const char* start;  // start values of r and v
        const char* half;   // the effect of half()
        const char* other;  // the effect of other()
        const char* goal;
        const char* plan;  // for the validator
        const char* answer;
    } cases[] = {
        {"r := 15; v := 0", "r := r / 2", "r := r", "r == 3.75", "0: half() [1]\n1.01: half() [1]\n", "plan"},
        {"r := 15; v := 0", "r := r / 2", "r := r", "r == 3", "0: half() [1]\n1.01: half() [1]\n", "no plan"},
        {"r := 15.0; v := 0", "r := r / 2", "r := r", "r == 3.75", "0: half() [1]\n1.01: half() [1]\n", "plan"},
        {"r := 15.0; v := 0", "r := r / 2", "r := r", "r == 3", "0: half() [1]\n1.01: half() [1]\n", "no plan"},
        // The start value read from an integer fluent.
        {"v := 15; r := v", "r := r / 2", "r := r", "r == 3.75", "0: half() [1]\n1.01: half() [1]\n", "plan"},
        // A value assigned from an integer fluent, then halved.
        {"r := 0; v := 15", "r := r / 2", "r := v", "r == 7.5", "0: other() [1]\n1.01: half() [1]\n", "plan"},
        {"r := 0; v := 15", "r := r / 2", "r := v", "r == 7", "0: other() [1]\n1.01: half() [1]\n", "no plan"},
        {"r := 0; v := 15", "r := r / 2", "r := v * 3 / 2", "r == 11", "0: other() [1]\n1.01: half() [1]\n",
         "plan"},
        // A real constant given a whole number, in a value and a condition.
        {"r := 0; v := 0", "r := c / 2", "r := r", "r == 7.5 and c / 2 > 7", "0: half() [1]\n", "plan"},
        {"r := 0; v := 0", "r := c / 2", "r := r", "r == 7", "0: half() [1]\n", "no plan"},
        {"r := 0; v := 0", "r := r + c / 4", "r := r", "r == 7.5", "0: half() [1]\n1.01: half() [1]\n", "plan"},
        // A real fluent no action writes, folded before the search.
        {"r := 15; v := 0", "r := r / 2", "r := r", "r == s / 4 and s / 2 > 7",
         "0: half() [1]\n1.01: half() [1]\n", "plan"},
        {"r := 15; v := 0", "r := r / 2", "r := r", "r == 3 and s / 2 > 7", "0: half() [1]\n1.01: half() [1]\n",
         "no plan"},
        // An action reading its own start value later (the search planners
        // judge such a condition against the action's own effects first).
        {"r := 3; v := 0", "r := r / 2", "v := v; [start] r := k; [end] r / 2 == 1.5", "n == 1 and r == 3",
         "0: other() [1]\n", "plan"},
        {"r := 3; v := 0", "r := r / 2", "v := v; [start] r := k; [end] r / 2 == 1", "n == 1 and r == 3",
         "0: other() [1]\n", "no plan"},
        // Integers still truncate, a real among them divides exactly.
        {"r := 0; v := 15", "v := v / 2", "r := v / 2", "v == 3", "0: half() [1]\n1.01: half() [1]\n", "plan"},
        {"r := 0; v := 15", "v := v / 2", "r := v / 2", "r == 3", "0: half() [1]\n1.01: other() [1]\n",
         "plan"},
        {"r := 0; v := 15", "v := v / k", "r := v / c", "r == 1", "0: other() [1]\n", "plan"},
    };
    for (const auto& c : cases) {
        std::ostringstream text;
        // Two steps at most, so that every search ends.
        text << "fluent float [-100, 100] r;\nfluent integer [-100, 100] v;\nfluent integer [0, 2] n;\n"
             << "fluent float s;\n[start] s := 15;\nconstant integer k := 3;\nconstant float c := 15;\n";
        std::string starts = c.start;
        for (std::size_t at = 0; at != std::string::npos;) {
            const std::size_t end = starts.find("; ", at);
            text << "[start] " << starts.substr(at, end == std::string::npos ? end : end - at) << ";\n";
            at = end == std::string::npos ? end : end + 2;
        }
        text << "[start] n := 0;\n"
             << "action half() { duration := 1; [start] n < 2; [start] n := n + 1; [end] " << c.half << "; };\n"
             << "action other() { duration := 1; [start] n < 2; [start] n := n + 1; [end] " << c.other
             << "; };\n"
             << "goal [end] " << c.goal << ";\n";
        expect_everywhere(text.str(), c.plan, c.answer);
    }
}

}  // namespace
}  // namespace velko
