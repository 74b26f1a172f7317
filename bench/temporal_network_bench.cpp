// Cost of growing simple temporal networks the way the forward search does:
// every search state holds a child of its predecessor's network with one
// more constraint. The "per_constraint" counter is the time of one child
// plus one add_le, averaged over the whole chain.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "plans/temporal_network.h"

namespace {

using Ev = std::pair<int, std::uint64_t>;

template <typename Number>
using Net = velko::TemporalNetwork<Ev, Number>;

const velko::rational& epsilon() {
    static const velko::rational eps(velko::integer(1), velko::integer(100));
    return eps;
}

template <typename Number>
Number one() {
    return Number(1);
}

// Each new event must come at least one unit after the previous one. With
// the second argument 1 every parent stays alive, as the search states that
// own them do (memory then grows with the square of the chain); with 0 each
// parent is dropped once its child exists, which isolates the cost of one
// child plus one constraint.
template <typename Number>
void BM_ChildChain(benchmark::State& state) {
    const int events = static_cast<int>(state.range(0));
    const bool keep_parents = state.range(1) != 0;
    const Number gap = -one<Number>();
    for (auto _ : state) {
        velko::TNInterpreter<Ev> interp;
        std::vector<std::shared_ptr<Net<Number>>> kept;
        kept.reserve(keep_parents ? events : 0);
        auto net = Net<Number>::make(epsilon());
        for (int i = 1; i < events; ++i) {
            auto child = Net<Number>::make(net);
            child->add_le(interp, {i - 1, 0}, {i, 0}, gap);
            if (keep_parents) {
                kept.push_back(std::move(net));
            }
            net = std::move(child);
        }
        benchmark::DoNotOptimize(net->consistent);
    }
    state.counters["per_constraint"] = benchmark::Counter(
        static_cast<double>(events - 1), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The same chain, but every new constraint hangs the new event off the
// first one with a growing bound, so each addition also re-propagates
// through a list that keeps getting longer, and each state first tries an
// ordering in a throw-away child, as the search does before committing.
template <typename Number>
void BM_ChildChainWithTentativeOrdering(benchmark::State& state) {
    const int events = static_cast<int>(state.range(0));
    for (auto _ : state) {
        velko::TNInterpreter<Ev> interp;
        std::vector<std::shared_ptr<Net<Number>>> chain;
        chain.reserve(events);
        chain.push_back(Net<Number>::make(epsilon()));
        for (int i = 1; i < events; ++i) {
            const auto& parent = chain.back();
            {
                auto trial = Net<Number>::make(parent);
                trial->add_le(interp, {i - 1, 0}, {0, 0}, -trial->epsilon);
                benchmark::DoNotOptimize(trial->consistent);
            }
            auto child = Net<Number>::make(parent);
            child->add_le(interp, {0, 0}, {i, 0}, Number(-i));
            chain.push_back(std::move(child));
        }
        benchmark::DoNotOptimize(chain.back()->consistent);
    }
    state.counters["per_constraint"] = benchmark::Counter(
        static_cast<double>(events - 1), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_ChildChain<double>)->ArgsProduct({{1000, 4000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChildChain<velko::rational>)->ArgsProduct({{1000, 4000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChildChainWithTentativeOrdering<double>)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChildChainWithTentativeOrdering<velko::rational>)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
