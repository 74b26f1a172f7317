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
// PDDL reader does not take their predicate named "at". Visit-all instance 3
// (a 16 x 16 grid, whose plans have nearly 300 steps, each with the whole
// state of 65,792 slots as its post-condition) is made here, as the
// competition's generator lays it out, with the durative domain of
// ../shared/bench/classical, which holds the larger instances only.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstddef>
#include <fstream>
#include <memory>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "competition_problems.h"
#include "iw/iw_planner.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "parsers/pddl_parser.h"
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

// The visit-all instance of an n x n grid: every place connected to its four
// neighbours, the robot and the one place visited in the middle, every place
// to visit. Instance k of the competition is the grid of 2k + 10.
std::string visit_all_instance(int n) {
    auto place = [](int x, int y) { return "loc-x" + std::to_string(x) + "-y" + std::to_string(y); };
    std::ostringstream text;
    text << "(define (problem grid-" << n << ") (:domain grid-visit-all) (:objects";
    for (int x = 0; x < n; ++x) {
        for (int y = 0; y < n; ++y) text << " " << place(x, y) << " - place";
    }
    const std::string middle = place(n / 2, n / 2);
    text << ") (:init (at-robot " << middle << ") (visited " << middle << ")";
    for (int x = 0; x < n; ++x) {
        for (int y = 0; y < n; ++y) {
            const int neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& [a, b] : neighbours) {
                if (a < 0 || a >= n || b < 0 || b >= n) continue;
                text << " (connected " << place(x, y) << " " << place(a, b) << ")";
            }
        }
    }
    text << ") (:goal (and";
    for (int x = 0; x < n; ++x) {
        for (int y = 0; y < n; ++y) text << " (visited " << place(x, y) << ")";
    }
    text << ")))\n";
    return text.str();
}

// A folder of competition problems, or "visitall-<k>" for visit-all instance k.
std::shared_ptr<velko::model::ProblemInstanceImpl> read_problem(velko::Environment& env, const std::string& folder) {
    const std::string visit_all = "visitall-";
    if (folder.rfind(visit_all, 0) != 0) return velko::bench::read_competition_problem(env, folder);
    const std::string domain_path = VELKO_SHARED_BENCH_DIR "/classical/visitall/domain.pddl";
    std::ifstream domain(domain_path);
    if (!domain) throw std::runtime_error("missing " + domain_path);
    std::stringstream text;
    text << domain.rdbuf() << visit_all_instance(2 * std::stoi(folder.substr(visit_all.size())) + 10);
    return velko::PddlParser(env).parse(text);
}

// heuristic "iw": the IW planner with blind searches; "iw-<h>": with
// tsimple's heuristic h, as the planner benchmark runs IW (default options).
void BM_Plan(benchmark::State& state, const std::string& folder, const std::string& heuristic) {
    velko::Environment env;
    std::shared_ptr<velko::model::ProblemInstanceImpl> problem;
    try {
        problem = read_problem(env, folder);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    const bool iw = heuristic.rfind("iw", 0) == 0;
    const std::string searched = heuristic == "iw" ? std::string("blind") : iw ? heuristic.substr(3) : heuristic;
    env.get_configuration().set_value("tsimple-heuristic", searched);
    std::size_t expanded = 0;
    std::size_t steps = 0;
    std::size_t peak = 0;
    for (auto _ : state) {
        const std::size_t before = heap_now;
        heap_peak = heap_now;
        std::shared_ptr<velko::Plan> plan;
        if (iw) {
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
    {"match-cellar-2011", "iw"},           {"visitall-3", "hmax"},
    {"visitall-3", "iw-hmax"},
};

[[maybe_unused]] const bool registered = [] {
    for (const Run& run : kRuns) {
        auto* b = benchmark::RegisterBenchmark((std::string("Plan/") + run.folder + "/" + run.heuristic).c_str(),
                                               BM_Plan, std::string(run.folder), std::string(run.heuristic));
        b->Unit(benchmark::kMillisecond);
        // Seconds a run: one is enough.
        if (std::string(run.folder).rfind("visitall", 0) == 0) b->Iterations(1);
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
