#include "plans/temporal_network.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace velko {
namespace {

using Ev = std::pair<int, std::uint64_t>;

Ev ev(int n) { return {n, 0}; }

template <typename Number>
Number num(long n, long d = 1) {
    if constexpr (std::is_same_v<Number, rational>) {
        return rational(integer(n), integer(d));
    } else {
        return static_cast<double>(n) / static_cast<double>(d);
    }
}

template <typename Number>
class TemporalNetworkTest : public ::testing::Test {
protected:
    using Net = TemporalNetwork<Ev, Number>;

    std::shared_ptr<Net> fresh(const rational& eps = rational(1)) { return Net::make(eps); }

    Number time(const std::shared_ptr<Net>& net, int e) { return net->get_min_makespan_solution_value(interp, ev(e)); }

    TNInterpreter<Ev> interp;
};

using NumberTypes = ::testing::Types<double, rational>;
TYPED_TEST_SUITE(TemporalNetworkTest, NumberTypes);

TYPED_TEST(TemporalNetworkTest, EmptyNetworkIsConsistentAndGrowsOnQuery) {
    auto net = this->fresh();
    EXPECT_TRUE(net->consistent);
    EXPECT_TRUE(net->get_min_makespan_solution(this->interp).empty());
    EXPECT_TRUE(net->get_min_makespan_aggregate_solution(this->interp).empty());
    EXPECT_EQ(net->get_min_makespan(), num<TypeParam>(0));

    EXPECT_EQ(this->time(net, 7), num<TypeParam>(0));
    EXPECT_EQ(this->interp.get_id(ev(7)), 0u);
    auto solution = net->get_min_makespan_solution(this->interp);
    ASSERT_EQ(solution.size(), 1u);
    EXPECT_EQ(solution.at(ev(7)), num<TypeParam>(0));
}

// A rational network tolerates nothing; a double one a hundredth of the
// epsilon, never more than 1/10^7, whatever the epsilon.
TYPED_TEST(TemporalNetworkTest, EpsilonAndToleranceAreKeptExactly) {
    auto net = this->fresh(rational(integer(1), integer(3)));
    auto small = this->fresh(rational(integer(1), integer(300000000)));
    auto large = this->fresh(rational(80));
    if constexpr (std::is_same_v<TypeParam, rational>) {
        EXPECT_EQ(net->epsilon, rational(integer(1), integer(3)));
        EXPECT_EQ(net->tolerance, rational(0));
        EXPECT_EQ(small->tolerance, rational(0));
        EXPECT_EQ(large->tolerance, rational(0));
    } else {
        EXPECT_EQ(net->epsilon, 1.0 / 3.0);
        EXPECT_EQ(net->tolerance, static_cast<double>(rational(integer(1), integer(10000000))));
        EXPECT_EQ(small->tolerance, static_cast<double>(rational(integer(1), integer(30000000000))));
        EXPECT_EQ(large->tolerance, static_cast<double>(rational(integer(1), integer(10000000))));
    }
}

// However large the epsilon, a duration shorter than a hundredth of it
// still holds: the end comes after the start by all of it.
TYPED_TEST(TemporalNetworkTest, ALargeEpsilonLeavesNoConstraintUnmet) {
    auto net = this->fresh(rational(80));
    net->add_le(this->interp, ev(1), ev(2), num<TypeParam>(-3, 4));
    EXPECT_TRUE(net->consistent);
    EXPECT_EQ(this->time(net, 2), num<TypeParam>(3, 4));
    net->add_le(this->interp, ev(2), ev(1), num<TypeParam>(1, 2));
    EXPECT_FALSE(net->consistent);
}

TYPED_TEST(TemporalNetworkTest, NegativeBoundPushesTargetThenOppositeBoundContradicts) {
    auto net = this->fresh();
    net->add_le(this->interp, ev(1), ev(2), num<TypeParam>(-5));
    ASSERT_TRUE(net->consistent);
    EXPECT_EQ(this->time(net, 1), num<TypeParam>(0));
    EXPECT_EQ(this->time(net, 2), num<TypeParam>(5));
    EXPECT_EQ(net->get_min_makespan(), num<TypeParam>(5));

    net->add_le(this->interp, ev(2), ev(1), num<TypeParam>(4));
    EXPECT_FALSE(net->consistent);

    // Once inconsistent: ids still assigned, nothing recorded, every query refuses.
    auto heads = net->heads();
    net->add_le(this->interp, ev(3), ev(1), num<TypeParam>(-1));
    EXPECT_EQ(this->interp.get_id(ev(3)), 2u);
    EXPECT_EQ(net->heads().size(), heads.size());
    EXPECT_EQ(net->heads().count(2), 0u);

    auto expect_unsat = [](auto&& query) {
        try {
            query();
            ADD_FAILURE() << "no error raised";
        } catch (const TemporalNetworkIsUnsat& e) {
            EXPECT_STREQ(e.what(), "TemporalNetworkIsUnsat: ");
        }
    };
    expect_unsat([&] { net->get_min_makespan_solution(this->interp); });
    expect_unsat([&] { net->get_min_makespan_solution_value(this->interp, ev(1)); });
    expect_unsat([&] { net->get_min_makespan_aggregate_solution(this->interp); });
    expect_unsat([&] { net->get_min_makespan(); });

    // A child of an inconsistent network is inconsistent too.
    EXPECT_FALSE(TestFixture::Net::make(net)->consistent);
}

TYPED_TEST(TemporalNetworkTest, PositiveBoundMovesNothing) {
    auto net = this->fresh();
    net->add_le(this->interp, ev(1), ev(2), num<TypeParam>(5));
    EXPECT_TRUE(net->consistent);
    EXPECT_EQ(this->time(net, 1), num<TypeParam>(0));
    EXPECT_EQ(this->time(net, 2), num<TypeParam>(0));
}

TYPED_TEST(TemporalNetworkTest, OnlyTighterBoundsAreRecorded) {
    auto net = this->fresh();
    net->add_le(this->interp, ev(1), ev(2), num<TypeParam>(-3));
    const std::uint32_t a = this->interp.get_id(ev(1));
    const std::uint32_t b = this->interp.get_id(ev(2));
    auto head = net->heads().at(a);

    // Equal and looser bounds leave the list and the times alone.
    net->add_le(this->interp, ev(1), ev(2), num<TypeParam>(-3));
    net->add_le(this->interp, ev(1), ev(2), num<TypeParam>(-1));
    EXPECT_EQ(net->heads().at(a), head);
    EXPECT_EQ(this->time(net, 2), num<TypeParam>(3));

    net->add_le(this->interp, ev(1), ev(2), num<TypeParam>(-4));
    auto new_head = net->heads().at(a);
    ASSERT_NE(new_head, head);
    EXPECT_EQ(new_head->target, b);
    EXPECT_EQ(new_head->bound().value, num<TypeParam>(-4));
    EXPECT_FALSE(new_head->bound().strict);
    EXPECT_EQ(new_head->next, head);  // the looser node stays, unchanged, below
    EXPECT_EQ(head->bound().value, num<TypeParam>(-3));
    EXPECT_EQ(this->time(net, 2), num<TypeParam>(4));

    // Strictness breaks ties between equal values only.
    EXPECT_TRUE(net->add_constraint(a, b, Bound<TypeParam>{num<TypeParam>(-4), true}));
    EXPECT_FALSE(net->add_constraint(a, b, Bound<TypeParam>{num<TypeParam>(-4), true}));
    EXPECT_FALSE(net->add_constraint(a, b, Bound<TypeParam>{num<TypeParam>(-4), false}));
}

TYPED_TEST(TemporalNetworkTest, SelfLoopsAndTheTolerance) {
    // Epsilon 1 gives a double network a tolerance of 1/10^7, a rational
    // one none.
    constexpr bool exact = std::is_same_v<TypeParam, rational>;
    struct Case {
        long n, d;
        bool consistent;
    };
    const std::vector<Case> cases = {
        {-1, 1, false},        {-1, 50, false},         {-1, 200, false}, {-1, 100, false},
        {-1, 20000000, !exact}, {-1, 10000000, !exact}, {0, 1, true},     {3, 1, true},
    };
    for (const Case& c : cases) {
        auto net = this->fresh();
        net->add_le(this->interp, ev(1), ev(1), num<TypeParam>(c.n, c.d));
        EXPECT_EQ(net->consistent, c.consistent) << c.n << "/" << c.d;
        if (c.consistent) {
            EXPECT_EQ(this->time(net, 1), num<TypeParam>(0)) << c.n << "/" << c.d;
        }
    }

    // A two-node cycle shorter than a double network's tolerance goes
    // undetected there; a rational network sees it.
    auto net = this->fresh();
    net->add_le(this->interp, ev(1), ev(2), num<TypeParam>(0));
    net->add_le(this->interp, ev(2), ev(1), num<TypeParam>(-1, 20000000));
    EXPECT_EQ(net->consistent, !exact);
    if (!exact) {
        EXPECT_EQ(this->time(net, 1), num<TypeParam>(0));
        EXPECT_EQ(this->time(net, 2), num<TypeParam>(0));
    }
}

TYPED_TEST(TemporalNetworkTest, InconsistentChildLeavesParentUntouched) {
    auto parent = this->fresh();
    parent->add_le(this->interp, ev(1), ev(2), num<TypeParam>(-2));
    parent->add_le(this->interp, ev(2), ev(3), num<TypeParam>(-3));
    const auto distances = parent->times();
    const auto heads = parent->heads();

    auto child = TestFixture::Net::make(parent);
    // The child shares the parent's lists instead of copying them.
    EXPECT_EQ(child->heads(), heads);
    child->add_le(this->interp, ev(3), ev(4), num<TypeParam>(-1));
    child->add_le(this->interp, ev(3), ev(1), num<TypeParam>(4));
    EXPECT_FALSE(child->consistent);

    EXPECT_TRUE(parent->consistent);
    EXPECT_EQ(parent->times(), distances);
    EXPECT_EQ(parent->heads(), heads);
    const auto* n = parent->heads().at(this->interp.get_id(ev(2))).get();
    EXPECT_EQ(n->target, this->interp.get_id(ev(3)));
    EXPECT_EQ(n->next, nullptr);
    EXPECT_EQ(this->time(parent, 3), num<TypeParam>(5));

    // A consistent child can be dropped before its parent and the reverse.
    auto other = TestFixture::Net::make(parent);
    other->add_le(this->interp, ev(1), ev(3), num<TypeParam>(-7));
    EXPECT_EQ(this->time(other, 3), num<TypeParam>(7));
    parent.reset();
    EXPECT_EQ(this->time(other, 2), num<TypeParam>(2));
}

// Folding a network's own nodes into its shared table changes nothing a
// reader sees, neither in it nor in the children made before or after.
TYPED_TEST(TemporalNetworkTest, SharingTheTableChangesNoTimeAndNoList) {
    auto net = this->fresh();
    net->add_le(this->interp, ev(1), ev(2), num<TypeParam>(-2));
    net->add_le(this->interp, ev(2), ev(3), num<TypeParam>(-3));
    auto earlier = TestFixture::Net::make(net);
    earlier->add_le(this->interp, ev(3), ev(4), num<TypeParam>(-1));
    const auto times = net->times();
    const auto heads = net->heads();
    const auto earlier_times = earlier->times();
    net->share();
    EXPECT_EQ(net->times(), times);
    EXPECT_EQ(net->heads(), heads);
    EXPECT_EQ(net->size(), 3u);
    EXPECT_EQ(earlier->times(), earlier_times);

    auto later = TestFixture::Net::make(net);
    later->add_le(this->interp, ev(1), ev(3), num<TypeParam>(-7));
    EXPECT_EQ(this->time(later, 3), num<TypeParam>(7));
    EXPECT_EQ(this->time(net, 3), num<TypeParam>(5));
    EXPECT_EQ(this->time(earlier, 4), num<TypeParam>(6));
    later->share();
    EXPECT_EQ(this->time(later, 3), num<TypeParam>(7));
    EXPECT_EQ(later->size(), 3u);
    EXPECT_EQ(net->times(), times);

    // A long line of children folds on its own now and then; every parent
    // kept keeps its own times.
    std::vector<std::shared_ptr<typename TestFixture::Net>> line = {this->fresh()};
    for (int i = 1; i <= 200; ++i) {
        line.push_back(TestFixture::Net::make(line.back()));
        line.back()->add_le(this->interp, ev(0), ev(i), num<TypeParam>(-i));
        line.back()->add_le(this->interp, ev(i - 1), ev(i), num<TypeParam>(-2));
    }
    for (int i = 1; i <= 200; i += 13) {
        EXPECT_EQ(line[static_cast<std::size_t>(i)]->size(), static_cast<std::size_t>(i) + 1);
        EXPECT_EQ(this->time(line[static_cast<std::size_t>(i)], i), num<TypeParam>(2 * i)) << i;
        EXPECT_EQ(this->time(line.back(), i), num<TypeParam>(2 * i)) << i;
    }
}

TYPED_TEST(TemporalNetworkTest, AggregateGroupsEqualTimesInOrderOfFirstAppearance) {
    auto net = this->fresh();
    net->add_le(this->interp, ev(10), ev(30), num<TypeParam>(-2));
    net->add_le(this->interp, ev(20), ev(40), num<TypeParam>(-2));
    net->add_le(this->interp, ev(40), ev(50), num<TypeParam>(-1));
    auto groups = net->get_min_makespan_aggregate_solution(this->interp);
    ASSERT_EQ(groups.size(), 3u);
    auto it = groups.begin();
    EXPECT_EQ(it->first, num<TypeParam>(0));
    EXPECT_EQ(it->second, (std::vector<Ev>{ev(10), ev(20)}));
    ++it;
    EXPECT_EQ(it->first, num<TypeParam>(2));
    EXPECT_EQ(it->second, (std::vector<Ev>{ev(30), ev(40)}));
    ++it;
    EXPECT_EQ(it->first, num<TypeParam>(3));
    EXPECT_EQ(it->second, (std::vector<Ev>{ev(50)}));
    EXPECT_EQ(net->get_min_makespan(), num<TypeParam>(3));
}

// The least non-negative solution by plain Bellman-Ford, as the reference
// for random networks: no value when there is a negative cycle.
std::optional<std::vector<long>> reference_times(int nodes, const std::vector<std::tuple<int, int, long>>& edges) {
    std::vector<long> t(nodes, 0);
    for (int round = 0; round <= nodes; ++round) {
        bool changed = false;
        for (auto [a, b, k] : edges) {
            if (t[a] - k > t[b]) {
                t[b] = t[a] - k;
                changed = true;
            }
        }
        if (!changed) {
            return t;
        }
    }
    return std::nullopt;
}

TYPED_TEST(TemporalNetworkTest, IncrementalTimesMatchTheLeastSolution) {
    std::mt19937 rng(12345);
    for (int trial = 0; trial < 60; ++trial) {
        const int nodes = 2 + static_cast<int>(rng() % 7);
        TNInterpreter<Ev> interp;
        for (int i = 0; i < nodes; ++i) {
            interp.get_id(ev(i));
        }
        auto net = TestFixture::Net::make(rational(integer(1), integer(1000)));
        std::vector<std::tuple<int, int, long>> edges;
        for (int step = 0; step < 12; ++step) {
            const int a = static_cast<int>(rng() % nodes);
            const int b = static_cast<int>(rng() % nodes);
            const long k = static_cast<long>(rng() % 13) - 8;
            // Grow through children, as the search does: each step a child.
            net = TestFixture::Net::make(net);
            net->add_le(interp, ev(a), ev(b), num<TypeParam>(k));
            edges.emplace_back(a, b, k);
            auto expected = reference_times(nodes, edges);
            ASSERT_EQ(net->consistent, expected.has_value()) << "trial " << trial << " step " << step;
            if (!expected) {
                break;
            }
            for (int i = 0; i < nodes; ++i) {
                if (net->times().count(interp.get_id(ev(i))) == 0) {
                    ASSERT_EQ((*expected)[i], 0);
                    continue;
                }
                ASSERT_EQ(net->times().at(interp.get_id(ev(i))), num<TypeParam>((*expected)[i]))
                    << "trial " << trial << " step " << step << " node " << i;
            }
        }
    }
}

// The tentative test must answer as a child given the constraint would, and
// leave the network exactly as it was: bounds that are not tighter, nodes the
// network lacks, self loops and cycles through the probed constraint.
TYPED_TEST(TemporalNetworkTest, ConsistentWithAnswersAsAChildAndChangesNothing) {
    std::mt19937 rng(777);
    for (int trial = 0; trial < 60; ++trial) {
        const int nodes = 2 + static_cast<int>(rng() % 6);
        TNInterpreter<Ev> interp;
        auto net = TestFixture::Net::make(rational(integer(1), integer(1000)));
        for (int step = 0; step < 12 && net->consistent; ++step) {
            for (int probe = 0; probe < 4; ++probe) {
                // One node beyond the network's, so probes may name a new one.
                const int a = static_cast<int>(rng() % (nodes + 1));
                const int b = static_cast<int>(rng() % (nodes + 1));
                const long k = static_cast<long>(rng() % 13) - 8;
                const auto distances_before = net->times();
                const auto neighbors_before = net->heads();
                auto child = TestFixture::Net::make(net);
                child->add_le(interp, ev(a), ev(b), num<TypeParam>(k));
                EXPECT_EQ(net->consistent_with(interp, ev(a), ev(b), num<TypeParam>(k)), child->consistent)
                    << "trial " << trial << " step " << step << " probe " << probe;
                EXPECT_TRUE(net->times() == distances_before) << "trial " << trial << " step " << step;
                EXPECT_TRUE(net->heads() == neighbors_before) << "trial " << trial << " step " << step;
            }
            const int a = static_cast<int>(rng() % nodes);
            const int b = static_cast<int>(rng() % nodes);
            net = TestFixture::Net::make(net);
            net->add_le(interp, ev(a), ev(b), num<TypeParam>(static_cast<long>(rng() % 13) - 8));
        }
        if (!net->consistent) {
            EXPECT_FALSE(net->consistent_with(interp, ev(0), ev(1), num<TypeParam>(5)));
        }
    }
}

// Bounds implied by chains of constraints, with negative ones among them,
// the same in a child over a shared table; none from a node the network
// does not hold, and none to a node no chain reaches.
TYPED_TEST(TemporalNetworkTest, ImpliedBoundsFollowChainsOfConstraints) {
    using N = TypeParam;
    auto net = this->fresh();
    // 1 at least 2 after 0, 2 at most 5 after 1, 2 at least 1 after 0 and
    // 3 at 4 after 0 exactly.
    net->add_le(this->interp, ev(0), ev(1), num<N>(-2));
    net->add_le(this->interp, ev(2), ev(1), num<N>(5));
    net->add_le(this->interp, ev(0), ev(2), num<N>(-1));
    net->add_le(this->interp, ev(0), ev(3), num<N>(-4));
    net->add_le(this->interp, ev(3), ev(0), num<N>(4));
    auto id = [this](int e) { return this->interp.get_id(ev(e)); };
    net->share();
    auto child = TemporalNetwork<Ev, N>::make(net);
    for (const auto& network : {net, child}) {
        const auto from0 = network->implied_bounds(id(0));
        EXPECT_EQ(from0.at(id(0)), num<N>(0));
        EXPECT_EQ(from0.at(id(1)), num<N>(-2));
        EXPECT_EQ(from0.at(id(2)), num<N>(-1));
        EXPECT_EQ(from0.at(id(3)), num<N>(-4));
        const auto from2 = network->implied_bounds(id(2));
        EXPECT_EQ(from2.at(id(1)), num<N>(5));
        EXPECT_EQ(from2.count(id(0)), 0u);
        const auto from3 = network->implied_bounds(id(3));
        EXPECT_EQ(from3.at(id(1)), num<N>(2));
        EXPECT_EQ(from3.at(id(2)), num<N>(3));
    }
    EXPECT_TRUE(net->implied_bounds(id(9)).empty());
}

TYPED_TEST(TemporalNetworkTest, LongConstraintListIsFreedWithoutDeepRecursion) {
    auto net = this->fresh();
    // Each bound is tighter than the last, so each becomes a new head.
    for (long i = 1; i <= 100000; ++i) {
        net->add_le(this->interp, ev(1), ev(2), num<TypeParam>(-i));
    }
    EXPECT_EQ(this->time(net, 2), num<TypeParam>(100000));
    net.reset();
}

TEST(TNInterpreterTest, IdsAreDenseAndUnknownIdsAreRefused) {
    TNInterpreter<Ev> interp;
    EXPECT_EQ(interp.get_id(ev(5)), 0u);
    EXPECT_EQ(interp.get_id({5, 1}), 1u);
    EXPECT_EQ(interp.get_id(ev(5)), 0u);
    EXPECT_EQ(interp.next_id, 2u);
    EXPECT_EQ(interp.get_t(1), (Ev{5, 1}));
    try {
        interp.get_t(2);
        ADD_FAILURE() << "no error raised";
    } catch (const InternalError& e) {
        EXPECT_STREQ(e.what(), "InternalError: The temporal network has no event with id 2: it holds 2 events");
    }
}

}  // namespace
}  // namespace velko
