// The additive and relaxed-plan heuristics: values on small problems
// (chains, shared supporters, alternatives, numeric and object conditions),
// dead ends, the chosen goal disjunct, reachable and useful actions, and the
// error for a predicate that is no condition.
#include "search/h_add.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "model/expressions/free_vars.h"
#include "search/expression_evaluator.h"
#include "search/h_ff.h"
#include "search/search_state.h"
#include "search_test_util.h"

namespace velko {
namespace {

using search_testing::error_text;

// The heuristic refers to its actions by position and hands out pointers
// into its own copy of them: no copy or move may leave those dangling.
static_assert(!std::is_copy_constructible_v<HAdd> && !std::is_move_constructible_v<HAdd>);
static_assert(!std::is_copy_assignable_v<HAdd> && !std::is_move_assignable_v<HAdd>);

// Opens the per-evaluation tables of the additive heuristic to the tests.
class OpenHAdd : public HAdd {
public:
    using HAdd::HAdd;
    using HAdd::best_goal;
    using HAdd::supporter;
};

class HeuristicTest : public search_testing::SearchTest {
protected:
    using Dnf = model::DnfFormula;
    using Nodes = std::vector<Node*>;

    Node* rp = ref(p);
    Node* rq = ref(q);
    Node* rc = ref(c);
    Node* rn = ref(n);
    Node* rloc = ref(loc);
    Node* at1 = ref(at, {ref(o1)});
    Node* at2 = ref(at, {ref(o2)});
    Nodes slots{rp, rq, rc, rn, rloc, at1, at2};
    FluentIndexMap indices;
    // The default state: every boolean false, n = 0, loc = o1.
    SearchState state{slots.size(), 1};

    HeuristicTest() {
        for (unsigned long i = 0; i < slots.size(); ++i) indices.emplace(slots[i], i);
        for (Node* r : {rp, rq, rc, at1, at2}) state.set_value(indices, r, no());
        state.set_value(indices, rn, num(0));
        state.set_value(indices, rloc, ref(o1));
    }

    Node* neg(Node* x) { return ef.make_not(x); }
    Node* make_true(Node* r) { return assign(r, yes()); }

    std::vector<ClassicalAction> ground(const std::vector<Nodes>& actions) {
        Actions made;
        for (std::size_t i = 0; i < actions.size(); ++i) made.push_back(action("a" + std::to_string(i), actions[i]));
        auto prob = problem(made);
        std::vector<ClassicalAction> out;
        for (const auto& a : made) out.emplace_back(prob, a);
        return out;
    }
    SearchState with(const std::vector<std::pair<Node*, Node*>>& values) {
        SearchState s = state;
        for (const auto& [r, v] : values) s.override_value(indices, r, v);
        return s;
    }
    static std::vector<std::string> names(const HAdd::ActionSet& actions) {
        std::vector<std::string> out;
        for (const auto& a : actions) out.push_back(a->name());
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(HeuristicTest, AddsCostsAlongTheRelaxationAndFollowsSupportersBack) {
    struct Case {
        std::string name;
        std::vector<Nodes> actions;
        Dnf goal;
        double hadd;
        double hff;
    };
    Node* n_positive = ef.make_gt(rn, num(0));
    const std::vector<Case> cases{
        {"goal holds", {}, {{neg(rp)}}, 0, 0},
        {"an empty goal disjunct", {}, {{rp}, {}}, 0, 0},
        {"no action adds the goal", {{make_true(rq)}}, {{rp}}, -1, -1},
        {"a chain of two", {{make_true(rp)}, {rp, make_true(rq)}}, {{rq}}, 2, 2},
        {"two goals from one chain count the shared action once",
         {{make_true(rp)}, {rp, make_true(rq)}, {rp, make_true(rc)}},
         {{rq, rc}},
         4,
         3},
        {"two goals added by one action", {{make_true(rp), make_true(rq)}}, {{rp, rq}}, 2, 1},
        {"the cheaper of two routes",
         {{make_true(rp)}, {rp, make_true(rq)}, {rq, make_true(rc)}, {rp, make_true(rc)}},
         {{rc}},
         2,
         2},
        {"the cheaper disjunct of a condition",
         {{make_true(rp)}, {rp, make_true(rq)}, {ef.make_or(rq, rp), make_true(rc)}},
         {{rc}},
         2,
         2},
        {"the cheaper goal disjunct", {{make_true(rp)}, {rp, make_true(rq)}}, {{rq}, {rp}}, 1, 1},
        {"a false comparison keeps cost 1 and has no supporter", {{make_true(rp)}}, {{n_positive, rp}}, 2, 1},
        {"a false comparison alone", {}, {{n_positive}}, 1, 0},
        {"a true comparison costs nothing", {}, {{ef.make_ge(rn, num(0))}}, 0, 0},
        {"an object value", {{assign(rloc, ref(o2))}}, {{ef.make_equals(rloc, ref(o2))}}, 1, 1},
        {"a negated goal", {{make_true(rp)}, {rp, assign(rp, no()), make_true(rq)}}, {{rq, neg(rp)}}, 2, 2},
        {"a condition the state cannot meet", {{neg(rc), make_true(rp)}}, {{rp}}, 1, 1},
        {"a condition nothing reaches", {{rc, make_true(rp)}}, {{rp}}, -1, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto actions = ground(k.actions);
        HAdd hadd(env, indices, k.goal, actions);
        HFF hff(env, indices, k.goal, actions);
        EXPECT_EQ(hadd(state), k.hadd);
        EXPECT_EQ(hff(state), k.hff);
        // Nothing of one evaluation leaks into the next.
        EXPECT_EQ(hadd(state), k.hadd);
        EXPECT_EQ(hff(state), k.hff);
    }
}

// A negation over a conjunction is one atom of the condition but gives the
// literals of its normal form; the relaxation reaches the action through
// those literals and values them in the state.
TEST_F(HeuristicTest, ReachesActionsThroughTheLiteralsOfNegatedConjunctions) {
    struct Case {
        std::string name;
        std::vector<std::pair<Node*, Node*>> state;
        std::vector<Nodes> actions;
        double hadd;
    };
    const std::vector<Case> cases{
        {"a literal reached by another action",
         {{rp, yes()}, {rq, yes()}},
         {{assign(rp, no())}, {neg(ef.make_and(rp, rq)), make_true(rc)}},
         2},
        {"a literal that holds in the state",
         {{rq, yes()}},
         {{neg(ef.make_and(ef.make_gt(rn, num(0)), rq)), make_true(rc)}},
         1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto actions = ground(k.actions);
        HAdd hadd(env, indices, {{rc}}, actions);
        HFF hff(env, indices, {{rc}}, actions);
        EXPECT_EQ(hadd(with(k.state)), k.hadd);
        EXPECT_EQ(hff(with(k.state)), k.hadd);
    }
}

TEST_F(HeuristicTest, RecordsTheSupportersAndTheCheapestGoalDisjunct) {
    auto actions = ground({{make_true(rp)}, {rp, make_true(rq)}, {ef.make_or(rc, rp), make_true(rc)}});
    OpenHAdd hadd(env, indices, {{rq}, {rc}, {rp}}, actions);
    EXPECT_EQ(hadd(state), 1);
    EXPECT_EQ(hadd.best_goal(), 2u);
    auto [by, disjunct] = hadd.supporter(rq);
    ASSERT_NE(by, nullptr);
    EXPECT_EQ(by->action()->name(), "a1");
    EXPECT_EQ(disjunct, 0u);
    // c comes through the second disjunct (p) of a2's condition.
    auto [c_by, c_disjunct] = hadd.supporter(rc);
    ASSERT_NE(c_by, nullptr);
    EXPECT_EQ(c_by->action()->name(), "a2");
    EXPECT_EQ(c_by->dnf_condition()[c_disjunct], (model::DnfConjunction{rp}));
    // Costs from the state have no supporter.
    EXPECT_EQ(hadd.supporter(neg(rp)).first, nullptr);

    // Equal costs: the earlier disjunct.
    OpenHAdd tie(env, indices, {{rq}, {rc}}, actions);
    EXPECT_EQ(tie(state), 2);
    EXPECT_EQ(tie.best_goal(), 0u);
}

// A supporter of a goal reached before is not counted once the goal holds.
TEST_F(HeuristicTest, ForgetsTheSupportersOfEarlierStates) {
    auto actions = ground({{make_true(rp)}, {make_true(rq)}});
    HFF hff(env, indices, {{rp, rq}}, actions);
    EXPECT_EQ(hff(state), 2);
    EXPECT_EQ(hff(with({{rp, yes()}})), 1);
    EXPECT_EQ(hff(with({{rp, yes()}, {rq, yes()}})), 0);
}

TEST_F(HeuristicTest, CollectsReachableActionsOnRequest) {
    auto actions = ground({{make_true(rp)}, {rp, make_true(rq)}, {rc, make_true(rq)}, {at1, make_true(rq)}});
    HAdd hadd(env, indices, {{rq}}, actions);
    hadd(state);
    EXPECT_TRUE(hadd.reachable().empty());
    hadd(state, true);
    EXPECT_EQ(names(hadd.reachable()), (std::vector<std::string>{"a0", "a1"}));
    // A second collecting evaluation adds to the set.
    hadd(with({{rc, yes()}}), true);
    EXPECT_EQ(names(hadd.reachable()), (std::vector<std::string>{"a0", "a1", "a2"}));

    // Without goals nothing is evaluated, nor collected.
    HAdd no_goal(env, indices, {}, actions);
    EXPECT_EQ(no_goal(state, true), 0);
    EXPECT_TRUE(no_goal.reachable().empty());
}

// Relevance runs backwards from the goal's fluents over effects and
// conditions, per model fluent.
TEST_F(HeuristicTest, FindsTheActionsUsefulForTheGoal) {
    auto actions = ground({{make_true(rp)},
                           {rp, make_true(rq)},
                           {make_true(rc)},
                           {rc, make_true(at2)},
                           {assign(rn, num(2))}});
    HAdd hadd(env, indices, {{rq, at1}}, actions);
    model::ExpressionFreeVars walker(env);
    std::vector<std::string> goal_fluents;
    for (const auto& f : hadd.subgoals(walker)) goal_fluents.push_back(f->name());
    std::sort(goal_fluents.begin(), goal_fluents.end());
    EXPECT_EQ(goal_fluents, (std::vector<std::string>{"at", "q"}));
    // at(o2) is another reference of the fluent at, so a3 and through it a2
    // are useful too.
    EXPECT_EQ(names(hadd.useful_actions()), (std::vector<std::string>{"a0", "a1", "a2", "a3"}));

    HAdd unchanged(env, indices, {{rn}}, ground({{make_true(rp)}}));
    EXPECT_TRUE(unchanged.useful_actions().empty());
}

// On request, a comparison of a number with a constant, where every write
// of the number is a constant, is reached through the writes that make it
// hold, as a literal is: at their cost, and not at all without one. Costed
// 1 wherever it fails, as every other predicate valued in the state is, a
// number that takes two steps to give looked one step away. A number also
// written otherwise (an increase, a simulated effect) may take any value and
// keeps that cost.
TEST_F(HeuristicTest, ReachesAComparisonOfANumberWrittenAsConstantsThroughItsWrites) {
    Node* n_positive = ef.make_gt(rn, num(0));
    Node* reader = make_true(rq);
    struct Case {
        std::string name;
        std::vector<Nodes> actions;
        std::vector<std::shared_ptr<model::SimulatedEffectImpl>> simulated;
        double hadd;
        double hff;
        // Without the request.
        double flat_hadd;
        double flat_hff;
    };
    const Nodes make_p{make_true(rp)};
    const Nodes reads{n_positive, reader};
    const std::vector<Case> cases{
        {"a write that makes it hold, after another step", {make_p, {rp, assign(rn, num(2))}, reads}, {}, 3, 3, 2, 1},
        {"the cheaper of two writes", {make_p, {rp, assign(rn, num(2))}, {assign(rn, num(5))}, reads}, {}, 2, 2, 2, 1},
        {"a write that does not make it hold", {make_p, {rp, assign(rn, num(-1))}, reads}, {}, -1, -1, 2, 1},
        {"no write at all", {reads}, {}, -1, -1, 2, 1},
        {"the constant on the left, under a negation",
         {make_p, {rp, assign(rn, num(2))}, {neg(ef.make_equals(num(0), rn)), reader}},
         {},
         3,
         3,
         2,
         1},
        {"a comparison that holds", {{ef.make_ge(rn, num(0)), reader}}, {}, 1, 1, 1, 1},
        {"a number also increased",
         {make_p, {rp, assign(rn, num(2))}, {assign(rn, ef.make_plus(rn, num(1)))}, reads},
         {},
         2,
         1,
         2,
         1},
        {"a number a simulated effect writes", {make_p, {rp, assign(rn, num(2))}, reads, {}}, {simulated({rn})}, 2, 1, 2, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Actions made;
        for (std::size_t i = 0; i < k.actions.size(); ++i) {
            const bool last = i + 1 == k.actions.size();
            made.push_back(action("a" + std::to_string(i), k.actions[i],
                                  last ? k.simulated : std::vector<std::shared_ptr<model::SimulatedEffectImpl>>{}));
        }
        auto prob = problem(made);
        std::vector<ClassicalAction> actions;
        for (const auto& a : made) actions.emplace_back(prob, a);
        HAdd hadd(env, indices, {{rq}}, actions);
        HFF hff(env, indices, {{rq}}, actions);
        HAdd flat(env, indices, {{rq}}, actions);
        HFF flat_ff(env, indices, {{rq}}, actions);
        hadd.reach_comparisons_by_writes();
        hff.reach_comparisons_by_writes();
        EXPECT_EQ(hadd(state), k.hadd);
        EXPECT_EQ(hff(state), k.hff);
        EXPECT_EQ(flat(state), k.flat_hadd);
        EXPECT_EQ(flat_ff(state), k.flat_hff);
    }

    // Where it holds, or stops holding, from one state to the next, an
    // evaluation gives what a heuristic that never saw the states before it
    // gives.
    auto actions = ground({make_p, {rp, assign(rn, num(2))}, {assign(rn, num(-1))}, reads, {neg(n_positive), make_true(rc)}});
    const Dnf goal{{rq, rc}};
    HAdd hadd(env, indices, goal, actions);
    hadd.reach_comparisons_by_writes();
    const std::vector<std::vector<std::pair<Node*, Node*>>> states{
        {}, {{rn, num(2)}}, {}, {{rp, yes()}}, {{rn, num(2)}, {rp, yes()}}, {{rn, num(-1)}}, {{rq, yes()}},
    };
    const std::vector<double> values{4, 3, 4, 3, 3, 4, 1};
    for (std::size_t i = 0; i < states.size(); ++i) {
        SCOPED_TRACE("state " + std::to_string(i));
        HAdd fresh(env, indices, goal, actions);
        fresh.reach_comparisons_by_writes();
        EXPECT_EQ(hadd(with(states[i])), values[i]);
        EXPECT_EQ(fresh(with(states[i])), values[i]);
    }
}

// An action the caller prices at 0 adds nothing to the values nor to the
// relaxed plan.
TEST_F(HeuristicTest, PricesTheActionsTheCallerFreesAtNothing) {
    auto actions = ground({{make_true(rp)}, {rp, make_true(rq)}, {rq, make_true(rc)}});
    HAdd hadd(env, indices, {{rc}}, actions);
    HFF hff(env, indices, {{rc}}, actions);
    auto first = [](const ClassicalAction& a) { return a.action()->name() == "a0"; };
    hadd.free_actions(first);
    hff.free_actions(first);
    EXPECT_EQ(hadd(state), 2);
    EXPECT_EQ(hff(state), 2);
    HAdd priced(env, indices, {{rc}}, actions);
    HFF priced_ff(env, indices, {{rc}}, actions);
    EXPECT_EQ(priced(state), 3);
    EXPECT_EQ(priced_ff(state), 3);
}

// A literal of one slot taken as holding costs nothing in a goal or a
// condition, whatever the state and whatever reaches it, also where it is
// an action's whole condition; its negation and every other literal keep
// their costs.
TEST_F(HeuristicTest, TakesTheLiteralsTheCallerNamesAsHolding) {
    auto actions = ground({{make_true(rp)}, {rp, rq, make_true(rc)}, {rq, make_true(at1)}});
    auto holding_q = [this](Node* p) { return p == rq; };
    struct Case {
        const char* name;
        Dnf goal;
        double holding;
        double priced;
    };
    const Case cases[] = {
        {"in the goal beside another literal", {{rq, rp}}, 1, -1},
        {"in the goal alone", {{rq}}, 0, -1},
        {"in a condition", {{rc}}, 2, -1},
        {"the only literal of a condition", {{at1}}, 1, -1},
        {"its negation", {{neg(rq)}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HAdd hadd(env, indices, c.goal, actions);
        hadd.assume_holding(holding_q);
        EXPECT_EQ(hadd(state), c.holding);
        HAdd priced(env, indices, c.goal, actions);
        EXPECT_EQ(priced(state), c.priced);
    }
}

TEST_F(HeuristicTest, RefusesAPredicateThatIsNoCondition) {
    HAdd hadd(env, indices, {{ef.make_plus(rn, num(1))}}, {});
    EXPECT_EQ(error_text([&] { hadd(state); }), "InvalidParameterError: A boolean constant was expected");
}

TEST_F(HeuristicTest, StartsFromTheLiteralsOfTheState) {
    auto actions = ground({{rc, make_true(rp)}});
    HAdd hadd(env, indices, {{ef.make_gt(rn, num(0))}}, actions);
    SearchState s = with({{rp, yes()}, {rloc, ref(o2)}});
    auto costs = [&] {
        ExpressionEvaluator evaluator(env, indices, s);
        return hadd.initial_predicates_cost(s, evaluator);
    }();
    const HAdd::CostTable expected{{rp, 0.0},
                                   {neg(rq), 0.0},
                                   {neg(rc), 0.0},
                                   {ef.make_equals(rloc, ref(o2)), 0.0},
                                   {neg(at1), 0.0},
                                   {neg(at2), 0.0},
                                   {ef.make_gt(rn, num(0)), 1.0}};
    EXPECT_EQ(costs, expected);
}

// An evaluation starts from the costs of the states evaluated before it and
// changes what differs; it must give what a heuristic that never saw them
// gives: the value, the goal disjunct, every supporter (the first action of
// the layer that reached a predicate's cost, which the relaxed plan
// follows) and the relaxed plan's value.
TEST_F(HeuristicTest, AnEvaluationDoesNotDependOnTheStatesBeforeIt) {
    Node* n_positive = ef.make_gt(rn, num(0));
    Node* at_o2 = ef.make_equals(rloc, ref(o2));
    // Ties in every layer: several actions reach q and c at one cost, from
    // literals of different slots.
    auto actions = ground({{rp, make_true(rq)},
                           {rc, make_true(rq)},
                           {at1, make_true(rq)},
                           {make_true(rp)},
                           {neg(rp), make_true(rc)},
                           {at_o2, make_true(rc), make_true(at2)},
                           {ef.make_or(rq, at2), make_true(at1)},
                           {n_positive, make_true(at2)},
                           {rq, rc, make_true(rn)}});
    const Dnf goal{{at1, rc}, {rq, at2}, {rn}};
    const std::vector<std::vector<std::pair<Node*, Node*>>> states{
        {},
        {{rp, yes()}},
        {{rp, yes()}, {rc, yes()}},
        {{rloc, ref(o2)}},
        {{rn, num(1)}, {rloc, ref(o2)}, {rq, yes()}},
        {{rc, yes()}, {at1, yes()}},
        {},
        {{rloc, ref(o1)}, {rn, num(2)}, {at2, yes()}},
        {{rp, yes()}, {rq, yes()}, {rc, yes()}, {at1, yes()}, {at2, yes()}},
    };
    OpenHAdd hadd(env, indices, goal, actions);
    HFF hff(env, indices, goal, actions);
    for (std::size_t i = 0; i < states.size(); ++i) {
        SCOPED_TRACE("state " + std::to_string(i));
        const SearchState s = with(states[i]);
        OpenHAdd fresh(env, indices, goal, actions);
        HFF fresh_ff(env, indices, goal, actions);
        EXPECT_EQ(hadd(s), fresh(s));
        EXPECT_EQ(hff(s), fresh_ff(s));
        EXPECT_EQ(hadd.best_goal(), fresh.best_goal());
        for (Node* predicate : {rp, rq, rc, at1, at2, rn}) {
            EXPECT_EQ(hadd.supporter(predicate).first == nullptr, fresh.supporter(predicate).first == nullptr);
            if (hadd.supporter(predicate).first == nullptr || fresh.supporter(predicate).first == nullptr) continue;
            EXPECT_EQ(hadd.supporter(predicate).first->action()->name(), fresh.supporter(predicate).first->action()->name());
            EXPECT_EQ(hadd.supporter(predicate).second, fresh.supporter(predicate).second);
        }
    }
}

// Chains of literals of which one position holds: the literal of that
// position and the negations of the others start at 0.
TEST_F(HeuristicTest, StartsChainsFromThePositionsTheyStandAt) {
    class Chained : public HAdd {
    public:
        Chained(Environment& env, const FluentIndexMap& indices, const model::DnfFormula& goals,
                std::vector<ClassicalAction> actions, const std::vector<std::pair<Node*, Node*>>& chain)
            : HAdd(env, indices, goals, std::move(actions)) {
            add_chain(chain);
        }
        std::vector<std::pair<std::size_t, std::size_t>> at;

    protected:
        void moved_chains(const velko::SearchState&, std::vector<std::pair<std::size_t, std::size_t>>& moved) override {
            moved = at;
        }
    };
    // The chain's fluents are no slots of the state.
    FluentIndexMap slots_only = indices;
    slots_only.erase(at1);
    slots_only.erase(at2);
    const std::vector<std::pair<Node*, Node*>> chain{{at1, neg(at1)}, {at2, neg(at2)}};
    auto actions = ground({{at1, make_true(rp)}, {at2, make_true(rq)}, {neg(at1), make_true(rc)}});
    const Dnf goal{{rp, rc}, {rq}};
    struct Case {
        std::size_t position;
        double h;
    };
    Chained hadd(env, slots_only, goal, actions, chain);
    for (const Case& k : std::vector<Case>{{1, -1}, {2, 1}, {1, -1}, {2, 1}, {2, 1}}) {
        SCOPED_TRACE("position " + std::to_string(k.position));
        hadd.at = {{0, k.position}};
        Chained fresh(env, slots_only, goal, actions, chain);
        fresh.at = hadd.at;
        EXPECT_EQ(hadd(state), k.h);
        EXPECT_EQ(fresh(state), k.h);
    }
}

TEST_F(HeuristicTest, PicksTheCheapestDisjunctOfATable) {
    const HAdd::CostTable costs{{rp, 1.0}, {rq, 2.0}, {rc, -1.0}};
    struct Case {
        Dnf dnf;
        std::size_t index;
        double cost;
    };
    for (const Case& k : std::vector<Case>{{{}, 0, 0.0},
                                           {{{rq}, {rp}}, 1, 1.0},
                                           {{{rp}, {rq, rp}, {}}, 2, 0.0},
                                           {{{rp, at1}}, 0, -1.0},
                                           {{{rc}, {rq}}, 1, 2.0},
                                           {{{rq}, {rp, rc}}, 1, 0.0}}) {
        EXPECT_EQ(HAdd::cost(costs, k.dnf), std::make_pair(k.index, k.cost));
    }
}

}  // namespace
}  // namespace velko
