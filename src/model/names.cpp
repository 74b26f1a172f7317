/*
 * Decides whether a text can name a model object, and repairs or refuses one that cannot.
 * name_fault is the one test: as_name runs it to see whether a repair is needed, while
 * checked_name and checked_path turn its answer into an exception. The keyword table is constant
 * and there is no other shared state, so the functions can be called in any order.
 */
#include "model/names.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/error.h"

namespace velko::model {

namespace {

// The words the ANML scanner takes as keywords (src/parsers/anml_scanner.l),
// in sorted order; the scanner test checks that the two lists agree.
constexpr std::array<std::string_view, 30> kKeywords = {
    "action",  "all",          "and",   "boolean", "constant", "contains", "duration", "end",
    "false",   "float",        "fluent", "forall", "goal",     "implies",  "in",       "instance",
    "integer", "intersection", "not",   "or",      "process",  "set",      "sqrt",     "start",
    "subset",  "true",         "type",  "union",   "with",     "xor",
};
// is_anml_keyword searches by halving, which needs ascending order; a keyword put in the wrong
// place stops the build here.
static_assert(std::is_sorted(kKeywords.begin(), kKeywords.end()));

// Plain range tests do not depend on the locale, and a byte of UTF-8 text beyond ASCII falls
// outside every range.
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A character as a message shows it: itself when printable, else escaped.
std::string shown(char c) {
    switch (c) {
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        default:
            break;
    }
    // Where char is signed, bytes from 0x80 up are negative. The cast brings them into 0 to 255,
    // so 0xC3 is shown as \xC3 with exactly two hex digits.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7f) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(byte));
        return escaped;
    }
    return std::string(1, c);
}

}  // namespace

std::span<const std::string_view> anml_keywords() { return kKeywords; }

bool is_anml_keyword(std::string_view text) {
    return std::binary_search(kKeywords.begin(), kKeywords.end(), text);
}

std::string name_fault(std::string_view text) {
    if (text.empty()) return "it is empty";
    // The loop below accepts digits anywhere, so "3d" would pass as a name without this test.
    if (is_digit(text.front())) return "it starts with a digit";
    for (char c : text) {
        if (!is_letter(c) && !is_digit(c)) {
            return "it holds '" + shown(c) + "', and a name holds only letters, digits and '_'";
        }
    }
    if (is_anml_keyword(text)) return "it is a keyword of ANML";
    return {};
}

std::string as_name(std::string_view text) {
    std::string name(text);
    if (name_fault(name).empty()) return name;
    // The steps build on each other: "3-d" first becomes "3_d", then "_3_d". Different texts can
    // end as the same name ("a-b" and "a b" both give "a_b"), so a caller that needs unique names
    // has to look for clashes itself.
    for (char& c : name) {
        if (!is_letter(c) && !is_digit(c)) c = '_';
    }
    if (name.empty() || is_digit(name.front())) name.insert(0, "_");
    if (is_anml_keyword(name)) name += '_';
    return name;
}

// The result is a reference to the argument, so a caller that passes a temporary must copy the
// result within the same expression.
const std::string& checked_name(const std::string& text, const char* what) {
    const std::string fault = name_fault(text);
    if (fault.empty()) return text;
    InvalidParameterError error("The ");
    error.stream() << what << " name '";
    for (char c : text) error.stream() << shown(c);
    error.stream() << "' is refused: " << fault;
    throw error;
}

std::vector<std::string> checked_path(std::vector<std::string> path) {
    // The first bad entry raises, and an empty path passes.
    for (const std::string& entry : path) checked_name(entry, "scope path");
    return path;
}

}  // namespace velko::model
