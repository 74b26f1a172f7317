// Shared set-up of the model tests: one environment with its factories.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "model/environment.h"
#include "model/model_factory.h"

namespace velko::model::testing {

class ModelTest : public ::testing::Test {
protected:
    Environment env;
    ModelFactory& mf = *env.get_model_factory();
    ExpressionFactory& ef = env.get_expression_factory();
};

// The full text of the error `f` raises, or "" when it raises nothing.
inline std::string error_text(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// The whole content of a file; "" when it cannot be read.
inline std::string read_text_file(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace velko::model::testing
