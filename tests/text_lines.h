// Line helpers shared by the test programs, the C interface's among them:
// the standard library alone.
#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace velko::test_support {

// The lines of a text, sorted: for texts in which the order of some lines
// is free (value tables, an action's statements read back).
inline std::vector<std::string> sorted_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace velko::test_support
