#include "search/planner.h"

#include <utility>

#include "model/compilers/basic_transformer.h"
#include "model/problem.h"

namespace velko {

Planner::Planner(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> problem)
    : EnvObject(env), problem_(std::move(problem)) {}

Planner::~Planner() = default;

std::shared_ptr<Plan> Planner::map_back(std::shared_ptr<Plan> plan) const {
    for (auto it = transformers_.rbegin(); it != transformers_.rend(); ++it) plan = (*it)->map_back(plan);
    return plan;
}

}  // namespace velko
