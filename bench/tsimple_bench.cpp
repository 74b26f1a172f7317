// The tsimple and IW planners on competition problems (../shared/bench):
// each run builds the planner (compilers, ground actions, heuristic; timed
// for IW only, which builds a tsimple planner per width) and solves.
// Figures: expansions per second, the plan's steps and the peak heap above
// the level before the run, set-up included. The novelty tables alone
// (add_tuples and NoveltyTable, the IW hot path) are timed on synthetic
// states.
//
// Only problems that a planner solves within a few seconds are run; the
// rovers, depots, driverlog and zenotravel domains are left out because the
// PDDL reader does not take their predicate named "at".
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstddef>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "competition_problems.h"
#include "iw/iw_planner.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "plans/plan.h"
#include "tsimple/novelty_table.h"
#include "tsimple/tsimple_planner.h"
#include "tsimple/tuple_novelty.h"

// ---- Heap accounting: every allocation of the program goes through here ----

namespace {
std::size_t heap_now = 0;
std::size_t heap_peak = 0;
}  // namespace

// These replace the global operators, so malloc and free do pair up; GCC
// sees only the inlined calls and would report a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    heap_now += malloc_usable_size(p);
    if (heap_now > heap_peak) heap_peak = heap_now;
    return p;
}
void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    heap_now -= malloc_usable_size(p);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

// heuristic "iw": the IW planner with blind searches.
void BM_Plan(benchmark::State& state, const std::string& folder, const std::string& heuristic) {
    velko::Environment env;
    std::shared_ptr<velko::model::ProblemInstanceImpl> problem;
    try {
        problem = velko::bench::read_competition_problem(env, folder);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    env.get_configuration().set_value("tsimple-heuristic", heuristic == "iw" ? std::string("blind") : heuristic);
    std::size_t expanded = 0;
    std::size_t steps = 0;
    std::size_t peak = 0;
    for (auto _ : state) {
        const std::size_t before = heap_now;
        heap_peak = heap_now;
        std::shared_ptr<velko::Plan> plan;
        if (heuristic == "iw") {
            velko::iw::IWPlanner planner(env, problem);
            plan = planner.solve();
            expanded += planner.expanded();
        } else {
            // The set-up (compilers, ground actions, heuristic) is not timed;
            // IW repeats it inside every width, so there it is.
            state.PauseTiming();
            velko::tsimple::TSimplePlanner planner(env, problem, 0, {});
            state.ResumeTiming();
            plan = planner.solve();
            expanded += planner.expanded();
        }
        steps = plan ? static_cast<std::size_t>(plan->size()) : 0;
        peak = heap_peak - before;
    }
    state.counters["expansions"] = benchmark::Counter(static_cast<double>(expanded), benchmark::Counter::kIsRate);
    state.counters["steps"] = static_cast<double>(steps);
    state.counters["peak_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
}

// Novelty of states of n boolean slots at width k: each call changes one
// slot (round robin, alternating values) and enters the tuples holding it,
// in the trie (add_tuples, the reference) or in the search's table
// (NoveltyTable, all slots changing).
template <bool kSearchTable>
void BM_AddTuples(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto k = static_cast<std::size_t>(state.range(1));
    velko::Environment env;
    auto& ef = env.get_expression_factory();
    velko::Node* values[2] = {ef.make_boolean_constant(false), ef.make_boolean_constant(true)};
    std::vector<velko::Node*> slots(n, values[0]);
    std::mt19937 random(7);
    velko::tsimple::TupleTable trie;
    velko::tsimple::NoveltyTable table;
    std::size_t fresh = 0;
    for (auto _ : state) {
        const std::size_t slot = random() % n;
        slots[slot] = values[random() % 2];
        const bool added = kSearchTable ? table.add(slots, 0, k, slot, slots[slot])
                                        : velko::tsimple::add_tuples(trie, slots, k, slot, slots[slot]);
        fresh += added ? 1 : 0;
    }
    state.counters["calls"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["new"] = static_cast<double>(fresh) / static_cast<double>(state.iterations());
}

struct Run {
    const char* folder;
    const char* heuristic;
};
const Run kRuns[] = {
    {"satellite-simpletime-2002", "blind"}, {"satellite-simpletime-2002", "hmax"},
    {"satellite-simpletime-2002", "hadd"},  {"satellite-simpletime-2002", "hff"},
    {"satellite-simpletime-2002", "hlandmarks"}, {"satellite-simpletime-2002", "iw"},
    {"crew-planning-2011", "hadd"},         {"crew-planning-2011", "hlandmarks"},
    {"parking-temporal-2011", "hadd"},      {"parking-temporal-2011", "hff"},
    {"match-cellar-2011", "iw"},
};

[[maybe_unused]] const bool registered = [] {
    for (const Run& run : kRuns) {
        benchmark::RegisterBenchmark((std::string("Plan/") + run.folder + "/" + run.heuristic).c_str(), BM_Plan,
                                     std::string(run.folder), std::string(run.heuristic))
            ->Unit(benchmark::kMillisecond);
    }
    for (auto [name, function] : {std::pair{"AddTuples", &BM_AddTuples<false>},
                                   std::pair{"NoveltyTable", &BM_AddTuples<true>}}) {
        benchmark::RegisterBenchmark(name, function)
            ->Args({50, 1})
            ->Args({50, 2})
            ->Args({200, 2})
            ->Args({50, 3})
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

}  // namespace
