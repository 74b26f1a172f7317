// Helpers shared by the readers of problem and plan text.
#pragma once

#include <string>
#include <string_view>

#include "core/numbers.h"

namespace velko {

// Numerals in problem and plan text are decimal: leading zeros have no
// effect ("010" is 10), whatever the number type makes of a leading 0.
// `digits` is one or more decimal digits.
integer decimal_integer(std::string_view digits);

// Digits, optionally followed by "." and digits (an exact decimal) or "/"
// and digits (a fraction), read in decimal. A zero denominator raises the
// number type's own error.
rational decimal_rational(std::string_view text);

}  // namespace velko
