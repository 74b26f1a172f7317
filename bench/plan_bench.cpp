// The planner benchmark over the competition problems: every domain/problem
// pair of a folder of PDDL problems (by default ../shared/bench/temporal
// beside the source tree), planned one by one with a chosen planner, each in
// a child process of its own with a time and a memory limit, every plan
// checked by the validator.
//
//   velko_plan_bench [options] [FOLDER/INSTANCE ...] [-- planner options]
//
// Without problem names it runs every pair; a name such as
// "satellite-simpletime-2002/instance-1" picks one (a folder name alone
// picks the folder). Options after "--" are the planners' own options
// (e.g. --ftp-heuristic hmax), parsed in each child.
//
// The child writes what it reached to a result file, one line at a time
// (read, planned, valid or invalid, or the error), so that a child stopped
// at the limit or killed by a signal still tells how far it got. Statuses:
// solved, no plan, refused (the reader or the planner raised; the message
// is kept), timeout, out of memory, invalid plan, crashed. Times are wall
// times of reading and planning in the child; validation is left out.
//
// With --check-happenings each time-triggered plan is also checked against
// PDDL 2.1's rule for simultaneous happenings, with the tests' checker: a
// plan that breaks it is an invalid plan.
//
// Output: a progress line per problem on standard error, the table (a
// Markdown table) and the summary line on standard output, the rows as CSV
// in the file given by --csv. Exit status 2 when a plan was invalid or a
// child crashed, 1 for a usage error, 0 otherwise.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/configuration.h"
#include "core/log.h"
#include "iw/iw_planner.h"
#include "model/environment.h"
#include "parsers/pddl_parser.h"
#include "plans/time_triggered_plan.h"
#include "smt/smt_planner.h"
#include "tp/ftp/ftp_planner.h"
#include "tsimple/tsimple_planner.h"
#include "tp/plan_validity.h"
#include "validation/tt_validator.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
    std::string planner = "ftp";
    double time_limit = 60;
    double memory_limit_mib = 4096;
    unsigned jobs = 1;
    bool check_happenings = false;
    std::string csv;
    fs::path dir = fs::path(VELKO_SHARED_BENCH_DIR) / "temporal";
    std::vector<std::string> selection;
    std::vector<std::string> planner_args;
};

struct Problem {
    fs::path domain;
    fs::path instance;
    std::string name;  // folder/instance, without the extension
};

struct Row {
    std::string status;
    double seconds = -1;
    std::string makespan;
    std::string expanded;
    double peak_mib = 0;
    std::string message;
};

// Instances in their numeric order, so that instance-10 follows instance-9.
bool instance_less(const fs::path& a, const fs::path& b) {
    const auto number = [](const fs::path& p) {
        const std::string stem = p.stem().string();
        const auto dash = stem.find_last_of('-');
        return dash == std::string::npos ? 0L : std::strtol(stem.c_str() + dash + 1, nullptr, 10);
    };
    const long na = number(a);
    const long nb = number(b);
    return na != nb ? na < nb : a < b;
}

bool selected(const Options& options, const std::string& folder, const std::string& name) {
    if (options.selection.empty()) return true;
    return std::any_of(options.selection.begin(), options.selection.end(),
                       [&](const std::string& s) { return s == folder || s == name; });
}

// Every folder with a domain.pddl, and each other .pddl file in it as an
// instance of that domain.
std::vector<Problem> find_problems(const Options& options) {
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(options.dir)) {
        if (entry.is_directory() && fs::exists(entry.path() / "domain.pddl")) folders.push_back(entry.path());
    }
    std::sort(folders.begin(), folders.end());
    std::vector<Problem> problems;
    for (const fs::path& folder : folders) {
        std::vector<fs::path> instances;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const fs::path& p = entry.path();
            if (p.extension() == ".pddl" && p.filename() != "domain.pddl") instances.push_back(p);
        }
        std::sort(instances.begin(), instances.end(), instance_less);
        const std::string folder_name = folder.filename().string();
        for (const fs::path& instance : instances) {
            const std::string name = folder_name + "/" + instance.stem().string();
            if (selected(options, folder_name, name)) problems.push_back({folder / "domain.pddl", instance, name});
        }
    }
    return problems;
}

std::string one_line(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

std::string decimal(double value, int digits) {
    std::ostringstream os;
    os << std::fixed << std::setprecision(digits) << value;
    return os.str();
}

// ---- The child ----

// The planners' own options, as the configuration reads them from a command
// line; false (with the help text printed) when they do not parse.
bool set_planner_options(velko::Environment& env, const std::vector<std::string>& planner_args) {
    if (planner_args.empty()) return true;
    std::vector<std::string> args = {"velko_plan_bench"};
    args.insert(args.end(), planner_args.begin(), planner_args.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    std::vector<std::string> files;
    return env.get_configuration().parse_from_command_line(static_cast<int>(argv.size()), argv.data(), files) ==
               0 &&
           files.empty();
}

std::shared_ptr<velko::Plan> plan_with(const std::string& planner, velko::Environment& env,
                                       const std::shared_ptr<velko::model::ProblemInstanceImpl>& problem,
                                       std::string& expanded) {
    if (planner == "ftp") {
        velko::tp::ftp::FtpPlanner p(env, problem, velko::tp::TpPlanner::CustomHeuristic{});
        return p.solve();
    }
    if (planner == "tsimple") {
        velko::tsimple::TSimplePlanner p(env, problem, 0, velko::tsimple::TSimplePlanner::CustomHeuristic{});
        auto plan = p.solve();
        expanded = std::to_string(p.expanded());
        return plan;
    }
    if (planner == "iw") {
        velko::iw::IWPlanner p(env, problem);
        auto plan = p.solve();
        expanded = std::to_string(p.expanded());
        return plan;
    }
    velko::SmtPlanner p(env, problem);
    return p.solve();
}

// The child's whole run; it writes its progress to `out` and never returns.
[[noreturn]] void run_child(const Options& options, const Problem& problem, const fs::path& out_path,
                            const fs::path& log_path) {
    const auto limit = [](int resource, rlim_t value) {
        const rlimit r{value, value};
        setrlimit(resource, &r);
    };
    limit(RLIMIT_AS, static_cast<rlim_t>(options.memory_limit_mib * 1024 * 1024));
    // A backstop for the parent's wall-clock limit: the child cannot
    // outlive it by spinning.
    limit(RLIMIT_CPU, static_cast<rlim_t>(2 * options.time_limit + 5));

    std::ofstream out(out_path);
    std::ofstream log(log_path);
    const auto start = Clock::now();
    const auto elapsed = [&start] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    int status = 0;
    try {
        velko::Environment env;
        set_planner_options(env, options.planner_args);
        std::shared_ptr<velko::model::ProblemInstanceImpl> parsed;
        try {
            velko::ConcatIfStream files({problem.domain.string(), problem.instance.string()});
            parsed = velko::PddlParser(env).parse(*files.stream_);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            out << "refused reader: " << one_line(e.what()) << std::endl;
            std::_Exit(0);
        }
        out << "read " << elapsed() << std::endl;
        velko::Log::reporting_level_ = static_cast<int>(velko::LogLevel::INFO);
        velko::Log::stream_ = &log;
        std::string expanded = "-";
        std::shared_ptr<velko::Plan> plan;
        try {
            plan = plan_with(options.planner, env, parsed, expanded);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            out << "refused planner: " << one_line(e.what()) << std::endl;
            std::_Exit(0);
        }
        const double seconds = elapsed();
        if (!plan) {
            out << "noplan " << seconds << " " << expanded << std::endl;
            std::_Exit(0);
        }
        auto tt = std::dynamic_pointer_cast<velko::TimeTriggeredPlan>(plan);
        if (!tt) tt = std::make_shared<velko::TimeTriggeredPlan>(plan);
        velko::rational makespan(0);
        for (const auto& [time, steps] : tt->steps) {
            for (const auto& step : steps) makespan = std::max(makespan, time + step->duration);
        }
        out << "planned " << seconds << " " << static_cast<double>(makespan) << " " << expanded << std::endl;
        try {
            velko::TTValidator validator(env, parsed);
            out << (validator.check_validity(tt) ? "valid" : "invalid") << std::endl;
            if (options.check_happenings) {
                const std::string clash = velko::tp::testing::PlanValidity(env, *parsed).check_happenings(*tt);
                out << "happenings " << (clash.empty() ? "apart" : one_line(clash)) << std::endl;
            }
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            out << "unchecked " << one_line(e.what()) << std::endl;
        }
    } catch (const std::bad_alloc&) {
        out << "oom" << std::endl;
        status = 3;
    }
    log.flush();
    std::_Exit(status);
}

// ---- The parent ----

std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The forward temporal planner counts its states only in its log: the final
// line, or the last progress line of a search stopped at the limit.
std::string expanded_from_log(const std::string& log) {
    static const std::regex count("States expanded: ([0-9]+)");
    std::string last = "-";
    for (std::sregex_iterator it(log.begin(), log.end(), count), end; it != end; ++it) last = (*it)[1];
    return last;
}

// The row of a finished child from its result lines and how it ended.
Row make_row(const Options& options, const std::string& result, const std::string& log, int wait_status,
             const rusage& usage, bool timed_out, double wall) {
    Row row;
    row.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
    row.expanded = expanded_from_log(log);
    bool planned = false;
    std::istringstream lines(result);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "refused") {
            row.status = "refused";
            std::getline(words >> std::ws, row.message);
        } else if (key == "noplan" || key == "planned") {
            double makespan = 0;
            std::string expanded;
            words >> row.seconds;
            if (key == "planned") words >> makespan;
            words >> expanded;
            if (expanded != "-") row.expanded = expanded;
            if (key == "noplan") {
                row.status = "no plan";
            } else {
                planned = true;
                row.makespan = decimal(makespan, 3);
            }
        } else if (key == "valid") {
            row.status = "solved";
        } else if (key == "invalid") {
            row.status = "invalid plan";
        } else if (key == "unchecked") {
            row.status = "invalid plan";
            std::getline(words >> std::ws, row.message);
            row.message = "validator: " + row.message;
        } else if (key == "happenings") {
            std::string verdict;
            std::getline(words >> std::ws, verdict);
            if (verdict != "apart" && row.status == "solved") {
                row.status = "invalid plan";
                row.message = "happenings: " + verdict;
            }
        } else if (key == "oom") {
            row.status = "out of memory";
        }
    }
    if (timed_out && row.status.empty()) {
        row.status = "timeout";
        if (planned) row.message = "the validator did not finish";
        row.seconds = planned ? row.seconds : options.time_limit;
    } else if (row.status.empty()) {
        // Out of memory where the allocation failed outside the reach of
        // an exception handler (an abort); the peak tells it from a crash.
        const bool near_limit = row.peak_mib > 0.9 * options.memory_limit_mib;
        if (near_limit || (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 3)) {
            row.status = "out of memory";
        } else {
            row.status = "crashed";
            row.message = WIFSIGNALED(wait_status) ? std::string("signal ") + strsignal(WTERMSIG(wait_status))
                                                   : "exit status " + std::to_string(WEXITSTATUS(wait_status));
        }
    }
    if (row.seconds < 0) row.seconds = wall;
    return row;
}

struct Running {
    std::size_t index;
    pid_t pid;
    Clock::time_point start;
    fs::path out;
    fs::path log;
};

std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int run(const Options& options) {
    const std::vector<Problem> problems = find_problems(options);
    if (problems.empty()) {
        std::cerr << "no problem found in " << options.dir << "\n";
        return 1;
    }
    const fs::path scratch = fs::temp_directory_path() / ("velko_plan_bench." + std::to_string(getpid()));
    fs::create_directories(scratch);

    std::vector<Row> rows(problems.size());
    std::vector<Running> running;
    std::size_t next = 0;
    std::size_t done = 0;
    const std::string total = std::to_string(problems.size());
    while (next < problems.size() || !running.empty()) {
        while (running.size() < options.jobs && next < problems.size()) {
            const std::size_t i = next++;
            Running r{i, 0, Clock::now(), scratch / (std::to_string(i) + ".out"),
                      scratch / (std::to_string(i) + ".log")};
            std::cerr << "[" << i + 1 << "/" << total << "] " << problems[i].name << " ..." << std::endl;
            std::cout.flush();
            r.pid = fork();
            if (r.pid == 0) run_child(options, problems[i], r.out, r.log);
            if (r.pid < 0) {
                std::perror("fork");
                return 1;
            }
            running.push_back(r);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (auto it = running.begin(); it != running.end();) {
            int status = 0;
            rusage usage{};
            const double wall = std::chrono::duration<double>(Clock::now() - it->start).count();
            bool timed_out = false;
            pid_t ended = wait4(it->pid, &status, WNOHANG, &usage);
            if (ended == 0) {
                // The planning time is the limit; a plan found in time gets
                // as long again for its validation.
                const bool planned = read_file(it->out).find("planned") != std::string::npos;
                if (wall <= options.time_limit * (planned ? 2 : 1)) {
                    ++it;
                    continue;
                }
                kill(it->pid, SIGKILL);
                wait4(it->pid, &status, 0, &usage);
                timed_out = true;
            }
            Row row = make_row(options, read_file(it->out), read_file(it->log), status, usage, timed_out, wall);
            std::cerr << "[" << it->index + 1 << "/" << total << "] " << problems[it->index].name << ": "
                      << row.status << " " << decimal(row.seconds, 2) << " s, " << decimal(row.peak_mib, 0)
                      << " MiB" << (row.message.empty() ? "" : " (" + row.message + ")") << " [" << ++done
                      << " done]" << std::endl;
            rows[it->index] = std::move(row);
            fs::remove(it->out);
            fs::remove(it->log);
            it = running.erase(it);
        }
    }
    fs::remove_all(scratch);

    std::cout << "| problem | status | time (s) | makespan | expanded | peak (MiB) | message |\n"
              << "|---|---|---:|---:|---:|---:|---|\n";
    std::size_t solved = 0;
    std::size_t invalid = 0;
    std::size_t crashed = 0;
    std::size_t read = 0;
    std::vector<double> solved_times;
    for (std::size_t i = 0; i < problems.size(); ++i) {
        const Row& r = rows[i];
        std::cout << "| " << problems[i].name << " | " << r.status << " | " << decimal(r.seconds, 2) << " | "
                  << (r.makespan.empty() ? "-" : r.makespan) << " | " << r.expanded << " | "
                  << decimal(r.peak_mib, 0) << " | " << r.message << " |\n";
        if (r.status == "solved") {
            ++solved;
            solved_times.push_back(r.seconds);
        }
        invalid += r.status == "invalid plan" ? 1 : 0;
        crashed += r.status == "crashed" ? 1 : 0;
        read += r.message.rfind("reader:", 0) == 0 ? 0 : 1;
    }
    std::cout << "\nplanner " << options.planner << ": solved " << solved << " of " << problems.size() << " ("
              << read << " read by the reader), invalid " << invalid << ", crashed " << crashed
              << ", median time of the solved " << decimal(median(solved_times), 2) << " s (limits "
              << options.time_limit << " s, " << options.memory_limit_mib << " MiB, " << options.jobs
              << " at a time)" << std::endl;

    if (!options.csv.empty()) {
        std::ofstream csv(options.csv);
        csv << "problem,planner,status,time_s,makespan,expanded,peak_mib,message\n";
        for (std::size_t i = 0; i < problems.size(); ++i) {
            const Row& r = rows[i];
            csv << problems[i].name << "," << options.planner << "," << r.status << "," << decimal(r.seconds, 3)
                << "," << r.makespan << "," << (r.expanded == "-" ? "" : r.expanded) << ","
                << decimal(r.peak_mib, 1) << "," << csv_field(r.message) << "\n";
        }
        if (!csv) {
            std::cerr << "cannot write " << options.csv << "\n";
            return 1;
        }
    }
    return invalid + crashed > 0 ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    // Everything after "--" belongs to the planners.
    int own = argc;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--") {
            own = i;
            options.planner_args.assign(argv + i + 1, argv + argc);
            break;
        }
    }
    CLI::App app("Plans every competition problem in a child process and validates the plans.");
    app.add_option("--planner", options.planner, "ftp (default), tsimple, iw or smt")
        ->check(CLI::IsMember({"ftp", "tsimple", "iw", "smt"}));
    app.add_option("--time-limit", options.time_limit, "seconds per problem (default 60)")
        ->check(CLI::PositiveNumber);
    app.add_option("--memory-limit", options.memory_limit_mib, "MiB per problem (default 4096)")
        ->check(CLI::PositiveNumber);
    app.add_option("-j,--jobs", options.jobs, "problems run at once, one per core (default 1)")
        ->check(CLI::Range(1U, 256U));
    app.add_flag("--check-happenings", options.check_happenings,
                 "also check every plan against PDDL 2.1's rule for simultaneous happenings");
    app.add_option("--csv", options.csv, "file the rows are written to as CSV");
    app.add_option("--dir", options.dir, "folder of problem folders (default ../shared/bench/temporal)");
    app.add_option("problems", options.selection, "folder or folder/instance names to run (default: all)");
    try {
        app.parse(own, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 1;
    }
    {
        velko::Environment env;
        if (!set_planner_options(env, options.planner_args)) {
            std::cerr << "the planner options after -- do not parse\n";
            return 1;
        }
    }
    if (!fs::is_directory(options.dir)) {
        std::cerr << "no problem folder at " << options.dir << "\n";
        return 1;
    }
    return run(options);
}
