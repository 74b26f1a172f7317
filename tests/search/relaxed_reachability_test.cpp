// The relaxed heuristics call a goal unreachable only where it is: a
// divisor that the state makes 0 (in a value, a condition, a goal, an
// argument, a length, nested) leaves the other values of the divisor to the
// relaxation, and a length read in a state that brings a time before the end
// ahead of a time after the start keeps what the earlier effect gives. Every
// planner and heuristic is run on each problem and every plan goes through
// the validator.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "iw/iw_planner.h"
#include "model/model_test_util.h"
#include "parsers/anml_parser.h"
#include "plans/time_triggered_plan.h"
#include "tp/ftp/ftp_planner.h"
#include "tsimple/tsimple_planner.h"
#include "validation/tt_validator.h"

namespace velko {
namespace {

// "plan" for a plan the validator accepts, "invalid plan", "no plan" or the
// error text. `config` is "ftp-H" (H an ftp-heuristic), "ftp-sw"
// (simultaneity and weak equality), "tsimple-H" (H a tsimple-heuristic) or
// "iw".
std::string outcome(const std::string& config, const std::string& text) {
    Environment env;
    Configuration& options = env.get_configuration();
    std::string answer;
    const std::string error = model::testing::error_text([&] {
        std::istringstream in(text);
        auto problem = AnmlParser(env).parse(in);
        std::shared_ptr<Plan> plan;
        if (config == "ftp-sw") {
            options.set_value("simultaneity", true);
            options.set_value("weak-equality", true);
            plan = tp::ftp::FtpPlanner(env, problem, nullptr).solve();
        } else if (config.rfind("ftp-", 0) == 0) {
            options.set_value("ftp-heuristic", std::vector<std::string>{config.substr(4)});
            plan = tp::ftp::FtpPlanner(env, problem, nullptr).solve();
        } else if (config.rfind("tsimple-", 0) == 0) {
            options.set_value("tsimple-heuristic", config.substr(8));
            plan = tsimple::TSimplePlanner(env, problem, 0, {}).solve();
        } else if (config == "iw") {
            plan = iw::IWPlanner(env, problem).solve();
        }
        if (!plan) {
            answer = "no plan";
            return;
        }
        auto timed = std::dynamic_pointer_cast<TimeTriggeredPlan>(plan);
        if (!timed) timed = std::make_shared<TimeTriggeredPlan>(plan);
        answer = TTValidator(env, problem).check_validity(timed) ? "plan" : "invalid plan";
    });
    return error.empty() ? answer : error;
}

const std::vector<std::string> kForward = {"ftp-hadd", "ftp-hff", "ftp-hmax", "ftp-hlandmarks", "ftp-blind", "ftp-sw"};
const std::vector<std::string> kClassical = {"tsimple-hadd", "tsimple-hff", "tsimple-hmax", "tsimple-hlandmarks", "iw"};

// z is 0 at the start and zs makes it 3; w is 0 and ws makes it 1.
const std::string kDivisors = R"(
fluent integer [0, 10] z;
fluent integer [0, 10] w;
fluent integer [0, 10] y;
fluent integer [0, 10] v(integer [0, 5] i);
fluent boolean f;
[start] z := 0; [start] w := 0; [start] y := 0; [start] f := false;
[start] forall (integer [0, 5] i) { v(i) := 0; };
action zs() { duration := 1; [end] z := 3; };
action ws() { duration := 1; [end] w := 1; };
)";

TEST(RelaxedReachabilityTest, ADivisorAStateMakesZeroLeavesTheOtherValues) {
    const struct {
        const char* what;
        const char* action;  // zd, done once
        const char* goal;
    } cases[] = {
        {"value", "[end] y := 9 / z; [end] f := true;", "f and y == 3"},
        {"condition", "[start] 9 / z == 3; [end] f := true;", "f"},
        {"goal", "[end] f := true;", "f and 9 / z == 3"},
        {"nested", "[end] y := (9 / z) / w; [end] f := true;", "f and y == 3"},
        {"remainder", "[end] y := 10 - (10 / z) * z; [end] f := true;", "f and y == 1"},
        {"argument", "[end] v(9 / z) := 1; [end] f := true;", "f and v(3) == 1"},
        {"length", "duration := 6 / z; [end] f := true;", "f"},
    };
    for (const auto& c : cases) {
        std::string action = c.action;
        if (action.find("duration") == std::string::npos) action = "duration := 1; " + action;
        const std::string text =
            kDivisors + "action zd() { " + action + " };\ngoal [end] " + c.goal + ";\n";
        std::vector<std::string> configs = kForward;
        configs.insert(configs.end(), kClassical.begin(), kClassical.end());
        for (const std::string& config : configs) EXPECT_EQ(outcome(config, text), "plan") << c.what << ", " << config;
    }
}

TEST(RelaxedReachabilityTest, AReadLengthMayBringAnEffectBeforeTheEndAheadOfALaterCondition) {
    // At length 10 the condition at start + 3 comes before the effect at
    // end - 4; once w makes the length 5 the effect comes first.
    const std::string head = R"(
fluent integer [0, 20] len;
fluent boolean g;
fluent boolean h;
[start] len := 10; [start] g := false; [start] h := false;
action w() { duration := 1; [end] len := 5; };
)";
    const char* actions[] = {
        "action a() { duration := len; [end - 4] g := true; [start + 3] g; [end] h := true; };",
        "action a() { duration := len; [end - 4] g := true; [start + 3] g; [start + 4] h := true; };",
    };
    for (const char* action : actions) {
        const std::string text = head + action + "\ngoal [end] h;\n";
        for (const std::string& config : kForward) EXPECT_EQ(outcome(config, text), "plan") << action << ", " << config;
    }
}

}  // namespace
}  // namespace velko
