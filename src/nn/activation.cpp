/*
 * Turns activation names into enum values and rewrites a vector in place with the chosen function.
 * The model loader resolves each name once while reading the layers, and evaluation then calls
 * apply after each kept layer, so no text is compared while predicting. Apart from linear and
 * softmax, a function maps each value without regard to its neighbours, through one shared loop.
 */
#include "nn/activation.h"

#include <cmath>
#include <utility>

namespace velko::nn {

// The match is exact and case-sensitive: "relu" is found, "ReLU" gives nullopt, which the loader
// reports as an unsupported activation.
std::optional<Activation> activation_named(const std::string& name) {
    static const std::pair<const char*, Activation> names[] = {
        {"linear", Activation::Linear},     {"relu", Activation::Relu},
        {"sigmoid", Activation::Sigmoid},   {"hard_sigmoid", Activation::HardSigmoid},
        {"tanh", Activation::Tanh},         {"softmax", Activation::Softmax},
        {"softplus", Activation::Softplus}, {"softsign", Activation::Softsign},
        {"elu", Activation::Elu},           {"selu", Activation::Selu},
        {"swish", Activation::Swish},       {"exponential", Activation::Exponential},
    };
    for (const auto& [text, activation] : names) {
        if (name == text) {
            return activation;
        }
    }
    return std::nullopt;
}

namespace {

// Needs no clipping: at x = -100 the exp overflows to infinity and the quotient becomes 0, the
// correct limit.
float sigmoid(float x) { return 1.0f / (1.0f + std::exp(-x)); }

template <typename F>
void each(Eigen::VectorXf& values, F f) {
    for (Eigen::Index i = 0; i < values.size(); ++i) {
        values[i] = f(values[i]);
    }
}

}  // namespace

void apply(Activation activation, Eigen::VectorXf& values) {
    // The constants of the self-normalising linear unit, which keep unit
    // variance through a layer.
    constexpr float selu_alpha = 1.6732632423543772848f;
    constexpr float selu_scale = 1.0507009873554804934f;
    switch (activation) {
    case Activation::Linear:
        return;
    case Activation::Relu:
        each(values, [](float x) { return x > 0.0f ? x : 0.0f; });
        return;
    case Activation::Sigmoid:
        each(values, sigmoid);
        return;
    case Activation::HardSigmoid:
        // The piecewise linear stand-in for the sigmoid: slope 0.2 through
        // (0, 0.5), clipped to [0, 1].
        each(values, [](float x) { return std::fmin(1.0f, std::fmax(0.0f, 0.2f * x + 0.5f)); });
        return;
    case Activation::Tanh:
        each(values, [](float x) { return std::tanh(x); });
        return;
    case Activation::Softmax: {
        // maxCoeff requires at least one element, so an empty vector has to leave here.
        if (values.size() == 0) {
            return;
        }
        // Shifting by the maximum keeps exp from overflowing; the result is
        // the same.
        const float top = values.maxCoeff();
        // The largest entry becomes exp(0) = 1, so for finite values the sum below is at least 1.
        // For example {1000, 1000} turns into {1, 1} and then {0.5, 0.5}.
        each(values, [top](float x) { return std::exp(x - top); });
        values /= values.sum();
        return;
    }
    case Activation::Softplus:
        // log(1 + e^x), written so that large |x| neither overflows nor
        // loses the small term.
        each(values, [](float x) { return std::log1p(std::exp(-std::fabs(x))) + std::fmax(x, 0.0f); });
        return;
    case Activation::Softsign:
        each(values, [](float x) { return x / (1.0f + std::fabs(x)); });
        return;
    case Activation::Elu:
        // expm1 stays accurate near zero, where exp(x) - 1 would cancel most digits; x = -1 gives
        // about -0.632.
        each(values, [](float x) { return x > 0.0f ? x : std::expm1(x); });
        return;
    case Activation::Selu:
        each(values, [=](float x) { return selu_scale * (x > 0.0f ? x : selu_alpha * std::expm1(x)); });
        return;
    case Activation::Swish:
        each(values, [](float x) { return x * sigmoid(x); });
        return;
    case Activation::Exponential:
        each(values, [](float x) { return std::exp(x); });
        return;
    }
}

}  // namespace velko::nn
