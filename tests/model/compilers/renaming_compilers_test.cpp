// The compilers that rename what they rebuild (types and objects, fluents,
// actions), each on a table of problems whose names are used in
// quantifiers, set types, value tables and initial values: the compiled
// problem is planned, the plan mapped back through the compiler and
// validated against the problem as read. A name left behind shows as no
// plan, a refusal, or a plan the original problem does not accept.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "compiler_test_util.h"
#include "model/compilers/flattener.h"
#include "model/compilers/forall_compiler.h"
#include "model/compilers/free_var_params_compiler.h"
#include "model/compilers/grounder.h"
#include "model/compilers/intermediate_effects_compiler.h"
#include "model/compilers/temporal_uncertainty_compiler.h"
#include "parsers/anml_parser.h"
#include "plans/time_triggered_plan.h"
#include "tp/ftp/ftp_planner.h"
#include "validation/tt_validator.h"

namespace velko::model {
namespace {

// Two objects to mark, and a last step that needs every object marked; the
// initial values of the marks come separately.
const char* const kMarkAll = R"(
type Obj;
instance Obj o1, o2;
fluent boolean f(Obj x);
fluent boolean done := false;
action a(Obj x) { duration := 1; [end] f(x) := true; };
action fin() { duration := 1; [start] forall(Obj x) { f(x); }; [end] done := true; };
goal [end] done;
)";
const char* const kEachUnmarked = "[start] f(o1) := false;\n[start] f(o2) := false;\n";
// The same initial values given by a quantifier.
const char* const kNoneMarked = "[start] forall(Obj x) { f(x) := false; };\n";

// Only the objects a constant's value table names need marking.
const char* const kMarkNeeded = R"(
type Obj;
instance Obj o1, o2;
constant boolean needed(Obj x);
needed(o1) := false;
needed(o2) := true;
fluent boolean f(Obj x);
fluent boolean done := false;
[start] forall(Obj x) { f(x) := false; };
action a(Obj x) { duration := 1; [end] f(x) := true; };
action fin() { duration := 1; [start] forall(Obj x) { needed(x) implies f(x); }; [end] done := true; };
goal [end] done;
)";

// A set of objects over the renamed type.
const char* const kCollect = R"(
type Obj;
instance Obj o1, o2;
fluent set(Obj) S := {};
action add(Obj x) { duration := 1; [end] S := S union {x}; };
goal [end] o1 in S;
)";

// An unrelated structured type: it is what makes the planners flatten.
const char* const kRoom = "type Room with { fluent boolean lit; }; instance Room r1;\n";

// A member action whose argument has a type of its own.
const char* const kTurnOn = R"(
type Obj;
instance Obj o1;
type Room with {
    fluent boolean lit;
    action turn_on(Obj x) { duration := 1; [end] lit := true; };
};
instance Room r1;
[start] r1.lit := false;
goal [end] r1.lit;
)";

using Compile = std::function<std::shared_ptr<BasicTransformer>(const std::shared_ptr<ProblemInstanceImpl>&)>;

struct Compiler {
    const char* name;
    Compile compile;
    bool needs_flat;  // refuses structured types
};

struct Problem {
    const char* name;
    std::string text;
    std::vector<std::string> steps;  // the plan's steps without their times, sorted
};

class RenamingCompilersTest : public testing::CompilerTest {
protected:
    std::shared_ptr<ProblemInstanceImpl> read(const std::string& text) {
        std::istringstream in(text);
        return AnmlParser(env).parse(in);
    }

    static std::vector<std::string> steps_of(const TimeTriggeredPlan& plan) {
        std::vector<std::string> out;
        std::ostringstream os;
        plan.print(os);
        std::istringstream lines(os.str());
        for (std::string line; std::getline(lines, line);) out.push_back(line.substr(line.find(": ") + 2));
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(RenamingCompilersTest, PlansOfTheCompiledProblemAreValidPlansOfTheInput) {
    const std::vector<Compiler> compilers = {
        {"flattener", [](const auto& p) { return std::make_shared<Flattener>(p); }, false},
        {"forall", [](const auto& p) { return std::make_shared<ForallCompiler>(p); }, true},
        {"free variables", [](const auto& p) { return std::make_shared<FreeVarParamsCompiler>(p); }, true},
        {"grounder", [](const auto& p) { return std::make_shared<Grounder>(p, false, false); }, true},
        {"temporal uncertainty", [](const auto& p) { return std::make_shared<TemporalUncertaintyCompiler>(p); },
         true},
        {"intermediate effects", [](const auto& p) { return std::make_shared<IntermediateEffectsCompiler>(p, rational(integer(1), integer(100))); },
         true},
    };
    const std::vector<std::string> mark_all{"a(o1) [1]", "a(o2) [1]", "fin() [1]"};
    const std::vector<Problem> problems = {
        {"forall condition", std::string(kMarkAll) + kEachUnmarked, mark_all},
        {"forall condition, structured type beside", std::string(kMarkAll) + kEachUnmarked + kRoom, mark_all},
        {"forall initial values", std::string(kMarkAll) + kNoneMarked, mark_all},
        {"forall initial values, structured type beside", std::string(kMarkAll) + kNoneMarked + kRoom, mark_all},
        {"value table in a forall", kMarkNeeded, {"a(o2) [1]", "fin() [1]"}},
        {"value table in a forall, structured type beside", std::string(kMarkNeeded) + kRoom,
         {"a(o2) [1]", "fin() [1]"}},
        {"set type", kCollect, {"add(o1) [1]"}},
        {"set type, structured type beside", std::string(kCollect) + kRoom, {"add(o1) [1]"}},
        {"member action with an argument", kTurnOn, {"r1.turn_on(o1) [1]"}},
    };
    for (const Compiler& c : compilers) {
        for (const Problem& p : problems) {
            SCOPED_TRACE(std::string(c.name) + ": " + p.name);
            std::shared_ptr<ProblemInstanceImpl> input = read(p.text);
            if (c.needs_flat && !is_flat(*input)) continue;
            std::shared_ptr<TimeTriggeredPlan> back;
            {
                std::shared_ptr<BasicTransformer> compiler = c.compile(input);
                tp::ftp::FtpPlanner planner(env, compiler->get_result(), {});
                std::shared_ptr<Plan> plan = planner.solve();
                ASSERT_TRUE(plan);
                back = std::dynamic_pointer_cast<TimeTriggeredPlan>(compiler->map_back(plan));
                ASSERT_TRUE(back);
            }
            // The compiled problem is gone: the plan is one of the input.
            EXPECT_EQ(steps_of(*back), p.steps);
            EXPECT_TRUE(TTValidator(env, input).check_validity(back));
        }
    }
}

}  // namespace
}  // namespace velko::model
