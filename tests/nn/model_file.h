// Network model files written by the tests themselves: a chain of layers
// with weights the test chooses, in the JSON model format the evaluator
// reads, stored in the test's temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <unistd.h>

namespace velko::nn::testing {

// The base64 text of the values as little-endian 32-bit floats.
inline std::string base64_floats(const std::vector<float>& values) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<std::uint8_t> bytes;
    for (float f : values) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        for (int k = 0; k < 4; ++k) {
            bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * k)));
        }
    }
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            group = group << 8 | (k < n ? bytes[i + k] : 0u);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            out += k <= n ? digits[(group >> (18 - 6 * k)) & 63] : '=';
        }
    }
    return out;
}

// Floats as a file holds them: one base64 chunk, or a plain list.
inline nlohmann::json float_data(const std::vector<float>& values, bool base64) {
    return base64 ? nlohmann::json::array({base64_floats(values)}) : nlohmann::json(values);
}

// The model files a test program wrote, removed when the program ends.
class WrittenFiles {
public:
    ~WrittenFiles() {
        for (const std::string& path : paths) {
            std::remove(path.c_str());
        }
    }
    std::vector<std::string> paths;
};

inline WrittenFiles& written_files() {
    static WrittenFiles files;
    return files;
}

// A chain of layers on one input vector. `json` is open so that a test can
// break the file on purpose.
class ModelFile {
public:
    explicit ModelFile(std::size_t inputs) : outputs_(inputs) {
        json["architecture"] = {{"class_name", "Model"}, {"config", {{"layers", nlohmann::json::array()}}}};
        json["input_shapes"] = nlohmann::json::array({{nullptr, inputs}});
        json["trainable_params"] = nlohmann::json::object();
        json["tests"] = nlohmann::json::array();
        layer("InputLayer", "input", nlohmann::json::object());
    }

    // A layer taking its input from the layer before it.
    ModelFile& layer(const std::string& class_name, const std::string& name, nlohmann::json config) {
        auto& layers = json["architecture"]["config"]["layers"];
        nlohmann::json inbound = nlohmann::json::array();
        if (!layers.empty()) {
            inbound = nlohmann::json::array({nlohmann::json::array(
                {nlohmann::json::array({layers.back()["name"], 0, 0, nlohmann::json::object()})})});
        }
        layers.push_back({{"class_name", class_name}, {"name", name}, {"config", config}, {"inbound_nodes", inbound}});
        json["output_shapes"] = nlohmann::json::array({{nullptr, outputs_}});
        return *this;
    }

    // `weights` holds the kernel inputs by units, row by row.
    ModelFile& dense(const std::string& name, std::size_t units, const std::string& activation,
                     const std::vector<float>& weights, const std::optional<std::vector<float>>& bias,
                     bool base64 = true) {
        outputs_ = units;
        layer("Dense", name, {{"units", units}, {"activation", activation}, {"use_bias", bias.has_value()}});
        json["trainable_params"][name]["weights"] = float_data(weights, base64);
        if (bias) {
            json["trainable_params"][name]["bias"] = float_data(*bias, base64);
        }
        return *this;
    }

    ModelFile& test(const std::vector<float>& inputs, const std::vector<float>& outputs) {
        json["tests"].push_back({{"inputs", {{{"shape", {inputs.size()}}, {"values", float_data(inputs, true)}}}},
                                 {"outputs", {{{"shape", {outputs.size()}}, {"values", outputs}}}}});
        return *this;
    }

    // Writes the file into the temporary directory, under a name that
    // test programs running side by side do not share; returns its path.
    std::string write(const std::string& file_name) const { return write_text(file_name, json.dump()); }

    static std::string write_text(const std::string& file_name, const std::string& text) {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string path = ::testing::TempDir() + "velko_" + std::to_string(::getpid()) + "_" +
                                 info->test_suite_name() + "_" + info->name() + "_" + file_name;
        std::ofstream(path) << text;
        written_files().paths.push_back(path);
        return path;
    }

    nlohmann::json json;

private:
    std::size_t outputs_;
};

// A model of one dense linear unit over `inputs` values: weights . x + bias.
inline ModelFile linear_unit(const std::vector<float>& weights, float bias) {
    ModelFile file(weights.size());
    file.dense("value", 1, "linear", weights, std::vector<float>{bias});
    return file;
}

}  // namespace velko::nn::testing
