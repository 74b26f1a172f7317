// Max-heuristic and landmark-count evaluations of the initial state of
// competition problems (../shared/bench). Each problem is read, compiled as
// the classical search planner compiles it (free-variable parameters, then
// grounding of the actions), and given the planner's goals, fluent slots,
// initial state and ground actions once; only the evaluations are timed.
// The landmark heuristic is initialised once, outside the loop, as the
// planners do; every timed call counts the initial state afresh.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/action.h"
#include "model/compilers/forall_compiler.h"
#include "model/compilers/free_var_params_compiler.h"
#include "model/compilers/grounder.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/expressions/dnf.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/nnf.h"
#include "model/expressions/simplifier.h"
#include "model/problem.h"
#include "parsers/pddl_parser.h"
#include "search/classical_action.h"
#include "search/expression_evaluator.h"
#include "search/hlandmarks.h"
#include "search/hmax.h"
#include "search/search_state.h"

namespace {

using velko::Node;
using namespace velko::model;

const std::string kBenchDir = VELKO_SHARED_BENCH_DIR "/";

// Every evaluation here is of the initial state, which has no parent.
class InitialStateLandmarks : public velko::HLandmarks {
public:
    using HLandmarks::HLandmarks;
    bool is_initial_state(const velko::SearchState&) const override { return true; }
    const LandmarkSet& parent_reached(const velko::SearchState&) const override { return reached_; }
    void set_reached(const velko::SearchState&, LandmarkSet& reached) override { reached_ = reached; }

private:
    LandmarkSet reached_;
};

// One compiled problem with what a classical search builds from it.
struct Search {
    // `problem_path` is a problem file under the benchmark folder, without
    // ".pddl"; the domain is beside it.
    explicit Search(const std::string& problem_path) {
        const std::string folder = problem_path.substr(0, problem_path.rfind('/'));
        const std::string domain = kBenchDir + folder + "/domain.pddl";
        const std::string instance = kBenchDir + problem_path + ".pddl";
        if (!std::ifstream(domain) || !std::ifstream(instance)) throw std::runtime_error("missing " + instance);
        velko::ConcatIfStream input({domain, instance});
        velko::PddlParser parser(*env);
        problem = parser.parse(*input.stream_);
        if (problem->has_forall()) compile<ForallCompiler>();
        compile<FreeVarParamsCompiler>();
        if (!problem->is_ground(true)) compile<Grounder>(false, true);

        ExpressionFactory& f = env->get_expression_factory();
        ExpressionSimplifier simplifier(*env);
        ToNNF nnf(*env);
        for (Node* e : problem->expressions()) {
            if (velko::is_effect(f, e) || !f.is_temporal_expression(e)) continue;
            Node* interval = e->child(0);
            if (f.is_point_interval(interval) && f.is_end_anchor(interval->child(0))) {
                goals.push_back(simplifier(nnf(e->child(1))));
            }
        }
        std::vector<std::pair<Node*, Node*>> initial;
        unsigned long slot = 0;
        for (Node* e : problem->expressions()) {
            if (auto effect = velko::get_effect(f, e, nullptr)) {
                std::vector<Node*> args;
                for (Node* a : effect->args) args.push_back(simplifier(a));
                Node* reference = f.make_fluent_reference(effect->fluent, args);
                indices[reference] = slot++;
                initial.emplace_back(reference, effect->value);
            }
        }
        state = std::make_unique<velko::SearchState>(indices.size(), 1);
        velko::ExpressionEvaluator evaluator(*env, indices, *state);
        for (const auto& [reference, value] : initial) state->set_value(indices, reference, evaluator(value));
        for (const auto& [name, action] : problem->actions()) actions.emplace_back(problem, action);
        goal_dnf = ToDNF(*env)(nnf(f.make_and(goals)));
    }

    template <typename Compiler, typename... Args>
    void compile(Args... args) {
        Compiler compiler(problem, args...);
        problem = compiler.get_result();
    }

    std::unique_ptr<velko::Environment> env = std::make_unique<velko::Environment>();
    std::shared_ptr<ProblemInstanceImpl> problem;
    std::vector<Node*> goals;
    DnfFormula goal_dnf;
    velko::FluentIndexMap indices;
    std::unique_ptr<velko::SearchState> state;
    std::vector<velko::ClassicalAction> actions;
};

// The problem set up for a benchmark, or null (and the benchmark skipped)
// when it cannot be read or compiled.
std::unique_ptr<Search> set_up(benchmark::State& state, const std::string& folder) {
    try {
        return std::make_unique<Search>(folder);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return nullptr;
    }
}

// Times h on the initial state of the problem.
void evaluate(benchmark::State& state, const Search& search, velko::Heuristic& h) {
    double value = 0;
    for (auto _ : state) {
        value = h(*search.state);
        benchmark::DoNotOptimize(value);
    }
    state.counters["actions"] = static_cast<double>(search.actions.size());
    state.counters["fluents"] = static_cast<double>(search.indices.size());
    state.counters["h"] = value;
    state.counters["evaluations"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// `flat`: over flat tables where the problem allows (as the tsimple planner
// runs them), else by walking the expressions over value-set tables.
void BM_HMax(benchmark::State& state, const std::string& folder, bool flat) {
    auto search = set_up(state, folder);
    if (!search) return;
    velko::HMax h(*search->env, search->indices, search->goals, search->actions);
    if (flat) h.use_flat_tables();
    evaluate(state, *search, h);
}

void BM_HLandmarks(benchmark::State& state, const std::string& folder, bool flat) {
    auto search = set_up(state, folder);
    if (!search) return;
    InitialStateLandmarks h(*search->env, search->indices, search->goal_dnf, search->actions);
    velko::HLandmarks::FluentValues values = h.fluents_value(*search->state);
    h.initialize(values);
    if (flat) h.use_flat_tables();
    evaluate(state, *search, h);
    state.counters["landmarks"] = static_cast<double>(h.landmarks().size());
}

// The rovers, depots, driverlog, zenotravel and turn-and-open domains are
// left out: the PDDL reader does not take their predicate named "at". In
// match-cellar a fuse is mended while a match burns; read as instantaneous
// actions (the end effect wins) the match is never lit, so its initial state
// is a dead end here and the figure is the time to find that out.
// The classical problems (STRIPS domains written with durative actions)
// compile to flat tables; they run both ways.
const char* const kProblems[] = {
    "temporal/satellite-simpletime-2002/instance-1", "temporal/crew-planning-2011/instance-1",
    "temporal/match-cellar-2011/instance-1",         "temporal/floortile-temporal-2011/instance-1",
    "temporal/parking-temporal-2011/instance-1",     "temporal/pegsol-temporal-2011/instance-1",
    "classical/gripper/instance-11",                 "classical/elevator/instance-40",
    "classical/blocksworld/instance-15",
};

[[maybe_unused]] const bool registered = [] {
    for (const char* problem : kProblems) {
        for (bool flat : {false, true}) {
            const std::string way = flat ? "Flat/" : "/";
            benchmark::RegisterBenchmark(("HMax" + way + problem).c_str(), BM_HMax, std::string(problem), flat)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("HLandmarks" + way + problem).c_str(), BM_HLandmarks,
                                         std::string(problem), flat)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    return true;
}();

}  // namespace
