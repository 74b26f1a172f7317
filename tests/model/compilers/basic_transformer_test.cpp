// The transformer protocol: the result is computed once, and the shared plan
// walks keep timing, order and precedences while a compiler maps each step.
#include "model/compilers/basic_transformer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "compiler_test_util.h"
#include "plans/pot_plan.h"
#include "plans/time_triggered_plan.h"

namespace velko::model {
namespace {

using testing::error_text;

// Maps the action `lifted` of the input to `ground` of the result, keeping
// everything else of a step.
class RenamingTransformer : public BasicTransformer {
public:
    // The problem goes on to the base class, where do_computation() reads it back through input_.
    // The two actions are kept here, and steps are matched against them by pointer, not by name.
    RenamingTransformer(const std::shared_ptr<ProblemInstanceImpl>& problem, std::shared_ptr<ActionImpl> lifted,
                        std::shared_ptr<ActionImpl> ground)
        : BasicTransformer(problem), lifted_(std::move(lifted)), ground_(std::move(ground)) {}

    // Leaves the walk over the plan to map_back_plan and supplies only the choice of action per
    // step. Delay or start time, duration and precedences never reach the callback's result, so
    // keeping them is the walk's work and is what the tests measure.
    std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override {
        return map_back_plan(
            plan,
            [&](const PlanStep& s) {
                // This test has to come before the check against ground_, since a dropped action
                // is a different one and would be reported as unknown. The default MappedStep
                // carries no action, which tells the walk to leave the step out. While dropped is
                // null the branch is off.
                if (dropped && s.action == dropped) return MappedStep{};
                if (s.action != ground_) throw_unknown_action("test double");
                // Hands over the post-condition and instance unchanged, so a difference found
                // after mapping back comes from the walk and not from this callback.
                return MappedStep{lifted_, s.arguments, s.post_condition, s.instance};
            },
            "the test double");
    }
    // The base class asks for the overloads on single actions too. The tests work on whole plans,
    // so a call that lands here throws instead of returning something plausible.
    StepTarget map_back(std::shared_ptr<InstanceImpl>, std::shared_ptr<ActionImpl>,
                        std::vector<Node*>) const override {
        throw InternalError("unused");
    }
    std::vector<ForwardStepTarget> map_forward(std::shared_ptr<InstanceImpl>, std::shared_ptr<ActionImpl>,
                                               std::vector<Node*>) const override {
        throw InternalError("unused");
    }
    // The mirror of the backward mapping: it accepts lifted_ and yields ground_. The callback
    // returns just an action and its arguments, so a post-condition or instance has no way
    // through.
    std::shared_ptr<TimeTriggeredPlan> map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const override {
        return map_forward_plan(
            plan,
            [&](const PlanStep& s) -> std::pair<std::shared_ptr<ActionImpl>, std::vector<Node*>> {
                // An empty pair has a null action and drops the step, as the empty MappedStep does
                // on the way back. The lambda needs its written return type because a bare pair of
                // braces gives the compiler nothing to deduce from.
                if (dropped && s.action == dropped) return {};
                if (s.action != lifted_) throw_unknown_action("test double");
                return {ground_, s.arguments};
            },
            "the test double", durative_forward);
    }
    // Runs when get_result() is first asked for the result, and must leave it in result_. The
    // counter goes up on each run, so a second computation would show.
    void do_computation() override {
        ++computations;
        auto& mf = *input_->env_.get_model_factory();
        result_ = mf.make_problem_instance({ground_}, {}, {}, {}, {}, {}, {}, {});
    }

    // Public, as are the two settings below, so that a test can read or change them on the
    // fixture's transformer between calls.
    int computations = 0;
    // Steps of this action are left out of mapped plans.
    std::shared_ptr<ActionImpl> dropped;
    // Read at each map_forward() call, so one transformer can map the same plan first without and
    // then with forced durations.
    bool durative_forward = false;

private:
    std::shared_ptr<ActionImpl> lifted_;
    std::shared_ptr<ActionImpl> ground_;
};

// A valid plan that is neither partial-order nor time-triggered. It gives the walk a non-null plan
// whose kind it has to refuse.
class OtherPlan : public Plan {
public:
    using Plan::Plan;
    std::uint64_t size() const override { return 0; }
    std::string kind() const override { return "other"; }
    std::ostream& print(std::ostream& os) const override { return os; }
};

// Members are initialised in the order they are declared, so both actions and the input problem
// have to stand above the transformer that is built from them.
class BasicTransformerTest : public testing::CompilerTest {
protected:
    std::shared_ptr<ActionImpl> lifted = mf.make_action("lifted", {}, false, {}, {}, {});
    std::shared_ptr<ActionImpl> ground = mf.make_action("ground", {}, false, {}, {yes()}, {});
    std::shared_ptr<ProblemInstanceImpl> input = mf.make_problem_instance({lifted}, {}, {}, {}, {}, {}, {}, {});
    RenamingTransformer transformer{input, lifted, ground};
    // Given to some steps as their instance, to see that it survives mapping back and is gone
    // after mapping forward.
    std::shared_ptr<InstanceImpl> object = mf.make_instance("o", mf.make_user_type("T"));
};

TEST_F(BasicTransformerTest, ComputesTheResultOnceOnFirstDemand) {
    // Building the transformer in the fixture must not compute anything yet.
    EXPECT_EQ(transformer.computations, 0);
    auto first = transformer.get_result();
    auto second = transformer.get_result();
    EXPECT_EQ(transformer.computations, 1);
    // Compares the pointers, so both calls must return the very same problem and not just equal
    // ones.
    EXPECT_EQ(first, second);
    EXPECT_TRUE(first->has_action("ground"));
}

TEST_F(BasicTransformerTest, MapsBackPartialOrderPlansKeepingTimingAndPrecedences) {
    auto plan = std::make_shared<POTPlan>(env);
    Node* post = ef.make_not(yes());
    // With six arguments the fourth is the duration, followed by post-condition and instance. The
    // five-argument form used for the next step has no duration. The three steps thus cover timed
    // with all data, untimed, and timed without extras.
    auto a = plan->add_step(rational(1), ground, {num(1)}, rational(2), post, object);
    auto b = plan->add_step(rational(3), ground, {num(2)}, nullptr, nullptr);
    auto c = plan->add_step(rational(0), ground, {num(3)}, rational(5), nullptr, nullptr);
    plan->add_precedence(a, b);
    plan->add_precedence(a, c);
    // The third pair already follows from the first two, but is expected to be kept as given. The
    // predecessor counts are therefore 0 for the first step, 1 for the second and 2 for the third.
    plan->add_precedence(b, c);

    // The mapping returns a plain Plan, so the cast is also the check that the kind of plan is
    // kept.
    auto mapped = std::dynamic_pointer_cast<POTPlan>(transformer.map_back(plan));
    ASSERT_NE(mapped, nullptr);
    ASSERT_EQ(mapped->steps.size(), 3u);
    std::map<std::uint64_t, POTPlan::StepPtr> by_id;
    for (const auto& s : mapped->steps) by_id[s->id] = s;

    // New ids follow the ids of the given steps, whatever order the step
    // set is visited in; each new step carries the data of the old one.
    std::map<POTPlan::StepPtr, POTPlan::StepPtr> new_of;
    // Numbering in the new plan starts at 1, so the three old steps, taken in the order they were
    // added, must be found under 1, 2 and 3.
    std::uint64_t id = 1;
    for (const auto& old : {a, b, c}) {
        // Stops the test if the id is missing, because the index operator below would insert a
        // null step that is then dereferenced.
        ASSERT_TRUE(by_id.count(id));
        const auto& s = by_id[id++];
        new_of[old] = s;
        EXPECT_EQ(s->action, lifted);
        EXPECT_EQ(s->parameters, old->parameters);
        EXPECT_EQ(s->delay_time, old->delay_time);
        EXPECT_EQ(s->has_duration, old->has_duration);
        EXPECT_EQ(s->duration, old->duration);
        EXPECT_EQ(s->post_condition, old->post_condition);
        EXPECT_EQ(s->instance, old->instance);
    }
    for (const auto& old : plan->steps) {
        std::size_t count = 0;
        for (const auto& p : plan->predecessors(old)) {
            EXPECT_TRUE(mapped->predecessors(new_of[old]).count(new_of[p]));
            ++count;
        }
        // The loop above shows that no precedence was lost. Equal counts show that none was added
        // either.
        EXPECT_EQ(mapped->predecessors(new_of[old]).size(), count);
    }
    // The given plan is untouched.
    EXPECT_EQ(a->action, ground);
    EXPECT_EQ(plan->predecessors(c).size(), 2u);
}

TEST_F(BasicTransformerTest, MapsTimeTriggeredPlansBothWaysKeepingOrderAtOneStart) {
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    Node* post = ef.make_not(yes());
    // The step starting at 2 is added first, so the plan has to sort by start time by itself. The
    // two steps at 0 are told apart by their arguments, 1 and 2.
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(2), ground, std::vector<Node*>{num(9)}, rational(4),
                                                       post, object));
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(0), ground, std::vector<Node*>{num(1)}, nullptr,
                                                       nullptr));
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(0), ground, std::vector<Node*>{num(2)}, rational(1),
                                                       nullptr, nullptr));

    auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(transformer.map_back(plan));
    ASSERT_NE(back, nullptr);
    // Three steps, but two distinct start times: the plan groups its steps by start.
    ASSERT_EQ(back->steps.size(), 2u);
    const auto& at0 = back->steps.at(rational(0));
    ASSERT_EQ(at0.size(), 2u);
    // Steps sharing a start keep the order they were added in, so the one with argument 1 stays in
    // front of the one with argument 2.
    EXPECT_EQ(at0[0]->parameters, std::vector<Node*>{num(1)});
    EXPECT_FALSE(at0[0]->has_duration);
    EXPECT_EQ(at0[1]->parameters, std::vector<Node*>{num(2)});
    EXPECT_TRUE(at0[1]->has_duration);
    EXPECT_EQ(at0[1]->duration, rational(1));
    const auto& at2 = back->steps.at(rational(2));
    ASSERT_EQ(at2.size(), 1u);
    EXPECT_EQ(at2[0]->action, lifted);
    EXPECT_EQ(at2[0]->duration, rational(4));
    EXPECT_EQ(at2[0]->post_condition, post);
    EXPECT_EQ(at2[0]->instance, object);

    // Forward mapping never carries post-conditions or instances.
    auto forward = transformer.map_forward(back);
    // The plan mapped forward is the result of mapping back, so its steps hold the lifted action,
    // the one that the forward callback accepts.
    ASSERT_EQ(forward->steps.size(), 2u);
    const auto& f2 = forward->steps.at(rational(2));
    EXPECT_EQ(f2[0]->action, ground);
    EXPECT_EQ(f2[0]->post_condition, nullptr);
    EXPECT_EQ(f2[0]->instance, nullptr);
    // The duration of 4 comes through although durative_forward is off: the flag matters for steps
    // without a duration.
    EXPECT_EQ(f2[0]->duration, rational(4));
    EXPECT_EQ(forward->steps.at(rational(0))[1]->parameters, std::vector<Node*>{num(2)});
}

TEST_F(BasicTransformerTest, StepsMappedToNoActionAreLeftOutWithTheirPrecedences) {
    auto gone = mf.make_action("gone", {}, false, {}, {no()}, {});
    // One setting serves both directions, as each callback checks it before its own action.
    transformer.dropped = gone;
    auto pot = std::make_shared<POTPlan>(env);
    auto a = pot->add_step(rational(0), ground, {num(1)}, nullptr, nullptr);
    auto b = pot->add_step(rational(1), gone, {}, nullptr, nullptr);
    auto c = pot->add_step(rational(2), ground, {num(2)}, nullptr, nullptr);
    pot->add_precedence(a, b);
    pot->add_precedence(b, c);
    // The middle step will vanish along with both pairs that touch it. This direct pair between
    // the outer steps is the one expected to remain.
    pot->add_precedence(a, c);
    auto back = std::dynamic_pointer_cast<POTPlan>(transformer.map_back(pot));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->size(), 2u);
    // The kept steps have different delays, 0 and 2, which makes the delay a usable key whatever
    // order the set is visited in.
    std::map<rational, POTPlan::StepPtr> by_delay;
    for (const auto& s : back->steps) by_delay[s->delay_time] = s;
    EXPECT_EQ(back->predecessors(by_delay.at(rational(2))), POTPlan::StepSet{by_delay.at(rational(0))});

    auto tt = std::make_shared<TimeTriggeredPlan>(env);
    tt->add_step(std::make_shared<TimeTriggeredStep>(rational(0), gone, std::vector<Node*>{}, nullptr, nullptr));
    // Shares its start with the dropped step, so leaving one step out must not take the others at
    // that time with it.
    tt->add_step(std::make_shared<TimeTriggeredStep>(rational(0), ground, std::vector<Node*>{}, nullptr, nullptr));
    EXPECT_EQ(transformer.map_back(tt)->size(), 1u);
    tt = std::make_shared<TimeTriggeredPlan>(env);
    tt->add_step(std::make_shared<TimeTriggeredStep>(rational(0), gone, std::vector<Node*>{}, nullptr, nullptr));
    // Uses the lifted action because this plan is mapped forward, where the ground one would be
    // refused.
    tt->add_step(std::make_shared<TimeTriggeredStep>(rational(1), lifted, std::vector<Node*>{}, nullptr, nullptr));
    auto forward = transformer.map_forward(tt);
    ASSERT_EQ(forward->size(), 1u);
    EXPECT_FALSE(forward->steps.at(rational(1))[0]->has_duration);

    // Forward steps can be made durative, lasting what the old step did.
    transformer.durative_forward = true;
    forward = transformer.map_forward(tt);
    ASSERT_EQ(forward->size(), 1u);
    EXPECT_TRUE(forward->steps.at(rational(1))[0]->has_duration);
    // The old step had no duration, so the durative one it becomes lasts 0.
    EXPECT_EQ(forward->steps.at(rational(1))[0]->duration, rational(0));
}

// With no steps the callbacks are never asked, so the walk alone must choose the kind of the
// result.
TEST_F(BasicTransformerTest, EmptyPlansMapToEmptyPlansOfTheSameKind) {
    auto pot = std::dynamic_pointer_cast<POTPlan>(transformer.map_back(std::make_shared<POTPlan>(env)));
    ASSERT_NE(pot, nullptr);
    EXPECT_EQ(pot->size(), 0u);
    auto tt = std::dynamic_pointer_cast<TimeTriggeredPlan>(
        transformer.map_back(std::make_shared<TimeTriggeredPlan>(env)));
    ASSERT_NE(tt, nullptr);
    EXPECT_EQ(tt->size(), 0u);
    EXPECT_EQ(transformer.map_forward(std::make_shared<TimeTriggeredPlan>(env))->size(), 0u);
}

TEST_F(BasicTransformerTest, RefusesUnknownPlanKindsAndUnknownActions) {
    const std::string unknown_kind = "InternalError: Unknown plan kind to be converted by the test double";
    EXPECT_EQ(error_text([&] { transformer.map_back(std::make_shared<OtherPlan>(env)); }), unknown_kind);
    // A null plan must meet the same refusal as a foreign kind, without being dereferenced.
    EXPECT_EQ(error_text([&] { transformer.map_back(std::shared_ptr<Plan>()); }), unknown_kind);
    EXPECT_EQ(error_text([&] { transformer.map_forward(std::shared_ptr<TimeTriggeredPlan>()); }), unknown_kind);

    // The callbacks pass "test double" to throw_unknown_action, which supplies the article itself,
    // while the walks are given "the test double" in full. Both messages therefore read alike.
    const std::string unknown_action = "InternalError: Found an action that is unknown to the test double!";
    auto pot = std::make_shared<POTPlan>(env);
    // Each direction is fed the action that belongs to its own output: lifted going back here,
    // ground going forward below.
    pot->add_step(rational(0), lifted, {}, nullptr, nullptr);
    EXPECT_EQ(error_text([&] { transformer.map_back(pot); }), unknown_action);
    auto tt = std::make_shared<TimeTriggeredPlan>(env);
    tt->add_step(std::make_shared<TimeTriggeredStep>(rational(0), ground, std::vector<Node*>{}, nullptr, nullptr));
    EXPECT_EQ(error_text([&] { transformer.map_forward(tt); }), unknown_action);
}

}  // namespace
}  // namespace velko::model
