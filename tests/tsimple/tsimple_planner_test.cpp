// The tsimple planner: set-up (refusals, slots, heuristic choice, action
// pruning, initial state), search and plan building.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/compilers/compiler_test_util.h"
#include "parsers/plan_reader.h"
#include "planner_outcome.h"
#include "search/h_add.h"
#include "search/h_custom.h"
#include "search/h_ff.h"
#include "tsimple/hlandmarks.h"
#include "tsimple/hmax.h"
#include "tsimple/search_state.h"
#include "tsimple/tsimple_planner.h"
#include "tsimple_test_util.h"

namespace velko::tsimple {
namespace {

using model::testing::LogCapture;
using testing::error_text;
using testing::text;
using testing::TSimpleTest;

const char* const kHeuristics[] = {"blind", "hadd", "hff", "hmax", "hlandmarks"};

// Switches with a goal over two of them: small problems for the set-up and
// the search's edge cases.
const char* const kSwitches = R"(
    fluent boolean a;
    fluent boolean b;
    fluent boolean c;
    fluent boolean d;
    action make_b() { duration := 1; [start] a; [end] b := true; };
    action from_c() { duration := 1; [start] c; [end] b := true; };
    action make_d() { duration := 1; [start] a; [end] d := true; };
    action keep_a() { duration := 1; [end] a := true; };
    [start] { a := true; b := false; c := false; d := false; };
    goal [end] b;
)";

class TSimplePlannerTest : public TSimpleTest {
protected:
    std::unique_ptr<TSimplePlanner> planner(const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                                            std::size_t width = 0, TSimplePlanner::CustomHeuristic custom = {}) {
        return std::make_unique<TSimplePlanner>(env, problem, width, std::move(custom));
    }
    static std::vector<std::string> action_names(const TSimplePlanner& planner) {
        std::vector<std::string> names;
        for (const ClassicalAction& a : planner.actions()) names.push_back(a.action()->name());
        return names;
    }
    static ClassicalAction find(const TSimplePlanner& planner, const std::string& name) {
        for (const ClassicalAction& a : planner.actions()) {
            if (a.action()->name() == name) return a;
        }
        ADD_FAILURE() << "no action " << name;
        return planner.actions().front();
    }
    // The state after applying the named actions one after the other from
    // a new initial state; every state of the path is kept in `path`.
    SearchState* walk(TSimplePlanner& planner, const std::vector<std::string>& names) {
        path.clear();
        path.push_back(planner.initial_state());
        for (const std::string& name : names) {
            ClassicalAction a = find(planner, name);
            ExpressionEvaluator evaluator(env, planner.fluent_index_map(), *path.back());
            auto next = planner.apply(a, path.back().get(), evaluator);
            if (!next) {
                ADD_FAILURE() << name << " is not applicable";
                break;
            }
            path.push_back(std::move(next));
        }
        return path.back().get();
    }

    // The problem of each case (its text made whole by `whole`) planned
    // with every heuristic gives the case's outcome.
    void expect_outcomes(const std::vector<testing::OwnTimelineCase>& cases,
                         const std::function<std::string(const std::string&)>& whole) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.actions);
            auto problem = read(whole(c.actions));
            for (const char* heuristic : kHeuristics) {
                SCOPED_TRACE(heuristic);
                set_option("tsimple-heuristic", heuristic);
                EXPECT_EQ(outcome(problem, [&] { return planner(problem)->solve(); }), c.outcome);
            }
        }
    }

    std::vector<std::unique_ptr<SearchState>> path;
};

// ---- Set-up ----

TEST_F(TSimplePlannerTest, RefusalsGiveTheirTexts) {
    const auto custom = [](const velko::SearchState*, const FluentIndexMap&) { return 0.0; };
    struct Case {
        std::string problem;  // a file of tests/data/anml, or ANML text
        bool custom;
        std::string heuristic;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"lamps_scoped.anml", true, "hmax", "InternalError: Custom heuristic is not supported in non-flat problems!"},
        {"lamps_set.anml", true, "hmax", "InternalError: Custom heuristic is not supported in problems with sets!"},
        {"heater_process.anml", false, "hmax", "InternalError: Processes are not supported!"},
        {"fluent boolean x; [start] x := false; [5] x := true; goal [end] x;", false, "blind",
         "InternalError: Search planner does not support TILs!"},
        {"fluent boolean x; [start] x := false; [0.5] x := true; goal [end] x;", true, "blind",
         "InternalError: Search planner does not support TILs!"},
        // Times fold exactly: a half is no initial value.
        {"fluent boolean x; fluent boolean y; [start] y := false; [1/2] x := true; goal [end] x;", false, "blind",
         "InternalError: Search planner does not support TILs!"},
        // Conditions of the problem other than goals at its end and
        // containment windows are never checked by the search.
        {"fluent boolean g; fluent boolean h; action a() { duration := 1; [end] g := true; };"
         "[start] { g := false; h := true; }; [5.0] g; goal [end] h;",
         false, "hadd", "InternalError: Search planner does not support timed conditions!"},
        {"fluent boolean h; [start] h := true; [start] h; goal [end] h;", false, "blind",
         "InternalError: Search planner does not support timed conditions!"},
        {"fluent boolean h; [start] h := true; [start, end] h; goal [end] h;", true, "blind",
         "InternalError: Search planner does not support timed conditions!"},
        {"fluent boolean h; [start] h := true; goal h;", false, "hmax",
         "InternalError: Search planner does not support timed conditions!"},
        // A condition is read before the step, which shows no length held
        // inside a containment (here longer than the action itself).
        {"fluent boolean g; fluent boolean done;"
         "action a() { duration := 2; [start, end] contains [3] g; [end] done := true; };"
         "[start] { g := true; done := false; }; goal [end] done;",
         false, "hadd",
         "InternalError: Search planner does not support containment conditions with a length: in action a() "
         "condition [all] contains [3] g"},
        // As written, not as a compiler rewrote it for the shortest end
        // of an uncertain length, nor for one step of a lifted action.
        {"fluent boolean g; fluent boolean done;"
         "action a() { duration :in [3, 5]; [start, end] contains [1] g; [end] done := true; };"
         "[start] { g := true; done := false; }; goal [end] done;",
         false, "hadd",
         "InternalError: Search planner does not support containment conditions with a length: in action a() "
         "condition [all] contains [1] g"},
        {"type Obj; instance Obj o1; fluent boolean g(Obj x); fluent boolean done;"
         "action a(Obj x) { duration :in [3, 5]; [start, end - 1] contains [1] g(x); [end] done := true; };"
         "[start] { g(o1) := true; done := false; }; goal [end] done;",
         false, "hadd",
         "InternalError: Search planner does not support containment conditions with a length: in action a(o1) "
         "condition [start, (end - 1)] contains [1] g(x)"},
        {"lamps.anml", false, "HMAX",
         "InvalidParameterError: Unknown heuristic 'HMAX' in option tsimple-heuristic (known: blind, hadd, hff, hlandmarks, hmax)"},
        {"lamps.anml", false, "max",
         "InvalidParameterError: Unknown heuristic 'max' in option tsimple-heuristic (known: blind, hadd, hff, hlandmarks, hmax)"},
        {"lamps.anml", false, "",
         "InvalidParameterError: Unknown heuristic '' in option tsimple-heuristic (known: blind, hadd, hff, hlandmarks, hmax)"},
        // One fluent, two initial values that differ: refused with the
        // problem, by name.
        {"fluent boolean x; fluent boolean y; [start] { x := false; y := false; x := true; }; goal [end] y;", false,
         "hmax", "InvalidParameterError: in the problem: the fluent x is given two start values, false and true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        set_option("tsimple-heuristic", c.heuristic);
        EXPECT_EQ(error_text([&] {
                      auto problem =
                          c.problem.find(';') == std::string::npos ? read_file(c.problem, "anml") : read(c.problem);
                      planner(problem, 0, c.custom ? TSimplePlanner::CustomHeuristic(custom) : nullptr)->solve();
                  }),
                  c.text);
    }
    // A containment window asks for a time inside it, which a plan without
    // times cannot show: the first window refuses the problem, whether it
    // is the only requirement, has a length, carries a label that an order
    // or a condition reads, or comes with goals that hold at the start.
    set_option("tsimple-heuristic", "hmax");
    const std::string windows = "InternalError: Search planner does not support containment windows: ";
    const std::vector<std::pair<std::string, std::string>> window_cases = {
        {"fluent boolean g; action a() { duration := 1; [end] g := true; };"
         "[start] g := false; [0, 5] contains g;",
         "[0.0, 5.0] contains g"},
        {"fluent boolean g; action a() { duration := 2; [start] g := true; [end] g := false; };"
         "[start] g := false; [0, 20] contains [1] g;",
         "[0.0, 20.0] contains [1] g"},
        {"fluent boolean a; fluent boolean b; action make_b() { duration := 1; [end] b := true; };"
         "[start] { a := true; b := false; }; [0.0, 10.0] contains first: a; [0.0, 10.0] contains second: b;"
         "start(first) < start(second); goal [end] b;",
         "[0.0, 10.0] contains first: a"},
        {"fluent boolean a; [start] a := true; [0.0, 10.0] contains first: a; [0.0, 10.0] contains second: a;"
         "[start(first), start(second)] a;",
         "[0.0, 10.0] contains first: a"},
        {"fluent boolean a; fluent boolean b; [start] { a := true; b := false; }; [0, 10] contains b;"
         "goal [end] a;",
         "[0.0, 10.0] contains b"},
    };
    for (const auto& [text, window] : window_cases) {
        SCOPED_TRACE(text);
        auto problem = read(text);
        EXPECT_EQ(error_text([&] { planner(problem); }), windows + window);
    }
    // Lamps are planned with a custom heuristic whatever the option says.
    set_option("tsimple-heuristic", "HMAX");
    auto lamps = read_file("lamps.anml", "anml");
    EXPECT_TRUE(planner(lamps, 0, custom)->solve());
}

TEST_F(TSimplePlannerTest, ContinuousChangeIsRefused) {
    auto grow = action("grow", {at_end(assign(ref(n), ef.make_time_anchor()))});
    EXPECT_EQ(error_text([&] { planner(problem({grow}, {at_start(assign(ref(n), num(0)))})); }),
              "InternalError: Continuous change is not supported!");
}

TEST_F(TSimplePlannerTest, SlotsAreDenseOverInitialisedFluentsInExpressionOrder) {
    auto problem = read(R"(
        type T;
        instance T o1, o2;
        fluent boolean on(T t);
        fluent integer level;
        fluent boolean never;
        [start] on(o2) := true;
        [0] level := 3;
        [start] on(o1) := false;
        goal [end] on(o1);
    )");
    auto p = planner(problem);
    const FluentIndexMap& slots = p->fluent_index_map();
    ASSERT_EQ(slots.size(), 3u);
    std::set<unsigned long> numbers;
    for (const auto& [reference, slot] : slots) numbers.insert(slot);
    EXPECT_EQ(numbers, (std::set<unsigned long>{0, 1, 2}));
    auto initial = p->initial_state();
    for (const auto& [reference, slot] : slots) EXPECT_NE(initial->value(slot), nullptr) << text(reference);
    // A timed effect at 0 is an initial value.
    std::vector<std::string> values;
    for (const auto& [reference, slot] : slots) values.push_back(text(reference) + "=" + text(initial->value(slot)));
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<std::string>{"level=3", "on(o1)=false", "on(o2)=true"}));
}

TEST_F(TSimplePlannerTest, HeuristicIsChosenByTheOptionUnlessOneIsGiven) {
    auto problem = read(kSwitches);
    auto kind = [&](const std::string& option, TSimplePlanner::CustomHeuristic custom = {}) -> std::string {
        set_option("tsimple-heuristic", option);
        auto p = planner(problem, 0, std::move(custom));
        const Heuristic* h = p->heuristic().get();
        if (h == nullptr) return "none";
        if (dynamic_cast<const HCustom*>(h)) return "custom";
        if (dynamic_cast<const HFF*>(h)) return "hff";
        if (dynamic_cast<const HAdd*>(h)) return "hadd";
        if (dynamic_cast<const tsimple::HLandmarks*>(h)) return "hlandmarks";
        if (dynamic_cast<const tsimple::HMax*>(h)) return "hmax";
        return "other";
    };
    EXPECT_EQ(kind("blind"), "none");
    EXPECT_EQ(kind("hadd"), "hadd");
    EXPECT_EQ(kind("hff"), "hff");
    EXPECT_EQ(kind("hlandmarks"), "hlandmarks");
    EXPECT_EQ(kind("hmax"), "hmax");
    EXPECT_EQ(kind("unknown", [](const velko::SearchState*, const FluentIndexMap&) { return 1.0; }), "custom");
}

TEST_F(TSimplePlannerTest, AdditiveHeuristicsPruneUnreachableAndIrrelevantActions) {
    // make_c would make c true once c is: no state reaches it, yet read by
    // fluent it is no action that can never start, which every planner
    // leaves out before its heuristic is built.
    auto problem = read(std::string(kSwitches) + "action make_c() { duration := 1; [start] c; [end] c := true; };\n");
    const std::vector<std::string> all = {"from_c", "keep_a", "make_b", "make_c", "make_d"};
    for (const char* heuristic : kHeuristics) {
        set_option("tsimple-heuristic", heuristic);
        auto p = planner(problem);
        const std::string h = heuristic;
        // from_c and make_c are never reachable (c stays false), make_d changes nothing
        // the goal reads; keep_a writes a, which make_b reads.
        EXPECT_EQ(action_names(*p),
                  h == "hadd" || h == "hff" ? std::vector<std::string>({"keep_a", "make_b"}) : all)
            << heuristic;
        // The heuristic still rates states with all of them.
        if (p->heuristic()) {
            EXPECT_GE((*p->heuristic())(*p->initial_state()), 0) << heuristic;
        }
    }
}

// A start effect that makes a later condition of the same action false
// leaves no valid step of that action: it is not searched and not rated.
TEST_F(TSimplePlannerTest, ActionsContradictingThemselvesAreLeftOut) {
    const std::string fluents = R"(
        fluent boolean g;
        fluent boolean h;
        fluent integer [0, 10] n;
        [start] { g := false; h := false; n := 0; };
        goal [end] h;
    )";
    struct Case {
        const char* action;
        bool kept;
    };
    const Case cases[] = {
        {"[all] not g; [start] g := true; [end] h := true;", false},
        {"(start, end) not g; [start] g := true; [end] h := true;", false},
        {"[end] not g; [start] g := true; [end] h := true;", false},
        {"[all] n < 3; [start] n := 5; [end] h := true;", false},
        // Read before the start effect, or untouched by it.
        {"[start] not g; [start] g := true; [end] h := true;", true},
        {"[all] not g; [start] g := false; [end] h := true;", true},
        {"[all] not h; [start] g := true; [end] h := true;", true},
        // Depends on the state: the search's own test decides.
        {"[all] n < 3; [start] n := n + 1; [end] h := true;", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        auto problem = read(fluents + "action a() { duration := 1; " + c.action + " };");
        for (const char* heuristic : kHeuristics) {
            SCOPED_TRACE(heuristic);
            set_option("tsimple-heuristic", heuristic);
            auto p = planner(problem);
            EXPECT_EQ(action_names(*p), c.kept ? std::vector<std::string>{"a"} : std::vector<std::string>{});
            auto plan = std::dynamic_pointer_cast<POTPlan>(p->solve());
            EXPECT_EQ(plan != nullptr, c.kept);
            if (plan) {
                EXPECT_EQ(replay(problem, *plan), "") << printed(*plan);
            }
        }
    }
}

// Every plan is checked by the system's validator; actions no step of which
// would be valid, or could be searched, are left out, the others planned
// with durations the validator accepts.
TEST_F(TSimplePlannerTest, StepsKeepTheirOwnTimelineAndGetValidDurations) {
    expect_outcomes(testing::own_timeline_cases(),
                    [](const std::string& text) { return testing::own_timeline_problem(text); });
}

// At length 0 an action's start and end are one instant: a step that
// writes one fluent at both writes it twice there, which the validator
// rejects ("Double effect"), with one value or two; so do times from both
// anchors that meet at a fixed length. tsimple and IW once planned `0: z()
// [0]`. Every planner now plans around such a step (or refuses by name
// what it cannot search), every plan the validator accepts; a flexible
// length whose least value makes the times meet is planned at a longer one.
TEST_F(TSimplePlannerTest, AStepOfLength0WritesItsStartAndItsEndAtOneInstant) {
    auto text = [](const std::string& z) {
        return "constant integer zero := 0;\nfluent boolean k;\nfluent boolean m;\nfluent boolean g;\n"
               "fluent integer len;\naction z() { " + z + " [start] g := true; };\n"
               "action w1() { duration := 2; [end] m := true; };\n"
               "action w2() { duration := 1; [start] m; [end] g := true; };\n"
               "[start] { k := false; m := false; g := false; len := 0; };\ngoal [end] g;\n";
    };
    auto verdict = [this](const std::string& problem_text, const std::string& plan_text) {
        auto problem = read(problem_text);
        std::istringstream in(plan_text);
        bool valid = false;
        const std::string error =
            error_text([&] { valid = TTValidator(env, problem).check_validity(TTPParser(env, problem).parse(in)); });
        return error.empty() ? (valid ? "valid" : "invalid") : error;
    };
    const std::string plan = "plan";
    const std::string contradicting =
        "InternalError: Found two contradicting effects of the same action at the same time: in action z";
    struct Row {
        const char* z;
        const char* invalid;  // the step no plan may hold
        const char* valid;    // a step of z the validator accepts, where there is one
        std::string ftp;      // of every forward configuration; the others plan
    };
    const Row rows[] = {
        {"duration := 0; [start] k := true; [end] k := true;", "0: z() [0]\n", nullptr, plan},
        {"duration := 0; [start] k := true; [end] k := false;", "0: z() [0]\n", nullptr, contradicting},
        {"duration := zero; [start] k := true; [end] k := true;", "0: z() [0]\n", nullptr, plan},
        {"duration := 2; [start + 1] k := true; [end - 1] k := true;", "0: z() [2]\n", nullptr, plan},
        {"duration >= 0 and duration <= 2; [start] k := true; [end] k := true;", "0: z() [0]\n",
         "0: z() [1]\n", plan},
        {"duration >= 0 and duration <= 2; [start] k := true; [end] k := false;", "0: z() [0]\n",
         "0: z() [1]\n", plan},
        // A length read in a state that gives 0 (and 3 once set).
        {"duration := len; [start] k := true; [end] k := false;", "0: z() [0]\n", nullptr, plan},
    };
    for (const Row& row : rows) {
        std::string problem_text = text(row.z);
        if (std::string(row.z).find("len;") != std::string::npos) {
            problem_text += "action set_len() { duration := 1; [end] len := 3; };\n";
        }
        SCOPED_TRACE(problem_text);
        EXPECT_EQ(verdict(problem_text, row.invalid), "invalid");
        if (row.valid != nullptr) {
            EXPECT_EQ(verdict(problem_text, row.valid), "valid");
        }
        for (const char* planner : {"ftp", "ftp-sw", "ftp-dp", "tsimple", "tsimple-hff", "tsimple-hmax",
                                    "tsimple-hlandmarks", "tsimple-blind", "iw", "smt"}) {
            const std::string name = planner;
            std::string printed;
            // A plan is one the validator accepts (planner_outcome checks it).
            const std::string answer = velko::testing::planner_outcome(planner, problem_text, 12L, &printed);
            EXPECT_EQ(answer, name.rfind("ftp", 0) == 0 ? row.ftp : plan) << planner << ": " << printed;
        }
    }
}

// A containment's window may hold the step's own write of what it asks: the
// search reads the containment along the window with the own effects in
// place, as it reads every other condition. It once read it before the step
// alone and found no plan where the validator accepts one.
TEST_F(TSimplePlannerTest, AContainmentReadsTheStepsOwnWritesInItsWindow) {
    for (const auto& c : testing::own_containment_cases()) {
        SCOPED_TRACE(c.actions);
        const std::string problem_text = testing::own_timeline_problem(c.actions);
        auto problem = read(problem_text);
        std::istringstream plan_text(c.plan);
        bool valid = false;
        EXPECT_EQ(error_text([&] {
                      valid = TTValidator(env, problem).check_validity(TTPParser(env, problem).parse(plan_text));
                  }),
                  "");
        EXPECT_EQ(valid, c.valid) << c.plan;
        for (const char* heuristic : kHeuristics) {
            SCOPED_TRACE(heuristic);
            set_option("tsimple-heuristic", heuristic);
            EXPECT_EQ(outcome(problem, [&] { return planner(problem)->solve(); }), c.outcome);
        }
        if (!c.smt.empty()) {
            EXPECT_EQ(velko::testing::planner_outcome("smt", problem_text, 7L), c.smt);
        }
        EXPECT_EQ(velko::testing::planner_outcome("ftp-hadd", problem_text, 0L).rfind(
                      "InternalError: Found a containment inside an action, which is not supported: in action a: ", 0),
                  0u);
    }
}

// A length read in the state before each step: a step is applicable only
// where its length is not negative and holds every time of the action.
TEST_F(TSimplePlannerTest, EachStepIsJudgedAtItsOwnLength) {
    for (const auto& c : testing::step_length_cases()) {
        SCOPED_TRACE(c.start + " " + c.actions);
        auto problem = read(testing::step_length_problem(c));
        for (const char* heuristic : kHeuristics) {
            SCOPED_TRACE(heuristic);
            set_option("tsimple-heuristic", heuristic);
            EXPECT_EQ(outcome(problem, [&] { return planner(problem)->solve(); }), c.outcome);
        }
    }
}

TEST_F(TSimplePlannerTest, TimesReadingAValuePerObjectArePlacedPerStep) {
    for (const auto& c : testing::per_object_time_cases()) {
        SCOPED_TRACE(c.problem);
        auto problem = read(c.problem);
        for (const char* heuristic : kHeuristics) {
            SCOPED_TRACE(heuristic);
            set_option("tsimple-heuristic", heuristic);
            std::shared_ptr<Plan> plan;
            EXPECT_EQ(outcome(problem, [&] { return plan = planner(problem)->solve(); }, c.validated), c.outcome);
            auto pot = std::dynamic_pointer_cast<POTPlan>(plan);
            ASSERT_TRUE(pot);
            // The replay reads flat problems only.
            if (c.problem.find(" with {") == std::string::npos) {
                EXPECT_EQ(replay(problem, *pot), "");
            }
        }
    }
}

TEST_F(TSimplePlannerTest, OffsetsFoldedByTheGrounderArePlaced) {
    expect_outcomes(testing::folded_offset_cases(), [](const std::string& text) { return text; });
}

TEST_F(TSimplePlannerTest, InitialStateCountsGoalsAndSeedsTheTuples) {
    auto problem = read(R"(
        fluent boolean a;
        fluent boolean b;
        fluent boolean c;
        action make_b() { duration := 1; [end] b := true; };
        [start] { a := true; b := false; c := true; };
        goal [end] a;
        goal [end] b;
    )");
    set_option("tsimple-heuristic", "blind");
    auto p = planner(problem, 2);
    EXPECT_TRUE(p->landmarks().empty());
    ASSERT_EQ(p->goals().size(), 2u);
    EXPECT_EQ(p->tuples().size(), 0u);
    auto initial = p->initial_state();
    EXPECT_TRUE(initial->achieved_landmarks().empty());
    EXPECT_EQ(initial->achieved_goals(), 1u);
    EXPECT_EQ(initial->g(), 0);
    EXPECT_EQ(initial->parent(), nullptr);
    // Only b can change (make_b writes it): a pair with a or c is in every
    // state once its b piece is, so the table holds b's piece alone (b is
    // the first of the slots that change) and the empty tuple of a and c.
    EXPECT_EQ(p->tuples().size(), 2u);
    EXPECT_TRUE(p->tuples().contains({{0, ef.make_boolean_constant(false)}}));
    EXPECT_TRUE(p->tuples().contains({}));

    set_option("iw-disable-tuple-computation-in-initial-states", true);
    auto q = planner(problem, 2);
    q->initial_state();
    EXPECT_EQ(q->tuples().size(), 0u);
}

// ---- Search ----

TEST_F(TSimplePlannerTest, EveryHeuristicFindsAPlanOrNone) {
    auto rooms = read_file("rooms.anml");
    auto locked = read_file("locked_room.anml");
    auto stages = read_file("stages.anml");
    for (const char* heuristic : kHeuristics) {
        SCOPED_TRACE(heuristic);
        set_option("tsimple-heuristic", heuristic);
        auto plan = std::dynamic_pointer_cast<POTPlan>(planner(rooms)->solve());
        ASSERT_TRUE(plan);
        // The plan is one of the problem given: its lifted actions, bound.
        for (const auto& step : plan->steps) EXPECT_EQ(step->action, rooms->actions().at(step->action->name()));
        EXPECT_EQ(replay(rooms, *plan), "") << printed(*plan);
        if (std::string(heuristic) == "blind") {
            EXPECT_EQ(plan->size(), 7u);
        }
        EXPECT_EQ(planner(locked)->solve(), nullptr);

        // Mapped back through the grounder, the steps keep their numbers in
        // path order, whatever their addresses.
        plan = std::dynamic_pointer_cast<POTPlan>(planner(stages)->solve());
        ASSERT_TRUE(plan);
        EXPECT_EQ(replay(stages, *plan), "");
        EXPECT_EQ(precedences(*plan), (std::vector<std::string>{"2>1", "3>2", "4>3", "5>4"})) << printed(*plan);
    }
}

TEST_F(TSimplePlannerTest, GoalsTrueAtTheStartGiveAnEmptyPlan) {
    for (const char* text : {"fluent boolean a; [start] a := true; goal [end] a;", "fluent boolean a; [start] a := true;"}) {
        SCOPED_TRACE(text);
        LogCapture log;
        auto plan = planner(read(text))->solve();
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->size(), 0u);
        EXPECT_EQ(log.messages().back(), "Explored 1 states");
    }
}

TEST_F(TSimplePlannerTest, LogLinesTellTheSearch) {
    auto rooms = read_file("rooms.anml");
    set_option("tsimple-heuristic", "blind");
    std::vector<std::string> lines;
    {
        LogCapture log;
        planner(rooms)->solve();
        lines = log.messages();
    }
    auto drop = [&](const std::string& prefix) {
        std::vector<std::string> kept;
        for (const std::string& line : lines) {
            if (line.rfind(prefix, 0) != 0) kept.push_back(line);
        }
        lines = kept;
    };
    // The compilers' own lines are not this planner's.
    drop("Grounder");
    drop("Grounding");
    drop("-->");
    ASSERT_EQ(lines.size(), 7u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "Start Tsimple");
    EXPECT_EQ(lines[1], "Goals 1");
    EXPECT_EQ(lines[2], "Landmarks 0");
    EXPECT_EQ(lines[3], "Initial H=0");
    // Blind search: w = 0, so the H field prints 0 / 0.
    EXPECT_EQ(lines[4].rfind("Final depth: 7, Open size: ", 0), 0u) << lines[4];
    EXPECT_NE(lines[4].find(", Closed size: "), std::string::npos);
    EXPECT_NE(lines[4].find(", Ratio: "), std::string::npos);
    EXPECT_NE(lines[4].find("nan"), std::string::npos);
    EXPECT_EQ(lines[5], "Plan Found!");
    EXPECT_EQ(lines[6].rfind("Explored ", 0), 0u);

    lines.clear();
    {
        LogCapture log;
        planner(read_file("locked_room.anml"))->solve();
        lines = log.messages();
    }
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "No Plan Exists!");
    EXPECT_EQ(lines.back(), "Explored 2 states");
}

TEST_F(TSimplePlannerTest, EveryThousandthExpansionIsLogged) {
    auto problem = read(R"(
        fluent integer [0, 2000] n;
        action up() { duration := 1; [end] n := n + 1; };
        [start] n := 0;
        goal [end] n == 1200;
    )");
    set_option("tsimple-heuristic", "blind");
    std::vector<std::string> lines;
    {
        LogCapture log(5);
        ASSERT_TRUE(planner(problem)->solve());
        lines = log.messages();
    }
    auto at = std::find_if(lines.begin(), lines.end(),
                           [](const std::string& line) { return line.rfind("Current depth: ", 0) == 0; });
    ASSERT_NE(at, lines.end());
    // The 1000th state expanded: its successor is not pushed yet.
    EXPECT_EQ(at->rfind("Current depth: 999, Open size: 0, Closed size: 1000, Ratio: 0, H: ", 0), 0u) << *at;
    ASSERT_GE(lines.end() - at, 3);
    EXPECT_EQ(at[1], "Current state:");
    EXPECT_NE(at[2].find("n == 999"), std::string::npos) << at[2];
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("Current depth: ", 0) == 0; }),
              1);
}

TEST_F(TSimplePlannerTest, CustomHeuristicRatesStatesAndNegativeValuesDropSuccessors) {
    auto problem = read(kSwitches);
    std::size_t calls = 0;
    const FluentIndexMap* seen = nullptr;
    auto p = planner(problem, 0, [&](const velko::SearchState* state, const FluentIndexMap& slots) {
        ++calls;
        seen = &slots;
        EXPECT_EQ(state->assignments().size(), slots.size());
        return -0.5;
    });
    // Every successor is dropped; the initial state is not tested.
    EXPECT_EQ(p->solve(), nullptr);
    // The initial state, make_b's and make_d's successors; keep_a's is the
    // initial state again, dropped before it is rated.
    EXPECT_EQ(calls, 1u + 2u);
    EXPECT_EQ(seen->size(), 4u);

    auto q = planner(problem, 0, [](const velko::SearchState*, const FluentIndexMap&) { return 0.0; });
    auto plan = std::dynamic_pointer_cast<POTPlan>(q->solve());
    ASSERT_TRUE(plan);
    EXPECT_EQ(replay(problem, *plan), "");
}

TEST_F(TSimplePlannerTest, NoveltyDropsSuccessorsWithoutANewTuple) {
    auto problem = read(kSwitches);
    set_option("tsimple-heuristic", "blind");
    auto p = planner(problem, 1);
    auto initial = p->initial_state();
    ExpressionEvaluator evaluator(env, p->fluent_index_map(), *initial);
    ClassicalAction keep_a = find(*p, "keep_a");
    ClassicalAction make_b = find(*p, "make_b");
    // a := true rewrites the initial value: nothing new.
    EXPECT_EQ(p->apply(keep_a, initial.get(), evaluator), nullptr);
    auto next = p->apply(make_b, initial.get(), evaluator);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->parent(), initial.get());
    EXPECT_EQ(next->last_action(), make_b.action());
    EXPECT_EQ(next->g(), 1);
    EXPECT_EQ(next->achieved_goals(), 1u);
    // The same piece a second time.
    EXPECT_EQ(p->apply(make_b, initial.get(), evaluator), nullptr);

    // Without novelty the rewrite is a successor (a duplicate, for the
    // search to drop).
    auto q = planner(problem);
    auto start = q->initial_state();
    ExpressionEvaluator at_start(env, q->fluent_index_map(), *start);
    ClassicalAction keep = find(*q, "keep_a");
    auto same = q->apply(keep, start.get(), at_start);
    ASSERT_TRUE(same);
    EXPECT_TRUE(*same == *start);
}

// What a simulated effect writes enters the novelty table as any write
// does: at width 1 the step that only simulates is new.
TEST_F(TSimplePlannerTest, SimulatedEffectsChangeStatesAndTuples) {
    auto effect = std::make_shared<model::SimulatedEffectImpl>(
        ef.make_point_interval(ef.make_start_anchor()), std::vector<Node*>{ref(q)},
        [this](const velko::SearchState*, const FluentIndexMap&, const std::vector<Node*>& arguments) {
            EXPECT_TRUE(arguments.empty());
            return std::vector<Node*>{yes()};
        });
    auto simulate = action("simulate", {ef.make_assign(ef.make_duration_anchor(), num(1))}, {effect});
    auto prob = problem({simulate}, {at_start(assign(ref(q), no())), at_end(ref(q))});
    set_option("tsimple-heuristic", "blind");
    for (std::size_t width : {0, 1}) {
        SCOPED_TRACE(width);
        EXPECT_EQ(outcome(prob, [&] { return planner(prob, width)->solve(); }), "simulate() [1]");
    }
    // The same value again is no new tuple.
    auto p = planner(prob, 1);
    auto initial = p->initial_state();
    ExpressionEvaluator evaluator(env, p->fluent_index_map(), *initial);
    ClassicalAction simulated = find(*p, "simulate");
    auto next = p->apply(simulated, initial.get(), evaluator);
    ASSERT_TRUE(next);
    ExpressionEvaluator after(env, p->fluent_index_map(), *next);
    EXPECT_EQ(p->apply(simulated, next.get(), after), nullptr);

    // A function that gives fewer values than the effect has fluents.
    auto short_effect = std::make_shared<model::SimulatedEffectImpl>(
        ef.make_point_interval(ef.make_start_anchor()), std::vector<Node*>{ref(q)},
        [](const velko::SearchState*, const FluentIndexMap&, const std::vector<Node*>&) {
            return std::vector<Node*>{};
        });
    auto broken = action("broken", {ef.make_assign(ef.make_duration_anchor(), num(1))}, {short_effect});
    auto broken_problem = problem({broken}, {at_start(assign(ref(q), no())), at_end(ref(q))});
    EXPECT_EQ(error_text([&] { planner(broken_problem)->solve(); }),
              "InternalError: A simulated effect gave 0 values for 1 fluents");
}

// A simulated effect may read any fluent: the pruning keeps what writes
// p, and the plan orders the step that simulates after its writer.
TEST_F(TSimplePlannerTest, SimulatedEffectsReadEveryFluent) {
    for (const auto& c : testing::simulated_read_cases()) {
        for (const char* heuristic : kHeuristics) {
            SCOPED_TRACE(c.problem + c.time + " " + heuristic);
            set_option("tsimple-heuristic", heuristic);
            auto problem = read(c.problem);
            testing::add_simulated_copy(env, *problem, c.time);
            EXPECT_EQ(outcome(problem, [&] { return planner(problem)->solve(); }), c.outcome);
        }
    }
}

TEST_F(TSimplePlannerTest, NumericBoundsDiscardSuccessors) {
    // Two ups reach the upper bound, a third would leave it; down leaves the
    // lower bound from the start.
    const char* const problems[] = {
        R"(
            fluent integer [0, 2] n;
            action up() { duration := 1; [end] n := n + 1; };
            action down() { duration := 1; [end] n := n - 1; };
            [start] n := 0;
            goal [end] n == 2;
        )",
        R"(
            fluent float [0.0, 3.0] fuel;
            action up() { duration := 1; [end] fuel := fuel + 0.5; };
            action down() { duration := 1; [end] fuel := fuel - 2.5; };
            [start] fuel := 2.0;
            goal [end] fuel == 3.0;
        )",
    };
    set_option("tsimple-heuristic", "blind");
    for (const char* text : problems) {
        SCOPED_TRACE(text);
        auto problem = read(text);
        auto p = planner(problem);
        auto plan = std::dynamic_pointer_cast<POTPlan>(p->solve());
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->size(), 2u);
        EXPECT_EQ(replay(problem, *plan), "") << printed(*plan);
        SearchState* top = walk(*p, {"up", "up"});
        ClassicalAction up = find(*p, "up");
        ClassicalAction down = find(*p, "down");
        ExpressionEvaluator evaluator(env, p->fluent_index_map(), *top);
        EXPECT_EQ(p->apply(up, top, evaluator), nullptr);
        EXPECT_TRUE(p->apply(down, top, evaluator));
        ExpressionEvaluator at_start(env, p->fluent_index_map(), *path.front());
        EXPECT_EQ(p->apply(down, path.front().get(), at_start), nullptr);
    }
}

// A simulated effect's values meet the bounds of the fluents it sets, as
// an effect's do.
TEST_F(TSimplePlannerTest, SimulatedValuesOutsideTheBoundsDiscardSuccessors) {
    auto level = mf.make_fluent("level", mf.make_rational_type(rational(0), rational(3)), {}, {});
    auto count = mf.make_fluent("count", mf.make_integer_type(0, 2), {}, {});
    auto setting = [](Node* value) {
        return [value](const velko::SearchState*, const FluentIndexMap&, const std::vector<Node*>&) {
            return std::vector<Node*>{value};
        };
    };
    struct Case {
        std::shared_ptr<model::FluentImpl> fluent;
        Node* value;
        bool kept;
    };
    const std::vector<Case> cases = {
        {level, ef.make_rational_constant(rational(3)), true},
        {level, ef.make_rational_constant(rational(7, 2)), false},
        {level, ef.make_rational_constant(rational(-1, 2)), false},
        {count, ef.make_integer_constant(2), true},
        {count, ef.make_integer_constant(3), false},
    };
    set_option("tsimple-heuristic", "blind");
    for (const Case& c : cases) {
        SCOPED_TRACE(text(c.value));
        auto effect = std::make_shared<model::SimulatedEffectImpl>(ef.make_point_interval(ef.make_start_anchor()),
                                                                   std::vector<Node*>{ref(c.fluent)},
                                                                   setting(c.value));
        auto set = action("put", {ef.make_assign(ef.make_duration_anchor(), num(1))}, {effect});
        auto prob = mf.make_problem_instance(
            {set}, {level, count}, {}, {}, {},
            {at_start(assign(ref(level), ef.make_rational_constant(rational(1)))), at_start(assign(ref(count), num(1)))},
            {}, {});
        auto p = planner(prob);
        auto initial = p->initial_state();
        ExpressionEvaluator evaluator(env, p->fluent_index_map(), *initial);
        ClassicalAction a = find(*p, "put");
        EXPECT_EQ(p->apply(a, initial.get(), evaluator) != nullptr, c.kept);
    }
}

TEST_F(TSimplePlannerTest, NumericFluentsStayWithinTheirBounds) {
    expect_outcomes(testing::numeric_cases(),
                    [](const std::string& text) { return testing::numeric_problem(text); });
}

TEST_F(TSimplePlannerTest, GoalSerialisationContinuesFromTheFirstStateWithMoreGoals) {
    // The trap reaches one goal first (its name comes first, blind search
    // expands it first) and makes the other unreachable.
    auto problem = read(R"(
        fluent boolean g1;
        fluent boolean g2;
        fluent boolean ok;
        action a_trap() { duration := 1; [end] g1 := true; [end] ok := false; };
        action b_safe() { duration := 1; [start] ok; [end] g2 := true; };
        [start] { g1 := false; g2 := false; ok := true; };
        goal [end] g1;
        goal [end] g2;
    )");
    set_option("tsimple-heuristic", "blind");
    auto plan = std::dynamic_pointer_cast<POTPlan>(planner(problem)->solve());
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->size(), 2u);
    EXPECT_EQ(replay(problem, *plan), "") << printed(*plan);
    set_option("tsimple-goals-serialization", true);
    EXPECT_EQ(planner(problem)->solve(), nullptr);
}

TEST_F(TSimplePlannerTest, GoalsThatDoNotEvaluateToABooleanFail) {
    auto p = planner(problem({}, {at_start(assign(ref(n), num(1))), at_end(ref(n))}));
    EXPECT_EQ(error_text([&] { p->solve(); }), "InternalError: Unreachable code, a condition evaluates to 1");
}

// ---- Plan building ----

const char* const kOrdering = R"(
    type Obj;
    instance Obj a, b;
    fluent boolean f(Obj o);
    fluent boolean g;
    fluent boolean h;
    fluent boolean k;
    fluent integer [0, 10] speed;
    constant integer limit := 5;
    action write_fa() { duration := 1; [end] f(a) := true; };
    action write_fb() { duration := 1; [end] f(b) := true; };
    action read_fa() { duration := 1; [start] not f(a); [end] g := true; };
    action read_fb() { duration := 1; [start] not f(b); [end] h := true; };
    action write_g() { duration := 1; [end] g := true; };
    action write_h() { duration := 1; [end] h := true; };
    action write_k() { duration := 1; [end] k := true; };
    action slow() { duration := speed; [end] k := true; };
    action set_speed() { duration := 1; [end] speed := 7; };
    action under_limit() { duration := 2; [start] speed < limit; [end] h := true; };
    action untimed() { [end] k := true; };
    [start] { f(a) := false; f(b) := false; g := false; h := false; k := false; speed := 3; };
    goal [end] k;
)";

TEST_F(TSimplePlannerTest, PlanStepsAreOrderedWhereTheyConflict) {
    auto problem = read(kOrdering);
    auto p = planner(problem);
    struct Case {
        std::vector<std::string> path;
        std::vector<std::string> durations;  // by step
        std::set<std::string> precedences;   // "later>earlier", by step number from 1
    };
    const std::vector<Case> cases = {
        {{}, {}, {}},
        // One fluent, two references: written after written.
        {{"write_fa", "write_fb"}, {"1", "1"}, {"2>1"}},
        // Written after read, for the very reference read only; the read of
        // f(b) orders nothing.
        {{"read_fb", "read_fa", "write_fa"}, {"1", "1", "1"}, {"3>2"}},
        // From the last writer of f on only: read_fb (step 1) came before.
        {{"read_fb", "write_fa", "write_fb"}, {"1", "1", "1"}, {"3>2"}},
        {{"write_g", "write_h", "write_k"}, {"1", "1", "1"}, {}},
        // A duration read from the state before the step, and its fluent
        // written afterwards; then read after that write.
        {{"slow", "set_speed", "slow"}, {"3", "1", "7"}, {"2>1", "3>2", "3>1"}},
        // Reading a constant orders nothing and fails nothing.
        {{"under_limit", "write_h"}, {"2", "1"}, {"2>1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.path));
        SearchState* goal = walk(*p, c.path);
        auto plan = p->build_plan(*goal);
        ASSERT_EQ(plan->size(), c.path.size());
        std::vector<POTPlan::StepPtr> steps(plan->steps.begin(), plan->steps.end());
        std::sort(steps.begin(), steps.end(), [](const auto& x, const auto& y) { return x->id < y->id; });
        std::set<std::string> precedences;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(steps[i]->action->name(), c.path[i]);
            EXPECT_TRUE(steps[i]->has_duration);
            EXPECT_EQ(steps[i]->duration.str(), c.durations[i]);
            EXPECT_EQ(steps[i]->delay_time, rational(0));
            EXPECT_TRUE(steps[i]->parameters.empty());
            for (const auto& before : plan->predecessors(steps[i])) {
                precedences.insert(std::to_string(steps[i]->id) + ">" + std::to_string(before->id));
            }
        }
        EXPECT_EQ(precedences, c.precedences);
        // Each step carries the state after it, told apart by its number.
        if (steps.size() == 2) {
            EXPECT_NE(steps[0]->post_condition, steps[1]->post_condition);
        }
    }
}

TEST_F(TSimplePlannerTest, AStepWithoutDurationFailsPlanBuilding) {
    auto p = planner(read(kOrdering));
    SearchState* goal = walk(*p, {"untimed"});
    EXPECT_EQ(error_text([&] { p->build_plan(*goal); }), "InternalError: Action duration not specified: in action untimed()");
}

}  // namespace
}  // namespace velko::tsimple

namespace velko::tsimple {
namespace {

class StaticFluentsTest : public testing::TSimpleTest {};

// Roads no action changes rule out every move along a missing road; the
// search tries only the others and finds what it found trying them all.
TEST_F(StaticFluentsTest, ActionsRuledOutByStaticFluentsLeaveTheSearchAsItWas) {
    struct Case {
        std::vector<std::string> roads;
        std::size_t steps;
        std::size_t expanded;
    };
    const Case cases[] = {
        {{"ab", "bc", "cd"}, 3, 4},
        {{"ab", "bc", "cd", "ac"}, 2, 4},
        {{"ab", "cd"}, 0, 2},
    };
    for (const Case& k : cases) {
        std::string roads;
        for (char x : std::string("abcd")) {
            for (char y : std::string("abcd")) {
                const bool open = std::find(k.roads.begin(), k.roads.end(), std::string{x, y}) != k.roads.end();
                roads += std::string("road(") + x + ", " + y + ") := " + (open ? "true; " : "false; ");
            }
        }
        SCOPED_TRACE(roads);
        set_option("tsimple-heuristic", std::string("blind"));
        const std::string anml = std::string(R"(
            type Place;
            instance Place a, b, c, d;
            fluent boolean road(Place x, Place y);
            fluent boolean at(Place x);
            action move(Place x, Place y) {
                duration := 1;
                [start] road(x, y) and at(x);
                [end] at(x) := false;
                [end] at(y) := true;
            };
            [start] { at(a) := true; at(b) := false; at(c) := false; at(d) := false; };
            [start] {)") + roads + R"(};
            goal [end] at(d);)";
        auto problem = read(anml);
        TSimplePlanner p(env, problem, 0, {});
        auto plan = std::dynamic_pointer_cast<POTPlan>(p.solve());
        EXPECT_EQ(p.expanded(), k.expanded);
        if (k.steps == 0) {
            EXPECT_EQ(plan, nullptr);
            continue;
        }
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->size(), k.steps);
        EXPECT_EQ(replay(problem, *plan), "") << printed(*plan);
    }
}

}  // namespace
}  // namespace velko::tsimple
