// Planning entry points of the forward temporal planner, and the report of
// memory running out that every planning call shares (see planning.h).
#include <memory>

#include "bindings/c/planning.h"
#include "plans/time_triggered_plan.h"
#include "tp/ftp/ftp_planner.h"

using namespace velko::capi;
using velko::model::ProblemInstanceImpl;

namespace velko::capi {

// Never returns: the message is built up in the error's stream and then thrown. The compiling flag
// is tested first, so a count passed along with it is ignored. With compiling false and expanded
// 1200, the text ends in " after 1200 expanded states".
void throw_out_of_memory(const char* planner, bool compiling, std::optional<std::size_t> expanded) {
    InternalError error("Memory ran out in ");
    error.stream() << planner;
    if (compiling) {
        error.stream() << " while compiling the problem";
    } else if (expanded) {
        // The test is for presence, not value, so a count of 0 is still reported.
        error.stream() << " after " << *expanded << " expanded states";
    } else {
        error.stream() << " while planning";
    }
    throw error;
}

}  // namespace velko::capi

extern "C" {

velko_ttplan velko_do_ftp_planning(velko_problem h) {
    return guarded<velko_ttplan>([&] {
        // Converted inside the lambda so that this step also runs under guarded.
        std::shared_ptr<ProblemInstanceImpl> problem = to_cxx_ptr(h);
        return plan_with<velko_ttplan, velko::tp::ftp::FtpPlanner>(problem, velko::tp::TpPlanner::CustomHeuristic{});
    });
}

velko_ttplan velko_do_ftp_planning_with_custom_heuristic(velko_problem h, velko_heuristic_fn callback,
                                                         void* user_data) {
    return guarded<velko_ttplan>([&] {
        std::shared_ptr<ProblemInstanceImpl> problem = to_cxx_ptr(h);
        // Binds callback and user_data into one object, which takes the place of the
        // value-initialized CustomHeuristic used above.
        HeuristicAdapter adapter = heuristic_adapter(callback, user_data);
        return plan_with<velko_ttplan, velko::tp::ftp::FtpPlanner>(problem,
                                                                    velko::tp::TpPlanner::CustomHeuristic{adapter});
    });
}

}  // extern "C"
