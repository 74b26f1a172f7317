// Partial-order splitting: the sweep over durations with its interval and
// point copies, clashing assignments, actions that pass unchanged, costs,
// refusals, and plans mapped forward to the copy of a step's duration.
#include "model/compilers/partial_order_compiler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "duration_range_test_util.h"
#include "model/simulated_effect.h"

namespace velko::model {
namespace {

using testing::error_text;
using testing::text;

// Holds one action whose timed points change order as its duration grows, with shorthands for the
// duration guards expected of its copies. The tests compile a problem around such an action and
// compare the recorded copies and guards with nodes built here. Nodes are compared by pointer, so
// the checks rely on the factory returning the same node for the same content.
class PartialOrderCompilerTest : public testing::DurationRangeTest {
protected:
    // These nodes must stay declared before a, whose initializer reads them; members are
    // initialized in declaration order.
    Node* p_at = at(st(), P());
    Node* q_set = at(st(2), set(Q()));
    Node* r_set = at(en(1), set(R()));
    Node* s_set = at(en(), set(S()));
    // The worked example: start offsets {0, 2}, end points end - 1 and end,
    // durations [1, 10].
    std::shared_ptr<ActionImpl> a = action("a", {p_at, q_set, r_set, s_set, between(1, 10)});

    Node* gt(int v) { return ef.make_gt(d(), rat(v)); }
    Node* lt(int v) { return ef.make_lt(d(), rat(v)); }
    Node* eq(int v) { return ef.make_equals(d(), rat(v)); }
    Node* both(Node* x, Node* y) { return ef.make_and(x, y); }

    // The effect's function is left empty, since these tests depend on where the effect stands and
    // which fluent it changes, not on computed values.
    std::shared_ptr<SimulatedEffectImpl> simulated(Node* point, Node* fluent) {
        return std::make_shared<SimulatedEffectImpl>(ef.make_point_interval(point), std::vector<Node*>{fluent},
                                                     SimulatedEffectImpl::Function{});
    }
    // Goes through the action factory, which checks the effect's timing and throws for a point it
    // does not accept.
    std::shared_ptr<ActionImpl> with_effect(const std::string& name, const std::vector<Node*>& expressions,
                                            std::shared_ptr<SimulatedEffectImpl> effect) {
        return mf.make_action(name, {}, false, {}, expressions, {std::move(effect)});
    }
};

// A point start + s meets a point end - e at duration s + e. In a, offsets 0 and 2 against 1 and 0
// meet at 1, 0, 3 and 2. Duration 0 lies below the bound, so [1, 10] is cut at 1, 2 and 3: one
// point copy at each cut and one interval copy after it, numbered by rising duration.
TEST_F(PartialOrderCompilerTest, SweepsTheDurationsIntoIntervalAndPointCopies) {
    PartialOrderCompiler compiler(problem({a}));
    auto result = compiler.get_result();
    EXPECT_EQ(action_names(*result), (Strings{"a0", "a1", "a2", "a3", "a4", "a5"}));
    const std::vector<Node*> kept{p_at, q_set, r_set, s_set};
    // Each row holds a copy's name, its expressions and its guard. The timed expressions are kept
    // as they stand, and the narrowed duration constraint takes the place of the old one. The
    // limit 13 in the last guard equals the last cut 3 plus the upper bound 10.
    expect_copies(compiler, a,
                  {{"a0", and_then(kept, eq(1)), eq(1)},
                   {"a1", and_then(kept, both(gt(1), lt(2))), both(gt(1), lt(2))},
                   {"a2", and_then(kept, eq(2)), eq(2)},
                   {"a3", and_then(kept, both(gt(2), lt(3))), both(gt(2), lt(3))},
                   {"a4", and_then(kept, eq(3)), eq(3)},
                   // The guard reaches past the action's own upper bound.
                   {"a5", and_then(kept, ef.make_and(gt(3), ef.make_le(d(), rat(10)))), both(gt(3), lt(13))}});
    EXPECT_EQ(fluent_names(*result), (Strings{"p", "q", "r", "s", "x"}));
}

// Both cases write q at start + 2 and at end - 1, which coincide at duration 3. The point copy for
// 3 is left out while the intervals on both sides stay, so eq(3) is the one guard missing from the
// full sweep.
TEST_F(PartialOrderCompilerTest, NoCopyAdmitsADurationAtWhichOneFluentIsAssignedTwice) {
    struct Case {
        std::string what;
        std::shared_ptr<ActionImpl> action;
    };
    // In the second case one of the two writes is a simulated effect, so its point must take part
    // in the sweep and its fluent in the search for clashes, just as an assignment's do.
    const std::vector<Case> cases{
        {"two assignments", action("a", {p_at, q_set, at(en(1), set(Q())), s_set, between(1, 10)})},
        {"an assignment and a simulated effect",
         with_effect("a", {p_at, at(en(1), set(Q())), s_set, between(1, 10)}, simulated(st(2), Q()))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PartialOrderCompiler compiler(problem({c.action}));
        compiler.get_result();
        std::vector<Node*> guards;
        for (const auto& [copy, guard] : compiler.get_action_copies().at(c.action)) {
            guards.push_back(guard);
            EXPECT_EQ(copy->simulated_effects(), c.action->simulated_effects());
        }
        EXPECT_EQ(guards, (std::vector<Node*>{eq(1), both(gt(1), lt(2)), eq(2), both(gt(2), lt(3)),
                                              both(gt(3), lt(13))}));
    }
}

// Splitting needs a point after the start and a point before the end that can meet within finite
// duration bounds. Each case lacks part of this, and the action must then come back as the same
// object, not as an equal copy.
TEST_F(PartialOrderCompilerTest, ActionsWhosePointsKeepTheirOrderPassUnchanged) {
    struct Case {
        std::string what;
        std::shared_ptr<ActionImpl> action;
    };
    // In the case of points that never meet, start + 5 and end - 1 would coincide at 6, beyond the
    // bound 2. The zero duration passes because s_set sits at the end itself; with r_set before
    // the end it is refused, as a later test checks. An effect exactly at start or end is not an
    // inner point.
    const std::vector<Case> cases{
        {"no inner end point", action("a", {p_at, at(st(1), set(Q())), s_set, between(1, 10)})},
        {"no inner start point", action("a", {p_at, r_set, s_set, between(1, 10)})},
        {"no upper bound", action("a", {p_at, q_set, r_set, ef.make_ge(d(), num(3))})},
        {"lower bound above upper bound", action("a", {q_set, r_set, between(5, 3)})},
        {"points never meet within the bounds", action("a", {at(st(5), set(Q())), r_set, between(1, 2)})},
        {"zero duration without inner end point", action("a", {q_set, s_set, ef.make_equals(d(), num(0))})},
        {"simulated effects at the anchors only",
         with_effect("a", {p_at, r_set, between(1, 10)}, simulated(st(), Q()))},
        {"simulated effect at the end", with_effect("a", {q_set, between(1, 10)}, simulated(en(), S()))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PartialOrderCompiler compiler(problem({c.action}));
        auto result = compiler.get_result();
        EXPECT_EQ(result->actions().at("a"), c.action);
        expect_unchanged(compiler, c.action);
    }
}

TEST_F(PartialOrderCompilerTest, CopiesStayWithinTheActionsBounds) {
    {
        SCOPED_TRACE("the point copy at the upper bound falls outside");
        // The points start + 2 and end - 1 meet at 3, which the strict bound excludes, so a single
        // copy is left. Its constraint keeps the lower bound 1, but its guard has no lower limit,
        // as no meeting lies below.
        auto e = action("e", {q_set, r_set, ef.make_and(ef.make_ge(d(), num(1)), ef.make_lt(d(), num(3)))});
        PartialOrderCompiler compiler(problem({e}));
        compiler.get_result();
        expect_copies(compiler, e, {{"e0", {q_set, r_set, ef.make_and(ef.make_ge(d(), rat(1)), lt(3))}, lt(3)}});
    }
    {
        SCOPED_TRACE("a strict lower bound excludes the meeting at it");
        // p_at meets end - 1 at the excluded duration 1, so there is no eq(1) copy, yet that
        // meeting still limits the first guard from below. There is no cut at 2, because this
        // action has no point at the end itself.
        auto e = action("e", {p_at, q_set, r_set, ef.make_and(ef.make_gt(d(), num(1)), ef.make_le(d(), num(10)))});
        PartialOrderCompiler compiler(problem({e}));
        compiler.get_result();
        const std::vector<Node*> kept{p_at, q_set, r_set};
        expect_copies(compiler, e,
                      {{"e0", and_then(kept, both(gt(1), lt(3))), both(gt(1), lt(3))},
                       {"e1", and_then(kept, eq(3)), eq(3)},
                       {"e2", and_then(kept, ef.make_and(gt(3), ef.make_le(d(), rat(10)))), both(gt(3), lt(13))}});
    }
    {
        SCOPED_TRACE("a simulated effect after the start is an inner start point");
        // The offset 2 comes from the effect alone. With nothing at the start there is no meeting
        // at 1, so the first guard is just lt(3).
        auto e = with_effect("e", {r_set, between(1, 10)}, simulated(st(2), S()));
        PartialOrderCompiler compiler(problem({e}));
        compiler.get_result();
        std::vector<Node*> guards;
        for (const auto& [copy, guard] : compiler.get_action_copies().at(e)) guards.push_back(guard);
        EXPECT_EQ(guards, (std::vector<Node*>{lt(3), eq(3), both(gt(3), lt(13))}));
    }
}

TEST_F(PartialOrderCompilerTest, CostsOfCopiesAndOfUnchangedActions) {
    auto kept = action("k", {p_at, s_set, between(1, 10)});
    auto free_action = action("n", {p_at});
    auto costs = std::make_shared<MinimizeActionCost>();
    costs->add_cost(a, num(2));
    costs->add_cost(kept, num(5));
    auto makespan = std::make_shared<MinimizeMakespan>();
    PartialOrderCompiler compiler(problem({a, kept, free_action}, {costs, makespan}));
    auto result = compiler.get_result();
    ASSERT_EQ(result->metrics().size(), 2u);
    // The makespan metric is passed on as the same object and comes first, though it was given
    // second. The cost metric is rebuilt, since its keys must be the copies.
    EXPECT_EQ(result->metrics()[0], makespan);
    auto new_costs = last_cost_metric(*result);
    ASSERT_NE(new_costs, nullptr);
    EXPECT_NE(new_costs, costs);
    for (const auto& [copy, guard] : compiler.get_action_copies().at(a)) EXPECT_EQ(new_costs->costs.at(copy), num(2));
    // An action that passes unchanged keeps its cost; one without a cost
    // is not refused.
    EXPECT_EQ(new_costs->costs.at(kept), num(5));
    EXPECT_EQ(new_costs->costs.count(free_action), 0u);
    // Six copies of a and the unchanged kept make seven, so a itself has no entry left.
    EXPECT_EQ(new_costs->costs.size(), 7u);

    {
        SCOPED_TRACE("nothing splits");
        PartialOrderCompiler unsplit(problem({kept}, {costs}));
        auto plain = last_cost_metric(*unsplit.get_result());
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(plain->costs.size(), 1u);
        EXPECT_EQ(plain->costs.at(kept), num(5));
    }

    // A missing cost is refused for an action that splits, unlike free_action above, which does
    // not.
    auto without = std::make_shared<MinimizeActionCost>();
    without->add_cost(kept, num(5));
    PartialOrderCompiler refusing(problem({a, kept}, {without}));
    EXPECT_EQ(error_text([&] { refusing.get_result(); }),
              "InternalError: The following action does not have a cost: a");
}

// The one meeting, at 2 + 1 = 3, lies inside [1, 5] and gives three copies: below, at and above 3.
// Each has its own parameter object, so effects and costs that refer to v must be rewritten to it.
TEST_F(PartialOrderCompilerTest, CopiesGetFreshParameters) {
    auto t = mf.make_user_type("T");
    auto o = mf.make_instance("o", t);
    auto v = param("v", t);
    auto g = mf.make_fluent("g", boolean, {}, {param("y", t)});
    auto e = action("e", {at(st(2), set(ef.make_fluent_reference(g, {ref(v)}))), r_set, between(1, 5)}, {v});
    auto costs = std::make_shared<MinimizeActionCost>();
    costs->add_cost(e, ef.make_plus(num(1), ref(v)));
    PartialOrderCompiler compiler(mf.make_problem_instance({e}, {g, r}, {}, {o}, {t}, {}, {}, {costs}));
    auto new_costs = last_cost_metric(*compiler.get_result());
    const auto& copies = compiler.get_action_copies().at(e);
    ASSERT_EQ(copies.size(), 3u);
    for (const auto& [copy, guard] : copies) {
        SCOPED_TRACE(copy->name());
        ASSERT_EQ(copy->parameters().size(), 1u);
        const auto& w = copy->parameters()[0];
        // The names are equal, so a reference left on v would look right when printed; comparing
        // nodes below catches it.
        EXPECT_NE(w, v);
        EXPECT_EQ(w->name(), "v");
        EXPECT_EQ(new_costs->costs.at(copy), ef.make_plus(num(1), ref(w)));
        EXPECT_TRUE(copy->expressions().count(at(st(2), set(ef.make_fluent_reference(g, {ref(w)})))));
    }
}

TEST_F(PartialOrderCompilerTest, RefusesWhatItCannotSweep) {
    const std::string zero = "InternalError: Zero-duration action not allowed!";
    const std::string not_constant = "InvalidParameterError: An integer constant was expected";
    // The factory refuses a simulated effect after the end; one added past
    // it is refused here still.
    EXPECT_EQ(error_text([&] { with_effect("a", {q_set}, simulated(ef.make_plus(en(), num(1)), S())); }),
              "InvalidParameterError: A simulated effect is timed by a point interval at start, end, start + c, "
              "end - c or c, with c a number not below 0, got '[(end + 1)]'");
    // Adding the effect after creation bypasses the factory's check, which leaves the refusal to
    // the compiler. It comes even though this action has no duration bound.
    std::shared_ptr<ActionImpl> past_the_factory = action("a", {q_set});
    past_the_factory->add_simulated_effect(simulated(ef.make_plus(en(), num(1)), S()));
    struct Case {
        std::string what;
        std::shared_ptr<ActionImpl> action;
        std::string error;
    };
    // An upper bound of 0 counts as a zero duration whether given by equality or by at most, while
    // a negative one gets a different error. Offsets must be constants, since the meeting
    // durations are computed from them.
    const std::vector<Case> cases{
        {"duration 0", action("a", {q_set, r_set, ef.make_equals(d(), num(0))}), zero},
        {"at most 0", action("a", {q_set, r_set, ef.make_le(d(), num(0))}), zero},
        {"start offset by a fluent", action("a", {at(ef.make_plus(st(), X()), P()), r_set, between(1, 3)}),
         not_constant},
        {"end offset by a fluent", action("a", {q_set, at(ef.make_minus(en(), X()), P()), between(1, 3)}),
         not_constant},
        {"negative upper bound", action("a", {q_set, r_set, ef.make_le(d(), num(-1))}),
         "InternalError: Unsupported duration constraint: " + text(ef.make_le(d(), num(-1))) + " (a duration is bounded by comparing the duration with a number that is not negative)"},
        {"simulated effect after the end", past_the_factory,
         "InternalError: Unsupported time: " + text(ef.make_plus(en(), num(1))) + " (a time is a number, or start plus a number, or end minus a number)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PartialOrderCompiler compiler(problem({c.action}));
        EXPECT_EQ(error_text([&] { compiler.get_result(); }), c.error);
    }

    expect_refuses_structure<PartialOrderCompiler>("Multiple MINIMIZE_ACTION_COST metrics");
}

// A step goes to the copy whose guard admits its duration: 5/2 lies between 2 and 3 and gives a3.
// The guards decide, not the action's own bounds, so 11 still falls under the limit 13 of a5,
// while 1/2 and 14 match no guard and their steps are dropped.
TEST_F(PartialOrderCompilerTest, PlansMapForwardToTheCopyOfTheStepsDurationAndBack) {
    PartialOrderCompiler compiler(problem({a}));
    compiler.get_result();
    // "": left out.
    expect_forward(compiler, a,
                   {
                       {rational(integer(5), integer(2)), "a3"},
                       {rational(3), "a4"},
                       {rational(1), "a0"},
                       // Outside the action's bounds but within the last guard.
                       {rational(11), "a5"},
                       {rational(integer(1), integer(2)), ""},
                       {rational(14), ""},
                   });
}

}  // namespace
}  // namespace velko::model
