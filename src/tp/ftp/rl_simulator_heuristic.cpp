// The simulator's heuristic set-up: the planner's heuristics, then the
// learned one.
#include <memory>
#include <set>
#include <string>

#include "core/configuration.h"
#include "model/environment.h"
#include "tp/ftp/rl_heuristic.h"
#include "tp/ftp/rl_simulator.h"

namespace velko::tp::ftp {

void RLSimulator::initialize_heuristic() {
    TpPlanner::initialize_heuristic();
    const Configuration& config = env_.get_configuration();
    const std::string& model_file = config.get_string_value("rlftp-model");
    const auto& option = config.get_vector_string_value("ftp-heuristic");
    const std::set<std::string> names(option.begin(), option.end());
    const bool value_mode = names.count("rlvalue") != 0;
    // Asked for without a model file, the learned heuristic is left out
    // silently; asked for in both modes, one in value mode serves.
    if ((value_mode || names.count("rldistance") != 0) && !model_file.empty()) {
        heuristics.push_back(std::make_shared<RLHeuristic>(env_, *this, model_file, value_mode));
    }
}

}  // namespace velko::tp::ftp
