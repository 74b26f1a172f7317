#include "search/planner.h"

#include <utility>

#include "model/compilers/basic_transformer.h"
#include "model/problem.h"

namespace velko {

Planner::Planner(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> problem)
    : EnvObject(env), problem_(std::move(problem)) {}

Planner::~Planner() = default;

}  // namespace velko
