// Duration ranges on the forward planner's search path (reading a time point,
// tightening a pair of bounds with an evaluated constraint), and the two
// duration-range compilers on a problem of many actions whose inner points
// meet at several durations. Each compiler run gets a fresh environment:
// in the same one every node would already be interned.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/numbers.h"
#include "model/action.h"
#include "model/compilers/duration_bounds.h"
#include "model/compilers/empty_conditions_compiler.h"
#include "model/compilers/partial_order_compiler.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/model_factory.h"
#include "model/problem.h"
#include "model/types.h"

namespace {

using velko::Bound;
using velko::integer;
using velko::Node;
using velko::rational;
using namespace velko::model;

void BM_Timing(benchmark::State& state) {
    velko::Environment env;
    ExpressionFactory& ef = env.get_expression_factory();
    Node* point = ef.make_minus(ef.make_end_anchor(), ef.make_rational_constant(rational(integer(3), integer(2))));
    for (auto _ : state) benchmark::DoNotOptimize(velko::timing(ef, point));
}
BENCHMARK(BM_Timing);

// The constraint as the planner has it after evaluation: rational constants.
void BM_UpdateDurationBound(benchmark::State& state) {
    velko::Environment env;
    ExpressionFactory& ef = env.get_expression_factory();
    Node* d = ef.make_duration_anchor();
    Node* constraint = ef.make_and(ef.make_ge(d, ef.make_rational_constant(rational(2))),
                                   ef.make_lt(d, ef.make_rational_constant(rational(integer(7), integer(2)))));
    const rational zero(0);
    const rational none(-1);
    Bound<rational> lower{zero, false};
    Bound<rational> upper{none, false};
    for (auto _ : state) {
        lower.value = zero;
        lower.strict = false;
        upper.value = none;
        upper.strict = false;
        velko::update_duration_bound(ef, constraint, lower, upper);
        benchmark::DoNotOptimize(upper);
    }
}
BENCHMARK(BM_UpdateDurationBound);

// `actions` actions, each with points at start + 1 .. start + 4 and end - 1
// .. end - 4, conditions over [start + k, end - k] and durations [1, 20].
std::shared_ptr<ProblemInstanceImpl> meeting_points(velko::Environment& env, int actions) {
    ModelFactory& mf = *env.get_model_factory();
    ExpressionFactory& ef = env.get_expression_factory();
    auto boolean = mf.make_boolean_type();
    std::vector<std::shared_ptr<FluentImpl>> fluents;
    std::vector<std::shared_ptr<ActionImpl>> made;
    Node* start = ef.make_start_anchor();
    Node* end = ef.make_end_anchor();
    Node* d = ef.make_duration_anchor();
    for (int i = 0; i < actions; ++i) {
        std::string name("act");
        name.append(std::to_string(i));
        std::vector<Node*> expressions{ef.make_and(ef.make_ge(d, ef.make_integer_constant(integer(1))),
                                                   ef.make_le(d, ef.make_integer_constant(integer(20))))};
        for (int k = 1; k <= 4; ++k) {
            std::string fluent(name);
            fluent.append("_").append(std::to_string(k));
            auto f = mf.make_fluent(fluent, boolean, {}, {});
            fluents.push_back(f);
            Node* ref = ef.make_fluent_reference(f, {});
            Node* c = ef.make_integer_constant(integer(k));
            Node* after_start = ef.make_plus(start, c);
            Node* before_end = ef.make_minus(end, c);
            expressions.push_back(ef.make_temporal_expression(ef.make_point_interval(after_start),
                                                              ef.make_assign(ref, ef.make_boolean_constant(true))));
            expressions.push_back(ef.make_temporal_expression(ef.make_point_interval(before_end),
                                                              ef.make_assign(ref, ef.make_boolean_constant(false))));
            expressions.push_back(ef.make_temporal_expression(ef.make_closed_interval(after_start, before_end), ref));
        }
        made.push_back(mf.make_action(name, {}, false, {}, expressions, {}));
    }
    return mf.make_problem_instance(made, fluents, {}, {}, {}, {}, {}, {});
}

template <typename Compiler>
void BM_Compile(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto env = std::make_unique<velko::Environment>();
        {
            auto problem = meeting_points(*env, static_cast<int>(state.range(0)));
            state.ResumeTiming();
            Compiler compiler(problem);
            benchmark::DoNotOptimize(compiler.get_result());
            state.PauseTiming();
        }
        // Everything made from the environment is gone by now.
        env.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Compile<EmptyConditionsCompiler>)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compile<PartialOrderCompiler>)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
