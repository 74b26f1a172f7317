// One horizon of the SMT planner on competition problems (../shared/bench):
// the encoding of horizon h into a fresh solver and the solver's answer,
// as solve() does it for each horizon. The planner is built (compiled)
// outside the timed part and anew for every run, so no translation is
// memoised from an earlier run.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "model/environment.h"
#include "model/expressions/simplifier.h"
#include "model/problem.h"
#include "parsers/pddl_parser.h"
#include "smt/msat_solver.h"
#include "smt/smt_planner.h"

namespace {

const std::string kBenchDir = VELKO_SHARED_BENCH_DIR "/temporal/";

std::shared_ptr<velko::model::ProblemInstanceImpl> read(velko::Environment& env, const std::string& folder) {
    const std::string domain = kBenchDir + folder + "/domain.pddl";
    const std::string instance = kBenchDir + folder + "/instance-1.pddl";
    if (!std::ifstream(domain) || !std::ifstream(instance)) throw std::runtime_error("missing " + instance);
    velko::ConcatIfStream input({domain, instance});
    velko::PddlParser parser(env);
    return parser.parse(*input.stream_);
}

void horizon(benchmark::State& state, const char* folder) {
    velko::Environment env;
    const auto problem = read(env, folder);
    const std::size_t h = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        velko::SmtPlanner planner(env, problem);
        velko::model::ExpressionSimplifier simplifier(env);
        std::shared_ptr<velko::smt::SmtSolver> solver = planner.smt_factory.make_smt_solver(false);
        state.ResumeTiming();
        planner.encode(h, solver, simplifier, false);
        benchmark::DoNotOptimize(solver->solve());
        state.PauseTiming();
        solver.reset();
        state.ResumeTiming();
    }
}

BENCHMARK_CAPTURE(horizon, satellite, "satellite-simpletime-2002")->DenseRange(2, 5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(horizon, match_cellar, "match-cellar-2011")->DenseRange(2, 5)->Unit(benchmark::kMillisecond);

}  // namespace
