/*
 * Tests read_time_text, which turns text into an exact rational or explains why it cannot.
 * Accepted texts are checked for value, fault and an empty refusal together. Refused ones must
 * have no value, the right fault and the exact sentence, which opens with the subject the caller
 * passed in.
 */
#include "core/number_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velko {
namespace {

// Builds expected values. Its arguments are long, so the thirty-digit case goes through integer's
// text constructor instead.
rational q(long n, long d = 1) { return rational(integer(n), integer(d)); }

// One reading of times for plan text, step makers and options: decimal
// digits, optionally "." or "/" and digits, nothing else.
TEST(TimeText, ReadsWhatPlanTextWrites) {
    // Leading zeros do not change the base: "010" is ten and "010/04" is 10/4, or 5/2. Decimals
    // become exact fractions, so "2.098" is 2098/1000, reduced to 1049/500.
    const std::vector<std::pair<std::string, rational>> read = {
        {"0", q(0)},          {"3", q(3)},           {"010", q(10)},      {"2.098", q(1049, 500)},
        {"0.50", q(1, 2)},    {"007.50", q(15, 2)},  {"1/3", q(1, 3)},    {"4/2", q(2)},
        {"010/04", q(5, 2)},  {"0/5", q(0)},         {"0.00001", q(1, 100000)},
        {"123456789012345678901234567890", rational(integer("123456789012345678901234567890"))},
    };
    for (const auto& [text, value] : read) {
        SCOPED_TRACE(text);
        const TimeText t = read_time_text(text, "The start time");
        // Stops here on a refusal and prints it, because the next line dereferences the optional.
        ASSERT_TRUE(t.value.has_value()) << t.refusal;
        EXPECT_EQ(*t.value, value);
        EXPECT_EQ(t.fault, TimeText::Fault::none);
        EXPECT_EQ(t.refusal, "");
    }
}

TEST(TimeText, NamesWhyATextIsNoTime) {
    // Shared ending of the refusals that quote the text. The empty text has a shorter sentence
    // without it, and the other faults name the text unquoted.
    const std::string form = " is not a number written as digits, optionally followed by '.' or '/' and digits";
    using Fault = TimeText::Fault;
    struct Case {
        std::string text;
        Fault fault;
        std::string refusal;
    };
    // Where several faults apply, one has to win. "-1/0" counts as negative rather than as having
    // a zero denominator, while "-0/3" is zero and so is refused for its minus sign alone. A minus
    // does not excuse bad form: "--1" and "-" are not numbers at all.
    const std::vector<Case> cases = {
        {"", Fault::not_a_number, "The delay is not a number"},
        {"-1", Fault::negative, "The delay -1 is negative"},
        {"-1/2", Fault::negative, "The delay -1/2 is negative"},
        {"-0.5", Fault::negative, "The delay -0.5 is negative"},
        {"-1/0", Fault::negative, "The delay -1/0 is negative"},
        {"-0", Fault::minus_sign, "The delay -0 has a minus sign"},
        {"-0.0", Fault::minus_sign, "The delay -0.0 has a minus sign"},
        {"-0/3", Fault::minus_sign, "The delay -0/3 has a minus sign"},
        {"1/0", Fault::zero_denominator, "The delay 1/0 has a zero denominator"},
        {"0/000", Fault::zero_denominator, "The delay 0/000 has a zero denominator"},
        {"0x10", Fault::not_a_number, "The delay '0x10'" + form},
        {"3/-2", Fault::not_a_number, "The delay '3/-2'" + form},
        {"/2", Fault::not_a_number, "The delay '/2'" + form},
        {".5", Fault::not_a_number, "The delay '.5'" + form},
        {"1.", Fault::not_a_number, "The delay '1.'" + form},
        {"1e-5", Fault::not_a_number, "The delay '1e-5'" + form},
        {"+1", Fault::not_a_number, "The delay '+1'" + form},
        {"--1", Fault::not_a_number, "The delay '--1'" + form},
        {"1.5.3", Fault::not_a_number, "The delay '1.5.3'" + form},
        {"1/2/3", Fault::not_a_number, "The delay '1/2/3'" + form},
        {"1.5/2", Fault::not_a_number, "The delay '1.5/2'" + form},
        {" 1", Fault::not_a_number, "The delay ' 1'" + form},
        {"1 ", Fault::not_a_number, "The delay '1 '" + form},
        {"-", Fault::not_a_number, "The delay '-'" + form},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TimeText t = read_time_text(c.text, "The delay");
        // A refused text must leave the optional empty, so callers can test it without looking at
        // the fault.
        EXPECT_FALSE(t.value.has_value());
        EXPECT_EQ(t.fault, c.fault);
        EXPECT_EQ(t.refusal, c.refusal);
    }
}

}  // namespace
}  // namespace velko
