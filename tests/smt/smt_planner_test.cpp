/*
 * Checks what the SMT planner sets up before its search, and a few results that need little or no
 * search. Constructing a planner on a problem read from ANML text picks and runs the compilers,
 * refuses unsupported features, and fills the effect table and the instance codes. Most tests
 * therefore only construct a planner and look at its members, through a subclass that opens the
 * protected ones. One test calls solve with horizons too small to try, and the last fills the
 * formula tables by hand to compare the debug dump. All planners of one test share the fixture's
 * environment, which also carries the configuration.
 */
#include "smt/smt_planner.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../model/compilers/compiler_test_util.h"
#include "core/configuration.h"
#include "model/action.h"
#include "model/compilers/flattener.h"
#include "model/compilers/forall_compiler.h"
#include "model/compilers/grounder.h"
#include "model/compilers/set_compiler.h"
#include "model/compilers/temporal_uncertainty_compiler.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/problem.h"
#include "parsers/anml_parser.h"
#include "smt/msat_solver.h"
#include "smt_test_util.h"

namespace velko {
namespace {

using model::testing::LogCapture;
using smt::testing::error_text;
using Problem = std::shared_ptr<model::ProblemInstanceImpl>;

// Opens the planner's compiler list and compiled problem to the tests.
class OpenSmtPlanner : public SmtPlanner {
public:
    using SmtPlanner::SmtPlanner;
    using SmtPlanner::problem_;
    using SmtPlanner::transformers_;

    // The compilers that ran, by class, in order.
    std::vector<std::string> compilers() const {
        std::vector<std::string> out;
        // Each transformer is tested against every class listed here, and one that matches none
        // adds nothing. A compiler new to the planner needs a line here, or the chain test cannot
        // see that it ran.
        for (const auto& t : transformers_) {
            // A cast of a pointer gives null on a mismatch and does not throw, which lets the
            // tests below run one after another.
            const model::BasicTransformer* p = t.get();
            if (dynamic_cast<const model::Flattener*>(p)) out.push_back("Flattener");
            if (dynamic_cast<const model::ForallCompiler*>(p)) out.push_back("ForallCompiler");
            if (dynamic_cast<const model::TemporalUncertaintyCompiler*>(p)) out.push_back("TemporalUncertainty");
            if (dynamic_cast<const model::Grounder*>(p)) out.push_back("Grounder");
            if (dynamic_cast<const model::SetCompiler*>(p)) out.push_back("SetCompiler");
        }
        return out;
    }
};

class SmtPlannerTest : public ::testing::Test {
protected:
    Problem read(const std::string& text) {
        return smt::testing::read_anml(env, text);
    }

    // Made anew for each test, so a horizon set in one test does not reach another. It outlives
    // the planners, which are locals of the test bodies.
    Environment env;
};

// A base problem that needs no compiler: one action with a parameter, a fixed duration and plain
// effects. The cases below add one feature at a time before or after it, so the compilers that run
// can be traced to that feature.
const std::string kObjects =
    "type T;\ninstance T a, b;\nfluent boolean at(T x);\n"
    "action go(T x) { duration := 1; [start] not at(x); [end] at(x) := true; };\n"
    "[start] at(a) := false; [start] at(b) := false;\n";

// Which compilers run depends on what the problem holds; without set types
// nothing is grounded. A type's constants are read through its objects,
// which only the flattened problem gives them.
TEST_F(SmtPlannerTest, CompilerChain) {
    // The two set problems differ only in the action's parameter: adding {a} needs the set
    // compiler alone, while adding {x} needs x replaced by objects first, so the grounder runs
    // before it. With both a type that has members and a forall effect, flattening comes first.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {kObjects + "goal [end] at(a);", {}},
        {"type U with { constant integer k; };\ninstance U u;\nu.k := 1;\n" + kObjects, {"Flattener"}},
        {"type U with { fluent boolean ok; };\ninstance U u;\n" + kObjects, {"Flattener"}},
        {kObjects + "action reset() { duration := 1; [end] forall(T t) { at(t) := false; }; };", {"ForallCompiler"}},
        {kObjects + "action slow() { duration :in [1, 3]; [end] at(a) := true; };", {"TemporalUncertainty"}},
        {"type T;\ninstance T a, b;\nfluent set(T) s;\n"
         "action put() { duration := 1; [end] s := s union {a}; };\ngoal [end] a in s;",
         {"SetCompiler"}},
        {"type T;\ninstance T a, b;\nfluent set(T) s;\n"
         "action put(T x) { duration := 1; [end] s := s union {x}; };\ngoal [end] a in s;",
         {"Grounder", "SetCompiler"}},
        {"type U with { fluent boolean ok; };\ninstance U u;\n" + kObjects +
             "action reset() { duration := 1; [end] forall(T t) { at(t) := false; }; };",
         {"Flattener", "ForallCompiler"}},
    };
    for (const auto& [text, compilers] : cases) {
        Problem input = read(text);
        // The chain runs in the constructor; solve is not called here.
        OpenSmtPlanner planner(env, input);
        // Comparing whole lists checks the order and the number of the compilers, not just their
        // presence.
        EXPECT_EQ(planner.compilers(), compilers) << text;
        EXPECT_EQ(planner.name(), "SMT Planner");
        // Just the first case comes here. The pointers are compared, so the planner must hold the
        // very problem it was given and not a copy.
        if (compilers.empty()) {
            // The lifted problem itself, parameters and all.
            EXPECT_EQ(planner.problem_, input);
            EXPECT_EQ(planner.problem_->actions().at("go")->parameters().size(), 1u);
        }
    }
}

TEST_F(SmtPlannerTest, RefusesContinuousChangeAndProcesses) {
    const std::string decls = "fluent integer [0, 10] level := 3;\n";
    const std::string change = "action fill() { duration := 2; [all] level == #t; };\n";
    const std::string process = "process leak() { [all] level > 0; };\n";
    // The third text puts the process before the action, yet the error is about continuous change:
    // that check comes first, whatever the order of the statements.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {decls + change, "InternalError: Continuous change is not supported!"},
        {decls + process, "InternalError: Processes are not supported!"},
        {decls + process + change, "InternalError: Continuous change is not supported!"},
    };
    for (const auto& [text, expected] : cases) {
        // Reading happens outside error_text, so a parse error cannot pass for the planner's
        // refusal.
        Problem problem = read(text);
        // Construction alone must throw; a refused problem never gets as far as solve.
        EXPECT_EQ(error_text([&] { SmtPlanner planner(env, problem); }), expected) << text;
    }
}

// Per fluent, the problem's own effects first, then the actions' in name
// order, each scope's in the order of their printed form; conditions and
// duration constraints give none.
TEST_F(SmtPlannerTest, EffectTable) {
    // The text gives b_act before a_act so that name order and written order differ. The initial
    // value in the declaration of p counts as an effect at the start. "[start] not q" is a
    // condition, so q is left with a single entry.
    OpenSmtPlanner planner(env, read("fluent boolean p := false;\nfluent boolean q;\n"
                                     "action b_act() { duration := 2; [start] not q; [end] p := true; };\n"
                                     "action a_act() { duration := 1; [start] p := q; [end] q := false; };\n"
                                     "[5] p := true;\ngoal [end] p;\n"));
    // The table is keyed by the fluents of the planner's own problem, so they are looked up there.
    const auto& fluents = planner.problem_->fluents();
    auto summary = [&](const std::string& fluent) {
        std::vector<std::string> out;
        for (const auto& e : planner.fluent_effects.at(fluents.at(fluent))) {
            // An effect without an action belongs to the problem itself and is shown as "-".
            out.push_back((e->action ? e->action->name() : "-") + ": " + model::testing::text(e->timing) + " " +
                          model::testing::text(e->value));
        }
        return out;
    };
    // Printed forms are ordered as text, so the value at 5 comes before the one at the start:
    // digits sort before letters.
    EXPECT_EQ(summary("p"), (std::vector<std::string>{"-: 5.0 true", "-: start false", "a_act: start q",
                                                      "b_act: end true"}));
    EXPECT_EQ(summary("q"), (std::vector<std::string>{"a_act: end false"}));
    EXPECT_EQ(planner.fluent_effects.size(), 2u);
}

// Times of the problem fold exactly: a value at [1/2] is no initial value.
TEST_F(SmtPlannerTest, TimedValuesFoldExactly) {
    // Whole-number division would turn 1/2 into 0 and make this timed value look like a start
    // value. Both fractions must come out as written.
    OpenSmtPlanner planner(env, read("fluent boolean p := false;\n[1/2] p := true;\n[start + 3/2] p := false;\n"));
    std::vector<std::string> out;
    for (const auto& e : planner.fluent_effects.at(planner.problem_->fluents().at("p"))) {
        out.push_back(model::testing::text(e->timing) + " " + model::testing::text(e->value));
    }
    // Ordered by printed form and not by time: "(" sorts before "1", and "1" before "s", so the
    // latest value comes first.
    EXPECT_EQ(out, (std::vector<std::string>{"(start + 3/2) false", "1/2 true", "start false"}));
}

TEST_F(SmtPlannerTest, InstanceCodesFollowNameOrder) {
    // Names are given out of order and across two types, so neither declaration order nor
    // numbering per type would pass: a, b and c get 0, 1 and 2 over all instances together.
    OpenSmtPlanner planner(env, read("type T;\ninstance T c, a;\ntype V;\ninstance V b;\n"));
    const auto& instances = planner.problem_->instances();
    ASSERT_EQ(planner.instance_codes.size(), 3u);
    // Expected constants come from the planner's own factory, where equal constants are one node,
    // so pointers can be compared. The codes are rational constants; the integer 0 would be a
    // different term.
    smt::SmtFactory& f = planner.smt_factory;
    EXPECT_EQ(planner.instance_codes.at(instances.at("a")), f.make_rational_constant(rational(0)));
    EXPECT_EQ(planner.instance_codes.at(instances.at("b")), f.make_rational_constant(rational(1)));
    EXPECT_EQ(planner.instance_codes.at(instances.at("c")), f.make_rational_constant(rational(2)));
}

// Below 3 no horizon is tried: no solver, no line, no plan.
TEST_F(SmtPlannerTest, NoHorizonBelowThree) {
    // One go(a) reaches this goal, so a null result below comes from the horizon and not from an
    // unsolvable problem.
    SmtPlanner planner(env, read(kObjects + "goal [end] at(a);"));
    for (long horizon : {-5L, 0L, 1L, 2L}) {
        // The horizon changes after the planner was built, so the test relies on solve reading the
        // configuration at each call.
        env.get_configuration().set_value("smt-max-horizon", horizon);
        // A new capture for each horizon keeps the messages of one round out of the next.
        LogCapture log(5);
        EXPECT_EQ(planner.solve(), nullptr) << horizon;
        EXPECT_TRUE(log.messages().empty()) << horizon;
    }
}

TEST_F(SmtPlannerTest, DebugDump) {
    // With no fluents or actions, most tables stay empty, and the dump must still print their
    // headings. The instance is there for the line "a = 0", whose code the constructor assigns.
    OpenSmtPlanner planner(env, read("type T;\ninstance T a;\n"));
    smt::SmtFactory& f = planner.smt_factory;
    Node* t1 = f.make_variable("t_1", f.real_type());
    Node* act = f.make_variable("action_go_1", f.boolean_type());
    planner.t_formulae.emplace(1, t1);
    // The key holds no action, only step 1; the dump takes the printed name from the formula, not
    // from the key.
    planner.action_formulae.emplace(std::make_pair(nullptr, 1), act);
    // The goal is only stored for printing as a formula and is not asserted in the solver.
    planner.concrete_goal = f.make_and(act, f.make_le(t1, f.make_rational_constant(rational(3))));
    std::shared_ptr<smt::SmtSolver> solver = f.make_smt_solver(false);
    // The two assertions leave one possible value for each variable, so the dumped text does not
    // depend on which model the solver picks.
    solver->add_assertion(f.make_equals(t1, f.make_rational_constant(rational(5, 2))));
    solver->add_assertion(act);
    // Values can be read only from a satisfiable result, so the test stops here otherwise.
    ASSERT_EQ(solver->solve(), smt::SmtSolver::SAT);
    ::testing::internal::CaptureStdout();
    planner.print_debug_information(solver);
    const std::string rule(40, '/');
    // Fetching the text also ends the capture, so standard output works normally again afterwards.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "\n" + rule +
                  "\nT FORMULAE:\nt_1 = 5/2\n\nDUR FORMULAE:\n\nFLUENT FORMULAE:\n\nFLUENT FUNCTION FORMULAE:\n\n"
                  "PARAM FORMULAE:\n\nACTION FORMULAE:\naction_go_1 = true\n\nINSTANCES:\na = 0\n\n"
                  "CONCRETE GOAL:\n(action_go_1 & (t_1 <= 3))\n\nMOD FLUENTS:\n\nMOD FLUENT FUNCTIONS:\n" +
                  rule + "\n\n");
}

}  // namespace
}  // namespace velko
