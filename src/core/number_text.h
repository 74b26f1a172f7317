// Exact text forms of numbers for readers that take decimals only: the
// writers of problem texts use them so that what they write reads back as
// the very value.
#pragma once

#include <optional>
#include <string>

#include "core/numbers.h"

namespace velko {

// The exact decimal text of v ("3", "2.5", "-0.125"), which
// rational_from_string reads back as v; nothing when v has no finite
// decimal expansion (a denominator with a prime factor other than 2 and 5).
std::optional<std::string> finite_decimal(const rational& v);

}  // namespace velko
