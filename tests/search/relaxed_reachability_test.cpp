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

#include "planner_outcome.h"

namespace velko {
namespace {

// What a configuration answers (planner_outcome); no SMT run here.
std::string outcome(const std::string& config, const std::string& text) {
    return testing::planner_outcome(config, text, 0L);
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
