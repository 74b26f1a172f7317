// Planning entry points of the tsimple and IW planners (see planning.h for
// what every planning call shares). Both return partial-order plans; the
// tsimple calls search without novelty pruning (width 0).
#include <memory>

#include "bindings/c/planning.h"
#include "iw/iw_planner.h"
#include "plans/pot_plan.h"
#include "tsimple/tsimple_planner.h"

using namespace velko::capi;
using velko::model::ProblemInstanceImpl;
using velko::tsimple::TSimplePlanner;

extern "C" {

velko_potplan velko_do_tsimple_planning(velko_problem h) {
    return guarded<velko_potplan>([&] {
        std::shared_ptr<ProblemInstanceImpl> problem = to_cxx_ptr(h);
        return plan_with<velko_potplan, TSimplePlanner>(problem, 0, TSimplePlanner::CustomHeuristic{});
    });
}

velko_potplan velko_do_tsimple_planning_with_custom_heuristic(velko_problem h, velko_heuristic_fn callback,
                                                             void* user_data) {
    return guarded<velko_potplan>([&] {
        std::shared_ptr<ProblemInstanceImpl> problem = to_cxx_ptr(h);
        HeuristicAdapter adapter = heuristic_adapter(callback, user_data);
        return plan_with<velko_potplan, TSimplePlanner>(problem, 0, TSimplePlanner::CustomHeuristic{adapter});
    });
}

velko_potplan velko_do_iw_planning(velko_problem h) {
    return guarded<velko_potplan>([&] {
        std::shared_ptr<ProblemInstanceImpl> problem = to_cxx_ptr(h);
        return plan_with<velko_potplan, velko::iw::IWPlanner>(problem);
    });
}

}  // extern "C"
