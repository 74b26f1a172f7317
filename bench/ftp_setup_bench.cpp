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
// `whole/<planner>_<problem>` runs a problem through: reading ("read_s"),
// building the planner, which compiles and grounds the problem
// ("compile_s"), and solving ("plan_s", the heuristic's set-up included),
// with the forward planner ("simultaneity" + "weak-equality") or tsimple;
// "steps" is the plan's length (0 for none). Set VELKO_BENCH_PLANS to a
// folder to get each plan there as text, for comparing two builds.
//
// Problems come from the shared benchmark folder beside the source tree.
#include <array>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/configuration.h"
#include "model/environment.h"
#include "parsers/pddl_parser.h"
#include "plans/plan.h"
#include "tp/ftp/ftp_planner.h"
#include "tsimple/tsimple_planner.h"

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

// Runs `child` (which writes four numbers to the file it is given and
// exits) in a child process per iteration, once the problem folder is
// found, and reports the numbers as the counters `names`, with the child's
// peak memory. `failure` is the error when the child writes nothing.
template <typename Child>
void measure_in_child(benchmark::State& state, const std::filesystem::path& folder,
                      const std::array<const char*, 4>& names, const char* failure, Child child) {
    if (!std::filesystem::exists(folder)) {
        state.SkipWithError("benchmark problems not found");
        return;
    }
    const std::string out =
        (std::filesystem::temp_directory_path() / ("ftp_setup_bench_" + std::to_string(getpid()))).string();
    for (auto _ : state) {
        const pid_t pid = fork();
        if (pid == 0) child(out);
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        std::array<double, 4> values{};
        if (!(std::ifstream(out) >> values[0] >> values[1] >> values[2] >> values[3])) {
            state.SkipWithError(failure);
            break;
        }
        for (std::size_t i = 0; i < names.size(); ++i) state.counters[names[i]] = values[i];
        state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    }
    std::filesystem::remove(out);
}

void setup(benchmark::State& state, const std::string& domain, const std::string& instance) {
    const auto folder = std::filesystem::path(VELKO_SHARED_BENCH_DIR) / "temporal" / domain;
    measure_in_child(state, folder, {"read_s", "planner_s", "heuristic_s", "actions"}, "the set-up failed",
                     [&](const std::string& out) { run_child(folder, instance, out); });
}

// The whole run of `planner` ("ftp" or "tsimple") on a problem, in the
// child: reading, building the planner, solving.
[[noreturn]] void run_whole(const std::string& planner, const std::filesystem::path& folder,
                            const std::string& instance, const std::string& out) {
    std::ofstream result(out);
    double start = cpu_seconds();
    velko::Environment env;
    velko::ConcatIfStream files({(folder / "domain.pddl").string(), (folder / instance).string()});
    auto problem = velko::PddlParser(env).parse(*files.stream_);
    result << cpu_seconds() - start << " ";
    std::shared_ptr<velko::Plan> plan;
    if (planner == "ftp") {
        env.get_configuration().set_value("simultaneity", true);
        env.get_configuration().set_value("weak-equality", true);
        start = cpu_seconds();
        velko::tp::ftp::FtpPlanner p(env, problem, nullptr);
        result << cpu_seconds() - start << " ";
        start = cpu_seconds();
        plan = p.solve();
    } else {
        start = cpu_seconds();
        velko::tsimple::TSimplePlanner p(env, problem, 0, {});
        result << cpu_seconds() - start << " ";
        start = cpu_seconds();
        plan = p.solve();
    }
    result << cpu_seconds() - start << " " << (plan ? plan->size() : 0) << std::endl;
    if (const char* plans = std::getenv("VELKO_BENCH_PLANS"); plans != nullptr && plan) {
        std::ofstream text(std::filesystem::path(plans) /
                           (planner + "_" + folder.filename().string() + "_" + instance + ".plan"));
        plan->print(text);
    }
    std::_Exit(0);
}

void whole(benchmark::State& state, const std::string& planner, const std::string& domain,
           const std::string& instance) {
    const auto folder = std::filesystem::path(VELKO_SHARED_BENCH_DIR) / "temporal" / domain;
    measure_in_child(state, folder, {"read_s", "compile_s", "plan_s", "steps"}, "the run failed",
                     [&](const std::string& out) { run_whole(planner, folder, instance, out); });
}

#define VELKO_SETUP_BENCH(name, domain, instance) \
    BENCHMARK_CAPTURE(setup, name, domain, instance)->Unit(benchmark::kMillisecond)->Iterations(1)
#define VELKO_WHOLE_BENCH(planner, name, domain, instance) \
    BENCHMARK_CAPTURE(whole, planner##_##name, #planner, domain, instance)->Unit(benchmark::kMillisecond)->Iterations(1)

VELKO_SETUP_BENCH(pegsol_1, "pegsol-temporal-2011", "instance-1.pddl");
VELKO_SETUP_BENCH(crew_planning_5, "crew-planning-2011", "instance-5.pddl");
VELKO_SETUP_BENCH(floortile_1, "floortile-temporal-2011", "instance-1.pddl");
VELKO_SETUP_BENCH(satellite_4, "satellite-simpletime-2002", "instance-4.pddl");

// Peg solitaire states about a hundred start values, and the reader gives
// every atom it leaves out one more (false): some 36,000 statements, where
// any work per statement of reading and compiling shows.
VELKO_WHOLE_BENCH(ftp, pegsol_1, "pegsol-temporal-2011", "instance-1.pddl");
VELKO_WHOLE_BENCH(tsimple, pegsol_1, "pegsol-temporal-2011", "instance-1.pddl");

}  // namespace
