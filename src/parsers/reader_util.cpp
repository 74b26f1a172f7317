#include "parsers/reader_util.h"

#include <string>

namespace velko {

namespace {

std::string_view strip_leading_zeros(std::string_view digits) {
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string_view::npos) return digits.empty() ? digits : digits.substr(digits.size() - 1);
    return digits.substr(first);
}

}  // namespace

integer decimal_integer(std::string_view digits) { return integer(std::string(strip_leading_zeros(digits))); }

rational decimal_rational(std::string_view text) {
    const std::size_t slash = text.find('/');
    if (slash != std::string_view::npos) {
        // Both parts without leading zeros, so that the fraction is read in
        // decimal; a zero denominator is left to the number type to refuse.
        const std::string fraction = std::string(strip_leading_zeros(text.substr(0, slash))) + "/" +
                                     std::string(strip_leading_zeros(text.substr(slash + 1)));
        return rational_from_string(fraction);
    }
    if (text.find('.') != std::string_view::npos) return rational_from_string(std::string(text));
    return rational(decimal_integer(text));
}

}  // namespace velko
