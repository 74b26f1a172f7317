// The simulator's memory along a plan of the SMT planner: the planner solves
// the simulator's problem as given, and the plan is replayed through the
// simulator's own search space (see rl_simulator_memory.cpp).
#include <iostream>
#include <memory>
#include <sstream>

#include "core/configuration.h"
#include "core/log.h"
#include "model/environment.h"
#include "plans/time_triggered_plan.h"
#include "smt/smt_planner.h"
#include "tp/ftp/rl_simulator.h"

namespace velko::tp::ftp {

namespace {

// Only errors reach the log while the planner runs; the caller's level and
// stream come back however the run ends, since both are process-wide.
class ErrorsOnlyLog {
public:
    ErrorsOnlyLog() : level_(Log::reporting_level_), stream_(Log::stream_) {
        Log::stream_ = &std::cerr;
        Log::reporting_level_ = static_cast<int>(LogLevel::ERROR);
    }
    ~ErrorsOnlyLog() {
        Log::reporting_level_ = level_;
        Log::stream_ = stream_;
    }
    ErrorsOnlyLog(const ErrorsOnlyLog&) = delete;
    ErrorsOnlyLog& operator=(const ErrorsOnlyLog&) = delete;

private:
    int level_;
    std::ostream* stream_;
};

}  // namespace

RLSimulator::Memory RLSimulator::get_memory_from_a_smt_run(std::int64_t max_horizon) {
    env_.get_configuration().set_value("smt-max-horizon", static_cast<long>(max_horizon));
    auto planner = std::make_shared<SmtPlanner>(env_, input_problem);
    std::shared_ptr<Plan> plan;
    {
        ErrorsOnlyLog quiet;
        plan = planner->solve();
    }
    if (!plan) {
        return {};
    }
    std::vector<std::unique_ptr<SearchState<double>>> states;
    states.push_back(goal_state(std::make_shared<TimeTriggeredPlan>(plan)));
    return get_memory(std::move(states));
}

std::string RLSimulator::dump_memory_from_a_smt_run(std::int64_t max_horizon) {
    std::ostringstream out;
    dump_memory(out, get_memory_from_a_smt_run(max_horizon));
    return out.str();
}

}  // namespace velko::tp::ftp
