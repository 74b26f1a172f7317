// Internals shared by the planning entry points (planning*.cpp): the C
// heuristic callback as the core's heuristic function, and the one way a
// call builds its planner, solves and boxes the plan. Nothing here is
// exported.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "bindings/c/handles.h"
#include "model/problem.h"
#include "plans/plan.h"
#include "search/search_state.h"

namespace velko::capi {

// A C heuristic callback as the core's heuristic function: two words, copied
// freely. The state and the map are lent to the callback for one call; the
// user data is handed back as it came and never touched here.
struct HeuristicAdapter {
    velko_heuristic_fn callback;
    void* user_data;

    double operator()(const SearchState* state, const FluentIndexMap& interpretation) const {
        return callback(velko_classical_state{const_cast<SearchState*>(state)},
                        velko_interpretation{const_cast<FluentIndexMap*>(&interpretation)}, user_data);
    }
};

// Refused here rather than called: the core would call a null pointer at the
// first evaluated state.
inline HeuristicAdapter heuristic_adapter(velko_heuristic_fn callback, void* user_data) {
    if (callback == nullptr) {
        throw InvalidParameterError("A function was expected as heuristic, got a null pointer");
    }
    return HeuristicAdapter{callback, user_data};
}

// Memory running out in a planner, in the system's own words: InternalError
// "Memory ran out in <planner> while compiling the problem" before the
// search, else "Memory ran out in <planner> after <n> expanded states" for a
// planner that counts them and "... while planning" for one that does not.
[[noreturn]] void throw_out_of_memory(const char* planner, bool compiling, std::optional<std::size_t> expanded);

template <typename Planner>
std::optional<std::size_t> states_expanded(const Planner& planner) {
    if constexpr (requires { planner.expanded(); }) {
        return planner.expanded();
    } else {
        return std::nullopt;
    }
}

// Builds the planner in the problem's environment with the extra arguments,
// solves, and boxes the plan (none: a NULL handle and no message). The
// planner, with its compiled problems and compilers, is gone before the
// call returns, so no callback outlives the call that registered it.
// Memory running out is reported by throw_out_of_memory; by then the search
// has let go of its states, and the environment stays usable.
template <typename Result, typename Planner, typename... Extra>
Result plan_with(const std::shared_ptr<model::ProblemInstanceImpl>& problem, Extra&&... extra) {
    std::shared_ptr<Plan> plan;
    {
        std::optional<Planner> planner;
        try {
            planner.emplace(problem->env_, problem, std::forward<Extra>(extra)...);
        } catch (const std::bad_alloc&) {
            throw_out_of_memory(Planner::kName, true, std::nullopt);
        }
        try {
            plan = planner->solve();
        } catch (const std::bad_alloc&) {
            throw_out_of_memory(Planner::kName, false, states_expanded(*planner));
        }
    }
    if (!plan) return Result{nullptr};
    auto typed = std::dynamic_pointer_cast<Object<Result>>(plan);
    if (!typed) throw InternalError("The planner returned a plan of another kind");
    return make_handle<Result>(keep_alive(std::move(typed), problem));
}

}  // namespace velko::capi
