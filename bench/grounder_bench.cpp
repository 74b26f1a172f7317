// Grounding a transport problem: drive(t, from, to) over trucks x locations
// x locations, so the ground actions grow with the product of the domains
// (15 trucks and 150 locations give 337,500 combinations, of which those
// with from = to are pruned). Every iteration grounds a freshly built
// problem in a fresh environment: grounding again in the same environment
// would find every node already interned and measure much less.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/numbers.h"
#include "model/action.h"
#include "model/compilers/grounder.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem.h"
#include "model/types.h"
#include "model/user_type.h"

namespace {

using velko::Node;
using velko::integer;
using namespace velko::model;

// Builds the lifted problem to be grounded: one action, drive, over `trucks` + `locations`
// instances. The expression nodes come from the factory of `env`, so the environment must outlive
// the returned problem.
std::shared_ptr<ProblemInstanceImpl> transport(velko::Environment& env, int trucks, int locations) {
    ModelFactory& mf = *env.get_model_factory();
    ExpressionFactory& ef = env.get_expression_factory();
    auto truck = mf.make_user_type("truck");
    auto location = mf.make_user_type("location");
    auto boolean = mf.make_boolean_type();
    auto number = mf.make_integer_type();
    auto p = [](const std::string& name, std::shared_ptr<TypeBase> type) {
        return std::make_shared<ParameterImpl>(name, std::move(type));
    };

    // Appended rather than concatenated: GCC 12 at -O3 takes "t" + to_string
    // for an overlapping copy (-Wrestrict).
    auto named = [](char prefix, int i) {
        // The parentheses matter: they give one copy of `prefix`, while braces would be read as a
        // list of two characters.
        std::string name(1, prefix);
        name.append(std::to_string(i));
        return name;
    };
    std::vector<std::shared_ptr<InstanceImpl>> instances;
    // The prefixes keep the names of the two types apart: 3 trucks and 20 locations give t0 to t2
    // and l0 to l19.
    for (int i = 0; i < trucks; ++i) instances.push_back(mf.make_instance(named('t', i), truck));
    for (int i = 0; i < locations; ++i) instances.push_back(mf.make_instance(named('l', i), location));

    auto at = mf.make_fluent("at", boolean, {}, {p("t", truck), p("l", location)});
    auto road = mf.make_fluent("road", boolean, {}, {p("a", location), p("b", location)});
    auto fuel = mf.make_fluent("fuel", number, {}, {p("t", truck)});
    // One entry holding 3 is supplied whatever the number of locations, rather than one per pair,
    // which would be 22,500 for 150 locations.
    auto distance = mf.make_constant("distance", number, {}, {p("a", location), p("b", location)},
                                     {{"", std::make_shared<FunctionValueImpl>(ef.make_integer_constant(integer(3)))}});

    // These same three objects go both into the references below and into the parameter list of
    // drive, which ties the action's body to its parameters.
    auto t = p("t", truck);
    auto from = p("from", location);
    auto to = p("to", location);
    Node* rt = ef.make_parameter_reference(t);
    Node* rfrom = ef.make_parameter_reference(from);
    Node* rto = ef.make_parameter_reference(to);
    Node* start = ef.make_point_interval(ef.make_start_anchor());
    Node* end = ef.make_point_interval(ef.make_end_anchor());
    Node* cost = ef.make_constant_reference(distance, {rfrom, rto});
    Node* tank = ef.make_fluent_reference(fuel, {rt});
    // The inequality at the start is what rules out the from = to combinations: 15 x 150 = 2,250
    // of the 337,500 in the large case, 3 x 20 = 60 of 1,200 in the small one. `cost` serves as
    // fuel needed, fuel spent and duration alike.
    auto drive = mf.make_action(
        "drive", {}, false, {t, from, to},
        {ef.make_temporal_expression(start, ef.make_not(ef.make_equals(rfrom, rto))),
         ef.make_temporal_expression(start, ef.make_fluent_reference(at, {rt, rfrom})),
         ef.make_temporal_expression(start, ef.make_fluent_reference(road, {rfrom, rto})),
         ef.make_temporal_expression(start, ef.make_ge(tank, cost)),
         ef.make_temporal_expression(start, ef.make_assign(ef.make_fluent_reference(at, {rt, rfrom}),
                                                           ef.make_boolean_constant(false))),
         ef.make_temporal_expression(start, ef.make_assign(tank, ef.make_minus(tank, cost))),
         ef.make_temporal_expression(end, ef.make_assign(ef.make_fluent_reference(at, {rt, rto}),
                                                         ef.make_boolean_constant(true))),
         ef.make_assign(ef.make_duration_anchor(), cost)},
        {});
    return mf.make_problem_instance({drive}, {at, road, fuel}, {distance}, instances, {truck, location}, {}, {}, {});
}

// Times only the grounder's construction and the reading of its result; building and tearing down
// the problem happen with the timer paused.
void ground(benchmark::State& state, bool ground_fluents) {
    const int trucks = static_cast<int>(state.range(0));
    const int locations = static_cast<int>(state.range(1));
    // Declared outside the loop because the counters below read it afterwards; each iteration
    // grounds the same problem, so the last count stands for them all.
    std::size_t actions = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto env = std::make_unique<velko::Environment>();
        auto problem = transport(*env, trucks, locations);
        state.ResumeTiming();
        {
            Grounder grounder(problem, ground_fluents, true);
            actions = grounder.get_result()->actions().size();
            // Paused before the closing brace, so that the grounder's destructor runs untimed but
            // while the problem and the environment still exist.
            state.PauseTiming();
        }
        // Everything made from the environment goes before it.
        problem.reset();
        env.reset();
        // The timer has to be running again when the iteration ends, since the next one starts by
        // pausing it.
        state.ResumeTiming();
    }
    state.counters["ground_actions"] = static_cast<double>(actions);
    // Makes the reported rate ground actions per second rather than groundings per second.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(actions));
}

void BM_GroundActions(benchmark::State& state) { ground(state, false); }
void BM_GroundActionsAndFluents(benchmark::State& state) { ground(state, true); }

// The arguments are trucks, then locations, in the order `ground` reads them.
BENCHMARK(BM_GroundActions)->Args({3, 20})->Args({15, 150})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroundActionsAndFluents)->Args({3, 20})->Args({15, 150})->Unit(benchmark::kMillisecond);

}  // namespace
