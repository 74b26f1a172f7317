// The reinforcement-learning simulator's functions: creation, initial
// states and steps, the sizes and values of state vectors, termination,
// rewards and the applicability questions.
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "bindings/c/handles.h"
#include "tp/ftp/rl_simulator.h"

using namespace velko::capi;
using velko::tp::ftp::RLSimulator;

namespace {

// A switch argument: on only when it is exactly 1.
bool on(int flag) { return flag == 1; }

// Sizes cross as int; a negative int argument widens with its sign, so -1
// stands for "no limit".
std::size_t widened(int n) { return static_cast<std::size_t>(n); }

int as_int(std::size_t n) { return static_cast<int>(n); }

velko_state state_handle(const std::shared_ptr<RLSimulator>& simulator, RLSimulator::StatePtr state) {
    if (!state) return velko_state{nullptr};
    return make_handle<velko_state>(std::make_shared<SimulatorState>(SimulatorState{std::move(state), simulator}));
}

// The state a handle holds, when this simulator made it.
RLSimulator::StatePtr state_of(const std::shared_ptr<RLSimulator>& simulator, velko_state h) {
    const auto record = to_cxx_ptr(h);
    // Compared by control block: equal exactly when the same simulator
    // object made the state, alive or not.
    if (record->simulator.owner_before(simulator) || simulator.owner_before(record->simulator)) {
        throw velko::InvalidParameterError("The state was not made by this simulator");
    }
    return record->state;
}

}  // namespace

extern "C" {

velko_simulator velko_new_simulator(velko_env env, velko_problem problem, int max_plan_size, int use_fluents,
                                    int use_actions, int use_is_applicable, int use_was_applied,
                                    int use_will_be_applicable, int use_constants, int use_goals, int use_tn,
                                    int use_heuristic, int use_makespan, int cache_capacity) {
    return guarded<velko_simulator>([&] {
        velko::Environment& e = to_cxx(env);
        auto p = to_cxx_ptr(e, problem, "problem");
        auto simulator = std::make_shared<RLSimulator>(
            e, p, widened(max_plan_size), on(use_fluents), on(use_actions), on(use_is_applicable),
            on(use_was_applied), on(use_will_be_applicable), on(use_constants), on(use_goals), on(use_tn),
            on(use_heuristic), on(use_makespan), widened(cache_capacity));
        return make_handle<velko_simulator>(std::move(simulator));
    });
}

velko_state velko_get_initial_state(velko_simulator simulator) {
    return guarded<velko_state>([&] {
        auto sim = to_cxx_ptr(simulator);
        return state_handle(sim, sim->initial_state());
    });
}

velko_state velko_do_step(velko_simulator simulator, velko_state state, unsigned int index, int evaluate) {
    return guarded<velko_state>([&] {
        auto sim = to_cxx_ptr(simulator);
        const RLSimulator::StatePtr from = state_of(sim, state);
        // Past both lists the simulator's lookup would answer with the
        // standard library's text, which names neither the index nor what
        // it may be.
        const std::size_t actions = sim->action_list.size();
        const std::size_t pending = from ? from->todo_lists.size() : 0;
        if (from && index >= actions + pending) {
            velko::InvalidParameterError e("");
            e.stream() << "The transition index " << index << " is out of range: there are " << actions
                       << " actions and " << pending << " pending event lists in the state, " << actions + pending
                       << " indices in all";
            throw e;
        }
        return state_handle(sim, sim->step(from, index, evaluate == 1));
    });
}

int velko_simulator_get_goal_index(velko_simulator simulator, const char* name) {
    return guarded<int>([&] {
        auto sim = to_cxx_ptr(simulator);
        return as_int(sim->get_goal_index(text_argument(name, "name")));
    });
}

int velko_simulator_get_constant_index(velko_simulator simulator, const char* name) {
    return guarded<int>([&] {
        auto sim = to_cxx_ptr(simulator);
        return as_int(sim->get_constant_index(text_argument(name, "name")));
    });
}

// The sizes of the vector's parts, each truncated to int.
#define VELKO_SIMULATOR_SIZE(function, size) \
    int function(velko_simulator h) { return guarded<int>([&] { return as_int(to_cxx_ptr(h)->size()); }); }

VELKO_SIMULATOR_SIZE(velko_get_fluent_number, fluents_number)
VELKO_SIMULATOR_SIZE(velko_get_action_number, actions_number)
VELKO_SIMULATOR_SIZE(velko_get_is_applicable_number, is_applicable_number)
VELKO_SIMULATOR_SIZE(velko_get_was_applied_number, was_applied_number)
VELKO_SIMULATOR_SIZE(velko_get_will_be_applicable_number, will_be_applicable_number)
VELKO_SIMULATOR_SIZE(velko_get_constant_number, constants_number)
VELKO_SIMULATOR_SIZE(velko_get_goal_number, goals_number)
VELKO_SIMULATOR_SIZE(velko_get_tn_vec_size, tn_vec_size)
VELKO_SIMULATOR_SIZE(velko_get_state_size, get_state_size)

#undef VELKO_SIMULATOR_SIZE

float* velko_get_state_values(velko_simulator simulator, velko_state state, size_t /*count*/) {
    return guarded<float*>([&]() -> float* {
        auto sim = to_cxx_ptr(simulator);
        const std::vector<float> values = sim->get_state_as_float_vec(state_of(sim, state));
        // Exactly the vector's length: the caller reads velko_get_state_size
        // floats, which is that length. malloc, so that a C caller can
        // release it with free() like every other array this interface hands
        // out; at least one byte, so that an empty vector is not mistaken
        // for the error result.
        auto* array = static_cast<float*>(std::malloc(std::max<std::size_t>(1, values.size() * sizeof(float))));
        if (array == nullptr) throw std::bad_alloc();
        std::copy(values.begin(), values.end(), array);
        return array;
    });
}

int velko_simulation_done(velko_simulator simulator, velko_state state) {
    return guarded<int>([&] {
        auto sim = to_cxx_ptr(simulator);
        return sim->done(state_of(sim, state)) ? 1 : 0;
    });
}

int velko_state_goal_eval(velko_state state) {
    return guarded<int>([&] { return to_cxx_ptr(state)->state->is_goal() ? 1 : 0; });
}

double velko_simulation_reward(velko_simulator simulator, velko_state previous, velko_state next) {
    return guarded<double>([&] {
        auto sim = to_cxx_ptr(simulator);
        auto before = state_of(sim, previous);
        return sim->reward(before, state_of(sim, next));
    });
}

double velko_get_heuristic_value(velko_simulator simulator, velko_state state) {
    return guarded<double>([&] {
        auto sim = to_cxx_ptr(simulator);
        return sim->heuristic_value(state_of(sim, state));
    });
}

int velko_simulation_is_action_applicable(velko_simulator simulator, velko_state state, unsigned int index) {
    return guarded<int>([&] {
        auto sim = to_cxx_ptr(simulator);
        return sim->is_applicable(state_of(sim, state), index) ? 1 : 0;
    });
}

int velko_simulation_is_action_never_applicable(velko_simulator simulator, unsigned int index) {
    return guarded<int>([&] { return to_cxx_ptr(simulator)->is_never_applicable(index) ? 1 : 0; });
}

int velko_simulation_is_action_running(velko_simulator simulator, velko_state state, unsigned int index) {
    return guarded<int>([&] {
        auto sim = to_cxx_ptr(simulator);
        return sim->is_running(state_of(sim, state), index) ? 1 : 0;
    });
}

int velko_simulator_reset(velko_simulator simulator) {
    return guarded<int>([&] {
        to_cxx_ptr(simulator)->reset();
        return 0;
    });
}

}  // extern "C"
