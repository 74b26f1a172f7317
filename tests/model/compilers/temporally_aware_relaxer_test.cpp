// TemporallyAwareRelaxer: snap actions and chain fluents of actions with
// conditions and effects at the start, at the end, over intervals and at
// inner points; the assumed duration; simulated effects; timed initial
// effects; snap names; refusals; plan mappings.
#include "model/compilers/temporally_aware_relaxer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "compiler_test_util.h"
#include "core/configuration.h"
#include "model/simulated_effect.h"
#include "plans/time_triggered_plan.h"

namespace velko::model {
namespace {

using testing::error_text;
using testing::text;

// One snap action as the heuristics see it: its condition and its own
// effects (the hand-over effects on the chain fluents are checked apart).
struct SnapView {
    std::string condition;
    std::vector<std::string> effects;
    bool operator==(const SnapView&) const = default;
};

std::ostream& operator<<(std::ostream& os, const SnapView& s) {
    os << "{" << s.condition << " |";
    for (const auto& e : s.effects) os << " " << e;
    return os << "}";
}

class RelaxerTest : public testing::CompilerTest {
protected:
    using Nodes = std::vector<Node*>;
    using SnapViews = std::vector<SnapView>;

    std::shared_ptr<BooleanTypeBase> boolean = mf.make_boolean_type();
    std::shared_ptr<FluentImpl> c_fluent = mf.make_fluent("c", boolean, {}, {});
    std::shared_ptr<FluentImpl> d_fluent = mf.make_fluent("d", boolean, {}, {});
    std::shared_ptr<FluentImpl> e1_fluent = mf.make_fluent("e1", boolean, {}, {});
    std::shared_ptr<FluentImpl> e2_fluent = mf.make_fluent("e2", boolean, {}, {});
    std::shared_ptr<FluentImpl> level_fluent = mf.make_fluent("level", mf.make_integer_type(), {}, {});
    Node* c = ef.make_fluent_reference(c_fluent, {});
    Node* d = ef.make_fluent_reference(d_fluent, {});
    Node* e1 = ef.make_assign(ef.make_fluent_reference(e1_fluent, {}), yes());
    Node* e2 = ef.make_assign(ef.make_fluent_reference(e2_fluent, {}), no());
    Node* level = ef.make_fluent_reference(level_fluent, {});
    Node* start = ef.make_start_anchor();
    Node* end = ef.make_end_anchor();
    Node* duration = ef.make_duration_anchor();

    Node* q(int numerator, int denominator = 1) { return ef.make_rational_constant(rational(numerator) / rational(denominator)); }
    Node* at(Node* point, Node* e) { return ef.make_temporal_expression(ef.make_point_interval(point), e); }
    Node* after_start(Node* c) { return ef.make_plus(start, c); }
    Node* before_end(Node* c) { return ef.make_minus(end, c); }

    std::shared_ptr<ActionImpl> action(const std::string& name, const Nodes& expressions,
                                       const std::vector<std::shared_ptr<SimulatedEffectImpl>>& simulated = {}) {
        return mf.make_action(name, {}, false, {}, expressions, simulated);
    }
    std::shared_ptr<ProblemInstanceImpl> problem(const std::vector<std::shared_ptr<ActionImpl>>& actions,
                                                 const Nodes& expressions = {}) {
        return mf.make_problem_instance(actions, {c_fluent, d_fluent, e1_fluent, e2_fluent, level_fluent}, {}, {},
                                        {}, expressions, {}, {});
    }

    // The snaps of `a` in chain order. Checks on the way that the two tables
    // agree and that snap k hands the chain over to fluent k + 1 only.
    SnapViews snaps(const TemporallyAwareRelaxer& relaxer, const std::shared_ptr<ActionImpl>& a) {
        const auto& chain = relaxer.get_new_fluent().at(a);
        const auto& made = relaxer.get_new_action().at(a);
        const unsigned long n = made.size();
        EXPECT_EQ(chain.size(), n);
        NodeMap<unsigned long> position;
        for (unsigned long k = 1; k <= n; ++k) {
            EXPECT_EQ(chain.count(k), 1u) << k;
            Node* f = chain.at(k);
            EXPECT_EQ(text(f), "_f_" + std::to_string(k) + "_" + a->name());
            position.emplace(f, k);
        }
        SnapViews out;
        for (unsigned long k = 1; k <= n; ++k) {
            SCOPED_TRACE(made[k - 1]->name());
            EXPECT_FALSE(made[k - 1]->has_parameters());
            SnapView view;
            std::vector<bool> handed(n + 1, false);
            int conditions = 0;
            for (Node* e : made[k - 1]->expressions()) {
                if (!ef.is_temporal_expression(e)) {
                    ADD_FAILURE() << "untimed " << text(e);
                    continue;
                }
                Node* body = e->child(1);
                if (e->child(0) == ef.make_point_interval(start)) {
                    view.condition = text(body);
                    ++conditions;
                    continue;
                }
                EXPECT_EQ(e->child(0), ef.make_point_interval(end)) << text(e);
                auto p = ef.is_assign(body) ? position.find(body->child(0)) : position.end();
                if (p == position.end()) {
                    view.effects.push_back(text(body));
                    continue;
                }
                handed[p->second] = true;
                EXPECT_EQ(body->child(1), ef.make_boolean_constant(p->second == k % n + 1)) << text(body);
            }
            EXPECT_EQ(conditions, 1);
            EXPECT_EQ(std::count(handed.begin() + 1, handed.end(), true), static_cast<long>(n));
            std::sort(view.effects.begin(), view.effects.end());
            out.push_back(view);
        }
        return out;
    }

    SnapViews relax(const std::shared_ptr<ActionImpl>& a) {
        TemporallyAwareRelaxer relaxer(problem({a}));
        relaxer.get_result();
        return snaps(relaxer, a);
    }
};

// The start snap, one snap per condition group at another time, one per
// effect group; inner points placed at their offsets and end - c at D - c.
TEST_F(RelaxerTest, CutsActionsIntoChainedSnaps) {
    struct Case {
        std::string name;
        Nodes expressions;
        SnapViews expected;
    };
    Node* whole = ef.make_closed_interval(start, end);
    const std::vector<Case> cases{
        {"condition and effect at start, effect at end",
         {at(start, c), at(start, e1), at(end, e2)},
         {{"(_f_1_a and c)", {}}, {"_f_2_a", {"(e1 := true)"}}, {"_f_3_a", {"(e2 := false)"}}}},
        {"no condition at start: a bare start snap",
         {at(start, e1), at(end, e2)},
         {{"_f_1_a", {}}, {"_f_2_a", {"(e1 := true)"}}, {"_f_3_a", {"(e2 := false)"}}}},
        {"conditions at one point make one group",
         {at(end, c), at(end, d), at(end, e1)},
         {{"_f_1_a", {}}, {"(_f_2_a and (c and d))", {}}, {"_f_3_a", {"(e1 := true)"}}}},
        {"assignments at one point make one snap",
         {at(end, e1), at(end, e2)},
         {{"_f_1_a", {}}, {"_f_2_a", {"(e1 := true)", "(e2 := false)"}}}},
        {"a condition over the whole action: grouped at the start, again at the end before the end effects",
         {ef.make_temporal_expression(whole, c), at(start, d), at(end, e1)},
         {{"(_f_1_a and c and d)", {}}, {"(_f_2_a and c)", {}}, {"_f_3_a", {"(e1 := true)"}}}},
        {"nothing at all: one snap handing the chain back to itself", {}, {{"_f_1_a", {}}}},
        {"an effect over an interval is dropped; an untimed condition is one at the start",
         {ef.make_temporal_expression(whole, e1), c},
         {{"(_f_1_a and c)", {}}}},
        {"an increase is read as a condition",
         {at(end, ef.make_increase(level, num(1)))},
         {{"_f_1_a", {}}, {"(_f_2_a and (level :+= 1))", {}}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(relax(action("a", k.expressions)), k.expected);
    }
}

// The worked example in full: names of the chain fluents and snaps, the
// hand-over effects, and the tables.
TEST_F(RelaxerTest, RelaxesTheWorkedExample) {
    auto a = action("a", {at(start, c), at(start, e1), at(end, e2)});
    TemporallyAwareRelaxer relaxer(problem({a}));
    auto result = relaxer.get_result();
    EXPECT_EQ(action_names(*result), (std::vector<std::string>{"a0", "a1", "a2"}));
    EXPECT_EQ(fluent_names(*result),
              (std::vector<std::string>{"_f_1_a", "_f_2_a", "_f_3_a", "c", "d", "e1", "e2", "level"}));
    EXPECT_TRUE(result->metrics().empty());
    ASSERT_EQ(relaxer.get_new_action().size(), 1u);
    const auto& made = relaxer.get_new_action().at(a);
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[0], result->actions().at("a0"));
    std::vector<std::string> first = printed(*made[0]);
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (std::vector<std::string>{"[end] (_f_1_a := false)", "[end] (_f_2_a := true)",
                                               "[end] (_f_3_a := false)", "[start] (_f_1_a and c)"}));
    std::vector<std::string> last = printed(*made[2]);
    std::sort(last.begin(), last.end());
    EXPECT_EQ(last, (std::vector<std::string>{"[end] (_f_1_a := true)", "[end] (_f_2_a := false)",
                                              "[end] (_f_3_a := false)", "[end] (e2 := false)", "[start] _f_3_a"}));
}

// The neighbour hand-over: snap k writes only chain fluent k + 1 := true
// and chain fluent k := false; conditions, own effects, names and tables
// stay as with the full hand-over.
TEST_F(RelaxerTest, NeighbourHandOverWritesTwoChainFluents) {
    using HandOver = TemporallyAwareRelaxer::HandOver;
    struct Case {
        std::string name;
        Nodes expressions;
        std::vector<std::vector<std::string>> expected;
    };
    const std::vector<Case> cases{
        {"three snaps",
         {at(start, c), at(start, e1), at(end, e2)},
         {{"[end] (_f_1_a := false)", "[end] (_f_2_a := true)", "[start] (_f_1_a and c)"},
          {"[end] (_f_2_a := false)", "[end] (_f_3_a := true)", "[end] (e1 := true)", "[start] _f_2_a"},
          {"[end] (_f_1_a := true)", "[end] (_f_3_a := false)", "[end] (e2 := false)", "[start] _f_3_a"}}},
        {"one snap hands the chain back to itself", {}, {{"[end] (_f_1_a := true)", "[start] _f_1_a"}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto a = action("a", k.expressions);
        TemporallyAwareRelaxer full(problem({a}));
        TemporallyAwareRelaxer neighbours(problem({a}), HandOver::neighbours);
        auto result = neighbours.get_result();
        EXPECT_EQ(action_names(*result), action_names(*full.get_result()));
        EXPECT_EQ(fluent_names(*result), fluent_names(*full.get_result()));
        EXPECT_EQ(neighbours.get_new_fluent().at(a), full.get_new_fluent().at(a));
        const auto& made = neighbours.get_new_action().at(a);
        ASSERT_EQ(made.size(), k.expected.size());
        for (std::size_t i = 0; i < made.size(); ++i) {
            std::vector<std::string> texts = printed(*made[i]);
            std::sort(texts.begin(), texts.end());
            EXPECT_EQ(texts, k.expected[i]) << i;
        }
    }
}

// Snaps that need a literal holding in no state, and the snaps before them
// whose effects nothing kept reads, are left out: null in the snap table,
// their names still taken. The chain fluents all stay.
TEST_F(RelaxerTest, LeavesOutSnapsThatCanLowerNoCost) {
    using HandOver = TemporallyAwareRelaxer::HandOver;
    // Snaps: 1 (_f_1_a and c), 2 e1 at start, 3 (_f_3_a and d), 4 e2 at end.
    auto a = action("a", {at(start, c), at(start, e1), at(end, d), at(end, e2)});
    auto b = action("b", {at(start, c), at(end, e2)});
    struct Case {
        std::string name;
        std::function<bool(Node*)> never_holds;
        Nodes goals;
        std::vector<bool> kept;
        std::vector<std::string> left_out_fluents;
    };
    const std::vector<Case> cases{
        {"d never holds: the snaps up to it go", [&](Node* n) { return n == d; }, {}, {false, false, false, true},
         {"c", "d"}},
        {"a goal reads the effect of snap 2", [&](Node* n) { return n == d; }, {at(end, e1->child(0))},
         {false, true, false, true}, {"c", "d"}},
        {"a goal that reads only the other literal keeps nothing more", [&](Node* n) { return n == d; },
         {at(end, ef.make_not(e1->child(0)))}, {false, false, false, true}, {"c", "d"}},
        {"nothing is dead: everything stays", [](Node*) { return false; }, {}, {true, true, true, true}, {}},
        {"only the literal itself makes a snap dead, not its negation",
         [&](Node* n) { return n == ef.make_not(d); }, {}, {true, true, true, true}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TemporallyAwareRelaxer relaxer(problem({a, b}, k.goals), HandOver::neighbours, k.never_holds);
        auto result = relaxer.get_result();
        const auto& made = relaxer.get_new_action().at(a);
        ASSERT_EQ(made.size(), k.kept.size());
        EXPECT_EQ(relaxer.get_new_fluent().at(a).size(), k.kept.size());
        std::vector<std::string> names;
        for (std::size_t i = 0; i < made.size(); ++i) {
            EXPECT_EQ(made[i] != nullptr, k.kept[i]) << i;
            if (made[i]) names.push_back(made[i]->name());
        }
        // b keeps its snaps, named after all of a's.
        for (const auto& snap : relaxer.get_new_action().at(b)) {
            ASSERT_NE(snap, nullptr);
            names.push_back(snap->name());
        }
        EXPECT_EQ(action_names(*result), names);
        std::vector<std::string> fluents;
        for (const FluentImpl* f : relaxer.left_out_fluents()) fluents.push_back(f->name());
        std::sort(fluents.begin(), fluents.end());
        EXPECT_EQ(fluents, k.left_out_fluents);
    }
    // A literal needed only under a disjunction leaves the snap alive.
    auto either = action("either", {at(start, ef.make_or(c, d)), at(end, e2)});
    TemporallyAwareRelaxer relaxer(problem({either}), HandOver::neighbours, [&](Node* n) { return n == c; });
    relaxer.get_result();
    for (const auto& snap : relaxer.get_new_action().at(either)) EXPECT_NE(snap, nullptr);

    // The fluents of the kept snaps of an action with a snap left out count
    // too: the chain makes them useful together.
    auto late = action("late", {at(start, d), at(end, c), at(end, e2)});
    TemporallyAwareRelaxer with_late(problem({late}), HandOver::neighbours, [&](Node* n) { return n == d; });
    with_late.get_result();
    const auto& made = with_late.get_new_action().at(late);
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[0], nullptr);
    EXPECT_NE(made[1], nullptr);
    std::vector<std::string> fluents;
    for (const FluentImpl* f : with_late.left_out_fluents()) fluents.push_back(f->name());
    std::sort(fluents.begin(), fluents.end());
    EXPECT_EQ(fluents, (std::vector<std::string>{"c", "d"}));
}

// When the caller never starts an action with a snap left out, its snaps
// from the first dead one on go as well, and an action that keeps no snap
// has no chain fluents. The snaps before the first dead one are judged as
// before, and an action that keeps one of them keeps its whole chain.
TEST_F(RelaxerTest, LeavesOutMoreOfActionsThatNeverRun) {
    using HandOver = TemporallyAwareRelaxer::HandOver;
    using LeftOutActions = TemporallyAwareRelaxer::LeftOutActions;
    // Snaps: 1 (_f_1_a and c), 2 e1 at start, 3 (_f_3_a and d), 4 e2 at end.
    auto a = action("a", {at(start, c), at(start, e1), at(end, d), at(end, e2)});
    // Snaps: 1 (_f_1_late and d), 2 (_f_2_late and c), 3 e2 at end.
    auto late = action("late", {at(start, d), at(end, c), at(end, e2)});
    auto b = action("b", {at(start, c), at(end, e2)});
    auto d_never = [&](Node* n) { return n == d; };
    struct Case {
        std::string name;
        Nodes goals;
        LeftOutActions left_out_actions;
        std::vector<bool> kept;
        bool a_has_chain;
    };
    const std::vector<Case> cases{
        {"may run: the snaps after the last dead one stay", {}, LeftOutActions::may_run, {false, false, false, true},
         true},
        {"never runs: nothing of a stays", {}, LeftOutActions::never_run, {false, false, false, false}, false},
        {"never runs, a goal reads the effect of snap 2", {at(end, e1->child(0))}, LeftOutActions::never_run,
         {false, true, false, false}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TemporallyAwareRelaxer relaxer(problem({a, b, late}, k.goals), HandOver::neighbours, d_never,
                                       k.left_out_actions);
        auto result = relaxer.get_result();
        const auto& made = relaxer.get_new_action().at(a);
        ASSERT_EQ(made.size(), k.kept.size());
        std::vector<std::string> names;
        for (std::size_t i = 0; i < made.size(); ++i) {
            EXPECT_EQ(made[i] != nullptr, k.kept[i]) << i;
            if (made[i]) names.push_back(made[i]->name());
        }
        // late's middle and end snaps come after its dead start: they go
        // with its start when it never runs.
        const auto& late_made = relaxer.get_new_action().at(late);
        ASSERT_EQ(late_made.size(), 3u);
        const bool late_kept = k.left_out_actions == LeftOutActions::may_run;
        EXPECT_EQ(late_made[0], nullptr);
        for (std::size_t i = 1; i < 3; ++i) {
            EXPECT_EQ(late_made[i] != nullptr, late_kept) << i;
            if (late_made[i]) names.push_back(late_made[i]->name());
        }
        // b keeps everything, and its names come after all of a's and
        // before late's, as in the whole relaxation.
        for (const auto& snap : relaxer.get_new_action().at(b)) {
            ASSERT_NE(snap, nullptr);
            names.push_back(snap->name());
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(action_names(*result), names);
        EXPECT_EQ(relaxer.get_new_fluent().count(a), k.a_has_chain ? 1u : 0u);
        EXPECT_EQ(relaxer.get_new_fluent().count(late), late_kept ? 1u : 0u);
        EXPECT_EQ(relaxer.get_new_fluent().at(b).size(), 2u);
        if (k.a_has_chain) {
            EXPECT_EQ(relaxer.get_new_fluent().at(a).size(), 4u);
        }
        if (made[1]) {
            // A kept snap's condition and hand-over are those of the whole
            // relaxation.
            std::vector<std::string> texts = printed(*made[1]);
            std::sort(texts.begin(), texts.end());
            EXPECT_EQ(texts, (std::vector<std::string>{"[end] (_f_2_a := false)", "[end] (_f_3_a := true)",
                                                       "[end] (e1 := true)", "[start] _f_2_a"}));
        }
        std::vector<std::string> chain_fluents;
        for (const std::string& name : fluent_names(*result)) {
            if (name.rfind("_f_", 0) == 0) chain_fluents.push_back(name);
        }
        EXPECT_EQ(chain_fluents.size(), 2u + (k.a_has_chain ? 4u : 0u) + (late_kept ? 3u : 0u));
        std::vector<std::string> fluents;
        for (const FluentImpl* f : relaxer.left_out_fluents()) fluents.push_back(f->name());
        std::sort(fluents.begin(), fluents.end());
        EXPECT_EQ(fluents, (std::vector<std::string>{"c", "d"}));
    }
}

// D: the midpoint of the duration range when inner points lie on both
// sides, else one past the latest inner point; end - c sits at D - c, and
// negative times come before the start.
TEST_F(RelaxerTest, PlacesEndAnchoredPointsAtTheAssumedDuration) {
    struct Case {
        std::string name;
        Nodes extra;
        SnapViews expected;
    };
    Node* late_start = at(after_start(num(5)), e1);
    Node* early_end = at(before_end(num(1)), e2);
    const SnapViews start_first{{"_f_1_a", {}}, {"_f_2_a", {"(e1 := true)"}}, {"_f_3_a", {"(e2 := false)"}}};
    const SnapViews end_first{{"_f_1_a", {}}, {"_f_2_a", {"(e2 := false)"}}, {"_f_3_a", {"(e1 := true)"}}};
    const std::vector<Case> cases{
        // D = 7: end - 1 at 6, after start + 5.
        {"range [4, 10]", {ef.make_ge(duration, num(4)), ef.make_le(duration, num(10))}, start_first},
        // D = 5: end - 1 at 4, before start + 5.
        {"only a lower bound 4", {ef.make_ge(duration, num(4))}, end_first},
        // D = 4.
        {"fixed duration 4", {ef.make_assign(duration, num(4))}, end_first},
        // D = 1: end - 1 at 0, with the start.
        {"range [0, 2]", {ef.make_and(ef.make_ge(duration, num(0)), ef.make_le(duration, num(2)))}, end_first},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Nodes expressions{late_start, early_end};
        expressions.insert(expressions.end(), k.extra.begin(), k.extra.end());
        EXPECT_EQ(relax(action("a", expressions)), k.expected);
    }

    // D = 1 puts end - 5 at -4: after the start snap, before all else.
    EXPECT_EQ(relax(action("b", {at(after_start(num(1)), e1), at(before_end(num(5)), e2),
                                 ef.make_le(duration, num(2))})),
              (SnapViews{{"_f_1_b", {}}, {"_f_2_b", {"(e2 := false)"}}, {"_f_3_b", {"(e1 := true)"}}}));
}

// With inner points on one side only, the duration constraints are never
// read, so one the bounds cannot read does no harm; with both sides a
// length read from a fluent puts each start + c before each end - c (the
// planner orders them at each step's own length).
TEST_F(RelaxerTest, ReadsDurationConstraintsOnlyWithInnerPointsOnBothSides) {
    // Read in the state, the length also makes the start ask for a level
    // that gives one.
    Node* unreadable = at(start, ef.make_le(duration, level));
    // D = 4: start + 3 at 3, end at 4.
    EXPECT_EQ(relax(action("a", {at(after_start(num(3)), e1), at(end, e2), unreadable})),
              (SnapViews{{"(_f_1_a and (level >= 0))", {}}, {"_f_2_a", {"(e1 := true)"}}, {"_f_3_a", {"(e2 := false)"}}}));
    // D = 3: end - 2 at 1, end at 3.
    EXPECT_EQ(relax(action("b", {at(before_end(num(2)), e1), at(end, e2), unreadable})),
              (SnapViews{{"(_f_1_b and (level >= 0))", {}}, {"_f_2_b", {"(e1 := true)"}}, {"_f_3_b", {"(e2 := false)"}}}));

    // D = 3 + 2 + 1: start + 3 at 3, end - 2 at 4.
    EXPECT_EQ(relax(action("g", {at(before_end(num(2)), e2), at(after_start(num(3)), e1), unreadable})),
              (SnapViews{{"(_f_1_g and (level >= 0))", {}}, {"_f_2_g", {"(e1 := true)"}}, {"_f_3_g", {"(e2 := false)"}}}));

    // A short length brings the effect at end - 2 ahead of the condition at
    // start + 3: that condition holds in the relaxation, which keeps its
    // snap. The condition at end - 1, after every start + c, stays; so does
    // one after the start when no effect comes before the end.
    EXPECT_EQ(relax(action("h", {at(before_end(num(2)), e2), at(after_start(num(3)), c), at(before_end(num(1)), d),
                                 unreadable})),
              (SnapViews{{"(_f_1_h and (level >= 0))", {}}, {"_f_2_h", {}}, {"_f_3_h", {"(e2 := false)"}}, {"(_f_4_h and d)", {}}}));
    EXPECT_EQ(relax(action("k", {at(end, e2), at(after_start(num(3)), c), at(before_end(num(1)), d), unreadable})),
              (SnapViews{{"(_f_1_k and (level >= 0))", {}}, {"(_f_2_k and c)", {}}, {"(_f_3_k and d)", {}}, {"_f_4_k", {"(e2 := false)"}}}));
}

// Where the state gives the length, the start asks that the value bounding
// it above is no negative number, the only states where the planner opens
// the action; a lower bound alone, or a fixed length, asks nothing.
TEST_F(RelaxerTest, AsksForALengthTheStateGives) {
    const struct {
        const char* name;
        std::vector<Node*> constraints;
        std::string start;
    } cases[] = {
        {"la", {at(start, ef.make_assign(duration, level))}, "(_f_1_la and (level >= 0))"},
        {"lb", {at(start, ef.make_equals(duration, level))}, "(_f_1_lb and (level >= 0))"},
        {"lc", {at(start, ef.make_and(ef.make_ge(duration, num(2)), ef.make_lt(duration, level)))},
         "(_f_1_lc and (level >= 0))"},
        {"ld", {at(start, ef.make_ge(duration, level))}, "_f_1_ld"},
        {"le", {at(start, ef.make_assign(duration, num(2)))}, "_f_1_le"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Node*> expressions = c.constraints;
        expressions.push_back(at(end, e1));
        EXPECT_EQ(relax(action(c.name, expressions)),
                  (SnapViews{{c.start, {}}, {std::string("_f_2_") + c.name, {"(e1 := true)"}}}));
    }
}

// The lower end of an interval open there is checked epsilon later; the
// upper end never moves. A point at start + 1/200 tells the two apart.
TEST_F(RelaxerTest, ShiftsOpenLowerEndsByThePlanEpsilon) {
    Node* probe = at(after_start(q(1, 200)), d);
    struct Case {
        std::string name;
        Node* interval;
        std::string epsilon;
        SnapViews expected;
    };
    const std::vector<Case> cases{
        {"left-open, epsilon 1/100", ef.make_left_open_interval(start, end), "0.01",
         {{"_f_1_a", {}}, {"(_f_2_a and d)", {}}, {"(_f_3_a and c)", {}}, {"(_f_4_a and c)", {}}}},
        {"open, epsilon 1/100", ef.make_open_interval(start, end), "0.01",
         {{"_f_1_a", {}}, {"(_f_2_a and d)", {}}, {"(_f_3_a and c)", {}}, {"(_f_4_a and c)", {}}}},
        {"left-open, epsilon 1/1000", ef.make_left_open_interval(start, end), "0.001",
         {{"_f_1_a", {}}, {"(_f_2_a and c)", {}}, {"(_f_3_a and d)", {}}, {"(_f_4_a and c)", {}}}},
        {"right-open stays at the start", ef.make_right_open_interval(start, end), "0.01",
         {{"(_f_1_a and c)", {}}, {"(_f_2_a and d)", {}}, {"(_f_3_a and c)", {}}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        env.get_configuration().set_value("plan-epsilon", k.epsilon);
        EXPECT_EQ(relax(action("a", {ef.make_temporal_expression(k.interval, c), probe})), k.expected);
    }
}

// A simulated effect is one snap whose effects only mark its fluents as
// changed.
TEST_F(RelaxerTest, MarksTheFluentsOfSimulatedEffects) {
    Node* e1_ref = e1->child(0);
    Node* e2_ref = e2->child(0);
    auto both = std::make_shared<SimulatedEffectImpl>(ef.make_point_interval(end), Nodes{e1_ref, e2_ref},
                                                      SimulatedEffectImpl::Function());
    auto none = std::make_shared<SimulatedEffectImpl>(ef.make_point_interval(start), Nodes{},
                                                      SimulatedEffectImpl::Function());
    EXPECT_EQ(relax(action("a", {}, {both})),
              (SnapViews{{"_f_1_a", {}}, {"_f_2_a", {"(e1 := e1)", "(e2 := e2)"}}}));
    EXPECT_EQ(relax(action("b", {}, {none})), (SnapViews{{"_f_1_b", {}}, {"_f_2_b", {}}}));
}

// Timed effects become actions of their own; assignments at the start or
// at time 0 stay initial values; goals stay.
TEST_F(RelaxerTest, TurnsTimedEffectsIntoActions) {
    Node* initial = at(start, e1);
    Node* at_zero = at(num(0), ef.make_assign(d, yes()));
    Node* at_zero_rational = at(q(0), ef.make_assign(c, yes()));
    Node* timed = at(num(5), e2);
    Node* later = at(q(15, 2), ef.make_assign(c, no()));
    Node* goal = at(end, d);
    auto a = action("a", {});
    TemporallyAwareRelaxer relaxer(problem({a}, {initial, at_zero, at_zero_rational, timed, later, goal}));
    auto result = relaxer.get_result();
    EXPECT_EQ(action_names(*result), (std::vector<std::string>{"_action_til_0", "_action_til_1", "a0"}));
    EXPECT_EQ(printed(*result->actions().at("_action_til_0")), (std::vector<std::string>{"[end] (e2 := false)"}));
    EXPECT_EQ(printed(*result->actions().at("_action_til_1")), (std::vector<std::string>{"[end] (c := false)"}));
    EXPECT_EQ(std::vector<Node*>(result->expressions().begin(), result->expressions().end()),
              (Nodes{initial, at_zero, at_zero_rational, goal}));
    EXPECT_EQ(relaxer.get_new_action().size(), 1u);
    EXPECT_EQ(relaxer.get_new_fluent().size(), 1u);
}

// Snap names: the counter is shared by all actions and rises only on a
// clash with a name it handed out before.
TEST_F(RelaxerTest, NamesSnapsWithOneCounter) {
    auto load = action("load", {at(start, e1), at(end, e2)});
    auto unload = action("unload", {at(end, e2)});
    TemporallyAwareRelaxer relaxer(problem({load, unload}));
    auto result = relaxer.get_result();
    EXPECT_EQ(action_names(*result), (std::vector<std::string>{"load0", "load1", "load2", "unload2", "unload3"}));

    TemporallyAwareRelaxer fresh(problem({}));
    EXPECT_EQ(fresh.get_action_fresh_name(load), "load0");
    EXPECT_EQ(fresh.get_action_fresh_name(unload), "unload0");
    EXPECT_EQ(fresh.get_action_fresh_name(load), "load1");
    EXPECT_EQ(fresh.get_action_fresh_name(unload), "unload1");
}

TEST_F(RelaxerTest, RefusesWhatItCannotRead) {
    auto nested = mf.make_user_type("robot");
    nested->add_fluent(mf.make_fluent("charged", boolean, {"robot"}, {}));
    auto flat_type = mf.make_user_type("place");
    auto unflat = mf.make_problem_instance({}, {}, {}, {}, {flat_type, nested}, {}, {}, {});
    TemporallyAwareRelaxer refused(unflat);
    EXPECT_EQ(error_text([&] { refused.get_result(); }),
              "InternalError: This phase can be only applied to flattened models!");

    // start - 1 is no time point.
    TemporallyAwareRelaxer bad_point(problem({action("a", {at(ef.make_minus(start, num(1)), e1)})}));
    EXPECT_EQ(error_text([&] { bad_point.get_result(); }),
              "InternalError: Unsupported time: " + text(ef.make_minus(start, num(1))) + " (a time is a number, or start plus a number, or end minus a number)");
}

TEST_F(RelaxerTest, MapsNoPlan) {
    TemporallyAwareRelaxer relaxer(problem({action("a", {})}));
    relaxer.get_result();
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    EXPECT_EQ(error_text([&] { relaxer.map_back(plan); }), "InternalError: Map back not implemented!");
    EXPECT_EQ(error_text([&] { relaxer.map_back(nullptr, nullptr, {}); }), "InternalError: Map back not implemented!");
    EXPECT_EQ(error_text([&] { relaxer.map_forward(nullptr, nullptr, {}); }),
              "InternalError: Map forward not implemented!");
    EXPECT_EQ(error_text([&] { relaxer.map_forward(plan); }), "InternalError: Not supported!");
}

}  // namespace
}  // namespace velko::model
