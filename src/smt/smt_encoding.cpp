// The step encoding, the objectives and the reading of a plan from a model
// are not written yet: each of them raises InternalError, so that solve()
// fails plainly at its first horizon instead of returning a wrong answer.
#include "core/error.h"
#include "plans/time_triggered_plan.h"
#include "smt/smt_planner.h"

namespace velko {

namespace {

[[noreturn]] void not_written(const char* what) {
    InternalError e("The SMT planner cannot ");
    e.stream() << what << " yet";
    throw e;
}

}  // namespace

bool SmtPlanner::encode_optimization_objectives(std::size_t, std::shared_ptr<smt::SmtOptimizer>&,
                                                model::ExpressionSimplifier&) {
    not_written("encode optimization objectives");
}

void SmtPlanner::encode(std::size_t, std::shared_ptr<smt::SmtSolver>&, model::ExpressionSimplifier&, bool) {
    not_written("encode a horizon");
}

std::shared_ptr<TimeTriggeredPlan> SmtPlanner::build_plan(std::size_t, std::shared_ptr<smt::SmtSolver>&) {
    not_written("read a plan from a model");
}

}  // namespace velko
