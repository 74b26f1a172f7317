// Interning throughput of the node store and the expression factory: hits
// (the same request again, the common case in compilers and walkers) and
// misses (a fresh node each time).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/node_manager.h"

namespace {

class BenchPayload : public velko::Payload {};

// Each iteration fills a fresh store with 1000 new nodes and releases it.
void BM_NodeStoreMiss(benchmark::State& state) {
    BenchPayload p;
    for (auto _ : state) {
        velko::NodeManager nm;
        velko::Node* n = nm.make_node(&p);
        for (int i = 0; i < 1000; ++i) n = nm.make_node(&p, n, n);
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_NodeStoreMiss);

void BM_NodeStoreHit(benchmark::State& state) {
    BenchPayload p;
    velko::NodeManager nm;
    velko::Node* leaf = nm.make_node(&p);
    std::vector<velko::Node*> chain = {leaf};
    for (int i = 0; i < 1000; ++i) chain.push_back(nm.make_node(&p, leaf, chain.back()));
    for (auto _ : state) {
        for (std::size_t i = 0; i + 1 < chain.size(); ++i) benchmark::DoNotOptimize(nm.make_node(&p, leaf, chain[i]));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(chain.size() - 1));
}
BENCHMARK(BM_NodeStoreHit);

// A store the size of a grounded problem's (hundreds of thousands of nodes
// and more): misses while it grows, then hits spread over the whole store,
// where the cost is cache misses rather than hashing.
void BM_NodeStoreLargeMiss(benchmark::State& state) {
    BenchPayload p;
    const auto count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        velko::NodeManager nm;
        velko::Node* leaf = nm.make_node(&p);
        velko::Node* n = leaf;
        for (int i = 0; i < count; ++i) n = nm.make_node(&p, n, leaf);
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_NodeStoreLargeMiss)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_NodeStoreLargeHit(benchmark::State& state) {
    BenchPayload p;
    velko::NodeManager nm;
    velko::Node* leaf = nm.make_node(&p);
    std::vector<velko::Node*> chain = {leaf};
    for (int i = 0; i < state.range(0); ++i) chain.push_back(nm.make_node(&p, chain.back(), leaf));
    // A fixed stride through the chain, so that consecutive look-ups land
    // far apart in memory.
    const std::size_t size = chain.size() - 1;
    for (auto _ : state) {
        std::size_t i = 0;
        for (std::size_t k = 0; k < size; ++k) {
            benchmark::DoNotOptimize(nm.make_node(&p, chain[i], leaf));
            i = (i + 7919) % size;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(size));
}
BENCHMARK(BM_NodeStoreLargeHit)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// Lists longer than the inline candidate, found again.
void BM_FactoryListHit(benchmark::State& state) {
    velko::Environment env;
    auto& ef = env.get_expression_factory();
    std::vector<velko::Node*> args;
    for (int i = 0; i < state.range(0); ++i) args.push_back(ef.make_integer_constant(i));
    ef.make_and(args);
    for (auto _ : state) benchmark::DoNotOptimize(ef.make_and(args));
}
BENCHMARK(BM_FactoryListHit)->Arg(2)->Arg(8)->Arg(64);

void BM_FactoryIntegerConstant(benchmark::State& state) {
    velko::Environment env;
    auto& ef = env.get_expression_factory();
    const velko::integer value(42);
    for (auto _ : state) benchmark::DoNotOptimize(ef.make_integer_constant(value));
}
BENCHMARK(BM_FactoryIntegerConstant);

}  // namespace
