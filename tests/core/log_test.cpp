/*
 * Tests the process-wide log and the warning list that feeds it. A Log object frames one line
 * while the message itself goes through the static stream, and VELKO_LOG adds a level check in
 * front. Tests aim the log at a local string stream and match the result against a pattern,
 * because the time in the prefix varies. The last tests check that warnings are stored whether or
 * not they are printed.
 */
#include "core/log.h"

#include <gtest/gtest.h>

#include <ctime>
#include <iostream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/warning_manager.h"

namespace velko {
namespace {

// The log level and stream are process-wide; every test puts them back.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_level_ = Log::reporting_level_;
        saved_stream_ = Log::stream_;
    }
    // Runs after the test body, when a local string stream given to log_to is already destroyed.
    // Restoring the pointer keeps later logging from writing to it.
    void TearDown() override {
        Log::reporting_level_ = saved_level_;
        Log::stream_ = saved_stream_;
    }
    // Only the address is kept, so `os` must outlive any logging done through it.
    void log_to(std::ostream& os, int level) {
        Log::stream_ = &os;
        Log::reporting_level_ = level;
    }

private:
    int saved_level_ = 0;
    std::ostream* saved_stream_ = nullptr;
};

// Splits at newlines and drops them. A closing newline adds no empty entry: "a\nb\n" gives two
// lines, and empty text gives none.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Matches a prefix such as "- 2024/03/05 09:03:07 ". The year takes one or more digits because it
// is not padded, while the other fields take exactly two.
const char* const kLinePrefix = R"(- \d+/\d\d/\d\d \d\d:\d\d:\d\d )";

TEST_F(LogTest, LevelNames) {
    const std::vector<std::pair<LogLevel, std::string>> cases = {
        {LogLevel::NONE, "NONE"}, {LogLevel::ERROR, "ERROR"}, {LogLevel::WARNING, "WARNING"},
        {LogLevel::INFO, "INFO"}, {LogLevel::DEBUG, "DEBUG"}, {LogLevel::TRACE, "TRACE"},
    };
    for (const auto& [level, name] : cases) EXPECT_EQ(Log::to_string(level), name);
}

TEST_F(LogTest, DateAndTimeArePaddedButTheYearIsNot) {
    struct Case {
        int year, month, day, hour, minute, second;
        std::string text;
    };
    const std::vector<Case> cases = {
        {2024, 3, 5, 9, 3, 7, "2024/03/05 09:03:07"},
        {2025, 1, 1, 0, 1, 0, "2025/01/01 00:01:00"},
        {1999, 12, 31, 23, 59, 59, "1999/12/31 23:59:59"},
        {987, 10, 10, 10, 10, 10, "987/10/10 10:10:10"},
    };
    for (const Case& c : cases) {
        std::tm t{};
        // std::tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2,
        // and the year 987 as -913.
        t.tm_year = c.year - 1900;
        t.tm_mon = c.month - 1;
        t.tm_mday = c.day;
        t.tm_hour = c.hour;
        t.tm_min = c.minute;
        t.tm_sec = c.second;
        std::ostringstream os;
        write_log_time(os, t);
        EXPECT_EQ(os.str(), c.text);
    }
}

TEST_F(LogTest, OneObjectWritesOneCompleteLine) {
    std::ostringstream os;
    log_to(os, 5);
    {
        // The inner block sets the moment of destruction, which is what completes the line. The
        // message is written to the static stream and not through `line`.
        Log line(LogLevel::INFO);
        Log::stream() << "depth " << 3;
        // The line ends only when the object goes.
        EXPECT_EQ(os.str().find('\n'), std::string::npos);
    }
    // regex_match must cover the whole text, so a second line or a missing newline would fail.
    EXPECT_TRUE(std::regex_match(os.str(), std::regex(std::string(kLinePrefix) + "INFO: depth 3\n")));
}

TEST_F(LogTest, MacroSkipsTheMessageBelowTheLevel) {
    std::ostringstream os;
    // Level 3 is INFO, which lets INFO through and stops DEBUG.
    log_to(os, 3);
    int evaluated = 0;
    // Counts how often the message expression runs. It returns the new count, so the first
    // evaluation prints 1.
    auto message = [&] { return ++evaluated; };
    VELKO_LOG(DEBUG) << message();
    EXPECT_EQ(evaluated, 0);
    EXPECT_EQ(os.str(), "");
    VELKO_LOG(INFO) << "value " << message();
    EXPECT_EQ(evaluated, 1);
    EXPECT_TRUE(std::regex_match(os.str(), std::regex(std::string(kLinePrefix) + "INFO: value 1\n")));
}

TEST_F(LogTest, LineWithoutStreamWritesNothingAndDoesNotCrash) {
    Log::stream_ = nullptr;
    Log::reporting_level_ = 5;
    {
        Log line(LogLevel::TRACE);
        Log::stream() << "into the void " << 1.5;
    }
    VELKO_LOG(INFO) << "also nothing";
    // The discarding stream stays usable for later lines.
    EXPECT_TRUE(Log::stream().good());
}

TEST_F(LogTest, SetReportingLevelClampsAndSendsToStandardError) {
    const std::vector<std::pair<int, int>> cases = {{-3, 0}, {0, 0}, {1, 1}, {3, 3}, {5, 5}, {9, 5}};
    for (const auto& [given, kept] : cases) {
        // Cleared for each case; otherwise the pointer left by the case before could satisfy the
        // stream check.
        Log::stream_ = nullptr;
        // Values are held within 0 to 5, so -3 becomes 0 and 9 becomes 5.
        Log::set_reporting_level(given);
        EXPECT_EQ(Log::reporting_level_, kept) << given;
        EXPECT_EQ(Log::stream_, &std::cerr);
    }
}

TEST_F(LogTest, WarningsAreKeptAtEveryLevelAndLoggedFromWarningUp) {
    for (int level = 0; level <= 5; ++level) {
        SCOPED_TRACE(level);
        std::ostringstream os;
        log_to(os, level);
        // A fresh manager per level, since the expected list holds only the three warnings of this
        // round.
        WarningManager warnings;
        warnings.warn("bounds differ");
        warnings.warn("bounds differ");
        warnings.warn("unsupported annotation");
        // Order and duplicates are preserved: a repeated warning is stored again, not merged.
        EXPECT_EQ(warnings.get_warnings(),
                  (std::vector<std::string>{"bounds differ", "bounds differ", "unsupported annotation"}));
        const std::vector<std::string> lines = lines_of(os.str());
        // Levels 0 and 1 are NONE and ERROR, both below WARNING, so nothing may be printed there.
        if (level < 2) {
            EXPECT_TRUE(lines.empty());
        } else {
            // Must stop the test on a mismatch because lines[2] is read next.
            ASSERT_EQ(lines.size(), 3u);
            // The pattern has no newline because lines_of removed it.
            EXPECT_TRUE(std::regex_match(lines[2], std::regex(std::string(kLinePrefix) +
                                                              "WARNING: unsupported annotation")));
        }
    }
}

TEST_F(LogTest, WarningsBeforeAnyStreamIsSetAreOnlyKept) {
    Log::stream_ = nullptr;
    Log::reporting_level_ = 1;
    WarningManager warnings;
    EXPECT_TRUE(warnings.get_warnings().empty());
    warnings.warn("kept");
    ASSERT_EQ(warnings.get_warnings().size(), 1u);
    // at() checks its index, so reading one past the single entry throws.
    EXPECT_THROW(static_cast<void>(warnings.get_warnings().at(1)), std::out_of_range);
}

}  // namespace
}  // namespace velko
