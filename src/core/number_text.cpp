/*
 * Reads unsigned decimal or fraction text into an exact rational, never passing through floating
 * point. read_time_text() sets a minus sign aside, has well_formed() check the rest and locate the
 * separator, refuses signed texts and zero denominators, and only then calls value_of(). The order
 * matters, because the conversion relies on digit-only parts and a nonzero denominator. A refused
 * text comes back as a fault with a message.
 */
#include "core/number_text.h"

#include <string>

namespace velko {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view text) {
    // Refusing an empty part is what rejects ".5", "5." and "1/".
    if (text.empty()) return false;
    for (char c : text) {
        if (!is_digit(c)) return false;
    }
    return true;
}

// The number type reads a leading 0 as octal: plan text is decimal.
integer decimal(std::string_view digits) {
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string_view::npos) return integer(0);
    return integer(std::string(digits.substr(first)));
}

// Digits, then optionally "." or "/" and digits; `separator` tells where
// the "." or "/" is (npos when there is none).
bool well_formed(std::string_view text, std::size_t& separator) {
    // Only the first separator is located; a second one, as in "1/2.5", stays in the tail and
    // fails the digit check.
    separator = text.find_first_of("./");
    if (separator == std::string_view::npos) return all_digits(text);
    return all_digits(text.substr(0, separator)) && all_digits(text.substr(separator + 1));
}

rational value_of(std::string_view text, std::size_t separator) {
    if (separator == std::string_view::npos) return rational(decimal(text));
    const integer whole = decimal(text.substr(0, separator));
    const std::string_view tail = text.substr(separator + 1);
    if (text[separator] == '/') return rational(whole, decimal(tail));
    // The power uses the tail's full length, leading zeros included: "2.098" becomes 2 + 98/1000.
    return rational(whole) + rational(decimal(tail), integer(10).pow(tail.size()));
}

bool zero_numerator(std::string_view text, std::size_t separator) {
    // For a fraction only the numerator counts, so "0/5" is zero despite its 5; a decimal is
    // searched whole, so "0.5" is not.
    const std::string_view digits = separator == std::string_view::npos || text[separator] == '.'
                                        ? text
                                        : text.substr(0, separator);
    return digits.find_first_of("123456789") == std::string_view::npos;
}

}  // namespace

TimeText read_time_text(std::string_view text, std::string_view what) {
    TimeText read;
    const auto refuse = [&](TimeText::Fault fault, const std::string& why) {
        read.fault = fault;
        read.refusal = std::string(what) + why;
        return read;
    };
    if (text.empty()) return refuse(TimeText::Fault::not_a_number, " is not a number");
    const bool minus = text.front() == '-';
    const std::string_view number = minus ? text.substr(1) : text;
    std::size_t separator = std::string_view::npos;
    if (!well_formed(number, separator)) {
        return refuse(TimeText::Fault::not_a_number,
                      " '" + std::string(text) +
                          "' is not a number written as digits, optionally followed by '.' or '/' and digits");
    }
    // Signed texts are settled before the denominator is looked at, so "-1/0" is reported as
    // negative.
    if (minus) {
        // "-0" is no negative number, but no time is written with a sign.
        if (zero_numerator(number, separator)) {
            return refuse(TimeText::Fault::minus_sign, " " + std::string(text) + " has a minus sign");
        }
        return refuse(TimeText::Fault::negative, " " + std::string(text) + " is negative");
    }
    // Any run of zeros counts, so "1/00" is refused, while "1.0" passes.
    if (separator != std::string_view::npos && number[separator] == '/' &&
        number.substr(separator + 1).find_first_not_of('0') == std::string_view::npos) {
        return refuse(TimeText::Fault::zero_denominator, " " + std::string(text) + " has a zero denominator");
    }
    read.value = value_of(number, separator);
    return read;
}

}  // namespace velko
