// Start values given by foralls nested in foralls, timed or not, at any
// depth: every planner and the validator read them as the start values they
// are, a condition or a length that reads one included, and the writers
// write the problem as they write the same values given by one forall.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ltl/ltl_encoder.h"
#include "model/environment.h"
#include "parsers/anml_parser.h"
#include "parsers/plan_reader.h"
#include "pddl/pddl_printer.h"
#include "planner_outcome.h"
#include "validation/tt_validator.h"

namespace velko {
namespace {

const char* const kHead =
    "type T; type U; type W;\n"
    "instance T t1, t2; instance U u1, u2; instance W w1;\n"
    "fluent integer m(T t, U u);\n"
    "fluent integer n(T t, U u, W w);\n"
    "fluent boolean done;\n"
    "[start] done := false;\n"
    "action a() { duration := m(t2, u1); [start] m(t2, u1) == 1; [end] done := true; };\n";

struct Row {
    const char* what;
    std::string start_values;
};

const std::vector<Row>& rows() {
    static const std::vector<Row> all = {
        {"timed outside", "[start] forall (T t) { forall (U u) { m(t, u) := 1; }; };"},
        {"at 0 outside", "[0] forall (T t) { forall (U u) { m(t, u) := 1; }; };"},
        {"untimed", "forall (T t) { forall (U u) { m(t, u) := 1; }; };"},
        {"timed inside", "forall (T t) { [start] forall (U u) { m(t, u) := 1; }; };"},
        {"bodies timed", "forall (T t) { forall (U u) { [start] m(t, u) := 1; }; };"},
        {"two bound outside, one inside", "[start] forall (T t, U u) { forall (W w) { n(t, u, w) := 0; }; };\n"
                                          "forall (U u) { forall (T t) { [0] m(t, u) := 1; }; };"},
        {"three levels, reading the values before", "[start] forall (T t) { forall (U u) { m(t, u) := 1; }; };\n"
                         "forall (T t) { forall (U u) { forall (W w) { [start] n(t, u, w) := m(t, u) - 1; }; }; };"},
    };
    return all;
}

std::string problem_text(const Row& row, const std::string& goal) {
    return std::string(kHead) + row.start_values + "\n" + goal + "\n";
}

TEST(ForallStartValues, EveryPlannerAndTheValidatorReadNestedForalls) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.what);
        // The length and the start condition read m(t2, u1), the goal m(t1, u2).
        const std::string solvable = problem_text(row, "goal [end] done and m(t1, u2) == 1;");
        const std::string unsolvable = problem_text(row, "goal [end] done and m(t1, u2) == 2;");
        for (const char* planner : {"ftp", "tsimple", "iw", "smt"}) {
            EXPECT_EQ(testing::planner_outcome(planner, solvable, 6L), "plan") << planner << " on\n" << solvable;
            EXPECT_EQ(testing::planner_outcome(planner, unsolvable, 6L), "no plan") << planner << " on\n" << unsolvable;
        }
        for (const auto& [text, valid] : {std::pair{solvable, true}, std::pair{unsolvable, false}}) {
            Environment env;
            std::istringstream in(text);
            auto problem = AnmlParser(env).parse(in);
            std::istringstream plan_text("0: a() [1]\n");
            auto plan = TTPParser(env, problem).parse(plan_text);
            EXPECT_EQ(TTValidator(env, problem).check_validity(plan), valid) << text;
        }
    }
}

// The PDDL and SMV texts of nested foralls are those of one forall over
// every bound parameter.
TEST(ForallStartValues, WritersWriteNestedForallsAsOne) {
    const std::string head =
        "type T; type U;\ninstance T t1, t2; instance U u1, u2;\nfluent boolean m(T t, U u);\n"
        "fluent boolean done;\n[start] done := false;\n"
        "action a() { duration := 1; [start] m(t2, u1); [end] done := true; };\n"
        "goal [end] done and m(t1, u2);\n";
    auto written = [&](const std::string& start_values) {
        Environment env;
        std::istringstream in(head + start_values);
        auto problem = AnmlParser(env).parse(in);
        PddlPrinter printer(problem, "d", "p");
        std::ostringstream out;
        printer.print_domain(out);
        printer.print_problem(out);
        ltl::LtlEncoder(env, problem).print_smv_planning_model(out);
        return out.str();
    };
    const std::string one = written("[start] forall (T t, U u) { m(t, u) := true; };");
    for (const char* nested : {"[start] forall (T t) { forall (U u) { m(t, u) := true; }; };",
                               "forall (T t) { [start] forall (U u) { m(t, u) := true; }; };"}) {
        EXPECT_EQ(written(nested), one) << nested;
    }
}

}  // namespace
}  // namespace velko
