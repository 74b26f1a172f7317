// A trace of the forward temporal planner's heuristic evaluations, for
// proving that a change to the heuristics or to successor generation leaves
// the search as it was: one line per evaluation with the heuristic's place,
// the state's g and a fingerprint of its values and running actions, and the
// value given. Two builds that search alike print the same lines; diff them.
//
//   heuristic_trace DOMAIN INSTANCE [MAX_EVALUATIONS] [-- planner options]
//   heuristic_trace PROBLEM.anml [MAX_EVALUATIONS] [-- planner options]
//
// The run stops after MAX_EVALUATIONS evaluations (default 5000) or when the
// search ends. The last line gives the number of evaluations and the CPU time
// spent inside the heuristics, on standard error so that the trace itself
// stays comparable from run to run.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/configuration.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/expressions/printer.h"
#include "parsers/anml_parser.h"
#include "parsers/pddl_parser.h"
#include "tp/ftp/ftp_planner.h"

namespace {

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Totals {
    long evaluations = 0;
    long limit = 5000;
    double seconds = 0;
};

void finish(const Totals& totals) {
    std::fflush(stdout);
    std::fprintf(stderr, "evaluations %ld, heuristic seconds %.3f, evaluations/s %.1f\n", totals.evaluations,
                 totals.seconds, totals.seconds > 0 ? static_cast<double>(totals.evaluations) / totals.seconds : 0.0);
    std::fflush(stderr);
}

// FNV-1a: a fingerprint of the state's text, stable across builds (node ids
// may not be).
std::uint64_t fingerprint(const std::string& text) {
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

class Traced : public velko::Heuristic {
public:
    Traced(velko::Environment& env, std::shared_ptr<velko::Heuristic> inner, std::size_t place, Totals& totals)
        : velko::Heuristic(env), inner_(std::move(inner)), place_(place), totals_(totals) {}

    double operator()(const velko::SearchState& state) override {
        const double start = cpu_seconds();
        const double h = (*inner_)(state);
        totals_.seconds += cpu_seconds() - start;
        std::ostringstream text;
        for (velko::Node* v : state.assignments()) {
            if (v == nullptr) {
                text << "-;";
            } else {
                text << velko::print_expression{v} << ';';
            }
        }
        std::map<std::string, std::size_t> running;
        for (const auto& [action, pending] : velko::tp::SearchState::of(state).todo_sizes()) {
            running[action->name()] += pending;
        }
        for (const auto& [name, pending] : running) text << name << '=' << pending << ';';
        std::printf("%ld h%zu g=%.17g %016llx %.17g\n", totals_.evaluations, place_, state.g(),
                    static_cast<unsigned long long>(fingerprint(text.str())), h);
        if (++totals_.evaluations >= totals_.limit) {
            finish(totals_);
            std::_Exit(0);
        }
        return h;
    }

private:
    std::shared_ptr<velko::Heuristic> inner_;
    std::size_t place_;
    Totals& totals_;
};

class TracingPlanner : public velko::tp::ftp::FtpPlanner {
public:
    TracingPlanner(velko::Environment& env, const std::shared_ptr<velko::model::ProblemInstanceImpl>& problem,
                   Totals& totals)
        : FtpPlanner(env, problem, CustomHeuristic{}), totals_(totals) {}

    void initialize_heuristic() override {
        FtpPlanner::initialize_heuristic();
        for (std::size_t i = 0; i < heuristics.size(); ++i) {
            if (heuristics[i]) heuristics[i] = std::make_shared<Traced>(env_, heuristics[i], i, totals_);
        }
    }

private:
    Totals& totals_;
};

bool is_anml(const std::string& path) {
    const std::string suffix = ".anml";
    return path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool anml = argc >= 2 && is_anml(argv[1]);
    if (argc < (anml ? 2 : 3)) {
        std::cerr << "usage: heuristic_trace DOMAIN INSTANCE [MAX_EVALUATIONS] [-- planner options]\n"
                     "       heuristic_trace PROBLEM.anml [MAX_EVALUATIONS] [-- planner options]\n";
        return 1;
    }
    Totals totals;
    int next = anml ? 2 : 3;
    if (next < argc && std::string(argv[next]) != "--") totals.limit = std::atol(argv[next++]);
    std::vector<char*> planner_args{argv[0]};
    if (next < argc && std::string(argv[next]) == "--") {
        for (++next; next < argc; ++next) planner_args.push_back(argv[next]);
    }
    velko::Environment env;
    std::vector<std::string> files;
    if (env.get_configuration().parse_from_command_line(static_cast<int>(planner_args.size()), planner_args.data(),
                                                        files) != 0) {
        return 1;
    }
    std::shared_ptr<velko::model::ProblemInstanceImpl> problem;
    if (anml) {
        std::ifstream input(argv[1]);
        if (!input) {
            std::cerr << "cannot read " << argv[1] << '\n';
            return 1;
        }
        problem = velko::AnmlParser(env).parse(input);
    } else {
        velko::ConcatIfStream input({argv[1], argv[2]});
        problem = velko::PddlParser(env).parse(*input.stream_);
    }
    TracingPlanner planner(env, problem, totals);
    auto plan = planner.solve();
    std::printf("plan %s\n", plan ? "found" : "none");
    finish(totals);
    return 0;
}
