// Text helpers shared by the test programs.
#pragma once

#include <functional>
#include <sstream>
#include <string>

#include "model/expressions/node.h"
#include "model/expressions/printer.h"

namespace velko::test_support {

// The expression's one text form.
inline std::string text(Node* n) {
    std::ostringstream os;
    os << print_expression{n};
    return os.str();
}

}  // namespace velko::test_support
