// Shared helpers of the SMT tests: the printed form of a term and the text
// of a raised error.
#pragma once

#include <sstream>
#include <string>

#include "../model/model_test_util.h"
#include "smt/printer.h"

namespace velko::smt::testing {

using model::testing::error_text;

inline std::string text(Node* term) {
    std::ostringstream os;
    os << print_formula{term};
    return os.str();
}

}  // namespace velko::smt::testing
