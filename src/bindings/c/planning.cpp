// Planning entry points. Each call builds its planner on the problem, solves
// once and lets the planner (with its compiled problems and compilers) go
// before returning, so no callback outlives the call that registered it.
#include <memory>
#include <utility>

#include "bindings/c/handles.h"
#include "model/problem.h"
#include "plans/time_triggered_plan.h"
#include "search/search_state.h"
#include "tp/ftp/ftp_planner.h"

using namespace velko::capi;
using velko::model::ProblemInstanceImpl;

namespace {

// A C heuristic callback as the core's heuristic function: two words, copied
// freely. The state and the map are lent to the callback for one call; the
// user data is handed back as it came and never touched here.
struct HeuristicAdapter {
    velko_heuristic_fn callback;
    void* user_data;

    double operator()(const velko::SearchState* state, const velko::FluentIndexMap& interpretation) const {
        return callback(velko_classical_state{const_cast<velko::SearchState*>(state)},
                        velko_interpretation{const_cast<velko::FluentIndexMap*>(&interpretation)}, user_data);
    }
};

// Refused here rather than called: the core would call a null pointer at the
// first evaluated state.
HeuristicAdapter heuristic_adapter(velko_heuristic_fn callback, void* user_data) {
    if (callback == nullptr) {
        throw velko::InvalidParameterError("A function was expected as heuristic, got a null pointer");
    }
    return HeuristicAdapter{callback, user_data};
}

// Builds the planner in the problem's environment with the extra arguments,
// solves, and boxes the plan (none: a NULL handle and no message).
template <typename Result, typename Planner, typename... Extra>
Result plan_with(const std::shared_ptr<ProblemInstanceImpl>& problem, Extra&&... extra) {
    std::shared_ptr<velko::Plan> plan;
    {
        Planner planner(problem->env_, problem, std::forward<Extra>(extra)...);
        plan = planner.solve();
    }
    if (!plan) return Result{nullptr};
    auto typed = std::dynamic_pointer_cast<Object<Result>>(plan);
    if (!typed) throw velko::InternalError("The planner returned a plan of another kind");
    return make_handle<Result>(std::move(typed));
}

}  // namespace

extern "C" {

velko_ttplan velko_do_ftp_planning(velko_problem h) {
    return guarded<velko_ttplan>([&] {
        std::shared_ptr<ProblemInstanceImpl> problem = to_cxx_ptr(h);
        return plan_with<velko_ttplan, velko::tp::ftp::FtpPlanner>(problem, velko::tp::TpPlanner::CustomHeuristic{});
    });
}

velko_ttplan velko_do_ftp_planning_with_custom_heuristic(velko_problem h, velko_heuristic_fn callback,
                                                         void* user_data) {
    return guarded<velko_ttplan>([&] {
        std::shared_ptr<ProblemInstanceImpl> problem = to_cxx_ptr(h);
        HeuristicAdapter adapter = heuristic_adapter(callback, user_data);
        return plan_with<velko_ttplan, velko::tp::ftp::FtpPlanner>(problem,
                                                                    velko::tp::TpPlanner::CustomHeuristic{adapter});
    });
}

}  // extern "C"
