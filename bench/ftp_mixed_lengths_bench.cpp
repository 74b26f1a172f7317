// The forward temporal planner with "simultaneity" and "weak-equality" on
// small problems that mix an action of uncertain length, needed twice, with
// actions whose length is read in a state. On such problems the
// weak-equality search may lose its plan and the search after it then does
// the work, so the counter "expanded" counts both searches together;
// "solved" is 1 when a plan was found.
//
// Two sets: hand-written problems (bench/data/mixed_lengths), and a family
// made here, `independent/k/asked`: u of `duration :in [1, 2]` needed twice
// beside k independent actions work<i> of `duration := len<i>`, each with a
// setter of a good length and two of bad ones; with `asked` 1 the goal asks
// for every work<i>, with 0 for none of them (a plan of three steps). The
// work on it should grow little with k.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/configuration.h"
#include "model/environment.h"
#include "parsers/anml_parser.h"
#include "plans/plan.h"
#include "tp/ftp/ftp_planner.h"

namespace {

void plan(benchmark::State& state, std::istream& in) {
    velko::Environment env;
    velko::Configuration& config = env.get_configuration();
    config.set_value("simultaneity", true);
    config.set_value("weak-equality", true);
    config.set_value("rational-precision", true);
    auto problem = velko::AnmlParser(env).parse(in);
    velko::tp::ftp::FtpPlanner planner(env, problem, nullptr);
    auto plan = planner.solve();
    state.counters["expanded"] = static_cast<double>(planner.expanded());
    state.counters["solved"] = plan ? 1 : 0;
}

void solve(benchmark::State& state, const std::string& name) {
    const auto path = std::filesystem::path(VELKO_SOURCE_DIR) / "bench" / "data" / "mixed_lengths" / name;
    for (auto _ : state) {
        std::ifstream in(path);
        plan(state, in);
    }
}

#define VELKO_MIXED_BENCH(name, file) \
    BENCHMARK_CAPTURE(solve, name, file)->Unit(benchmark::kMillisecond)->Iterations(1)

VELKO_MIXED_BENCH(laundry_and_work, "laundry_and_work.anml");
VELKO_MIXED_BENCH(laundry_work_and_other, "laundry_work_and_other.anml");
VELKO_MIXED_BENCH(laundry_work_and_growth, "laundry_work_and_growth.anml");

std::string independent_lengths(long k, bool asked) {
    std::ostringstream text;
    for (long i = 1; i <= k; ++i) {
        text << "fluent integer [-5, 20] len" << i << ";\n"
             << "fluent boolean d" << i << ";\n"
             << "action work" << i << "() { duration := len" << i << "; [end] d" << i << " := true; };\n"
             << "action good" << i << "() { duration := 1; [end] len" << i << " := 2; };\n"
             << "action bad" << i << "_0() { duration := 1/2; [end] len" << i << " := -2; };\n"
             << "action bad" << i << "_1() { duration := 1/2; [end] len" << i << " := 6; };\n"
             << "[start] len" << i << " := -1;\n"
             << "[start] d" << i << " := false;\n";
    }
    text << "fluent integer [0, 10] n;\n"
         << "fluent boolean g;\n"
         << "action u() { duration :in [1, 2]; [end] n := n + 1; };\n"
         << "action v() { duration := 1; [start] n == 2; [end] g := true; };\n"
         << "[start] n := 0;\n"
         << "[start] g := false;\n"
         << "goal [end] g and n >= 2";
    for (long i = 1; asked && i <= k; ++i) {
        text << " and d" << i;
    }
    text << ";\n";
    return text.str();
}

void independent(benchmark::State& state) {
    for (auto _ : state) {
        std::istringstream in(independent_lengths(state.range(0), state.range(1) != 0));
        plan(state, in);
    }
}

BENCHMARK(independent)
    ->ArgNames({"k", "asked"})
    ->ArgsProduct({{1, 2, 3, 4, 5, 6}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
