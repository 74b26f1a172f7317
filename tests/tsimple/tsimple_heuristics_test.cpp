// The tsimple adaptations of the max and landmark heuristics.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model/expressions/dnf.h"
#include "search/classical_action.h"
#include "search/search_test_util.h"
#include "tsimple/hlandmarks.h"
#include "tsimple/hmax.h"
#include "tsimple/search_state.h"

namespace velko::tsimple {
namespace {

// Boolean p, q, c in slots 0, 1, 2; `set_p` makes p true, `p_to_q` makes q
// true once p is.
class TSimpleHeuristicsTest : public search_testing::SearchTest {
protected:
    void SetUp() override {
        auto set_p = action("set_p", {at_end(assign(ref(p), yes()))});
        auto p_to_q = action("p_to_q", {at_start(ref(p)), at_end(assign(ref(q), yes()))});
        auto clear_p = action("clear_p", {at_end(assign(ref(p), no()))});
        prob = problem({set_p, p_to_q, clear_p});
        for (const auto& a : {set_p, p_to_q, clear_p}) actions.emplace_back(prob, a);
    }
    std::unique_ptr<SearchState> state(bool pv, bool qv, bool cv) {
        auto s = std::make_unique<SearchState>(3);
        s->set_value(slots, ref(p), pv ? yes() : no());
        s->set_value(slots, ref(q), qv ? yes() : no());
        s->set_value(slots, ref(c), cv ? yes() : no());
        return s;
    }

    FluentIndexMap slots{{ref(p), 0}, {ref(q), 1}, {ref(c), 2}};
    std::shared_ptr<model::ProblemInstanceImpl> prob;
    std::vector<ClassicalAction> actions;
};

TEST_F(TSimpleHeuristicsTest, MaxHeuristicAddsAPenaltyPerOpenGoalAndLandmark) {
    const std::vector<Node*> landmarks = {ref(p), ref(q), ref(c)};
    HMax h(env, slots, {ref(c), ref(q)}, landmarks, actions);

    // Base 2 (p, then q), one of two goals true, one of three landmarks
    // reached on the path: 2 + 100 * (2 + 3 - 1 - 1).
    auto s = state(false, false, true);
    s->set_landmark_achieved(2);
    EXPECT_EQ(h(*s), 302);

    // Base 0: no penalty, whatever landmarks are still to be reached.
    EXPECT_EQ(h(*state(true, true, true)), 0);

    // A dead end stays one.
    HMax unreachable(env, slots, {ref(c)}, landmarks, actions);
    EXPECT_EQ(unreachable(*state(false, false, false)), -1);

    // Without landmarks, 100 per false goal on top of the base value.
    const std::vector<Node*> none;
    HMax plain(env, slots, {ref(p), ref(q)}, none, actions);
    EXPECT_EQ(plain(*state(false, false, false)), 2 + 200);
    EXPECT_EQ(plain(*state(true, false, false)), 1 + 100);
}

TEST_F(TSimpleHeuristicsTest, LandmarkHeuristicRemembersWhatEachPathReached) {
    const model::DnfFormula goals = {{ref(p), ref(q)}};
    HLandmarks h(env, slots, goals, actions, state(false, false, false));
    EXPECT_EQ(h.goal_landmarks().size(), 2u);

    auto initial = state(false, false, false);
    EXPECT_EQ(h(*initial), 2);
    // p reached on the way: one landmark left.
    auto child = state(true, false, false);
    child->set_parent(initial.get());
    EXPECT_EQ(h(*child), 1);
    // p false again but still a goal: counted again.
    auto grandchild = state(false, false, false);
    grandchild->set_parent(child.get());
    EXPECT_EQ(h(*grandchild), 2);
    // Another child of the initial state: its own path, where p was never
    // true.
    auto sibling = state(false, false, true);
    sibling->set_parent(initial.get());
    EXPECT_EQ(h(*sibling), 2);
    EXPECT_TRUE(h.is_initial_state(*initial));
    EXPECT_FALSE(h.is_initial_state(*child));
}

}  // namespace
}  // namespace velko::tsimple
