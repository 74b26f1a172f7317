// The landmark heuristic: landmarks of a goal DNF, extraction of landmarks
// and orderings through first achievers, the count along a path of states,
// and the end of the achiever search over fluents that grow without bound.
#include "search/hlandmarks.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "relaxed_problem_test_util.h"

namespace velko {
namespace {

using search_testing::text;
using Strings = std::vector<std::string>;

// Keeps the reached sets by state address and knows each state's parent.
class PathLandmarks : public HLandmarks {
public:
    using HLandmarks::HLandmarks;

    bool is_initial_state(const SearchState& s) const override { return parents.count(&s) == 0; }
    const LandmarkSet& parent_reached(const SearchState& s) const override { return reached.at(parents.at(&s)); }
    void set_reached(const SearchState& s, LandmarkSet& r) override { reached[&s] = r; }

    std::unordered_map<const SearchState*, const SearchState*> parents;
    std::unordered_map<const SearchState*, LandmarkSet> reached;
};

class HLandmarksTest : public search_testing::RelaxedProblemTest {
protected:
    // Then p; p then q (and p false); q then c; c then not c.
    std::vector<ClassicalAction> chain() {
        return {act("make_p", {assign(ref(p), yes())}),
                act("make_q", {at_start(ref(p)), assign(ref(q), yes()), assign(ref(p), no())}),
                act("make_c", {at_start(ref(q)), assign(ref(c), yes())}),
                act("lose_c", {at_start(ref(c)), assign(ref(c), no())})};
    }
    // The heuristic, initialised on the values of `initial`.
    std::unique_ptr<PathLandmarks> landmarks(const model::DnfFormula& goals,
                                             const std::vector<ClassicalAction>& actions, const SearchState& initial) {
        auto h = std::make_unique<PathLandmarks>(env, indices, goals, actions);
        HLandmarks::FluentValues values = h->fluents_value(initial);
        h->initialize(values);
        return h;
    }
    Strings landmark_texts(const HLandmarks& h) { return sorted_texts(h.landmarks()); }
    Strings ordering_texts(const HLandmarks& h) {
        Strings out;
        for (const auto& [first, second] : h.orderings()) out.push_back(text(first) + " < " + text(second));
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(HLandmarksTest, LandmarksOfADnfTakeOneColumnEach) {
    PathLandmarks h(env, indices, {}, {});
    EXPECT_TRUE(h.landmarks_from_dnf({}).empty());
    EXPECT_EQ(h.landmarks_from_dnf({{ref(p), ref(q)}}).size(), 2u);
    EXPECT_EQ(sorted_texts(h.landmarks_from_dnf({{ref(p), ref(q)}})), (Strings{"p", "q"}));

    const std::vector<Node*> one = h.landmarks_from_dnf({{ref(p)}, {ref(q)}});
    ASSERT_EQ(one.size(), 1u);
    ASSERT_TRUE(ef.is_or(one[0]));
    EXPECT_EQ(sorted_texts(one[0]->children()), (Strings{"p", "q"}));

    // The first column takes whichever of q and c comes first in its set.
    const model::DnfFormula dnf = {{ref(p)}, {ref(q), ref(c)}};
    Node* first = *dnf[1].begin();
    Node* second = first == ref(q) ? ref(c) : ref(q);
    const std::vector<Node*> two = h.landmarks_from_dnf(dnf);
    ASSERT_EQ(two.size(), 2u);
    ASSERT_TRUE(ef.is_or(two[0]));
    EXPECT_EQ(sorted_texts(two[0]->children()), sorted_texts(std::vector<Node*>{ref(p), first}));
    EXPECT_EQ(two[1], second);
}

TEST_F(HLandmarksTest, ChainGivesOrderedLandmarksAndCountsAlongAPath) {
    slots({ref(p), ref(q), ref(c)});
    const SearchState s0 = state({no(), no(), no()});
    auto h = landmarks({{ref(c)}}, chain(), s0);
    EXPECT_EQ(h->goal_landmarks(), std::vector<Node*>{ref(c)});
    EXPECT_EQ(landmark_texts(*h), (Strings{"c", "p", "q"}));
    EXPECT_EQ(ordering_texts(*h), (Strings{"p < c", "p < q", "q < c"}));

    // Each state's values and the count expected after it, along the path.
    struct Step {
        std::vector<Node*> values;
        double count;
    };
    const Step path[] = {
        {{yes(), no(), no()}, 2},  // p reached
        // q reached; p is false again and still needed before c
        {{no(), yes(), no()}, 2},
        {{no(), yes(), yes()}, 0},  // all reached, nothing needed any more
        {{no(), yes(), no()}, 1},   // the goal landmark c is lost again
    };
    // Walked, then read from the slots: the same counts.
    for (bool flat : {false, true}) {
        auto g = landmarks({{ref(c)}}, chain(), s0);
        if (flat) g->use_flat_tables();
        EXPECT_EQ((*g)(s0), 3);
        std::vector<std::unique_ptr<SearchState>> states;
        const SearchState* parent = &s0;
        for (const Step& step : path) {
            states.push_back(std::make_unique<SearchState>(state(step.values)));
            g->parents[states.back().get()] = parent;
            EXPECT_EQ((*g)(*states.back()), step.count) << states.size() << (flat ? " flat" : " walked");
            parent = states.back().get();
        }
    }
}

TEST_F(HLandmarksTest, FirstStateReachesOnlyLandmarksWithoutPredecessors) {
    slots({ref(p), ref(q), ref(c)});
    auto h = landmarks({{ref(c)}}, chain(), state({no(), no(), no()}));
    // q holds but is ordered after p, so it is not reached.
    const SearchState only_q = state({no(), yes(), no()});
    EXPECT_EQ((*h)(only_q), 3);
    EXPECT_TRUE(h->reached.at(&only_q).empty());
    const SearchState p_and_q = state({yes(), yes(), no()});
    EXPECT_EQ((*h)(p_and_q), 2);
    EXPECT_EQ(sorted_texts(h->reached.at(&p_and_q)), Strings{"p"});
}

TEST_F(HLandmarksTest, LandmarkThatCanNeverHoldIsOrderedAfterItself) {
    slots({ref(p), ref(d)});
    auto h = landmarks({{ref(d)}}, {act("make_p", {assign(ref(p), yes())})}, state({no(), no()}));
    EXPECT_EQ(landmark_texts(*h), Strings{"d"});
    EXPECT_EQ(ordering_texts(*h), Strings{"d < d"});
    EXPECT_EQ((*h)(state({no(), no()})), 1);
}

TEST_F(HLandmarksTest, EmptyGoalGivesNoLandmarkAndCountsNothing) {
    slots({ref(p)});
    auto h = landmarks({}, chain(), state({no()}));
    EXPECT_TRUE(h->landmarks().empty());
    EXPECT_TRUE(h->orderings().empty());
    EXPECT_EQ((*h)(state({no()})), 0);
}

// c needs p and q, q needs d, d needs p: p comes up again as a candidate for
// d and only adds its ordering.
TEST_F(HLandmarksTest, CandidateEqualToALandmarkAddsOnlyItsOrdering) {
    slots({ref(p), ref(q), ref(c), ref(d)});
    const std::vector<ClassicalAction> actions = {
        act("make_p", {assign(ref(p), yes())}),
        act("make_d", {at_start(ref(p)), assign(ref(d), yes())}),
        act("make_q", {at_start(ref(d)), assign(ref(q), yes())}),
        act("make_c", {at_start(ef.make_and(ref(p), ref(q))), assign(ref(c), yes())}),
    };
    auto h = landmarks({{ref(c)}}, actions, state({no(), no(), no(), no()}));
    EXPECT_EQ(landmark_texts(*h), (Strings{"c", "d", "p", "q"}));
    EXPECT_EQ(h->orderings().count({ref(p), ref(d)}), 1u);
    EXPECT_EQ(h->orderings().count({ref(d), ref(q)}), 1u);
    EXPECT_EQ((*h)(state({no(), no(), no(), no()})), 4);
}

// Goal g needs x or y, while x is a goal landmark of its own: the weaker
// disjunction is not added.
TEST_F(HLandmarksTest, DisjunctionOfAnExistingLandmarkIsNotAdded) {
    slots({ref(p), ref(q), ref(c)});
    const std::vector<ClassicalAction> actions = {
        act("make_p", {assign(ref(p), yes())}),
        act("make_q", {assign(ref(q), yes())}),
        act("make_c", {at_start(ef.make_or(ref(p), ref(q))), assign(ref(c), yes())}),
    };
    auto h = landmarks({{ref(c), ref(p)}}, actions, state({no(), no(), no()}));
    EXPECT_EQ(landmark_texts(*h), (Strings{"c", "p"}));
    EXPECT_EQ(ordering_texts(*h), Strings{"p < c"});
}

// d needs p or q, e needs c, c needs p: once p is a landmark on its own the
// disjunction is dropped with its orderings, also when it was queued before
// it was dropped (it is not expanded then), so that every landmark can be
// reached on the way to the goal.
TEST_F(HLandmarksTest, DisjunctionGivesWayToOneOfItsDisjuncts) {
    slots({ref(p), ref(q), ref(c), ref(d), ref(e)});
    const std::vector<ClassicalAction> actions = {
        act("make_p", {assign(ref(p), yes())}),
        act("make_q", {assign(ref(q), yes())}),
        act("make_c", {at_start(ref(p)), assign(ref(c), yes())}),
        act("make_d", {at_start(ef.make_or(ref(p), ref(q))), assign(ref(d), yes())}),
        act("make_e", {at_start(ref(c)), assign(ref(e), yes())}),
    };
    const SearchState s0 = state({no(), no(), no(), no(), no()});
    auto h = landmarks({{ref(d), ref(e)}}, actions, s0);
    EXPECT_EQ(landmark_texts(*h), (Strings{"c", "d", "e", "p"}));
    for (const auto& [first, second] : h->orderings()) {
        EXPECT_EQ(h->landmarks().count(first), 1u) << text(first);
        EXPECT_EQ(h->landmarks().count(second), 1u) << text(second);
    }
    EXPECT_EQ(h->orderings().count({ref(p), ref(c)}), 1u);
    EXPECT_EQ(h->orderings().count({ref(c), ref(e)}), 1u);

    EXPECT_EQ((*h)(s0), 4);
    const SearchState s1 = state({yes(), no(), no(), no(), no()});
    const SearchState s2 = state({yes(), no(), yes(), yes(), no()});
    const SearchState s3 = state({yes(), no(), yes(), yes(), yes()});
    h->parents = {{&s1, &s0}, {&s2, &s1}, {&s3, &s2}};
    EXPECT_EQ((*h)(s1), 3);
    EXPECT_EQ((*h)(s2), 1);
    EXPECT_EQ((*h)(s3), 0);
}

// Over a fluent without bounds the achiever search of a landmark out of reach
// would never end; at the layer cap it stops, and since nothing is known of
// what the landmark needs it gets no ordering: a state where it holds
// reaches it.
TEST_F(HLandmarksTest, UnboundedGrowthStopsTheAchieverSearchWithoutOrderings) {
    slots({ref(n)});
    const std::vector<ClassicalAction> increment = {act("inc", {assign(ref(n), plus_one(ref(n)))})};
    Node* far = ef.make_ge(ref(n), num(1000));
    const SearchState s0 = state({num(0)});
    auto h = landmarks({{far}}, increment, s0);
    EXPECT_EQ(landmark_texts(*h), Strings{text(far)});
    EXPECT_TRUE(h->orderings().empty());
    EXPECT_EQ((*h)(s0), 1);
    const SearchState s1 = state({num(1000)});
    h->parents[&s1] = &s0;
    EXPECT_EQ((*h)(s1), 0);

    // With bounds the sets stop growing and the landmark is known to be out
    // of reach.
    slots({ref(level)});
    Node* below = ef.make_lt(ref(level), num(0));
    auto bounded = landmarks({{below}}, {act("inc", {assign(ref(level), plus_one(ref(level)))})}, state({num(0)}));
    EXPECT_EQ(ordering_texts(*bounded), Strings{text(below) + " < " + text(below)});
}

TEST_F(HLandmarksTest, ValuesAndTestsOverTheRelaxation) {
    slots({ref(p), ref(n)});
    PathLandmarks h(env, indices, {}, {});
    const SearchState s = state({yes(), num(4)});
    const HLandmarks::FluentValues values = h.fluents_value(s);
    EXPECT_EQ(values.size(), 2u);
    EXPECT_EQ(values.at(ref(n)), num(4));

    const ValueSetTable sets = {{ref(p), {no()}}, {ref(n), {num(1), num(2)}}};
    AllValuesEvaluator evaluator(env, sets);
    EXPECT_TRUE(h.can_be_true(evaluator, ref(n)));
    EXPECT_FALSE(h.can_be_true(evaluator, model::DnfFormula{}));
    EXPECT_TRUE(h.can_be_true(evaluator, model::DnfFormula{{}}));
    EXPECT_FALSE(h.can_be_true(evaluator, model::DnfFormula{{ref(p), ref(n)}}));
    EXPECT_TRUE(h.can_be_true(evaluator, model::DnfFormula{{ref(p)}, {ref(n)}}));
    EXPECT_EQ(h.get_num_assignments(sets), 3u);
}

// The first achievers computed the plain way: every action is looked at in
// every layer.
std::vector<std::string> plain_first_achievers(Environment& env, std::vector<ClassicalAction>& actions,
                                               Node* landmark, const HLandmarks::FluentValues& initial) {
    model::ExpressionFactory& f = env.get_expression_factory();
    ValueSetTable values;
    for (const auto& [reference, value] : initial) values[reference].insert(value);
    std::vector<std::string> result;
    std::vector<ClassicalAction*> candidates;
    std::size_t previous = count_value_pairs(values);
    for (;;) {
        AllValuesEvaluator evaluator(env, values);
        if (!can_be_true(evaluator, landmark)) {
            candidates.clear();
            for (ClassicalAction& a : actions) {
                if (can_be_true(evaluator, a.condition())) candidates.push_back(&a);
            }
            ValueSetTable added;
            for (ClassicalAction* a : candidates) add_relaxed_effect_values(*a, evaluator, added, false, false);
            add_value_sets(values, added);
        } else {
            for (ClassicalAction* a : candidates) {
                const auto& adds = a->predicates_added(true);
                const std::vector<Node*> parts =
                    f.is_or(landmark) ? std::vector<Node*>(landmark->children().begin(), landmark->children().end())
                                      : std::vector<Node*>{landmark};
                for (Node* part : parts) {
                    if (adds.count(part) != 0) result.push_back(a->action()->name());
                }
            }
        }
        const std::size_t current = count_value_pairs(values);
        if (current == previous) return result;
        previous = current;
    }
}

TEST_F(HLandmarksTest, FirstAchieversAreThoseOfThePlainLayers) {
    slots({ref(p), ref(q), ref(c), ref(d), ref(e)});
    std::mt19937 random(11);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const std::vector<Node*> atoms = {ref(p), ref(q), ref(c), ref(d), ref(e)};
    auto literal = [&]() -> Node* { return pick(4) == 0 ? ef.make_not(atoms[pick(5)]) : atoms[pick(5)]; };
    std::size_t found = 0;
    for (int round = 0; round < 100; ++round) {
        std::vector<ClassicalAction> actions;
        for (int i = 0; i < 10; ++i) {
            Node* condition = pick(3) == 0 ? ef.make_or(literal(), literal()) : ef.make_and(literal(), literal());
            Node* target = atoms[pick(5)];
            actions.push_back(act("a" + std::to_string(round) + "_" + std::to_string(i),
                                  {at_start(condition), assign(target, pick(4) == 0 ? no() : yes())}));
        }
        std::vector<Node*> values;
        for (int i = 0; i < 5; ++i) values.push_back(pick(2) == 0 ? yes() : no());
        PathLandmarks h(env, indices, {}, actions);
        const HLandmarks::FluentValues initial = h.fluents_value(state(values));
        Node* landmark = pick(3) == 0 ? ef.make_or(atoms[pick(5)], atoms[pick(5)]) : literal();
        std::vector<std::string> names;
        for (const ClassicalAction& a : h.first_achievers(landmark, initial)) names.push_back(a.action()->name());
        EXPECT_EQ(names, plain_first_achievers(env, actions, landmark, initial)) << round;
        found += names.size();
    }
    EXPECT_GT(found, 20u);
}

}  // namespace
}  // namespace velko
