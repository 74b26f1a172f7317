// The registry of named options of one environment. Values live in one table
// per kind, keyed by name; every option is also registered with a
// command-line parser bound to its table entry, so a front end could fill
// the same tables. The parser is kept behind a pointer so that its heavy
// header stays out of this one.
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace CLI {
class App;
}

namespace velko {

const char* velko_version_string();

class Configuration {
public:
    Configuration();
    ~Configuration();
    Configuration(const Configuration&) = delete;
    Configuration& operator=(const Configuration&) = delete;

    // A short letter of 0 means none.
    void add_boolean_option(const std::string& name, const std::string& help, const std::string& group,
                            char short_name);
    void add_integer_option(const std::string& name, const std::string& help, const std::string& group,
                            long default_value, char short_name);
    void add_float_option(const std::string& name, const std::string& help, const std::string& group,
                          double default_value, char short_name);
    void add_string_option(const std::string& name, const std::string& help, const std::string& group,
                           const std::string& default_value, const std::unordered_set<std::string>& allowed,
                           char short_name);
    void add_vector_string_option(const std::string& name, const std::string& help, const std::string& group,
                                  const std::vector<std::string>& default_value,
                                  const std::unordered_set<std::string>& allowed, char short_name);

    // Each reads its own kind's table only; an unknown name raises
    // InvalidParameterError "Undefined option <name>".
    bool get_boolean_value(const std::string& name) const;
    long get_integer_value(const std::string& name) const;
    double get_float_value(const std::string& name) const;
    const std::string& get_string_value(const std::string& name) const;
    const std::vector<std::string>& get_vector_string_value(const std::string& name) const;

    void set_value(const std::string& name, bool value);
    void set_value(const std::string& name, long value);
    void set_value(const std::string& name, double value);
    void set_value(const std::string& name, const std::string& value);
    void set_value(const std::string& name, const std::vector<std::string>& value);
    // A string literal must reach the string table, not the boolean one.
    void set_value(const std::string& name, const char* value) { set_value(name, std::string(value)); }
    // Any other integral value (int, unsigned, ...) is an integer option.
    template <typename I>
        requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, long>)
    void set_value(const std::string& name, I value) {
        set_value(name, static_cast<long>(value));
    }

    int parse_from_command_line(int argc, char** argv, std::vector<std::string>& files);

private:
    std::unique_ptr<CLI::App> app_;
    std::unordered_map<std::string, bool> boolean_table_;
    std::unordered_map<std::string, long> integer_table_;
    std::unordered_map<std::string, double> float_table_;
    std::unordered_map<std::string, std::string> string_table_;
    std::unordered_map<std::string, std::vector<std::string>> list_table_;
};

}  // namespace velko
