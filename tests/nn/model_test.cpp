/*
 * Checks that a network model file loads into an evaluator that predicts the right values, and
 * that a faulty file is refused with an exact message. Tests build a file in memory with
 * ModelFile, sometimes alter its open JSON, write it to the temporary directory and pass the path
 * to Model. The constructor parses the file and runs the tests stored in it, so load errors
 * surface there, while predict() raises its own error for an input of the wrong length. Expected
 * values come from tables, from small sums, or from chain_output(), which repeats the arithmetic
 * of chain() without the evaluator.
 */
#include "nn/model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/model_test_util.h"
#include "nn/model_file.h"

namespace velko::nn {
namespace {

using testing::ModelFile;

// Only the constructor runs inside the lambda, so the text is that of a load error; a file that
// loads gives an empty string, which the tolerance test relies on.
std::string error_of(const std::string& path) {
    return model::testing::error_text([&] { Model model(path); });
}

// Compares element by element, because rounding in the exponentials rules out exact equality. The
// size is asserted first, as a shorter result would otherwise be read past its end. A failed
// ASSERT leaves this function only, and the calling test goes on.
void expect_near(const std::vector<float>& got, const std::vector<float>& expected, float tolerance) {
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i], expected[i], tolerance) << "value " << i;
    }
}

// Identity weights of an n by n dense layer.
std::vector<float> identity(std::size_t n) {
    // Row i, column i sits at i * n + i. Each unit then passes on exactly one input, so with a
    // zero bias the activation sees the input vector itself.
    std::vector<float> w(n * n, 0.0f);
    for (std::size_t i = 0; i < n; ++i) {
        w[i * n + i] = 1.0f;
    }
    return w;
}

TEST(NnModel, ActivationsOfDenseAndActivationLayers) {
    const std::vector<float> in = {-2.0f, 0.0f, 0.5f, 3.0f};
    struct Case {
        const char* activation;
        std::vector<float> expected;
    };
    // The inputs cover a negative value, zero, a fraction and a larger positive value, so that
    // both sides of the piecewise functions are hit. For hard_sigmoid, 0.2 * x + 0.5 gives 0.1 at
    // -2 and 1.1 at 3, which is clipped to 1. Softmax is the one row whose values depend on the
    // whole vector: the exponentials add up to about 22.87, so the input 0 gives 1 / 22.87 =
    // 0.0437.
    const Case cases[] = {
        {"linear", {-2.0f, 0.0f, 0.5f, 3.0f}},
        {"relu", {0.0f, 0.0f, 0.5f, 3.0f}},
        {"sigmoid", {0.1192029f, 0.5f, 0.6224593f, 0.9525741f}},
        {"hard_sigmoid", {0.1f, 0.5f, 0.6f, 1.0f}},
        {"tanh", {-0.9640276f, 0.0f, 0.4621172f, 0.9950548f}},
        {"softmax", {0.005917695f, 0.04372618f, 0.07209229f, 0.8782638f}},
        {"softplus", {0.126928f, 0.6931472f, 0.974077f, 3.048587f}},
        {"softsign", {-0.6666667f, 0.0f, 0.3333333f, 0.75f}},
        {"elu", {-0.8646647f, 0.0f, 0.5f, 3.0f}},
        {"selu", {-1.520166f, 0.0f, 0.5253505f, 3.152103f}},
        {"swish", {-0.2384058f, 0.0f, 0.3112297f, 2.857722f}},
        {"exponential", {0.1353353f, 1.0f, 1.648721f, 20.08554f}},
    };
    for (const Case& c : cases) {
        // expect_near() reports only the index of a value, so the trace is what tells which
        // activation failed.
        SCOPED_TRACE(c.activation);
        ModelFile in_dense(4);
        in_dense.dense("d", 4, c.activation, identity(4), std::vector<float>(4, 0.0f));
        expect_near(Model(in_dense.write("dense.json")).predict(in), c.expected, 1e-5f);

        ModelFile separate(4);
        // The linear layer hands the input on unchanged, leaving the whole effect to the separate
        // Activation layer. Passing no bias also covers a dense layer whose file says use_bias is
        // false and holds no bias entry.
        separate.dense("d", 4, "linear", identity(4), std::nullopt).layer("Activation", "a", {{"activation", c.activation}});
        expect_near(Model(separate.write("separate.json")).predict(in), c.expected, 1e-5f);
    }
}

// 3 inputs -> 2 relu units (base64 weights) -> dropout -> 1 sigmoid unit
// (plain lists) -> flatten -> reshape.
ModelFile chain() {
    ModelFile file(3);
    // The kernel is written row by row, one row per input: the first input feeds the two units
    // with 1 and -1, the second with 2 and 0.5, the third with -3 and 0.25. chain_output() spells
    // out the same numbers, so the two must change together.
    file.dense("hidden", 2, "relu", {1.0f, -1.0f, 2.0f, 0.5f, -3.0f, 0.25f}, std::vector<float>{0.5f, -1.0f})
        .layer("Dropout", "drop", {{"rate", 0.5}})
        .dense("out", 1, "sigmoid", {0.75f, -2.0f}, std::vector<float>{0.1f}, false)
        .layer("Flatten", "flat", nlohmann::json::object())
        .layer("Reshape", "shape", {{"target_shape", {1}}});
    return file;
}

// The chain by hand: hidden = relu(x W + b), out = sigmoid(hidden . v + c).
float chain_output(const std::vector<float>& x) {
    // For x = (1, 2, 0.5), h0 is 1 + 4 - 1.5 + 0.5 = 4, and h1 is -1 + 1 + 0.125 - 1 = -0.875, cut
    // to 0. The output is then sigmoid(0.75 * 4 + 0.1) = sigmoid(3.1), about 0.957.
    const float h0 = std::fmax(0.0f, x[0] * 1.0f + x[1] * 2.0f + x[2] * -3.0f + 0.5f);
    const float h1 = std::fmax(0.0f, x[0] * -1.0f + x[1] * 0.5f + x[2] * 0.25f - 1.0f);
    return 1.0f / (1.0f + std::exp(-(0.75f * h0 - 2.0f * h1 + 0.1f)));
}

TEST(NnModel, ChainOfLayersPredictsAndPassesItsOwnTests) {
    // The first and third inputs leave only h0 active and the second only h1, so each hidden unit
    // is seen both passing a value and being cut to 0.
    const std::vector<std::vector<float>> inputs = {{1.0f, 2.0f, 0.5f}, {-4.0f, 1.0f, 2.0f}, {0.0f, 0.0f, 0.0f}};
    ModelFile file = chain();
    for (const auto& x : inputs) {
        // These expectations go into the file itself, so the constructor below already fails if
        // the model disagrees with them.
        file.test(x, {chain_output(x)});
    }
    const Model model(file.write("chain.json"));
    EXPECT_EQ(model.input_size(), 3u);
    EXPECT_EQ(model.output_size(), 1u);
    for (const auto& x : inputs) {
        expect_near(model.predict(x), {chain_output(x)}, 1e-6f);
    }

    // A file without inbound nodes lists its layers in chain order.
    for (auto& layer : file.json["architecture"]["config"]["layers"]) {
        layer.erase("inbound_nodes");
    }
    expect_near(Model(file.write("sequential.json")).predict(inputs[1]), {chain_output(inputs[1])}, 1e-6f);
}

TEST(NnModel, OwnTestsAreCheckedWithinTheTolerance) {
    const std::vector<float> x = {1.0f, 2.0f, 0.5f};
    ModelFile close = chain();
    // An offset of 0.00005 must pass, while the second half of this test shows that one of 0.0005
    // does not; the tolerance lies between the two.
    close.test(x, {chain_output(x) + 5e-5f});
    EXPECT_EQ(error_of(close.write("close.json")), "");

    // A unit without activation gives exactly 0.5 here, so the reported
    // values are exact.
    ModelFile far = testing::linear_unit({1.0f, 1.0f}, 0.0f);
    // The first stored test holds exactly, 0.25 + 0.25 = 0.5, so the failure is reported for test
    // 1, counting from zero.
    far.test({0.25f, 0.25f}, {0.5f}).test({0.25f, 0.5f}, {0.7505f});
    const std::string path = far.write("far.json");
    EXPECT_EQ(error_of(path), "InvalidParameterError: Model file '" + path + "' fails its test 1: output 0 is 0.75, expected 0.7505");
}

TEST(NnModel, RefusedFilesNameTheFault) {
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> change;
        const char* message;  // after "Model file '<path>' "
    };
    // The return type has to be spelled out: a deduced one would return a copy of the array, and
    // the edits made through it would never reach the file.
    auto layers = [](nlohmann::json& j) -> nlohmann::json& { return j["architecture"]["config"]["layers"]; };
    const Case cases[] = {
        {"no architecture", [](nlohmann::json& j) { j.erase("architecture"); },
         "is malformed: missing \"architecture\" in the file"},
        {"no input shapes", [](nlohmann::json& j) { j.erase("input_shapes"); },
         "is malformed: missing \"input_shapes\" in the file"},
        {"two inputs", [](nlohmann::json& j) { j["input_shapes"].push_back({nullptr, 2}); },
         "is malformed: \"input_shapes\" names 2 tensors; only models with one input and one output are "
         "supported"},
        {"kernel of the wrong size",
         [](nlohmann::json& j) { j["trainable_params"]["value"]["weights"] = {1.0, 2.0, 3.0}; },
         "is malformed: layer 'value' has 3 weights, expected 2 inputs by 1 units"},
        {"units that would wrap the kernel's size around",
         [&](nlohmann::json& j) {
             j["input_shapes"] = {{nullptr, 4}};
             // Index 0 is the input layer, so index 1 is the dense one. Four inputs by 2^62 units
             // make 2^64, which is 0 in 64 bits and would match the empty weight list if the sizes
             // were simply multiplied.
             layers(j)[1]["config"]["units"] = std::uint64_t{1} << 62;
             j["trainable_params"]["value"]["weights"] = nlohmann::json::array();
         },
         "is malformed: layer 'value' has 0 weights, expected 4 inputs by 4611686018427387904 units"},
        {"bias of the wrong size", [](nlohmann::json& j) { j["trainable_params"]["value"]["bias"] = {1.0, 2.0}; },
         "is malformed: layer 'value' has 2 bias values, expected 1"},
        {"missing weights", [](nlohmann::json& j) { j["trainable_params"].erase("value"); },
         "is malformed: missing \"value\" in \"trainable_params\""},
        {"broken base64", [](nlohmann::json& j) { j["trainable_params"]["value"]["weights"] = {"AAAA*AAA"}; },
         "is malformed: the weights of layer 'value' holds invalid base64 text"},
        {"base64 of a partial float",
         [](nlohmann::json& j) { j["trainable_params"]["value"]["weights"] = {"AAAAAAA="}; },
         "is malformed: the weights of layer 'value' holds base64 data whose length is not a whole number of "
         "32-bit floats"},
        {"wrong output shape", [](nlohmann::json& j) { j["output_shapes"] = {{nullptr, 3}}; },
         "is malformed: the layers produce 1 values, \"output_shapes\" says 3"},
        {"test input of the wrong size",
         [](nlohmann::json& j) { j["tests"][0]["inputs"][0]["values"] = {1.0}; },
         "is malformed: test 0 has 1 input values, expected 2"},
        {"unsupported layer",
         [&](nlohmann::json& j) { layers(j).push_back({{"class_name", "Conv2D"}, {"name", "conv"}}); },
         "has an unsupported layer 'Conv2D' (layer 'conv')"},
        {"unsupported activation",
         [&](nlohmann::json& j) { layers(j)[1]["config"]["activation"] = "gelu"; },
         "has an unsupported activation 'gelu' (layer 'value')"},
        {"activation layer without activation",
         [&](nlohmann::json& j) { layers(j).push_back({{"class_name", "Activation"}, {"name", "act"}}); },
         "is malformed: missing \"activation\" in layer 'act'"},
        {"branching inbound node",
         [&](nlohmann::json& j) {
             // The new layer names "input" as its source although "value" comes right before it,
             // so two layers would read the same output.
             layers(j).push_back({{"class_name", "Dropout"}, {"name", "drop"},
                                  {"inbound_nodes", {{{"input", 0, 0, nlohmann::json::object()}}}}});
         },
         "is not a chain of layers (layer 'drop')"},
        {"second input layer", [&](nlohmann::json& j) { layers(j).push_back({{"class_name", "InputLayer"}, {"name", "again"}}); },
         "is not a chain of layers (layer 'again')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelFile file = testing::linear_unit({1.0f, 2.0f}, 0.5f);
        // The unchanged file passes this test, 1 * 1 + 1 * 2 + 0.5 = 3.5, so a refusal can only
        // come from the change made next.
        file.test({1.0f, 1.0f}, {3.5f});
        c.change(file.json);
        const std::string path = file.write("refused.json");
        EXPECT_EQ(error_of(path), "InvalidParameterError: Model file '" + path + "' " + c.message);
    }

    const std::string not_json = ModelFile::write_text("not_json.json", "{\"architecture\": [1, 2");
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    // What follows the prefix is left open and is printed on failure.
    EXPECT_EQ(error_of(not_json).rfind("InvalidParameterError: Model file '" + not_json + "' is malformed: ", 0), 0u) << error_of(not_json);
    const std::string missing = ::testing::TempDir() + "velko_no_such_model.json";
    EXPECT_EQ(error_of(missing), "InvalidParameterError: Model file '" + missing + "' cannot be opened");
    // A folder opens as a stream: its read error must not be the text.
    const std::string folder = ::testing::TempDir();
    EXPECT_EQ(error_of(folder), "InvalidParameterError: Model file '" + folder + "' is a folder, not a file");
}

// Shapes whose number of values wraps around, or passes 2^24, would make a
// tiny file load as a model of another size, or make predict() ask for
// gigabytes.
TEST(NnModel, ShapesOfTooManyValuesAreRefused) {
    const std::uint64_t huge = std::uint64_t{1} << 62;
    struct Case {
        const char* name;
        std::function<void(ModelFile&)> change;
        const char* message;  // after "Model file '<path>' is malformed: "
    };
    // The wrapping products are chosen to land on small numbers: 65536 to the fourth power is
    // 2^64, which becomes 0, and 3 * 6148914691236517206 is 2^64 + 2, which becomes 2. The shape
    // 4096 by 4097 wraps nothing and is just 4096 values over the bound.
    const Case cases[] = {
        {"input shape whose product wraps to 0",
         [](ModelFile& f) { f.json["input_shapes"] = {{nullptr, 65536, 65536, 65536, 65536}}; },
         "\"input_shapes\" has more than 16777216 values"},
        {"input shape whose product wraps to 2",
         [](ModelFile& f) { f.json["input_shapes"] = {{nullptr, 3, std::uint64_t{6148914691236517206}}}; },
         "\"input_shapes\" has more than 16777216 values"},
        {"input shape one row past the bound",
         [](ModelFile& f) { f.json["input_shapes"] = {{nullptr, 4096, 4097}}; },
         "\"input_shapes\" has more than 16777216 values"},
        {"output shape whose product wraps to 1",
         [](ModelFile& f) { f.json["output_shapes"] = {{nullptr, std::uint64_t{1} << 32, std::uint64_t{1} << 32, 1}}; },
         "\"output_shapes\" has more than 16777216 values"},
        {"reshape target whose product wraps to 4",
         [](ModelFile& f) {
             // The product is 2^64 + 4, which wraps to 4, the very number of values the input
             // layer supplies, so comparing wrapped sizes would find nothing wrong.
             f.layer("Reshape", "wrap", {{"target_shape", {4, std::uint64_t{4611686018427387905}}}});
         },
         "the target shape of layer 'wrap' has more than 16777216 values"},
        {"dense layer of 2^30 units behind an input of no values",
         [](ModelFile& f) {
             f.json["input_shapes"] = {{nullptr, 65536, 65536, 65536, 65536}};
             // With the input size wrapped to 0, the kernel would need 0 * 2^30 = 0 weights, and
             // the empty list would fit. The units alone pass the bound as well, yet the message
             // expected is the one about the input shape.
             f.dense("wide", std::size_t{1} << 30, "linear", {}, std::nullopt);
         },
         "\"input_shapes\" has more than 16777216 values"},
        {"dense layer of 2^62 units behind an input of no values",
         [&](ModelFile& f) {
             f.json["input_shapes"] = {{nullptr, 65536, 65536, 65536, 65536}};
             f.dense("wide", huge, "linear", {}, std::nullopt);
         },
         "\"input_shapes\" has more than 16777216 values"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelFile file(4);
        c.change(file);
        const std::string path = file.write("too_many.json");
        EXPECT_EQ(error_of(path), "InvalidParameterError: Model file '" + path + "' is malformed: " + c.message);
    }

    // The bound itself is allowed (nothing is allocated at load without
    // dense layers).
    ModelFile largest(4);
    largest.json["input_shapes"] = {{nullptr, 4096, 4096}};
    largest.layer("Reshape", "square", {{"target_shape", {4096, 4096}}});
    // This must follow layer(), which rewrites output_shapes from the builder's own count, still 4
    // here because the input shape was changed directly in the JSON.
    largest.json["output_shapes"] = {{nullptr, std::size_t{1} << 24}};
    const Model model(largest.write("largest.json"));
    EXPECT_EQ(model.input_size(), std::size_t{1} << 24);
}

TEST(NnModel, InputOfTheWrongSizeIsRefused) {
    const Model model(testing::linear_unit({1.0f, 2.0f, 3.0f}, 0.0f).write("unit.json"));
    EXPECT_EQ(model.predict({1.0f, 1.0f, 1.0f}), std::vector<float>{6.0f});
    // One input is too short and one too long. The parentheses in the second matter: braces would
    // make a vector of the two values 4 and 1.
    for (const std::vector<float>& input : {std::vector<float>{1.0f, 1.0f}, std::vector<float>(4, 1.0f)}) {
        // The local variable does not hide the namespace of the same name, because a lookup before
        // :: ignores variables.
        EXPECT_EQ(model::testing::error_text([&] { model.predict(input); }),
                  "InvalidParameterError: The model takes 3 input values, got " + std::to_string(input.size()));
    }
}

TEST(NnModel, SeveralOutputs) {
    ModelFile file(2);
    file.dense("pair", 2, "linear", {1.0f, 0.0f, 0.0f, -1.0f}, std::vector<float>{0.0f, 1.0f});
    const Model model(file.write("pair.json"));
    EXPECT_EQ(model.output_size(), 2u);
    // The results are 3 * 1 + 4 * 0 = 3 and 3 * 0 - 4 + 1 = -3. Small whole numbers are exact in
    // floats, so plain equality works here.
    EXPECT_EQ(model.predict({3.0f, 4.0f}), (std::vector<float>{3.0f, -3.0f}));
}

}  // namespace
}  // namespace velko::nn
