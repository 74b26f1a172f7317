// What one planner answers on a problem text, for tests that run a table of
// problems through every planner and the validator.
#pragma once

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "iw/iw_planner.h"
#include "model/model_test_util.h"
#include "parsers/anml_parser.h"
#include "plans/time_triggered_plan.h"
#include "smt/smt_planner.h"
#include "tp/ftp/ftp_planner.h"
#include "tsimple/tsimple_planner.h"
#include "validation/tt_validator.h"

namespace velko::testing {

// "plan" for a plan the validator accepts, "invalid plan", "no plan" or the
// error text. `planner` is "ftp", "ftp-H" (H an ftp-heuristic), "ftp-sw"
// (simultaneity and weak equality), "ftp-we" (weak equality alone),
// "ftp-dp" (deordered plan), "ftp-swdp" (all three), "ftp-unpruned" (ground
// actions whose conditions fold to false kept), "tsimple"
// (hadd), "tsimple-H" (H a tsimple-heuristic), "iw", "smt" (up to
// `smt_horizon`) or "smt-optimal" (the same with "smt-optimal"), on the
// problem `make` gives in an environment of its own (one read and then
// given what no text holds, such as a simulated effect). `printed`, where
// given, gets the plan as printed (empty without one).
using ProblemMaker = std::function<std::shared_ptr<model::ProblemInstanceImpl>(Environment&)>;

inline std::string planner_outcome(const std::string& planner, const ProblemMaker& make, long smt_horizon,
                                   std::string* printed = nullptr) {
    Environment env;
    env.get_configuration().set_value("tsimple-heuristic", std::string("hadd"));
    env.get_configuration().set_value("smt-max-horizon", smt_horizon);
    std::string answer;
    if (printed != nullptr) printed->clear();
    const std::string error = model::testing::error_text([&] {
        auto problem = make(env);
        std::shared_ptr<Plan> plan;
        Configuration& options = env.get_configuration();
        if (planner == "ftp-sw" || planner == "ftp-we" || planner == "ftp-dp" || planner == "ftp-swdp") {
            const bool all = planner == "ftp-swdp";
            options.set_value("simultaneity", all || planner == "ftp-sw");
            options.set_value("weak-equality", all || planner == "ftp-sw" || planner == "ftp-we");
            options.set_value("ftp-deordering-plan", all || planner == "ftp-dp");
        } else if (planner == "ftp-unpruned") {
            options.set_value("disable-prune-actions", true);
        } else if (planner.rfind("ftp-", 0) == 0) {
            options.set_value("ftp-heuristic", std::vector<std::string>{planner.substr(4)});
        } else if (planner.rfind("tsimple-", 0) == 0) {
            options.set_value("tsimple-heuristic", planner.substr(8));
        }
        if (planner.rfind("ftp", 0) == 0) plan = tp::ftp::FtpPlanner(env, problem, nullptr).solve();
        if (planner.rfind("tsimple", 0) == 0) plan = tsimple::TSimplePlanner(env, problem, 0, {}).solve();
        if (planner == "iw") plan = iw::IWPlanner(env, problem).solve();
        if (planner == "smt-optimal") options.set_value("smt-optimal", true);
        if (planner.rfind("smt", 0) == 0) plan = SmtPlanner(env, problem).solve();
        if (!plan) {
            answer = "no plan";
            return;
        }
        auto timed = std::dynamic_pointer_cast<TimeTriggeredPlan>(plan);
        if (!timed) timed = std::make_shared<TimeTriggeredPlan>(plan);
        if (printed != nullptr) {
            std::ostringstream text;
            timed->print(text);
            *printed = text.str();
        }
        answer = TTValidator(env, problem).check_validity(timed) ? "plan" : "invalid plan";
    });
    return error.empty() ? answer : error;
}

// The same for a problem text.
inline std::string planner_outcome(const std::string& planner, const std::string& problem_text, long smt_horizon,
                                   std::string* printed = nullptr) {
    return planner_outcome(
        planner,
        [&problem_text](Environment& env) {
            std::istringstream in(problem_text);
            return AnmlParser(env).parse(in);
        },
        smt_horizon, printed);
}

}  // namespace velko::testing
