// Folding arithmetic and conditions over constants: what a planner's state
// evaluator does for every state once fluent references are replaced by the
// state's values. The memo is cleared on each round, as an evaluator that
// moves to another state starts afresh.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/numbers.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/simplifier.h"

namespace {

using velko::Node;
using velko::integer;
using velko::rational;

// sum over i of (a_i * b_i - c_i) / d_i, with integer or rational leaves.
Node* make_arithmetic(velko::model::ExpressionFactory& f, int terms, bool rationals) {
    std::vector<Node*> sum;
    for (int i = 1; i <= terms; ++i) {
        auto leaf = [&](int v) {
            return rationals && i % 2 == 0 ? f.make_rational_constant(rational(integer(v), integer(3)))
                                           : f.make_integer_constant(integer(v));
        };
        Node* product = f.make_times(leaf(i), leaf(i + 1));
        sum.push_back(f.make_div(f.make_minus(product, leaf(2 * i)), leaf(i % 5 + 1)));
    }
    return f.make_plus(sum);
}

void run(benchmark::State& state, Node* (*build)(velko::model::ExpressionFactory&, int)) {
    velko::Environment env;
    auto& f = env.get_expression_factory();
    Node* e = build(f, static_cast<int>(state.range(0)));
    velko::model::ExpressionSimplifier simplify(env);
    for (auto _ : state) {
        simplify.clear_memoization();
        benchmark::DoNotOptimize(simplify(e));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

Node* integers(velko::model::ExpressionFactory& f, int n) { return make_arithmetic(f, n, false); }
Node* mixed(velko::model::ExpressionFactory& f, int n) { return make_arithmetic(f, n, true); }

// A precondition: the conjunction of comparisons of such terms with bounds.
Node* condition(velko::model::ExpressionFactory& f, int n) {
    std::vector<Node*> conjuncts;
    for (int i = 1; i <= n; ++i) {
        Node* lhs = f.make_plus(f.make_integer_constant(integer(i)), f.make_integer_constant(integer(2 * i)));
        conjuncts.push_back(f.make_le(lhs, f.make_rational_constant(rational(integer(7 * i), integer(2)))));
    }
    return f.make_and(conjuncts);
}

void BM_SimplifyIntegerArithmetic(benchmark::State& state) { run(state, integers); }
void BM_SimplifyMixedArithmetic(benchmark::State& state) { run(state, mixed); }
void BM_SimplifyCondition(benchmark::State& state) { run(state, condition); }

BENCHMARK(BM_SimplifyIntegerArithmetic)->Arg(8)->Arg(64);
BENCHMARK(BM_SimplifyMixedArithmetic)->Arg(8)->Arg(64);
BENCHMARK(BM_SimplifyCondition)->Arg(8)->Arg(64);

}  // namespace
