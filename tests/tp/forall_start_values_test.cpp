// Start values given by foralls nested in foralls, timed or not, at any
// depth, also where a body repeats its forall's time: every planner and the
// validator read them as the start values they are, a condition or a length
// that reads one included, and the writers write the problem as they write
// the same values given by one forall. A body timed otherwise is refused.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ltl/ltl_encoder.h"
#include "model/environment.h"
#include "model/model_factory.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/parameter.h"
#include "model/problem.h"
#include "model/user_type.h"
#include "parsers/anml_parser.h"
#include "parsers/plan_reader.h"
#include "pddl/pddl_printer.h"
#include "planner_outcome.h"
#include "validation/tt_validator.h"

namespace velko {
namespace {

// The declarations take up seven lines, a count on which the line numbers in the refusals below
// rest. Action a reads m(t2, u1) both as its length and in its start condition, so it can run only
// if a row's foralls have really given that value: with 1 the step lasts 1 and its condition 1 ==
// 1 holds. Nothing in a writes m, so the start values stay for the goal to read.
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

// Each row gives m the value 1 for every pair of T and U, so one pair of goals and one plan serve
// them all. Rows that also set n bind a third parameter; the one that reads m computes 1 - 1 = 0
// and needs the values of the forall before it. The table is built at the first call and kept, so
// the returned reference stays valid.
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
        // A body may repeat the time of the forall that holds it.
        {"bodies timed as the forall", "[start] forall (T t) { forall (U u) { [start] m(t, u) := 1; }; };"},
        {"inner forall timed as the outer", "[start] forall (T t) { [start] forall (U u) { m(t, u) := 1; }; };"},
        {"at 0 outside, at the start inside", "[0] forall (T t) { forall (U u) { [start] m(t, u) := 1; }; };"},
        {"one level, body at 0", "[start] forall (T t, U u) { [0] m(t, u) := 1; };"},
        {"untimed at three levels", "forall (T t) { forall (U u) { m(t, u) := 1; }; };\n"
                                      "forall (T t) { forall (U u) { forall (W w) { n(t, u, w) := 0; }; }; };"},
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
        // Every m is 1 and no action changes it, so a goal that asks for 2 cannot be reached. This
        // catches a planner that finds a plan without reading the value.
        const std::string unsolvable = problem_text(row, "goal [end] done and m(t1, u2) == 2;");
        for (const char* planner : {"ftp", "tsimple", "iw", "smt"}) {
            EXPECT_EQ(testing::planner_outcome(planner, solvable, 6L), "plan") << planner << " on\n" << solvable;
            EXPECT_EQ(testing::planner_outcome(planner, unsolvable, 6L), "no plan") << planner << " on\n" << unsolvable;
        }
        // The same one-step plan is checked against both problems: its length 1 equals m(t2, u1)
        // and it makes done true, so the verdict turns on the goal's m(t1, u2) alone.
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

// A timed forall whose body times a statement otherwise gives it two times:
// the reader refuses it with its line, and every component refuses a
// problem so built with one text, in the problem and in an action alike.
TEST(ForallStartValues, EveryComponentRefusesABodyTimedOtherwise) {
    struct Case {
        const char* statement;
        std::string refusal;
    };
    const std::string twice = "the forall expression has a double interval definition: ";
    // Each statement sets two different times on the way from a forall down to a body, and the
    // refusal names the outer time first. In the second they sit on the inner forall and its body,
    // under an untimed forall; in the third an untimed body does not excuse the timed one beside
    // it; the fourth lies within an action, which changes the place named in the text.
    const std::vector<Case> read = {
        {"[start] forall (T t) { forall (U u) { [2] m(t, u) := 1; }; };",
         "ParserError: in the problem: " + twice + "[start] and [2] at line 9"},
        {"forall (T t) { [0] forall (U u) { [end] m(t, u) := 1; }; };",
         "ParserError: in the problem: " + twice + "[0] and [end] at line 9"},
        {"[start] forall (T t) { m(t, u1) := 1; [end] m(t, u1) == 1; };",
         "ParserError: in the problem: " + twice + "[start] and [end] at line 9"},
        {"action b() { duration := 1; [start] forall (T t) { [end] m(t, u1) := 2; }; };",
         "ParserError: in action b: " + twice + "[start] and [end] at line 9"},
    };
    for (const Case& c : read) {
        const std::string text = std::string(kHead) + "[start] forall (T t, U u) { m(t, u) := 1; };\n" + c.statement +
                                 "\ngoal [end] done;\n";
        EXPECT_EQ(testing::planner_outcome("ftp", text, 6L), c.refusal) << text;
    }

    // The same statements made without the reader.
    auto built = [&](Environment& env, bool in_action) {
        // The reader supplies only the part of the problem that it accepts; the forall with two
        // times is added by hand below.
        std::istringstream in(std::string(kHead) + "[start] forall (T t, U u) { m(t, u) := 1; };\ngoal [end] done;\n");
        auto problem = AnmlParser(env).parse(in);
        auto& ef = env.get_expression_factory();
        const std::vector<std::shared_ptr<model::ParameterImpl>> t = {
            std::make_shared<model::ParameterImpl>("t", problem->user_types().at("T"))};
        Node* assign = ef.make_assign(
            ef.make_fluent_reference(problem->fluents().at("m"),
                                     {ef.make_parameter_reference(t[0]), ef.make_instance_reference(problem->instances().at("u1"))}),
            ef.make_integer_constant(1));
        Node* at_end = ef.make_point_interval(ef.make_end_anchor());
        // This is [start] forall (T t) { [end] m(t, u1) := 1; }, with one time on the forall and
        // another on its body.
        Node* forall = ef.make_temporal_expression(ef.make_point_interval(ef.make_start_anchor()),
                                                   ef.make_forall(t, {ef.make_temporal_expression(at_end, assign)}));
        if (in_action) {
            problem->add_action(env.get_model_factory()->make_action(
                "b", {}, false, {}, {ef.make_assign(ef.make_duration_anchor(), ef.make_integer_constant(1)), forall}, {}));
        } else {
            problem->add_expression(forall);
        }
        return problem;
    };
    for (const bool in_action : {false, true}) {
        SCOPED_TRACE(in_action ? "in an action" : "in the problem");
        // Built by hand, the statement has no source line, so the text ends after the two times,
        // and the error is an InvalidParameterError where the reader raises a ParserError.
        const std::string refusal = std::string("InvalidParameterError: ") +
                                    (in_action ? "in action b: " : "in the problem: ") + twice + "[start] and [end]";
        Environment env;
        // The problem is built outside the checked calls, so an error raised while building it
        // would fail the test instead of passing for a refusal. The components below all get this
        // same problem.
        auto problem = built(env, in_action);
        auto refused = [&](const std::function<void()>& use) { return model::testing::error_text(use); };
        EXPECT_EQ(refused([&] { tp::ftp::FtpPlanner(env, problem, nullptr).solve(); }), refusal);
        EXPECT_EQ(refused([&] { tsimple::TSimplePlanner(env, problem, 0, {}).solve(); }), refusal);
        EXPECT_EQ(refused([&] { iw::IWPlanner(env, problem).solve(); }), refusal);
        EXPECT_EQ(refused([&] { SmtPlanner(env, problem).solve(); }), refusal);
        EXPECT_EQ(refused([&] {
                      std::istringstream plan_text("0: a() [1]\n");
                      auto plan = TTPParser(env, problem).parse(plan_text);
                      TTValidator(env, problem).check_validity(plan);
                  }),
                  refusal);
        EXPECT_EQ(refused([&] {
                      std::ostringstream out;
                      PddlPrinter(problem, "d", "p").print_domain(out);
                  }),
                  refusal);
        EXPECT_EQ(refused([&] { ltl::LtlEncoder(env, problem); }), refusal);
    }
}

// An action's forall may repeat its time on its body too, at any depth: the
// effects and conditions are read as those of the forall alone.
TEST(ForallStartValues, ActionForallsWhoseBodiesRepeatTheirTime) {
    const std::string head =
        "type T; type U;\ninstance T t1, t2; instance U u1, u2;\nfluent boolean g(T t);\n"
        "fluent boolean h(T t, U u);\nfluent boolean done;\n[start] done := false;\n"
        "[start] forall (T t) { forall (U u) { [start] h(t, u) := false; }; };\n";
    // The first forall is a condition over the whole step and the second an effect at its end, so
    // a repeated time is covered in both uses, for the effect with [end] written at three levels.
    const std::string action =
        "action a() { duration := 2;\n"
        "  [start, end] forall (T t) { [start, end] g(t); };\n"
        "  [end] forall (T t) { [end] forall (U u) { [end] h(t, u) := true; }; };\n"
        "  [end] done := true; };\n";
    const std::string goal = "goal [end] done and h(t1, u2);\n";
    // g(t1) and g(t2) are true from the start and nothing changes them, so a can run; its end sets
    // h(t1, u2) and done, which is the goal.
    const std::string solvable = head + "[start] forall (T t) { [start] g(t) := true; };\n" + action + goal;
    // The condition asks g(t) over the whole step, and nothing makes it true.
    const std::string unsolvable = head + "[start] forall (T t) { [0] g(t) := false; };\n" + action + goal;
    for (const char* planner : {"ftp", "tsimple", "iw", "smt"}) {
        EXPECT_EQ(testing::planner_outcome(planner, solvable, 6L), "plan") << planner;
        EXPECT_EQ(testing::planner_outcome(planner, unsolvable, 6L), "no plan") << planner;
    }
    // The plan's length 2 is the action's duration, so the verdict depends on g: true throughout
    // makes the plan valid, false makes the step's condition fail.
    for (const auto& [text, valid] : {std::pair{solvable, true}, std::pair{unsolvable, false}}) {
        Environment env;
        std::istringstream in(text);
        auto problem = AnmlParser(env).parse(in);
        std::istringstream plan_text("0: a() [2]\n");
        EXPECT_EQ(TTValidator(env, problem).check_validity(TTPParser(env, problem).parse(plan_text)), valid) << text;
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
    // Domain, problem and SMV model go into one string, so a single comparison covers all three
    // texts. The start values are appended after the goal, and each call works in an environment
    // of its own.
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
    // The variants put the time outside, on the inner forall, or on all three places with [start]
    // and [0] mixed, where 0 counts as the start.
    for (const char* nested : {"[start] forall (T t) { forall (U u) { m(t, u) := true; }; };",
                               "forall (T t) { [start] forall (U u) { m(t, u) := true; }; };",
                               "[start] forall (T t) { [0] forall (U u) { [start] m(t, u) := true; }; };"}) {
        // The texts are compared whole, without sorting, so the order of their lines has to agree
        // too.
        EXPECT_EQ(written(nested), one) << nested;
    }
}

}  // namespace
}  // namespace velko
