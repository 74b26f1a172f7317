// Exact text forms of numbers for readers that take decimals only: the
// writers of problem texts use them so that what they write reads back as
// the very value; and the one reading of a time as plan text writes it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/numbers.h"

namespace velko {

// The exact decimal text of v ("3", "2.5", "-0.125"), which
// rational_from_string reads back as v; nothing when v has no finite
// decimal expansion (a denominator with a prime factor other than 2 and 5).
std::optional<std::string> finite_decimal(const rational& v);

// A time, a duration or a delay as plan text writes it: decimal digits,
// optionally followed by "." and digits (2.098) or "/" and digits (1/3),
// read in decimal ("010" is 10), without sign, blank or exponent. The plan
// reader, the C interface's step makers and the option plan-epsilon read
// their numbers with it, so each takes what the others take.
struct TimeText {
    enum class Fault { none, not_a_number, minus_sign, negative, zero_denominator };
    // Set exactly when `fault` is none.
    std::optional<rational> value;
    Fault fault = Fault::none;
    // Why the text is refused, naming it as `what` and the text: "The start
    // time -1 is negative", "... -0 has a minus sign", "... 1/0 has a zero
    // denominator", "... '0x10' is not a number written as digits,
    // optionally followed by '.' or '/' and digits" ("... is not a number"
    // for an empty text). Empty when the text is read.
    std::string refusal;
};
TimeText read_time_text(std::string_view text, std::string_view what);

}  // namespace velko
