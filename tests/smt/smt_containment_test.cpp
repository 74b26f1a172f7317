// Containment windows in the SMT planner: windows of the problem with the
// abstract step of "smt-optimal", and windows open at an edge, of the
// problem and of actions. Every plan goes through the validator
// (planner_outcome), and the other planners answer alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "planner_outcome.h"

namespace velko {
namespace {

struct Case {
    const char* name;
    std::string anml;
    const char* outcome;  // "plan" or "no plan"
};

// m makes p true at its end; the window asks for p somewhere in it.
std::string with_window(const char* window, const char* length = "1") {
    return std::string("fluent boolean p; fluent boolean d;\n") +
           "action m() { duration := " + length + "; [end] p := true; [end] d := true; };\n" +
           "[start] p := false; [start] d := false;\ngoal [end] d;\n" + window + " contains p;\n";
}

// k asks for h in a window of its own; on, where given, makes h true.
std::string in_action(const char* window, const char* h_at_start = "false", bool on = true) {
    return std::string("fluent boolean h; fluent boolean d;\n") +
           (on ? "action on() { duration := 1; [end] h := true; };\n" : "") +
           "action k() { duration := 3; " + window + " contains h; [end] d := true; };\n" +
           "[start] h := " + h_at_start + "; [start] d := false;\ngoal [end] d;\n";
}

const std::string kMetric = "::(\"metric\", \"minimize-makespan\");\n";

void expect_outcomes(const Case& c, const std::vector<std::string>& planners) {
    for (const std::string& planner : planners) {
        SCOPED_TRACE(std::string(c.name) + " with " + planner + ":\n" + c.anml);
        EXPECT_EQ(testing::planner_outcome(planner, c.anml, 6), c.outcome);
    }
}

// With a metric, "smt-optimal" encodes the abstract step: a window that
// reaches past its last concrete step may be met there, and a plan complete
// within its concrete steps meets it with its last state.
TEST(SmtContainmentTest, WindowsOfTheProblemWithTheAbstractStep) {
    const Case cases[] = {
        {"within the plan", with_window("[1, 4]"), "plan"},
        {"open at its start", with_window("(1, 4]"), "plan"},
        {"open at both edges", with_window("(1, 4)"), "plan"},
        {"from the end", with_window("[end - 1, end]"), "plan"},
        {"open, from the end", with_window("(end - 1, end]"), "plan"},
        // p comes true only at 5, after the window.
        {"before p", with_window("[1, 4]", "5"), "no plan"},
        {"open before p", with_window("(1, 5)", "5"), "no plan"},
    };
    for (const Case& c : cases) {
        expect_outcomes(c, {"smt", "ftp"});
        expect_outcomes({c.name, kMetric + c.anml, c.outcome}, {"smt-optimal"});
    }
}

// A containment window of an action open at an edge: the state in force
// just after an open lower edge is in it, the one just before is not.
TEST(SmtContainmentTest, WindowsOfAnActionOpenAtAnEdge) {
    const Case cases[] = {
        {"open at its start", in_action("(start + 1, end]"), "plan"},
        {"open at its end", in_action("[start + 1, end)"), "plan"},
        {"open", in_action("(start, end)"), "plan"},
        {"h from the start", in_action("(start + 1, end]", "true"), "plan"},
        {"open at its start, h from the start", in_action("(start + 1, end]", "true", false), "plan"},
        {"h never", in_action("(start + 1, end]", "false", false), "no plan"},
    };
    for (const Case& c : cases) {
        expect_outcomes(c, {"smt", "tsimple", "iw"});
        expect_outcomes({c.name, kMetric + c.anml, c.outcome}, {"smt-optimal"});
    }
}

}  // namespace
}  // namespace velko
