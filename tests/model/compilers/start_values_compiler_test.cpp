// Start values that name their fluent through arguments (a fluent with a
// start value, a constant, one read through another) are read one after
// another, each in the values given before it: the compiler writes them as
// the references they name, and every planner and the validator read the
// problem alike. A timed value read so names its fluent in the state at its
// time.
#include "model/compilers/start_values_compiler.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "compiler_test_util.h"
#include "ltl/ltl_encoder.h"
#include "model/anml_printer.h"
#include "model/problem.h"
#include "parsers/anml_parser.h"
#include "parsers/plan_reader.h"
#include "planner_outcome.h"
#include "plans/time_triggered_plan.h"
#include "validation/tt_validator.h"

namespace velko::model {
namespace {

using testing::printed_sorted;
using testing::sorted;

std::shared_ptr<ProblemInstanceImpl> read(Environment& env, const std::string& text) {
    std::istringstream in(text);
    return AnmlParser(env).parse(in);
}

bool valid(const std::string& problem_text, const std::string& plan_text) {
    Environment env;
    auto problem = read(env, problem_text);
    std::istringstream plan(plan_text);
    return TTValidator(env, problem).check_validity(TTPParser(env, problem).parse(plan));
}

const char* const kHead =
    "type T;\ninstance T o1, o2, o3;\nfluent T loc;\nfluent T next(T t);\nfluent T at(T t);\n"
    "fluent boolean f(T t);\nconstant T c := o1;\n"
    "action a() { duration := 1; [start] f(o1) and at(o2) == o3; [end] f(o2) := true; };\n"
    "[start] loc := o1;\n[start] next(o1) := o2;\n[start] next(o2) := o3;\n[start] next(o3) := o1;\n"
    "[start] f(o2) := false;\n[start] f(o3) := false;\n";

TEST(StartValuesCompiler, WritesEachStartValueAsTheReferenceItNames) {
    Environment env;
    auto problem = read(env, std::string(kHead) +
                                 "[start] f(next(next(next(loc)))) := true;\n"
                                 "[start] at(next(c)) := next(loc);\n"
                                 "[start] at(o1) := o1;\n[start] at(o3) := o1;\n"
                                 "goal [end] f(o2);\n");
    ASSERT_TRUE(has_start_value_to_read(*problem));
    auto compiler = std::make_shared<StartValuesCompiler>(problem);
    auto result = compiler->get_result();
    std::vector<std::string> start_values;
    for (const std::string& s : printed_sorted(result->expressions())) {
        if (s.find("(f(") != std::string::npos || s.find("(at(") != std::string::npos) start_values.push_back(s);
    }
    EXPECT_EQ(start_values, sorted({"[start] (f(o1) := true)", "[start] (f(o2) := false)", "[start] (f(o3) := false)",
                                    "[start] (at(o2) := o2)", "[start] (at(o1) := o1)", "[start] (at(o3) := o1)"}));
    EXPECT_FALSE(has_start_value_to_read(*result));
    // The actions are the input's own: a plan maps unchanged.
    EXPECT_EQ(result->actions().at("a"), problem->actions().at("a"));
    std::istringstream plan_text("0: a() [1]\n");
    auto plan = TTPParser(env, problem).parse(plan_text);
    auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(compiler->map_back(compiler->map_forward(plan)));
    ASSERT_NE(back, nullptr);
    std::ostringstream before;
    std::ostringstream after;
    plan->print(before);
    back->print(after);
    EXPECT_EQ(after.str(), before.str());

    // A start value that reads a fluent given no value before it stays as
    // written: the planners name the fluent, the validator holds the value
    // it gives nowhere. (Statements are read in the order they were made:
    // an environment of its own makes them in the order written.)
    Environment own;
    auto unread = read(own, "type T;\ninstance T o1;\nfluent T loc;\nfluent boolean f(T t);\n"
                            "[start] f(loc) := true;\n[start] loc := o1;\n[start] f(o1) := true;\n");
    EXPECT_EQ(printed_sorted(StartValuesCompiler(unread).get_result()->expressions()),
              sorted({"[start] (f(loc) := true)", "[start] (loc := o1)", "[start] (f(o1) := true)"}));
}

// Rows name the fluent of a start value in each way the reader gives: every
// planner plans where that value lets the action start, finds no plan where
// it does not, and the validator agrees on the one-step plan.
TEST(StartValuesCompiler, EveryPlannerAndTheValidatorReadStartValuesThroughArguments) {
    struct Row {
        const char* what;
        // %s stands for the value f(o1) is given; at(o2) is o3 in every row.
        std::string statements;
    };
    const std::vector<Row> rows = {
        {"a fluent argument", "[start] f(loc) := %s;\n[start] at(o2) := o3;\n"},
        {"a constant argument", "[start] f(c) := %s;\n[start] at(o2) := o3;\n"},
        {"two deep", "[start] f(next(next(next(loc)))) := %s;\n[start] at(next(loc)) := o3;\n"},
        {"an object fluent's value through arguments",
         "[start] f(o1) := %s;\n[start] at(next(c)) := next(next(loc));\n"},
        {"untimed and at 0", "f(loc) := %s;\n[0] at(next(o1)) := o3;\n"},
        {"by a forall", "[start] forall (T t) { at(next(t)) := o3; };\n[start] f(next(o3)) := %s;\n"},
        {"a value read through a fluent argument", "[start] at(o2) := o3;\n[start] f(o1) := f(next(loc)) or %s;\n"},
        {"a value read through a fluent argument, negated",
         "[start] at(o2) := o3;\n[start] f(o1) := not f(next(next(loc))) and %s;\n"},
    };
    auto text = [](const Row& row, const char* value) {
        std::string statements = row.statements;
        statements.replace(statements.find("%s"), 2, value);
        return std::string(kHead) + statements + "goal [end] f(o2);\n";
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string solvable = text(row, "true");
        const std::string unsolvable = text(row, "false");
        for (const char* planner : {"ftp", "ftp-sw", "tsimple", "iw", "smt"}) {
            EXPECT_EQ(velko::testing::planner_outcome(planner, solvable, 6L), "plan") << planner << " on\n" << solvable;
            EXPECT_EQ(velko::testing::planner_outcome(planner, unsolvable, 6L), "no plan")
                << planner << " on\n" << unsolvable;
        }
        EXPECT_TRUE(valid(solvable, "0: a() [1]\n"));
        EXPECT_FALSE(valid(unsolvable, "0: a() [1]\n"));
        // The SMV encoder reads them alike.
        for (const std::string& text : {solvable, unsolvable}) {
            Environment env;
            std::ostringstream smv;
            EXPECT_NO_THROW(ltl::LtlEncoder(env, read(env, text)).print_smv_planning_model(smv)) << text;
            EXPECT_NE(smv.str().find("MODULE main"), std::string::npos);
        }
        // The printed problem reads back to the same start values.
        Environment env;
        std::ostringstream printed;
        printed << read(env, solvable);
        EXPECT_EQ(velko::testing::planner_outcome("ftp", printed.str(), 6L), "plan") << printed.str();
        EXPECT_TRUE(valid(printed.str(), "0: a() [1]\n"));
    }
}

TEST(StartValuesCompiler, EveryPlannerRefusesWhatTheStartValuesLeaveUnread) {
    const std::string head = "type T;\ninstance T o1, o2;\nfluent T loc;\nfluent boolean f(T t);\n"
                             "action a() { duration := 1; [start] f(o1); [end] f(o2) := true; };\n"
                             "[start] f(o2) := false;\ngoal [end] f(o2);\n";
    // Given after the value that reads it, loc has no value there. Without
    // another value of f(o1), which the action reads, tsimple and IW named
    // f(o1) for want of a start value instead.
    const std::string late = head + "[start] f(loc) := true;\n[start] loc := o1;\n[start] f(o1) := true;\n";
    const std::string only_late = head + "[start] f(loc) := true;\n[start] loc := o1;\n";
    for (const std::string& text : {late, only_late}) {
        for (const char* planner : {"ftp", "ftp-sw", "ftp-dp", "tsimple", "iw", "smt"}) {
            EXPECT_EQ(velko::testing::planner_outcome(planner, text, 6L),
                      "InternalError: Found an uninitialized fluent: loc")
                << planner << " on\n"
                << text;
        }
        EXPECT_FALSE(valid(text, "0: a() [1]\n"));
    }
    // f(loc) is f(o1): two start values of one fluent.
    const std::string twice = head + "[start] loc := o1;\n[start] f(loc) := false;\n[start] f(o1) := true;\n";
    for (const char* planner : {"ftp", "tsimple", "iw", "smt"}) {
        EXPECT_EQ(velko::testing::planner_outcome(planner, twice, 6L),
                  "InvalidParameterError: in the problem: the fluent f(o1) is given two start values, false and true")
            << planner;
    }
}

// A start value names its fluent through constants and fluents at any
// depth alike: where that fluent is given another value too, the reader
// and every planner refuse the problem by name.
TEST(StartValuesCompiler, TwoValuesOfOneFluentAreRefusedHoweverItIsNamed) {
    const std::string head =
        "type L;\ninstance L o1, o2;\nfluent L nx(L l);\nfluent L loc;\nconstant L c := o1;\n"
        "constant L d := o2;\nfluent boolean f(L l);\nfluent boolean g;\n"
        "action use(L l) { duration := 1; [start] f(l); [end] g := true; };\n"
        "[start] nx(o1) := o2;\n[start] nx(o2) := o1;\n[start] loc := o1;\n";
    const std::string refusal = "InvalidParameterError: in the problem: the fluent f(o2) is given two start values, "
                                "true and false";
    // Each names f(o2).
    for (const char* target : {"f(d)", "f(nx(loc))", "f(nx(c))", "f(nx(nx(d)))", "f(nx(nx(nx(c))))"}) {
        SCOPED_TRACE(target);
        const std::string text = head + "[start] " + target +
                                 " := true;\n[start] f(o1) := false;\n[start] f(o2) := false;\n"
                                 "[start] g := false;\ngoal [end] g;\n";
        Environment env;
        EXPECT_EQ(testing::error_text([&] { read(env, text); }), refusal);
        for (const char* planner : {"ftp", "ftp-sw", "tsimple", "iw", "smt"}) {
            EXPECT_EQ(velko::testing::planner_outcome(planner, text, 6L), refusal) << planner;
        }
    }
}

// A timed value names its fluent in the state at its time: the forward
// planner's heuristics, the order it keeps between happenings and the SMT
// planner read it so, as the validator does (tsimple and IW refuse timed
// values).
TEST(StartValuesCompiler, TimedValuesNameTheirFluentInTheStateAtTheirTime) {
    const std::string text =
        "type T;\ninstance T o1, o2;\nfluent T loc;\nfluent boolean f(T t);\nfluent boolean done;\n"
        "action move() { duration := 1; [end] loc := o2; };\n"
        "action a() { duration := 1; [start] f(o2); [end] done := true; };\n"
        "[start] loc := o1;\n[start] f(o1) := false;\n[start] f(o2) := false;\n[start] done := false;\n"
        "[5] f(loc) := true;\ngoal [end] done;\n";
    for (const char* planner : {"ftp", "ftp-hff", "ftp-hmax", "ftp-blind", "ftp-sw", "ftp-dp", "ftp-swdp", "smt"}) {
        EXPECT_EQ(velko::testing::planner_outcome(planner, text, 10L), "plan") << planner;
    }
    EXPECT_TRUE(valid(text, "0: move() [1]\n6: a() [1]\n"));
    EXPECT_FALSE(valid(text, "6: a() [1]\n"));
    // Where move leaves loc as it is, the value goes to f(o1), which a
    // does not read.
    std::string stays = text;
    stays.replace(stays.find("[end] loc := o2"), 15, "[end] loc := o1");
    for (const char* planner : {"ftp-sw", "smt"}) {
        EXPECT_EQ(velko::testing::planner_outcome(planner, stays, 10L), "no plan") << planner;
    }
}

}  // namespace
}  // namespace velko::model
