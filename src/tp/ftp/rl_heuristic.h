// The learned heuristic of the reinforcement-learning simulator: a network
// model, read from a file, rates the simulator's state vector of a temporal
// state.
//
// RLHeuristic is made only by the simulator's heuristic set-up, which it
// references and which outlives it; it owns its loaded model (FDeepModelPtr)
// and is released with the other heuristics at the next set-up. Each
// set-up loads the model file again.
#pragma once

#include <cstddef>
#include <string>

#include "nn/model.h"
#include "search/heuristic.h"

namespace velko::tp {

namespace ftp {
class RLSimulator;
}

// One loaded network model. Loading checks the file's own test cases, so a
// model that exists computes what its file promises.
class FDeepModelPtr {
public:
    // Raises nn::ModelError for a file that cannot be read, is malformed,
    // uses what the evaluator does not support or fails its test cases.
    // Says at INFO level what it loaded.
    explicit FDeepModelPtr(const std::string& model_file);
    FDeepModelPtr(const FDeepModelPtr&) = delete;
    FDeepModelPtr& operator=(const FDeepModelPtr&) = delete;

    nn::Model model;
};

class RLHeuristic : public Heuristic {
public:
    // Value mode reads a prediction p as a value (h = 2 - p); distance mode
    // reads it as gamma to the power of the distance to a goal.
    RLHeuristic(Environment& env, ftp::RLSimulator& simulator, const std::string& model_file, bool value_mode);
    ~RLHeuristic() override;

    // The rating of the temporal state the classical state belongs to; never
    // a dead end. Raises nn::ModelError when the model does not take the
    // state vector's size or does not predict exactly one value.
    double operator()(const velko::SearchState& state) override;
    // 1.0 in value mode, so that the search orders by the learned value
    // alone; the option "weight" in distance mode.
    double weight() const override;

    ftp::RLSimulator& simulator;
    // The length of the simulator's state vectors.
    std::size_t state_size;
    // "rlftp-gamma" when the heuristic was made.
    double gamma;
    FDeepModelPtr model;
    bool value_mode;
};

}  // namespace velko::tp
