/*
 * Pins down the exact text, order, timing and failures of two plan forms: steps placed at start
 * times, and steps tied by delays and precedences. Tests build small plans from the fixture's
 * actions and instances, print them into a string and compare the whole text; converting
 * constructors carry plans from one form to the other and back. The fixture's environment is the
 * shared state: its rational-precision option steers how times print, and its plan-epsilon option
 * steers both the rounding of printed times and the gap left between ordered steps, so a test sets
 * an option before the print or conversion that reads it. The closing tests return a plan, or one
 * step of it, from a lambda and read it once the lambda's own handles are gone.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/error.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/fluent.h"
#include "model/parameter.h"
#include "model/types.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/user_type.h"
#include "plans/pot_plan.h"
#include "plans/time_triggered_plan.h"

namespace velko {
namespace {

// Builds an exact fraction, so q(1, 3) carries no binary rounding into the expected texts. The
// denominator defaults to 1, which makes q(3) the whole number 3.
rational q(long n, long d = 1) { return rational(integer(n), integer(d)); }

// A plan kind neither conversion knows.
class OtherPlan : public Plan {
public:
    using Plan::Plan;
    // Fixed answers are enough here, because instances only go to the converting constructors,
    // which must throw.
    std::uint64_t size() const override { return 0; }
    std::string kind() const override { return "other"; }
    std::ostream& print(std::ostream& os) const override { return os; }
};

// GoogleTest builds a new fixture object for each test, so every test starts with an env and
// objects of its own and may change options freely.
class PlansTest : public ::testing::Test {
protected:
    // Both actions are made with empty parameter lists, yet the tests give move two arguments: the
    // printed arguments come from the step, not from the action's declaration. The nodes a and b
    // are references to a_obj and b_obj, made by the same environment that the plans use.
    PlansTest() {
        auto factory = env.get_model_factory();
        auto location = factory->make_user_type("location");
        auto robot = factory->make_user_type("robot");
        a_obj = factory->make_instance("a", location);
        b_obj = factory->make_instance("b", location);
        r1 = factory->make_instance("r1", robot);
        a = env.get_expression_factory().make_instance_reference(a_obj);
        b = env.get_expression_factory().make_instance_reference(b_obj);
        move = factory->make_action("move", {}, false, {}, {}, {});
        noop = factory->make_action("noop", {}, false, {}, {}, {});
    }

    // Goes through the virtual print, so one helper serves both plan forms. Options are read while
    // printing, hence the same plan can give different texts before and after an option changes.
    std::string text(const Plan& plan) {
        std::ostringstream os;
        plan.print(os);
        return os.str();
    }

    // Compares the full message, including the error's type name at its front. The catch is by
    // reference and so also takes classes derived from Error; an exception of another type passes
    // through and fails the test. ADD_FAILURE does not stop the test, so later checks still run.
    template <typename Error>
    void expect_error(const std::function<void()>& f, const std::string& what) {
        try {
            f();
            ADD_FAILURE() << "no error raised, expected " << what;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), what);
        }
    }

    // Declared first, so it is destroyed last: members go in reverse order, and the instances and
    // actions below are released while the environment still exists.
    Environment env;
    // Expressions refer to instances weakly, so these handles must stay for as long as the nodes a
    // and b are used.
    std::shared_ptr<model::InstanceImpl> a_obj, b_obj, r1;
    // Plain pointers to nodes obtained from the expression factory; the fixture does not delete
    // them.
    Node* a = nullptr;
    Node* b = nullptr;
    std::shared_ptr<model::ActionImpl> move, noop;
};

// ---------------------------------------------------------- time-triggered

TEST_F(PlansTest, EmptyTimeTriggeredPlan) {
    // With no steps the text is wholly empty; there is no heading, unlike in the partial-order
    // form.
    TimeTriggeredPlan plan(env);
    EXPECT_EQ(plan.size(), 0u);
    EXPECT_EQ(plan.kind(), "Time-Triggered Plan");
    EXPECT_EQ(text(plan), "");
}

TEST_F(PlansTest, TimeTriggeredLines) {
    struct Case {
        std::shared_ptr<TimeTriggeredStep> step;
        bool rational_precision;
        std::string line;
    };
    const std::vector<Node*> ab{a, b};
    // Uses the constructor that takes no duration, so the line ends without a bracketed part. The
    // two null pointers are the post-condition and the instance the action runs on, in that order.
    auto timed = [&](const rational& t) { return std::make_shared<TimeTriggeredStep>(t, move, ab, nullptr, nullptr); };
    // Rounded times go to the nearest hundredth with halves going up, and trailing zeros are
    // dropped: 1/8 is 0.125 and prints 0.13, 999/1000 prints 1 rather than 1.00, and 1/1000 prints
    // 0. The quotient with 29 digits before the point has more digits than a double can hold, so
    // it only passes if the rounding is done on exact numbers. Durations follow the same rule as
    // start times, as 7/4 giving 1.75 or staying 7/4 shows.
    const std::vector<Case> cases = {
        {std::make_shared<TimeTriggeredStep>(q(0), move, ab, q(5), nullptr, nullptr), false, "0: move(a, b) [5]\n"},
        {std::make_shared<TimeTriggeredStep>(q(0), move, ab, q(5), nullptr, r1), false, "0: r1.move(a, b) [5]\n"},
        {timed(q(3)), false, "3: move(a, b)\n"},
        {std::make_shared<TimeTriggeredStep>(q(0), noop, std::vector<Node*>{}, q(1), nullptr, nullptr), false,
         "0: noop() [1]\n"},
        {timed(q(1, 3)), false, "0.33: move(a, b)\n"},
        {timed(q(2, 3)), false, "0.67: move(a, b)\n"},
        {timed(q(5, 2)), false, "2.5: move(a, b)\n"},
        {timed(q(10)), false, "10: move(a, b)\n"},
        // Two decimals, written out in full: never six significant digits
        // or an exponent.
        {timed(q(1234567)), false, "1234567: move(a, b)\n"},
        {timed(q(123456789, 1000)), false, "123456.79: move(a, b)\n"},
        {timed(rational(velko::integer("99999999999999999999999999999"), velko::integer(7))), false,
         "14285714285714285714285714285.57: move(a, b)\n"},
        {timed(q(1, 8)), false, "0.13: move(a, b)\n"},
        {timed(q(1, 1000)), false, "0: move(a, b)\n"},
        {timed(q(999, 1000)), false, "1: move(a, b)\n"},
        {std::make_shared<TimeTriggeredStep>(q(0), move, ab, q(20000001, 2), nullptr, nullptr), false,
         "0: move(a, b) [10000000.5]\n"},
        {std::make_shared<TimeTriggeredStep>(q(1, 3), move, ab, q(7, 4), nullptr, nullptr), false,
         "0.33: move(a, b) [1.75]\n"},
        {timed(q(1, 3)), true, "1/3: move(a, b)\n"},
        {timed(q(5, 2)), true, "5/2: move(a, b)\n"},
        {timed(q(10)), true, "10: move(a, b)\n"},
        {timed(q(1234567)), true, "1234567: move(a, b)\n"},
        {std::make_shared<TimeTriggeredStep>(q(1, 3), move, ab, q(7, 4), nullptr, nullptr), true,
         "1/3: move(a, b) [7/4]\n"},
    };
    for (const Case& c : cases) {
        // Must be set before the text is taken. A new plan per case keeps the output to a single
        // line.
        env.get_configuration().set_value("rational-precision", c.rational_precision);
        TimeTriggeredPlan plan(env);
        plan.add_step(c.step);
        EXPECT_EQ(text(plan), c.line);
    }
}

// Rounded times keep as many decimals as plan-epsilon needs, so that steps
// it keeps apart stay apart, in order, in the text.
TEST_F(PlansTest, TimeTriggeredDecimalsFollowPlanEpsilon) {
    struct Case {
        const char* epsilon;
        rational start;
        rational duration;
        std::string line;
    };
    // Two decimals are the minimum: 1/3 would need only one place and 80 none, yet both print
    // 0.33. For 1/300, about 0.0033, a unit of 0.01 is too coarse and 0.001 is fine, so three
    // places are used and the start prints 0.003. For 0.0015 the same rule would stop at three
    // places, but a finite decimal gets all four of its own.
    const std::vector<Case> cases = {
        {"0.01", q(1001, 1000), q(1), "1: noop() [1]\n"},
        {"0.001", q(1001, 1000), q(2098, 1000), "1.001: noop() [2.098]\n"},
        {"0.001", q(1, 3), q(1, 3), "0.333: noop() [0.333]\n"},
        {"0.00001", q(100001, 100000), q(1), "1.00001: noop() [1]\n"},
        {"0.00001", q(1, 3), q(1), "0.33333: noop() [1]\n"},
        // Every place of a finite decimal, so that its multiples print exactly.
        {"0.0015", q(3, 2000), q(1), "0.0015: noop() [1]\n"},
        // Else the fewest places whose unit is not above it.
        {"1/300", q(1, 300), q(1), "0.003: noop() [1]\n"},
        {"1/3", q(1, 3), q(1), "0.33: noop() [1]\n"},
        {"80", q(1, 3), q(7, 4), "0.33: noop() [1.75]\n"},
    };
    env.get_configuration().set_value("rational-precision", false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.epsilon);
        env.get_configuration().set_value("plan-epsilon", std::string(c.epsilon));
        TimeTriggeredPlan plan(env);
        plan.add_step(std::make_shared<TimeTriggeredStep>(c.start, noop, std::vector<Node*>{}, c.duration, nullptr,
                                                          nullptr));
        EXPECT_EQ(text(plan), c.line);
    }
    // Steps an epsilon of 0.001 apart print apart.
    env.get_configuration().set_value("plan-epsilon", std::string("0.001"));
    // At two decimals all three starts would print as 0.01, since 0.005 rounds up; at three they
    // stay distinct. The same plan object is printed again below under other options.
    TimeTriggeredPlan close(env);
    for (const rational& t : {q(5, 1000), q(6, 1000), q(7, 1000)}) {
        close.add_step(std::make_shared<TimeTriggeredStep>(t, noop, std::vector<Node*>{}, q(1), nullptr, nullptr));
    }
    EXPECT_EQ(text(close), "0.005: noop() [1]\n0.006: noop() [1]\n0.007: noop() [1]\n");

    // Rounding reads the epsilon, and refuses one the planners refuse;
    // exact times do not read it.
    env.get_configuration().set_value("plan-epsilon", std::string("soon"));
    // The plan was built while the epsilon was still valid, so this error can only come from
    // printing it.
    expect_error<InvalidParameterError>(
        [&] { text(close); },
        "InvalidParameterError: Option plan-epsilon must be a decimal such as 0.01 or a fraction such as 1/100, got "
        "'soon'");
    // The epsilon is still 'soon' here, and printing works because exact times need no number of
    // decimals. Fractions appear in lowest terms: 6/1000 becomes 3/500.
    env.get_configuration().set_value("rational-precision", true);
    EXPECT_EQ(text(close), "1/200: noop() [1]\n3/500: noop() [1]\n7/1000: noop() [1]\n");
    env.get_configuration().set_value("plan-epsilon", std::string("0.01"));
}

// Steps are sorted by start time, and those with equal times keep the order in which they were
// added. The early step, added third, prints first, and the three steps at 4 follow as late,
// late2, late.
TEST_F(PlansTest, TimeTriggeredOrderAndSize) {
    TimeTriggeredPlan plan(env);
    auto late = std::make_shared<TimeTriggeredStep>(q(4), move, std::vector<Node*>{a, b}, nullptr, nullptr);
    auto late2 = std::make_shared<TimeTriggeredStep>(q(4), move, std::vector<Node*>{b, a}, nullptr, nullptr);
    auto early = std::make_shared<TimeTriggeredStep>(q(1), noop, std::vector<Node*>{}, nullptr, nullptr);
    plan.add_step(late);
    plan.add_step(late2);
    plan.add_step(early);
    plan.add_step(late);  // no duplicate check
    // Size counts steps rather than distinct times or distinct objects: there are two times and
    // three objects, but four additions.
    EXPECT_EQ(plan.size(), 4u);
    EXPECT_EQ(text(plan), "1: noop()\n4: move(a, b)\n4: move(b, a)\n4: move(a, b)\n");
    // A step without a duration still reads 0 in its duration field, so has_duration is what tells
    // it apart from a step that really lasts 0.
    EXPECT_FALSE(early->has_duration);
    EXPECT_EQ(early->duration, q(0));
}

TEST_F(PlansTest, TimeTriggeredCopySharesSteps) {
    auto source = std::make_shared<TimeTriggeredPlan>(env);
    source->add_step(std::make_shared<TimeTriggeredStep>(q(2), move, std::vector<Node*>{a, b}, nullptr, nullptr));
    source->add_step(std::make_shared<TimeTriggeredStep>(q(0), noop, std::vector<Node*>{}, q(1), nullptr, nullptr));
    TimeTriggeredPlan copy(source);
    // The converting constructor is given no environment; it takes over the one of the source
    // plan.
    EXPECT_EQ(&copy.env_, &env);
    ASSERT_EQ(copy.size(), 2u);
    // The elements are shared pointers, so equality here means identity: a change made to a step
    // through one plan is visible in the other.
    EXPECT_EQ(copy.steps, source->steps);  // the same step objects, in the same order
}

// A step without predecessors starts at its delay. A step with predecessors waits for the latest
// of their ends, then the epsilon, then its own delay. With the default epsilon of 1/100, second
// starts at 0 + 2 + 1/100 + 1 = 301/100, while lone starts at exactly 4, with no epsilon added.
TEST_F(PlansTest, PartialOrderIsScheduledAtEarliestTimes) {
    auto pot = std::make_shared<POTPlan>(env);
    auto first = pot->add_step(q(0), move, {a, b}, q(2), nullptr, nullptr);
    auto second = pot->add_step(q(1), move, {b, a}, q(3), nullptr, r1);
    auto lone = pot->add_step(q(4), noop, {}, nullptr, nullptr);
    pot->add_precedence(first, second);

    // Exact output shows the epsilon as part of 301/100 instead of passing it through decimal
    // rounding.
    env.get_configuration().set_value("rational-precision", true);
    TimeTriggeredPlan plan(pot);
    EXPECT_EQ(plan.size(), 3u);
    EXPECT_EQ(text(plan), "0: move(a, b) [2]\n301/100: r1.move(b, a) [3]\n4: noop() [0]\n");
    // Every converted step carries a duration, 0 where the source had none.
    const auto& at4 = plan.steps.at(q(4));
    // An assertion that stops the test, because the lines below index the first element.
    ASSERT_EQ(at4.size(), 1u);
    EXPECT_TRUE(at4[0]->has_duration);
    EXPECT_EQ(at4[0]->action, noop);

    // The separation follows plan-epsilon, and chains add up.
    env.get_configuration().set_value("plan-epsilon", "1/2");
    auto third = pot->add_step(q(0), noop, {}, q(1), nullptr, nullptr);
    pot->add_precedence(second, third);
    pot->add_precedence(lone, third);
    // Start times are worked out in the constructor, so the added step and the new epsilon need a
    // new conversion; the earlier plan keeps its times. Of third's two predecessors, second ends
    // at 13/2 and lone at 4, so second decides.
    TimeTriggeredPlan replanned(pot);
    // second: ready at 2 + 1/2, starts after its delay of 1; third: ready at
    // max(7/2 + 3, 4 + 0) + 1/2.
    EXPECT_EQ(text(replanned), "0: move(a, b) [2]\n7/2: r1.move(b, a) [3]\n4: noop() [0]\n7: noop() [1]\n");

    // A large epsilon keeps every duration: a step of 3/4 ends 3/4 after
    // its start, however much its successor waits.
    env.get_configuration().set_value("plan-epsilon", "80");
    auto brief = std::make_shared<POTPlan>(env);
    auto before = brief->add_step(q(0), noop, {}, q(3, 4), nullptr, nullptr);
    auto after = brief->add_step(q(0), noop, {}, q(1), nullptr, nullptr);
    brief->add_precedence(before, after);
    // The successor starts at 3/4 + 80 = 323/4, and the bracket of the first step still reads 3/4.
    EXPECT_EQ(text(TimeTriggeredPlan(brief)), "0: noop() [3/4]\n323/4: noop() [1]\n");
}

// Adding a precedence does not look for cycles. Here x must end before y starts and the other way
// round, which no start times can meet, so the conversion is where the error appears. Its message
// is empty after the type name.
TEST_F(PlansTest, TimeTriggeredConversionFailures) {
    auto pot = std::make_shared<POTPlan>(env);
    auto x = pot->add_step(q(0), noop, {}, q(1), nullptr, nullptr);
    auto y = pot->add_step(q(0), noop, {}, q(1), nullptr, nullptr);
    pot->add_precedence(x, y);
    pot->add_precedence(y, x);
    expect_error<TemporalNetworkIsUnsat>([&] { TimeTriggeredPlan plan(pot); }, "TemporalNetworkIsUnsat: ");

    // A null plan and a plan of an unknown kind are refused with the same message, so callers
    // cannot tell the two apart by its text.
    const std::string unknown = "InternalError: No known conversion to TimeTriggeredPlan from the specified plan";
    expect_error<InternalError>([&] { TimeTriggeredPlan plan(std::shared_ptr<Plan>{}); }, unknown);
    expect_error<InternalError>([&] { TimeTriggeredPlan plan(std::make_shared<OtherPlan>(env)); }, unknown);
}

// ----------------------------------------------------------- partial-order

TEST_F(PlansTest, EmptyPartialOrderPlan) {
    // Both headings are printed even when there is nothing to list under them.
    POTPlan plan(env);
    EXPECT_EQ(plan.size(), 0u);
    EXPECT_EQ(plan.kind(), "Partial-Order Temporal Plan");
    EXPECT_EQ(text(plan), "Steps to execute:\nSubject to:\n");
}

TEST_F(PlansTest, PartialOrderLines) {
    // The separate flag is needed because a duration of 0 differs from none: with_duration and
    // q(0) print "with duration 0", while without the flag nothing is printed. A delay of 0, in
    // contrast, is left out of the line.
    struct Case {
        rational delay;
        bool with_duration;
        rational duration;
        std::shared_ptr<model::InstanceImpl> instance;
        std::string line;
    };
    const std::vector<Case> cases = {
        {q(0), true, q(2), nullptr, " 1) move(a, b) with duration 2\n"},
        {q(1, 2), false, q(0), nullptr, " 1) move(a, b) with delay 1/2\n"},
        {q(0), false, q(0), nullptr, " 1) move(a, b)\n"},
        {q(3), true, q(0), r1, " 1) r1.move(a, b) with delay 3 with duration 0\n"},
    };
    // Exact numbers whatever rational-precision says.
    env.get_configuration().set_value("rational-precision", false);
    for (const Case& c : cases) {
        POTPlan plan(env);
        // The overload with a duration marks the step as having one; the other leaves has_duration
        // false. Each plan numbers its steps from 1, which is why every expected line starts with
        // 1.
        if (c.with_duration) {
            plan.add_step(c.delay, move, {a, b}, c.duration, nullptr, c.instance);
        } else {
            plan.add_step(c.delay, move, {a, b}, nullptr, c.instance);
        }
        EXPECT_EQ(text(plan), "Steps to execute:\n" + c.line + "Subject to:\n");
    }
}

TEST_F(PlansTest, PartialOrderIdsAndPrecedences) {
    POTPlan plan(env);
    auto s1 = plan.add_step(q(5), move, {a, b}, nullptr, nullptr);
    auto s2 = plan.add_step(q(0), noop, {}, q(1), nullptr, nullptr);
    auto s3 = plan.add_step(q(0), noop, {}, nullptr, nullptr);
    // Ids follow the order of addition, not the delays: s1 has the longest delay and still gets 1.
    EXPECT_EQ(s1->id, 1u);
    EXPECT_EQ(s2->id, 2u);
    EXPECT_EQ(s3->id, 3u);
    EXPECT_TRUE(s2->has_duration);
    EXPECT_FALSE(s3->has_duration);
    for (const auto& s : {s1, s2, s3}) {
        // A new step can be queried at once and has no predecessors; only a step foreign to the
        // plan makes this call throw.
        EXPECT_TRUE(plan.predecessors(s).empty());
    }

    plan.add_precedence(s1, s2);
    // Repeating a precedence has no effect, as predecessors form a set: s2 keeps one, and the text
    // says "2 > 1" once.
    plan.add_precedence(s1, s2);
    EXPECT_EQ(plan.predecessors(s2).size(), 1u);
    EXPECT_EQ(text(plan),
              "Steps to execute:\n 1) move(a, b) with delay 5\n 2) noop() with duration 1\n 3) noop()\n"
              "Subject to:\n 2 > 1\n");

    plan.add_precedence(s2, s3);
    plan.add_precedence(s1, s3);
    // A step may even be named as its own predecessor; like a longer cycle, this is accepted when
    // added and shows up in the text as 3 among the predecessors of 3.
    plan.add_precedence(s3, s3);
    EXPECT_EQ(plan.predecessors(s3), (POTPlan::StepSet{s1, s2, s3}));
    // The set comparison checks membership only. This one checks the order too, which is what
    // gives the printed predecessors a stable sequence.
    EXPECT_EQ(plan.predecessors_by_id(s3), (std::vector<POTPlan::StepPtr>{s1, s2, s3}));
    EXPECT_EQ(text(plan).substr(text(plan).find("Subject to:")), "Subject to:\n 2 > 1\n 3 > 1, 2, 3\n");
}

TEST_F(PlansTest, PartialOrderRefusesForeignSteps) {
    POTPlan plan(env);
    POTPlan other(env);
    auto mine = plan.add_step(q(0), noop, {}, nullptr, nullptr);
    auto theirs = other.add_step(q(0), noop, {}, nullptr, nullptr);
    const std::string foreign =
        "InternalError: Trying to set the precedence of a node that does not belong to this POTPlan";
    // The foreign step is tried in both positions, since each argument has to belong to the plan.
    // A null step counts as foreign as well.
    expect_error<InternalError>([&] { plan.add_precedence(mine, theirs); }, foreign);
    expect_error<InternalError>([&] { plan.add_precedence(theirs, mine); }, foreign);
    expect_error<InternalError>([&] { plan.add_precedence(nullptr, mine); }, foreign);
    EXPECT_TRUE(plan.predecessors(mine).empty());
    // Refused calls leave the plan as it was: the one entry is for mine, and no entry was created
    // for the foreign step or for null.
    EXPECT_EQ(plan.step_predecessors.size(), 1u);
    expect_error<InternalError>([&] { plan.predecessors(theirs); },
                                "InternalError: Trying to access precedences of a non-existing step!");
}

TEST_F(PlansTest, SchedulableSteps) {
    POTPlan plan(env);
    auto s1 = plan.add_step(q(0), noop, {}, nullptr, nullptr);
    auto s2 = plan.add_step(q(0), noop, {}, nullptr, nullptr);
    auto s3 = plan.add_step(q(0), noop, {}, nullptr, nullptr);
    auto s4 = plan.add_step(q(0), noop, {}, nullptr, nullptr);
    plan.add_precedence(s1, s2);
    plan.add_precedence(s1, s3);
    plan.add_precedence(s2, s3);
    // A step is schedulable when it is not in done itself and all its predecessors are. With only
    // s2 done, s1 and s4 qualify, but s3 still waits for s1; that s2 is done before its own
    // predecessor s1 is not objected to. The expected vectors also fix the order of the result, by
    // id.
    struct Case {
        POTPlan::StepSet done;
        std::vector<std::shared_ptr<POTStep>> expected;
    };
    const std::vector<Case> cases = {
        {{}, {s1, s4}},
        {{s1}, {s2, s4}},
        {{s1, s2}, {s3, s4}},
        {{s2}, {s1, s4}},
        {{s1, s2, s3, s4}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plan.schedulable_steps(c.done), c.expected) << c.done.size();
    }
}

TEST_F(PlansTest, PartialOrderConversions) {
    // The later step is added first on purpose: the conversion numbers steps by start time, so the
    // one at 0 becomes 1 and the one at 3 becomes 2.
    auto tt = std::make_shared<TimeTriggeredPlan>(env);
    tt->add_step(std::make_shared<TimeTriggeredStep>(q(3), move, std::vector<Node*>{b, a}, nullptr, r1));
    tt->add_step(std::make_shared<TimeTriggeredStep>(q(0), move, std::vector<Node*>{a, b}, q(2), nullptr, nullptr));

    auto pot = std::make_shared<POTPlan>(tt);
    EXPECT_EQ(&pot->env_, &env);
    // Start times turn into delays and no precedences are made, so steps are tied to absolute time
    // and not to each other. The step without a duration gets an explicit 0.
    EXPECT_EQ(text(*pot), "Steps to execute:\n 1) move(a, b) with duration 2\n"
                          " 2) r1.move(b, a) with delay 3 with duration 0\nSubject to:\n");

    // With no precedences a delay is again the start time, so the way back gives the same times.
    // The duration of 0 remains, hence "[0]" where the first plan had none.
    TimeTriggeredPlan back(pot);
    EXPECT_EQ(text(back), "0: move(a, b) [2]\n3: r1.move(b, a) [0]\n");

    // Copying keeps the precedences between the copies, with new objects.
    auto s3 = pot->add_step(q(1, 2), noop, {}, nullptr, nullptr);
    // The loop runs over a copy of the steps, so it does not depend on what add_precedence does to
    // the plan meanwhile.
    auto steps = pot->steps;
    for (const auto& s : steps) {
        if (s != s3) {
            pot->add_precedence(s, s3);
        }
    }
    POTPlan copy(pot);
    EXPECT_EQ(copy.size(), 3u);
    for (const auto& s : copy.steps) {
        // Unlike a time-triggered copy, which shares its steps, this copy has steps of its own,
        // and the precedences are redirected to them.
        EXPECT_EQ(pot->steps.count(s), 0u);
        // Not an exact copy: s3 was added without a duration, and its counterpart has one of 0.
        EXPECT_TRUE(s->has_duration);
    }
    EXPECT_EQ(text(copy), "Steps to execute:\n 1) move(a, b) with duration 2\n"
                          " 2) r1.move(b, a) with delay 3 with duration 0\n"
                          " 3) noop() with delay 1/2 with duration 0\nSubject to:\n 3 > 1, 2\n");

    const std::string unknown = "InternalError: No known conversion to POTPlan from the specified plan";
    expect_error<InternalError>([&] { POTPlan plan(std::shared_ptr<Plan>{}); }, unknown);
    expect_error<InternalError>([&] { POTPlan plan(std::make_shared<OtherPlan>(env)); }, unknown);
}

// ---------------------------------------------------------- lifetimes

// Expressions name model objects weakly and objects hold their types weakly,
// so a step must keep what it names itself: a plan mapped back from a
// compiled problem outlives the objects that problem made. Both step kinds
// are built while the objects are held here alone, then read after release.
TEST_F(PlansTest, StepsKeepAliveWhatTheyReferTo) {
    model::ExpressionFactory& ef = env.get_expression_factory();
    // Raw nodes kept outside the lambda, so the objects they name can be looked up once its
    // handles are gone. They do not keep those objects alive themselves.
    Node* argument = nullptr;
    Node* post_condition = nullptr;
    // The handles to the types, parameter, action, instances and fluent are locals that end with
    // the call, so the returned plan has to hold whatever is read afterwards.
    auto made = [&](bool partial_order) -> std::shared_ptr<Plan> {
        auto factory = env.get_model_factory();
        auto box = factory->make_user_type("box");
        auto room = factory->make_user_type("room");
        auto parameter = std::make_shared<model::ParameterImpl>("x", box);
        auto fill = factory->make_action("fill", {}, false, {parameter}, {}, {});
        auto c = factory->make_instance("c", box);
        auto hall = factory->make_instance("hall", room);
        auto full = factory->make_fluent("full", env.get_model_factory()->make_boolean_type(), {},
                                         {std::make_shared<model::ParameterImpl>("b", box)});
        argument = ef.make_instance_reference(c);
        // The condition is full(c) = true, so its first child is the fluent reference read back
        // below. The fluent is named only here, not in the action or arguments, so the step must
        // look into its post-condition to keep it.
        post_condition = ef.make_equals(ef.make_fluent_reference(full, {argument}), ef.make_boolean_constant(true));
        if (partial_order) {
            auto plan = std::make_shared<POTPlan>(env);
            plan->add_step(q(1), fill, {argument}, q(2), post_condition, hall);
            return plan;
        }
        auto plan = std::make_shared<TimeTriggeredPlan>(env);
        plan->add_step(std::make_shared<TimeTriggeredStep>(q(1), fill, std::vector<Node*>{argument}, q(2),
                                                           post_condition, hall));
        return plan;
    };
    for (bool partial_order : {false, true}) {
        SCOPED_TRACE(partial_order ? "partial-order" : "time-triggered");
        std::shared_ptr<Plan> plan = made(partial_order);
        EXPECT_EQ(text(*plan), partial_order ? "Steps to execute:\n 1) hall.fill(c) with delay 1 with duration 2\n"
                                               "Subject to:\n"
                                             : "1: hall.fill(c) [2]\n");
        // Going on to the type matters: the instance holds it weakly, so a step that kept only the
        // instance would not be enough.
        EXPECT_EQ(ef.get_instance_from_reference(argument)->type()->reference_name(), "box");
        EXPECT_EQ(ef.get_fluent_from_reference(post_condition->child(0))->type()->reference_name(), "boolean");
        const auto& action = partial_order ? (*dynamic_cast<POTPlan&>(*plan).steps.begin())->action
                                           : dynamic_cast<TimeTriggeredPlan&>(*plan).steps.begin()->second[0]->action;
        // Follows the longest chain, from action to parameter to type, where the type is again
        // held weakly.
        EXPECT_EQ(action->parameters()[0]->type()->reference_name(), "box");
    }
}

// The steps of one plan share what they keep alive, and a node that two
// post-conditions share is looked at once: a step read out alone, after its
// plan, the other steps and the objects' makers are gone, still keeps
// everything its own post-condition names, also what an earlier step named
// first. Partial-order steps, and the time-triggered steps converted from
// them.
TEST_F(PlansTest, StepsKeepAliveWhatTheyNameAlsoWhereAnEarlierStepNamedItFirst) {
    model::ExpressionFactory& ef = env.get_expression_factory();
    Node* shared = nullptr;
    Node* own = nullptr;
    // Returns only the last step. The two step kinds have different types, so the result is a
    // shared pointer to const void, which still owns the step and destroys it correctly.
    auto last_step_alone = [&](bool time_triggered) {
        auto factory = env.get_model_factory();
        auto box = factory->make_user_type("crate");
        auto lid = factory->make_user_type("lid");
        auto fill = factory->make_action("pack", {}, false, {}, {}, {});
        auto c = factory->make_instance("c1", box);
        auto d = factory->make_instance("d1", lid);
        auto full = factory->make_fluent("packed", factory->make_boolean_type(), {},
                                         {std::make_shared<model::ParameterImpl>("b", box)});
        auto open = factory->make_fluent("shut", factory->make_integer_type(0, 3), {},
                                         {std::make_shared<model::ParameterImpl>("l", lid)});
        shared = ef.make_equals(ef.make_fluent_reference(full, {ef.make_instance_reference(c)}),
                                ef.make_boolean_constant(true));
        own = ef.make_fluent_reference(open, {ef.make_instance_reference(d)});
        auto plan = std::make_shared<POTPlan>(env);
        plan->add_step(q(0), fill, {}, q(1), ef.make_and(shared, ef.make_boolean_constant(true)), nullptr);
        // The first step has already named packed, c1 and crate through the shared node; this
        // condition names them again and adds shut, d1 and lid. If the second step relied on the
        // first to hold the shared part, that part would be lost when the first step goes.
        Node* second = ef.make_and(shared, ef.make_equals(own, ef.make_integer_constant(2)));
        POTPlan::StepPtr last = plan->add_step(q(0), fill, {}, q(1), second, nullptr);
        // Besides giving the plan a precedence, this puts the second step later in time: it starts
        // after the first one's duration of 1, so the conversion places it at the highest start
        // time.
        plan->add_precedence(*plan->steps_by_id().begin(), last);
        if (!time_triggered) return std::shared_ptr<const void>(last);
        TimeTriggeredPlan converted(plan);
        // The last entry has the latest start, which is the step converted from last. The
        // converted plan and its source both end with this call.
        return std::shared_ptr<const void>(converted.steps.rbegin()->second.back());
    };
    for (bool time_triggered : {false, true}) {
        SCOPED_TRACE(time_triggered ? "time-triggered" : "partial-order");
        std::shared_ptr<const void> step = last_step_alone(time_triggered);
        // The first child of shared is packed(c1) and that node's own first child is c1, so these
        // lookups cover what the earlier step named first; the lookups through own cover what only
        // this step names.
        auto fluent = ef.get_fluent_from_reference(shared->child(0));
        EXPECT_EQ(fluent->name(), "packed");
        EXPECT_EQ(fluent->type()->reference_name(), "boolean");
        EXPECT_EQ(ef.get_instance_from_reference(shared->child(0)->child(0))->type()->reference_name(), "crate");
        EXPECT_EQ(ef.get_fluent_from_reference(own)->name(), "shut");
        EXPECT_EQ(ef.get_instance_from_reference(own->child(0))->type()->reference_name(), "lid");
    }
}

}  // namespace
}  // namespace velko
