// The forward temporal planner end to end: small problems written for the
// tests and a few competition problems, with every heuristic and with and
// without deordering; every plan is checked by an independent simulation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <tuple>

#include "core/configuration.h"
#include "core/log.h"
#include "model/environment_options.h"
#include "model/expressions/free_vars.h"
#include "model/simulated_effect.h"
#include "parsers/pddl_parser.h"
#include "pddl/pddl_printer.h"
#include "planner_outcome.h"
#include "plans/time_triggered_plan.h"
#include "search/h_custom.h"
#include "tp/ftp_test_util.h"
#include "tp/heuristics.h"
#include "tp/plan_validity.h"
#include "validation/tt_validator.h"

namespace velko::tp::ftp {
namespace {

using testing::error_text;
using testing::FtpTest;

// The option sets under which the tables of steps whose length is read in
// a state run: the defaults, the pruning pair and the deordered plan.
const std::vector<std::vector<std::string>> kLengthOptionSets = {
    {}, {"simultaneity", "weak-equality"}, {"ftp-deordering-plan"}};

struct Solved {
    std::shared_ptr<model::ProblemInstanceImpl> problem;
    std::shared_ptr<TimeTriggeredPlan> plan;
    std::string error;
};

// Reads `text` in `env` with the boolean `options` set and plans it with
// the forward planner; a failure of either is kept as its text.
Solved solve_with_options(Environment& env, const std::vector<std::string>& options, const std::string& text) {
    for (const std::string& option : options) {
        env.get_configuration().set_value(option, true);
    }
    Solved solved;
    solved.error = error_text([&] {
        std::istringstream in(text);
        solved.problem = AnmlParser(env).parse(in);
        solved.plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(FtpPlanner(env, solved.problem, nullptr).solve());
    });
    return solved;
}

const char* const kConcurrency =
    "fluent boolean light;\nfluent boolean fixed;\n"
    "[start] light := false;\n[start] fixed := false;\n"
    "action strike() { duration := 5; [start] not light; [start] light := true; [end] light := false; };\n"
    "action mend() { duration := 2; [all] light; [end] fixed := true; };\n"
    "goal [end] fixed;\n";

const char* const kTimedWindow =
    "fluent boolean open;\nfluent boolean done;\n"
    "[start] open := false;\n[start] done := false;\n"
    "[10] open := true;\n[20] open := false;\n"
    "action work() { duration := 3; [all] open; [end] done := true; };\n"
    "goal [end] done;\n[18] done;\n";

const char* const kNumeric =
    "fluent integer [0, 10] fuel;\nfluent boolean there;\n"
    "[start] fuel := 2;\n[start] there := false;\n"
    "action refuel() { duration := 2; [start] fuel < 5; [end] fuel := fuel + 4; };\n"
    "action go() { duration := 4; [start] fuel >= 5; [start] fuel := fuel - 5; [end] there := true; };\n"
    "goal [end] there;\n";

const char* const kUnsolvable =
    "fluent boolean a;\nfluent boolean b;\n[start] a := false;\n[start] b := false;\n"
    "action make_a() { duration := 1; [start] b; [end] a := true; };\n"
    "action make_b() { duration := 1; [start] a; [end] b := true; };\n"
    "goal [end] a;\n";

const char* const kHeuristics[] = {"hadd", "hff", "hmax", "hlandmarks", "hsize", "blind"};

class FtpSearchTest : public FtpTest {
protected:
    // Runs `check` with every heuristic, with and without deordering.
    template <typename Check>
    void with_every_heuristic_and_ordering(Check check) {
        for (const char* heuristic : kHeuristics) {
            for (bool deordering : {false, true}) {
                set_heuristic(heuristic);
                env.get_configuration().set_value("ftp-deordering", deordering);
                SCOPED_TRACE(std::string(heuristic) + (deordering ? " deordered" : ""));
                check();
            }
        }
    }

    void set_heuristic(const std::string& name) {
        env.get_configuration().set_value("ftp-heuristic", std::vector<std::string>{name});
    }

    // Solves `text` and checks the plan against the problem as read.
    std::shared_ptr<TimeTriggeredPlan> solve_checked(const std::string& text) {
        auto problem = read(text);
        FtpPlanner planner(env, problem, nullptr);
        auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(planner.solve());
        if (plan) {
            EXPECT_EQ(tp::testing::PlanValidity(env, *problem).check(*plan), "") << plan_text(*plan);
        }
        return plan;
    }

    static std::string plan_text(const Plan& plan) {
        std::ostringstream os;
        plan.print(os);
        return os.str();
    }
};

TEST_F(FtpSearchTest, SolvesSmallProblemsWithEveryHeuristicAndOrdering) {
    for (const char* text : {kConcurrency, kTimedWindow, kNumeric}) {
        for (const char* heuristic : kHeuristics) {
            for (bool deordering : {false, true}) {
                set_heuristic(heuristic);
                env.get_configuration().set_value("ftp-deordering", deordering);
                SCOPED_TRACE(std::string(heuristic) + (deordering ? " deordered\n" : "\n") + text);
                auto plan = solve_checked(text);
                EXPECT_NE(plan, nullptr);
                EXPECT_TRUE(plan == nullptr || !plan->steps.empty());
            }
        }
    }
}

TEST_F(FtpSearchTest, PlanTimesAreExactAndMinimal) {
    auto plan = solve_checked(kConcurrency);
    ASSERT_NE(plan, nullptr);
    // strike at 0 for 5; mend inside it, epsilon after the light came on.
    ASSERT_EQ(plan->size(), 2u);
    ASSERT_EQ(plan->steps.begin()->first, rational(0));
    EXPECT_EQ(plan->steps.begin()->second[0]->action->name(), "strike");
    EXPECT_EQ(plan->steps.begin()->second[0]->duration, rational(5));
    const auto& mend = *std::next(plan->steps.begin());
    EXPECT_EQ(mend.first, rational(1, 100));
    EXPECT_EQ(mend.second[0]->duration, rational(2));

    auto window = solve_checked(kTimedWindow);
    ASSERT_NE(window, nullptr);
    // Opened epsilon after the window opens.
    EXPECT_EQ(window->steps.begin()->first, rational(1001, 100));
}

// Times of the problem are exact: a value at [1/2] comes half a unit in,
// not at the start, and a condition at [3/2] is checked at one and a half.
// Every plan is also one the validator accepts.
TEST_F(FtpSearchTest, TimesOfTheProblemFoldExactly) {
    const std::string needs_g =
        "fluent boolean g := false; fluent boolean done := false;"
        "action a() { duration := 1; [start] g; [end] done := true; }; goal [end] done;";
    const std::string inner_times =
        "type Obj;\ninstance Obj o2, o3;\nfluent boolean f0 := false;\nfluent boolean f2 := false;\n"
        "fluent boolean f3(Obj x);\n[start] f3(o2) := false;\n[start] f3(o3) := false;\n"
        "goal [end] f3(o2) and f3(o3);\n";
    const struct {
        std::string problem;
        rational start;  // of the one step
    } cases[] = {
        {needs_g + "[1/2] g := true;", rational(51, 100)},
        {needs_g + "[start + 3/2] g := true;", rational(151, 100)},
        {"fluent boolean g := false; fluent boolean done := false; [1/2] g := true; [3/2] done; goal [end] done;"
         "action a() { duration := 1; [start] not g; [end] done := true; };",
         rational(0)},
    };
    for (const auto& c : cases) {
        for (const char* heuristic : kHeuristics) {
            set_heuristic(heuristic);
            SCOPED_TRACE(std::string(heuristic) + "\n" + c.problem);
            auto problem = read(c.problem);
            auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(FtpPlanner(env, problem, nullptr).solve());
            ASSERT_NE(plan, nullptr);
            ASSERT_EQ(plan->size(), 1u);
            EXPECT_EQ(plan->steps.begin()->first, c.start);
            EXPECT_EQ(tp::testing::PlanValidity(env, *problem).check(*plan), "") << plan_text(*plan);
            EXPECT_TRUE(TTValidator(env, problem).check_validity(plan)) << plan_text(*plan);
        }
    }
}

TEST_F(FtpSearchTest, ReturnsNoPlanWhenThereIsNone) {
    for (const char* heuristic : kHeuristics) {
        set_heuristic(heuristic);
        EXPECT_EQ(solve_checked(kUnsolvable), nullptr) << heuristic;
    }
    // A condition at time 0 that fails: no initial state, no plan, with the
    // landmark heuristic left out rather than built on nothing.
    set_heuristic("hlandmarks");
    auto p = planner("fluent boolean p;\n[start] p := false;\n[0] p;\n");
    EXPECT_EQ(p->solve(), nullptr);
    EXPECT_TRUE(p->heuristics.empty());
}

TEST_F(FtpSearchTest, LandmarksOfAStateWhoseParentWasNeverRated) {
    set_heuristic("hlandmarks");
    auto p = planner(kConcurrency);
    p->initialize_heuristic();
    ASSERT_EQ(p->heuristics.size(), 1u);
    model::ExpressionFreeVars walker(env);
    auto s0 = p->initial_state<double>();
    auto s1 = p->get_new_state(*s0, p->action("strike"), walker, false);
    auto s2 = p->get_new_state(*s1, s1->todo_lists.back().front(), walker, false);
    ASSERT_NE(s2, nullptr);
    // Neither s0 nor s1 was rated: s2 starts from an empty reached set
    // and still gets a value.
    const double h = (*p->heuristics[0])(*s2);
    EXPECT_GE(h, 0.0);
    // Rated along its path instead, it counts at most as many landmarks.
    (*p->heuristics[0])(*s0);
    (*p->heuristics[0])(*s1);
    EXPECT_LE((*p->heuristics[0])(*s2), h);
}

TEST_F(FtpSearchTest, GoalsAreReadAfterEveryTimedValue) {
    // A timed value after the last step would undo the goal.
    const char* const undone = "fluent boolean g;\n[start] g := true;\n[15] g := false;\ngoal [end] g;\n";
    const char* const redone =
        "fluent boolean g;\n[start] g := true;\n[13] g := false;\n"
        "action a() { duration := 1; [end] g := true; };\ngoal [end] g;\n";
    with_every_heuristic_and_ordering([&] {
        EXPECT_EQ(solve_checked(undone), nullptr);
        auto plan = solve_checked(redone);
        ASSERT_NE(plan, nullptr);
        // a ends at least epsilon after the value it mends.
        EXPECT_GE(plan->steps.rbegin()->first, rational(1201, 100));
    });
}

TEST_F(FtpSearchTest, AchieversOfConditionsBeforeTheEndAreKept) {
    // Only a makes g true, and only the timed condition reads g.
    const char* const text =
        "fluent boolean g;\nfluent boolean h;\n[start] g := false;\n[start] h := true;\n[5.0] g;\n"
        "action a() { duration := 1; [end] g := true; };\ngoal [end] h;\n";
    with_every_heuristic_and_ordering([&] {
        auto plan = solve_checked(text);
        ASSERT_NE(plan, nullptr);
        EXPECT_EQ(plan->size(), 1u);
    });
}

TEST_F(FtpSearchTest, ActionsThatOnlyMoveTheEndAreKept) {
    // a reaches no goal: it is needed only to end the plan later, so that
    // the statements timed from the end come after the timed value.
    const std::string common =
        "fluent boolean q;\nfluent boolean r;\n[start] q := false;\n[start] r := false;\n"
        "action a() { duration := 1; [end] r := true; };\n";
    const std::string texts[] = {
        common + "[3] q := true;\n[end - 1] q;\n",
        common + "[3] q := true;\n[end - 2, end - 1] q;\n",
        common + "[3] q := true;\n[6] q;\n[end - 1] q;\n",
        "fluent boolean q;\nfluent boolean r;\n[start] q := true;\n[start] r := false;\n"
        "action a() { duration := 1; [end] r := true; };\n[3] q := false;\n[end - 1] not q;\n",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        with_every_heuristic_and_ordering([&] {
            auto problem = read(text);
            auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(FtpPlanner(env, problem, nullptr).solve());
            ASSERT_NE(plan, nullptr);
            EXPECT_EQ(plan->size(), 1u);
            EXPECT_EQ(tp::testing::PlanValidity(env, *problem).check(*plan), "") << plan_text(*plan);
            EXPECT_TRUE(TTValidator(env, problem).check_validity(plan)) << plan_text(*plan);
        });
    }
    // The additive and relaxed-plan heuristics keep a, and no relaxation
    // heuristic takes the initial state for a dead end.
    for (const char* heuristic : {"hadd", "hff", "hmax", "hlandmarks"}) {
        SCOPED_TRACE(heuristic);
        set_heuristic(heuristic);
        FtpPlanner planner(env, read(texts[0]), nullptr);
        planner.initialize_heuristic();
        EXPECT_EQ(planner.actions.size(), 1u);
        auto initial = planner._initial_state();
        ASSERT_NE(initial, nullptr);
        EXPECT_GE((*planner.heuristics.at(0))(*initial), 0.0);
    }
    // Where the end moves nothing, a is still pruned.
    set_heuristic("hadd");
    FtpPlanner ordinary(env, read(common + "[3] q := true;\n[end] q;\n"), nullptr);
    ordinary.initialize_heuristic();
    EXPECT_TRUE(ordinary.actions.empty());
}

TEST_F(FtpSearchTest, AGoalThatHoldsAtOnceGivesAnEmptyPlan) {
    auto plan = solve_checked("fluent boolean p;\n[start] p := true;\ngoal [end] p;\n");
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->size(), 0u);
}

TEST_F(FtpSearchTest, OptionsAreRestoredWhateverTheReplayDoes) {
    Configuration& config = env.get_configuration();
    config.set_value("simultaneity", true);
    config.set_value("ftp-deordering-plan", true);
    ASSERT_NE(solve_checked(kConcurrency), nullptr);
    EXPECT_TRUE(config.get_boolean_value("simultaneity"));
    EXPECT_FALSE(config.get_boolean_value("ftp-deordering"));

    // A simulated effect that gives up when the found plan is replayed.
    auto problem = read(
        "fluent integer [0, 5] level;\nfluent boolean done;\n[start] level := 0;\n[start] done := false;\n"
        "action fill() { duration := 2; [end] done := true; };\ngoal [end] done;\n");
    Node* level = ef.make_fluent_reference(problem->fluents().at("level"), {});
    int calls = 0;
    auto flaky = [&calls, this](const velko::SearchState*, const std::unordered_map<Node*, unsigned long>&,
                                const std::vector<Node*>&) -> std::vector<Node*> {
        if (++calls > 1) {
            throw InternalError("replay refused");
        }
        return {ef.make_integer_constant(integer(3))};
    };
    problem->actions().at("fill")->add_simulated_effect(
        std::make_shared<model::SimulatedEffectImpl>(ef.make_point_interval(ef.make_end_anchor()),
                                                     std::vector<Node*>{level}, flaky));
    FtpPlanner planner(env, problem, nullptr);
    EXPECT_EQ(error_text([&] { planner.solve(); }), "InternalError: replay refused");
    EXPECT_TRUE(config.get_boolean_value("simultaneity"));
    EXPECT_FALSE(config.get_boolean_value("ftp-deordering"));
}

TEST_F(FtpSearchTest, SimulatedEffectsAreCheckedAndReplayedFaithfully) {
    const std::string text =
        "fluent integer [0, 5] level;\nfluent boolean done;\n[start] level := 0;\n[start] done := false;\n"
        "action fill() { duration := 2; [end] done := true; };\ngoal [end] done and level == 3;\n";
    struct Case {
        std::function<std::vector<Node*>(int)> values;
        std::string error;
    };
    Node* three = ef.make_integer_constant(integer(3));
    Node* seven = ef.make_integer_constant(integer(7));
    const Case cases[] = {
        {[three](int) { return std::vector<Node*>{three}; }, ""},
        // Too few values for its fluents.
        {[](int) { return std::vector<Node*>{}; }, "InternalError: A simulated effect returned 0 values for 1 fluents"},
        // In bounds while searching, out of bounds when replayed: the replay
        // cannot follow the search.
        {[three, seven](int call) { return std::vector<Node*>{call == 1 ? three : seven}; },
         "InternalError: The replay of the found plan failed at event "},
    };
    for (const Case& c : cases) {
        auto problem = read(text);
        Node* level = ef.make_fluent_reference(problem->fluents().at("level"), {});
        int calls = 0;
        auto function = [&calls, &c](const velko::SearchState*, const std::unordered_map<Node*, unsigned long>&,
                                     const std::vector<Node*>&) { return c.values(++calls); };
        problem->actions().at("fill")->add_simulated_effect(
            std::make_shared<model::SimulatedEffectImpl>(ef.make_point_interval(ef.make_end_anchor()),
                                                         std::vector<Node*>{level}, function));
        FtpPlanner planner(env, problem, nullptr);
        const std::string error = error_text([&] { planner.solve(); });
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
        if (c.error.empty()) {
            EXPECT_EQ(error, "");
        }
    }
}

// Gives `action` of `problem` a simulated effect at `time`, written as in an
// action of length `length`, that sets `written` to the value `read` has in
// the state it reads.
void add_copying_effect(Environment& env, const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                        const std::string& action, const std::string& time, const std::string& length,
                        Node* written, Node* read) {
    model::ExpressionFactory& f = env.get_expression_factory();
    auto copy = [read](const velko::SearchState* state, const std::unordered_map<Node*, unsigned long>& slots,
                       const std::vector<Node*>&) { return std::vector<Node*>{state->value(slots, read)}; };
    std::istringstream time_text("fluent integer x;\naction t() { duration := " + length + "; [" + time +
                                 "] x := 0; };\n");
    auto timed = AnmlParser(env).parse(time_text)->actions().at("t");
    Node* interval = nullptr;
    for (Node* e : timed->expressions()) {
        if (f.is_temporal_expression(e)) interval = e->child(0);
    }
    ASSERT_NE(interval, nullptr);
    problem->actions().at(action)->add_simulated_effect(
        std::make_shared<model::SimulatedEffectImpl>(interval, std::vector<Node*>{written}, copy));
}

// A client's function may read any fluent, so the planner takes a
// simulated effect to read every one: it comes epsilon after what wrote
// before it at its instant (the validator reads the state before that
// instant's effects), in the search, the replay and the deordered plan,
// and whatever writes a fluent is useful once a step that simulates is.
// The function here copies p into level; every plan goes through the
// validator under each forward option set.
TEST_F(FtpSearchTest, SimulatedEffectsReadEveryFluent) {
    const std::string fluents = "fluent integer [0, 5] level := 0;\nfluent integer [0, 5] p := 0;\n"
                                "fluent integer [0, 5] q := 1;\nfluent boolean mark := false;\n";
    const std::string at_five = "[5] p := 1;\n";
    const std::string writer = "action b() { duration := 1; [end] p := 1; };\n";
    const std::string at_start_writer = "action b() { duration := 1; [start] p := 1; };\n";
    const std::string act = "action act() { duration := 1; };\n";
    const std::string act_marks = "action act() { duration := 1; [start] mark := true; };\n";
    const std::string goal = "goal [end] level == 1;\n";
    struct Case {
        std::string name;
        std::string text;
        const char* time;  // of the simulated effect in act
        const char* read;  // the fluent the function copies into level
        const char* plan;
    };
    const std::vector<Case> cases = {
        {"timed value, at start", fluents + at_five + act + goal, "start", "p", "5.01: act() [1]\n"},
        {"timed value, at end", fluents + at_five + act + goal, "end", "p", "4.01: act() [1]\n"},
        {"timed value, inside", fluents + at_five + act + goal, "start + 1/2", "p", "4.51: act() [1]\n"},
        {"timed value, with an effect", fluents + at_five + act_marks + goal, "start", "p", "5.01: act() [1]\n"},
        {"writer at its end", fluents + writer + act + goal, "start", "p", "0: b() [1]\n1.01: act() [1]\n"},
        {"writer at its start", fluents + at_start_writer + act + goal, "start", "p",
         "0: b() [1]\n0.01: act() [1]\n"},
        {"writer, with an effect", fluents + writer + act_marks + goal, "start", "p",
         "0: b() [1]\n1.01: act() [1]\n"},
        {"after its own effect", fluents + "action act() { duration := 1; [start] p := 1; };\n" + goal, "end", "p",
         "0: act() [1]\n"},
        {"after its own effect and a writer's",
         fluents + writer + "action act() { duration := 1; [start] p := 0; };\n" + goal, "end", "p",
         "0: b() [1]\n0.01: act() [1]\n"},
        // Nothing writes q: it keeps its value in every state.
        {"a fluent nothing writes", fluents + act + goal, "start", "q", "0: act() [1]\n"},
    };
    // The forward option sets, and the search's own deordering, with the
    // default heuristic; the others, and openable sets, under the defaults.
    // Without a relaxation the search may open act after the timed value
    // first: a later plan, valid all the same.
    struct Options {
        std::string name;
        std::function<void(Configuration&)> set;
        bool earliest = true;
    };
    std::vector<Options> option_sets = {
        {"defaults", [](Configuration&) {}},
        {"simultaneity weak-equality",
         [](Configuration& c) {
             c.set_value("simultaneity", true);
             c.set_value("weak-equality", true);
         }},
        {"ftp-deordering-plan", [](Configuration& c) { c.set_value("ftp-deordering-plan", true); }},
        {"ftp-deordering", [](Configuration& c) { c.set_value("ftp-deordering", true); }},
        {"ftp-diamond 0", [](Configuration& c) { c.set_value("ftp-diamond", 0L); }},
    };
    for (const char* heuristic : kHeuristics) {
        if (std::string(heuristic) != "hadd") {
            const bool relaxed = std::string(heuristic) != "hsize" && std::string(heuristic) != "blind";
            option_sets.push_back({heuristic,
                                   [heuristic](Configuration& c) {
                                       c.set_value("ftp-heuristic", std::vector<std::string>{heuristic});
                                   },
                                   relaxed});
        }
    }
    for (const Case& c : cases) {
        for (const Options& options : option_sets) {
            SCOPED_TRACE(c.name + ": " + options.name);
            Environment local;
            model::ExpressionFactory& lf = local.get_expression_factory();
            options.set(local.get_configuration());
            std::istringstream in(c.text);
            auto problem = AnmlParser(local).parse(in);
            Node* level = lf.make_fluent_reference(problem->fluents().at("level"), {});
            Node* read = lf.make_fluent_reference(problem->fluents().at(c.read), {});
            ASSERT_NO_FATAL_FAILURE(add_copying_effect(local, problem, "act", c.time, "1", level, read));
            std::shared_ptr<TimeTriggeredPlan> plan;
            const std::string error = error_text([&] {
                plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(FtpPlanner(local, problem, nullptr).solve());
            });
            ASSERT_EQ(error, "");
            ASSERT_NE(plan, nullptr);
            EXPECT_TRUE(TTValidator(local, problem).check_validity(plan)) << plan_text(*plan);
            if (options.earliest || c.text.find("[5]") == std::string::npos) {
                EXPECT_EQ(plan_text(*plan), c.plan);
            }
        }
    }
}

// A simulated effect writing a fluent that an assignment of its action
// writes at the same instant is read as two assignments that disagree
// there: refused by name, whatever value the function returns, as the
// validator rejects every plan with such a step. At another instant, or on
// another fluent, each write has its own instant and the plan validates.
TEST_F(FtpSearchTest, SimulatedEffectBesideAnAssignmentAtItsInstantIsRefused) {
    const std::string refused =
        "InternalError: Found two contradicting effects of the same action at the same time: in action s";
    const std::string head =
        "type O; instance O o1, o2;\nfluent boolean m(O o);\n[start] m(o1) := true; [start] m(o2) := true;\n"
        "fluent boolean n := false;\n"
        "fluent boolean g := false;\n";
    struct Case {
        const char* name;
        const char* body;      // of s, beside `[end] g := true`
        const char* time;      // of the simulated effect, which copies n into `written`
        const char* written;
        std::string expected;  // the error, or "plan" for a plan the validator accepts
    };
    const std::vector<Case> cases = {
        {"both at the end", "duration := 2; [end] m(o1) := false;", "end", "o1", refused},
        {"both at the start", "duration := 2; [start] m(o1) := false;", "start", "o1", refused},
        {"both inside", "duration := 2; [start + 1] m(o1) := false;", "start + 1", "o1", refused},
        {"both inside, from the end", "duration := 2; [end - 1/2] m(o1) := false;", "end - 1/2", "o1", refused},
        {"same value", "duration := 2; [end] m(o1) := false;", "end", "o1", refused},
        {"at its start and its end", "duration := 2; [start] m(o1) := false;", "end", "o1", "plan"},
        {"at its end and its start", "duration := 2; [end] m(o1) := false;", "start", "o1", "plan"},
        {"inside and at its end", "duration := 2; [start + 1] m(o1) := false;", "end", "o1", "plan"},
        {"another object", "duration := 2; [end] m(o2) := false;", "end", "o1", "plan"},
        // At one length a time from the start and one from the end meet.
        {"at the end, written from the start", "duration := 2; [start + 2] m(o1) := false;", "end", "o1", refused},
        {"at the end, the effect from the start", "duration := 2; [end] m(o1) := false;", "start + 2", "o1", refused},
        {"another object there", "duration := 2; [start + 2] m(o2) := false;", "end", "o1", "plan"},
        {"another object inside", "duration := 2; [start + 1] m(o2) := false;", "end - 1", "o1", "plan"},
        {"a length of no one number", "duration :in [1, 2]; [end] m(o1) := false;", "end", "o1",
         "InternalError: Temporal uncertainty compiler cannot be applied to problem with simulated effects"},
    };
    const std::vector<std::vector<std::string>> option_sets = {
        {}, {"simultaneity", "weak-equality"}, {"ftp-deordering-plan"}};
    for (const Case& c : cases) {
        for (const auto& options : option_sets) {
            SCOPED_TRACE(std::string(c.name) + ", options: " + std::to_string(options.size()));
            Environment local;
            model::ExpressionFactory& lf = local.get_expression_factory();
            for (const std::string& option : options) local.get_configuration().set_value(option, true);
            std::istringstream in(head + "action s() { " + c.body + " [end] g := true; };\ngoal [end] g;\n");
            auto problem = AnmlParser(local).parse(in);
            Node* written = lf.make_fluent_reference(problem->fluents().at("m"),
                                                     {lf.make_instance_reference(problem->instances().at(c.written))});
            Node* read = lf.make_fluent_reference(problem->fluents().at("n"), {});
            ASSERT_NO_FATAL_FAILURE(add_copying_effect(local, problem, "s", c.time, "2", written, read));
            std::shared_ptr<TimeTriggeredPlan> plan;
            const std::string error = error_text([&] {
                plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(FtpPlanner(local, problem, nullptr).solve());
            });
            if (c.expected != "plan") {
                EXPECT_EQ(error, c.expected);
                continue;
            }
            ASSERT_EQ(error, "");
            ASSERT_NE(plan, nullptr);
            EXPECT_TRUE(TTValidator(local, problem).check_validity(plan)) << plan_text(*plan);
        }
    }
}

TEST_F(FtpSearchTest, HeuristicListFollowsTheFixedOrder) {
    auto custom = [](const velko::SearchState*, const FluentIndexMap&) { return 0.0; };
    struct Case {
        std::vector<std::string> option;
        bool with_custom;
        std::vector<std::string> kinds;
    };
    const Case cases[] = {
        {{"hmax", "hadd"}, false, {"add", "max"}},
        {{"hadd", "hadd"}, false, {"add"}},
        {{"blind"}, true, {"custom", "blind"}},
        {{"hadd", "hff", "hsize", "hlandmarks"}, false, {"size", "ff", "add", "landmarks"}},
        {{}, false, {}},
        {{"rlvalue", "nothing"}, false, {}},
    };
    for (const Case& c : cases) {
        env.get_configuration().set_value("ftp-heuristic", c.option);
        FtpPlanner planner(env, read(kConcurrency), c.with_custom ? TpPlanner::CustomHeuristic(custom) : nullptr);
        planner.initialize_heuristic();
        std::vector<std::string> kinds;
        for (const auto& h : planner.heuristics) {
            if (!h) kinds.push_back("blind");
            else if (dynamic_cast<HCustom*>(h.get())) kinds.push_back("custom");
            else if (dynamic_cast<HSize*>(h.get())) kinds.push_back("size");
            else if (dynamic_cast<tp::HFF*>(h.get())) kinds.push_back("ff");
            else if (dynamic_cast<tp::HAdd*>(h.get())) kinds.push_back("add");
            else if (dynamic_cast<tp::HLandmarks*>(h.get())) kinds.push_back("landmarks");
            else if (dynamic_cast<tp::HMax*>(h.get())) kinds.push_back("max");
        }
        EXPECT_EQ(kinds, c.kinds);
    }
}

// Nothing writes road(wet) and it starts false: the snaps of ford up to its
// end condition can lower no cost, and the additive heuristic is built
// without them. With the max heuristic beside it, it is built on the whole
// relaxation: the values and the pruned actions must agree. In the second
// problem only ford reads road: leaving its snaps out would change which
// actions are useful, and the set-up falls back to the whole relaxation.
// (road(dry) holds, so ford is not among the actions no plan can hold,
// which every planner leaves out before its heuristics are built.)
TEST_F(FtpSearchTest, SnapsThatLowerNoCostChangeNoValue) {
    const std::string common =
        "type Spot;\ninstance Spot dry, wet;\n"
        "fluent boolean road(Spot s);\nfluent boolean lit;\nfluent boolean across;\n"
        "[start] road(dry) := true;\n[start] road(wet) := false;\n[start] lit := true;\n[start] across := false;\n"
        "action ford() { duration := 2; [start] lit; [start] lit := false; [end] road(wet); [end] across := true; "
        "[end] lit := true; };\n"
        "goal [end] across;\n";
    const std::string texts[] = {
        common + "action cross() { duration := 3; [start] lit; [start] not road(wet); [end] across := true; };\n",
        common + "action cross() { duration := 3; [start] lit; [end] across := true; };\n",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        std::vector<double> values;
        std::vector<std::vector<std::string>> kept;
        for (const auto& option : {std::vector<std::string>{"hadd"}, std::vector<std::string>{"hadd", "hmax"}}) {
            env.get_configuration().set_value("ftp-heuristic", option);
            FtpPlanner planner(env, read(text), nullptr);
            planner.initialize_heuristic();
            auto initial = planner._initial_state();
            ASSERT_NE(initial, nullptr);
            values.push_back((*planner.heuristics.at(0))(*initial));
            std::vector<std::string> names;
            for (const auto& action : planner.actions) names.push_back(action->name());
            kept.push_back(names);
        }
        EXPECT_EQ(values[0], values[1]);
        EXPECT_EQ(kept[0], kept[1]);
        EXPECT_EQ(kept[0], std::vector<std::string>{"cross"});
    }
    ASSERT_NE(solve_checked(texts[0]), nullptr);

    // The openable sets of "ftp-diamond" are made before the pruning, so the
    // search may start ford after all: the additive heuristic keeps its
    // chain and rates the state as the whole relaxation does.
    env.get_configuration().set_value("ftp-diamond", 0L);
    std::vector<double> started;
    for (const auto& option : {std::vector<std::string>{"hadd"}, std::vector<std::string>{"hadd", "hmax"}}) {
        env.get_configuration().set_value("ftp-heuristic", option);
        FtpPlanner planner(env, read(texts[0]), nullptr);
        planner.initialize_heuristic();
        auto initial = planner.initial_state<double>();
        ASSERT_NE(initial, nullptr);
        auto ford = std::find_if(planner.openable_sets.begin(), planner.openable_sets.end(), [](const ActionSet& set) {
            return set.size() == 1 && (*set.begin())->name() == "ford";
        });
        ASSERT_NE(ford, planner.openable_sets.end());
        model::ExpressionFreeVars walker(env);
        auto next = planner.get_new_state(*initial, *ford, walker, false);
        ASSERT_NE(next, nullptr);
        started.push_back((*planner.heuristics.at(0))(*next));
    }
    EXPECT_EQ(started[0], started[1]);
}

TEST_F(FtpSearchTest, WeightMixesHeuristicAndDepth) {
    auto p = planner(kConcurrency, [](const velko::SearchState*, const FluentIndexMap&) { return 4.0; });
    env.get_configuration().set_value("ftp-heuristic", std::vector<std::string>{"blind"});
    p->initialize_heuristic();
    auto s = p->initial_state<double>();
    s->set_g(2);
    ASSERT_TRUE(p->set_heuristics(*s));
    EXPECT_EQ(s->f(0), 3.0);
    EXPECT_EQ(s->f(1), 2.0);
    env.get_configuration().set_value("weight", 1.0);
    ASSERT_TRUE(p->set_heuristics(*s));
    EXPECT_EQ(s->f(0), 4.0);
    // Exactly -1 is a dead end; anything else is a value.
    auto dead = planner(kConcurrency, [](const velko::SearchState*, const FluentIndexMap&) { return -1.0; });
    dead->initialize_heuristic();
    EXPECT_FALSE(dead->set_heuristics(*dead->initial_state<double>()));
    auto alive = planner(kConcurrency, [](const velko::SearchState*, const FluentIndexMap&) { return -0.999999; });
    alive->initialize_heuristic();
    EXPECT_TRUE(alive->set_heuristics(*alive->initial_state<double>()));
}

TEST_F(FtpSearchTest, OpenableSetsLeaveOutMutexActions) {
    const std::string text =
        "fluent boolean p;\nfluent boolean q;\n[start] p := false;\n[start] q := false;\n"
        "action x() { duration := 1; [start] p := true; };\n"
        "action y() { duration := 1; [start] q := true; };\n"
        "action z() { duration := 1; [start] p := false; };\n";
    auto names = [](const FtpPlanner& planner) {
        std::vector<std::string> out;
        for (const ActionSet& set : planner.openable_sets) {
            std::string s;
            for (const auto& a : set) s += a->name();
            out.push_back(s);
        }
        return out;
    };
    env.get_configuration().set_value("ftp-diamond", 1L);
    EXPECT_EQ(names(*planner(text)), (std::vector<std::string>{"z", "y", "x"}));
    env.get_configuration().set_value("ftp-diamond", 2L);
    {
        std::ostringstream log;
        const int level = Log::reporting_level_;
        std::ostream* stream = Log::stream_;
        Log::reporting_level_ = static_cast<int>(LogLevel::DEBUG);
        Log::stream_ = &log;
        auto p = planner(text);
        Log::reporting_level_ = level;
        Log::stream_ = stream;
        EXPECT_EQ(names(*p), (std::vector<std::string>{"z", "y", "yz", "x", "xy"}));
        for (const char* line :
             {"INFO:  -> FTP Diamond is enabled!\n", "DEBUG:    -> Comparing actions y and z\n",
              "DEBUG:    -> They are NOT mutex!\n", "DEBUG:      -> They are mutex because of p is affected at time [start]\n",
              "INFO:  -> The compressed branching factor for action opening will be 5.\n"}) {
            EXPECT_NE(log.str().find(line), std::string::npos) << line << log.str();
        }
    }
    env.get_configuration().set_value("ftp-diamond", -1L);
    EXPECT_TRUE(planner(text)->openable_sets.empty());

    // Lone simulated effects take the time of their own interval.
    auto problem = read(text);
    Node* q = ef.make_fluent_reference(problem->fluents().at("q"), {});
    problem->actions().at("x")->add_simulated_effect(std::make_shared<model::SimulatedEffectImpl>(
        ef.make_point_interval(ef.make_end_anchor()), std::vector<Node*>{q}, nullptr));
    env.get_configuration().set_value("ftp-diamond", 0L);
    FtpPlanner with_simulated(env, problem, nullptr);
    EXPECT_EQ(names(with_simulated), (std::vector<std::string>{"z", "y", "yz", "x", "xy"}));
}

TEST_F(FtpSearchTest, DiamondAndSimultaneityPlansAreValid) {
    Configuration& config = env.get_configuration();
    config.set_value("ftp-diamond", 0L);
    for (bool simultaneity : {false, true}) {
        config.set_value("simultaneity", simultaneity);
        for (const char* text : {kConcurrency, kTimedWindow, kNumeric}) {
            ASSERT_NE(solve_checked(text), nullptr) << text;
        }
    }
}

// An action of uncertain duration comes back without a duration (the plan
// does not choose it); the system's validator still checks such a plan, as
// robust for every duration in the range.
TEST_F(FtpSearchTest, PlansWithUncertainDurationsPassTheValidator) {
    const char* text =
        "fluent boolean done := false;\nfluent boolean used := false;\n"
        "action slow() { duration :in [1, 3]; [end] done := true; };\n"
        "action use() { duration := 1; [start] done; [end] used := true; };\n"
        "goal [end] used;\n";
    auto problem = read(text);
    FtpPlanner planner(env, problem, nullptr);
    auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(planner.solve());
    ASSERT_NE(plan, nullptr);
    ASSERT_EQ(plan->size(), 2u);
    const auto& first = plan->steps.begin()->second.at(0);
    EXPECT_EQ(first->action->name(), "slow");
    EXPECT_FALSE(first->has_duration);
    EXPECT_TRUE(TTValidator(env, problem).check_validity(plan)) << plan_text(*plan);
}

// An action that lasts no time reads its conditions over all of it and at
// its end at its one instant, before its own effects there: with every
// heuristic, ordering and option set the plan is found and validates.
TEST_F(FtpSearchTest, AZeroLengthActionReadsItsConditionsAtItsOneInstant) {
    const char* const texts[] = {
        "fluent boolean f1 := false;\nfluent boolean f3 := false;\nfluent boolean g := false;\n"
        "action a1() { duration := 1.5; [end] f1 := true; };\n"
        "action a2() { duration := 0; [all] not f3; [start] g := true; };\n"
        "goal [end] f1 and g;\n",
        // The condition is on the fluent the action writes: read before.
        "fluent boolean g := false;\nfluent boolean done := false;\n"
        "action a() { duration := 0; [all] not g; [start] g := true; };\n"
        "action b() { duration := 1; [start] g; [end] done := true; };\ngoal [end] done;\n",
        "fluent boolean g := false;\nfluent boolean done := false;\n"
        "action a() { duration := 0; [end] not g; [start] g := true; };\n"
        "action b() { duration := 1; [start] g; [end] done := true; };\ngoal [end] done;\n",
    };
    Configuration& config = env.get_configuration();
    for (const char* text : texts) {
        for (int options = 0; options < 4; ++options) {
            config.set_value("simultaneity", (options & 1) != 0);
            config.set_value("weak-equality", (options & 1) != 0);
            config.set_value("ftp-deordering-plan", (options & 2) != 0);
            with_every_heuristic_and_ordering([&] {
                SCOPED_TRACE(std::to_string(options) + "\n" + text);
                auto problem = read(text);
                auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(FtpPlanner(env, problem, nullptr).solve());
                ASSERT_NE(plan, nullptr);
                EXPECT_TRUE(TTValidator(env, problem).check_validity(plan)) << plan_text(*plan);
            });
        }
    }
    // Read before the effects, a condition the action's own effect makes
    // true is not met.
    EXPECT_EQ(solve_checked("fluent boolean g := false;\nfluent boolean done := false;\n"
                            "action a() { duration := 0; [start] g := true; [end] g; [end] done := true; };\n"
                            "goal [end] done;\n"),
              nullptr);
}

// An effect at `start + 0`, or at `start + 1/2` (a time, so half a unit
// in), of an action grounded beside others: the grounder's folding once left
// a sum of one operand that the reader of times read past.
TEST_F(FtpSearchTest, EffectsAtOrNearTheStartOfGroundedActionsArePlaced) {
    const std::string head =
        "type Obj;\ninstance Obj o1, o2;\nfluent boolean f2(Obj x);\n"
        "[start] f2(o1) := false;\n[start] f2(o2) := false;\n"
        "action a1(Obj x, Obj y, Obj z) { duration := 2; };\n";
    const struct {
        std::string offset;
        const char* goal;
    } cases[] = {{"start + 0", ""}, {"start + 1/2", ""}, {"start + 0", "goal [end] f2(o2);\n"},
                 {"start + 1/2", "goal [end] f2(o2);\n"}};
    for (const auto& c : cases) {
        const std::string text =
            head + "action a2(Obj x) { duration := 5; [" + c.offset + "] f2(x) := true; };\n" + c.goal;
        SCOPED_TRACE(text);
        auto check = [&] {
            auto problem = read(text);
            auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(FtpPlanner(env, problem, nullptr).solve());
            ASSERT_NE(plan, nullptr);
            EXPECT_TRUE(TTValidator(env, problem).check_validity(plan)) << plan_text(*plan);
        };
        with_every_heuristic_and_ordering(check);
        // With simultaneity, starts of the effect-less a1 pile up without
        // end, so only a heuristic that sees the goal keeps the search short.
        Configuration& config = env.get_configuration();
        config.set_value("simultaneity", true);
        config.set_value("weak-equality", true);
        set_heuristic("hadd");
        check();
        config.set_value("simultaneity", false);
        config.set_value("weak-equality", false);
    }
}

// An uncertain action's `end - 1/2` is moved to its earliest end like
// `end - 1`, not left as a time no reader of times takes.
TEST_F(FtpSearchTest, FractionalOffsetsFromTheEndOfAnUncertainActionArePlaced) {
    for (const char* offset : {"1/2", "0.5"}) {
        SCOPED_TRACE(offset);
        auto problem = read(std::string("fluent boolean g := false;\nfluent boolean done := false;\n") +
                            "action a() { duration :in [2, 3]; [end - " + offset +
                            "] g := true; [end] done := true; };\ngoal [end] done and g;\n");
        auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(FtpPlanner(env, problem, nullptr).solve());
        ASSERT_NE(plan, nullptr);
        EXPECT_TRUE(TTValidator(env, problem).check_validity(plan)) << plan_text(*plan);
    }
}

// A containment of some length is planned with its condition held that
// long inside the window, and the plan validates; longer than the window,
// it has no plan.
TEST_F(FtpSearchTest, ContainmentOfALengthHoldsItsConditionThatLong) {
    const std::string action =
        "fluent boolean g := false;\n"
        "action a() { duration >= 0 and duration <= 30; [start] g := true; [end] g := false; };\n";
    for (const char* length : {"1", "1/2", "0.5"}) {
        SCOPED_TRACE(length);
        auto problem = read(action + "[0, 20] contains [" + length + "] g;\n");
        auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(FtpPlanner(env, problem, nullptr).solve());
        ASSERT_NE(plan, nullptr);
        EXPECT_TRUE(TTValidator(env, problem).check_validity(plan)) << plan_text(*plan);
    }
    auto problem = read(action + "[0, 20] contains [25] g;\n");
    EXPECT_EQ(FtpPlanner(env, problem, nullptr).solve(), nullptr);
}

// A containment's stretch lies inside both edges of its window: a window
// exactly as long as the stretch has a plan only when closed at both, and
// a stretch may begin at a lower edge the window holds. Every plan goes
// through the validator. With "simultaneity" a step reads a window opened
// at its own start only before the opening, so the rows whose only
// stretches begin there leave it out (nullptr).
TEST_F(FtpSearchTest, ContainmentOfALengthFitsInsideBothEdgesOfItsWindow) {
    const std::string base =
        "fluent boolean p := false; fluent boolean h := true;\n"
        "action make_p() { duration := 1; [end] p := true; };\n";
    const struct {
        const char* statement;
        const char* ftp;
        const char* ftp_sw;
    } cases[] = {
        // p holds after 1.
        {"[2, 3] contains [1] p;", "plan", nullptr},
        {"[2, 3) contains [1] p;", "no plan", "no plan"},
        {"(2, 3] contains [1] p;", "no plan", "no plan"},
        {"(2, 3) contains [1] p;", "no plan", "no plan"},
        {"[2, 7/2) contains [1] p;", "plan", "plan"},
        {"(2, 7/2) contains [1] p;", "plan", "plan"},
        // h holds from the start.
        {"[0, 1] contains [1] h;", "plan", "plan"},
        {"[0, 1) contains [1] h;", "no plan", "no plan"},
        {"(0, 1] contains [1] h;", "no plan", "no plan"},
        {"(0, 3/2) contains [1] h;", "plan", "plan"},
        // h holds up to 3, where it is read before its change.
        {"[3] h := false; [0, 4) contains [3] h;", "plan", "plan"},
        {"[3] h := false; [1, 3] contains [2] h;", "plan", nullptr},
        {"[3] h := false; [1, 4) contains [2] h;", "plan", nullptr},
        {"[3] h := false; (1, 4) contains [2] h;", "no plan", "no plan"},
        // From the end, one unit after the latest happening.
        {"action make_q() { duration := 1; }; [end - 5/2, end - 1) contains [1] p;", "plan", "plan"},
    };
    for (const auto& c : cases) {
        const std::string text = base + c.statement + "\n";
        SCOPED_TRACE(text);
        EXPECT_EQ(velko::testing::planner_outcome("ftp", text, 1L), c.ftp);
        EXPECT_EQ(velko::testing::planner_outcome("ftp-dp", text, 1L), c.ftp);
        if (c.ftp_sw != nullptr) {
            EXPECT_EQ(velko::testing::planner_outcome("ftp-sw", text, 1L), c.ftp_sw);
        }
    }
}

// A containment of length 0 asks its condition at one point of its window,
// read before that instant's effects, as a containment without a length
// does: every configuration answers both alike, with the same plan. The
// point may be a lower bound the window holds, where a timed value changes
// the condition; "simultaneity" prunes the plans that read it there, as
// the step reads the window at the instant it opens (nullptr: not asked).
TEST_F(FtpSearchTest, ContainmentOfLengthZeroAsksOnePointOfItsWindow) {
    const std::string base =
        "fluent boolean p := false; fluent boolean h := true; fluent boolean g := false;\n"
        "action make_p() { duration := 1; [end] p := true; };\n";
    const std::string w = "action w() { duration := 1; [end] g := true; }; [end] g;\n";
    const struct {
        std::string statement;
        const char* ftp;
        const char* ftp_sw;
    } cases[] = {
        // p holds after 1, which its make reads there before it is made.
        {"[1/2, 1] contains [0] p;", "no plan", "no plan"},
        {"[1/2, 1) contains [0] p;", "no plan", "no plan"},
        {"[1/2, 3/2] contains [0] p;", "plan", "plan"},
        {"(1, 2) contains [0] p;", "plan", "plan"},
        // h holds up to 2, where it is read before its change.
        {"[2] h := false; [2, 3] contains [0] h;", "plan", nullptr},
        {"[2] h := false; [2, 3) contains [0] h;", "plan", nullptr},
        {"[2] h := false; (2, 3] contains [0] h;", "no plan", "no plan"},
        {"[2] h := false; [0, 2] contains [0] h;", "plan", "plan"},
        {"[2] h := false; (1, 2) contains [0] h;", "plan", "plan"},
        // From the end, one unit after the latest happening, and up to it.
        {"[2] p := true; " + w + "[end - 5, end - 3) contains [0] p;", "plan", "plan"},
        {"[2] h := false; " + w + "[end - 4, end - 2] contains [0] h;", "plan", "plan"},
        {"[2] h := false; " + w + "[3/2, end] contains [0] not h;", "plan", "plan"},
    };
    for (const auto& c : cases) {
        const std::string text = base + c.statement + "\n";
        std::string unlengthed = text;
        unlengthed.erase(unlengthed.find("[0] "), 4);
        SCOPED_TRACE(text);
        for (const char* planner : {"ftp", "ftp-dp", "ftp-sw"}) {
            const char* expected = std::string(planner) == "ftp-sw" ? c.ftp_sw : c.ftp;
            if (expected == nullptr) continue;
            SCOPED_TRACE(planner);
            std::string plan;
            std::string plan_unlengthed;
            EXPECT_EQ(velko::testing::planner_outcome(planner, text, 1L, &plan), expected);
            EXPECT_EQ(velko::testing::planner_outcome(planner, unlengthed, 1L, &plan_unlengthed), expected);
            EXPECT_EQ(plan, plan_unlengthed);
        }
    }
}

// In an action of one length, a number or a constant's value, both bounds
// of an interval from a time read from the end to one read from the start
// are times from the start: each spelling is planned as the interval
// written from the start is, and the plan validates. An uncertain length
// is planned too; a flexible one leaves the interval no fixed form, refused
// naming the action.
TEST_F(FtpSearchTest, AnIntervalFromTheEndToTheStartOfAnActionOfOneLengthIsPlanned) {
    // h is false over [1, 2): k, of length 2, asks it from its second unit.
    auto text = [](const std::string& length, const std::string& interval) {
        return "constant integer len := 2;\nfluent boolean h := true; fluent boolean g := false;\n"
               "[1] h := false; [2] h := true;\n"
               "action k() { duration " + length + "; " + interval + " h; [end] g := true; };\ngoal [end] g;\n";
    };
    const struct {
        const char* interval;
        const char* from_start;
    } spellings[] = {
        {"[end - duration/2, start + 3/2]", "[start + 1, start + 3/2]"},
        {"[end - 1, start + 3/2]", "[start + 1, start + 3/2]"},
        {"(end - 1, start + 3/2)", "(start + 1, start + 3/2)"},
        {"[end - 1, start + 1]", "[start + 1, start + 1]"},
        {"[end - 3/2, start + 1/2]", "[start + 1/2, start + 1/2]"},
        {"(end - 1, start + 1)", "(start + 1, start + 1)"},
    };
    for (const auto& c : spellings) {
        for (const char* length : {":= 2", ":= len", ">= 2 and duration <= 2"}) {
            // `end - duration/2` moves with a length that constraints bound:
            // refused for that before this reading.
            if (std::string(length).find(">=") != std::string::npos &&
                std::string(c.interval).find("duration") != std::string::npos) {
                continue;
            }
            SCOPED_TRACE(text(length, c.interval));
            for (const char* planner : {"ftp", "ftp-sw", "ftp-dp"}) {
                SCOPED_TRACE(planner);
                std::string plan;
                std::string plan_from_start;
                EXPECT_EQ(velko::testing::planner_outcome(planner, text(length, c.interval), 1L, &plan), "plan");
                EXPECT_EQ(velko::testing::planner_outcome(planner, text(length, c.from_start), 1L, &plan_from_start),
                          "plan");
                EXPECT_EQ(plan, plan_from_start);
            }
        }
        SCOPED_TRACE(c.interval);
        EXPECT_EQ(velko::testing::planner_outcome("ftp", text(":in [2, 3]", c.interval), 1L), "plan");
        const std::string flexible =
            velko::testing::planner_outcome("ftp", text(">= 2 and duration <= 3", c.interval), 1L);
        EXPECT_EQ(flexible.rfind("InternalError: ", 0), 0u) << flexible;
        EXPECT_NE(flexible.find("in action k"), std::string::npos) << flexible;
    }
}

// In an action of one length a time from the start and one from the end
// that meet are one instant: its conditions read the state before its
// effects, as the validator reads them, and two assignments there that
// disagree are refused by name as two at one written time are.
TEST_F(FtpSearchTest, TimesFromBothAnchorsOfAnActionOfOneLengthMeetAtOneInstant) {
    auto text = [](const std::string& length, const std::string& body) {
        return "constant integer len := 2;\nfluent boolean h := true; fluent boolean g := false;\n"
               "action k() { duration := " + length + "; " + body + " [end] g := true; };\ngoal [end] g;\n";
    };
    const std::string refused =
        "InternalError: Found two contradicting effects of the same action at the same time: in action k";
    const std::pair<const char*, std::string> cases[] = {
        {"[start + 2] h := false; [end] h;", "plan"},
        {"[end] h := false; [start + 2] h;", "plan"},
        {"[start + 3/2] h := false; [end - 1/2] h;", "plan"},
        {"[start + 2] h := false; [end] not h;", "no plan"},
        {"[start + 2] h := false; [end] h := true;", refused},
    };
    for (const auto& [body, expected] : cases) {
        for (const char* length : {"2", "len"}) {
            SCOPED_TRACE(text(length, body));
            for (const char* planner : {"ftp", "ftp-sw", "ftp-dp"}) {
                SCOPED_TRACE(planner);
                EXPECT_EQ(velko::testing::planner_outcome(planner, text(length, body), 1L), expected);
            }
        }
    }
}

// The planner meets the problem's containments only; one inside an action
// is refused by name, as written: not the window a compiler made of it for
// the shortest end of an uncertain length, nor for one step of a lifted
// action.
TEST_F(FtpSearchTest, ContainmentInsideAnActionIsRefused) {
    const std::string head =
        "type Obj; instance Obj o1; fluent boolean g(Obj x); fluent boolean d := false;\n"
        "[start] g(o1) := false;\naction b() { duration := 1; [end] g(o1) := true; };\n";
    const std::pair<std::string, std::string> cases[] = {
        {"action a() { duration := 3; [start, end] contains g(o1); [end] d := true; };", "a: [all] contains g(o1)"},
        {"action a() { duration :in [3, 5]; [start, end] contains g(o1); [end] d := true; };",
         "a: [all] contains g(o1)"},
        {"action a(Obj x) { duration :in [3, 5]; [start, end - 1] contains g(x); [end] d := true; };",
         "a(o1): [start, (end - 1)] contains g(x)"},
    };
    for (const auto& [action, refused] : cases) {
        SCOPED_TRACE(action);
        auto problem = read(head + action + "\ngoal [end] d;\n");
        EXPECT_EQ(error_text([&] { FtpPlanner(env, problem, nullptr).solve(); }),
                  "InternalError: Found a containment inside an action, which is not supported: in action " + refused);
    }
}

TEST_F(FtpSearchTest, WeakEqualityFallsBackToTreeSearch) {
    env.get_configuration().set_value("weak-equality", true);
    for (const char* text : {kConcurrency, kTimedWindow, kNumeric}) {
        ASSERT_NE(solve_checked(text), nullptr) << text;
    }
    EXPECT_EQ(solve_checked(kUnsolvable), nullptr);
}

// After a weak-equality search without a plan, the second search knows a
// state it has seen by its values, its pending events and the relative
// times its network still allows. Two actions that take turns, each
// opened while the other runs, never leave the plan idle and lead to ever
// later copies of a few states: it ends with no plan all the same, and
// still finds the plans there are.
TEST_F(FtpSearchTest, TheSearchAfterWeakEqualityEndsOnAFiniteProblem) {
    const char* const taking_turns =
        "fluent boolean f0 := false;\nfluent boolean f1 := true;\n"
        "action a0() { duration := 2; [end] f0 := true; };\n"
        "action a1() { duration := 2; [start] f1 := false; [end] f1 := true; };\n"
        "goal [end] f0 and not f1;\n";
    Configuration& config = env.get_configuration();
    config.set_value("weak-equality", true);
    for (int options = 0; options < 4; ++options) {
        config.set_value("simultaneity", (options & 1) != 0);
        config.set_value("ftp-deordering-plan", (options & 2) != 0);
        for (const char* heuristic : {"hadd", "hff", "hmax", "blind"}) {
            set_heuristic(heuristic);
            SCOPED_TRACE(std::string(heuristic) + " " + std::to_string(options));
            auto p = planner(taking_turns);
            EXPECT_EQ(p->solve(), nullptr);
            EXPECT_LT(p->expanded(), 1000u);
            EXPECT_EQ(solve_checked(kUnsolvable), nullptr);
            for (const char* text : {kConcurrency, kTimedWindow, kNumeric}) {
                auto problem = read(text);
                testing::InspectedFtpPlanner q(env, problem, nullptr);
                auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(q.search_after_weak_equality());
                ASSERT_NE(plan, nullptr) << text;
                EXPECT_EQ(tp::testing::PlanValidity(env, *problem).check(*plan), "") << plan_text(*plan);
            }
        }
    }
}

// An action of uncertain length needed twice beside k independent actions
// whose length is read in a state, each with a setter of a good length and
// two of bad ones (-2 gives no length); `asked` goals ask for each.
std::string independent_lengths(int k, bool asked) {
    std::ostringstream text;
    for (int i = 1; i <= k; ++i) {
        text << "fluent integer [-5, 20] len" << i << " := -1;\nfluent boolean d" << i << " := false;\n"
             << "action work" << i << "() { duration := len" << i << "; [end] d" << i << " := true; };\n"
             << "action good" << i << "() { duration := 1; [end] len" << i << " := 2; };\n"
             << "action bad" << i << "_0() { duration := 1/2; [end] len" << i << " := -2; };\n"
             << "action bad" << i << "_1() { duration := 1/2; [end] len" << i << " := 6; };\n";
    }
    text << "fluent integer [0, 10] n := 0;\nfluent boolean g := false;\n"
         << "action u() { duration :in [1, 2]; [end] n := n + 1; };\n"
         << "action v() { duration := 1; [start] n == 2; [end] g := true; };\n"
         << "goal [end] g and n >= 2";
    for (int i = 1; asked && i <= k; ++i) {
        text << " and d" << i;
    }
    text << ";\n";
    return text.str();
}

// The opening of a step of uncertain length changes no value, and weak
// equality took it for the opening of any other action: the weak-equality
// search lost every plan of these problems. It now finds them itself, and
// the setters of a length that no goal needs are not searched.
TEST_F(FtpSearchTest, WeakEqualityKeepsStepsOfUncertainLengthBesideLengthsReadInAState) {
    Configuration& config = env.get_configuration();
    config.set_value("simultaneity", true);
    config.set_value("weak-equality", true);
    for (int k = 1; k <= 2; ++k) {
        for (const bool asked : {false, true}) {
            const std::string text = independent_lengths(k, asked);
            SCOPED_TRACE(text);
            auto problem = read(text);
            testing::InspectedFtpPlanner weak(env, problem, nullptr);
            auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(weak.weak_equality_search());
            ASSERT_NE(plan, nullptr);
            EXPECT_TRUE(TTValidator(env, problem).check_validity(plan)) << plan_text(*plan);
            EXPECT_EQ(weak.actions.count(weak.action("good1")), asked ? 1u : 0u);
            EXPECT_EQ(weak.actions.count(weak.action("bad1_1")), asked ? 1u : 0u);
            EXPECT_EQ(weak.actions.count(weak.action("work1")), asked ? 1u : 0u);
            // -2 gives work1 no length: no plan needs it.
            EXPECT_EQ(weak.actions.count(weak.action("bad1_0")), 0u);
            // The whole solve, with each heuristic that prunes.
            for (const char* heuristic : {"hadd", "hff"}) {
                set_heuristic(heuristic);
                auto solved = std::dynamic_pointer_cast<TimeTriggeredPlan>(FtpPlanner(env, problem, nullptr).solve());
                ASSERT_NE(solved, nullptr) << heuristic;
                EXPECT_TRUE(TTValidator(env, problem).check_validity(solved)) << heuristic << "\n" << plan_text(*solved);
            }
            set_heuristic("hadd");
        }
    }
}

// With every work<i> asked, each length read in a state takes its setter's
// two happenings, which the relaxation priced at 1 wherever the length was
// still missing: each asked work looked a happening cheaper than it is, so
// every mix of half-done works, with as many extra steps of the uncertain
// action as the shortfall allowed, came before the plan, and the search grew
// several times over with each k (25,626 states at k = 8). The length is now
// reached through its setters, and the snaps of the happenings that
// compiling away the uncertain length adds cost nothing, as they do in g.
TEST_F(FtpSearchTest, AskedLengthsReadInAStateDoNotMultiplyTheSearch) {
    Configuration& config = env.get_configuration();
    config.set_value("simultaneity", true);
    config.set_value("weak-equality", true);
    for (const int k : {4, 8}) {
        const std::string text = independent_lengths(k, true);
        SCOPED_TRACE(text);
        auto problem = read(text);
        testing::InspectedFtpPlanner weak(env, problem, nullptr);
        auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(weak.weak_equality_search());
        ASSERT_NE(plan, nullptr);
        EXPECT_TRUE(TTValidator(env, problem).check_validity(plan)) << plan_text(*plan);
        EXPECT_LT(weak.expanded(), 40u * static_cast<unsigned>(k));
    }
}

// An action of uncertain length beside one of fixed length with the same
// effect: the compiler adds happenings to both (to the uncertain one the
// copies written at its earliest end and the conditions that keep them, to
// the fixed one the condition that finds the window closed where it
// writes), none of which the caller wrote. Priced at nothing in the
// uncertain action only, and with the copy of a goal or a condition counted
// as a goal of its own, reached earlier there, the uncertain action looked
// cheaper and the plan ended up to four units later. The fixed action wins
// under every option set, whatever the names' order, wherever its effect
// lies, whether its length is fixed or flexible, over a forall, or where
// its effect is read by another step's condition.
TEST_F(FtpSearchTest, AnActionOfUncertainLengthCostsNoLessThanAFixedOneWithTheSameEffect) {
    struct Case {
        const char* name;
        std::string text;
    };
    const std::string one = "fluent boolean g;\n[start] g := false;\ngoal [end] g;\n";
    const Case cases[] = {
        {"at the end", one + "action quick() { duration := 1; [end] g := true; };\n"
                             "action slow() { duration :in [2, 5]; [end] g := true; };\n"},
        {"names in the other order", one + "action zquick() { duration := 1; [end] g := true; };\n"
                                           "action aslow() { duration :in [2, 5]; [end] g := true; };\n"},
        {"before the end", one + "action quick() { duration := 1; [end - 1/2] g := true; };\n"
                                 "action slow() { duration :in [2, 5]; [end - 1] g := true; };\n"},
        {"a flexible length", one + "action quick() { duration >= 1 and duration <= 3; [end] g := true; };\n"
                                    "action slow() { duration :in [2, 5]; [end] g := true; };\n"},
        {"a number", "fluent integer [0, 5] n;\n[start] n := 0;\ngoal [end] n == 3;\n"
                     "action quick() { duration := 1; [end] n := 3; };\n"
                     "action slow() { duration :in [2, 5]; [end] n := 3; };\n"},
        {"over a forall", "type R;\ninstance R r1, r2;\nfluent boolean g(R r);\n"
                          "[start] g(r1) := false;\n[start] g(r2) := false;\ngoal [end] g(r1) and g(r2);\n"
                          "action quick() { duration := 1; forall(R r) { [end] g(r) := true; }; };\n"
                          "action slow() { duration :in [2, 5]; forall(R r) { [end] g(r) := true; }; };\n"},
        {"read by another step", "fluent boolean g;\nfluent boolean done;\n[start] g := false;\n"
                                 "[start] done := false;\ngoal [end] done;\n"
                                 "action quick() { duration := 1; [end] g := true; };\n"
                                 "action slow() { duration :in [2, 5]; [end] g := true; };\n"
                                 "action fin() { duration := 1; [start] g; [end] done := true; };\n"},
        {"beside another needed step", "type R;\ninstance R r1;\nfluent boolean g(R r);\nfluent boolean h;\n"
                                       "[start] g(r1) := false;\n[start] h := false;\ngoal [end] g(r1) and h;\n"
                                       "action fast(R r) { duration := 1/2; [end] g(r) := true; };\n"
                                       "action slow(R r) { duration :in [1, 4]; [end] g(r) := true; };\n"
                                       "action other() { duration := 1; [end] h := true; };\n"},
    };
    // Where the two tie for the search (a condition over the whole step in
    // both), the state whose running steps hold fewer of the compiler's
    // happenings comes first.
    const Case tied{"over an interval condition, tied",
                    one + "fluent boolean p;\n[start] p := true;\n"
                          "action quick() { duration := 1; [start, end] p; [end] g := true; };\n"
                          "action slow() { duration :in [2, 5]; [start, end] p; [end] g := true; };\n"};
    auto check = [&](const Case& c, const std::vector<std::string>& options) {
        SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(options.size()) + " options");
        Environment local;
        const Solved solved = solve_with_options(local, options, c.text);
        ASSERT_EQ(solved.error, "");
        ASSERT_NE(solved.plan, nullptr);
        const std::string text = plan_text(*solved.plan);
        EXPECT_EQ(text.find("slow"), std::string::npos) << text;
        EXPECT_TRUE(TTValidator(local, solved.problem).check_validity(solved.plan)) << text;
    };
    for (const Case& c : cases) {
        for (const auto& options : kLengthOptionSets) check(c, options);
    }
    check(tied, {"simultaneity", "weak-equality"});
}

// Of two ways of one price, the search takes the one whose steps end
// sooner, each step counted at its longest length (a length the plan
// chooses at its least), whatever the kinds of length and the names: the
// price counts happenings, not time, so without a time to order by, a
// fixed step of 30 was served before one of [1, 2], and a step waited for a
// timed value it could have gone before.
TEST_F(FtpSearchTest, OfTwoWaysOfOnePriceTheOneThatEndsSoonerIsTaken) {
    struct Case {
        const char* name;
        std::string text;
        // A step every plan must hold, and one none may.
        const char* taken;
        const char* left;
    };
    const std::string one = "fluent boolean g;\n[start] g := false;\ngoal [end] g;\n";
    auto pair = [&one](const char* first, const char* second) {
        return one + "action " + first + "\naction " + second + "\n";
    };
    std::vector<Case> cases = {
        {"a fixed 30 beside [1, 2]", pair("z_fixed() { duration := 30; [end] g := true; };",
                                          "b_unc() { duration :in [1, 2]; [end] g := true; };"),
         "b_unc", "z_fixed"},
        {"the names the other way", pair("a_fixed() { duration := 30; [end] g := true; };",
                                         "z_unc() { duration :in [1, 2]; [end] g := true; };"),
         "z_unc", "a_fixed"},
        {"a fixed 3 beside [1, 2]", pair("quick() { duration := 3; [end] g := true; };",
                                         "slow() { duration :in [1, 2]; [end] g := true; };"),
         "slow", "quick"},
        {"the fixed one shorter", pair("a_slow() { duration :in [2, 5]; [end] g := true; };",
                                       "z_quick() { duration := 1; [end] g := true; };"),
         "z_quick", "a_slow"},
        {"an uncertain one inside", pair("a_slow() { duration :in [2, 5]; [start + 1/2] g := true; };",
                                         "b_quick() { duration := 1; [start + 1/2] g := true; };"),
         "b_quick", "a_slow"},
        {"a flexible one inside",
         pair("a_slow() { duration >= 2 and duration <= 5; [start + 1/2] g := true; };",
              "b_quick() { duration := 1; [start + 1/2] g := true; };"),
         "b_quick", "a_slow"},
        {"a flexible one inside, named last",
         pair("z_slow() { duration >= 2 and duration <= 5; [start + 1/2] g := true; };",
              "b_quick() { duration := 1; [start + 1/2] g := true; };"),
         "b_quick", "z_slow"},
        {"a flexible one shorter at its least",
         pair("a_fixed() { duration := 5; [end] g := true; };",
              "z_flexible() { duration >= 1 and duration <= 8; [end] g := true; };"),
         "z_flexible", "a_fixed"},
        {"a flexible one beside an uncertain one",
         pair("a_flexible() { duration >= 4 and duration <= 6; [end] g := true; };",
              "z_unc() { duration :in [1, 2]; [end] g := true; };"),
         "z_unc", "a_flexible"},
        {"at the start", pair("a_long() { duration := 30; [start] g := true; };",
                              "z_short() { duration := 1; [start] g := true; };"),
         "z_short", "a_long"},
        {"read by another step's start",
         "fluent boolean f;\nfluent boolean h;\n[start] f := false;\n[start] h := false;\ngoal [end] h;\n"
         "action w() { duration := 3; [end] f := true; };\n"
         "action u() { duration :in [1, 2]; [end] f := true; };\n"
         "action wh() { duration := 4; [start] f; [end] h := true; };\n",
         "u()", "w()"},
    };
    // A chain of three links, each a fixed step of 4 or an uncertain one.
    std::string chain = "fluent boolean p1;\n[start] p1 := true;\n";
    for (int i = 1; i <= 3; ++i) {
        const std::string a = std::to_string(i);
        const std::string b = std::to_string(i + 1);
        chain += "fluent boolean p" + b + ";\n[start] p" + b + " := false;\n";
        chain += "action f" + a + "() { duration := 4; [start] p" + a + "; [end] p" + b + " := true; };\n";
        chain += "action u" + a + "() { duration :in [1, 2]; [start] p" + a + "; [end] p" + b + " := true; };\n";
    }
    cases.push_back({"a chain of three links", chain + "goal [end] p4;\n", "u3", "f"});
    // A quick step beside a slow one and more goals of one unit each: once
    // the slow step is past its earliest end the order must still read time.
    for (int k = 0; k <= 5; ++k) {
        std::string text = pair("quick() { duration := 1; [end] g := true; };",
                                "slow() { duration :in [2, 5]; [end] g := true; };");
        for (int i = 1; i <= k; ++i) {
            const std::string w = "w" + std::to_string(i);
            text += "fluent boolean " + w + ";\n[start] " + w + " := false;\ngoal [end] " + w + ";\naction a" +
                    std::to_string(i) + "() { duration := 1; [end] " + w + " := true; };\n";
        }
        cases.push_back({"quick beside more goals", text, "quick", "slow"});
    }
    const std::vector<std::vector<std::string>> option_sets = {
        {}, {"simultaneity", "weak-equality"}, {"ftp-deordering-plan"},
        {"simultaneity", "weak-equality", "ftp-deordering-plan"}};
    for (const Case& c : cases) {
        for (const auto& options : option_sets) {
            Environment own;
            SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(options.size()) + " options\n" + c.text);
            const Solved solved = solve_with_options(own, options, c.text);
            ASSERT_EQ(solved.error, "");
            ASSERT_NE(solved.plan, nullptr);
            const std::string text = plan_text(*solved.plan);
            EXPECT_NE(text.find(c.taken), std::string::npos) << text;
            EXPECT_EQ(text.find(c.left), std::string::npos) << text;
            EXPECT_TRUE(TTValidator(own, solved.problem).check_validity(solved.plan)) << text;
        }
    }
    // A step whose end window must avoid a timed value goes before it, not
    // after it: its window [3.51, 5.51] is clear of 3.5.
    const std::string timed = "fluent boolean f;\nfluent boolean g;\n"
                              "action u() { duration :in [2, 4]; [end] f := true; [end] g := true; };\n"
                              "[start] f := false;\n[start] g := false;\n[7/2] f := true;\ngoal [end] g;\n";
    for (const auto& options : option_sets) {
        Environment own;
        own.get_configuration().set_value("rational-precision", true);
        SCOPED_TRACE("a timed value with " + std::to_string(options.size()) + " options");
        const Solved solved = solve_with_options(own, options, timed);
        ASSERT_EQ(solved.error, "");
        ASSERT_NE(solved.plan, nullptr);
        EXPECT_EQ(plan_text(*solved.plan), "151/100: u()\n");
        EXPECT_TRUE(TTValidator(own, solved.problem).check_validity(solved.plan));
    }
}

// The happenings that compiling away an uncertain length adds cost nothing
// in g, and so in every heuristic that prices happenings: the relaxed-plan,
// max and landmark heuristics counted them, and a fixed step of 30 won over
// an uncertain one of [1, 2] with the same effect, beside another goal as
// well. Of two ways of one price the one that ends sooner is taken, whatever
// the kinds of length, where the effect lies, and the names' order.
TEST_F(FtpSearchTest, EveryHeuristicPricesTheCompilersHappeningsAsGDoes) {
    struct Row {
        const char* name;
        // The body of the step no plan may hold, and of the one every plan
        // must hold.
        const char* left;
        const char* taken;
        bool beside_another_goal;
    };
    const Row rows[] = {
        {"a fixed 30 beside [1, 2]", "duration := 30; [end] g := true;", "duration :in [1, 2]; [end] g := true;",
         true},
        {"a fixed 12 beside [2, 3]", "duration := 12; [end] g := true;", "duration :in [2, 3]; [end] g := true;",
         true},
        {"the fixed one shorter", "duration :in [2, 5]; [end] g := true;", "duration := 1; [end] g := true;", true},
        {"timed from the end", "duration := 30; [end - 1/2] g := true;",
         "duration :in [1, 2]; [end - 1/2] g := true;", true},
        {"inside, the uncertain one shorter", "duration := 30; [start + 1/2] g := true;",
         "duration :in [1, 2]; [start + 1/2] g := true;", true},
        {"inside, the fixed one shorter", "duration :in [2, 5]; [start + 1/2] g := true;",
         "duration := 1; [start + 1/2] g := true;", false},
        {"at the start", "duration := 30; [start] g := true;", "duration :in [1, 2]; [start] g := true;", true},
        {"a flexible one longer", "duration >= 4 and duration <= 6; [end] g := true;",
         "duration :in [1, 2]; [end] g := true;", true},
        {"a flexible one shorter", "duration :in [3, 5]; [end] g := true;",
         "duration >= 1 and duration <= 2; [end] g := true;", true},
        {"a flexible one shorter at its least", "duration := 5; [end] g := true;",
         "duration >= 1 and duration <= 8; [end] g := true;", true},
    };
    const std::vector<std::vector<std::string>> option_sets = {{}, {"simultaneity", "weak-equality"}};
    for (const Row& row : rows) {
        for (const bool taken_first : {false, true}) {
            for (const bool another_goal : {false, true}) {
                if (another_goal && !row.beside_another_goal) continue;
                // The names' order decides where nothing else does.
                const std::string left = taken_first ? "z_left" : "a_left";
                const std::string taken = taken_first ? "a_taken" : "z_taken";
                std::string text = "fluent boolean g;\n[start] g := false;\ngoal [end] g;\n";
                text += "action " + left + "() { " + row.left + " };\naction " + taken + "() { " + row.taken + " };\n";
                if (another_goal) {
                    text += "fluent boolean h;\n[start] h := false;\ngoal [end] h;\n"
                            "action k() { duration := 1; [end] h := true; };\n";
                }
                for (const char* heuristic : {"hadd", "hff", "hmax", "hlandmarks"}) {
                    for (const auto& options : option_sets) {
                        Environment own;
                        own.get_configuration().set_value("ftp-heuristic", std::vector<std::string>{heuristic});
                        SCOPED_TRACE(std::string(row.name) + " under " + heuristic + " with " +
                                     std::to_string(options.size()) + " options\n" + text);
                        const Solved solved = solve_with_options(own, options, text);
                        ASSERT_EQ(solved.error, "");
                        ASSERT_NE(solved.plan, nullptr);
                        const std::string plan = plan_text(*solved.plan);
                        EXPECT_NE(plan.find(taken), std::string::npos) << plan;
                        EXPECT_EQ(plan.find(left), std::string::npos) << plan;
                        EXPECT_TRUE(TTValidator(own, solved.problem).check_validity(solved.plan)) << plan;
                    }
                }
            }
        }
    }
}

// The compiler's happenings free in the relaxed-plan, max and landmark
// heuristics cost those searches their guide: the max heuristic never ended
// beside an uncertain step that counts an integer up (its free snaps grew
// the copy's values without end), the landmark heuristic no longer refused
// that problem by name, and beside an uncertain step no plan can hold, the
// fixed writers' checks of its windows were free in every relaxed plan and
// the searches grew from a few hundred states to past a hundred thousand.
// Runs whose plan takes seconds at every build (the max heuristic on the
// last problem, the landmark one on it with the default options) are left
// out.
TEST_F(FtpSearchTest, FreeHappeningsLeaveTheRelaxationHeuristicsTheirGuide) {
    const std::string counter =
        "fluent integer x;\naction a_fix() { duration := 1; [end] x := x + 1; };\n"
        "action b_unc() { duration :in [1, 2]; [end] x := x + 1; };\n[start] x := 0;\n[end] x >= 1;\n";
    const std::string never =
        "fluent boolean g;\nfluent boolean never;\naction a_fix() { duration := 1; [end] g := true; };\n"
        "action b_unc() { duration :in [1, 2]; [start] never; [end] g := true; };\n"
        "[start] g := false;\n[start] never := false;\ngoal [end] g;\n";
    const std::string beside =
        "type Obj;\ninstance Obj o1, o2, o3;\nfluent boolean f0(Obj x);\nfluent boolean f1(Obj x);\n"
        "action a2(Obj x, Obj y) { duration := 3; [end] f0(y) := false; [start] f0(x) := true;"
        " [end - 1] f1(x) := true; };\n"
        "action a3() { duration :in [1, 3]; [start, end] not f1(o1); [end - 1/2] f1(o2) := true;"
        " [start] f0(o1) := false; };\n"
        "[start] f0(o1) := false; [start] f0(o2) := true; [start] f0(o3) := false;\n"
        "[start] f1(o1) := true; [start] f1(o2) := false; [start] f1(o3) := false;\n"
        "goal [end] f1(o3) and f1(o2) and f0(o1);\n";
    struct Case {
        const char* name;
        const std::string& text;
        const char* heuristic;
        bool with_options;
        // The most states the search may expand; the plan's step, or null
        // for the landmark heuristic's refusal.
        std::size_t most;
        const char* step;
    };
    const char* refusal = "integer is not a finite domain type: heuristic value can not be computed!";
    const Case cases[] = {
        {"counter", counter, "hadd", false, 20, "a_fix()"},
        {"counter", counter, "hadd", true, 20, "a_fix()"},
        {"counter", counter, "hff", false, 20, "a_fix()"},
        {"counter", counter, "hff", true, 20, "a_fix()"},
        {"counter", counter, "hmax", false, 20, "a_fix()"},
        {"counter", counter, "hmax", true, 20, "a_fix()"},
        {"counter", counter, "hlandmarks", false, 0, nullptr},
        {"counter", counter, "hlandmarks", true, 0, nullptr},
        {"never", never, "hadd", false, 20, "a_fix()"},
        {"never", never, "hadd", true, 20, "a_fix()"},
        {"never", never, "hff", false, 20, "a_fix()"},
        {"never", never, "hff", true, 20, "a_fix()"},
        {"never", never, "hmax", false, 20, "a_fix()"},
        {"never", never, "hmax", true, 20, "a_fix()"},
        {"never", never, "hlandmarks", false, 20, "a_fix()"},
        {"never", never, "hlandmarks", true, 20, "a_fix()"},
        {"beside", beside, "hadd", false, 300, "a2("},
        {"beside", beside, "hadd", true, 300, "a2("},
        {"beside", beside, "hff", false, 2100, "a2("},
        {"beside", beside, "hff", true, 150, "a2("},
        {"beside", beside, "hlandmarks", true, 700, "a2("},
    };
    for (const Case& c : cases) {
        Environment own;
        own.get_configuration().set_value("ftp-heuristic", std::vector<std::string>{c.heuristic});
        if (c.with_options) {
            own.get_configuration().set_value("simultaneity", true);
            own.get_configuration().set_value("weak-equality", true);
        }
        SCOPED_TRACE(std::string(c.name) + " under " + c.heuristic + (c.with_options ? " with" : " without") +
                     " options");
        std::istringstream in(c.text);
        auto problem = AnmlParser(own).parse(in);
        testing::InspectedFtpPlanner planner(own, problem, nullptr);
        if (c.step == nullptr) {
            EXPECT_NE(error_text([&] { planner.solve(); }).find(refusal), std::string::npos);
            continue;
        }
        auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(planner.solve());
        EXPECT_LE(planner.expanded(), c.most);
        ASSERT_NE(plan, nullptr);
        const std::string printed = plan_text(*plan);
        EXPECT_NE(printed.find(c.step), std::string::npos) << printed;
        EXPECT_EQ(printed.find("b_unc"), std::string::npos) << printed;
        EXPECT_TRUE(TTValidator(own, problem).check_validity(plan)) << printed;
    }
}

// Steps of an uncertain action whose arguments make two of its references
// one (b(o1, o1, z) below) are compiled as an action of their own. Where a
// plan needs no such step, the search takes the plan without it, in one
// step, and where only such steps run and none reaches the goal it answers
// "no plan" at once, under every heuristic. The relaxed-plan, max and
// landmark heuristics priced the happenings the compiler adds, which the
// copies have as many of as the other steps: hmax searched some ten
// thousand states and planned two steps, one of them a copy's.
TEST_F(FtpSearchTest, StepsWhoseArgumentsMakeTwoReferencesOneAddNoStepAndLittleSearch) {
    auto text = [](const char* instances, const char* goal) {
        return std::string("type T;\ninstance T ") + instances +
               ";\nfluent boolean f(T p);\nfluent boolean g;\n"
               "action b(T x, T y, T z) {\n    duration :in [2, 5/2];\n    [end - 1] f(x) := false;\n"
               "    [end - 3/2] f(y) := true;\n    [start] f(z) := false;\n    [end] g := true;\n};\n"
               "[start] f(o1) := false;\n[start] g := false;\n[end] g;\n" +
               goal;
    };
    struct Row {
        const char* name;
        std::string text;
        // The plan's one step, or null for "no plan".
        const char* step;
    };
    const Row rows[] = {
        {"two objects", text("o1, o2", "[start] f(o2) := false;\n[end] f(o1);\n"), "b(o2, o1, "},
        {"one object, which leaves f(o1) false", text("o1", "[end] f(o1);\n"), nullptr},
        {"one object, a step of one reference", text("o1", "[end] not f(o1);\n"), "b(o1, o1, o1)"},
    };
    // Per heuristic, the most states either search may expand: without
    // the copies the searches of the first row expand 11 to 57 states
    // (blind 710 with the default options), with them up to 100.
    const std::vector<std::pair<const char*, std::size_t>> bounds = {
        {"hadd", 40}, {"hff", 120}, {"hmax", 150}, {"hlandmarks", 150}, {"hsize", 150}, {"blind", 150}};
    const std::vector<std::vector<std::string>> option_sets = {{"simultaneity", "weak-equality"}, {}};
    for (const Row& row : rows) {
        for (const auto& [heuristic, most] : bounds) {
            for (const auto& options : option_sets) {
                // Blind search with the default options tells apart every
                // order of the steps that run at once.
                if (options.empty() && std::string(heuristic) == "blind" && row.step != nullptr) continue;
                Environment own;
                own.get_configuration().set_value("ftp-heuristic", std::vector<std::string>{heuristic});
                for (const std::string& option : options) own.get_configuration().set_value(option, true);
                SCOPED_TRACE(std::string(row.name) + " under " + heuristic + " with " +
                             std::to_string(options.size()) + " options\n" + row.text);
                std::istringstream in(row.text);
                auto problem = AnmlParser(own).parse(in);
                testing::InspectedFtpPlanner planner(own, problem, nullptr);
                auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(planner.solve());
                EXPECT_LE(planner.expanded(), most);
                if (row.step == nullptr) {
                    EXPECT_EQ(plan, nullptr) << plan_text(*plan);
                    continue;
                }
                ASSERT_NE(plan, nullptr);
                const std::string printed = plan_text(*plan);
                EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
                EXPECT_NE(printed.find(row.step), std::string::npos) << printed;
                EXPECT_TRUE(TTValidator(own, problem).check_validity(plan)) << printed;
            }
        }
    }
}

// A step beside the problem's timed values: letting a value pass is no
// step, yet counted as closing a list it came before opening the step that
// goes before it (`251/100: a()` where `0: a()` is valid), and a step
// opened before a first value looked as if it ended sooner than the same
// step opened after it, though no plan ends before the last value: weak
// equality kept the first, and the step could no longer run across the
// value at 9 that undoes the goal (`901/100: a2()` where `701/100: a2()`
// runs across it). Yet a later value that no condition of the problem reads,
// or a condition at a fixed time, asks no step to end after it: counted, it
// tied every state whose steps end before it, and the one that had waited
// for an earlier value came first (`51/100: a0()`), or the step that ends
// later (`a_unc()` over `b_fix() [1/2]` before a timed goal). And weak
// equality took the first state, a value still to come, for the state with
// the step opened after that value (the same values, as many lists), so
// that step was lost, and the step opened before the value that undoes it
// came twice (`0: a(); 101/100: a()`). Under every option set and heuristic.
TEST_F(FtpSearchTest, StepsDoNotWaitForATimedValueTheyCanGoBeforeOrRunAcross) {
    struct Case {
        const char* name;
        std::string text;
        const char* plan;
        // A heuristic that prices the case's states apart (not a tie the
        // queue's order breaks).
        const char* priced_apart = nullptr;
    };
    auto across = [](const char* late) {
        return std::string("fluent boolean f0;\nfluent boolean f1;\n"
                           "action a2() { duration := 2; [start] f1 := false; [start] f0 := true;\n"
                           "    [end] f1 := true; };\n"
                           "[start] f0 := false;\n[start] f1 := false;\n") +
               late + "goal [end] f1;\n";
    };
    auto before = [](const char* values) {
        return std::string("fluent boolean f0;\nfluent boolean f1;\n"
                           "action a() { duration := 3; [start] f1 := true; [end] f0 := true; };\n"
                           "[start] f0 := false;\n[start] f1 := false;\n") +
               values + "goal [end] f0 and f1;\n";
    };
    const Case cases[] = {
        {"across the value at 9", across("[9] f1 := false;\n[0.5] f1 := false;\n"), "701/100: a2() [2]\n"},
        {"across the value at 12", across("[0.5] f1 := false;\n[12] f1 := false;\n"), "1001/100: a2() [2]\n"},
        {"before a value of a goal the start writes", before("[5/2] f1 := true;\n"), "0: a() [3]\n"},
        // The landmark heuristic counts the goal the value writes as still
        // to reach in the first state, not after the value.
        {"before a value of a goal the end writes", before("[5/2] f0 := true;\n"), "0: a() [3]\n", "hlandmarks"},
        {"before two values", before("[1] f1 := true;\n[2] f1 := true;\n"), "0: a() [3]\n"},
    };
    auto wait = [](const char* read, const char* values) {
        return std::string("fluent boolean f1;\nfluent boolean window;\nfluent boolean other;\n"
                           "action a0() { duration := 1; ") +
               read + "[end] f1 := true; };\n[start] f1 := false;\n[start] window := true;\n"
                      "[start] other := false;\n" +
               values + "goal [end] f1;\n";
    };
    auto timed_goal = [](const char* longer) {
        return std::string("fluent boolean g;\naction a_long() { ") + longer +
               " [end] g := true; };\n"
               "action b_fix() { duration := 1/2; [end] g := true; };\n[start] g := false;\ngoal [5/2] g;\n";
    };
    auto undone = [](const char* type, const char* start, const char* value, const char* goal) {
        return std::string("fluent boolean g;\nfluent ") + type + " h;\naction a() { duration := 1; h := " + start +
               "; [end] g := true; };\n[start] g := false;\n[start] h := " + start + ";\n" + value +
               "goal [end] g;\ngoal [end] " + goal + ";\n";
    };
    const Case more[] = {
        {"before a later value nothing reads", wait("", "[1/2] f1 := false;\n[11] window := false;\n"),
         "0: a0() [1]\n"},
        {"before a later value only the step reads", wait("[start] window; ", "[1/2] f1 := false;\n[15/2] window := false;\n"),
         "0: a0() [1]\n"},
        {"across a value at 1 before two later ones",
         wait("", "[1] f1 := false;\n[7] other := true;\n[10] window := false;\n"), "1/100: a0() [1]\n"},
        {"a step of uncertain length or a short one before a timed goal", timed_goal("duration :in [3/2, 2];"),
         "0: b_fix() [1/2]\n"},
        {"a long step or a short one before a timed goal", timed_goal("duration := 2;"), "0: b_fix() [1/2]\n"},
        {"after a value that undoes the start", undone("boolean", "true", "[1/2] h := false;\n", "h"),
         "51/100: a() [1]\n"},
        {"after a number that undoes the start", undone("integer [0, 5]", "2", "[1/2] h := 1;\n", "h == 2"),
         "51/100: a() [1]\n"},
        {"after two values that undo the start",
         undone("boolean", "true", "[1/4] h := false;\n[1/2] h := false;\n", "h"), "51/100: a() [1]\n"},
    };
    const std::vector<std::vector<std::string>> option_sets = {
        {}, {"simultaneity", "weak-equality"}, {"ftp-deordering-plan"},
        {"simultaneity", "weak-equality", "ftp-deordering-plan"}};
    std::vector<const Case*> all;
    for (const Case& c : cases) all.push_back(&c);
    for (const Case& c : more) all.push_back(&c);
    for (const Case* at : all) {
        const Case& c = *at;
        for (const char* heuristic : {"hadd", "hff", "hmax", "hlandmarks", "hsize", "blind"}) {
            if (c.priced_apart != nullptr && std::string(c.priced_apart) == heuristic) continue;
            for (const auto& options : option_sets) {
                Environment own;
                own.get_configuration().set_value("rational-precision", true);
                own.get_configuration().set_value("ftp-heuristic", std::vector<std::string>{heuristic});
                SCOPED_TRACE(std::string(c.name) + ", " + heuristic + " with " + std::to_string(options.size()) +
                             " options\n" + c.text);
                const Solved solved = solve_with_options(own, options, c.text);
                ASSERT_EQ(solved.error, "");
                ASSERT_NE(solved.plan, nullptr);
                EXPECT_EQ(plan_text(*solved.plan), c.plan);
                EXPECT_TRUE(TTValidator(own, solved.problem).check_validity(solved.plan)) << plan_text(*solved.plan);
            }
        }
    }
}

// A step that only writes a negative constant into a fluent read nowhere
// but as the upper bound of lengths keeps the steps that read it from
// opening: it is not searched. Where the value is read otherwise, or the
// step writes something else too, it stays and plans that need it are found.
TEST_F(FtpSearchTest, AStepThatGivesNoLengthIsNotSearched) {
    struct Case {
        const char* length;
        const char* setter;
        const char* goal;
        bool searched;
    };
    const Case cases[] = {
        {"duration := len;", "[end] len := -2;", "d", false},
        {"duration <= len and duration >= 1/2;", "[end] len := -2;", "d", false},
        {"duration := 10 + len;", "[end] len := -2;", "d", true},
        {"duration >= len and duration <= 4;", "[end] len := -2;", "d", true},
        {"duration := len;", "[end] len := len - 3;", "d", true},
        {"duration := len;", "[end] len := -2; [end] e := true;", "d and e", true},
        {"duration := len;", "[end] len := -2;", "d and len < 0", true},
        {"duration := len;", "[start] len >= 0; [end] len := -2;", "d", true},
    };
    Configuration& config = env.get_configuration();
    config.set_value("simultaneity", true);
    for (const Case& c : cases) {
        const std::string text = std::string("fluent integer [-5, 20] len := 3;\nfluent boolean d := false;\n"
                                             "fluent boolean e := false;\n"
                                             "action work() { ") +
                                 c.length + " [end] d := true; };\naction setter() { duration := 1; " + c.setter +
                                 " };\ngoal [end] " + c.goal + ";\n";
        SCOPED_TRACE(text);
        for (const char* heuristic : {"hadd", "hff"}) {
            set_heuristic(heuristic);
            auto problem = read(text);
            testing::InspectedFtpPlanner inspected(env, problem, nullptr);
            auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(inspected.solve());
            ASSERT_NE(plan, nullptr) << heuristic;
            EXPECT_TRUE(TTValidator(env, problem).check_validity(plan)) << heuristic << "\n" << plan_text(*plan);
            EXPECT_EQ(inspected.actions.count(inspected.action("setter")), c.searched ? 1u : 0u) << heuristic;
        }
    }
    set_heuristic("hadd");
}

// Beside a step of uncertain length, a step with a time inside it changes no
// value at its opening either, and weak equality took it for the opening of
// any step that helps nothing (a second finish): the weak-equality search
// lost every plan, and the search after it grew with the groundings of work
// that no goal needs. The weak-equality search now finds the plan itself.
TEST_F(FtpSearchTest, WeakEqualityKeepsStepsWithInnerTimesBesideAnUncertainLength) {
    Configuration& config = env.get_configuration();
    config.set_value("simultaneity", true);
    config.set_value("weak-equality", true);
    const char* const inner[] = {"[start + 2] e(t);", "[start + 1, end - 1] e(t);",
                                 "[start] e(t); [start + 1] e(t) := true;"};
    for (const char* time : inner) {
        const std::string text = std::string(R"(
type T;
type U;
instance T ta, tb;
instance U u0, u1, u2;
fluent boolean e(T t);
fluent boolean done(T t);
fluent integer [0, 10] n;
fluent boolean g;
action work(T t, U u) { duration := 3; )") + time + R"( [end] done(t) := true; };
action wait() { duration :in [1, 2]; [end] n := n + 1; };
action finish() { duration := 1; [start] n == 2; [end] g := true; };
[start] forall (T t) { e(t) := true; done(t) := false; };
[start] n := 0;
[start] g := false;
goal [end] done(ta) and g;
)";
        SCOPED_TRACE(text);
        auto problem = read(text);
        testing::InspectedFtpPlanner weak(env, problem, nullptr);
        auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(weak.weak_equality_search());
        ASSERT_NE(plan, nullptr);
        EXPECT_TRUE(TTValidator(env, problem).check_validity(plan)) << plan_text(*plan);
        std::size_t steps = 0;
        for (const auto& [time, at] : plan->steps) {
            steps += at.size();
        }
        EXPECT_EQ(steps, 4u) << plan_text(*plan);
    }
}

// Two lifted actions with times inside them beside an action of uncertain
// length needed twice. The relaxation costed each condition that compares a
// fluent with its copy by the copy's value in the state, where it fails
// until the step's own pending write of the copy comes: a running step of
// uncertain length looked several steps dearer than it is, and the search
// tried every mix of work steps no goal needs first (1,008 states with the
// additive heuristic; the relaxed-plan heuristic never counted them). With
// one or two such actions of uncertain length.
TEST_F(FtpSearchTest, StepsOfUncertainLengthAreNotDearerThanTheirEventsBesideSeveralInnerTimes) {
    Configuration& config = env.get_configuration();
    config.set_value("simultaneity", true);
    config.set_value("weak-equality", true);
    config.set_value("rational-precision", true);
    const char* const base = R"(
type T;
type U;
instance T ta, tb;
instance U u0, u1;
fluent integer [0, 10] n;
fluent boolean g;
fluent boolean e0(T t);
fluent boolean done0(T t);
action work0(T t, U u) { duration := 3; [start + 2] e0(t); [end] done0(t) := true; };
fluent boolean e1(T t);
fluent boolean done1(T t);
action work1(T t, U u) { duration := 3; [start + 1, end - 1] e1(t); [end] done1(t) := true; };
action wait0() { duration :in [1, 2]; [end] n := n + 1; };
action finish() { duration := 1; [start] n == 2; [end] g := true; };
[start] forall (T t) { e0(t) := true; done0(t) := false; e1(t) := true; done1(t) := false; };
[start] n := 0;
[start] g := false;
goal [end] done0(ta) and done1(ta) and g;
)";
    struct Case {
        const char* extra;
        std::size_t most_expanded;
    };
    // While the copies made for an uncertain length counted in g, these took
    // 573 and 1,154 states: a wait cost more than a work step no goal needs,
    // and every mix of those was tried before the second wait. While the
    // relaxation still priced the snaps of those happenings, which g counts
    // nothing for, a running wait looked as many steps dearer: 183 and 343.
    const Case cases[] = {
        {"", 150},
        {"action wait1() { duration :in [1/2, 2]; [end] n := n + 1; };\n", 250},
    };
    for (const Case& c : cases) {
        const std::string text = std::string(base) + c.extra;
        SCOPED_TRACE(text);
        auto problem = read(text);
        testing::InspectedFtpPlanner weak(env, problem, nullptr);
        auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(weak.weak_equality_search());
        ASSERT_NE(plan, nullptr);
        EXPECT_TRUE(TTValidator(env, problem).check_validity(plan)) << plan_text(*plan);
        std::size_t steps = 0;
        for (const auto& [time, at] : plan->steps) {
            steps += at.size();
        }
        EXPECT_EQ(steps, 5u) << plan_text(*plan);
        EXPECT_LT(weak.expanded(), c.most_expanded);
    }
}

// An action no plan needs, lifted over up to three objects of three, beside
// a timed value that makes the weak-equality search lose its plan (a step
// of a1 and the first step of enable tie with two steps of enable, and the
// first, taken first, is a dead end): the search after it told apart every
// grounding that runs and every mix of them, and the weak-equality search
// went through every number of them running at once. 193, 540, 3,399 and
// 50,742 states with the length uncertain, 112, 245, 79 and 205 with it
// fixed, there a plan of 9 and 27 needless steps of a2. Groundings that ask
// and do alike are one action renamed: the work stays as it is for three.
TEST_F(FtpSearchTest, GroundingsThatAskAndDoAlikeDoNotMultiplyTheSearch) {
    Configuration& config = env.get_configuration();
    config.set_value("simultaneity", true);
    config.set_value("weak-equality", true);
    const char* const parameters[] = {"", "Obj x", "Obj x, Obj y", "Obj x, Obj y, Obj z"};
    for (const char* length : {"duration :in [2, 5];", "duration := 2;"}) {
        std::size_t with_three = 0;
        for (std::size_t count = 0; count < 4; ++count) {
            const std::string text = std::string(R"(
type Obj;
instance Obj o1, o2, o3;
fluent boolean f0;
fluent boolean f1;
fluent boolean f2;
fluent boolean busy;
action a0() { duration := 1; [end] f2; [all] busy; [end] f1 := true; [start] f0 := true; };
action a1() { duration := 2; [all] not f1; [end] f0 := true; [end] f2 := true; };
action a2()") + parameters[count] + ") { " + length + R"( [end] f2 := false; };
action enable() { duration := 3; [start] not busy; [start] busy := true; [end] busy := false; [end] f2 := true; };
[start] f0 := false;
[start] f1 := false;
[start] f2 := false;
[start] busy := false;
[2.5] f0 := true;
goal [end] f1;
)";
            SCOPED_TRACE(text);
            auto problem = read(text);
            FtpPlanner planner(env, problem, nullptr);
            auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(planner.solve());
            ASSERT_NE(plan, nullptr);
            EXPECT_EQ(tp::testing::PlanValidity(env, *problem).check(*plan), "") << plan_text(*plan);
            EXPECT_TRUE(TTValidator(env, problem).check_validity(plan)) << plan_text(*plan);
            std::size_t a2_steps = 0;
            for (const auto& [time, at] : plan->steps) {
                for (const auto& step : at) {
                    a2_steps += step->action->name() == "a2" ? 1 : 0;
                }
            }
            // With the length fixed the weak-equality search still slips
            // past the dead end it took for the state that leads to the
            // plan through one running step of a2, which makes a state it
            // has not seen: once, whatever the groundings.
            EXPECT_LE(a2_steps, std::strcmp(length, "duration := 2;") == 0 ? 1u : 0u) << plan_text(*plan);
            EXPECT_LT(planner.expanded(), 300u);
            if (count == 1) {
                with_three = planner.expanded();
            } else if (count > 1) {
                EXPECT_EQ(planner.expanded(), with_three);
            }
        }
    }
}

// A problem without a plan (f0 and f1 cannot both hold after 10) whose
// actions take a parameter nothing reads. The weak-equality search finds
// no plan; the search after it told states apart by which grounding ran
// or runs, and by which grounding's condition is in force: at three
// objects it passed 90 s, with the condition 29,714 states where the key
// read the events alike but not the conditions. Read alike, what is left is
// the states where two or three steps run at once, which that search must
// see (see OverlappingStepsOfAlikeGroundingsStillPlan).
TEST_F(FtpSearchTest, ProvingNoPlanDoesNotTellApartWhichAlikeGroundingRuns) {
    Configuration& config = env.get_configuration();
    config.set_value("simultaneity", true);
    config.set_value("weak-equality", true);
    for (const char* held : {"", " [all] ok;"}) {
        const std::string text = std::string(R"(
type Obj;
instance Obj o1, o2, o3;
fluent boolean f0;
fluent boolean f1;
fluent boolean f2;
fluent boolean ok;
action a0(Obj x) { duration := 4/3;)") + held + R"( [start] f1 := false; [start] f0 := true; [end] f2 := true; };
action a1(Obj x) { duration := 1;)" + held + R"( [end] f1 := false; [start] f2 := false; [end] f2 := true; };
[start] f0 := false;
[start] f1 := false;
[start] f2 := false;
[start] ok := true;
[4] f1 := true;
[10] f0 := false;
goal [end] f1 and f0 and f2;
)";
        SCOPED_TRACE(text);
        FtpPlanner planner(env, read(text), nullptr);
        EXPECT_EQ(planner.solve(), nullptr);
        EXPECT_LT(planner.expanded(), 4000u);
    }
}

// Each grounding is an action of its own, so steps of alike groundings may
// run at once, and a plan may need them to: here three steps of `a`, each
// opened before the one before it ends (c1 needs q before 2.4, c2 after
// 2.5 and before 2.9, the goal after 3; `a` opens before 1.2). With one
// or two objects there is no plan; with three or four there is, under
// every option set and in the search after weak equality alone.
TEST_F(FtpSearchTest, OverlappingStepsOfAlikeGroundingsStillPlan) {
    const char* const objects[] = {"o1", "o1, o2", "o1, o2, o3", "o1, o2, o3, o4"};
    Configuration& config = env.get_configuration();
    for (std::size_t count = 1; count <= 4; ++count) {
        const std::string text = std::string("type Obj;\ninstance Obj ") + objects[count - 1] + R"(;
fluent boolean open;
fluent boolean q;
fluent boolean done1;
fluent boolean done2;
fluent boolean late1;
fluent boolean early2;
fluent boolean late2;
action a(Obj x) { duration := 2; [start] open; [end] q := true; };
action c1() { duration := 1; [start] q; [start] not late1; [end] done1 := true; };
action c2() { duration := 1; [start] q; [start] not early2; [start] not late2; [end] done2 := true; };
[start] open := true;
[start] q := false;
[start] done1 := false;
[start] done2 := false;
[start] late1 := false;
[start] early2 := true;
[start] late2 := false;
[1.2] open := false;
[2.4] late1 := true;
[2.5] q := false;
[2.55] early2 := false;
[2.9] late2 := true;
[3] q := false;
goal [end] done1 and done2 and q;
)";
        // The starts of the steps of `a`, each before the end of the one
        // before it.
        auto overlapping = [](const TimeTriggeredPlan& plan) {
            std::vector<rational> starts;
            for (const auto& [time, at] : plan.steps) {
                for (const auto& step : at) {
                    if (step->action->name().rfind("a", 0) == 0) starts.push_back(time);
                }
            }
            std::sort(starts.begin(), starts.end());
            for (std::size_t i = 1; i < starts.size(); ++i) {
                if (!(starts[i] < starts[i - 1] + 2)) return false;
            }
            return starts.size() == 3;
        };
        for (int options = 0; options < 4; ++options) {
            config.set_value("simultaneity", (options & 1) != 0);
            config.set_value("weak-equality", (options & 2) != 0);
            SCOPED_TRACE(std::to_string(options) + text);
            auto problem = read(text);
            testing::InspectedFtpPlanner planner(env, problem, nullptr);
            std::shared_ptr<Plan> found = planner.solve();
            if (options == 3) {
                // The search after weak equality alone.
                testing::InspectedFtpPlanner alone(env, problem, nullptr);
                EXPECT_EQ(alone.search_after_weak_equality() != nullptr, count >= 3);
            }
            auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(found);
            ASSERT_EQ(plan != nullptr, count >= 3);
            if (plan) {
                EXPECT_EQ(tp::testing::PlanValidity(env, *problem).check(*plan), "") << plan_text(*plan);
                EXPECT_TRUE(TTValidator(env, problem).check_validity(plan)) << plan_text(*plan);
                EXPECT_TRUE(overlapping(*plan)) << plan_text(*plan);
            }
        }
    }
}

// Where two steps of one ground action of the caller's problem overlap,
// the two; "" where each ends `epsilon` or more before the next starts. A
// step without a length (one of uncertain length) runs `longest`.
std::string overlapping_steps(const TimeTriggeredPlan& plan, const rational& epsilon, const rational& longest) {
    std::map<std::tuple<const void*, const void*, std::vector<Node*>>, rational> ends;
    for (const auto& [start, at] : plan.steps) {
        for (const auto& step : at) {
            const auto key = std::make_tuple(static_cast<const void*>(step->instance.get()),
                                             static_cast<const void*>(step->action.get()), step->parameters);
            const auto [it, fresh] = ends.try_emplace(key, rational(0));
            if (!fresh && start < it->second + epsilon) {
                std::ostringstream os;
                os << step->action->name() << " at " << start << " starts before " << it->second << " + epsilon";
                return os.str();
            }
            it->second = start + (step->has_duration ? step->duration : longest);
        }
    }
    return "";
}

// A ground action runs one step at a time: a step whose last event lies
// inside it (nothing at its end, a write at an inner time, an uncertain
// length whose end writes nothing) runs on after its list of pending events
// is gone, and the next step of it starts an epsilon or more after its end,
// in the search and in the deordered plan alike. The search opened a second
// a0 a hundredth after the first (`0: a0() [5]; 1/100: a0() [5]`), and the
// deordering moved the second a() onto the first. Of two alike groundings,
// the other may run beside it; a problem that needs two steps of one ground
// action at once has no plan, nor one that needs two copies of one action
// over its range of lengths at once. Every forward configuration, and
// openings of sets of actions.
TEST_F(FtpSearchTest, StepsOfOneGroundActionDoNotOverlap) {
    const std::string fuel = "fluent integer [0, 10] fuel;\nfluent boolean g;\nfluent boolean h;\nfluent boolean k;\n"
                             "[start] fuel := 5;\n[start] g := false;\n[start] h := false;\n[start] k := false;\n"
                             "action b() { duration := 1; [start] fuel <= 3; [end] g := true; };\ngoal [end] g;\n";
    auto a0 = [&fuel](const std::string& length, const std::string& more) {
        return fuel + "action a0() { " + length + " [start] fuel >= 1; [start] fuel := fuel - 1;" + more + " };\n";
    };
    const std::string ranged = " [start + 1/2] h := true; [end - 2] k := true;";
    const std::string lamps = "fluent integer [0, 5] n;\nfluent boolean g;\n[start] n := 0;\n[start] g := false;\n"
                              "action b() { duration := 1; [start] n >= 2; [end] g := true; };\n"
                              "goal [end] g;\n[1] n >= 2;\n";
    const struct Case {
        const char* name;
        std::string text;
        rational longest;
        bool plan;
    } cases[] = {
        {"nothing at the end", a0("duration := 5;", ""), rational(5), true},
        {"a write at the end", a0("duration := 5;", " [end] h := true;"), rational(5), true},
        {"a write inside", a0("duration := 5;", " [start + 1] h := true;"), rational(5), true},
        // Compiled into copies over the lengths at which the two inner
        // times lie in one order or the other: steps of one action.
        {"a range of lengths", a0("duration >= 2 and duration <= 5;", ranged), rational(5), true},
        {"a range of lengths twice at once", a0("duration >= 2 and duration <= 5;", ranged) + "[1/2] fuel <= 3;\n",
         rational(5), false},
        {"an uncertain length", a0("duration :in [2, 5];", ""), rational(5), true},
        {"an uncertain length and a write at the end", a0("duration :in [2, 5];", " [end] h := true;"), rational(5),
         true},
        {"a write half way",
         "fluent integer [0, 20] fuel;\nfluent boolean g;\n[start] fuel := 10;\n[start] g := false;\n"
         "action a() { duration := 1; [start + 1/2] fuel := fuel - 1; [end] g := true; };\n"
         "goal [end] g and fuel <= 8;\n",
         rational(1), true},
        {"two groundings at once",
         "type R;\ninstance R r1, r2;\n" + lamps + "action lamp(R x) { duration := 2; [start] n := n + 1; };\n",
         rational(2), true},
        {"one ground action twice at once", lamps + "action lamp() { duration := 2; [start] n := n + 1; };\n",
         rational(2), false},
    };
    const char* const configurations[] = {"ftp-hadd", "ftp-hff",  "ftp-hmax", "ftp-hlandmarks", "ftp-hsize",
                                          "ftp-blind", "ftp-sw", "ftp-dp",   "ftp-swdp",       "ftp-diamond"};
    for (const Case& c : cases) {
        for (const std::string configuration : configurations) {
            const bool weak = configuration == "ftp-sw" || configuration == "ftp-swdp";
            const bool deordered = configuration == "ftp-dp" || configuration == "ftp-swdp";
            SCOPED_TRACE(std::string(c.name) + ", " + configuration + "\n" + c.text);
            Environment own;
            Configuration& config = own.get_configuration();
            config.set_value("simultaneity", weak);
            config.set_value("weak-equality", weak);
            config.set_value("ftp-deordering-plan", deordered);
            if (configuration == "ftp-diamond") {
                config.set_value("ftp-diamond", 0L);
            } else if (!weak && !deordered) {
                config.set_value("ftp-heuristic", std::vector<std::string>{configuration.substr(4)});
            }
            const Solved solved = solve_with_options(own, {}, c.text);
            ASSERT_EQ(solved.error, "");
            std::vector<std::shared_ptr<TimeTriggeredPlan>> plans;
            plans.push_back(solved.plan);
            if (weak) {
                // The search after weak equality alone, whose key names the
                // ends of steps an opening may still wait for.
                testing::InspectedFtpPlanner alone(own, solved.problem, nullptr);
                plans.push_back(std::dynamic_pointer_cast<TimeTriggeredPlan>(alone.search_after_weak_equality()));
            }
            for (const auto& plan : plans) {
                ASSERT_EQ(plan != nullptr, c.plan);
                if (!plan) continue;
                // The simulation reads no uncertain length.
                if (c.text.find(":in") == std::string::npos) {
                    tp::testing::PlanValidity validity(own, *solved.problem);
                    EXPECT_EQ(deordered ? validity.check_happenings(*plan) : validity.check(*plan), "")
                        << plan_text(*plan);
                }
                EXPECT_TRUE(TTValidator(own, solved.problem).check_validity(plan)) << plan_text(*plan);
                EXPECT_EQ(overlapping_steps(*plan, plan_epsilon(config), c.longest), "") << plan_text(*plan);
            }
        }
    }
}

TEST_F(FtpSearchTest, LogsProgressWithItsOwnTexts) {
    std::ostringstream log;
    const int level = Log::reporting_level_;
    std::ostream* stream = Log::stream_;
    Log::reporting_level_ = static_cast<int>(LogLevel::INFO);
    Log::stream_ = &log;
    auto plan = solve_checked(kConcurrency);
    Log::reporting_level_ = level;
    Log::stream_ = stream;
    ASSERT_NE(plan, nullptr);
    EXPECT_NE(log.str().find("INFO: Start FTP\n"), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("INFO: Final depth: "), std::string::npos) << log.str();
    EXPECT_NE(log.str().find(", Open size: "), std::string::npos);
}

// With "ftp-deordering-plan", happenings of two steps at one instant where
// one writes a fluent that the other reads there or writes are kept the
// plan's epsilon apart, as PDDL 2.1 wants, over every problem of this file
// and a small parking problem (its moves read and clear the cars they go
// behind at their starts). Inner times too: two steps of a2 that start
// half a unit apart each write at one instant what the other reads there,
// a2(o3)'s start f2 at a2(o2)'s `start + 1/2`, a2(o2)'s end f0 at the
// instant a2(o3)'s window begins and ends; the search must find the order
// in which the second starts before the first reads.
TEST_F(FtpSearchTest, DeorderedPlansKeepInterferingHappeningsApart) {
    // leave clears what paint reads at its start; deordered, both started
    // at 0.
    const char* const read_then_cleared =
        "fluent boolean here := true;\nfluent boolean painted := false;\nfluent boolean gone := false;\n"
        "action paint() { duration := 2; [start] here; [end] painted := true; };\n"
        "action leave() { duration := 1; [start] here; [start] here := false; [end] gone := true; };\n"
        "goal [end] painted and gone;\n";
    const std::string needs_g =
        "fluent boolean g := false; fluent boolean done := false;"
        "action a() { duration := 1; [start] g; [end] done := true; }; goal [end] done;";
    const std::string inner_times =
        "type Obj;\ninstance Obj o2, o3;\nfluent boolean f0 := false;\nfluent boolean f2 := false;\n"
        "fluent boolean f3(Obj x);\n[start] f3(o2) := false;\n[start] f3(o3) := false;\n"
        "goal [end] f3(o2) and f3(o3);\n";
    const std::vector<std::string> texts = {
        kConcurrency,
        kTimedWindow,
        kNumeric,
        read_then_cleared,
        needs_g + "[1/2] g := true;",
        needs_g + "[start + 3/2] g := true;",
        "fluent boolean g;\n[start] g := true;\n[13] g := false;\n"
        "action a() { duration := 1; [end] g := true; };\ngoal [end] g;\n",
        "fluent boolean g;\nfluent boolean h;\n[start] g := false;\n[start] h := true;\n[5.0] g;\n"
        "action a() { duration := 1; [end] g := true; };\ngoal [end] h;\n",
        inner_times + "action a2(Obj x) { duration := 1; [start + 1/2] f2; [start + 1/2, end - 1/2] not f0; "
                      "[start] f2 := true; [end] f0 := true; [start] f3(x) := true; };\n",
        inner_times + "action a2(Obj x) { duration := 1; [start + 1/4] f2; [start + 1/4, end - 1/4] not f0; "
                      "[start] f2 := true; [end] f0 := true; [start] f3(x) := true; };\n",
    };
    const std::filesystem::path data(VELKO_TEST_DATA_DIR);
    auto parking = [&] {
        ConcatIfStream files({(data / "pddl/parking_domain.pddl").string(), (data / "pddl/parking_problem.pddl").string()});
        return PddlParser(env).parse(*files.stream_);
    };
    Configuration& config = env.get_configuration();
    config.set_value("ftp-deordering-plan", true);
    for (bool both : {false, true}) {
        config.set_value("simultaneity", both);
        config.set_value("weak-equality", both);
        for (const char* heuristic : {"hadd", "hff"}) {
            set_heuristic(heuristic);
            for (std::size_t i = 0; i <= texts.size(); ++i) {
                auto problem = i < texts.size() ? read(texts[i]) : parking();
                SCOPED_TRACE(std::string(heuristic) + (both ? " simultaneity weak-equality\n" : "\n") +
                             (i < texts.size() ? texts[i] : "parking"));
                auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(FtpPlanner(env, problem, nullptr).solve());
                ASSERT_NE(plan, nullptr);
                EXPECT_EQ(tp::testing::PlanValidity(env, *problem).check_happenings(*plan), "") << plan_text(*plan);
                EXPECT_TRUE(TTValidator(env, problem).check_validity(plan)) << plan_text(*plan);
                EXPECT_FALSE(config.get_boolean_value("ftp-deordering"));
            }
        }
    }
}

// "simultaneity" prunes every plan in which two happenings must share one
// instant, and "ftp-deordering-plan" every plan in which two steps act on
// one fluent at one instant: a and b each need the other not yet started,
// so both start at one instant, and the segments of a cut action, written
// as PDDL and read back, must meet. Without those options the plans are
// found and validate.
TEST_F(FtpSearchTest, SomeOptionsFindNoPlanWhereHappeningsMustShareAnInstant) {
    const char* const each_first =
        "fluent boolean a_started := false;\nfluent boolean b_started := false;\n"
        "fluent boolean done_a := false;\nfluent boolean done_b := false;\n"
        "action a() { duration := 1; [start] not b_started; [start] a_started := true; [end] done_a := true; };\n"
        "action b() { duration := 1; [start] not a_started; [start] b_started := true; [end] done_b := true; };\n"
        "goal [end] done_a and done_b;\n";
    auto cut = [&] {
        PddlPrinter printer(read("fluent boolean p := false;\nfluent boolean done := false;\n"
                                 "action a() { duration := 2; [start + 1] p := true; [end] done := true; };\n"
                                 "goal [end] p and done;\n"),
                            "cut", "cut");
        std::ostringstream text;
        printer.print_domain(text);
        printer.print_problem(text);
        std::istringstream in(text.str());
        return PddlParser(env).parse(in);
    };
    Configuration& config = env.get_configuration();
    config.set_value("weak-equality", true);
    struct Case {
        const char* options;
        bool simultaneity, deordering_plan;
        bool each_first_planned, cut_planned;
    };
    for (const Case& c : {Case{"weak-equality", false, false, true, true},
                          Case{"simultaneity", true, false, false, false},
                          Case{"ftp-deordering-plan", false, true, false, true}}) {
        config.set_value("simultaneity", c.simultaneity);
        config.set_value("ftp-deordering-plan", c.deordering_plan);
        for (bool is_cut : {false, true}) {
            SCOPED_TRACE(std::string(c.options) + (is_cut ? " cut" : " each first"));
            auto problem = is_cut ? cut() : read(each_first);
            auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(FtpPlanner(env, problem, nullptr).solve());
            ASSERT_EQ(plan != nullptr, is_cut ? c.cut_planned : c.each_first_planned);
            if (plan) {
                EXPECT_TRUE(TTValidator(env, problem).check_validity(plan)) << plan_text(*plan);
            }
            if (plan && !is_cut) {
                EXPECT_EQ(plan_text(*plan), "0: a() [1]\n0: b() [1]\n");
            }
        }
    }
    config.set_value("simultaneity", false);
    config.set_value("weak-equality", false);
    config.set_value("ftp-deordering-plan", false);
}

// Every plan-epsilon the planner takes gives plans the validator accepts,
// under every option set: a large one keeps every duration (an epsilon of
// 80 once ended a1 at its start), the least one still keeps a2's start
// apart from the end of a1 it reads; below that the value is refused by
// name.
TEST_F(FtpSearchTest, EveryPlanEpsilonTakenGivesValidPlans) {
    const char* const text =
        "fluent boolean g := false;\nfluent boolean h := false;\n"
        "action a1() { duration := 3/4; [end] g := true; };\n"
        "action a2() { duration := 1/2; [start] g; [end] h := true; };\ngoal [end] h;\n";
    Configuration& config = env.get_configuration();
    for (const char* epsilon : {"80", "1000", "1/3", "0.01", "0.00001"}) {
        config.set_value("plan-epsilon", std::string(epsilon));
        for (int options = 0; options < 4; ++options) {
            config.set_value("simultaneity", (options & 1) != 0);
            config.set_value("weak-equality", (options & 1) != 0);
            config.set_value("ftp-deordering-plan", (options & 2) != 0);
            SCOPED_TRACE(std::string(epsilon) + " " + std::to_string(options));
            auto problem = read(text);
            auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(FtpPlanner(env, problem, nullptr).solve());
            ASSERT_NE(plan, nullptr);
            EXPECT_TRUE(TTValidator(env, problem).check_validity(plan)) << plan_text(*plan);
            EXPECT_EQ(tp::testing::PlanValidity(env, *problem).check(*plan), "") << plan_text(*plan);
        }
    }
    for (const char* epsilon : {"0", "0.000001"}) {
        config.set_value("plan-epsilon", std::string(epsilon));
        EXPECT_EQ(error_text([&] { FtpPlanner(env, read(text), nullptr).solve(); }),
                  std::string("InvalidParameterError: Option plan-epsilon must be at least 0.00001, got '") + epsilon +
                      "': the validator reads plan times to five decimal places, so happenings kept apart by less "
                      "share one instant");
    }
    config.set_value("simultaneity", false);
    config.set_value("weak-equality", false);
    config.set_value("ftp-deordering-plan", false);
    config.set_value("plan-epsilon", std::string("0.01"));
}

// Where the separations leave no schedule the plan keeps the order the
// search found: a starts when the window opens, reading f at the instant
// the problem clears it, which the system's own rule allows.
TEST_F(FtpSearchTest, DeorderedPlanKeepsTheSearchOrderWhereSeparationHasNoSchedule) {
    const char* const text =
        "fluent boolean f := true;\nfluent boolean g := false;\nfluent boolean done := false;\n"
        "[0.99] g := true;\n[1] f := false;\n"
        "action a() { duration := 1; [start] f; [start] g; [end] done := true; };\ngoal [end] done;\n";
    env.get_configuration().set_value("ftp-deordering-plan", true);
    auto problem = read(text);
    auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(FtpPlanner(env, problem, nullptr).solve());
    ASSERT_NE(plan, nullptr);
    ASSERT_EQ(plan->size(), 1u);
    EXPECT_EQ(plan->steps.begin()->first, rational(1));
    EXPECT_TRUE(TTValidator(env, problem).check_validity(plan)) << plan_text(*plan);
    EXPECT_FALSE(env.get_configuration().get_boolean_value("ftp-deordering"));
}

// A length read from a fluent that effects change is read where the step
// opens: a step whose length is negative there, or puts one of its times
// outside it, is not opened in that state, and the search goes on to a
// state where the length holds every time. With every option set each plan
// found is checked by the system's validator.
TEST_F(FtpSearchTest, EachStepIsOpenedOnlyAtALengthThatHoldsItsTimes) {
    const std::string head =
        "fluent integer len;\nfluent boolean h;\nfluent boolean g;\n"
        "[start] h := false;\n[start] g := false;\n";
    const std::string lengthen = "action w() { duration := 1; [end] len := 5; };\n";
    const std::string goal = "[end] h;\n";
    const char* const lengthened = "0: w() [1]\n1.01: a() [5]\n";
    struct Case {
        const char* name;
        std::string text;
        const char* plan;  // empty: no plan
    };
    const Case cases[] = {
        {"an effect after the end at the start length",
         head + "[start] len := 1;\naction a() { duration := len; [start + 2] h := true; };\n" + lengthen + goal,
         lengthened},
        {"an effect before the start at the start length",
         head + "[start] len := 1;\naction a() { duration := len; [end - 2] h := true; };\n" + lengthen + goal,
         lengthened},
        {"a negative length, then a long one",
         head + "[start] len := -1;\naction a() { duration := len; [start + 2] h := true; };\n" + lengthen + goal,
         lengthened},
        {"a negative length, times from the end",
         head + "[start] len := -1;\naction a() { duration := len; [end - 2] h := true; };\n" + lengthen + goal,
         lengthened},
        {"times from both anchors",
         head + "[start] len := 1;\naction a() { duration := len; [start + 2] g := true; [end - 1] h := true; };\n" +
             lengthen + "[end] h and g;\n",
         lengthened},
        {"a time from the end before one from the start",
         head + "[start] len := 1;\naction a() { duration := len; [end - 4] g := true; [start + 3] h := true; };\n" +
             lengthen + "[end] h and g;\n",
         lengthened},
        {"bounds read from the state",
         head + "[start] len := 1;\naction a() { duration >= len and duration <= 6; [start + 2] h := true; };\n" +
             lengthen + goal,
         "0: a() [2]\n"},
        {"a length that never holds the time",
         head + "[start] len := -1;\naction a() { duration := len; [start + 2] h := true; };\n"
                "action w() { duration := 1; [start] len == -1; [end] len := 1; };\n" + goal,
         ""},
    };
    for (const Case& c : cases) {
        for (const auto& options : kLengthOptionSets) {
            Environment own;
            SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(options.size()) + " options");
            const auto [problem, plan, error] = solve_with_options(own, options, c.text);
            ASSERT_EQ(error, "");
            if (*c.plan == '\0') {
                EXPECT_EQ(plan, nullptr) << plan_text(*plan);
                continue;
            }
            ASSERT_NE(plan, nullptr);
            EXPECT_EQ(plan_text(*plan), c.plan);
            EXPECT_TRUE(TTValidator(own, problem).check_validity(plan)) << plan_text(*plan);
        }
    }
}

// Conditions over intervals in an action whose length is read in a state
// are asked where that length gives their interval a point, and nothing
// where it gives none (`[start + 3, end] g` at length 2), whether the
// length is one read at the step's start or bounds read there. An uncertain
// length read in a state is refused by name, and so is a containment inside
// an action, as at any length. Every plan goes through the validator.
TEST_F(FtpSearchTest, IntervalsOfAStepWhoseLengthIsReadInAState) {
    auto head = [](const char* len, const char* g) {
        return std::string("fluent integer len;\nfluent boolean g;\nfluent boolean h;\n[start] len := ") + len +
               "; [start] g := " + g + "; [start] h := false;\n";
    };
    const std::string lengthen = "action w() { duration := 1; [end] len := 5; };\n";
    const std::string goal = "[end] h;\n";
    auto with = [&](const char* len, const char* g, const std::string& other, const char* condition) {
        return head(len, g) + other + "action a() { duration := len; " + condition + " [end] h := true; };\n" + goal;
    };
    auto bounded = [&](const char* len, const char* g, const std::string& other, const char* condition) {
        return head(len, g) + other + "action a() { duration >= len and duration <= 6; " + condition +
               " [end] h := true; };\n" + goal;
    };
    auto with_upper = [&](const char* len, const char* g, const std::string& other, const char* condition) {
        return head(len, g) + other + "action a() { duration >= 1 and duration < len; " + condition +
               " [end] h := true; };\n" + goal;
    };
    const std::string uncertain =
        "fluent integer [-5, 20] len;\nfluent boolean h;\nfluent boolean d;\n"
        "action big() { duration := 1; [end] len := 6; };\naction small() { duration := 1; [end] len := 2; };\n"
        "action a() { duration :in [len, 4]; [start + 1] h; [end] d := true; };\n"
        "[start] len := 3; [start] h := true; [start] d := false;\ngoal [end] d;\n";
    const std::string lifted =
        "type R;\ninstance R r1, r2;\nfluent integer len(R r);\nfluent boolean m(R r);\nfluent boolean h;\n"
        "[start] len(r1) := 5; [start] len(r2) := 2; [start] m(r1) := false; [start] m(r2) := false;\n"
        "[start] h := false;\naction w(R r) { duration := 1; [end] len(r) := 5; };\n"
        "action a(R r) { duration := len(r); [start + 3, end] m(r); [end] h := true; };\n" + goal;
    const std::string shorten_to_1 = "action sh() { duration := 1; [end] len := 1; };\n";
    const std::string shorten_to_2 = "action sh() { duration := 1; [end] len := 2; };\n";
    const std::string make_g = "action mk() { duration := 1; [end] g := true; };\n";
    struct Case {
        const char* name;
        std::string text;
        std::string outcome;   // a plan, "no plan", or the error text
        std::string deordered; // the plan with "ftp-deordering-plan", when another
    };
    const Case cases[] = {
        {"over all of it", with("2", "true", lengthen, "[all] g;"), "0: a() [2]\n", ""},
        {"open at the start", with("2", "true", lengthen, "(start, end] g;"), "0: a() [2]\n", ""},
        {"inside both ends", with("2", "true", lengthen, "[start + 1, end - 1] g;"), "0: a() [2]\n", ""},
        {"no point at the start length", with("2", "false", lengthen, "[start + 3, end] g;"), "0: a() [2]\n", ""},
        {"no point from the start", with("2", "false", lengthen, "[start, end - 3] g;"), "0: a() [2]\n", ""},
        {"no point once shortened", with("5", "false", shorten_to_2, "[start + 3, end] g;"),
         "0: sh() [1]\n1.01: a() [2]\n", ""},
        {"no point from the start once shortened", with("5", "false", shorten_to_2, "[start, end - 3] g;"),
         "0: sh() [1]\n1.01: a() [2]\n", ""},
        {"one point, then none once shortened", with("2", "false", shorten_to_1, "[start + 1, end - 1] g;"),
         "0: sh() [1]\n1.01: a() [1]\n", ""},
        {"open at no length", with("0", "false", lengthen, "(start, end] g;"), "0: a() [0]\n", ""},
        {"asked where it holds a point", with("5", "false", make_g, "[start + 3, end] g;"),
         "0: mk() [1]\n1.01: a() [5]\n", "0: mk() [1]\n0: a() [5]\n"},
        {"made true first", with("2", "false", make_g, "[all] g;"), "0: mk() [1]\n1.01: a() [2]\n", ""},
        {"never true", with("2", "false", lengthen, "[all] g;"), "no plan", ""},
        {"bounds read in the state",
         head("2", "true") + lengthen + "action a() { duration >= len and duration <= 6; [all] g; [end] h := true; };\n" +
             goal,
         "0: a() [2]\n", ""},
        {"a lifted action", lifted, "0: a(r2) [2]\n", ""},
        {"bounds read: no point below them", bounded("2", "false", lengthen, "[start + 3, end] g;"), "0: a() [2]\n",
         ""},
        {"bounds read: no point from the start", bounded("2", "false", lengthen, "[start, end - 3] g;"),
         "0: a() [2]\n", ""},
        {"bounds read: open, no point at the least", bounded("2", "false", lengthen, "(start + 2, end] g;"),
         "0: a() [2]\n", ""},
        {"bounds read: two thresholds", bounded("2", "false", lengthen, "(start + 2, end] g; [start + 3, end] g;"),
         "0: a() [2]\n", ""},
        {"bounds read: between two thresholds", bounded("2", "true", lengthen, "(start + 1, end] g; [start + 3, end] h;"),
         "0: a() [2]\n", ""},
        {"bounds read: asked above them", bounded("4", "false", make_g, "[start + 3, end] g;"),
         "0: mk() [1]\n1.01: a() [4]\n", "0: mk() [1]\n0: a() [4]\n"},
        {"bounds read: asked where they hold a point", bounded("2", "false", lengthen, "[start + 1, end - 1] g;"),
         "no plan", ""},
        {"bounds read: an upper one", with_upper("2", "false", lengthen, "[start + 1, end - 1] g;"),
         "0: a() [1]\n", ""},
        {"a containment inside the action", with("2", "true", lengthen, "[start, end] contains [1] g;"),
         "InternalError: Found a containment inside an action, which is not supported: in action a: "
         "[all] contains [1] g",
         ""},
        {"an uncertain length", uncertain,
         "InternalError: FTP planner does not support uncertain durations read in a state: in action a duration "
         "(duration :in [len, 4])",
         ""},
    };
    for (const Case& c : cases) {
        for (const auto& options : kLengthOptionSets) {
            for (const std::string heuristic : {"hadd", "hlandmarks", "hmax", "hff", "hsize", "blind"}) {
                Environment own;
                own.get_configuration().set_value("ftp-heuristic", std::vector<std::string>{heuristic});
                SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(options.size()) + " options, " +
                             heuristic);
                const auto [problem, plan, error] = solve_with_options(own, options, c.text);
                if (c.outcome.rfind("InternalError", 0) == 0) {
                    EXPECT_EQ(error, c.outcome);
                    continue;
                }
                ASSERT_EQ(error, "");
                if (c.outcome == "no plan") {
                    EXPECT_EQ(plan, nullptr) << plan_text(*plan);
                    continue;
                }
                ASSERT_NE(plan, nullptr);
                // Other heuristics may find another plan where several are
                // valid (a step that asks g from 3 on opened before mk).
                const bool deordered = options.size() == 1 && !c.deordered.empty();
                if (heuristic == "hadd") {
                    EXPECT_EQ(plan_text(*plan), deordered ? c.deordered : c.outcome);
                }
                EXPECT_TRUE(TTValidator(own, problem).check_validity(plan)) << plan_text(*plan);
            }
        }
    }
}

// A time that reads a static value per object (`[start + len(r)]`, `[end -
// len(r) + 1]`, a constant or a fluent no effect changes) is a number once
// the action is ground, and plans. Each plan is checked by its steps'
// lengths (every time lies inside a step of 4), and by the system's
// validator.
TEST_F(FtpSearchTest, TimesThatReadAValuePerObjectPlan) {
    const std::string head = "type R;\ninstance R r1, r2;\nfluent boolean h(R r);\n"
                             "[start] h(r1) := false;\n[start] h(r2) := false;\n";
    const std::string constant = "constant integer len(R r);\nlen(r1) := 2;\nlen(r2) := 3;\n";
    const std::string fluent = "fluent integer len(R r);\n[start] len(r1) := 2;\n[start] len(r2) := 3;\n";
    const std::string goal = "[end] h(r1) and h(r2);\n";
    struct Case {
        const char* name;
        std::string text;
        bool validator;
    };
    const Case cases[] = {
        {"a constant after the start",
         head + constant + "action a(R r) { duration := 4; [start + len(r)] h(r) := true; };\n" + goal, true},
        {"a constant before the end",
         head + constant + "action a(R r) { duration := 4; [end - len(r) + 1] h(r) := true; };\n" + goal, true},
        {"a static fluent after the start",
         head + fluent + "action a(R r) { duration := 4; [start + len(r)] h(r) := true; };\n" + goal, true},
        {"a static fluent before the end",
         head + fluent + "action a(R r) { duration := 4; [end - len(r) + 1] h(r) := true; };\n" + goal, true},
    };
    const std::vector<std::vector<std::string>> option_sets = {
        {}, {"simultaneity", "weak-equality"}, {"ftp-deordering-plan"}};
    for (const Case& c : cases) {
        for (const auto& options : option_sets) {
            Environment own;
            for (const std::string& option : options) {
                own.get_configuration().set_value(option, true);
            }
            SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(options.size()) + " options");
            std::istringstream in(c.text);
            auto problem = AnmlParser(own).parse(in);
            FtpPlanner planner(own, problem, nullptr);
            auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(planner.solve());
            ASSERT_NE(plan, nullptr);
            EXPECT_EQ(plan->size(), 2u) << plan_text(*plan);
            for (const auto& [start, steps] : plan->steps) {
                for (const auto& step : steps) {
                    EXPECT_EQ(step->duration, rational(4)) << plan_text(*plan);
                }
            }
            if (c.validator) {
                EXPECT_TRUE(TTValidator(own, problem).check_validity(plan)) << plan_text(*plan);
            }
        }
    }
}

// A competition problem that the additive heuristic solves in well under a
// second (the relaxed-plan heuristic wanders for minutes on it).
TEST_F(FtpSearchTest, SolvesCompetitionProblems) {
    const std::filesystem::path bench = std::filesystem::path(VELKO_TEST_DATA_DIR) / "../../../shared/bench/temporal";
    if (!std::filesystem::exists(bench)) {
        GTEST_SKIP() << "no benchmark folder at " << bench;
    }
    for (const char* domain : {"satellite-simpletime-2002"}) {
        for (const char* heuristic : {"hadd"}) {
            for (bool deordering : {false, true}) {
                set_heuristic(heuristic);
                env.get_configuration().set_value("ftp-deordering", deordering);
                ConcatIfStream files({(bench / domain / "domain.pddl").string(),
                                      (bench / domain / "instance-1.pddl").string()});
                auto problem = PddlParser(env).parse(*files.stream_);
                FtpPlanner planner(env, problem, nullptr);
                auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(planner.solve());
                ASSERT_NE(plan, nullptr) << domain << " " << heuristic;
                EXPECT_EQ(tp::testing::PlanValidity(env, *problem).check(*plan), "")
                    << domain << " " << heuristic << " " << deordering << "\n"
                    << plan_text(*plan);
            }
        }
    }
}

}  // namespace
}  // namespace velko::tp::ftp
