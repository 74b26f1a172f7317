#include "iw/iw_planner.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>

#include "core/log.h"
#include "model/action_times.h"
#include "model/environment.h"
#include "model/environment_options.h"
#include "model/problem.h"
#include "tsimple/pipeline.h"
#include "tsimple/tsimple_planner.h"

namespace velko::iw {

IWPlanner::IWPlanner(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> problem)
    : Planner(env, std::move(problem)) {
    // Refused before anything is compiled: every width's search reads them.
    check_tsimple_heuristic(env_.get_configuration());
    check_weight(env_.get_configuration());
    // Set types are left to each width's own tsimple chain, and so are
    // free-variable parameters unless uncertain durations are compiled
    // here (see compile_for_search).
    problem_ = tsimple::compile_for_search(problem_, transformers_, tsimple::SearchPipeline{false, false});
    model::refuse_times_moving_with_free_lengths("Search planner", *problem_,
                                                 [this](const auto& action) { return written_action(action); });
}

IWPlanner::~IWPlanner() = default;

std::shared_ptr<Plan> IWPlanner::solve() {
    // The widest tuple is a whole state: up to that width each search
    // prunes less, beyond it nothing is left to try.
    std::size_t widest = problem_->all_ground_fluents(false).size();
    expanded_ = 0;
    // One set-up serves every width: its compiler chain, slots, actions and
    // heuristic do not depend on the width, and each search starts from an
    // empty novelty table and its own states.
    std::unique_ptr<tsimple::TSimplePlanner> planner;
    for (std::size_t width = 1; width <= widest; ++width) {
        VELKO_LOG(INFO) << "Start IW(" << width << ")";
        if (planner) {
            planner->set_width(width);
        } else {
            planner = std::make_unique<tsimple::TSimplePlanner>(env_, problem_, width,
                                                                tsimple::TSimplePlanner::CustomHeuristic(), &transformers_);
        }
        // Each search compiles set fluents into one slot per element, so its
        // states may have more slots than this problem has fluents.
        widest = std::max(widest, planner->fluent_index_map().size());
        std::shared_ptr<Plan> plan;
        {
            // Counted also when the search ends by an exception (memory
            // running out is reported with the count).
            struct Count {
                std::size_t& total;
                const tsimple::TSimplePlanner& search;
                ~Count() { total += search.expanded(); }
            } count{expanded_, *planner};
            plan = planner->solve();
        }
        if (plan) return tsimple::map_back_plan(std::move(plan), transformers_);
    }
    if (planner) planner->refuse_unsearched();
    return nullptr;
}

}  // namespace velko::iw
