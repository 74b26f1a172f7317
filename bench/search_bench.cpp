// The search hot path: evaluating an action's ground condition in a state
// (an evaluator is made per state, as the planners do) and the duplicate
// detection of states (hash and equality).
//
// Conditions are conjunctions of n atoms over fluents x_i, all true in the
// state so that every atom is evaluated. The atom kinds tell apart what a
// condition costs without numbers (boolean fluents), with numbers only
// compared (x_i >= c) and with numbers computed (x_i + 1 > c, whose sum is a
// new number per evaluation).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "model/environment.h"
#include "model/fluent.h"
#include "model/model_factory.h"
#include "model/types.h"
#include "search/expression_evaluator.h"
#include "search/search_state.h"

namespace {

using velko::Node;
using velko::integer;

enum AtomKind { BOOLEAN = 0, COMPARISON = 1, ARITHMETIC = 2 };

// One problem's worth of fluents, the state holding their values and a
// condition over them.
struct Fixture {
    velko::Environment env;
    std::vector<std::shared_ptr<velko::model::FluentImpl>> fluents;
    velko::FluentIndexMap indices;
    velko::SearchState state{0, 1};
    Node* condition = nullptr;

    Fixture(int atoms, AtomKind kind) {
        auto& mf = *env.get_model_factory();
        auto& ef = env.get_expression_factory();
        std::shared_ptr<velko::model::TypeBase> type;
        if (kind == BOOLEAN) {
            type = mf.make_boolean_type();
        } else {
            type = mf.make_integer_type();
        }
        state = velko::SearchState(static_cast<std::size_t>(atoms), 1);
        std::vector<Node*> conjuncts;
        for (int i = 0; i < atoms; ++i) {
            fluents.push_back(mf.make_fluent("x" + std::to_string(i), type, {}, {}));
            Node* x = ef.make_fluent_reference(fluents.back(), {});
            indices.emplace(x, static_cast<unsigned long>(i));
            // Small values, as counters and resource levels are.
            Node* value = kind == BOOLEAN ? ef.make_boolean_constant(true) : ef.make_integer_constant(integer(i % 50));
            state.set_value(indices, x, value);
            Node* zero = ef.make_integer_constant(integer(0));
            switch (kind) {
                case BOOLEAN: conjuncts.push_back(x); break;
                case COMPARISON: conjuncts.push_back(ef.make_ge(x, zero)); break;
                case ARITHMETIC:
                    conjuncts.push_back(ef.make_gt(ef.make_plus(x, ef.make_integer_constant(integer(1))), zero));
                    break;
            }
        }
        condition = ef.make_and(conjuncts);
    }
};

void BM_EvaluateCondition(benchmark::State& bench) {
    Fixture fixture(static_cast<int>(bench.range(0)), static_cast<AtomKind>(bench.range(1)));
    Node* truth = fixture.env.get_expression_factory().make_boolean_constant(true);
    for (auto _ : bench) {
        velko::ExpressionEvaluator evaluate(fixture.env, fixture.indices, fixture.state);
        if (evaluate(fixture.condition) != truth) bench.SkipWithError("the condition does not hold");
    }
    bench.SetItemsProcessed(bench.iterations());
    bench.SetLabel(bench.range(1) == BOOLEAN ? "boolean" : bench.range(1) == COMPARISON ? "comparison" : "arithmetic");
}

// Evaluations per second (items) of conditions of 10, 100 and 1000 atoms.
BENCHMARK(BM_EvaluateCondition)->ArgsProduct({{10, 100, 1000}, {BOOLEAN, COMPARISON, ARITHMETIC}});

void BM_StateHash(benchmark::State& bench) {
    Fixture fixture(static_cast<int>(bench.range(0)), COMPARISON);
    for (auto _ : bench) benchmark::DoNotOptimize(fixture.state.hash());
    bench.SetItemsProcessed(bench.iterations());
}

// Equal states: every slot is compared, the case of a duplicate found.
void BM_StateEquality(benchmark::State& bench) {
    Fixture fixture(static_cast<int>(bench.range(0)), COMPARISON);
    velko::SearchState copy(fixture.state);
    for (auto _ : bench) {
        benchmark::DoNotOptimize(copy);
        benchmark::DoNotOptimize(fixture.state == copy);
    }
    bench.SetItemsProcessed(bench.iterations());
}

BENCHMARK(BM_StateHash)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_StateEquality)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace
