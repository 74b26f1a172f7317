// Names of model objects. A name is what the ANML reader reads as one: a
// letter or "_", then letters, digits and "_", and no keyword of ANML
// ("start", "type", "and", ...). The ANML text, the plan text and the plan
// reader carry such names and no others, so every model object (user type,
// object, parameter, fluent, constant, action, and the scope path entries
// of the last three) checks its name when it is made, whoever makes it:
// readers, compilers and the C interface share this one rule.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velko::model {

// The ANML reader's keywords, in sorted order.
std::span<const std::string_view> anml_keywords();
// Whether `text` is one of them.
bool is_anml_keyword(std::string_view text);

// Why `text` is not a name ("it is empty", "it starts with a digit", ...),
// or the empty text when it is one.
std::string name_fault(std::string_view text);

// `text` made a name: itself when it is one; otherwise every character a
// name cannot hold made "_", a "_" before a leading digit (or for the empty
// text), and a "_" after a keyword ("in" is "in_").
std::string as_name(std::string_view text);

// `text` itself when it is a name; otherwise raises InvalidParameterError
// "The <what> name '<text>' is refused: <why>", with the characters that
// cannot be shown as they are escaped ('\n', '\x01').
const std::string& checked_name(const std::string& text, const char* what);

// The scope path with every entry checked as the name of a user type.
std::vector<std::string> checked_path(std::vector<std::string> path);

}  // namespace velko::model
