// Plan mappings and copy naming shared by the duration-range compilers,
// exercised on tables filled by hand: back to the input's actions, forward to
// the first copy whose guard holds for a step's duration, and the errors.
#include "model/compilers/duration_range_compiler.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compiler_test_util.h"
#include "plans/pot_plan.h"
#include "plans/time_triggered_plan.h"

namespace velko::model {
namespace {

using testing::error_text;

// Its tables are whatever the test puts in them.
class TableCompiler : public DurationRangeCompiler {
public:
    // The tables are keyed by action pointer, so the problem passed in only serves the base class.
    // A step or an action is found through what add() records, not through its name.
    explicit TableCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem) : DurationRangeCompiler(problem) {}

    void do_computation() override {}
    // Fills both directions at once: copy_sources leads from a copy back to its action,
    // action_copies from an action to its copies. Copies are appended, so the order of the calls
    // is the order in which forward mapping tries the guards.
    void add(const std::shared_ptr<ActionImpl>& action, const std::shared_ptr<ActionImpl>& copy, Node* guard) {
        copy_sources[copy] = action;
        action_copies[action].emplace_back(copy, guard);
    }
    // Indexing creates an empty list for the action. That makes it known but without targets,
    // which forward mapping answers with an empty result instead of the error for an unknown
    // action.
    void add_without_copies(const std::shared_ptr<ActionImpl>& action) { action_copies[action]; }
    int counter() const { return fresh_name_counter; }
    bool is_used(const std::string& name) const { return used_names.count(name) != 0; }
};

// gtest builds a new fixture for each test, so the tables and the name counter start afresh, and
// entries a test adds do not reach the next one.
class DurationRangeCompilerTest : public testing::CompilerTest {
protected:
    using Steps = std::vector<std::shared_ptr<TimeTriggeredStep>>;

    Node* d() { return ef.make_duration_anchor(); }
    Node* q(int n) { return ef.make_rational_constant(rational(n)); }
    std::shared_ptr<ActionImpl> action(const std::string& name, Node* expression) {
        return mf.make_action(name, {}, false, {}, {expression}, {});
    }
    static rational r(int n, int den = 1) { return rational(integer(n), integer(den)); }

    std::shared_ptr<ActionImpl> a = action("a", at_start(yes()));
    std::shared_ptr<ActionImpl> unchanged = action("u", at_end(yes()));
    // Copies of a: below 2, exactly 2, and from 1 on (overlapping the first
    // two on purpose).
    std::shared_ptr<ActionImpl> short_a = action("a0", at_start(num(0)));
    std::shared_ptr<ActionImpl> two_a = action("a1", at_start(num(1)));
    std::shared_ptr<ActionImpl> long_a = action("a2", at_start(num(2)));
    std::shared_ptr<ActionImpl> stranger = action("x", at_start(no()));
    std::shared_ptr<InstanceImpl> object = mf.make_instance("o", mf.make_user_type("T"));
    // Holds just the two source actions. The copies and the stranger are known to the compiler
    // only as far as a test enters them in the tables.
    std::shared_ptr<ProblemInstanceImpl> input = mf.make_problem_instance({a, unchanged}, {}, {}, {}, {}, {}, {}, {});

    // Must stay declared after input, because members are initialised in declaration order and the
    // compiler is built from it.
    TableCompiler compiler{input};

    void SetUp() override {
        // The order matters because the guards overlap. Duration 1 meets both d < 2 and d >= 1 and
        // must go to short_a; duration 2 meets both d == 2 and d >= 1 and must go to two_a. With
        // long_a added first, it would take both.
        compiler.add(a, short_a, ef.make_lt(d(), q(2)));
        compiler.add(a, two_a, ef.make_equals(d(), q(2)));
        compiler.add(a, long_a, ef.make_ge(d(), q(1)));
        // An action that was not split is entered as its own copy under a true guard. Without this
        // entry it would be unknown in both directions.
        compiler.add(unchanged, unchanged, yes());
    }

    // Builds a step with a duration. Tests that need one without a duration call the shorter
    // TimeTriggeredStep constructor directly, where the two nulls are the post-condition and the
    // instance.
    std::shared_ptr<TimeTriggeredStep> step(const rational& start, std::shared_ptr<ActionImpl> act,
                                            std::vector<Node*> arguments, const rational& duration,
                                            Node* post = nullptr, std::shared_ptr<InstanceImpl> instance = nullptr) {
        return std::make_shared<TimeTriggeredStep>(start, std::move(act), arguments, duration, post,
                                                   std::move(instance));
    }
};

TEST_F(DurationRangeCompilerTest, FreshNamesCountOnFromTheLastNumberUsed) {
    auto move = action("move", yes());
    auto load = action("load", no());
    auto a1 = action("a1", no());
    std::vector<std::string> names;
    // One counter serves all actions and does not start again for a new name. After move0, move1
    // and move2 it stands at 2; load2 is still free and is taken, the next load finds it used and
    // moves on to 3, and a then goes from a3 to a4.
    for (const auto& act : {move, move, move, load, load, a, a}) names.push_back(compiler.get_action_fresh_name(act));
    EXPECT_EQ(names, (std::vector<std::string>{"move0", "move1", "move2", "load2", "load3", "a3", "a4"}));

    // The counter rises only past names already handed out.
    TableCompiler other{input};
    EXPECT_EQ(other.get_action_fresh_name(a), "a0");
    EXPECT_EQ(other.get_action_fresh_name(a), "a1");
    // The number is appended to the whole name, digits included: a1 with the counter at 1 gives
    // a11. That name is free at the first try, so the counter stays at 1.
    const std::string& name = other.get_action_fresh_name(a1);
    EXPECT_EQ(name, "a11");
    EXPECT_EQ(other.counter(), 1);
    EXPECT_TRUE(other.is_used(name));
    // The input's own names are not taken into account.
    EXPECT_FALSE(other.is_used("a"));
}

TEST_F(DurationRangeCompilerTest, TimeTriggeredPlansMapBackToTheInputActions) {
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    Node* post = ef.make_not(yes());
    plan->add_step(step(r(1), short_a, {num(1)}, r(3, 2), post, object));
    plan->add_step(step(r(1), long_a, {num(2)}, r(5)));
    plan->add_step(std::make_shared<TimeTriggeredStep>(r(4), unchanged, std::vector<Node*>{}, nullptr, nullptr));
    // Not a result action: left out without an error.
    plan->add_step(step(r(4), stranger, {}, r(1)));

    auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(compiler.map_back(plan));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->size(), 3u);
    // Steps are grouped by start time, and those sharing one keep the order in which they were
    // added, so the indexes below are fixed.
    const Steps& at1 = back->steps.at(r(1));
    ASSERT_EQ(at1.size(), 2u);
    EXPECT_EQ(at1[0]->action, a);
    EXPECT_EQ(at1[0]->parameters, std::vector<Node*>{num(1)});
    EXPECT_EQ(at1[0]->duration, r(3, 2));
    // The way back carries the post-condition and the instance along, while the way forward leaves
    // both null.
    EXPECT_EQ(at1[0]->post_condition, post);
    EXPECT_EQ(at1[0]->instance, object);
    EXPECT_EQ(at1[1]->action, a);
    EXPECT_EQ(at1[1]->parameters, std::vector<Node*>{num(2)});
    EXPECT_EQ(at1[1]->duration, r(5));
    const Steps& at4 = back->steps.at(r(4));
    ASSERT_EQ(at4.size(), 1u);
    EXPECT_EQ(at4[0]->action, unchanged);
    // A step that had no duration comes back without one; it is not turned into a step of length
    // 0.
    EXPECT_FALSE(at4[0]->has_duration);
}

TEST_F(DurationRangeCompilerTest, PartialOrderPlansMapBackWithTheirPrecedences) {
    auto plan = std::make_shared<POTPlan>(env);
    auto s1 = plan->add_step(r(0), short_a, {num(1)}, r(1), nullptr, object);
    auto s2 = plan->add_step(r(2), two_a, {}, r(2), nullptr, nullptr);
    // Its delay of 1 lies before that of s2, although s2 precedes it below. The expected order
    // therefore has to come from the precedences and cannot be read off the delays.
    auto s3 = plan->add_step(r(1), unchanged, {}, nullptr, nullptr);
    plan->add_precedence(s1, s2);
    plan->add_precedence(s2, s3);
    plan->add_precedence(s1, s3);

    auto back = std::dynamic_pointer_cast<POTPlan>(compiler.map_back(plan));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->size(), 3u);
    // The three delays differ, so each one identifies a mapped step whatever order the plan holds
    // them in.
    std::map<rational, POTPlan::StepPtr> by_delay;
    for (const auto& s : back->steps) by_delay[s->delay_time] = s;
    const auto& n1 = by_delay.at(r(0));
    const auto& n2 = by_delay.at(r(2));
    const auto& n3 = by_delay.at(r(1));
    EXPECT_EQ(n1->action, a);
    EXPECT_EQ(n1->instance, object);
    EXPECT_EQ(n2->action, a);
    EXPECT_EQ(n2->duration, r(2));
    EXPECT_EQ(n3->action, unchanged);
    EXPECT_FALSE(n3->has_duration);
    EXPECT_EQ(back->predecessors(n1), POTPlan::StepSet{});
    EXPECT_EQ(back->predecessors(n2), POTPlan::StepSet{n1});
    EXPECT_EQ(back->predecessors(n3), (POTPlan::StepSet{n1, n2}));

    // A partial-order plan must be mapped whole.
    plan->add_step(r(5), stranger, {}, nullptr, nullptr);
    EXPECT_EQ(error_text([&] { compiler.map_back(plan); }),
              "InternalError: Found an action that is unknown to the transformer!");
}

TEST_F(DurationRangeCompilerTest, TimeTriggeredPlansMapForwardToTheFirstCopyWhoseGuardHolds) {
    struct Case {
        std::string what;
        std::shared_ptr<TimeTriggeredStep> step;
        std::shared_ptr<ActionImpl> expected;  // null: dropped
    };
    Node* post = ef.make_not(yes());
    // Guards are tried in the order of SetUp. 3/2 already meets d < 2; 2 fails that but meets d ==
    // 2; 7 fails both and falls to d >= 1. The unchanged action has a true guard, so 9 is accepted
    // as well.
    const std::vector<Case> cases{
        {"below 2", step(r(0), a, {num(1)}, r(3, 2), post, object), short_a},
        {"exactly 2, also from 1 on", step(r(0), a, {num(1)}, r(2)), two_a},
        {"long", step(r(0), a, {num(1)}, r(7)), long_a},
        {"below 2 and from 1 on", step(r(0), a, {num(1)}, r(1)), short_a},
        {"unchanged action", step(r(0), unchanged, {num(3)}, r(9), post, object), unchanged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto plan = std::make_shared<TimeTriggeredPlan>(env);
        plan->add_step(c.step);
        auto forward = compiler.map_forward(plan);
        ASSERT_EQ(forward->size(), 1u);
        const auto& s = forward->steps.at(r(0)).at(0);
        EXPECT_EQ(s->action, c.expected);
        EXPECT_EQ(s->parameters, c.step->parameters);
        EXPECT_TRUE(s->has_duration);
        EXPECT_EQ(s->duration, c.step->duration);
        // Null also for the cases whose step was given a post-condition and an instance.
        EXPECT_EQ(s->post_condition, nullptr);
        EXPECT_EQ(s->instance, nullptr);
    }
}

TEST_F(DurationRangeCompilerTest, ForwardStepsWithoutAMatchingGuardAreDropped) {
    auto x = mf.make_fluent("x", mf.make_rational_type(), {}, {});
    auto b = action("b", yes());
    auto b_copy = action("b0", no());
    // A guard that does not fold to a constant never holds.
    compiler.add(b, b_copy, ef.make_le(d(), ef.make_fluent_reference(x, {})));

    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    // Without a duration a step is read as lasting 0, which only the
    // guard of the first copy admits; it comes out durative.
    plan->add_step(std::make_shared<TimeTriggeredStep>(r(2), a, std::vector<Node*>{}, nullptr, nullptr));
    // Shares its start with the step of a. Its guard still contains x once the duration is put in,
    // so this step is left out and the step of a is the only one at time 2.
    plan->add_step(step(r(2), b, {}, r(1)));
    plan->add_step(std::make_shared<TimeTriggeredStep>(r(3), unchanged, std::vector<Node*>{}, nullptr, nullptr));
    auto forward = compiler.map_forward(plan);
    ASSERT_EQ(forward->size(), 2u);
    const auto& s = forward->steps.at(r(2)).at(0);
    EXPECT_EQ(s->action, short_a);
    EXPECT_TRUE(s->has_duration);
    EXPECT_EQ(s->duration, r(0));
    const auto& u = forward->steps.at(r(3)).at(0);
    EXPECT_EQ(u->action, unchanged);
    // The unchanged action gains a duration of 0 here too, so mapping a step without a duration
    // forward and back does not restore it exactly.
    EXPECT_TRUE(u->has_duration);
    EXPECT_EQ(u->duration, r(0));
}

TEST_F(DurationRangeCompilerTest, ActionInstancesMapThroughTheTables) {
    const auto [instance, back, arguments] = compiler.map_back(object, two_a, {num(4)});
    EXPECT_EQ(instance, object);
    EXPECT_EQ(back, a);
    EXPECT_EQ(arguments, std::vector<Node*>{num(4)});

    // With no step there is no duration to test a guard against, so all three copies come back,
    // each with its guard for the caller to decide.
    const auto targets = compiler.map_forward(object, a, {num(4)});
    ASSERT_EQ(targets.size(), 3u);
    const std::vector<std::shared_ptr<ActionImpl>> copies{short_a, two_a, long_a};
    // Guards are compared as pointers below. This works because the expression factory gives back
    // the same node when the same expression is built again.
    const std::vector<Node*> guards{ef.make_lt(d(), q(2)), ef.make_equals(d(), q(2)), ef.make_ge(d(), q(1))};
    for (std::size_t i = 0; i < targets.size(); ++i) {
        EXPECT_EQ(std::get<0>(targets[i]), object);
        EXPECT_EQ(std::get<1>(targets[i]), copies[i]);
        EXPECT_EQ(std::get<2>(targets[i]), std::vector<Node*>{num(4)});
        EXPECT_EQ(std::get<3>(targets[i]), guards[i]);
    }
    compiler.add_without_copies(stranger);
    EXPECT_TRUE(compiler.map_forward(nullptr, stranger, {}).empty());
}

TEST_F(DurationRangeCompilerTest, UnknownActionsAndPlanKindsAreRefused) {
    const std::string unknown_action = "InternalError: Found an action that is unknown to the transformer!";
    EXPECT_EQ(error_text([&] { compiler.map_back(nullptr, stranger, {}); }), unknown_action);
    // Forward mapping looks up source actions only. short_a is recorded as a copy, so it is
    // unknown in this direction although map_back accepts it.
    EXPECT_EQ(error_text([&] { compiler.map_forward(nullptr, short_a, {}); }), unknown_action);
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    plan->add_step(step(r(0), short_a, {}, r(1)));
    // Going forward, an unknown action in a time-triggered plan is an error, whereas going back
    // such a step is skipped. Forward steps are left out only when their action is known and no
    // guard holds.
    EXPECT_EQ(error_text([&] { compiler.map_forward(plan); }), unknown_action);

    const std::string unknown_kind = "InternalError: Unknown plan kind to be converted by the transformer";
    // A null plan matches none of the plan kinds and ends in the same error as an unsupported one,
    // in both directions.
    EXPECT_EQ(error_text([&] { compiler.map_back(std::shared_ptr<Plan>()); }), unknown_kind);
    EXPECT_EQ(error_text([&] { compiler.map_forward(std::shared_ptr<TimeTriggeredPlan>()); }), unknown_kind);
}

}  // namespace
}  // namespace velko::model
