#include "tp/ftp/rl_heuristic.h"

#include <cmath>
#include <vector>

#include "core/configuration.h"
#include "core/log.h"
#include "model/environment.h"
#include "tp/ftp/rl_simulator.h"

namespace velko::tp {

namespace {

// a when a < b, else b: a NaN on the left gives b.
double lesser(double a, double b) { return a < b ? a : b; }

}  // namespace

FDeepModelPtr::FDeepModelPtr(const std::string& model_file) : model(model_file) {
    VELKO_LOG(INFO) << "Loaded the network model '" << model_file << "' (" << model.input_size() << " inputs, "
                    << model.output_size() << " outputs)";
}

RLHeuristic::RLHeuristic(Environment& env, ftp::RLSimulator& simulator, const std::string& model_file,
                         bool value_mode)
    : Heuristic(env),
      simulator(simulator),
      state_size(simulator.get_state_size()),
      gamma(env.get_configuration().get_float_value("rlftp-gamma")),
      model(model_file),
      value_mode(value_mode) {}

RLHeuristic::~RLHeuristic() = default;

double RLHeuristic::operator()(const velko::SearchState& state) {
    const auto& temporal = static_cast<const ftp::SearchState<double>&>(SearchState::of(state));
    const std::vector<float> prediction = model.model.predict(simulator.get_state_as_float_vec(&temporal));
    if (prediction.size() != 1) {
        throw nn::ModelError("The model predicts " + std::to_string(prediction.size()) +
                             " values; a learned heuristic needs exactly one");
    }
    const double x = prediction[0];
    if (value_mode) {
        return 2.0 - x;
    }
    // x in (0, 1] is gamma to the power of the distance; the distance is
    // capped at the plan size limit, and a negative x reads above it.
    const auto limit = static_cast<double>(simulator.max_plan_size());
    if (x == 0.0) {
        return limit;
    }
    if (x < 0.0) {
        return 2.0 * limit - lesser(std::log(lesser(-x, 1.0)) / std::log(gamma), limit);
    }
    return lesser(std::log(lesser(x, 1.0)) / std::log(gamma), limit);
}

double RLHeuristic::weight() const { return value_mode ? 1.0 : Heuristic::weight(); }

}  // namespace velko::tp
