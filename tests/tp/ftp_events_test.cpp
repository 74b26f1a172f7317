// Construction of the forward temporal planner: the compiler pipeline with
// its refusals, the plan-level events and fluent slots, the action events
// and duration tables, and the initial state.
#include <gtest/gtest.h>

#include <typeinfo>

#include "model/compilers/empty_conditions_compiler.h"
#include "model/compilers/forall_compiler.h"
#include "model/compilers/free_var_params_compiler.h"
#include "model/compilers/grounder.h"
#include "model/compilers/partial_order_compiler.h"
#include "model/expressions/free_vars.h"
#include "model/simulated_effect.h"
#include "tp/ftp_test_util.h"

namespace velko::tp::ftp {
namespace {

using testing::error_text;
using testing::FtpTest;

class FtpEventsTest : public FtpTest {
protected:
    // The single action of a compiled problem (the duration-range
    // compilers may rename it).
    static std::shared_ptr<model::ActionImpl> only_action(const testing::InspectedFtpPlanner& p) {
        EXPECT_EQ(p.compiled()->actions().size(), 1u);
        return p.compiled()->actions().begin()->second;
    }

    static std::vector<std::size_t> positions(const std::vector<Event*>& events) {
        std::vector<std::size_t> out;
        for (const Event* e : events) {
            out.push_back(e->pos());
        }
        return out;
    }
};

TEST_F(FtpEventsTest, PipelineRunsTheCompilersThatApplyInOrder) {
    struct Case {
        std::string text;
        std::vector<const std::type_info*> compilers;
    };
    const Case cases[] = {
        // A user type without a scope of its own is not flattened; a ground
        // problem gets no grounder.
        {"type T;\ninstance T o;\nfluent boolean p;\n[start] p := true;\n",
         {&typeid(model::FreeVarParamsCompiler), &typeid(model::EmptyConditionsCompiler),
          &typeid(model::PartialOrderCompiler)}},
        {"type T;\ninstance T a, b;\nfluent boolean p(T t);\n[start] forall(T t) { p(t) := true; };\n",
         {&typeid(model::ForallCompiler), &typeid(model::FreeVarParamsCompiler),
          &typeid(model::EmptyConditionsCompiler), &typeid(model::PartialOrderCompiler)}},
        {"type T;\ninstance T a;\nfluent boolean p(T t);\n[start] p(a) := false;\n"
         "action mark(T t) { [start] p(t) := true; };\n",
         {&typeid(model::FreeVarParamsCompiler), &typeid(model::Grounder), &typeid(model::EmptyConditionsCompiler),
          &typeid(model::PartialOrderCompiler)}},
    };
    for (const Case& c : cases) {
        auto p = planner(c.text);
        ASSERT_EQ(p->compilers().size(), c.compilers.size()) << c.text;
        for (std::size_t i = 0; i < c.compilers.size(); ++i) {
            const model::BasicTransformer& compiler = *p->compilers()[i];
            EXPECT_EQ(typeid(compiler), *c.compilers[i]) << c.text << " compiler " << i;
        }
        EXPECT_EQ(p->name(), "FTP");
    }
}

TEST_F(FtpEventsTest, RefusesWhatTheSearchCannotHandle) {
    auto custom = [](const velko::SearchState*, const FluentIndexMap&) { return 0.0; };
    struct Case {
        std::string text;
        bool with_custom;
        std::string error;
    };
    const Case cases[] = {
        {"type T with { fluent boolean ok; };\n", true,
         "InternalError: Custom heuristic is not supported in non-flat problems!"},
        {"type T;\ninstance T o;\nfluent set(T) s;\n[start] s := {};\n", true,
         "InternalError: Custom heuristic is not supported in problems with sets!"},
        {"fluent integer level;\n[start] level := 3;\nprocess leak() { [all] level > 0; };\n", false,
         "InternalError: Processes are not supported!"},
        {"fluent integer c;\n[start] c := 0;\n[end] c :+= 2;\n", false,
         "InternalError: Increase and decrease effects are not supported: [end] (c :+= 2)"},
        {"fluent integer c;\n[start] c := 0;\naction a() { duration := 2; [end] c :-= 1; };\n", false,
         "InternalError: Increase and decrease effects are not supported: [end] (c :-= 1)"},
        // An effect happens at one instant, as every planner reads it.
        {"fluent boolean g;\n[start] g := false;\naction a() { duration := 2; [end] contains g := true; };\n", false,
         "InternalError: Found an effect over a non-punctual interval: in action a: [end] contains (g := true)"},
        // Without an interval a condition has no time to be tested at.
        {"fluent boolean p;\n[start] p := true;\np;\n", false,
         "InternalError: Found a problem-level condition without an interval: p"},
        // Timed problem-level events must sit at a constant distance from an
        // anchor.
        {"fluent boolean p;\n[start] p := true;\n[end + 2] p;\n", false,
         "InternalError: Unsupported time: (end + 2) (a time is a number, or start plus a number, or end minus a "
         "number)"},
        // Two values for one fluent at one time, whatever the heuristic.
        {"fluent boolean g;\n[start] g := false;\naction a() { duration := 1; [end] g := false; [end] g := true; };\n",
         false, "InternalError: Found two contradicting effects of the same action at the same time: in action a"},
        // The two writes of f meet at the least length, which every step
        // takes: no step is valid, and the uncertain replacement asks false,
        // which no step meets. Nothing is refused.
        {"fluent integer f;\n[start] f := 0;\n"
         "action b() { duration :in [1, 2]; [start + 1] f := 1; [end] f := 2; };\n",
         false, ""},
        // Named as written, not as the compilers copy it: the empty
        // conditions compiler splits a1 by its lengths into a10 and a11.
        {"fluent boolean g;\nfluent boolean h;\n[start] g := true;\n[start] h := false;\n"
         "action a1() { duration >= 1 and duration <= 4; (start + 1, end - 1) g; [end] h := true; "
         "[end] h := false; };\n",
         false, "InternalError: Found two contradicting effects of the same action at the same time: in action a1"},
    };
    for (const Case& c : cases) {
        auto problem = read(c.text);
        TpPlanner::CustomHeuristic heuristic;
        if (c.with_custom) heuristic = custom;
        EXPECT_EQ(error_text([&] { FtpPlanner refused(env, problem, heuristic); }), c.error)
            << c.text;
    }
}

TEST_F(FtpEventsTest, PlanLevelEventsAndSlotsAreOrderedByTimeAndText) {
    auto p = planner(
        "fluent boolean b;\nfluent boolean a;\nfluent boolean a10;\nfluent boolean q;\n"
        "[start] b := true;\n[start] a := false;\n[start] a10 := false;\n[0] q := false;\n"
        "[5] a := true;\n[start + 5] a10 := true;\n[end - 2] b := false;\n[start, end] b;\n");
    // Slots follow the printed references; an assignment at time 0 is an
    // initial value.
    std::map<std::string, std::size_t> slots;
    for (const auto& [reference, slot] : p->fluent_index_map) {
        slots[printed(reference)] = slot;
    }
    EXPECT_EQ(slots, (std::map<std::string, std::size_t>{{"a", 0}, {"a10", 1}, {"b", 2}, {"q", 3}}));

    EXPECT_EQ(printed(p->global_start_events),
              (std::vector<std::string>{"(CONDITION, [all] (b), start)", "(EFFECT, [(start + 5)] ((a10 := true)))",
                                        "(EFFECT, [5.0] ((a := true)))"}));
    EXPECT_EQ(positions(p->global_start_events), (std::vector<std::size_t>{3, 1, 2}));
    EXPECT_EQ(printed(p->global_end_events),
              (std::vector<std::string>{"(EFFECT, [(end - 2)] ((b := false)))", "(CONDITION, [all] (b))"}));
    EXPECT_EQ(positions(p->global_end_events), (std::vector<std::size_t>{0, 4}));
    EXPECT_EQ(p->global_end_events[1]->start_time_point(), p->global_start_events[0]);
    EXPECT_EQ(printed(*p->start_plan_event), "(START_PLAN)");
    EXPECT_EQ(printed(*p->end_plan_event), "(END_PLAN)");

    // The condition holds at time 0: it is in force, only its end is
    // pending; the timed events are fixed relative to the anchors.
    auto s = p->initial_state<rational>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->active_conditions, (std::set<Event*>{p->global_start_events[0]}));
    ASSERT_EQ(s->todo_lists.size(), 2u);
    EXPECT_EQ(s->todo_lists[0],
              (TodoList{{p->global_start_events[1], 2}, {p->global_start_events[2], 3}}));
    EXPECT_EQ(s->todo_lists[1], (TodoList{{p->global_end_events[0], 4}, {p->global_end_events[1], 5}}));
    EXPECT_EQ(s->next_instance, 6u);
    EXPECT_EQ(s->g(), 0.0);
    EXPECT_EQ(s->path, nullptr);
    auto& network = *s->temporal_network;
    EXPECT_EQ(network.get_min_makespan_solution_value(p->interpreter, {p->global_start_events[1], 2}), rational(5));
    // A time before the end places the end a unit after the latest
    // happening, here the last timed effect placed from the start; the one
    // placed from the end lies 2 before it.
    EXPECT_EQ(network.get_min_makespan_solution_value(p->interpreter, {p->global_end_events[0], 4}), rational(4));
    EXPECT_EQ(network.get_min_makespan_solution_value(p->interpreter, {p->end_plan_event, 0}), rational(6));
}

TEST_F(FtpEventsTest, InitialStateRefusesAFailedConditionAtTimeZero) {
    const std::string decls = "fluent boolean p;\nfluent boolean q;\n[start] q := false;\n";
    EXPECT_EQ(planner(decls + "[start] p := false;\n[start, end] p;\n")->initial_state<double>(), nullptr);
    EXPECT_EQ(planner(decls + "[start] p := false;\n[0] p;\n")->initial_state<double>(), nullptr);
    // A goal at the end alone: one list, the goal fixed at the end.
    auto p = planner(decls + "[start] p := true;\ngoal [end] q;\n");
    auto s = p->initial_state<double>();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(p->global_start_events.empty());
    EXPECT_EQ(printed(p->global_end_events), (std::vector<std::string>{"(CONDITION, [end] (q))"}));
    ASSERT_EQ(s->todo_lists.size(), 1u);
    EXPECT_EQ(s->todo_lists[0], (TodoList{{p->global_end_events[0], 2}}));
    EXPECT_FALSE(s->is_goal());

    // A value given twice alike is one value.
    EXPECT_NE(planner(decls + "[start] p := true;\n[0] p := true;\n")->initial_state<double>(), nullptr);
}

// Two timed values that disagree at one time leave no state after it: no
// initial state to search from, so no plan, whatever is asked after it. The
// same value twice is one value.
TEST_F(FtpEventsTest, TimedValuesThatDisagreeAtOneTimeLeaveNoInitialState) {
    const std::string decls = "fluent boolean g;\n[start] g := false;\n";
    for (const std::string& timed : {std::string("[8] g := true;\n[start + 8] g := false;\n"),
                                     std::string("[end] g := true;\n[end] g := false;\n")}) {
        auto p = planner(decls + timed);
        EXPECT_EQ(p->initial_state<double>(), nullptr) << timed;
        EXPECT_EQ(p->initial_state<rational>(), nullptr) << timed;
        EXPECT_EQ(p->solve(), nullptr) << timed;
    }
    EXPECT_NE(planner(decls + "[8] g := true;\n[start + 8] g := true;\n")->initial_state<double>(), nullptr);
}

TEST_F(FtpEventsTest, ActionEventsFollowTheirTimesWithinTheNominalDuration) {
    const std::string decls =
        "fluent boolean p;\nfluent boolean q;\nfluent integer len;\n"
        "[start] p := true;\n[start] q := false;\n[start] len := 3;\n";
    struct Case {
        std::string action;
        std::string start_event;
        std::vector<std::string> events;
        // Fixed bounds, or the number of duration constraints kept.
        std::string bounds;
        std::size_t constraints;
    };
    const Case cases[] = {
        {"duration := 3; [start] p; [end] q := true;", "(START_ACTION, [start] ((p)), A)",
         {"(EFFECT, [end] ((q := true)), A)"}, "", 1},
        // D = 4: the effect at start + 3 precedes the condition at the end.
        {"duration := 5; [start + 3] q := true; [end] p;", "(START_ACTION, A)",
         {"(EFFECT, [(start + 3)] ((q := true)), A)", "(CONDITION, [end] (p), A)"}, "", 1},
        // Points on both sides: fixed bounds, D = 10, keys 2 and 7.
        {"duration := 10; [end - 3] q := true; [start + 2] p := false;", "(START_ACTION, A)",
         {"(EFFECT, [(start + 2)] ((p := false)), A)", "(EFFECT, [(end - 3)] ((q := true)), A)"}, "10 10", 0},
        // A condition over the whole action opens before the effects at the
        // start and closes before those at the end.
        {"duration := 4; [all] p; [start] q := true; [end] q := false;", "(START_ACTION, [start] ((p)), A)",
         {"(CONDITION, [all] (p), A, start)", "(EFFECT, [start] ((q := true)), A)", "(CONDITION, [all] (p), A)",
          "(EFFECT, [end] ((q := false)), A)"},
         "", 1},
        // Open at the start: not a start condition; it opens epsilon after
        // the start, behind the effects there.
        {"duration := 4; (start, end] p; [start] q := true;", "(START_ACTION, A)",
         {"(EFFECT, [start] ((q := true)), A)", "(CONDITION, (all] (p), A, start)", "(CONDITION, (all] (p), A)"}, "",
         1},
        {"duration := len; [start] q := true;", "(START_ACTION, A)", {"(EFFECT, [start] ((q := true)), A)"}, "", 1},
    };
    for (const Case& c : cases) {
        auto p = planner(decls + "action A() { " + c.action + " };\n");
        auto action = only_action(*p);
        auto name = [&action](std::string text) {
            for (std::size_t at = text.find(", A"); at != std::string::npos; at = text.find(", A", at + 1)) {
                text.replace(at, 3, ", " + action->name());
            }
            return text;
        };
        std::vector<std::string> expected;
        for (const std::string& e : c.events) {
            expected.push_back(name(e));
        }
        EXPECT_EQ(printed(*p->start_end_events.at(action).first), name(c.start_event)) << c.action;
        EXPECT_EQ(printed(*p->start_end_events.at(action).second), "(END_ACTION, " + action->name() + ")");
        EXPECT_EQ(printed(p->action_events.at(action)), expected) << c.action;
        if (c.bounds.empty()) {
            EXPECT_EQ(p->duration_bounds.count(action), 0u);
            EXPECT_EQ(p->duration_constraints.at(action).size(), c.constraints) << c.action;
        } else {
            const auto& [lower, upper] = p->duration_bounds.at(action);
            EXPECT_EQ(lower.value.str() + " " + upper.value.str(), c.bounds);
            EXPECT_EQ(p->duration_constraints.count(action), 0u);
        }
    }
}

TEST_F(FtpEventsTest, EventNumbersCountEffectsThenConditions) {
    auto p = planner(
        "fluent boolean p;\nfluent boolean q;\n[start] p := true;\n[start] q := false;\n"
        "action A() { duration := 4; [all] p; [start] q := true; [end] q := false; };\n");
    // Effects by interval text ([end] before [start]), then the condition
    // over the whole action with two numbers.
    EXPECT_EQ(positions(p->action_events.at(only_action(*p))), (std::vector<std::size_t>{3, 2, 4, 1}));
}

// A length read from a fluent, with times from both anchors, is read where
// the step opens: the action keeps its constraint, not fixed bounds.
TEST_F(FtpEventsTest, DurationOverAFluentIsReadWhereTheStepOpens) {
    auto p = planner(
        "fluent boolean p;\nfluent integer len;\n[start] p := true;\n[start] len := 10;\n"
        "action A() { duration := len; [start + 1] p := false; [end - 1] p := true; };\n"
        "action W() { duration := 1; [end] len := 5; };\n");
    auto a = p->action("A");
    EXPECT_EQ(p->duration_bounds.count(a), 0u);
    ASSERT_EQ(p->duration_constraints.count(a), 1u);
    EXPECT_EQ(p->duration_constraints.at(a).size(), 1u);
}

TEST_F(FtpEventsTest, SimulatedEffectsRideWithTheEffectsOfTheirInterval) {
    auto problem = read(
        "fluent boolean p;\nfluent boolean q;\nfluent boolean r;\n"
        "[start] p := true;\n[start] q := false;\n[start] r := false;\n"
        "action A() { duration := 5; [end] q := true; };\n");
    auto action = problem->actions().at("A");
    Node* end = ef.make_point_interval(ef.make_end_anchor());
    Node* r = ef.make_fluent_reference(problem->fluents().at("r"), {});
    auto at_end = std::make_shared<model::SimulatedEffectImpl>(end, std::vector<Node*>{r}, nullptr);
    auto at_three = std::make_shared<model::SimulatedEffectImpl>(
        ef.make_point_interval(ef.make_plus(ef.make_start_anchor(), ef.make_integer_constant(integer(3)))),
        std::vector<Node*>{r}, nullptr);
    action->add_simulated_effect(at_end);
    action->add_simulated_effect(at_three);
    testing::InspectedFtpPlanner p(env, problem, nullptr);
    auto compiled = only_action(p);
    const auto& events = p.action_events.at(compiled);
    ASSERT_EQ(events.size(), 2u);
    // D = 4: the lone simulated effect at start + 3 comes first.
    EXPECT_EQ(events[0]->kind(), EventKind::SIMULATED_EFFECT);
    EXPECT_EQ(events[0]->simulated_effect(), at_three);
    EXPECT_EQ(events[1]->kind(), EventKind::EFFECT);
    EXPECT_EQ(events[1]->simulated_effect(), at_end);
    EXPECT_EQ(events[0]->pos(), 2u);

    model::ExpressionFreeVars walker(env);
    const FluentSet& once = p.get_fluents(events[1], walker);
    EXPECT_EQ(&p.get_fluents(events[1], walker), &once);
    // The planner's set holds every fluent, p too: the function may read
    // any. The event itself names what it writes and what its effects read.
    EXPECT_EQ(once.size(), 3u);
    EXPECT_EQ(events[1]->fluent(ef, walker).size(), 2u);
    EXPECT_EQ(p.get_fluents(events[0], walker).size(), 3u);

    // A second simulated effect at the same effect interval would be lost.
    action->add_simulated_effect(std::make_shared<model::SimulatedEffectImpl>(end, std::vector<Node*>{r}, nullptr));
    EXPECT_EQ(error_text([&] { FtpPlanner refused(env, problem, nullptr); }),
              "InternalError: Several simulated effects at one interval are not supported: in action A at [end]");
}

}  // namespace
}  // namespace velko::tp::ftp
