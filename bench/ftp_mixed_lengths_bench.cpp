// The forward temporal planner with "simultaneity" and "weak-equality" on
// small problems that mix an action of uncertain length, needed twice, with
// one whose length is read in a state (bench/data/mixed_lengths). On such
// problems the weak-equality search loses its plan and the search after it
// does the work, so its expansions are what the counter "expanded" shows
// (both searches together); "solved" is 1 when a plan was found.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/configuration.h"
#include "model/environment.h"
#include "parsers/anml_parser.h"
#include "plans/plan.h"
#include "tp/ftp/ftp_planner.h"

namespace {

void solve(benchmark::State& state, const std::string& name) {
    const auto path = std::filesystem::path(VELKO_SOURCE_DIR) / "bench" / "data" / "mixed_lengths" / name;
    for (auto _ : state) {
        velko::Environment env;
        velko::Configuration& config = env.get_configuration();
        config.set_value("simultaneity", true);
        config.set_value("weak-equality", true);
        std::ifstream in(path);
        auto problem = velko::AnmlParser(env).parse(in);
        velko::tp::ftp::FtpPlanner planner(env, problem, nullptr);
        auto plan = planner.solve();
        state.counters["expanded"] = static_cast<double>(planner.expanded());
        state.counters["solved"] = plan ? 1 : 0;
    }
}

#define VELKO_MIXED_BENCH(name, file) \
    BENCHMARK_CAPTURE(solve, name, file)->Unit(benchmark::kMillisecond)->Iterations(1)

VELKO_MIXED_BENCH(laundry_and_work, "laundry_and_work.anml");
VELKO_MIXED_BENCH(laundry_work_and_other, "laundry_work_and_other.anml");
VELKO_MIXED_BENCH(laundry_work_and_growth, "laundry_work_and_growth.anml");

}  // namespace
