// Feed-forward network models read from their JSON model files, for the
// learned heuristics.
//
// A model is a chain of layers (input, dense, activation, and dropout,
// flatten and reshape, which change nothing for a flat vector) that maps a
// vector of floats to a vector of floats. Loading a file builds the chain
// and runs the test cases stored in the file; a model that does not
// reproduce them within `test_tolerance` is refused, so every Model object
// that exists computes what its file promises. README.md describes the
// file format.
//
// Failures are ModelErrors, of the kind InvalidParameterError: the model
// file is named by an option (rlftp-model), and a file that cannot serve is
// a value of it that cannot mean anything. Their text is "InvalidParameterError:
// Model file '<path>' ...".
//
// A Model owns its weights, is movable, not copyable, and predict() does not
// change it. The arithmetic library stays inside model.cpp.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/error.h"

namespace velko::nn {

class ModelError : public InvalidParameterError {
public:
    using InvalidParameterError::InvalidParameterError;
};

class Model {
public:
    // The largest difference between a stored test output and the computed
    // one that the load accepts.
    static constexpr double test_tolerance = 1e-4;

    // Reads the file, builds the layers and runs its test cases. Raises
    // ModelError for a file that cannot be opened, malformed content (a
    // shape of more than 2^24 values among it), an unsupported layer or
    // activation, layers that are not a chain, and a failed test case.
    explicit Model(const std::string& path);
    Model(Model&&) noexcept;
    Model& operator=(Model&&) noexcept;
    ~Model();

    std::size_t input_size() const;
    std::size_t output_size() const;

    // The outputs for one input vector; ModelError when the input's length
    // is not input_size(), or when memory runs out.
    std::vector<float> predict(const std::vector<float>& input) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velko::nn
