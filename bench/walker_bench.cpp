// Walking a large expression DAG with heavy sharing: each inner node combines
// its predecessor with a node far below it, so a tree walk would be
// exponential and only the memo keeps the walk linear.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "model/environment.h"
#include "model/expressions/identity.h"
#include "model/expressions/substitution.h"
#include "model/fluent.h"
#include "model/model_factory.h"
#include "model/types.h"

namespace {

using velko::Node;
using velko::model::ExpressionFactory;

struct Dag {
    Dag(std::size_t size) {
        auto& f = env.get_expression_factory();
        auto& mf = *env.get_model_factory();
        fluent = mf.make_fluent("v", mf.make_integer_type(), {}, {});
        // A handful of distinct leaves, reused everywhere.
        for (int i = 0; i < 64; ++i) {
            nodes.push_back(f.make_plus(f.make_fluent_reference(fluent, {}), f.make_integer_constant(i)));
        }
        while (nodes.size() < size) {
            const std::size_t i = nodes.size();
            Node* a = nodes[i - 1];
            Node* b = nodes[i / 2];
            nodes.push_back(i % 3 == 0 ? f.make_lt(a, b) : i % 3 == 1 ? f.make_and({a, b, nodes[i / 3]})
                                                                       : f.make_times({a, b}));
        }
        root = nodes.back();
        leaf = f.make_fluent_reference(fluent, {});
    }

    velko::Environment env;
    std::shared_ptr<velko::model::FluentImpl> fluent;
    std::vector<Node*> nodes;
    Node* root;
    Node* leaf;
};

// Rebuilding every node with a fresh memo; nothing changes, so every node
// comes back as itself.
void BM_IdentityFreshMemo(benchmark::State& state) {
    Dag dag(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        velko::model::ExpressionIdentity identity(dag.env);
        benchmark::DoNotOptimize(identity(dag.root));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IdentityFreshMemo)->Arg(1 << 12)->Arg(1 << 16);

// Replacing the one shared leaf under every node: every node is rebuilt and
// interned anew (from the second iteration on, the interning finds them).
void BM_SubstituteSharedLeaf(benchmark::State& state) {
    Dag dag(static_cast<std::size_t>(state.range(0)));
    Node* replacement = dag.env.get_expression_factory().make_integer_constant(7);
    for (auto _ : state) {
        velko::model::ExpressionSubstituter substituter(dag.env, {{dag.leaf, replacement}}, {}, false);
        benchmark::DoNotOptimize(substituter(dag.root));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SubstituteSharedLeaf)->Arg(1 << 12)->Arg(1 << 16);

// Walking every inner node again with a warm memo: one lookup each.
void BM_WarmMemoRewalk(benchmark::State& state) {
    Dag dag(static_cast<std::size_t>(state.range(0)));
    velko::model::ExpressionIdentity identity(dag.env);
    identity(dag.root);
    for (auto _ : state) {
        for (Node* n : dag.nodes) benchmark::DoNotOptimize(identity(n));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WarmMemoRewalk)->Arg(1 << 16);

}  // namespace
