#include "iw/iw_planner.h"

#include <cstddef>
#include <utility>

#include "core/log.h"
#include "model/problem.h"
#include "tsimple/pipeline.h"
#include "tsimple/tsimple_planner.h"

namespace velko::iw {

IWPlanner::IWPlanner(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> problem)
    : Planner(env, std::move(problem)) {
    // Free-variable parameters and set types are left to each width's own
    // tsimple chain.
    problem_ = tsimple::compile_for_search(problem_, transformers_, tsimple::SearchPipeline{false, false});
}

IWPlanner::~IWPlanner() = default;

std::shared_ptr<Plan> IWPlanner::solve() {
    const std::size_t fluents = problem_->all_ground_fluents(false).size();
    for (std::size_t width = 1; width <= fluents; ++width) {
        VELKO_LOG(INFO) << "Start IW(" << width << ")";
        std::shared_ptr<Plan> plan;
        {
            tsimple::TSimplePlanner planner(env_, problem_, width, {});
            plan = planner.solve();
        }
        if (plan) return tsimple::map_back(std::move(plan), transformers_);
    }
    return nullptr;
}

}  // namespace velko::iw
