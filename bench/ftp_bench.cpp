// The forward temporal planner on competition problems. Each problem runs
// in a child process, so that its peak memory is its own and a search that
// has not finished within the budget can be stopped: the search has no
// limit of its own.
//
// Counters: "expanded", the states the search expanded (from the planner's
// own log: the final line, or the last progress line of a search stopped
// at the budget, which counts in thousands); "states/s", those states per
// second of the child's CPU time spent searching (construction left out; a
// stopped search also spent some time after its last progress line, so its
// rate is a little low); "peak_MiB", the child's peak resident set;
// "solved", 1 when a plan was found within the budget.
//
// Problems come from the shared benchmark folder, VELKO_BENCH_DIR or
// ../shared/bench/temporal beside the source tree; the budget in seconds
// from VELKO_BENCH_BUDGET (default 20).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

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

double budget_seconds() {
    const char* budget = std::getenv("VELKO_BENCH_BUDGET");
    return budget != nullptr ? std::atof(budget) : 20.0;
}

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The child: solves and writes the search's first CPU second, the log and
// the outcome to `out`.
[[noreturn]] void run_child(const std::filesystem::path& folder, const std::string& instance,
                            const std::string& heuristic, const std::string& out) {
    std::ofstream log(out);
    velko::Environment env;
    env.get_configuration().set_value("ftp-heuristic", std::vector<std::string>{heuristic});
    velko::ConcatIfStream files({(folder / "domain.pddl").string(), (folder / instance).string()});
    auto problem = velko::PddlParser(env).parse(*files.stream_);
    velko::tp::ftp::FtpPlanner planner(env, problem, nullptr);
    log << "search-start-cpu " << cpu_seconds() << std::endl;
    velko::Log::reporting_level_ = static_cast<int>(velko::LogLevel::INFO);
    velko::Log::stream_ = &log;
    auto plan = planner.solve();
    log << (plan ? "solved" : "no plan") << std::endl;
    std::_Exit(0);
}

void solve(benchmark::State& state, const std::string& domain, const std::string& instance,
           const std::string& heuristic) {
    const auto folder = bench_dir() / domain;
    if (!std::filesystem::exists(folder)) {
        state.SkipWithError("benchmark problems not found");
        return;
    }
    const std::string out = (std::filesystem::temp_directory_path() /
                             ("ftp_bench_" + std::to_string(getpid()) + ".log")).string();
    for (auto _ : state) {
        const pid_t child = fork();
        if (child == 0) {
            run_child(folder, instance, heuristic, out);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(budget_seconds());
        int status = 0;
        rusage usage{};
        while (wait4(child, &status, WNOHANG, &usage) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(child, SIGKILL);
                wait4(child, &status, 0, &usage);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        const std::string log = text.str();
        std::smatch m;
        double start = 0;
        if (std::regex_search(log, m, std::regex("search-start-cpu ([0-9.e+-]+)"))) {
            start = std::stod(m[1]);
        }
        double expanded = 0;
        const std::regex count("States expanded: ([0-9]+)");
        for (std::sregex_iterator it(log.begin(), log.end(), count), end; it != end; ++it) {
            expanded = std::stod((*it)[1]);
        }
        const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
        state.counters["expanded"] = expanded;
        state.counters["states/s"] = cpu > start ? expanded / (cpu - start) : 0;
        state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
        state.counters["solved"] = log.find("\nsolved") != std::string::npos ? 1 : 0;
    }
    std::filesystem::remove(out);
}

#define VELKO_FTP_BENCH(name, domain, instance, heuristic) \
    BENCHMARK_CAPTURE(solve, name, domain, instance, heuristic)->Unit(benchmark::kMillisecond)->Iterations(1)

VELKO_FTP_BENCH(satellite_1, "satellite-simpletime-2002", "instance-1.pddl", "hadd");
VELKO_FTP_BENCH(satellite_2, "satellite-simpletime-2002", "instance-2.pddl", "hadd");
VELKO_FTP_BENCH(match_cellar_1, "match-cellar-2011", "instance-1.pddl", "hadd");
VELKO_FTP_BENCH(crew_planning_1, "crew-planning-2011", "instance-1.pddl", "hadd");
VELKO_FTP_BENCH(satellite_3, "satellite-simpletime-2002", "instance-3.pddl", "hadd");

}  // namespace
