#include "nn/model.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <sstream>
#include <utility>

#include <Eigen/Core>
#include <nlohmann/json.hpp>

#include "nn/activation.h"
#include "nn/float_data.h"

namespace velko::nn {

using json = nlohmann::json;

namespace {

// Flat vectors are all a chain of these layers ever passes on, so dropout
// (inactive when predicting), flatten and reshape leave the values as they
// are and are not kept.
struct Layer {
    // Dense: outputs = kernel * inputs (+ bias), then the activation.
    // Activation layer: an empty kernel and no bias.
    Eigen::MatrixXf kernel;
    std::optional<Eigen::VectorXf> bias;
    Activation activation = Activation::Linear;
    bool dense = false;
};

// A fault in the file's content; the loader adds the file name.
struct Malformed {
    std::string detail;
};
// A layer kind or activation the evaluator refuses.
struct Unsupported {
    std::string what;
    std::string name;
    std::string layer;
};
struct NotAChain {
    std::string layer;
};

std::string quoted(const std::string& name) { return "'" + name + "'"; }

const json& member(const json& object, const char* key, const std::string& where) {
    if (!object.is_object()) {
        throw Malformed{where + " is not an object"};
    }
    auto it = object.find(key);
    if (it == object.end()) {
        throw Malformed{"missing \"" + std::string(key) + "\" in " + where};
    }
    return *it;
}

const json* optional_member(const json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const json& array_member(const json& object, const char* key, const std::string& where) {
    const json& value = member(object, key, where);
    if (!value.is_array()) {
        throw Malformed{"\"" + std::string(key) + "\" in " + where + " is not a list"};
    }
    return value;
}

// Plain numbers, or base64 chunks of little-endian float32 data.
std::vector<float> floats(const json& value, const std::string& where) {
    if (!value.is_array()) {
        throw Malformed{where + " is not a list"};
    }
    std::vector<float> out;
    for (const json& item : value) {
        if (item.is_number()) {
            out.push_back(item.get<float>());
        } else if (item.is_string()) {
            try {
                append_base64_floats(item.get<std::string>(), out);
            } catch (const FloatDataError& e) {
                throw Malformed{where + " holds " + e.what()};
            }
        } else {
            throw Malformed{where + " holds an item that is neither a number nor base64 text"};
        }
    }
    return out;
}

// The most values a tensor of the file may have. A learned heuristic runs the
// model once per search state, so real models stay far below; the bound keeps
// a tiny file from making predict() ask for gigabytes.
constexpr std::size_t max_tensor_values = std::size_t{1} << 24;

// `size` times one more dimension of a tensor; refused rather than wrapped
// around or grown past the bound.
std::size_t times_dimension(std::size_t size, std::size_t dimension, const std::string& where) {
    if (dimension > max_tensor_values / size) {
        throw Malformed{where + " has more than " + std::to_string(max_tensor_values) + " values"};
    }
    return size * dimension;
}

// The number of values of a tensor of this shape; unknown (null) dimensions,
// the batch dimension among them, count as 1.
std::size_t shape_size(const json& shape, const std::string& where) {
    if (!shape.is_array()) {
        throw Malformed{where + " is not a list"};
    }
    std::size_t size = 1;
    for (const json& d : shape) {
        if (d.is_null()) {
            continue;
        }
        if (!d.is_number_integer() || d.get<std::int64_t>() <= 0) {
            throw Malformed{where + " has a dimension that is not a positive integer"};
        }
        size = times_dimension(size, d.get<std::size_t>(), where);
    }
    return size;
}

// The size of the one tensor a list of shapes may name.
std::size_t single_shape_size(const json& file, const char* key) {
    const json& shapes = array_member(file, key, "the file");
    if (shapes.size() != 1) {
        throw Malformed{"\"" + std::string(key) + "\" names " + std::to_string(shapes.size()) +
                        " tensors; only models with one input and one output are supported"};
    }
    return shape_size(shapes[0], "\"" + std::string(key) + "\"");
}

std::string layer_name(const json& layer, std::size_t index) {
    const json* name = optional_member(layer, "name");
    if (name == nullptr) {
        if (const json* config = optional_member(layer, "config"); config != nullptr && config->is_object()) {
            name = optional_member(*config, "name");
        }
    }
    if (name == nullptr || !name->is_string()) {
        throw Malformed{"layer " + std::to_string(index) + " has no name"};
    }
    return name->get<std::string>();
}

// A layer after the first must take its one input from the layer before it
// (a file without inbound nodes lists its layers in chain order).
void check_chained(const json& layer, const std::string& name, const std::string* previous) {
    const json* inbound = optional_member(layer, "inbound_nodes");
    if (inbound == nullptr || (inbound->is_array() && inbound->empty())) {
        return;
    }
    // [[ [name of the input layer, node index, tensor index, arguments] ]]
    const bool one_input = previous != nullptr && inbound->is_array() && inbound->size() == 1 &&
                           (*inbound)[0].is_array() && (*inbound)[0].size() == 1 &&
                           (*inbound)[0][0].is_array() && !(*inbound)[0][0].empty() &&
                           (*inbound)[0][0][0].is_string();
    if (!one_input || (*inbound)[0][0][0].get<std::string>() != *previous) {
        throw NotAChain{name};
    }
}

// `fallback` names the activation a layer without one has; null when the
// layer must name one.
Activation named_activation(const json& config, const std::string& name, const char* fallback) {
    const json* value = optional_member(config, "activation");
    if (value == nullptr && fallback == nullptr) {
        throw Malformed{"missing \"activation\" in layer " + quoted(name)};
    }
    if (value != nullptr && !value->is_string()) {
        throw Malformed{"the activation of layer " + quoted(name) + " is not a name"};
    }
    const std::string text = value != nullptr ? value->get<std::string>() : std::string(fallback);
    std::optional<Activation> activation = activation_named(text);
    if (!activation) {
        throw Unsupported{"activation", text, name};
    }
    return *activation;
}

Layer dense_layer(const json& config, const json& params, const std::string& name, std::size_t inputs) {
    const std::string where = "layer " + quoted(name);
    const json& units_value = member(config, "units", where);
    if (!units_value.is_number_integer() || units_value.get<std::int64_t>() <= 0) {
        throw Malformed{"the units of " + where + " are not a positive integer"};
    }
    const auto units = units_value.get<std::size_t>();
    const json* use_bias = optional_member(config, "use_bias");
    const bool with_bias = use_bias == nullptr || use_bias->get<bool>();

    const json& own = member(params, name.c_str(), "\"trainable_params\"");
    const std::vector<float> weights = floats(member(own, "weights", "the parameters of " + where),
                                              "the weights of " + where);
    // Divided rather than multiplied: a file's absurd sizes must not wrap
    // around into a match.
    if (weights.size() % units != 0 || weights.size() / units != inputs) {
        throw Malformed{where + " has " + std::to_string(weights.size()) + " weights, expected " +
                        std::to_string(inputs) + " inputs by " + std::to_string(units) + " units"};
    }
    Layer layer;
    layer.dense = true;
    layer.activation = named_activation(config, name, "linear");
    // The file stores the kernel inputs by units, row by row: read column by
    // column, the same floats are its transpose, units by inputs, which is
    // the shape one product with an input vector needs.
    layer.kernel = Eigen::Map<const Eigen::MatrixXf>(weights.data(), static_cast<Eigen::Index>(units),
                                                     static_cast<Eigen::Index>(inputs));
    if (with_bias) {
        const std::vector<float> bias = floats(member(own, "bias", "the parameters of " + where),
                                               "the bias of " + where);
        if (bias.size() != units) {
            throw Malformed{where + " has " + std::to_string(bias.size()) + " bias values, expected " +
                            std::to_string(units)};
        }
        layer.bias = Eigen::Map<const Eigen::VectorXf>(bias.data(), static_cast<Eigen::Index>(units));
    }
    return layer;
}

void check_reshape(const json& config, const std::string& name, std::size_t inputs) {
    const json& target = array_member(config, "target_shape", "layer " + quoted(name));
    std::size_t size = 1;
    for (const json& d : target) {
        if (d.is_number_integer() && d.get<std::int64_t>() == -1) {
            return;  // the free dimension takes whatever is left
        }
        if (!d.is_number_integer() || d.get<std::int64_t>() <= 0) {
            throw Malformed{"the target shape of layer " + quoted(name) + " has an invalid dimension"};
        }
        size = times_dimension(size, d.get<std::size_t>(), "the target shape of layer " + quoted(name));
    }
    if (size != inputs) {
        throw Malformed{"layer " + quoted(name) + " reshapes " + std::to_string(inputs) + " values into " +
                        std::to_string(size)};
    }
}

}  // namespace

struct Model::Impl {
    std::size_t inputs = 0;
    std::size_t outputs = 0;
    std::vector<Layer> layers;

    void read(const json& file);
    void run_tests(const json& file, const std::string& path) const;
    Eigen::VectorXf run(Eigen::VectorXf values) const;
};

void Model::Impl::read(const json& file) {
    inputs = single_shape_size(file, "input_shapes");
    outputs = single_shape_size(file, "output_shapes");
    const json& architecture = member(file, "architecture", "the file");
    const json& list = array_member(member(architecture, "config", "\"architecture\""), "layers",
                                    "the configuration of \"architecture\"");
    const json empty = json::object();
    const json* params_member = optional_member(file, "trainable_params");
    const json& params = params_member != nullptr ? *params_member : empty;

    std::size_t size = inputs;
    std::optional<std::string> previous;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const json& layer = list[i];
        const std::string name = layer_name(layer, i);
        const json& kind_value = member(layer, "class_name", "layer " + quoted(name));
        if (!kind_value.is_string()) {
            throw Malformed{"the class name of layer " + quoted(name) + " is not a text"};
        }
        const std::string kind = kind_value.get<std::string>();
        const json* config_member = optional_member(layer, "config");
        const json& config = config_member != nullptr ? *config_member : empty;
        if (!config.is_object()) {
            throw Malformed{"the configuration of layer " + quoted(name) + " is not an object"};
        }
        check_chained(layer, name, previous ? &*previous : nullptr);

        if (kind == "InputLayer") {
            if (i != 0) {
                throw NotAChain{name};
            }
        } else if (kind == "Dense") {
            layers.push_back(dense_layer(config, params, name, size));
            size = static_cast<std::size_t>(layers.back().kernel.rows());
        } else if (kind == "Activation") {
            Layer activation;
            activation.activation = named_activation(config, name, nullptr);
            layers.push_back(std::move(activation));
        } else if (kind == "Reshape") {
            check_reshape(config, name, size);
        } else if (kind != "Dropout" && kind != "Flatten") {
            throw Unsupported{"layer", kind, name};
        }
        previous = name;
    }
    if (size != outputs) {
        throw Malformed{"the layers produce " + std::to_string(size) + " values, \"output_shapes\" says " +
                        std::to_string(outputs)};
    }
}

Eigen::VectorXf Model::Impl::run(Eigen::VectorXf values) const {
    for (const Layer& layer : layers) {
        if (layer.dense) {
            Eigen::VectorXf next = layer.kernel * values;
            if (layer.bias) {
                next += *layer.bias;
            }
            values = std::move(next);
        }
        apply(layer.activation, values);
    }
    return values;
}

namespace {

// The values of the one tensor a test case gives as its inputs or outputs.
// `key` is "inputs" or "outputs", `kind` "input" or "output".
std::vector<float> test_tensor(const json& test, const char* key, const char* kind, std::size_t size,
                               const std::string& where) {
    const json& tensors = array_member(test, key, where);
    if (tensors.size() != 1) {
        throw Malformed{where + " has " + std::to_string(tensors.size()) + " " + kind + " tensors, expected 1"};
    }
    std::vector<float> values = floats(member(tensors[0], "values", where + " " + key), where + " " + key);
    if (values.size() != size) {
        throw Malformed{where + " has " + std::to_string(values.size()) + " " + kind + " values, expected " +
                        std::to_string(size)};
    }
    return values;
}

}  // namespace

void Model::Impl::run_tests(const json& file, const std::string& path) const {
    const json* tests = optional_member(file, "tests");
    if (tests == nullptr) {
        return;
    }
    if (!tests->is_array()) {
        throw Malformed{"\"tests\" is not a list"};
    }
    for (std::size_t k = 0; k < tests->size(); ++k) {
        const std::string where = "test " + std::to_string(k);
        const std::vector<float> in = test_tensor((*tests)[k], "inputs", "input", inputs, where);
        const std::vector<float> expected = test_tensor((*tests)[k], "outputs", "output", outputs, where);
        const Eigen::VectorXf got =
            run(Eigen::Map<const Eigen::VectorXf>(in.data(), static_cast<Eigen::Index>(in.size())));
        for (std::size_t j = 0; j < expected.size(); ++j) {
            const double difference = std::fabs(double{got[static_cast<Eigen::Index>(j)]} - double{expected[j]});
            // Written so that a NaN on either side fails too.
            if (!(difference <= test_tolerance)) {
                std::ostringstream message;
                message << "Model file '" << path << "' fails its " << where << ": output " << j << " is "
                        << got[static_cast<Eigen::Index>(j)] << ", expected " << expected[j];
                throw ModelError(message.str());
            }
        }
    }
}

Model::Model(const std::string& path) : impl_(std::make_unique<Impl>()) {
    const std::string prefix = "Model file '" + path + "' ";
    // A folder opens as a stream; its first read would fail with a text of
    // the standard library that names no file.
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        throw ModelError(prefix + "is a folder, not a file");
    }
    std::ifstream in(path);
    if (!in) {
        throw ModelError(prefix + "cannot be opened");
    }
    try {
        const json file = json::parse(in);
        if (!file.is_object()) {
            throw Malformed{"the file is not a JSON object"};
        }
        impl_->read(file);
        impl_->run_tests(file, path);
    } catch (const json::exception& e) {
        throw ModelError(prefix + "is malformed: " + e.what());
    } catch (const std::ios_base::failure& e) {
        throw ModelError(prefix + "cannot be read: " + e.code().message());
    } catch (const Malformed& e) {
        throw ModelError(prefix + "is malformed: " + e.detail);
    } catch (const Unsupported& e) {
        throw ModelError(prefix + "has an unsupported " + e.what + " " + quoted(e.name) + " (layer " +
                         quoted(e.layer) + ")");
    } catch (const NotAChain& e) {
        throw ModelError(prefix + "is not a chain of layers (layer " + quoted(e.layer) + ")");
    }
}

Model::Model(Model&&) noexcept = default;
Model& Model::operator=(Model&&) noexcept = default;
Model::~Model() = default;

std::size_t Model::input_size() const { return impl_->inputs; }
std::size_t Model::output_size() const { return impl_->outputs; }

std::vector<float> Model::predict(const std::vector<float>& input) const {
    if (input.size() != impl_->inputs) {
        throw ModelError("The model takes " + std::to_string(impl_->inputs) + " input values, got " +
                         std::to_string(input.size()));
    }
    try {
        const Eigen::VectorXf out =
            impl_->run(Eigen::Map<const Eigen::VectorXf>(input.data(), static_cast<Eigen::Index>(input.size())));
        return {out.data(), out.data() + out.size()};
    } catch (const std::bad_alloc&) {
        // The loader bounds every vector, so only a machine short of memory
        // gets here; the caller still hears of it as a model failure.
        throw ModelError("The model's values do not fit in memory");
    }
}

}  // namespace velko::nn
