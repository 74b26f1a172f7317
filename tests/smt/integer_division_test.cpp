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
        // Conditions, a constant and a quotient divided again (a quotient is
        // a rational value, which divides exactly).
        {"-7", "[start] v / 2 == -3; [start] k / 2 == -4; [start] (v + k) / -4 == 4; [start] v / 2 / 2 == -1.5;",
         "v / 3 == -2", "plan"},
        {"-7", "[start] v / 2 == -3.5;", "true", "no plan"},
        {"5", "", "v / 2 == 2 and v / 2 < 2.5", "plan"},
        // A real operand divides exactly.
        {"5", "[end] r := v / 2 + v / 2.0 + v * 1.5 / 2;", "r == 8.25", "plan"},
        {"5", "[end] r := v / 2;", "r == 2.5", "no plan"},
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

}  // namespace
}  // namespace velko
