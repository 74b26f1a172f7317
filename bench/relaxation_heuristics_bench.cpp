// Evaluations per second of the additive (hadd) and relaxed-plan (hff)
// heuristics on the initial state of competition problems. Each problem is
// read, compiled the way the forward temporal planner compiles it (free
// variables, grounding, empty conditions, partial order; these problems need
// no other step), and relaxed into snap actions; the goal is what the planner's heuristic
// set-up asks of the relaxation: the problem's end goals and every action
// back at the first position of its chain. The state holds the problem's
// initial values and every chain at rest, so the chain literals cost
// nothing, as they do for the planner's initial state.
//
// Problems come from the competition folders beside the repository; one
// that is missing is reported as a skipped benchmark.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/action.h"
#include "model/compilers/empty_conditions_compiler.h"
#include "model/compilers/free_var_params_compiler.h"
#include "model/compilers/grounder.h"
#include "model/compilers/partial_order_compiler.h"
#include "model/compilers/temporally_aware_relaxer.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/expressions/dnf.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/nnf.h"
#include "model/expressions/simplifier.h"
#include "model/fluent.h"
#include "model/problem.h"
#include "parsers/pddl_parser.h"
#include "search/classical_action.h"
#include "search/h_add.h"
#include "search/h_ff.h"
#include "search/search_state.h"

namespace {

using velko::Node;
using namespace velko::model;

// Everything one benchmark needs, made once per problem. The environment
// is declared first so that it goes last.
struct RelaxedProblem {
    std::unique_ptr<velko::Environment> env;
    std::shared_ptr<ProblemInstanceImpl> relaxed;
    velko::FluentIndexMap indices;
    std::unique_ptr<velko::SearchState> initial;
    DnfFormula goal;
    std::vector<velko::ClassicalAction> actions;
    std::size_t ground_actions = 0;
};

std::shared_ptr<ProblemInstanceImpl> compile(const std::shared_ptr<ProblemInstanceImpl>& problem) {
    auto current = FreeVarParamsCompiler(problem).get_result();
    if (!current->is_ground(true)) current = Grounder(current, false, true).get_result();
    current = EmptyConditionsCompiler(current).get_result();
    return PartialOrderCompiler(current).get_result();
}

std::unique_ptr<RelaxedProblem> relax(const std::string& folder, const std::string& instance) {
    auto r = std::make_unique<RelaxedProblem>();
    r->env = std::make_unique<velko::Environment>();
    velko::Environment& env = *r->env;
    ExpressionFactory& ef = env.get_expression_factory();
    const std::string dir = std::string(VELKO_SHARED_BENCH_DIR) + "/temporal/" + folder + "/";
    velko::ConcatIfStream files({dir + "domain.pddl", dir + instance + ".pddl"});
    velko::PddlParser parser(env);
    auto compiled = compile(parser.parse(*files.stream_));
    r->ground_actions = compiled->actions().size();

    TemporallyAwareRelaxer relaxer(compiled);
    r->relaxed = relaxer.get_result();

    ToNNF nnf(env);
    ExpressionSimplifier simplify(env);
    std::vector<Node*> goals;
    for (Node* e : r->relaxed->expressions()) {
        if (velko::is_effect(ef, e) || !ef.is_temporal_expression(e) || !ef.is_point_interval(e->child(0)) ||
            !ef.is_end_anchor(e->child(0)->child(0))) {
            continue;
        }
        goals.push_back(simplify(nnf(e->child(1))));
    }
    // In action-name and chain order, so that node ids, and with them the
    // order of ties, are the same on every run.
    std::vector<std::pair<Node*, bool>> chain_at_rest;
    for (const auto& [name, action] : compiled->actions()) {
        const auto& chain = relaxer.get_new_fluent().at(action);
        for (unsigned long k = 1; k <= chain.size(); ++k) {
            Node* f = chain.at(k);
            goals.push_back(simplify(nnf(k == 1 ? f : ef.make_not(f))));
            chain_at_rest.emplace_back(f, k == 1);
        }
    }
    r->goal = ToDNF(env)(ef.make_and(goals));

    for (const auto& [name, action] : r->relaxed->actions()) r->actions.emplace_back(r->relaxed, action);

    auto ground = r->relaxed->all_ground_fluents(false);
    std::vector<Node*> fluents(ground.begin(), ground.end());
    std::sort(fluents.begin(), fluents.end(), ExpressionLt());
    for (Node* f : fluents) r->indices.emplace(f, r->indices.size());
    r->initial = std::make_unique<velko::SearchState>(fluents.size(), 1);
    for (Node* e : r->relaxed->expressions()) {
        auto effect = velko::get_effect(ef, e, nullptr);
        if (effect && ef.is_start_anchor(effect->timing)) {
            r->initial->set_value(r->indices, ef.make_fluent_reference(effect->fluent, effect->args), effect->value);
        }
    }
    for (const auto& [f, at_rest] : chain_at_rest) r->initial->set_value(r->indices, f, ef.make_boolean_constant(at_rest));
    return r;
}

// Problems are read once per program run, whatever number of times the
// library calls a benchmark.
const RelaxedProblem& problem(const std::string& folder, const std::string& instance) {
    static std::map<std::pair<std::string, std::string>, std::unique_ptr<RelaxedProblem>> cache;
    auto& entry = cache[{folder, instance}];
    if (!entry) entry = relax(folder, instance);
    return *entry;
}

template <typename H>
void evaluate(benchmark::State& state, const std::string& folder, const std::string& instance) {
    const RelaxedProblem* p = nullptr;
    try {
        p = &problem(folder, instance);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    H h(*p->env, p->indices, p->goal, p->actions);
    double value = 0;
    for (auto _ : state) {
        value = h(*p->initial);
        benchmark::DoNotOptimize(value);
    }
    state.counters["h"] = value;
    state.counters["ground_actions"] = static_cast<double>(p->ground_actions);
    state.counters["snap_actions"] = static_cast<double>(p->actions.size());
    state.SetItemsProcessed(state.iterations());
}

void BM_HAdd(benchmark::State& state, const char* folder, const char* instance) {
    evaluate<velko::HAdd>(state, folder, instance);
}
void BM_HFF(benchmark::State& state, const char* folder, const char* instance) {
    evaluate<velko::HFF>(state, folder, instance);
}

#define VELKO_RELAXATION_BENCH(name, folder, instance)                                          \
    BENCHMARK_CAPTURE(BM_HAdd, name, folder, instance)->Unit(benchmark::kMicrosecond); \
    BENCHMARK_CAPTURE(BM_HFF, name, folder, instance)->Unit(benchmark::kMicrosecond)

VELKO_RELAXATION_BENCH(satellite_3, "satellite-simpletime-2002", "instance-3");
VELKO_RELAXATION_BENCH(match_cellar_3, "match-cellar-2011", "instance-3");
VELKO_RELAXATION_BENCH(crew_planning_3, "crew-planning-2011", "instance-3");
VELKO_RELAXATION_BENCH(parking_1, "parking-temporal-2011", "instance-1");
VELKO_RELAXATION_BENCH(pegsol_1, "pegsol-temporal-2011", "instance-1");
VELKO_RELAXATION_BENCH(floortile_1, "floortile-temporal-2011", "instance-1");

}  // namespace
