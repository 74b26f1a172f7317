// Internals shared by the planning entry points (planning*.cpp): the C
// heuristic callback as the core's heuristic function, and the one way a
// call builds its planner, solves and boxes the plan. Nothing here is
// exported.
#pragma once

#include <memory>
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

// Builds the planner in the problem's environment with the extra arguments,
// solves, and boxes the plan (none: a NULL handle and no message). The
// planner, with its compiled problems and compilers, is gone before the
// call returns, so no callback outlives the call that registered it.
template <typename Result, typename Planner, typename... Extra>
Result plan_with(const std::shared_ptr<model::ProblemInstanceImpl>& problem, Extra&&... extra) {
    std::shared_ptr<Plan> plan;
    {
        Planner planner(problem->env_, problem, std::forward<Extra>(extra)...);
        plan = planner.solve();
    }
    if (!plan) return Result{nullptr};
    auto typed = std::dynamic_pointer_cast<Object<Result>>(plan);
    if (!typed) throw InternalError("The planner returned a plan of another kind");
    return make_handle<Result>(keep_alive(std::move(typed), problem));
}

}  // namespace velko::capi
