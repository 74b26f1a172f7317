// One prediction of a network model, as the learned heuristic makes for
// every state it rates: a state vector of `inputs` floats through two dense
// relu layers of 64 units and one linear output unit. The model file is
// written by the benchmark itself, with weights from a fixed pseudo-random
// sequence, and loaded once per size.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "nn/model.h"

namespace {

constexpr std::size_t kHidden = 64;

std::vector<float> pseudo_random(std::size_t n, std::uint32_t& seed) {
    std::vector<float> out(n);
    for (float& f : out) {
        seed = seed * 1664525u + 1013904223u;  // a plain linear congruential step
        f = static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) - 0.5f;
    }
    return out;
}

std::string write_model(std::size_t inputs) {
    using nlohmann::json;
    std::uint32_t seed = 7;
    json layers = json::array({{{"class_name", "InputLayer"}, {"name", "in"}, {"config", json::object()}}});
    json params = json::object();
    std::size_t width = inputs;
    for (auto [name, units, activation] : {std::tuple{"h1", kHidden, "relu"}, std::tuple{"h2", kHidden, "relu"},
                                           std::tuple{"out", std::size_t{1}, "linear"}}) {
        layers.push_back({{"class_name", "Dense"},
                          {"name", name},
                          {"config", {{"units", units}, {"activation", activation}}}});
        params[name] = {{"weights", pseudo_random(width * units, seed)}, {"bias", pseudo_random(units, seed)}};
        width = units;
    }
    const json file = {{"architecture", {{"config", {{"layers", layers}}}}},
                       {"input_shapes", {{nullptr, inputs}}},
                       {"output_shapes", {{nullptr, 1}}},
                       {"trainable_params", params}};
    const auto path = std::filesystem::temp_directory_path() /
                      ("velko_nn_bench_" + std::to_string(::getpid()) + "_" + std::to_string(inputs) + ".json");
    std::ofstream(path) << file.dump();
    return path.string();
}

void BM_Predict(benchmark::State& state) {
    const auto inputs = static_cast<std::size_t>(state.range(0));
    const std::string path = write_model(inputs);
    const velko::nn::Model model(path);
    std::filesystem::remove(path);
    std::uint32_t seed = 11;
    const std::vector<float> x = pseudo_random(inputs, seed);
    for (auto _ : state) {
        benchmark::DoNotOptimize(model.predict(x));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Predict)->Arg(64)->Arg(256)->Arg(1024);

}  // namespace
