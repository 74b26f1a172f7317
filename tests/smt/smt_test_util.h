// Shared helpers of the SMT tests: the printed form of a term, the text of a
// raised error and a problem read from ANML text.
#pragma once

#include <memory>
#include <sstream>
#include <string>

#include "../model/model_test_util.h"
#include "model/problem.h"
#include "parsers/anml_parser.h"
#include "smt/printer.h"

namespace velko::smt::testing {

using model::testing::error_text;

inline std::string text(Node* term) {
    std::ostringstream os;
    os << print_formula{term};
    return os.str();
}

inline std::shared_ptr<model::ProblemInstanceImpl> read_anml(Environment& env, const std::string& text) {
    std::istringstream in(text);
    AnmlParser parser(env);
    return parser.parse(in);
}

}  // namespace velko::smt::testing
