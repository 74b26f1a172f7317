// The tsimple and IW planners through velko.h only: partial-order plans of
// the problem given, a heuristic callback for tsimple, and the refusals.
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "capi_test_util.h"

namespace velko_capi_test {
namespace {

// What the callback was given; it reads has_power in every state.
struct Calls {
    // What rate returns for each state. It starts at 0, a rating under which the lamps problem is
    // still solved, and a test may change it between searches.
    double answer = 0;
    // Counts calls across searches, so a test that runs several must set it back to 0 before each
    // one it wants to count.
    int count = 0;
    // A set rather than a list: comparing it with a one-element set shows that every call got that
    // same pointer.
    std::set<void*> user_data;
    // The expression rate evaluates. Only CallbackRatesEveryEvaluatedState sets it and looks at
    // the values read; the other tests leave it null.
    velko_expr power{nullptr};
    // Printed values seen so far, duplicates merged. If it equals {"true"}, no state gave any
    // other value.
    std::set<std::string> power_values;
};
// Where rate records its calls. The callback is a plain function and its user_data is itself under
// test, null included, so the recorder cannot travel through that argument and needs this pointer.
Calls* calls = nullptr;

// Stores user_data as a bare address and never reads through it, because one test passes null and
// another value that points at no object.
double rate(velko_classical_state state, velko_interpretation interpretation, void* user_data) {
    ++calls->count;
    calls->user_data.insert(user_data);
    calls->power_values.insert(anml(velko_state_get_value(state, interpretation, calls->power)));
    return calls->answer;
}

// Adds to ProblemTest the recorder for the callback and a list of plans to free at the end.
// Calling a planner through kept() is what puts its result on that list.
class TSimplePlanningTest : public ProblemTest {
protected:
    void SetUp() override {
        ProblemTest::SetUp();
        // GoogleTest builds a new fixture object for each test, so seen starts empty and the
        // pointer must be set again here.
        calls = &seen;
    }
    void TearDown() override {
        // The pointer must not outlast seen, which goes away with this fixture object.
        calls = nullptr;
        // The list also holds the error boxes of searches that gave no plan, since tests wrap
        // those calls in kept() too.
        for (velko_potplan p : plans) velko_potplan_destroy(p);
        ProblemTest::TearDown();
    }
    // Takes over the plan and returns the same handle, so a call can be wrapped in place. The
    // caller must not destroy it: TearDown does, also when a failed ASSERT leaves the test early.
    velko_potplan kept(velko_potplan plan) {
        plans.push_back(plan);
        return plan;
    }
    // The arity-0 fluent reference `name` of the problem.
    velko_expr reference(velko_problem p, const std::string& name) {
        // Stays null when no fluent has the name, and the caller gets that null expression without
        // any test failure.
        velko_expr result{nullptr};
        velko_fluent_iter it = velko_problem_get_fluents(p);
        for (velko_fluent f = velko_fluent_iter_next(it); !velko_fluent_is_error(f); f = velko_fluent_iter_next(it)) {
            // Arity 0 means no arguments, hence the null list with count 0. The reference is built
            // while f is still held, as the next line gives f up.
            if (velko_fluent_get_name(f) == name) result = velko_expr_make_fluent_reference(env, f, nullptr, 0);
            velko_fluent_destroy(f);
        }
        velko_fluent_iter_destroy(it);
        return result;
    }

    Calls seen;
    std::vector<velko_potplan> plans;
};

// A step as "[<instance>.]<action>(<arguments>) [<duration>]", from the step
// getters alone.
std::string describe(velko_potplan_step s) {
    // Builds the line from left to right, for example "hall.switch_on() [3]" for a step with an
    // instance and "switch_on(hall) [3]" for one without.
    std::string line;
    // A step without instance gives a box holding none, which has no name.
    velko_instance instance = velko_potplan_step_get_instance(s);
    // Two ways lead to no prefix: the getter returned an error box, or it returned a valid box
    // that holds nothing and so has no name.
    const char* name = velko_instance_is_error(instance) ? nullptr : velko_instance_get_name(instance);
    if (name != nullptr) line = std::string(name) + ".";
    // Reading the empty box left a message: not the planning call's.
    if (name == nullptr) velko_reset_error_message();
    velko_instance_destroy(instance);
    velko_action action = velko_potplan_step_get_action(s);
    line += std::string(velko_action_get_name(action)) + "(";
    velko_action_destroy(action);
    // The count comes back signed while the getter takes an unsigned index, hence the cast.
    for (int i = 0; i < velko_potplan_step_get_num_parameters(s); ++i) {
        line += (i > 0 ? ", " : "") + anml(velko_potplan_step_get_parameter(s, static_cast<unsigned int>(i)));
    }
    return line + ") [" + take(velko_potplan_step_get_duration(s)) + "]";
}

// Each step described, with " after " and the steps it must follow. Step
// numbers carry no order, so none is shown.
std::set<std::string> walk_steps(velko_potplan plan) {
    // Being a set, this merges steps that read the same, so a caller that cares about the number
    // of steps must check the plan's size as well.
    std::set<std::string> lines;
    velko_potplan_step_iter it = velko_potplan_get_steps(plan);
    for (velko_potplan_step s = velko_potplan_step_iter_next(it); !velko_potplan_step_is_error(s);
         s = velko_potplan_step_iter_next(it)) {
        // The word "after" is added even when nothing follows it, so a step with no predecessor
        // ends in a bare " after", as the expected lines do.
        std::string line = describe(s) + " delay " + take(velko_potplan_step_get_delay_time(s)) + " after";
        // The inner walk has its own iterator and its own step boxes, each destroyed here.
        // Predecessors are shown by description because ids depend on the order in which the
        // planner made the steps.
        velko_potplan_step_iter before = velko_potplan_get_predecessors(plan, s);
        for (velko_potplan_step b = velko_potplan_step_iter_next(before); !velko_potplan_step_is_error(b);
             b = velko_potplan_step_iter_next(before)) {
            line += " " + describe(b);
            velko_potplan_step_destroy(b);
        }
        velko_potplan_step_iter_destroy(before);
        lines.insert(line);
        velko_potplan_step_destroy(s);
    }
    velko_potplan_step_iter_destroy(it);
    return lines;
}

// Both lamps, one after the other (both steps write the fluent lit), in
// either order; `hall` and `kitchen` as the steps show them.
void expect_lamps_plan(velko_potplan plan, const std::string& hall = "switch_on(hall)",
                       const std::string& kitchen = "switch_on(kitchen)") {
    // A failed ASSERT leaves only this helper, not the test that called it, and keeps the getters
    // below from being run on an error box.
    ASSERT_FALSE(velko_potplan_is_error(plan)) << last_error();
    EXPECT_EQ(velko_potplan_get_size(plan), 2);
    // With the defaults, hall first reads "switch_on(hall) [3] delay 0 after" and
    // "switch_on(kitchen) [3] delay 0 after switch_on(hall) [3]". Two unordered steps would both
    // end in "after" and match neither set.
    const std::set<std::string> hall_first = {hall + " [3] delay 0 after",
                                              kitchen + " [3] delay 0 after " + hall + " [3]"};
    const std::set<std::string> kitchen_first = {kitchen + " [3] delay 0 after",
                                                 hall + " [3] delay 0 after " + kitchen + " [3]"};
    const std::set<std::string> lines = walk_steps(plan);
    EXPECT_TRUE(lines == hall_first || lines == kitchen_first) << ::testing::PrintToString(lines);
    // The printed form is checked apart from the getters, and only for the hall step, because the
    // order of the two steps is left open.
    const std::string text = take(velko_potplan_get_string(plan));
    EXPECT_NE(text.find(hall + " with duration 3"), std::string::npos) << text;
}

// Runs both planners through the same checks, once on a problem with a plan and once on one
// without, and looks at the error message each time.
TEST_F(TSimplePlanningTest, PlannersGivePartialOrderPlansOfTheProblemGiven) {
    velko_problem lamps = read("lamps.anml");
    velko_problem unpowered = read("lamps_unpowered.anml");
    velko_potplan (*const planners[])(velko_problem) = {velko_do_tsimple_planning, velko_do_iw_planning};
    for (auto planning : planners) {
        velko_reset_error_message();
        velko_potplan plan = kept(planning(lamps));
        EXPECT_EQ(last_error(), "<none>");
        expect_lamps_plan(plan);
        // No plan is no failure: an older message stays.
        velko_set_last_error_message("older failure");
        EXPECT_TRUE(velko_potplan_is_error(kept(planning(unpowered))));
        EXPECT_EQ(last_error(), "older failure");
    }
}

// A type that declares only types (one or two deep), or only constants,
// is flattened first by every planner and the validator alike; before,
// tsimple and IW refused the first kind as not flat, and the forward and
// SMT planners and the validator read the second kind's constants as
// having no value.
TEST_F(TSimplePlanningTest, TypesThatDeclareOnlyTypesOrConstantsArePlannedByEveryPlanner) {
    // The rest of every problem, with one gap for the value that go assigns. A single go of
    // duration 1 takes v from 0 to the goal value 3.
    const char* const tail =
        "fluent integer v;\naction go() { duration := 1; [end] v := %s; };\n[start] v := 0;\n[end] v == 3;\n";
    // The types text comes first in the written file, and value fills the gap in tail. Both "3"
    // and "o.k", with o.k set to 3, reach the goal.
    struct Case {
        const char* name;
        const char* types;
        const char* value;
    };
    const Case cases[] = {
        {"inner", "type Outer with { type In; };\ninstance Outer o;\n", "3"},
        {"two_deep", "type Outer with { type Mid with { type In; }; };\ninstance Outer o;\n", "3"},
        {"inner_with_objects",
         "type Outer with { type In; };\ntype Box < Outer;\ninstance Outer o;\ninstance Box b;\n", "3"},
        {"constants", "type Outer with { constant integer k; };\ninstance Outer o;\no.k := 3;\n", "o.k"},
    };
    ScratchFiles files("tsimple_inner_");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char body[256];
        // The filled tail is around 100 characters, well within the buffer. A much longer one
        // would be cut off by snprintf without an error here.
        std::snprintf(body, sizeof body, tail, c.value);
        velko_problem problem = parse_written(files, std::string(c.name) + ".anml", std::string(c.types) + body);
        // Partial-order results are turned into time-triggered plans so that one loop can check
        // all four. The partial-order originals belong to the fixture, the time-triggered plans
        // are destroyed in the loop. The order must match the names in planners below.
        std::vector<velko_ttplan> plans = {velko_do_ftp_planning(problem), velko_do_smt_planning(problem, 5),
                                           velko_ttplan_from_potplan(kept(velko_do_tsimple_planning(problem))),
                                           velko_ttplan_from_potplan(kept(velko_do_iw_planning(problem)))};
        const char* const planners[] = {"ftp", "smt", "tsimple", "iw"};
        for (std::size_t i = 0; i < plans.size(); ++i) {
            SCOPED_TRACE(planners[i]);
            velko_ttplan plan = plans[i];
            ASSERT_FALSE(velko_ttplan_is_error(plan)) << last_error();
            EXPECT_EQ(velko_ttplan_get_size(plan), 1);
            // An answer of 1 means valid. The plan is checked against the problem as written, not
            // against a flattened form.
            EXPECT_EQ(velko_ttplan_validate(problem, plan), 1) << last_error();
            velko_ttplan_destroy(plan);
        }
    }
}

TEST_F(TSimplePlanningTest, CallbackRatesEveryEvaluatedState) {
    velko_problem lamps = read("lamps.anml");
    // Must be set before the first search, since rate evaluates it on every call.
    seen.power = reference(lamps, "has_power");
    // A real object, null, and a number that is no object's address: each must reach the callback
    // unchanged.
    for (void* user_data : {static_cast<void*>(&seen), static_cast<void*>(nullptr),
                            reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x5a5a5a5a5a5a5a5b))}) {
        // count and user_data are emptied for each pointer, or the one-element comparison below
        // would fail in the second round. The power values may pile up, as they are "true" in all
        // rounds.
        seen.count = 0;
        seen.user_data.clear();
        velko_reset_error_message();
        velko_potplan plan = kept(velko_do_tsimple_planning_with_custom_heuristic(lamps, rate, user_data));
        EXPECT_EQ(last_error(), "<none>");
        expect_lamps_plan(plan);
        // Without this, a search that found the plan and ignored the callback would go unnoticed.
        EXPECT_GT(seen.count, 0);
        EXPECT_EQ(seen.user_data, std::set<void*>{user_data});
        EXPECT_EQ(seen.power_values, std::set<std::string>{"true"});
    }
    // Below 0 drops every successor, never the initial state: two rated,
    // no plan, no message.
    seen.answer = -0.5;
    seen.count = 0;
    EXPECT_TRUE(velko_potplan_is_error(kept(velko_do_tsimple_planning_with_custom_heuristic(lamps, rate, nullptr))));
    EXPECT_EQ(seen.count, 3);
    EXPECT_EQ(last_error(), "<none>");
}

// Covers calls that end in an error with a message: first those specific to a custom heuristic,
// then those of the two plain planners.
TEST_F(TSimplePlanningTest, RefusalsGiveTheirMessages) {
    velko_problem lamps = read("lamps.anml");
    velko_problem scoped = read("lamps_scoped.anml");
    velko_problem with_sets = read("lamps_set.anml");
    velko_problem process = read("heater_process.anml");
    // A box that holds nothing, as a C caller could pass by mistake. The call must answer with an
    // error value and a message.
    const velko_problem empty_box{nullptr};
    struct Case {
        const char* name;
        velko_problem problem;
        velko_heuristic_fn callback;
        std::string message;
    };
    // Each row breaks one thing only: the null callback comes with the solvable lamps problem, and
    // the bad problems come with a working callback.
    const Case with_callback[] = {
        {"non-flat", scoped, rate, "InternalError: Custom heuristic is not supported in non-flat problems!"},
        {"sets", with_sets, rate, "InternalError: Custom heuristic is not supported in problems with sets!"},
        {"process", process, rate, "InternalError: Processes are not supported!"},
        {"null callback", lamps, nullptr,
         "InvalidParameterError: A function was expected as heuristic, got a null pointer"},
        {"null problem", empty_box, rate, kDerefError},
    };
    for (const Case& c : with_callback) {
        SCOPED_TRACE(c.name);
        seen.count = 0;
        velko_reset_error_message();
        EXPECT_TRUE(velko_potplan_is_error(velko_do_tsimple_planning_with_custom_heuristic(c.problem, c.callback,
                                                                                          &seen)));
        EXPECT_EQ(last_error(), c.message);
        // The refusal comes before the search, so no state has been rated.
        EXPECT_EQ(seen.count, 0);
    }
    velko_potplan (*const planners[])(velko_problem) = {velko_do_tsimple_planning, velko_do_iw_planning};
    for (auto planning : planners) {
        // Without a callback, scoped and set problems are compiled first.
        expect_lamps_plan(kept(planning(scoped)), "hall.switch_on()", "kitchen.switch_on()");
        expect_lamps_plan(kept(planning(with_sets)));
        const std::pair<velko_problem, std::string> failing[] = {
            {process, "InternalError: Processes are not supported!"},
            {empty_box, kDerefError},
        };
        for (const auto& [problem, message] : failing) {
            velko_reset_error_message();
            EXPECT_TRUE(velko_potplan_is_error(planning(problem)));
            EXPECT_EQ(last_error(), message);
        }
    }
}

TEST_F(TSimplePlanningTest, HeuristicOptionIsReadByName) {
    velko_problem lamps = read("lamps.anml");
    for (const char* heuristic : {"hadd", "hff", "hlandmarks", "blind", "hmax"}) {
        SCOPED_TRACE(heuristic);
        ASSERT_EQ(velko_env_set_string_option(env, "tsimple-heuristic", heuristic), 0);
        expect_lamps_plan(kept(velko_do_tsimple_planning(lamps)));
    }
    // Setting the option succeeds with any of these strings. The name is looked up when planning
    // starts, and case counts, so "HMAX" is unknown although "hmax" is accepted.
    ASSERT_EQ(velko_env_set_string_option(env, "tsimple-heuristic", "HMAX"), 0);
    velko_potplan (*const planners[])(velko_problem) = {velko_do_tsimple_planning, velko_do_iw_planning};
    for (auto planning : planners) {
        velko_reset_error_message();
        EXPECT_TRUE(velko_potplan_is_error(planning(lamps)));
        EXPECT_EQ(last_error(),
                  "InvalidParameterError: Unknown heuristic 'HMAX' in option tsimple-heuristic (known: blind, hadd, hff, hlandmarks, hmax)");
    }
    // A callback takes the option's place.
    expect_lamps_plan(kept(velko_do_tsimple_planning_with_custom_heuristic(lamps, rate, nullptr)));
}

// A weight that cannot rank states is refused by both searches, also when a
// callback rates them.
TEST_F(TSimplePlanningTest, WeightMustBeAFiniteNumberNotBelowZero) {
    velko_problem lamps = read("lamps.anml");
    const std::string refused = "InvalidParameterError: Option weight must be a finite number not below 0, got ";
    // One value of each refused kind: not a number, infinite, and finite but below 0.
    for (float weight : {std::nanf(""), -std::numeric_limits<float>::infinity(), -0.5f}) {
        ASSERT_EQ(velko_env_set_float_option(env, "weight", weight), 0);
        std::ostringstream expected;
        // Formatted through a stream so that the expected text follows the library's own spelling
        // of NaN and infinity; -0.5 ends the message as "-0.5".
        expected << refused << static_cast<double>(weight);
        velko_reset_error_message();
        EXPECT_TRUE(velko_potplan_is_error(velko_do_tsimple_planning(lamps)));
        EXPECT_EQ(last_error(), expected.str());
        velko_reset_error_message();
        EXPECT_TRUE(velko_potplan_is_error(velko_do_iw_planning(lamps)));
        EXPECT_EQ(last_error(), expected.str());
        velko_reset_error_message();
        EXPECT_TRUE(velko_potplan_is_error(velko_do_tsimple_planning_with_custom_heuristic(lamps, rate, nullptr)));
        EXPECT_EQ(last_error(), expected.str());
    }
    // The environment still holds the last refused weight, -0.5. With a usable one the same
    // problem is solved again, so the refusals left nothing behind.
    ASSERT_EQ(velko_env_set_float_option(env, "weight", 1.0f), 0);
    expect_lamps_plan(kept(velko_do_tsimple_planning(lamps)));
}

}  // namespace
}  // namespace velko_capi_test
