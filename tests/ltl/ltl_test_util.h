// Shared helpers of the LTL tests.
#pragma once

#include <sstream>
#include <string>

#include "ltl/printer.h"
#include "model/expressions/node.h"

namespace velko::ltl::testing {

// The formula's SMV text.
inline std::string smv(Node* n) {
    std::ostringstream os;
    os << print_ltl_expression{n};
    return os.str();
}

}  // namespace velko::ltl::testing
