// The forward temporal planner on competition problems: one solve per
// iteration, in a fresh environment (the node store only grows, so a second
// solve in the same environment would find everything interned).
//
// Counters: "states/s", expanded states per second of search, read from the
// planner's own final log line; "peak_MiB", the process's peak resident set
// after the run. The peak never goes down within a process, so measure
// memory with one problem per run: --benchmark_filter=<name>.
//
// The problems are read from the shared benchmark folder named by
// VELKO_BENCH_DIR (default: ../shared/bench/temporal from the source tree).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "core/configuration.h"
#include "core/log.h"
#include "model/environment.h"
#include "parsers/pddl_parser.h"
#include "plans/plan.h"
#include "tp/ftp/ftp_planner.h"

namespace {

std::filesystem::path bench_dir() {
    if (const char* dir = std::getenv("VELKO_BENCH_DIR")) {
        return dir;
    }
    return std::filesystem::path(VELKO_SOURCE_DIR) / ".." / "shared" / "bench" / "temporal";
}

double peak_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void solve(benchmark::State& state, const std::string& domain, const std::string& instance,
           const std::string& heuristic) {
    const auto folder = bench_dir() / domain;
    if (!std::filesystem::exists(folder)) {
        state.SkipWithError("benchmark problems not found");
        return;
    }
    double expanded = 0;
    double seconds = 0;
    for (auto _ : state) {
        velko::Environment env;
        env.get_configuration().set_value("ftp-heuristic", std::vector<std::string>{heuristic});
        velko::ConcatIfStream files({(folder / "domain.pddl").string(), (folder / instance).string()});
        auto problem = velko::PddlParser(env).parse(*files.stream_);
        velko::tp::ftp::FtpPlanner planner(env, problem, nullptr);

        std::ostringstream log;
        const int level = velko::Log::reporting_level_;
        std::ostream* stream = velko::Log::stream_;
        velko::Log::reporting_level_ = static_cast<int>(velko::LogLevel::INFO);
        velko::Log::stream_ = &log;
        const auto begin = std::chrono::steady_clock::now();
        auto plan = planner.solve();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        velko::Log::reporting_level_ = level;
        velko::Log::stream_ = stream;
        if (!plan) {
            state.SkipWithError("no plan");
            return;
        }
        std::smatch m;
        const std::string text = log.str();
        if (std::regex_search(text, m, std::regex("States expanded: ([0-9]+)\\n[^\\n]*$|Final depth: [^\\n]*States expanded: ([0-9]+)"))) {
            expanded += std::stod(m[1].matched ? m[1].str() : m[2].str());
        }
        benchmark::DoNotOptimize(plan);
    }
    state.counters["expanded"] = expanded / static_cast<double>(state.iterations());
    state.counters["states/s"] = seconds > 0 ? expanded / seconds : 0;
    state.counters["peak_MiB"] = peak_mib();
}

#define VELKO_FTP_BENCH(name, domain, instance, heuristic) \
    BENCHMARK_CAPTURE(solve, name, domain, instance, heuristic)->Unit(benchmark::kMillisecond)->Iterations(1)

VELKO_FTP_BENCH(satellite_1, "satellite-simpletime-2002", "instance-1.pddl", "hadd");
VELKO_FTP_BENCH(satellite_2, "satellite-simpletime-2002", "instance-2.pddl", "hadd");
VELKO_FTP_BENCH(match_cellar_1, "match-cellar-2011", "instance-1.pddl", "hadd");
VELKO_FTP_BENCH(crew_planning_1, "crew-planning-2011", "instance-1.pddl", "hadd");
VELKO_FTP_BENCH(pegsol_1, "pegsol-temporal-2011", "instance-1.pddl", "hadd");
VELKO_FTP_BENCH(parking_1, "parking-temporal-2011", "instance-1.pddl", "hadd");
VELKO_FTP_BENCH(floortile_1, "floortile-temporal-2011", "instance-1.pddl", "hadd");

}  // namespace
