// The max heuristic: layers of the value-set relaxation until every goal may
// be true, dead ends, numeric fluents (bounded and unbounded), the special
// rules for self-assignments and simulated effects, and the value sets
// handed to the simulator.
#include "search/hmax.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "relaxed_problem_test_util.h"

namespace velko {
namespace {

using search_testing::text;
using Strings = std::vector<std::string>;

class HMaxTest : public search_testing::RelaxedProblemTest {
protected:
    // Then p; p then q; q then c, in this order.
    std::vector<ClassicalAction> chain() {
        return {act("make_p", {assign(ref(p), yes())}), act("make_q", {at_start(ref(p)), assign(ref(q), yes())}),
                act("make_c", {at_start(ref(q)), assign(ref(c), yes())})};
    }
    double hmax(const std::vector<Node*>& goals, const std::vector<ClassicalAction>& actions,
                const SearchState& s) {
        HMax h(env, indices, goals, actions);
        return h(s);
    }
    Strings values_of(const ValueSetTable& table, Node* reference) {
        auto it = table.find(reference);
        return it == table.end() ? Strings{"<none>"} : sorted_texts(it->second);
    }
};

TEST_F(HMaxTest, CountsTheLayersUntilEveryGoalMayBeTrue) {
    slots({ref(p), ref(q), ref(c)});
    const SearchState start = state({no(), no(), no()});
    struct Case {
        const char* what;
        std::vector<Node*> goals;
        double expected;
    };
    const Case cases[] = {
        {"no goal", {}, 0},
        {"first link", {ref(p)}, 1},
        {"last link", {ref(c)}, 3},
        {"all goals count as the latest", {ref(p), ref(q)}, 2},
        {"negated goal holds", {ef.make_not(ref(q))}, 0},
        {"goal over the whole chain", {ef.make_and(ref(p), ref(c))}, 3},
    };
    for (const Case& k : cases) EXPECT_EQ(hmax(k.goals, chain(), start), k.expected) << k.what;
    EXPECT_EQ(hmax({ref(c)}, chain(), state({yes(), yes(), yes()})), 0);
    EXPECT_EQ(hmax({ref(c)}, chain(), state({no(), yes(), no()})), 1);
}

TEST_F(HMaxTest, GoalsThatNeverBecomePossibleAreADeadEnd) {
    slots({ref(p), ref(q), ref(c)});
    // q is never added: -1 once a layer adds nothing.
    EXPECT_EQ(hmax({ref(q)}, {act("make_p", {assign(ref(p), yes())})}, state({no(), no(), no()})), Heuristic::DEAD_END);
    EXPECT_EQ(hmax({ref(q)}, {}, state({no(), no(), no()})), Heuristic::DEAD_END);
    // Without slots nothing can grow: any goal list is a dead end at once.
    slots({});
    EXPECT_EQ(hmax({yes()}, {}, state({})), Heuristic::DEAD_END);
    EXPECT_EQ(hmax({}, {}, state({})), 0);
}

TEST_F(HMaxTest, NumericGoalCountsTheLayersToItsValue) {
    slots({ref(level)});
    const std::vector<ClassicalAction> increment = {act("inc", {assign(ref(level), plus_one(ref(level)))})};
    EXPECT_EQ(hmax({ef.make_equals(ref(level), num(2))}, increment, state({num(0)})), 2);
    // After one layer level may be 1 or 2.
    EXPECT_EQ(hmax({ef.make_equals(ref(level), num(2))}, increment, state({num(1)})), 1);
    // The type's bounds stop the growth: 6 is pruned, so level < 0 is a
    // dead end once 5 is in.
    EXPECT_EQ(hmax({ef.make_lt(ref(level), num(0))}, increment, state({num(0)})), Heuristic::DEAD_END);
}

// Over a fluent without bounds, x := x + 1 adds a value in every layer: the
// layers stop at the cap and the state keeps the layer count, not -1.
TEST_F(HMaxTest, UnboundedGrowthStopsAtTheLayerCap) {
    slots({ref(n)});
    const std::vector<ClassicalAction> increment = {act("inc", {assign(ref(n), plus_one(ref(n)))})};
    const std::vector<Node*> never = {ef.make_lt(ref(n), num(0))};
    EXPECT_EQ(hmax(never, increment, state({num(0)})), static_cast<double>(HMax::kMaxLayers));
    // A goal within reach is still counted exactly.
    EXPECT_EQ(hmax({ef.make_ge(ref(n), num(40))}, increment, state({num(0)})), 40);

    HMax h(env, indices, never, increment);
    const ValueSetTable grown = h.assignments(state({num(0)}));
    EXPECT_EQ(h.get_num_assignments(grown), HMax::kMaxLayers + 1);
}

// A divisor that may be 0 no longer stops the relaxation.
TEST_F(HMaxTest, ConditionWithAPossiblyZeroDivisor) {
    slots({ref(level), ref(q)});
    const std::vector<ClassicalAction> actions = {
        act("inc", {assign(ref(level), plus_one(ref(level)))}),
        act("split", {at_start(ef.make_equals(ef.make_div(num(6), ref(level)), num(3))), assign(ref(q), yes())}),
    };
    EXPECT_EQ(hmax({ref(q)}, actions, state({num(0), no()})), 3);
}

// An effect that assigns a fluent its own value takes the values its added
// predicates give (here both truth values) in the estimate, but is
// evaluated like any other value when the sets are handed out.
TEST_F(HMaxTest, SelfAssignmentTakesTheAddedValuesInTheEstimateOnly) {
    slots({ref(p)});
    const std::vector<ClassicalAction> keep = {act("keep", {assign(ref(p), ref(p))})};
    EXPECT_EQ(hmax({ref(p)}, keep, state({no()})), 1);
    HMax h(env, indices, {ref(p)}, keep);
    EXPECT_EQ(values_of(h.assignments(state({no()})), ref(p)), Strings{"false"});
}

TEST_F(HMaxTest, SimulatedEffectsMayGiveEveryValue) {
    slots({ref(q), ref(d)});
    const std::vector<ClassicalAction> actions = {act("sim", {}, {simulated({ref(q)})})};
    EXPECT_EQ(hmax({ref(q)}, actions, state({no(), no()})), 1);
    HMax h(env, indices, {ref(d)}, actions);
    EXPECT_EQ(values_of(h.assignments(state({no(), no()})), ref(q)), (Strings{"false", "true"}));
}

// at(loc) := true reaches at(o2) only once loc may be o2.
TEST_F(HMaxTest, ArgumentExpressionsReachEveryReferenceTheyMayForm) {
    slots({ref(loc), ref(at, {ref(o1)}), ref(at, {ref(o2)})});
    const std::vector<ClassicalAction> actions = {act("move", {assign(ref(loc), ref(o2))}),
                                                  act("mark", {assign(ref(at, {ref(loc)}), yes())})};
    const SearchState s = state({ref(o1), no(), no()});
    EXPECT_EQ(hmax({ref(at, {ref(o1)})}, actions, s), 1);
    EXPECT_EQ(hmax({ref(at, {ref(o2)})}, actions, s), 2);
}

TEST_F(HMaxTest, AssignmentsGrowUntilTheGoalsMayHold) {
    slots({ref(p), ref(q), ref(c), ref(level)});
    HMax satisfied(env, indices, {ef.make_not(ref(c))}, chain());
    const ValueSetTable unchanged = satisfied.assignments(state({no(), no(), no(), num(3)}));
    EXPECT_EQ(unchanged.size(), 4u);
    EXPECT_EQ(satisfied.get_num_assignments(unchanged), 4u);
    EXPECT_EQ(values_of(unchanged, ref(level)), Strings{"3"});

    // Within one layer a later action sees what an earlier one added (q
    // after p, c after q): the whole chain is in after one layer, where the
    // estimate counts three.
    HMax h(env, indices, {ref(c)}, chain());
    const ValueSetTable grown = h.assignments(state({no(), no(), no(), num(3)}));
    EXPECT_EQ(values_of(grown, ref(c)), (Strings{"false", "true"}));
    EXPECT_EQ(h(state({no(), no(), no(), num(3)})), 3);

    // Without any goal the state's own sets come back.
    HMax none(env, indices, {}, chain());
    EXPECT_EQ(none.get_num_assignments(none.assignments(state({no(), no(), no(), num(3)}))), 4u);
}

// What the temporal planner relies on: its own initial sets are used by both
// the estimate and the handed-out sets.
TEST_F(HMaxTest, InitialSetsComeThroughTheVirtualOperation) {
    class WithQ : public HMax {
    public:
        using HMax::HMax;
        ValueSetTable initial_assignments(const SearchState& s) override {
            ValueSetTable values = HMax::initial_assignments(s);
            values[q_].insert(true_);
            return values;
        }
        Node* q_ = nullptr;
        Node* true_ = nullptr;
    };
    slots({ref(p), ref(q), ref(c)});
    WithQ h(env, indices, {ref(c)}, chain());
    h.q_ = ref(q);
    h.true_ = yes();
    EXPECT_EQ(h(state({no(), no(), no()})), 1);
    EXPECT_EQ(values_of(h.assignments(state({no(), no(), no()})), ref(q)), (Strings{"false", "true"}));
    EXPECT_EQ(&h.interpretation(), &indices);
    EXPECT_EQ(h.goals(), std::vector<Node*>{ref(c)});
}

TEST_F(HMaxTest, CanBeTrueOfExpressionsAndGoalLists) {
    slots({ref(q), ref(n)});
    HMax h(env, indices, {}, {});
    const ValueSetTable values = {{ref(q), {no()}}, {ref(n), {num(1), num(2)}}};
    AllValuesEvaluator evaluator(env, values);
    EXPECT_TRUE(h.can_be_true(evaluator, ref(n)));  // two numbers
    EXPECT_FALSE(h.can_be_true(evaluator, ref(q)));
    EXPECT_TRUE(h.can_be_true(evaluator, std::vector<Node*>{}));
    EXPECT_FALSE(h.can_be_true(evaluator, std::vector<Node*>{ref(n), ref(q)}));
    EXPECT_TRUE(h.can_be_true(evaluator, std::vector<Node*>{ref(n), ef.make_not(ref(q))}));
}

// The layers, computed the plain way: every action is looked at in every
// layer. The heuristic skips what cannot change; it must count the same.
double plain_layers(Environment& env, const FluentIndexMap& indices, const std::vector<Node*>& goals,
                    std::vector<ClassicalAction>& actions, const SearchState& s) {
    if (goals.empty()) return 0;
    ValueSetTable values;
    for (const auto& [reference, slot] : indices) values[reference].insert(s.value(slot));
    std::size_t previous = 0;
    std::size_t current = s.assignments().size();
    for (std::size_t layers = 0;; ++layers) {
        if (previous == current) return -1;
        AllValuesEvaluator evaluator(env, values);
        bool all = true;
        for (Node* g : goals) all = all && can_be_true(evaluator, g);
        if (all) return static_cast<double>(layers);
        ValueSetTable added;
        for (ClassicalAction& a : actions) {
            if (can_be_true(evaluator, a.condition())) add_relaxed_effect_values(a, evaluator, added, true, true);
        }
        add_value_sets(values, added);
        previous = current;
        current = count_value_pairs(values);
    }
}

TEST_F(HMaxTest, SkippingSettledActionsCountsAsThePlainLayers) {
    slots({ref(p), ref(q), ref(c), ref(d), ref(e), ref(level)});
    std::mt19937 random(7);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const std::vector<Node*> atoms = {ref(p), ref(q), ref(c), ref(d), ref(e)};
    auto literal = [&]() -> Node* {
        switch (pick(4)) {
            case 0: return ef.make_not(atoms[pick(atoms.size())]);
            case 1: return ef.make_ge(ref(level), num(static_cast<int>(pick(6))));
            default: return atoms[pick(atoms.size())];
        }
    };
    auto effect = [&]() -> Node* {
        switch (pick(5)) {
            case 0: return assign(ref(level), plus_one(ref(level)));
            case 1: return assign(ref(level), num(static_cast<int>(pick(6))));
            case 2: return assign(atoms[pick(atoms.size())], ef.make_ge(ref(level), num(3)));
            default: return assign(atoms[pick(atoms.size())], pick(3) == 0 ? no() : yes());
        }
    };
    for (int round = 0; round < 60; ++round) {
        std::vector<ClassicalAction> actions;
        for (int i = 0; i < 10; ++i) {
            Node* condition = pick(3) == 0 ? ef.make_or(literal(), literal()) : ef.make_and(literal(), literal());
            // Effects on one fluent at one time point would clash.
            Node* first = effect();
            Node* second = effect();
            std::vector<Node*> body = {at_start(condition), first};
            if (second->child(0) != first->child(0)) body.push_back(second);
            actions.push_back(act("a" + std::to_string(round) + "_" + std::to_string(i), body));
        }
        const std::vector<Node*> goals = {literal(), literal()};
        std::vector<Node*> values;
        for (int i = 0; i < 5; ++i) values.push_back(pick(2) == 0 ? yes() : no());
        values.push_back(num(static_cast<int>(pick(6))));
        const SearchState s = state(values);
        HMax h(env, indices, goals, actions);
        // Twice: the second evaluation reuses what the first one learned.
        EXPECT_EQ(h(s), plain_layers(env, indices, goals, actions, s)) << round;
        EXPECT_EQ(h(s), plain_layers(env, indices, goals, actions, s)) << round;
    }
}

}  // namespace
}  // namespace velko

namespace velko {
namespace {

class FlatTablesTest : public search_testing::RelaxedProblemTest {};

// Random boolean problems: every action and goal compiles, so the flat
// tables serve every evaluation; the count must be the walk's, over several
// states of one heuristic (the actions ruled out by the slots no effect
// writes are found again when such a slot differs).
TEST_F(FlatTablesTest, LayersCountAsTheWalk) {
    slots({ref(p), ref(q), ref(c), ref(d), ref(e)});
    std::mt19937 random(11);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const std::vector<Node*> atoms = {ref(p), ref(q), ref(c), ref(d), ref(e)};
    std::function<Node*(int)> formula = [&](int depth) -> Node* {
        const std::size_t k = depth == 0 ? 3 + pick(2) : pick(5);
        switch (k) {
            case 0: return ef.make_and(formula(depth - 1), formula(depth - 1));
            case 1: return ef.make_or(formula(depth - 1), formula(depth - 1));
            case 2: return ef.make_not(formula(depth - 1));
            case 3: return ef.make_not(atoms[pick(atoms.size())]);
            default: return atoms[pick(atoms.size())];
        }
    };
    for (int round = 0; round < 60; ++round) {
        std::vector<ClassicalAction> actions;
        for (int i = 0; i < 8; ++i) {
            // e is never written, so it rules actions out.
            Node* first = assign(atoms[pick(4)], pick(2) == 0 ? no() : yes());
            Node* second = assign(atoms[pick(4)], pick(2) == 0 ? no() : yes());
            std::vector<Node*> body = {at_start(formula(2)), first};
            if (second->child(0) != first->child(0)) body.push_back(second);
            actions.push_back(act("f" + std::to_string(round) + "_" + std::to_string(i), body));
        }
        const std::vector<Node*> goals = {formula(1), formula(1)};
        HMax h(env, indices, goals, actions);
        h.use_flat_tables();
        for (int k = 0; k < 4; ++k) {
            std::vector<Node*> values;
            for (int i = 0; i < 5; ++i) values.push_back(pick(2) == 0 ? yes() : no());
            const SearchState s = state(values);
            EXPECT_EQ(h(s), plain_layers(env, indices, goals, actions, s)) << round << " " << k;
        }
    }
}

TEST_F(FlatTablesTest, ProblemsOutsideTheFlatFormsAreWalked) {
    slots({ref(p), ref(level)});
    const std::vector<ClassicalAction> actions = {
        act("climb", {at_start(ef.make_ge(ref(level), num(1))), assign(ref(p), yes())}),
        act("rise", {assign(ref(level), plus_one(ref(level)))})};
    HMax h(env, indices, {ref(p)}, actions);
    h.use_flat_tables();
    EXPECT_EQ(h(state({no(), num(0)})), 2);
    EXPECT_EQ(h(state({no(), num(3)})), 1);
}

}  // namespace
}  // namespace velko
