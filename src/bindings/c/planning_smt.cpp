// The SMT planner's entry point (see planning.h for what every planning call
// shares).
#include <memory>

#include "bindings/c/planning.h"
#include "core/configuration.h"
#include "model/environment.h"
#include "plans/time_triggered_plan.h"
#include "smt/smt_planner.h"

using namespace velko::capi;
using velko::model::ProblemInstanceImpl;

extern "C" {

velko_ttplan velko_do_smt_planning(velko_problem h, long horizon) {
    return guarded<velko_ttplan>([&] {
        std::shared_ptr<ProblemInstanceImpl> problem = to_cxx_ptr(h);
        problem->env_.get_configuration().set_value("smt-max-horizon", horizon);
        return plan_with<velko_ttplan, velko::SmtPlanner>(problem);
    });
}

}  // extern "C"
