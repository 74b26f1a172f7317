// Problems with a fluent that has no initial value, over the three planners
// that search over states of values and the SMT planner, whose solver would
// otherwise choose the value freely: each refuses such a problem before it
// searches, naming the fluent, instead of failing inside the search or
// planning over a value nobody gave. No value is assumed for the fluent (an
// unset boolean is not false).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "planner_outcome.h"
#include "iw/iw_planner.h"
#include "model/model_test_util.h"
#include "parsers/anml_parser.h"
#include "plans/pot_plan.h"
#include "plans/time_triggered_plan.h"
#include "smt/smt_planner.h"
#include "tp/ftp/ftp_planner.h"
#include "tsimple/tsimple_planner.h"
#include "validation/tt_validator.h"

namespace velko {
namespace {

using model::testing::error_text;

const char* const kUnsetGoal =
    "fluent boolean loaded;\n"
    "action load() { duration := 2; [end] loaded := true; };\n"
    "goal [end] loaded;\n";

std::string file_text(const std::string& name) {
    std::ifstream in(std::filesystem::path(VELKO_TEST_DATA_DIR) / "anml" / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string outcome(const std::string& planner, const std::string& problem_text) {
    return testing::planner_outcome(planner, problem_text, 7L);
}

std::string refusal(const std::string& fluent) {
    return "InvalidParameterError: The fluent " + fluent +
           " has no initial value; this planner needs one for every fluent that the problem or an action reads or "
           "writes";
}

TEST(UnsetFluentsTest, EveryPlannerNamesTheFluentWithoutInitialValue) {
    const struct {
        std::string name;
        std::string text;
        std::string answer;
    } cases[] = {
        {"goal over an unset fluent", kUnsetGoal, refusal("loaded")},
        // The same problem with the value given is planned.
        {"the value given", std::string("[start] loaded := false;\n") + kUnsetGoal, "plan"},
        // Only located(r1, l1) has a value; move reads and writes the rest.
        {"robot_move.anml", file_text("robot_move.anml"), refusal("located(r1, l2)")},
        // green, horn and loaded are only written; the goal reads loaded.
        {"ferry.anml", file_text("ferry.anml"), refusal("loaded")},
    };
    for (const auto& c : cases) {
        for (const char* planner : {"ftp", "tsimple", "iw", "smt"}) {
            EXPECT_EQ(outcome(planner, c.text), c.answer) << planner << " on " << c.name;
        }
    }
}

}  // namespace
}  // namespace velko
