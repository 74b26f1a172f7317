// A problem whose type U has the members lo and hi, rewritten with lo and
// hi declared at the top over U: the form every member read is compared
// with.
#pragma once

#include <regex>
#include <string>

namespace velko::testing {

// `x.lo` as `lo(x)`, in a problem text or an error text.
inline std::string as_top_level(const std::string& member) {
    return std::regex_replace(member, std::regex(R"(\b(\w+)\.(lo|hi)\b)"), "$2($1)");
}

// The whole problem: the members' reads and their declaration.
inline std::string top_level(const std::string& member) {
    const std::string declared = "type U with { constant integer lo; constant integer hi; };";
    std::string out = as_top_level(member);
    out.replace(out.find(declared), declared.size(), "type U;\nconstant integer lo(U u);\nconstant integer hi(U u);");
    return out;
}

}  // namespace velko::testing
