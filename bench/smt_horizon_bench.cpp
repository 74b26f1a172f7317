// One horizon of the SMT planner on competition problems (../shared/bench):
// the encoding of horizon h into a fresh solver and the solver's answer,
// as solve() does it for each horizon. The planner is built (compiled)
// outside the timed part and anew for every run, so no translation is
// memoised from an earlier run.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "competition_problems.h"
#include "model/environment.h"
#include "model/expressions/simplifier.h"
#include "model/problem.h"
#include "smt/msat_solver.h"
#include "smt/smt_planner.h"

namespace {

void horizon(benchmark::State& state, const char* folder) {
    velko::Environment env;
    const auto problem = velko::bench::read_competition_problem(env, folder);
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
