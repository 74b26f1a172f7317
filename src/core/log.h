// Process-wide log lines. One Log object is one line: the prefix is written
// when it is built, the caller streams the message to Log::stream(), and the
// newline and flush come when it is destroyed.
//
// Callers test the level first and build the line only when it is enabled:
//     if (Log::enabled(LogLevel::INFO)) { Log l(LogLevel::INFO); Log::stream() << ...; }
// or, shorter, VELKO_LOG(INFO) << ...;
#pragma once

#include <ctime>
#include <ostream>
#include <string>

namespace velko {

enum class LogLevel : int { NONE = 0, ERROR = 1, WARNING = 2, INFO = 3, DEBUG = 4, TRACE = 5 };

class Log {
public:
    explicit Log(LogLevel level);
    virtual ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    static const std::string& to_string(LogLevel level);

    // Sets the level clamped to 0..5 and sends the log to standard error.
    static void set_reporting_level(int level);

    static bool enabled(LogLevel level) { return reporting_level_ >= static_cast<int>(level); }

    // The stream a line's message is written to. While no stream is set,
    // it is a stream that discards everything.
    static std::ostream& stream();

    static int reporting_level_;
    static std::ostream* stream_;

private:
    LogLevel level_;
};

// Writes the current local date and time as year/mm/dd hh:mm:ss.
struct print_time {};
std::ostream& operator<<(std::ostream& os, const print_time&);

// The date and time part of a line prefix for a given broken-down time;
// print_time writes it for the current local time.
std::ostream& write_log_time(std::ostream& os, const std::tm& t);

}  // namespace velko

#define VELKO_LOG(LEVEL)                                                           \
    if (!::velko::Log::enabled(::velko::LogLevel::LEVEL)) {                       \
    } else                                                                         \
        for (::velko::Log velko_log_line_(::velko::LogLevel::LEVEL), *velko_log_once_ = &velko_log_line_; \
             velko_log_once_ != nullptr; velko_log_once_ = nullptr)                \
            ::velko::Log::stream()
