// The activation functions a layer of a network model may name. Internal to
// this folder: it brings in the arithmetic library.
#pragma once

#include <optional>
#include <string>

#include <Eigen/Core>

namespace velko::nn {

enum class Activation {
    Linear,
    Relu,
    Sigmoid,
    HardSigmoid,
    Tanh,
    Softmax,
    Softplus,
    Softsign,
    Elu,
    Selu,
    Swish,
    Exponential,
};

// The activation of that name, or nothing for a name this evaluator does not
// know.
std::optional<Activation> activation_named(const std::string& name);

// Applies the activation to every value (softmax: to the vector as a whole).
void apply(Activation activation, Eigen::VectorXf& values);

}  // namespace velko::nn
