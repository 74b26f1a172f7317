// Shared set-up of the tsimple and IW tests: problems read from ANML text or
// from tests/data/tsimple, option setting, and an independent check that a
// plan of the caller's problem reaches its goal.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/compilers/forall_compiler.h"
#include "model/effect.h"
#include "model/expressions/substitution.h"
#include "parsers/anml_parser.h"
#include "plans/pot_plan.h"
#include "search/classical_action.h"
#include "search/expression_evaluator.h"
#include "search/search_test_util.h"
#include "plans/time_triggered_plan.h"
#include "validation/tt_validator.h"

namespace velko::tsimple::testing {

using search_testing::error_text;
using search_testing::text;

class TSimpleTest : public search_testing::SearchTest {
protected:
    std::shared_ptr<model::ProblemInstanceImpl> read(const std::string& anml) {
        std::istringstream in(anml);
        return AnmlParser(env).parse(in);
    }
    // A file of tests/data/<folder>.
    std::shared_ptr<model::ProblemInstanceImpl> read_file(const std::string& name,
                                                          const std::string& folder = "tsimple") {
        std::ifstream in(std::filesystem::path(VELKO_TEST_DATA_DIR) / folder / name);
        return AnmlParser(env).parse(in);
    }
    template <typename T>
    void set_option(const std::string& name, T value) {
        env.get_configuration().set_value(name, value);
    }

    static std::string printed(const Plan& plan) {
        std::ostringstream os;
        plan.print(os);
        return os.str();
    }

    // The precedences of the plan as "later>earlier" by step number, in
    // order of the later step.
    static std::vector<std::string> precedences(const POTPlan& plan) {
        std::vector<POTPlan::StepPtr> steps(plan.steps.begin(), plan.steps.end());
        std::sort(steps.begin(), steps.end(), [](const auto& a, const auto& b) { return a->id < b->id; });
        std::vector<std::string> result;
        for (const auto& step : steps) {
            std::vector<std::uint64_t> before;
            for (const auto& p : plan.predecessors(step)) before.push_back(p->id);
            std::sort(before.begin(), before.end());
            for (std::uint64_t id : before) result.push_back(std::to_string(step->id) + ">" + std::to_string(id));
        }
        return result;
    }

    // What a search makes of `problem`: its error text, "no plan", or the
    // plan's steps by id as "name(arguments) [duration]" joined by "; ",
    // followed by " INVALID" when the system's validator, asked unless
    // `validate` is false, rejects the plan as scheduled.
    std::string outcome(const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                        const std::function<std::shared_ptr<Plan>()>& solve, bool validate = true) {
        std::shared_ptr<Plan> plan;
        const std::string error = error_text([&] { plan = solve(); });
        if (!error.empty()) return error;
        if (!plan) return "no plan";
        auto pot = std::dynamic_pointer_cast<POTPlan>(plan);
        if (!pot) return "not a partial-order plan";
        std::string steps;
        for (const auto& step : pot->steps_by_id()) {
            if (!steps.empty()) steps += "; ";
            steps += step->action->name() + "(";
            for (std::size_t i = 0; i < step->parameters.size(); ++i) {
                steps += (i > 0 ? ", " : "") + text(step->parameters[i]);
            }
            steps += ")";
            if (step->has_duration) steps += " [" + step->duration.str() + "]";
        }
        if (!validate) return steps;
        auto scheduled = std::make_shared<TimeTriggeredPlan>(plan);
        if (!TTValidator(env, problem).check_validity(scheduled)) steps += " INVALID";
        return steps;
    }

    // Runs the plan's steps one after the other on the problem itself, in
    // an order its precedences allow (the ready step of least id first):
    // each step's action with its parameters bound to the step's arguments
    // must be applicable, and the goals must hold at the end. "" when they
    // do, else what went wrong.
    std::string replay(const std::shared_ptr<model::ProblemInstanceImpl>& problem, const POTPlan& plan) {
        FluentIndexMap slots;
        std::vector<std::pair<Node*, Node*>> initial;
        std::vector<Node*> goals;
        // Initial values written with forall come one by one from the
        // compiler; the steps' actions are the problem's own.
        auto expanded = problem->has_forall() ? model::ForallCompiler(problem).get_result() : problem;
        for (Node* e : expanded->expressions()) {
            if (auto effect = get_effect(ef, e, nullptr)) {
                Node* reference = ef.make_fluent_reference(effect->fluent, effect->args);
                slots.try_emplace(reference, slots.size());
                initial.emplace_back(reference, effect->value);
            } else if (ef.is_temporal_expression(e) && ef.is_end_anchor(e->child(0)->child(0))) {
                goals.push_back(e->child(1));
            }
        }
        velko::SearchState state(slots.size(), 1);
        for (const auto& [reference, value] : initial) state.set_value(slots, reference, value);

        POTPlan::StepSet done;
        while (done.size() < plan.steps.size()) {
            const std::vector<POTPlan::StepPtr> ready = plan.schedulable_steps(done);
            if (ready.empty()) return "the precedences form a cycle";
            const POTPlan::StepPtr& step = ready.front();
            done.insert(step);
            std::unordered_map<Node*, Node*> bind;
            const auto& parameters = step->action->parameters();
            for (std::size_t i = 0; i < parameters.size(); ++i) {
                bind.emplace(ef.make_parameter_reference(parameters[i]), step->parameters.at(i));
            }
            model::ExpressionSubstituter substitute(env, bind, {}, false);
            std::vector<Node*> expressions;
            for (Node* e : step->action->expressions()) expressions.push_back(substitute(e));
            auto ground = mf.make_action(step->action->name() + "_step" + std::to_string(step->id), {}, false, {},
                                         expressions, {});
            ClassicalAction action(problem, ground);
            ExpressionEvaluator before(env, slots, state);
            for (Node* condition : action.conditions()) {
                if (before(condition) != yes()) return "step " + std::to_string(step->id) + " is not applicable";
            }
            velko::SearchState next(state);
            for (const auto& [reference, effect] : action.effects()) {
                next.override_value(slots, reference, before(effect->value));
            }
            state = next;
        }
        ExpressionEvaluator end(env, slots, state);
        for (Node* goal : goals) {
            if (end(goal) != yes()) return "goal " + text(goal) + " does not hold";
        }
        return "";
    }
};

// Actions whose own timeline or duration the searches must respect: each
// is planned validly, left out ("no plan") or refused with a text naming it.
struct OwnTimelineCase {
    std::string actions;
    std::string outcome;
};

// Over objects o1 and o2, fluents f0, g, n (0 to 10) and at(x), with at(o1)
// true and the rest false or 0; the goal is g.
inline std::string own_timeline_problem(const std::string& actions, const std::string& goal = "g") {
    return R"(
        type Obj;
        instance Obj o1, o2;
        fluent boolean f0;
        fluent boolean g;
        fluent integer [0, 10] n;
        fluent boolean at(Obj x);
        [start] { f0 := false; g := false; n := 0; at(o1) := true; at(o2) := false; };
    )" + actions + " goal [end] " + goal + ";";
}

inline const std::vector<OwnTimelineCase>& own_timeline_cases() {
    static const std::string put_o2 = "action put() { duration := 1; [end] at(o2) := true; };";
    static const std::vector<OwnTimelineCase> cases = {
        // An own effect makes an own condition false later on.
        {"action a() { duration := 5; [start + 1] f0 := true; [end - 1] not f0; [end] g := true; };", "no plan"},
        {"action a() { duration := 5; [all] not f0; [end - 1] f0 := true; [end] g := true; };", "no plan"},
        {"action a() { duration := 5; [start + 1, end - 1] not f0; [start + 2] f0 := true; [end] g := true; };",
         "no plan"},
        {"action a() { duration := 5; (start + 1, end - 1) not f0; [start + 1] f0 := true; [end] g := true; };",
         "no plan"},
        {"action a() { duration := 5; [start + 1] n := 5; [end] n < 3; [end] g := true; };", "no plan"},
        // Offsets that are fractions are times, not integer divisions.
        {"action a() { duration := 5; [start + 1/2] f0 := true; [end - 1/2] not f0; [end] g := true; };", "no plan"},
        // Read at the instant of the effect: the state before it.
        {"action a() { duration := 5; [start + 1, end - 1] not f0; [end - 1] f0 := true; [end] g := true; };",
         "a() [5]"},
        {"action a() { duration := 5; [start + 1] not f0; [start + 1] f0 := true; [end] g := true; };", "a() [5]"},
        {"action a() { duration := 5; [end - 1] not f0; [start + 4] f0 := true; [end] g := true; };", "a() [5]"},
        // A condition or an effect read after an own effect reads its
        // value, besides the state before the step; one read before every
        // own effect reads that state alone.
        {"action a() { duration := 5; [start] f0 := true; [end] f0; [end] g := true; };", "a() [5]"},
        {"action a() { duration := 3; [start + 1] f0 := true; [start + 2] f0 == at(o2); [end] g := true; };",
         "no plan"},
        {"action a() { duration := 3; [start + 1] f0 := true; [start + 2] f0 == at(o2); [end] g := true; };" +
             put_o2,
         "put() [1]; a() [3]"},
        {"action a() { duration := 3; [start + 1] f0 := true; [end - 1] f0 == at(o2); [end] g := true; };" +
             put_o2,
         "put() [1]; a() [3]"},
        {"action a() { duration := 3; [start + 1] f0 := true; [start + 2, end] f0 == at(o2); [end] g := true; };" +
             put_o2,
         "put() [1]; a() [3]"},
        {"action a() { duration := 3; [start, end] not f0 or at(o2); [start + 1] f0 := true; [end] g := true; };" +
             put_o2,
         "put() [1]; a() [3]"},
        {"action a() { duration := 3; [start + 1] forall (Obj x) { at(x) := true; }; [start + 2] at(o2) == f0; "
         "[end] g := true; };",
         "no plan"},
        {"action a() { duration := 3; [start + 1] n := n + 2; [start + 2] n == 2; [end] g := true; };", "a() [3]"},
        {"action a() { duration :in [3, 4]; [start + 1] f0 := true; [start + 2] f0 == at(o2); [end] g := true; };" +
             put_o2,
         "put() [1]; a() [4]"},
        {"action a() { duration >= 3 and duration <= 4; [start + 1] f0 := true; [end - 1] f0 == at(o2); "
         "[end] g := true; };" +
             put_o2,
         "put() [1]; a() [3]"},
        {"action a() { duration := 3; [start + 1] f0 := true; [start + 2] g := not f0; };", "no plan"},
        // An own effect on another fluent before it changes nothing it reads.
        {"action a() { duration := 5; [start] at(o2) := true; [end] f0; [end] f0 := true; [end] g := true; };",
         "no plan"},
        {"action a() { duration := 3; [start] f0 := true; [end] g := f0; };", "a() [3]"},
        // Durations the plan does not choose: the longest of an uncertain
        // one, a length a flexible one allows.
        {"action a() { duration :in [4, 6]; [start] g := true; };", "a() [6]"},
        {"action a() { duration :in [4, 6]; [end] g := true; };", "a() [6]"},
        {"action a() { duration >= 1 and duration <= 4; [end] g := true; };", "a() [1]"},
        {"action a() { duration > 1 and duration <= 4; [end] g := true; };", "a() [4]"},
        {"action a() { duration > 1 and duration < 4; [end] g := true; };", "a() [5/2]"},
        {"action a() { duration > 2; [end] g := true; };", "a() [3]"},
        {"action a(Obj x) { duration >= n + 1; [start] at(x); [end] g := true; };"
         "action count() { duration := 1; [end] n := 2; };",
         "InternalError: Search planner cannot choose the flexible duration of action a(o1): (duration >= (n + 1))"},
        // Only the grounding whose arguments coincide writes at(o1) twice.
        {"action move(Obj x, Obj y) { duration := 3; [start] at(x); [start] at(x) := false; "
         "[end - 1] at(y) := true; }; action a() { duration := 1; [start] at(o2); [end] g := true; };",
         "move(o1, o2) [3]; a() [1]"},
        // A step of it is valid, but the search keeps one value per fluent:
        // without its steps it finds no plan, and says why.
        {"action a() { duration := 3; [start] f0 := true; [start + 1] f0 := false; [end] g := true; };",
         "InternalError: Search planner does not support an action that writes a fluent at two times other than "
         "its start and its end, and found no plan without its steps: in action a(): f0"},
        // At length 0 the start and the end are one instant: a step writes
        // f0 twice there (with one value or two), which no plan holds,
        // whether the length is written, read from a constant, or the only
        // one a flexible length allows; times from both anchors meet alike.
        {"action a() { duration := 0; [start] f0 := true; [end] f0 := true; [start] g := true; };", "no plan"},
        {"action a() { duration := 0; [start] f0 := true; [end] f0 := false; [start] g := true; };", "no plan"},
        {"constant integer zero := 0; "
         "action a() { duration := zero; [start] f0 := true; [end] f0 := true; [start] g := true; };",
         "no plan"},
        {"action a() { duration >= 0 and duration <= 0; [start] f0 := true; [end] f0 := true; [start] g := true; };",
         "no plan"},
        {"action a() { duration := 2; [start + 1] f0 := true; [end - 1] f0 := true; [start] g := true; };",
         "no plan"},
        // A flexible length whose least value makes them meet takes a
        // longer one: the middle of the stretch up to its greatest bound,
        // else one past the least.
        {"action a() { duration >= 0 and duration <= 2; [start] f0 := true; [end] f0 := true; [end] g := true; };",
         "a() [1]"},
        {"action a() { duration >= 0 and duration <= 2; [start] f0 := true; [end] f0 := false; [end] g := true; };",
         "a() [1]"},
        {"action a() { duration >= 0; [start] f0 := true; [end] f0 := true; [end] g := true; };", "a() [1]"},
        // There it writes f0 at two instants other than its start and end.
        {"action a() { duration >= 2 and duration <= 3; [start + 1] f0 := true; [end - 1] f0 := true; "
         "[end] g := true; };",
         "InternalError: Search planner does not support an action that writes a fluent at two times other than "
         "its start and its end, and found no plan without its steps: in action a(): f0"},
    };
    return cases;
}

// A containment of an action whose window holds the action's own write of
// what it asks (over own_timeline_problem, f0 false at first): `plan` is a
// plan of the problem that the validator judges `valid`, `outcome` what
// tsimple (every heuristic) and IW make of it, `smt` the SMT planner's
// answer (see planner_outcome; not asked where empty, which keeps the
// table's time down where a row like it asks). The forward planner refuses
// every containment inside an action.
struct OwnContainmentCase {
    std::string actions;
    std::string plan;
    bool valid;
    std::string outcome;
    std::string smt;
};

inline const std::vector<OwnContainmentCase>& own_containment_cases() {
    static const std::string put = "action put() { duration := 1; [end] f0 := true; };";
    static const std::string put_o2 = "action put() { duration := 1; [end] at(o2) := true; };";
    static const std::string after_put = "0: put() [1]\n2: a() [2]\n";
    static const std::string with_length =
        "InternalError: Search planner does not support containment conditions with a length: in action a() "
        "condition [all] contains [1] f0";
    static const std::string smt_with_length = "InternalError: Unsupported contains with duration";
    static const std::vector<OwnContainmentCase> cases = {
        // Written inside the window, at its lower bound (closed or open),
        // at the start (`f0 := true` without a time is read there), in
        // windows open or closed at either bound.
        {"action a() { duration := 2; [start + 1/2] f0 := true; [start, end] contains f0; [end] g := true; };",
         "0: a() [2]\n", true, "a() [2]", "plan"},
        {"action a() { duration := 2; f0 := true; [start, end] contains f0; [end] g := true; };", "0: a() [2]\n",
         true, "a() [2]", "plan"},
        {"action a() { duration := 2; [start + 1/2] f0 := true; (start, end] contains f0; [end] g := true; };",
         "0: a() [2]\n", true, "a() [2]", "plan"},
        {"action a() { duration := 2; [start + 1/2] f0 := true; [start + 1/4, end) contains f0; [end] g := true; };",
         "0: a() [2]\n", true, "a() [2]", ""},
        {"action a() { duration := 2; [start + 1/2] f0 := true; [start + 1/2, end] contains f0; [end] g := true; };",
         "0: a() [2]\n", true, "a() [2]", "plan"},
        {"action a() { duration := 2; [start + 1/2] f0 := true; (start + 1/2, end) contains f0; [end] g := true; };",
         "0: a() [2]\n", true, "a() [2]", ""},
        {"action a() { duration := 2; [start] f0 := true; [start, start] contains f0; [end] g := true; };",
         "0: a() [2]\n", false, "no plan", "no plan"},
        // Written by a forall, or undone by the step at its end, which the
        // window's last point reads before.
        {"action a() { duration := 2; [start + 1/2] forall (Obj x) { at(x) := true; }; [start, end] contains at(o2); "
         "[end] g := true; };",
         "0: a() [2]\n", true, "a() [2]", "plan"},
        {"action a() { duration := 2; [start] f0 := true; [end] f0 := false; [start, end] contains f0; "
         "[end] g := true; };",
         "0: a() [2]\n", true, "a() [2]", "plan"},
        {"action a() { duration := 2; [start] f0 := true; [end] f0 := false; (start, end] contains not f0; "
         "[end] g := true; };",
         "0: a() [2]\n", false, "no plan", ""},
        // Undone at another time, the fluent is written at two instants
        // apart, which the search cannot take (refused by name).
        {"action a() { duration := 2; [start + 1/2] f0 := true; [end] f0 := false; [start, end] contains f0; "
         "[end] g := true; };",
         "0: a() [2]\n", true,
         "InternalError: Search planner does not support an action that writes a fluent at two times other than "
         "its start and its end, and found no plan without its steps: in action a(): f0",
         ""},
        // What the write leaves to the state before the step: the window's
        // first point reads it, and the rest of the condition reads it
        // after the write too.
        {"action a() { duration := 2; [start] f0 := false; [start, end] contains f0; [end] g := true; };" + put,
         after_put, true, "put() [1]; a() [2]", "plan"},
        {"action a() { duration := 2; [start + 1/2] f0 := true; [start, end] contains f0 and at(o2); "
         "[end] g := true; };",
         "0: a() [2]\n", false, "no plan", ""},
        {"action a() { duration := 2; [start + 1/2] f0 := true; [start, end] contains f0 and at(o2); "
         "[end] g := true; };" + put_o2,
         after_put, true, "put() [1]; a() [2]", "plan"},
        // Of uncertain length (read at its earliest end) and of a flexible
        // one.
        {"action a() { duration :in [2, 3]; [start + 1/2] f0 := true; [start, end] contains f0; [end] g := true; };",
         "0: a() [3]\n", true, "a() [3]", "plan"},
        {"action a() { duration >= 1 and duration <= 4; [start + 1/2] f0 := true; [start, end] contains f0; "
         "[end] g := true; };",
         "0: a() [1]\n", true, "a() [1]", "plan"},
        // No stretch holds it: the write comes at the window's last point
        // (read before it), or after the window.
        {"action a() { duration := 2; [start + 1/2] f0 := true; [start, start + 1/2] contains f0; "
         "[end] g := true; };",
         "0: a() [2]\n", false, "no plan", "no plan"},
        {"action a() { duration := 2; [start + 1/2] f0 := true; [start, start + 1/2) contains f0; "
         "[end] g := true; };",
         "0: a() [2]\n", false, "no plan", ""},
        {"action a() { duration := 2; [end] f0 := true; [start, end] contains f0; [end] g := true; };",
         "0: a() [2]\n", false, "no plan", "no plan"},
        {"action a() { duration := 2; [start + 1] f0 := true; [start, start + 1/2] contains f0; [end] g := true; };",
         "0: a() [2]\n", false, "no plan", ""},
        // A length of 0 is none; a containment of another length is refused
        // by name, whether its stretch fits after the write or not.
        {"action a() { duration := 2; [start + 1/2] f0 := true; [start, end] contains [0] f0; [end] g := true; };",
         "0: a() [2]\n", true, "a() [2]", "plan"},
        {"action a() { duration := 2; [start + 1/2] f0 := true; [start, end] contains [1] f0; [end] g := true; };",
         "0: a() [2]\n", true, with_length, smt_with_length},
        {"action a() { duration := 2; [start + 3/2] f0 := true; [start, end] contains [1] f0; [end] g := true; };",
         "0: a() [2]\n", false, with_length, smt_with_length},
    };
    return cases;
}

// Over fuel, a real from 0 to 3, and k, an integer from 0 to 3, both 2 at
// the start, and g, false: `text` adds actions and goals. The searches keep
// every numeric fluent within its bounds, and refuse increase and decrease
// effects with a text that names them.
inline std::string numeric_problem(const std::string& text) {
    return R"(
        fluent float [0.0, 3.0] fuel;
        fluent integer [0, 3] k;
        fluent boolean g;
        [start] { fuel := 2.0; k := 2; g := false; };
    )" + text;
}

inline const std::vector<OwnTimelineCase>& numeric_cases() {
    static const std::string refused = "InternalError: Search planner does not support increase and decrease effects: ";
    static const std::vector<OwnTimelineCase> cases = {
        // A step that would leave the bounds is not applicable; with it cut
        // the state space is finite, so an unreachable goal ends the search.
        {"action up() { duration := 1; [start] fuel := fuel + 2.5; }; goal [end] fuel >= 4.0;", "no plan"},
        {"action up() { duration := 1; [start] fuel := fuel + 2.5; }; goal [end] g;", "no plan"},
        {"action down() { duration := 1; [end] fuel := fuel - 2.5; }; goal [end] fuel < 0.0;", "no plan"},
        // A bound is within the bounds.
        {"action fill() { duration := 1; [start] fuel := 3.0; }; goal [end] fuel >= 3.0;", "fill() [1]"},
        {"action add() { duration := 1; [end] k := k + 2; }; goal [end] k >= 4;", "no plan"},
        {"action up() { duration := 1; [start] fuel :+= 0.5; }; goal [end] fuel >= 3.0;",
         refused + "in action up() effect [start] (fuel :+= 1/2) (write fuel := fuel + 1/2)"},
        // Written without a time, it is read at the start.
        {"action down() { duration := 1; k :-= 1; }; goal [end] k == 0;",
         refused + "in action down() effect [start] (k :-= 1) (write k := k - 1)"},
        {"[5] fuel :+= 1.0; goal [end] fuel >= 3.0;",
         refused + "in the problem, effect [5.0] (fuel :+= 1.0) (give fuel its value by an assignment)"},
    };
    return cases;
}

// Whole problems whose actions write at an offset from their start that a
// grounder's simplifier folds (a sum with a zero, an integer quotient):
// each is planned, or gets its empty plan, whatever the heuristic.
inline const std::vector<OwnTimelineCase>& folded_offset_cases() {
    static const std::string objects = R"(
        type Obj;
        instance Obj o1, o2;
        fluent boolean f2(Obj x);
        [start] { f2(o1) := false; f2(o2) := false; };
        action a1(Obj x, Obj y, Obj z) { duration := 2; };
    )";
    static const std::vector<OwnTimelineCase> cases = {
        {objects + "action a2(Obj x) { duration := 5; [start + 1/2] f2(x) := true; };", ""},
        {objects + "action a2(Obj x) { duration := 5; [start + 0] f2(x) := true; };", ""},
        {objects + "action a2(Obj x) { duration := 5; [start + 1/2] f2(x) := true; }; goal [end] f2(o2);",
         "a2(o2) [5]"},
        {objects + "action a2(Obj x) { duration := 5; [start + 0] f2(x) := true; }; goal [end] f2(o2);",
         "a2(o2) [5]"},
    };
    return cases;
}

// A length read from a fluent that an effect changes: len, an integer that
// w sets to 5, and h, false at the start, the goal. `start` gives len its
// start value. A step whose length is negative, or puts one of its times
// outside it, is not applicable where it would take that length: the
// search goes on to a state where it is.
struct StepLengthCase {
    std::string start;
    std::string actions;
    std::string outcome;
};

inline std::string step_length_problem(const StepLengthCase& c) {
    return "fluent integer len;\nfluent boolean h;\n[start] { len := " + c.start +
           "; h := false; };\naction w() { duration := 1; [end] len := 5; };\n" + c.actions + "\ngoal [end] h;";
}

inline const std::vector<StepLengthCase>& step_length_cases() {
    static const std::string after_w = "w() [1]; a() [5]";
    static const std::string uncertain =
        "InternalError: Search planner does not support uncertain durations read in a state: in action a "
        "duration (duration :in [len, (len + 1)])";
    static const std::vector<StepLengthCase> cases = {
        // An effect after the end, or before the start, at length 1.
        {"1", "action a() { duration := len; [start + 2] h := true; };", after_w},
        {"1", "action a() { duration := len; [end - 2] h := true; };", after_w},
        // A negative length.
        {"-1", "action a() { duration := len; [end] h := true; };", after_w},
        {"-1", "action a() { duration := len; [start] h := true; };", after_w},
        // Conditions and containment windows alike.
        {"1", "action a() { duration := len; [start + 2] not h; [end] h := true; };", after_w},
        {"1", "action a() { duration := len; [start, start + 2] not h; [end] h := true; };", after_w},
        {"1", "action a() { duration := len; (end - 2, end] not h; [end] h := true; };", after_w},
        {"1", "action a() { duration := len; [start, start + 2] contains not h; [end] h := true; };", after_w},
        // Inside at the length the step takes where it starts.
        {"3", "action a() { duration := len; [start + 2] h := true; };", "a() [3]"},
        {"2", "action a() { duration := len; [end - 2] h := true; };", "a() [2]"},
        {"0", "action a() { duration := len; [start] h := true; };", "a() [0]"},
        // At length 0 its start and its end are one instant, which its two
        // writes of one fluent may not share.
        {"0", "action a() { duration := len; [start] h := true; [end] h := true; };", after_w},
        {"0", "action a() { duration := len; [start] h := false; [end] h := true; };", after_w},
        // An interval that holds no point at the step's length asks nothing,
        // wherever it lies.
        {"1", "action a() { duration := len; [start + 2, end] h; [end] h := true; };", "a() [1]"},
        // What a condition reads of the action's own effect depends on
        // where the length puts the effect: before it, or after.
        {"3", "action a() { duration := len; [end - 2] h := true; [start + 2] h; };", "a() [3]"},
        {"1", "action a() { duration := len; [start + 1] h := true; [end - 2] h; };", after_w},
        {"3", "action a() { duration := len; [end - 2] h := true; [start + 2] not h; };", after_w},
        // A containment's window holds the step's own write at one length,
        // not at another.
        {"1", "action a() { duration := len; [end - 1/2] h := true; [start, start + 1] contains h; };", "a() [1]"},
        {"2", "action a() { duration := len; [end - 1/2] h := true; [start, start + 1] contains h; };", "no plan"},
        // No state gives a length that holds the time.
        {"1", "action a() { duration := len; [start + 6] h := true; };", "no plan"},
        {"1", "action a() { duration := len - 7; [end] h := true; };", "no plan"},
        // An uncertain length read in a state: the search cannot tell its
        // least length where the step starts.
        {"1", "action a() { duration :in [len, len + 1]; [start + 2] h := true; };", uncertain},
    };
    return cases;
}

// Times that read a static value per object (len, 1 for r1 and 2 for r2)
// and lie inside the action for every object: each step is placed at the
// value of its own object. `validated`: the system's validator checks the
// plan; every plan is also replayed on the problem.
struct PerObjectCase {
    std::string problem;
    std::string outcome;
    bool validated;
};

inline const std::vector<PerObjectCase>& per_object_time_cases() {
    static const std::string objects = R"(
        type R;
        instance R r1, r2;
        fluent boolean h(R r);
        [start] { h(r1) := false; h(r2) := false; };
        goal [end] h(r1) and h(r2);
    )";
    static const std::string fluent = objects + "fluent integer len(R r);\n[start] { len(r1) := 1; len(r2) := 2; };\n";
    static const std::string constant = objects + "constant integer len(R r);\nlen(r1) := 1;\nlen(r2) := 2;\n";
    static const std::string members = R"(
        type R with {
            fluent integer len;
            fluent boolean h;
            action a() { duration := 3; [start + len] h := true; };
        };
        instance R r1, r2;
        [start] { r1.len := 1; r2.len := 2; r1.h := false; r2.h := false; };
        goal [end] r1.h and r2.h;
    )";
    static const std::string both = "a(r1) [3]; a(r2) [3]";
    static const std::vector<PerObjectCase> cases = {
        {fluent + "action a(R r) { duration := 3; [start + len(r)] h(r) := true; };", both, true},
        {fluent + "action a(R r) { duration := 3; [end - len(r) + 1] h(r) := true; };", both, true},
        {fluent + "action a(R r) { duration := 3; [start + len(r)] not h(r); [end] h(r) := true; };", both, true},
        {constant + "action a(R r) { duration := 3; [start + len(r)] h(r) := true; };", both, true},
        {constant + "action a(R r) { duration := len(r) + 1; [end - len(r)] h(r) := true; };",
         "a(r1) [2]; a(r2) [3]", true},
        {members, "a() [3]; a() [3]", true},
    };
    return cases;
}

// Problems in which act() copies p into level by a simulated effect
// (add_simulated_copy below) at `time` of it, with the goal level == 1:
// whatever writes p is useful, and a step that simulates follows its
// writer. `outcome` as outcome() gives it, under every heuristic.
struct SimulatedReadCase {
    std::string problem;
    const char* time;
    std::string outcome;
};

inline const std::vector<SimulatedReadCase>& simulated_read_cases() {
    static const std::string head =
        "fluent integer [0, 5] level := 0;\nfluent integer [0, 5] p := 0;\nfluent boolean mark := false;\n"
        "goal [end] level == 1;\n";
    static const std::vector<SimulatedReadCase> cases = {
        {head + "action b() { duration := 1; [end] p := 1; };\naction act() { duration := 1; };\n", "start",
         "b() [1]; act() [1]"},
        {head + "action b() { duration := 1; [start] p := 1; };\naction act() { duration := 1; };\n", "end",
         "b() [1]; act() [1]"},
        {head + "action b() { duration := 1; [end] p := 1; };\n"
                "action act() { duration := 1; [start] mark := true; };\n",
         "start", "b() [1]; act() [1]"},
        // Read after an effect of its own: the state at its time holds it.
        {head + "action act() { duration := 1; [start] p := 1; };\n", "end", "act() [1]"},
        {head + "action act() { duration := 2; [start + 1] p := 1; };\n", "end - 1/2", "act() [2]"},
        // Not its own effect at its own time: a second step reads that.
        {head + "action act() { duration := 1; [end] p := 1; };\n", "end", "act() [1]; act() [1]"},
        {head + "action b() { duration := 1; [end] p := 1; };\naction act() { duration := 1; [start] p := 0; };\n",
         "end", "no plan"},
    };
    return cases;
}

// Adds to act() of `problem` a simulated effect at the time point written
// as `time` (ANML) that copies p into level.
inline void add_simulated_copy(Environment& env, model::ProblemInstanceImpl& problem, const std::string& time) {
    model::ExpressionFactory& f = env.get_expression_factory();
    Node* level = f.make_fluent_reference(problem.fluents().at("level"), {});
    Node* p = f.make_fluent_reference(problem.fluents().at("p"), {});
    std::istringstream in("fluent integer x;\naction t() { duration := 1; [" + time + "] x := 0; };\n");
    Node* interval = nullptr;
    const auto timed = AnmlParser(env).parse(in);
    for (Node* e : timed->actions().at("t")->expressions()) {
        if (f.is_temporal_expression(e)) interval = e->child(0);
    }
    auto copy = [p](const velko::SearchState* state, const FluentIndexMap& slots, const std::vector<Node*>&) {
        return std::vector<Node*>{state->value(slots, p)};
    };
    problem.actions().at("act")->add_simulated_effect(
        std::make_shared<model::SimulatedEffectImpl>(interval, std::vector<Node*>{level}, copy));
}

}  // namespace velko::tsimple::testing
