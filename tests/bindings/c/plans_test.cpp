// Time-triggered and partial-order plans through velko.h only.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "capi_test_util.h"

namespace velko_capi_test {
namespace {

// Gives each test the smallest set of parts a step needs: one user type, one instance of it, and
// the action go with a single parameter of that type. Tests build plans from these by hand, and
// most need no problem at all.
class PlansTest : public CapiTest {
protected:
    void SetUp() override {
        CapiTest::SetUp();
        robot = velko_user_type_new(env, "robot");
        r1 = velko_instance_new(env, "r1", robot);
        velko_param x = velko_parameter_new("x", robot);
        // The parameter list is the address of x with count 1; the other lists are null with count
        // 0. The local parameter box can be destroyed once the action exists, and go goes on
        // working.
        go = velko_action_new(env, "go", nullptr, 0, &x, 1, nullptr, 0, nullptr, 0);
        velko_parameter_destroy(x);
        // Used as the one argument of every go step. Unlike the boxes around it, the expression is
        // not destroyed in TearDown.
        arg = velko_expr_make_instance_reference(env, r1);
    }
    void TearDown() override {
        // Frees the parts in the reverse of the order they were made, before the base class ends
        // its own setup.
        velko_action_destroy(go);
        velko_instance_destroy(r1);
        velko_type_destroy(robot);
        CapiTest::TearDown();
    }
    // Makes a step go(r1) with post-condition yes(). The caller owns the result and must destroy
    // it, also after adding it to a plan. A refused time is reported as a test failure, but the
    // error box is still returned.
    velko_ttplan_step step(const char* start, const char* duration = "1") {
        velko_ttplan_step s = velko_ttplan_step_new(start, go, &arg, 1, duration, yes());
        EXPECT_FALSE(velko_ttplan_step_is_error(s)) << start << ": " << last_error();
        return s;
    }

    velko_type robot{nullptr};
    velko_instance r1{nullptr};
    velko_action go{nullptr};
    velko_expr arg{nullptr};
};

// Lists the start times in the order the plan's iterator gives them, so callers can check both
// order and content with one comparison. Times appear as the getter prints them, for example
// "1/2".
std::vector<std::string> start_times(velko_ttplan plan) {
    std::vector<std::string> out;
    velko_ttplan_step_iter it = velko_ttplan_get_steps(plan);
    // The end of the walk is an error box from the iterator, which is why the loop tests each step
    // before using it.
    for (velko_ttplan_step s = velko_ttplan_step_iter_next(it); !velko_ttplan_step_is_error(s);
         s = velko_ttplan_step_iter_next(it)) {
        out.push_back(take(velko_ttplan_step_get_start_time(s)));
        velko_ttplan_step_destroy(s);
    }
    velko_ttplan_step_iter_destroy(it);
    return out;
}

TEST_F(PlansTest, TimeTriggeredStepsComeOutByStartTime) {
    velko_ttplan plan = velko_ttplan_new(env);
    EXPECT_EQ(velko_ttplan_get_size(plan), 0);
    // A plan without steps prints as an empty string, not as a heading or an error.
    EXPECT_EQ(take(velko_ttplan_get_string(plan)), "");
    EXPECT_TRUE(start_times(plan).empty());

    velko_ttplan_step half = step("1/2");
    // Steps go in as 3, 1/2, 1/2, 0 and must come out as 0, 1/2, 1/2, 3, so neither insertion
    // order nor a merge of equal times would pass.
    for (const char* t : {"3", "1/2"}) {
        velko_ttplan_step s = step(t);
        EXPECT_EQ(velko_ttplan_add_step(plan, s), 0);
        // The plan keeps what it needs of the step, so the caller's box can go right after the
        // add.
        velko_ttplan_step_destroy(s);
    }
    EXPECT_EQ(velko_ttplan_add_step(plan, half), 0);
    // The duration is written unreduced on purpose: 4/2 is read back below as 2.
    velko_ttplan_step zero = step("0", "4/2");
    EXPECT_EQ(velko_ttplan_add_step(plan, zero), 0);
    EXPECT_EQ(start_times(plan), (std::vector<std::string>{"0", "1/2", "1/2", "3"}));
    EXPECT_EQ(velko_ttplan_get_size(plan), 4);

    // The second step at 1/2 is the one added last.
    velko_ttplan_step_iter it = velko_ttplan_get_steps(plan);
    velko_ttplan_destroy(plan);  // the iterator keeps the plan alive
    // The steps are collected first and read only after the iterator and the plan box are gone, so
    // the getters below also show that a step box stands on its own.
    std::vector<velko_ttplan_step> walked;
    for (velko_ttplan_step s = velko_ttplan_step_iter_next(it); !velko_ttplan_step_is_error(s);
         s = velko_ttplan_step_iter_next(it)) {
        walked.push_back(s);
    }
    velko_ttplan_step_iter_destroy(it);
    ASSERT_EQ(walked.size(), 4u);
    EXPECT_EQ(take(velko_ttplan_step_get_duration(walked[0])), "2");
    EXPECT_EQ(take(velko_ttplan_step_get_start_time(walked[2])), "1/2");
    EXPECT_EQ(velko_ttplan_step_get_num_parameters(walked[2]), 1);
    // Compares the handles, not printed text: the step gives back the very expression it was made
    // with.
    EXPECT_EQ(velko_ttplan_step_get_parameter(walked[2], 0).repr, arg.repr);
    EXPECT_EQ(velko_ttplan_step_get_post_condition(walked[2]).repr, yes().repr);
    // The getter hands out an action box of its own, which has to be destroyed, and which is
    // compared with velko_action_equality instead of by handle.
    velko_action a = velko_ttplan_step_get_action(walked[2]);
    EXPECT_EQ(velko_action_equality(a, go), 1);
    velko_action_destroy(a);
    // The walk ended with an error box, yet no message was set. Reaching the end of an iterator
    // does not count as a failure.
    EXPECT_EQ(velko_get_last_error_message(), nullptr);

    // Index past the arguments: an error, not a read past the list.
    EXPECT_TRUE(velko_expr_is_error(velko_ttplan_step_get_parameter(walked[2], 1)));
    EXPECT_NE(last_error().find("InvalidParameterError"), std::string::npos);
    velko_reset_error_message();

    // A step of an ordinary action has no object: the box holds nothing.
    velko_instance none = velko_ttplan_step_get_instance(walked[0]);
    // Here the box itself is not an error; only asking it for a name fails, with a null result and
    // a message.
    EXPECT_FALSE(velko_instance_is_error(none));
    EXPECT_EQ(velko_instance_get_name(none), nullptr);
    EXPECT_EQ(last_error(), kDerefError);
    velko_instance_destroy(none);
    for (velko_ttplan_step s : walked) velko_ttplan_step_destroy(s);
    velko_ttplan_step_destroy(half);
    velko_ttplan_step_destroy(zero);
}

// Each walk hands out the steps the plan held when its iterator was made:
// steps added in the middle of two walks (at the start time being walked,
// so that its list of steps grows and moves) reach neither, and a new
// iterator sees them all.
TEST_F(PlansTest, WalksDoNotSeeStepsAddedAfterTheirIteratorWasMade) {
    velko_ttplan plan = velko_ttplan_new(env);
    velko_ttplan_step first = step("0");
    EXPECT_EQ(velko_ttplan_add_step(plan, first), 0);
    // Both iterators are made while the plan holds just one step, so each has exactly one step to
    // give, whatever is added later.
    velko_ttplan_step_iter walks[] = {velko_ttplan_get_steps(plan), velko_ttplan_get_steps(plan)};
    // Moves the second walk past its only step before anything is added, while the first has not
    // begun. The additions thus hit one walk at its start and one at its end.
    velko_ttplan_step_destroy(velko_ttplan_step_iter_next(walks[1]));
    for (const char* t : {"0", "0", "0", "0", "1"}) {
        velko_ttplan_step s = step(t);
        EXPECT_EQ(velko_ttplan_add_step(plan, s), 0);
        velko_ttplan_step_destroy(s);
    }
    // Here left is the number of steps still to come, and 1 - left picks the walk: left 1 takes
    // walks[0], which gives one more step, and left 0 takes walks[1], which must end at once.
    for (int left : {1, 0}) {
        velko_ttplan_step_iter it = walks[1 - left];
        for (int i = 0; i < left; ++i) {
            velko_ttplan_step s = velko_ttplan_step_iter_next(it);
            ASSERT_FALSE(velko_ttplan_step_is_error(s)) << last_error();
            EXPECT_EQ(take(velko_ttplan_step_get_start_time(s)), "0");
            velko_ttplan_step_destroy(s);
        }
        EXPECT_TRUE(velko_ttplan_step_is_error(velko_ttplan_step_iter_next(it)));
        velko_ttplan_step_iter_destroy(it);
    }
    // The first step plus four more at 0 make five, then the one at 1: a new iterator sees all
    // six.
    EXPECT_EQ(start_times(plan), (std::vector<std::string>{"0", "0", "0", "0", "0", "1"}));

    velko_potplan pot = velko_potplan_new(env);
    // Adding to a partial-order plan returns a box for the new step, which must be destroyed even
    // when nobody looks at it.
    velko_potplan_step_destroy(velko_potplan_add_step(pot, "0", go, &arg, 1, "1", yes()));
    velko_potplan_step_iter pot_walk = velko_potplan_get_steps(pot);
    for (int i = 0; i < 8; ++i) velko_potplan_step_destroy(velko_potplan_add_step(pot, "0", go, &arg, 1, "1", yes()));
    velko_potplan_step s = velko_potplan_step_iter_next(pot_walk);
    // Ids count from 1 within a plan, so 1 is the step that was there before the iterator was
    // made.
    EXPECT_EQ(velko_potplan_step_get_id(s), 1);
    velko_potplan_step_destroy(s);
    EXPECT_TRUE(velko_potplan_step_is_error(velko_potplan_step_iter_next(pot_walk)));
    velko_potplan_step_iter_destroy(pot_walk);
    EXPECT_EQ(velko_get_last_error_message(), nullptr);
    velko_potplan_destroy(pot);
    velko_ttplan_step_destroy(first);
    velko_ttplan_destroy(plan);
}

// Feeds each bad time or post-condition to both step makers and compares the whole message. A good
// step afterwards shows that the environment is still usable.
TEST_F(PlansTest, StepMakersRefuseBadArguments) {
    // The shared ending of messages for text that does not have the form of a number. Text of the
    // right form but with a bad value, such as 1/0 or -1, gets a message of its own.
    const std::string not_a_number = " is not a number written as digits, optionally followed by '.' or '/' and digits";
    struct Case {
        const char* start;
        const char* duration;
        velko_expr post;
        std::string message;
    };
    // Only one argument of each row is bad, so the message can only be about that one. "1.5" is of
    // the right form but is refused for not being an integer or a fraction, unlike "1e-5", which
    // is no number at all by these rules.
    const std::vector<Case> cases = {
        // Read as the plan reader reads the times of a line, with its texts.
        {"1.5", "1", yes(), "InvalidParameterError: The start time '1.5' is not an integer or a fraction"},
        {"1", "x", yes(), "InvalidParameterError: The duration 'x'" + not_a_number},
        {"1/0", "1", yes(), "InvalidParameterError: The start time 1/0 has a zero denominator"},
        {"0", "3/0", yes(), "InvalidParameterError: The duration 3/0 has a zero denominator"},
        {"-1", "1", yes(), "InvalidParameterError: The start time -1 is negative"},
        {"-0", "1", yes(), "InvalidParameterError: The start time -0 has a minus sign"},
        {"3/-2", "1", yes(), "InvalidParameterError: The start time '3/-2'" + not_a_number},
        {"0x10", "1", yes(), "InvalidParameterError: The start time '0x10'" + not_a_number},
        {"/2", "1", yes(), "InvalidParameterError: The start time '/2'" + not_a_number},
        {"1e-5", "1", yes(), "InvalidParameterError: The start time '1e-5'" + not_a_number},
        {" 1", "1", yes(), "InvalidParameterError: The start time ' 1'" + not_a_number},
        {"", "1", yes(), "InvalidParameterError: The start time is not a number"},
        {"0", "-3", yes(), "InvalidParameterError: The duration -3 is negative"},
        {"0", "0x3", yes(), "InvalidParameterError: The duration '0x3'" + not_a_number},
        {"1", "1", velko_expr{nullptr}, kDerefError},
        {nullptr, "1", yes(), "InvalidParameterError: A string was expected as start time, got a null pointer"},
    };
    // One plan takes all the refused steps, and its size is checked after the loop: a refused step
    // must not be added.
    velko_potplan pot = velko_potplan_new(env);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        velko_reset_error_message();
        EXPECT_TRUE(velko_ttplan_step_is_error(velko_ttplan_step_new(c.start, go, &arg, 1, c.duration, c.post)));
        EXPECT_EQ(last_error(), c.message);
        // The same texts as the delay and duration of a partial-order step.
        std::string delay_message = c.message;
        // The 10 is the length of "start time", so "The start time -1 is negative" becomes "The
        // delay -1 is negative". Messages about the duration or the null post-condition lack these
        // words and stay as they are.
        if (const auto at = delay_message.find("start time"); at != std::string::npos) {
            delay_message.replace(at, 10, "delay");
        }
        velko_reset_error_message();
        EXPECT_TRUE(velko_potplan_step_is_error(velko_potplan_add_step(pot, c.start, go, &arg, 1, c.duration, c.post)));
        EXPECT_EQ(last_error(), delay_message);
    }
    EXPECT_EQ(velko_potplan_get_size(pot), 0);
    velko_potplan_destroy(pot);
    velko_reset_error_message();
    velko_ttplan_step ok = step("3/2");
    EXPECT_EQ(take(velko_ttplan_step_get_start_time(ok)), "3/2");
    velko_ttplan plan = velko_ttplan_new(env);
    // Adding the same step box twice gives two entries; the plan does not treat the second as a
    // duplicate.
    EXPECT_EQ(velko_ttplan_add_step(plan, ok), 0);
    EXPECT_EQ(velko_ttplan_add_step(plan, ok), 0);
    EXPECT_EQ(velko_ttplan_get_size(plan), 2);
    // With this option on, the printed plan shows the exact fraction 3/2. The test of printed
    // plans further down leaves it alone and gets decimals such as 1.01.
    EXPECT_EQ(velko_env_set_boolean_option(env, "rational-precision", 1), 0);
    EXPECT_EQ(take(velko_ttplan_get_string(plan)), "3/2: go(r1) [1]\n3/2: go(r1) [1]\n");
    velko_ttplan_step_destroy(ok);
    velko_ttplan_destroy(plan);
}

// Fractions and leading zeros, as a plan line may write them: a step made
// from such times is the step read.
TEST_F(PlansTest, StepMakersReadTimesAsThePlanReaderDoes) {
    // Text as written, and the value the getters must print. Leading zeros are dropped in both
    // halves, so 007/03 gives 7/3, and fractions are reduced: 2/4 gives 1/2 and 4/2 gives the
    // integer 2.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"3/2", "3/2"}, {"1049/500", "1049/500"}, {"010", "10"}, {"2/4", "1/2"}, {"4/2", "2"}, {"007/03", "7/3"},
    };
    velko_potplan pot = velko_potplan_new(env);
    for (const auto& [text, exact] : cases) {
        SCOPED_TRACE(text);
        // The same text serves as start time and as duration, so both go through the check in one
        // step.
        velko_ttplan_step s = step(text, text);
        EXPECT_EQ(take(velko_ttplan_step_get_start_time(s)), exact);
        EXPECT_EQ(take(velko_ttplan_step_get_duration(s)), exact);
        velko_ttplan_step_destroy(s);
        // The partial-order maker must read the text the same way, here as delay and as duration.
        velko_potplan_step p = velko_potplan_add_step(pot, text, go, &arg, 1, text, yes());
        ASSERT_FALSE(velko_potplan_step_is_error(p)) << last_error();
        EXPECT_EQ(take(velko_potplan_step_get_delay_time(p)), exact);
        EXPECT_EQ(take(velko_potplan_step_get_duration(p)), exact);
        velko_potplan_step_destroy(p);
    }
    velko_potplan_destroy(pot);
}

TEST_F(PlansTest, PartialOrderPlans) {
    // An empty partial-order plan still prints its two headings. It is kept to the end of the test
    // as a plan that knows none of the steps made below.
    velko_potplan empty = velko_potplan_new(env);
    EXPECT_EQ(take(velko_potplan_get_string(empty)), "Steps to execute:\nSubject to:\n");
    velko_potplan plan = velko_potplan_new(env);
    std::vector<velko_potplan_step> steps;
    for (const char* delay : {"0", "1/3", "2"}) {
        steps.push_back(velko_potplan_add_step(plan, delay, go, &arg, 1, "1", yes()));
        ASSERT_FALSE(velko_potplan_step_is_error(steps.back())) << last_error();
    }
    // The refused step must use up neither a place nor an id: the size stays 3 and the ids below
    // are 1, 2 and 3.
    EXPECT_TRUE(velko_potplan_step_is_error(velko_potplan_add_step(plan, "-0.5", go, &arg, 1, "1", yes())));
    velko_reset_error_message();
    EXPECT_EQ(velko_potplan_get_size(plan), 3);
    for (long i = 0; i < 3; ++i) {
        EXPECT_EQ(velko_potplan_step_get_id(steps[i]), i + 1);
        velko_potplan_step_iter preds = velko_potplan_get_predecessors(plan, steps[i]);
        // Adding steps one after the other puts no order between them, so the first call on each
        // predecessor iterator already gives the end.
        EXPECT_TRUE(velko_potplan_step_is_error(velko_potplan_step_iter_next(preds)));
        velko_potplan_step_iter_destroy(preds);
    }
    EXPECT_EQ(take(velko_potplan_step_get_delay_time(steps[1])), "1/3");
    EXPECT_EQ(velko_get_last_error_message(), nullptr);

    // The step belongs to plan, not to empty. The iterator returned is itself the error, unlike
    // the valid but empty iterators above.
    EXPECT_TRUE(velko_potplan_step_iter_is_error(velko_potplan_get_predecessors(empty, steps[0])));
    // (The core words this message "precedences"; reported to its owner.)
    EXPECT_EQ(last_error().rfind("InternalError: Trying to access ", 0), 0u) << last_error();
    EXPECT_NE(last_error().find(" of a non-existing step!"), std::string::npos) << last_error();
    velko_reset_error_message();

    int seen = 0;
    velko_potplan_step_iter it = velko_potplan_get_steps(plan);
    for (velko_potplan_step s = velko_potplan_step_iter_next(it); !velko_potplan_step_is_error(s);
         s = velko_potplan_step_iter_next(it)) {
        // Adds up the ids, so the check holds for any order of the walk: 1 + 2 + 3 is 6. The order
        // has a test of its own below.
        seen += static_cast<int>(velko_potplan_step_get_id(s));
        velko_potplan_step_destroy(s);
    }
    velko_potplan_step_iter_destroy(it);
    EXPECT_EQ(seen, 1 + 2 + 3);

    // The separation of the schedule must be a number not below 0.
    for (const char* epsilon : {"-1", "-1/100"}) {
        // The option takes any of these strings and returns 0. The value is judged only when a
        // plan is scheduled, so the error shows up in the conversion.
        ASSERT_EQ(velko_env_set_string_option(env, "plan-epsilon", epsilon), 0);
        EXPECT_TRUE(velko_ttplan_is_error(velko_ttplan_from_potplan(plan)));
        EXPECT_EQ(last_error(), std::string("InvalidParameterError: Option plan-epsilon must be a number not below 0, "
                                            "got '") + epsilon + "'");
    }
    // Text that is no number at all gets a different message from a negative number.
    ASSERT_EQ(velko_env_set_string_option(env, "plan-epsilon", "soon"), 0);
    EXPECT_TRUE(velko_ttplan_is_error(velko_ttplan_from_potplan(plan)));
    EXPECT_EQ(last_error(), "InvalidParameterError: Option plan-epsilon must be a decimal such as 0.01 or a fraction "
                            "such as 1/100, got 'soon'");
    // The round trip below schedules with this option, so it needs a usable value again.
    ASSERT_EQ(velko_env_set_string_option(env, "plan-epsilon", "0.01"), 0);
    velko_reset_error_message();

    // Round trip through a time-triggered plan.
    velko_ttplan scheduled = velko_ttplan_from_potplan(plan);
    ASSERT_FALSE(velko_ttplan_is_error(scheduled)) << last_error();
    EXPECT_EQ(velko_ttplan_get_size(scheduled), 3);
    velko_potplan back = velko_potplan_from_ttplan(scheduled);
    ASSERT_FALSE(velko_potplan_is_error(back)) << last_error();
    EXPECT_EQ(velko_potplan_get_size(back), 3);
    // A null step box answers -1, which cannot be mistaken for an id, since ids start at 1.
    EXPECT_EQ(velko_potplan_step_get_id(velko_potplan_step{nullptr}), -1);

    velko_potplan_destroy(back);
    velko_ttplan_destroy(scheduled);
    for (velko_potplan_step s : steps) velko_potplan_step_destroy(s);
    velko_potplan_destroy(plan);
    velko_potplan_destroy(empty);
}

// Steps come out by id, not in the order of the plan's hash set, which
// follows addresses and so changes from run to run.
TEST_F(PlansTest, PartialOrderStepsComeOutById) {
    velko_potplan plan = velko_potplan_new(env);
    std::vector<long> expected;
    // With 64 steps it is very unlikely that an order by address would happen to match the ids, as
    // it could with two or three.
    for (long i = 1; i <= 64; ++i) {
        velko_potplan_step_destroy(velko_potplan_add_step(plan, "0", go, &arg, 1, "1", yes()));
        expected.push_back(i);
    }
    std::vector<long> ids;
    velko_potplan_step_iter it = velko_potplan_get_steps(plan);
    for (velko_potplan_step s = velko_potplan_step_iter_next(it); !velko_potplan_step_is_error(s);
         s = velko_potplan_step_iter_next(it)) {
        ids.push_back(velko_potplan_step_get_id(s));
        velko_potplan_step_destroy(s);
    }
    velko_potplan_step_iter_destroy(it);
    EXPECT_EQ(ids, expected);
    velko_potplan_destroy(plan);
}

TEST_F(PlansTest, ReadsPlanFiles) {
    const std::string missing = "/nonexistent/plan.txt";
    // Reading a plan needs a problem that knows the names in it. This one is put together from the
    // fixture's parts, so that "go(r1)" can be resolved.
    velko_problem problem = velko_problem_new(env, &go, 1, nullptr, 0, nullptr, 0, &r1, 1, &robot, 1, nullptr, 0);
    ASSERT_FALSE(velko_problem_is_error(problem)) << last_error();
    EXPECT_TRUE(velko_ttplan_is_error(velko_parse_ttplan(problem, missing.c_str())));
    EXPECT_EQ(last_error(), "InvalidParameterError: File '" + missing + "' does not exist!");

    char name[] = "/tmp/velko_capi_plan_XXXXXX";
    // mkstemp replaces the X characters in name and creates the file. The descriptor is closed at
    // once because the text is written through a stream opened by name.
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    // The stream is a temporary, destroyed at the end of the statement, which writes out and
    // closes the file before the parser opens it. The text has a comment and an empty line, which
    // must not turn into steps.
    std::ofstream(name) << "; a comment\n0: go(r1) [1]\n\n5/2: go(r1) [1]\n";
    velko_ttplan plan = velko_parse_ttplan(problem, name);
    // Removed before the result is checked, so a failed ASSERT leaves no file behind. The plan
    // does not need the file any more.
    std::remove(name);
    ASSERT_FALSE(velko_ttplan_is_error(plan)) << last_error();
    EXPECT_EQ(start_times(plan), (std::vector<std::string>{"0", "5/2"}));
    velko_ttplan_destroy(plan);
    velko_problem_destroy(problem);
}

// The validator answers 1 or 0; problems it refuses give -1 and the error
// text.
TEST_F(PlansTest, ValidatesPlans) {
    // Pairs of problem and plan text with the answer expected. Neighbouring rows often differ in
    // one detail: finish() has duration 5, so a step with [5] is valid and one with [6] is not. In
    // the last two, g holds while a() runs, and a stretch of length 1 is asked for: a duration of
    // 2 is enough, 1/2 is not.
    struct {
        const char* problem;
        const char* plan;
        int result;
        // Compared only when the expected result is -1. Rows with 0 or 1 leave it empty, and the
        // test then says nothing about the message.
        const char* error;
    } cases[] = {
        {"fluent boolean done := false; action finish() { duration := 5; [end] done := true; }; goal [end] done;",
         "0: finish() [5]\n", 1, ""},
        {"fluent boolean done := false; action finish() { duration := 5; [end] done := true; }; goal [end] done;",
         "0: finish() [6]\n", 0, ""},
        {"fluent boolean done := false; action finish() { duration := 5; }; goal [end] done;", "", 0, ""},
        {"fluent boolean done := false; action finish() { duration := 5; }; process p() { [start] done := true; };",
         "", -1, "InternalError: Processes are not supported!"},
        // A fluent read where it has no value: the plan is wrong, not the call.
        {"fluent integer n; action finish() { duration := 5; [end] n := n + 1; };", "0: finish() [5]\n", 0, ""},
        {"type location; type robot; fluent boolean located(robot r, location l);"
         " instance location l1, l2; instance robot r1; [start] located(r1, l1) := true;"
         " goal [end] located(r1, l2);",
         "", 0, ""},
        {"fluent boolean g := false; action a() { duration >= 0 and duration <= 5; [start] g := true;"
         " [end] g := false; }; [0, 20] contains [1] g;",
         "0: a() [2]\n", 1, ""},
        {"fluent boolean g := false; action a() { duration >= 0 and duration <= 5; [start] g := true;"
         " [end] g := false; }; [0, 20] contains [1] g;",
         "0: a() [1/2]\n", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        // Arrays, not pointers to literals, because mkstemp writes the final name into them. They
        // are made anew in each round, since a used name no longer has the pattern it needs.
        char problem_name[] = "/tmp/velko_capi_problem_XXXXXX";
        char plan_name[] = "/tmp/velko_capi_plan_XXXXXX";
        for (char* name : {problem_name, plan_name}) {
            int fd = mkstemp(name);
            ASSERT_GE(fd, 0);
            close(fd);
        }
        std::ofstream(problem_name) << c.problem;
        std::ofstream(plan_name) << c.plan;
        velko_problem problem = velko_parse_anml(env, problem_name);
        // Every problem in the table must parse, the one with a process too, so its refusal comes
        // from the validator and not from the reader.
        ASSERT_FALSE(velko_problem_is_error(problem)) << last_error();
        velko_ttplan plan = velko_parse_ttplan(problem, plan_name);
        std::remove(problem_name);
        std::remove(plan_name);
        // An empty plan text also has to read as a plan without steps, as several rows rely on it.
        ASSERT_FALSE(velko_ttplan_is_error(plan)) << last_error();
        // Clears older messages, so that a text found after a -1 comes from the validator.
        velko_reset_error_message();
        EXPECT_EQ(velko_ttplan_validate(problem, plan), c.result);
        if (c.result < 0) {
            EXPECT_EQ(last_error(), c.error);
        }
        velko_ttplan_destroy(plan);
        velko_problem_destroy(problem);
    }
}

// A plan the forward planner finds with a small plan-epsilon prints its
// steps apart, and the printed text reads back as a valid plan; a step made
// at a time the reader refuses is refused where it is made.
TEST_F(PlansTest, PrintedPlansReadBackValidForEveryEpsilon) {
    ScratchFiles files("velko_capi_plans_");
    // Action b needs p when it starts, and p becomes true only when a ends at 1. So b must start a
    // little later than 1, and that gap is where plan-epsilon shows.
    const std::string problem_path = files.write("problem.anml", R"(
fluent boolean p;
fluent boolean q;
[start] p := false;
[start] q := false;
action a() { duration := 1; [end] p := true; };
action b() { duration := 1; [start] p; [end] q := true; };
[end] q;
)");
    velko_problem problem = velko_parse_anml(env, problem_path.c_str());
    ASSERT_FALSE(velko_problem_is_error(problem)) << last_error();
    // The start of b is 1 plus epsilon: 0.01 gives 1.01 and 0.00001 gives 1.00001, so small gaps
    // must not be lost in printing. For 1/300, about 0.00333, the text is the shortened 1.003,
    // which still lies after 1 and so must still validate when read back.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"0.01", "0: a() [1]\n1.01: b() [1]\n"},
        {"0.001", "0: a() [1]\n1.001: b() [1]\n"},
        {"0.00001", "0: a() [1]\n1.00001: b() [1]\n"},
        {"1/300", "0: a() [1]\n1.003: b() [1]\n"},
    };
    for (const auto& [epsilon, printed] : cases) {
        SCOPED_TRACE(epsilon);
        ASSERT_EQ(velko_env_set_string_option(env, "plan-epsilon", epsilon), 0);
        velko_ttplan plan = velko_do_ftp_planning(problem);
        ASSERT_FALSE(velko_ttplan_is_error(plan)) << last_error();
        EXPECT_EQ(velko_ttplan_validate(problem, plan), 1);
        const std::string text = take(velko_ttplan_get_string(plan));
        // Pins the exact text, so a change in how times are rounded or printed is seen here, even
        // if the plan stays valid.
        EXPECT_EQ(text, printed);
        const std::string plan_path = files.write(std::string("plan_") + std::to_string(files.size()), text);
        velko_ttplan again = velko_parse_ttplan(problem, plan_path.c_str());
        ASSERT_FALSE(velko_ttplan_is_error(again)) << last_error();
        EXPECT_EQ(velko_ttplan_validate(problem, again), 1) << text;
        // Printing the plan that was read gives the same text again, so even the shortened 1.003
        // changes no further after the first printing.
        EXPECT_EQ(take(velko_ttplan_get_string(again)), text);
        velko_ttplan_destroy(again);
        velko_ttplan_destroy(plan);
    }
    // Puts a usual value back after the loop ended with 1/300.
    velko_env_set_string_option(env, "plan-epsilon", "0.01");

    // A step at -1 was taken and validated, though its text is refused.
    velko_action_iter actions = velko_problem_get_actions(problem);
    // The problem's first action serves for the step below. It stays usable after its iterator is
    // destroyed and has a box of its own to free.
    velko_action a = velko_action_iter_next(actions);
    velko_action_iter_destroy(actions);
    velko_reset_error_message();
    // Neither action of this problem has parameters, so the argument list is null with count 0,
    // and the start time is the only thing left to refuse.
    EXPECT_TRUE(velko_ttplan_step_is_error(velko_ttplan_step_new("-1", a, nullptr, 0, "1", yes())));
    EXPECT_EQ(last_error(), "InvalidParameterError: The start time -1 is negative");
    velko_action_destroy(a);
    velko_problem_destroy(problem);
}

}  // namespace
}  // namespace velko_capi_test
