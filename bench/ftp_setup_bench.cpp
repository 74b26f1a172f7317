// The forward temporal planner's set-up on competition problems: reading,
// building the planner (the compilers, grounding, the event tables) and
// building its heuristic (the temporally aware relaxation, the additive
// heuristic, the pruning of the actions), everything before the first state
// is expanded. Each problem runs in a child process, so that its peak
// memory is its own.
//
// Counters: "read_s", "planner_s" and "heuristic_s", the child's CPU time
// in each stage; "peak_MiB", the child's peak resident set; "actions", the
// actions left to the search after the pruning.
//
// Problems come from the shared benchmark folder beside the source tree.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "model/environment.h"
#include "parsers/pddl_parser.h"
#include "tp/ftp/ftp_planner.h"

namespace {

// The child's CPU time: the machine is shared, and wall time would count
// the other processes' turns.
double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

[[noreturn]] void run_child(const std::filesystem::path& folder, const std::string& instance,
                            const std::string& out) {
    std::ofstream result(out);
    double start = cpu_seconds();
    velko::Environment env;
    velko::ConcatIfStream files({(folder / "domain.pddl").string(), (folder / instance).string()});
    auto problem = velko::PddlParser(env).parse(*files.stream_);
    result << cpu_seconds() - start << " ";
    start = cpu_seconds();
    velko::tp::ftp::FtpPlanner planner(env, problem, nullptr);
    result << cpu_seconds() - start << " ";
    start = cpu_seconds();
    planner.initialize_heuristic();
    result << cpu_seconds() - start << " " << planner.actions.size() << std::endl;
    std::_Exit(0);
}

void setup(benchmark::State& state, const std::string& domain, const std::string& instance) {
    const auto folder = std::filesystem::path(VELKO_SHARED_BENCH_DIR) / "temporal" / domain;
    if (!std::filesystem::exists(folder)) {
        state.SkipWithError("benchmark problems not found");
        return;
    }
    const std::string out =
        (std::filesystem::temp_directory_path() / ("ftp_setup_bench_" + std::to_string(getpid()))).string();
    for (auto _ : state) {
        const pid_t child = fork();
        if (child == 0) run_child(folder, instance, out);
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        double read = 0;
        double planner = 0;
        double heuristic = 0;
        double actions = 0;
        if (!(std::ifstream(out) >> read >> planner >> heuristic >> actions)) {
            state.SkipWithError("the set-up failed");
            break;
        }
        state.counters["read_s"] = read;
        state.counters["planner_s"] = planner;
        state.counters["heuristic_s"] = heuristic;
        state.counters["actions"] = actions;
        state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    }
    std::filesystem::remove(out);
}

#define VELKO_SETUP_BENCH(name, domain, instance) \
    BENCHMARK_CAPTURE(setup, name, domain, instance)->Unit(benchmark::kMillisecond)->Iterations(1)

VELKO_SETUP_BENCH(pegsol_1, "pegsol-temporal-2011", "instance-1.pddl");
VELKO_SETUP_BENCH(crew_planning_5, "crew-planning-2011", "instance-5.pddl");
VELKO_SETUP_BENCH(floortile_1, "floortile-temporal-2011", "instance-1.pddl");
VELKO_SETUP_BENCH(satellite_4, "satellite-simpletime-2002", "instance-4.pddl");

}  // namespace
