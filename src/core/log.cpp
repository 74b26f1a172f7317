/*
 * Writes log lines to one process-wide stream; the level and the stream are static state shared by
 * all lines. Until set_reporting_level() points the stream at standard error, stream() hands out a
 * sink that drops the text. A line's constructor writes the prefix and its destructor ends the
 * line, so the message must be streamed in between.
 */
#include "core/log.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <streambuf>

namespace velko {

// At level 1 errors count as enabled from the start, yet their text is dropped while stream_ is
// null.
int Log::reporting_level_ = 1;
std::ostream* Log::stream_ = nullptr;

namespace {

// Accepts and drops every character, so a line started while no log stream
// is set costs nothing and leaves no stream in a failed state.
class DiscardingBuffer : public std::streambuf {
protected:
    // Returning eof would mark the write as failed, so not_eof() maps even an eof argument to
    // another value.
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

std::ostream& discarding_stream() {
    static DiscardingBuffer buffer;
    static std::ostream stream(&buffer);
    return stream;
}

void write_two_digits(std::ostream& os, int v) {
    if (v < 10) os << '0';
    os << v;
}

}  // namespace

std::ostream& write_log_time(std::ostream& os, const std::tm& t) {
    // tm_year counts from 1900 and tm_mon from 0: 124 and 0 give 2024/01.
    os << (t.tm_year + 1900) << '/';
    write_two_digits(os, t.tm_mon + 1);
    os << '/';
    write_two_digits(os, t.tm_mday);
    os << ' ';
    write_two_digits(os, t.tm_hour);
    os << ':';
    write_two_digits(os, t.tm_min);
    os << ':';
    write_two_digits(os, t.tm_sec);
    return os;
}

std::ostream& operator<<(std::ostream& os, const print_time&) {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    return write_log_time(os, local);
}

Log::Log(LogLevel level) : level_(level) {
    stream() << "- " << print_time() << ' ' << to_string(level_) << ": ";
}

Log::~Log() {
    if (stream_ != nullptr) *stream_ << std::endl;
}

const std::string& Log::to_string(LogLevel level) {
    static const std::array<std::string, 6> names{"NONE", "ERROR", "WARNING", "INFO", "DEBUG", "TRACE"};
    // The names must stay in the order of the enum's values; at() throws for a value outside 0..5.
    return names.at(static_cast<std::size_t>(level));
}

void Log::set_reporting_level(int level) {
    stream_ = &std::cerr;
    reporting_level_ = std::clamp(level, 0, 5);
}

std::ostream& Log::stream() { return stream_ != nullptr ? *stream_ : discarding_stream(); }

}  // namespace velko
