// The SMT planner's entry point: the planner lives for this call only.
#include <memory>

#include "bindings/c/handles.h"
#include "core/configuration.h"
#include "model/environment.h"
#include "model/problem.h"
#include "plans/time_triggered_plan.h"
#include "smt/smt_planner.h"

using namespace velko::capi;

extern "C" {

velko_ttplan velko_do_smt_planning(velko_problem problem, long horizon) {
    return guarded<velko_ttplan>([&]() -> velko_ttplan {
        std::shared_ptr<velko::model::ProblemInstanceImpl> p = to_cxx_ptr(problem);
        velko::Environment& env = p->env_;
        env.get_configuration().set_value("smt-max-horizon", horizon);
        auto plan = std::static_pointer_cast<velko::TimeTriggeredPlan>(velko::SmtPlanner(env, p).solve());
        if (!plan) return velko_ttplan{nullptr};
        return make_handle<velko_ttplan>(std::move(plan));
    });
}

}  // extern "C"
