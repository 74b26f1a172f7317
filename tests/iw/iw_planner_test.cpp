#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "iw/iw_planner.h"
#include "model/compilers/compiler_test_util.h"
#include "tsimple/tsimple_planner.h"
#include "tsimple/tsimple_test_util.h"

namespace velko::iw {
namespace {

using model::testing::LogCapture;
using tsimple::testing::error_text;

class IWPlannerTest : public tsimple::testing::TSimpleTest {
protected:
    // The plan for `problem`, and the widths tried, in order.
    std::shared_ptr<POTPlan> solve(const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                                   std::vector<std::string>& widths) {
        LogCapture log(3);
        auto plan = std::dynamic_pointer_cast<POTPlan>(IWPlanner(env, problem).solve());
        for (const std::string& line : log.messages()) {
            if (line.rfind("Start IW(", 0) == 0) widths.push_back(line);
        }
        return plan;
    }
};

// As for tsimple: every plan validated, refusals naming the caller's action.
TEST_F(IWPlannerTest, StepsKeepTheirOwnTimelineAndGetValidDurations) {
    for (const auto& c : tsimple::testing::own_timeline_cases()) {
        SCOPED_TRACE(c.actions);
        auto problem = read(tsimple::testing::own_timeline_problem(c.actions));
        EXPECT_EQ(outcome(problem, [&] { return IWPlanner(env, problem).solve(); }), c.outcome);
    }
}

TEST_F(IWPlannerTest, AContainmentReadsTheStepsOwnWritesInItsWindow) {
    for (const auto& c : tsimple::testing::own_containment_cases()) {
        SCOPED_TRACE(c.actions);
        auto problem = read(tsimple::testing::own_timeline_problem(c.actions));
        EXPECT_EQ(outcome(problem, [&] { return IWPlanner(env, problem).solve(); }), c.outcome);
    }
}

TEST_F(IWPlannerTest, SimulatedEffectsReadEveryFluent) {
    for (const auto& c : tsimple::testing::simulated_read_cases()) {
        SCOPED_TRACE(c.problem + c.time);
        auto problem = read(c.problem);
        tsimple::testing::add_simulated_copy(env, *problem, c.time);
        EXPECT_EQ(outcome(problem, [&] { return IWPlanner(env, problem).solve(); }), c.outcome);
    }
}

TEST_F(IWPlannerTest, EachStepIsJudgedAtItsOwnLength) {
    for (const auto& c : tsimple::testing::step_length_cases()) {
        SCOPED_TRACE(c.start + " " + c.actions);
        auto problem = read(tsimple::testing::step_length_problem(c));
        EXPECT_EQ(outcome(problem, [&] { return IWPlanner(env, problem).solve(); }), c.outcome);
    }
}

TEST_F(IWPlannerTest, TimesReadingAValuePerObjectArePlacedPerStep) {
    for (const auto& c : tsimple::testing::per_object_time_cases()) {
        SCOPED_TRACE(c.problem);
        auto problem = read(c.problem);
        std::shared_ptr<Plan> plan;
        EXPECT_EQ(outcome(problem, [&] { return plan = IWPlanner(env, problem).solve(); }, c.validated), c.outcome);
        auto pot = std::dynamic_pointer_cast<POTPlan>(plan);
        ASSERT_TRUE(pot);
        // The replay reads flat problems only.
        if (c.problem.find(" with {") == std::string::npos) {
            EXPECT_EQ(replay(problem, *pot), "");
        }
    }
}

TEST_F(IWPlannerTest, OffsetsFoldedByTheGrounderArePlaced) {
    for (const auto& c : tsimple::testing::folded_offset_cases()) {
        SCOPED_TRACE(c.actions);
        auto problem = read(c.actions);
        for (const char* heuristic : {"blind", "hadd", "hlandmarks"}) {
            SCOPED_TRACE(heuristic);
            set_option("tsimple-heuristic", heuristic);
            EXPECT_EQ(outcome(problem, [&] { return IWPlanner(env, problem).solve(); }), c.outcome);
        }
    }
}

TEST_F(IWPlannerTest, NumericFluentsStayWithinTheirBounds) {
    for (const auto& c : tsimple::testing::numeric_cases()) {
        SCOPED_TRACE(c.actions);
        auto problem = read(tsimple::testing::numeric_problem(c.actions));
        EXPECT_EQ(outcome(problem, [&] { return IWPlanner(env, problem).solve(); }), c.outcome);
    }
}

TEST_F(IWPlannerTest, WidthsGrowUntilAPlanIsFound) {
    for (const char* heuristic : {"blind", "hmax"}) {
        SCOPED_TRACE(heuristic);
        set_option("tsimple-heuristic", heuristic);
        // Each step of the chain makes a new piece true: width 1 is enough.
        auto chain = read(R"(
            fluent boolean s1;
            fluent boolean s2;
            fluent boolean s3;
            action first() { duration := 1; [end] s1 := true; };
            action second() { duration := 1; [start] s1; [end] s2 := true; };
            action third() { duration := 1; [start] s2; [end] s3 := true; };
            [start] { s1 := false; s2 := false; s3 := false; };
            goal [end] s3;
        )");
        std::vector<std::string> widths;
        auto plan = solve(chain, widths);
        ASSERT_TRUE(plan);
        EXPECT_EQ(widths, (std::vector<std::string>{"Start IW(1)"}));
        EXPECT_EQ(plan->size(), 3u);
        EXPECT_EQ(replay(chain, *plan), "");

        // The second lamp lit after the first brings no new piece: both
        // were met lit one step from the start. Pairs are needed.
        auto lamps = read_file("lamps.anml", "anml");
        widths.clear();
        plan = solve(lamps, widths);
        ASSERT_TRUE(plan);
        EXPECT_EQ(widths, (std::vector<std::string>{"Start IW(1)", "Start IW(2)"}));
        EXPECT_EQ(replay(lamps, *plan), "");

        // The robot passes the same rooms again with another ball in hand.
        auto rooms = read_file("rooms.anml");
        widths.clear();
        plan = solve(rooms, widths);
        ASSERT_TRUE(plan);
        EXPECT_GE(widths.size(), 2u);
        EXPECT_EQ(replay(rooms, *plan), "") << printed(*plan);
    }
}

TEST_F(IWPlannerTest, OneSetUpSearchesEachWidthAsAPlannerOfItsOwn) {
    // The lamps need pairs: width 1 searches to its end without a plan, and
    // its novelty table must not reach width 2's search.
    auto lamps = read_file("lamps.anml", "anml");
    for (const char* heuristic : {"blind", "hmax", "hadd", "hlandmarks"}) {
        SCOPED_TRACE(heuristic);
        set_option("tsimple-heuristic", heuristic);
        IWPlanner iw(env, lamps);
        auto plan = iw.solve();
        ASSERT_TRUE(plan);
        std::size_t expanded = 0;
        std::shared_ptr<Plan> fresh;
        for (std::size_t width = 1; width <= 2 && !fresh; ++width) {
            tsimple::TSimplePlanner planner(env, lamps, width, {});
            fresh = planner.solve();
            expanded += planner.expanded();
        }
        ASSERT_TRUE(fresh);
        EXPECT_EQ(iw.expanded(), expanded);
        EXPECT_EQ(printed(*plan), printed(*fresh));
    }
}

TEST_F(IWPlannerTest, NoPlanAtAnyWidth) {
    set_option("tsimple-heuristic", "blind");
    std::vector<std::string> widths;
    EXPECT_EQ(solve(read_file("locked_room.anml"), widths), nullptr);
    // One width per ground fluent.
    EXPECT_EQ(widths, (std::vector<std::string>{"Start IW(1)", "Start IW(2)", "Start IW(3)"}));

    // Without ground fluents no width is tried, even though nothing is to
    // be done.
    widths.clear();
    EXPECT_EQ(solve(read("action idle() { duration := 1; };"), widths), nullptr);
    EXPECT_TRUE(widths.empty());
}

TEST_F(IWPlannerTest, WidthsBeyondTheSlotsEndWithoutATuple) {
    // Four ground fluents, two of them never set: two slots. Widths 3 and 4
    // have no tuple to offer, so their searches stop after the initial
    // state.
    set_option("tsimple-heuristic", "blind");
    auto problem = read(R"(
        fluent boolean a;
        fluent boolean b;
        fluent boolean unused1;
        fluent boolean unused2;
        action set_a() { duration := 1; [end] a := true; };
        [start] { a := false; b := false; };
        goal [end] b;
    )");
    std::vector<std::string> widths;
    EXPECT_EQ(solve(problem, widths), nullptr);
    EXPECT_EQ(widths.size(), 4u);
}

TEST_F(IWPlannerTest, SetFluentsAreSearchedUpToTheirElements) {
    // One set fluent, two slots once the searches compile it: width 2 is
    // needed, and tried.
    set_option("tsimple-heuristic", "blind");
    auto problem = read_file("lamps_set.anml", "anml");
    std::vector<std::string> widths;
    auto plan = solve(problem, widths);
    ASSERT_TRUE(plan);
    EXPECT_EQ(widths, (std::vector<std::string>{"Start IW(1)", "Start IW(2)"}));
    EXPECT_EQ(plan->size(), 2u);
}

TEST_F(IWPlannerTest, StepsAreNumberedInPathOrder) {
    set_option("tsimple-heuristic", "blind");
    auto problem = read_file("stages.anml");
    std::vector<std::string> widths;
    auto plan = solve(problem, widths);
    ASSERT_TRUE(plan);
    EXPECT_EQ(replay(problem, *plan), "");
    EXPECT_EQ(precedences(*plan), (std::vector<std::string>{"2>1", "3>2", "4>3", "5>4"})) << printed(*plan);
}

// What the searches cannot plan soundly is refused or left out, as by the
// tsimple planner.
TEST_F(IWPlannerTest, ProblemsTheSearchCannotCheckAreRefusedOrUnsolved) {
    set_option("tsimple-heuristic", "blind");
    const std::string timed = R"(
        fluent boolean g;
        fluent boolean h;
        action a() { duration := 1; [end] g := true; };
        [start] { g := false; h := true; };
        [5.0] g;
        goal [end] h;
    )";
    EXPECT_EQ(error_text([&] { IWPlanner(env, read(timed)).solve(); }),
              "InternalError: Search planner does not support timed conditions!");
    // With a containment window as its only requirement the empty plan
    // would pass the goal test, though g never holds.
    const std::string window = R"(
        fluent boolean g;
        action a() { duration := 1; [end] g := true; };
        [start] g := false;
        [0, 5] contains g;
    )";
    EXPECT_EQ(error_text([&] { IWPlanner(env, read(window)).solve(); }),
              "InternalError: Search planner does not support containment windows: [0.0, 5.0] contains g");
    const std::string contained = R"(
        type Obj;
        instance Obj o1;
        fluent boolean g;
        fluent boolean done;
        action a(Obj x) { duration := 2; [start, end] contains [1] g; [end] done := true; };
        [start] { g := true; done := false; };
        goal [end] done;
    )";
    EXPECT_EQ(error_text([&] { IWPlanner(env, read(contained)).solve(); }),
              "InternalError: Search planner does not support containment conditions with a length: in action "
              "a(o1) condition [all] contains [1] g");
    const std::string clash = R"(
        fluent boolean g;
        fluent boolean h;
        action a() { duration := 1; [all] not g; [start] g := true; [end] h := true; };
        [start] { g := false; h := false; };
        goal [end] h;
    )";
    std::vector<std::string> widths;
    EXPECT_EQ(solve(read(clash), widths), nullptr);
}

TEST_F(IWPlannerTest, RefusalsAndInnerErrorsEndTheCall) {
    EXPECT_EQ(error_text([&] { IWPlanner(env, read_file("heater_process.anml", "anml")); }),
              "InternalError: Processes are not supported!");
    EXPECT_EQ(IWPlanner(env, read_file("lamps.anml", "anml")).name(), "IW");
    // The option every width's search reads is refused before the first.
    set_option("tsimple-heuristic", "Hmax");
    EXPECT_EQ(error_text([&] { IWPlanner(env, read_file("lamps.anml", "anml")); }),
              "InvalidParameterError: Unknown heuristic 'Hmax' in option tsimple-heuristic (known: blind, hadd, hff, hlandmarks, hmax)");
}

}  // namespace
}  // namespace velko::iw
