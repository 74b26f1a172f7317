// What a plan step keeps alive, per step, as the tsimple plan builder makes
// steps: a partial-order plan gets one step after another, each with the
// whole state as its post-condition (one equality per ground fluent), and
// each state differs from the one before in a single slot, as a search's
// path does. The states are visit-all's: n places, `connected` over every
// pair and `visited` per place, so n = 256 gives the 65,792 slots of a 16 x
// 16 grid (visit-all instance 3).
//
// Figure: the time per step added (`per_step`), nothing else timed; the
// post-conditions are made before the clock starts.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "model/action.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/user_type.h"
#include "plans/pot_plan.h"

namespace {

void BM_AddSteps(benchmark::State& state) {
    const auto places = static_cast<std::size_t>(state.range(0));
    const auto steps = static_cast<std::size_t>(state.range(1));
    velko::Environment env;
    auto factory = env.get_model_factory();
    auto& ef = env.get_expression_factory();
    auto place = factory->make_user_type("place");
    auto boolean = factory->make_boolean_type();
    auto parameter = [&](const char* name) { return std::make_shared<velko::model::ParameterImpl>(name, place); };
    auto connected = factory->make_fluent("connected", boolean, {}, {parameter("x"), parameter("y")});
    auto visited = factory->make_fluent("visited", boolean, {}, {parameter("x")});
    auto move = factory->make_action("move", {}, false, {parameter("from"), parameter("to")}, {}, {});
    std::vector<std::shared_ptr<velko::model::InstanceImpl>> objects;
    std::vector<velko::Node*> references;
    for (std::size_t i = 0; i < places; ++i) {
        objects.push_back(factory->make_instance("p" + std::to_string(i), place));
        references.push_back(ef.make_instance_reference(objects.back()));
    }
    velko::Node* values[2] = {ef.make_boolean_constant(false), ef.make_boolean_constant(true)};
    // Slot values: connected first, then visited; step k visits place k.
    std::vector<velko::Node*> slots;
    for (std::size_t i = 0; i < places; ++i) {
        for (std::size_t j = 0; j < places; ++j) {
            const bool next = i + 1 == j || j + 1 == i;
            slots.push_back(ef.make_equals(ef.make_fluent_reference(connected, {references[i], references[j]}),
                                           values[next ? 1 : 0]));
        }
    }
    std::vector<velko::Node*> post_conditions;
    for (std::size_t k = 0; k < steps; ++k) {
        std::vector<velko::Node*> state_slots = slots;
        for (std::size_t i = 0; i < places; ++i) {
            state_slots.push_back(
                ef.make_equals(ef.make_fluent_reference(visited, {references[i]}), values[i <= k ? 1 : 0]));
        }
        post_conditions.push_back(ef.make_and(state_slots));
    }
    for (auto _ : state) {
        velko::POTPlan plan(env);
        for (std::size_t k = 0; k < steps; ++k) {
            plan.add_step(velko::rational(0), move, {references[k % places], references[(k + 1) % places]},
                          velko::rational(1), post_conditions[k], nullptr);
        }
        benchmark::DoNotOptimize(plan.size());
    }
    state.counters["per_step"] = benchmark::Counter(static_cast<double>(state.iterations() * steps),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["slots"] = static_cast<double>(places * places + places);
}

BENCHMARK(BM_AddSteps)->Args({32, 32})->Args({128, 64})->Args({256, 64})->Unit(benchmark::kMillisecond);

}  // namespace
