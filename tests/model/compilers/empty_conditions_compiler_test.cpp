// Empty durative conditions: the split at thresholds with its copies, guards
// and constraints, dropped and kept conditions, when the input's actions stay,
// costs and refusals, and plans mapped forward to the right copy.
#include "model/compilers/empty_conditions_compiler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "duration_range_test_util.h"

namespace velko::model {
namespace {

using testing::error_text;
using testing::text;

class EmptyConditionsCompilerTest : public testing::DurationRangeTest {
protected:
    // The worked example: q over [start + 1, end - 1] (threshold 2, closed)
    // and r over (start + 3, end] (threshold 3, half-open).
    Node* a_bounds = between(1, 10);
    Node* q_over = closed(st(1), en(1), Q());
    Node* r_over = left_open(st(3), en(), R());
    std::shared_ptr<ActionImpl> a = action("a", {a_bounds, at(st(), P()), at(en(), set(S())), q_over, r_over});
    // duration == 5 and a condition over [start, end] (threshold 0).
    std::shared_ptr<ActionImpl> b = action("b", {ef.make_equals(d(), num(5)), closed(st(), en(), P())});
};

TEST_F(EmptyConditionsCompilerTest, SplitsAtThresholdsIntoCopiesWithGuardsAndConstraints) {
    EmptyConditionsCompiler compiler(problem({a}));
    auto result = compiler.get_result();
    EXPECT_EQ(action_names(*result), (Strings{"a0", "a1", "a2"}));
    Node* dc = ef.make_and(std::vector<Node*>{a_bounds});
    Node* p_at = at(st(), P());
    Node* s_at = at(en(), set(S()));
    expect_copies(compiler, a,
                  {{"a0", {p_at, s_at, ef.make_and({ef.make_ge(d(), rat(1)), ef.make_lt(d(), rat(2))})},
                    ef.make_and(dc, ef.make_lt(d(), rat(2)))},
                   {"a1", {p_at, s_at, q_over, ef.make_and({ef.make_ge(d(), rat(2)), ef.make_le(d(), rat(3))})},
                    ef.make_and({dc, ef.make_ge(d(), rat(2)), ef.make_le(d(), rat(3))})},
                   {"a2",
                    {p_at, s_at, q_over, r_over, ef.make_and({ef.make_gt(d(), rat(3)), ef.make_le(d(), rat(10))})},
                    ef.make_and(dc, ef.make_gt(d(), rat(3)))}});
    // Everything but the actions is the input's.
    EXPECT_EQ(fluent_names(*result), (Strings{"p", "q", "r", "s", "x"}));
    EXPECT_EQ(std::vector<Node*>(result->expressions().begin(), result->expressions().end()), std::vector<Node*>{P()});
}

TEST_F(EmptyConditionsCompilerTest, ClosedAndHalfOpenConditionsAtOneThresholdGetACopyAtIt) {
    Node* both = closed(st(1), en(1), Q());
    Node* half = right_open(st(), en(2), R());
    auto c = action("c", {both, half});
    EmptyConditionsCompiler compiler(problem({c}));
    compiler.get_result();
    Node* none = ef.make_and(std::vector<Node*>{});
    expect_copies(compiler, c,
                  {{"c0", {ef.make_and({ef.make_ge(d(), rat(0)), ef.make_lt(d(), rat(2))})},
                    ef.make_and(none, ef.make_lt(d(), rat(2)))},
                   // Only the closed condition holds at the threshold itself.
                   {"c1", {both, ef.make_equals(d(), rat(2))}, ef.make_and(none, ef.make_equals(d(), rat(2)))},
                   {"c2", {both, half, ef.make_and({ef.make_gt(d(), rat(2))})},
                    ef.make_and(none, ef.make_gt(d(), rat(2)))}});
}

TEST_F(EmptyConditionsCompilerTest, ActionsStayThemselvesWhenNothingChanges) {
    EmptyConditionsCompiler compiler(problem({b}));
    auto result = compiler.get_result();
    EXPECT_EQ(result->actions().at("b"), b);
    expect_unchanged(compiler, b);
    // The discarded copy's name stays taken.
    EXPECT_EQ(compiler.get_action_fresh_name(b), "b1");
}

TEST_F(EmptyConditionsCompilerTest, ConditionsOfFixedLengthAreDroppedOrKept) {
    struct Case {
        std::string what;
        Node* condition;
        bool kept;
    };
    const std::vector<Case> cases{
        {"start interval backwards", closed(st(2), st(1), Q()), false},
        {"end interval backwards", closed(en(1), en(2), Q()), false},
        {"start point, closed", closed(st(1), st(1), Q()), true},
        {"start point, half-open", left_open(st(1), st(1), Q()), false},
        {"start point, open at both ends", open(st(1), st(1), Q()), false},
        {"start to the bare start, half-open", right_open(st(), st(), Q()), false},
        {"start interval backwards to the bare start", closed(st(1), st(), Q()), false},
        {"end interval backwards from the bare end", closed(en(), en(1), Q()), false},
        {"end interval, closed", closed(en(2), en(1), Q()), true},
        {"end point, half-open", right_open(en(1), en(1), Q()), false},
        {"start to end of start", closed(st(), st(3), Q()), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = action("e", {at(st(), P()), c.condition, between(1, 4)});
        EmptyConditionsCompiler compiler(problem({e}));
        auto result = compiler.get_result();
        if (c.kept) {
            expect_unchanged(compiler, e);
        } else {
            // Dropping is a change: the single copy stands in for the action,
            // with the action's constraints as they are.
            EXPECT_EQ(action_names(*result), Strings{"e0"});
            expect_copies(compiler, e,
                          {{"e0", {at(st(), P()), ef.make_and(std::vector<Node*>{between(1, 4)})}, yes()}});
        }
    }
}

// In an action of one length, a condition from a time read from the end to
// one read from the start lies between two times from the start: it is
// written so, and kept where it holds a point. Where the length is no one
// number the interval has no fixed form, and is refused naming the action.
TEST_F(EmptyConditionsCompilerTest, AnIntervalFromTheEndToTheStartIsReadFromTheStartAtOneLength) {
    Node* three_halves = ef.make_plus(ef.make_start_anchor(), rat(3, 2));
    Node* two = ef.make_equals(d(), num(2));
    Node* only_two = ef.make_and(ef.make_ge(d(), num(2)), ef.make_le(d(), num(2)));
    struct Case {
        std::string what;
        Node* length;
        Node* condition;
        Node* kept;  // null: dropped
    };
    const std::vector<Case> cases{
        {"closed", ef.make_assign(d(), num(2)), closed(en(1), three_halves, Q()), closed(st(1), three_halves, Q())},
        {"compared", two, left_open(en(1), st(2), Q()), left_open(st(1), st(2), Q())},
        {"bounded to one length", only_two, open(en(2), st(1), Q()), open(st(), st(1), Q())},
        {"one point", two, closed(en(1), st(1), Q()), closed(st(1), st(1), Q())},
        {"one point left out", two, right_open(en(1), st(1), Q()), nullptr},
        {"backwards", two, closed(en(1), ef.make_plus(ef.make_start_anchor(), rat(1, 2)), Q()), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = action("e", {at(st(), P()), c.condition, c.length});
        EmptyConditionsCompiler compiler(problem({e}));
        auto result = compiler.get_result();
        EXPECT_EQ(action_names(*result), Strings{"e0"});
        Node* constraint = ef.make_and(std::vector<Node*>{ef.is_assign(c.length) ? two : c.length});
        std::vector<Node*> kept{at(st(), P()), constraint};
        if (c.kept != nullptr) kept.push_back(c.kept);
        expect_copies(compiler, e, {{"e0", kept, yes()}});
    }

    for (Node* length : {between(1, 3), ef.make_ge(d(), X())}) {
        SCOPED_TRACE(text(length));
        Node* condition = closed(en(1), three_halves, Q());
        EmptyConditionsCompiler compiler(problem({action("e", {condition, length})}));
        EXPECT_EQ(error_text([&] { compiler.get_result(); }),
                  "InternalError: Durative conditions must have the form: [start + c1, start + c2], [start + c1, end "
                  "- c2] or [end - c1, end - c2] with c1>=0 and c2>=0: in action e: " +
                      text(condition) +
                      " (from a time read from the end to one read from the start, at no one length)");
    }
}

TEST_F(EmptyConditionsCompilerTest, RangesThatTurnOutEmptyLeaveNoCopy) {
    {
        SCOPED_TRACE("the last range is empty");
        auto e = action("e", {ef.make_equals(d(), num(1)), closed(st(1), en(1), Q())});
        EmptyConditionsCompiler compiler(problem({e}));
        EXPECT_EQ(action_names(*compiler.get_result()), Strings{"e0"});
        expect_copies(compiler, e,
                      {{"e0", {ef.make_equals(d(), rat(1))},
                        ef.make_and(ef.make_and(std::vector<Node*>{ef.make_equals(d(), num(1))}),
                                    ef.make_lt(d(), rat(2)))}});
    }
    // Open at one end or at both, the interval holds no point at length 0.
    for (Node* cond : {left_open(st(), en(), Q()), open(st(), en(), Q())}) {
        SCOPED_TRACE(text(cond));
        auto e = action("e", {cond});
        EmptyConditionsCompiler compiler(problem({e}));
        EXPECT_EQ(action_names(*compiler.get_result()), (Strings{"e0", "e1"}));
        Node* none = ef.make_and(std::vector<Node*>{});
        expect_copies(compiler, e,
                      {{"e0", {ef.make_equals(d(), rat(0))}, ef.make_and(none, ef.make_le(d(), rat(0)))},
                       {"e1", {cond, ef.make_and({ef.make_gt(d(), rat(0))})},
                        ef.make_and(none, ef.make_gt(d(), rat(0)))}});
    }
    struct Case {
        std::string what;
        std::vector<Node*> expressions;
    };
    const std::vector<Case> single_copy{
        {"closed from start with a positive duration", {closed(st(), en(), Q()), ef.make_gt(d(), num(0))}},
    };
    for (const auto& c : single_copy) {
        SCOPED_TRACE(c.what);
        auto e = action("e", c.expressions);
        EmptyConditionsCompiler compiler(problem({e}));
        EXPECT_EQ(compiler.get_result()->actions().at("e"), e);
        expect_unchanged(compiler, e);
    }
}

TEST_F(EmptyConditionsCompilerTest, CopiesGetFreshParametersAndCostsOverThem) {
    auto t = mf.make_user_type("T");
    auto o = mf.make_instance("o", t);
    auto v = param("v", t);
    auto g = mf.make_fluent("g", boolean, {}, {param("y", t)});
    Node* gv = ef.make_fluent_reference(g, {ref(v)});
    auto e = action("e", {closed(st(1), en(1), gv), between(1, 4)}, {v});
    auto costs = std::make_shared<MinimizeActionCost>();
    costs->add_cost(e, ef.make_plus(num(1), ref(v)));
    auto makespan = std::make_shared<MinimizeMakespan>();
    auto input = mf.make_problem_instance({e}, {g}, {}, {o}, {t}, {}, {}, {costs, makespan});
    EmptyConditionsCompiler compiler(input);
    auto result = compiler.get_result();

    ASSERT_EQ(result->metrics().size(), 2u);
    EXPECT_EQ(result->metrics()[0], makespan);
    auto new_costs = last_cost_metric(*result);
    ASSERT_NE(new_costs, nullptr);
    EXPECT_NE(new_costs, costs);
    const auto& copies = compiler.get_action_copies().at(e);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(new_costs->costs.size(), 2u);
    for (const auto& [copy, guard] : copies) {
        SCOPED_TRACE(copy->name());
        ASSERT_EQ(copy->parameters().size(), 1u);
        const auto& w = copy->parameters()[0];
        EXPECT_NE(w, v);
        EXPECT_EQ(w->name(), "v");
        EXPECT_EQ(w->type(), t);
        EXPECT_EQ(new_costs->costs.at(copy), ef.make_plus(num(1), ref(w)));
    }
    // The second copy holds the condition over its own parameter.
    EXPECT_TRUE(copies[1].first->expressions().count(
        closed(st(1), en(1), ef.make_fluent_reference(g, {ref(copies[1].first->parameters()[0])}))));
}

TEST_F(EmptyConditionsCompilerTest, CostsOfUnchangedActionsAreKept) {
    auto costs = std::make_shared<MinimizeActionCost>();
    costs->add_cost(b, num(3));
    EmptyConditionsCompiler compiler(problem({b}, {costs}));
    auto result = compiler.get_result();
    auto new_costs = last_cost_metric(*result);
    ASSERT_NE(new_costs, nullptr);
    ASSERT_EQ(result->metrics().size(), 1u);
    EXPECT_EQ(new_costs->costs.at(b), num(3));

    // The last copy is looked up even when it is then discarded.
    EmptyConditionsCompiler without(problem({b}, {std::make_shared<MinimizeActionCost>()}));
    EXPECT_EQ(error_text([&] { without.get_result(); }), "InternalError: The following action does not have a cost: b");
}

TEST_F(EmptyConditionsCompilerTest, ConstraintsAreReadOnlyWhereThresholdsNeedThem) {
    Node* by_fluent = ef.make_equals(d(), X());
    auto fixed = action("f", {by_fluent, at(st(), P())});
    EmptyConditionsCompiler compiler(problem({fixed, a}));
    compiler.get_result();
    // The counter has reached 2 with the copies of a.
    expect_copies(compiler, fixed, {{"f2", {at(st(), P()), ef.make_and(std::vector<Node*>{by_fluent})}, yes()}});

    // A length read from a fluent has no range to sweep: the action keeps
    // its condition from the start to the end, which the planner asks at
    // each step's length.
    auto read = action("g", {by_fluent, closed(st(1), en(), Q())});
    EmptyConditionsCompiler keeping(problem({read}));
    keeping.get_result();
    expect_unchanged(keeping, read);

    // A constraint with the duration second is read nowhere.
    Node* reversed = ef.make_le(num(2), d());
    auto split = action("h", {reversed, closed(st(1), en(), Q())});
    EmptyConditionsCompiler refusing(problem({split}));
    EXPECT_EQ(error_text([&] { refusing.get_result(); }), "InternalError: Unsupported duration constraint: " + text(reversed) +
                                                                 " (a duration is bounded by comparing the duration with a number that is not negative)");
}

TEST_F(EmptyConditionsCompilerTest, RefusesWhatItCannotSplit) {
    const std::string form =
        "InternalError: Durative conditions must have the form: [start + c1, start + c2], [start + c1, end - c2] or "
        "[end - c1, end - c2] with c1>=0 and c2>=0";
    const std::string disjunction = "InternalError: Duration disjunctions not supported!";
    struct Case {
        std::string what;
        Node* expression;
        std::string error;
    };
    const std::vector<Case> cases{
        {"offset by a fluent", closed(ef.make_plus(st(), X()), en(), Q()), form},
        {"start minus", closed(ef.make_minus(st(), num(1)), en(), Q()), form},
        {"disjunction of constraints", ef.make_or(ef.make_le(d(), num(3)), ef.make_ge(d(), num(5))), disjunction},
        // No bound on the length: a condition at the start that reads it,
        // kept as such.
        {"disjunction mentioning the duration", ef.make_or(P(), ef.make_ge(d(), num(5))), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EmptyConditionsCompiler compiler(problem({action("e", {c.expression})}));
        // The refusal of a form names the action and the statement.
        const std::string named = c.error == form ? c.error + ": in action e: " + text(c.expression) : c.error;
        EXPECT_EQ(error_text([&] { compiler.get_result(); }), named);
    }

    expect_refuses_structure<EmptyConditionsCompiler>("Multiple MINIMIZE_ACTION_COST metric");
}

TEST_F(EmptyConditionsCompilerTest, PlansMapForwardToTheCopyOfTheStepsDuration) {
    EmptyConditionsCompiler compiler(problem({a}));
    compiler.get_result();
    // "": left out.
    expect_forward(compiler, a,
                   {
                       {rational(integer(5), integer(2)), "a1"},
                       {rational(2), "a1"},
                       {rational(integer(3), integer(2)), "a0"},
                       {rational(11), ""},
                   });
}

}  // namespace
}  // namespace velko::model
