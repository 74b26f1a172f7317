/*
 * Keeps typed option values by name and lets a CLI11 parser write into the same storage. Adding an
 * option puts its default in the table of its kind, then hands the parser a reference to that
 * entry. The getters and setters search the tables without going through the parser, so they see
 * parsed values and values set in code alike. An option has to be added before it can be read, set
 * or parsed.
 */
#include "core/configuration.h"

#include <CLI/CLI.hpp>

#include <iostream>

#include "core/error.h"

namespace velko {

const char* velko_version_string() { return "Velko v0.0.1"; }

namespace {

// CLI11 takes the names of an option as one comma-separated text: "version" with 'v' gives
// "-v,--version", and with a short letter of 0 just "--version".
std::string parser_name(const std::string& name, char short_name) {
    std::string result;
    if (short_name != 0) {
        result += '-';
        result += short_name;
        result += ',';
    }
    return result + "--" + name;
}

// Groups are headings in the help text: "search" becomes "search options", while "generic" stays
// under the parser's default heading.
void place_in_group(CLI::Option* option, const std::string& group) {
    if (group != "generic") option->group(group + " options");
}

[[noreturn]] void throw_undefined(const std::string& name) { throw InvalidParameterError("Undefined option " + name); }

// Uses find rather than operator[], so a misspelt name throws instead of creating an entry. As a
// template it serves both sides: a const table yields a const reference for the getters, a mutable
// one a reference the setters assign through.
template <typename Table>
auto& lookup(Table& table, const std::string& name) {
    auto it = table.find(name);
    if (it == table.end()) throw_undefined(name);
    return it->second;
}

}  // namespace

Configuration::Configuration() : app_(std::make_unique<CLI::App>("", "")) {
    add_boolean_option("version", "Print version", "generic", 'v');
    // A positional option: no dashes in its parser name.
    string_table_["function"] = "";
    app_->add_option("function", string_table_["function"], "Indicates the action to perform.")
        ->check(CLI::IsMember(std::unordered_set<std::string>{"repl", "trace-to-plan", "validate", "transform", "solve",
                                                              "convert-to", "code-generate"}));
}

// Defined here because destroying the parser needs the complete CLI::App type, which the header
// only declares.
Configuration::~Configuration() = default;

// Every option is bound to its table entry: nodes of an unordered map never
// move, so the parser's references stay valid as the tables grow.

void Configuration::add_boolean_option(const std::string& name, const std::string& help, const std::string& group,
                                       char short_name) {
    const std::string cli_name = parser_name(name, short_name);
    bool& entry = boolean_table_[name];
    entry = false;
    place_in_group(app_->add_flag(cli_name, entry, help), group);
}

void Configuration::add_integer_option(const std::string& name, const std::string& help, const std::string& group,
                                       long default_value, char short_name) {
    const std::string cli_name = parser_name(name, short_name);
    long& entry = integer_table_[name];
    entry = default_value;
    place_in_group(app_->add_option(cli_name, entry, help), group);
}

void Configuration::add_float_option(const std::string& name, const std::string& help, const std::string& group,
                                     double default_value, char short_name) {
    const std::string cli_name = parser_name(name, short_name);
    double& entry = float_table_[name];
    entry = default_value;
    place_in_group(app_->add_option(cli_name, entry, help), group);
}

void Configuration::add_string_option(const std::string& name, const std::string& help, const std::string& group,
                                      const std::string& default_value,
                                      const std::unordered_set<std::string>& allowed, char short_name) {
    const std::string cli_name = parser_name(name, short_name);
    std::string& entry = string_table_[name];
    entry = default_value;
    CLI::Option* option = app_->add_option(cli_name, entry, help);
    place_in_group(option, group);
    // An empty set means that any text is accepted. The check runs on command-line text only, not
    // on the default or on set_value.
    if (!allowed.empty()) option->check(CLI::IsMember(allowed));
}

void Configuration::add_vector_string_option(const std::string& name, const std::string& help,
                                             const std::string& group, const std::vector<std::string>& default_value,
                                             const std::unordered_set<std::string>& allowed, char short_name) {
    const std::string cli_name = parser_name(name, short_name);
    std::vector<std::string>& entry = list_table_[name];
    entry = default_value;
    CLI::Option* option = app_->add_option(cli_name, entry, help);
    place_in_group(option, group);
    // The check applies to each element of the list, not to the list as a whole.
    if (!allowed.empty()) option->check(CLI::IsMember(allowed));
}

bool Configuration::get_boolean_value(const std::string& name) const { return lookup(boolean_table_, name); }
long Configuration::get_integer_value(const std::string& name) const { return lookup(integer_table_, name); }
double Configuration::get_float_value(const std::string& name) const { return lookup(float_table_, name); }
// The reference points into the table, so a later set_value or parse shows through it; copy the
// string to keep the old value.
const std::string& Configuration::get_string_value(const std::string& name) const {
    return lookup(string_table_, name);
}
const std::vector<std::string>& Configuration::get_vector_string_value(const std::string& name) const {
    return lookup(list_table_, name);
}

// The argument's type picks the table: passing 2.0 for an integer option throws, since the name is
// not in the float table.
void Configuration::set_value(const std::string& name, bool value) { lookup(boolean_table_, name) = value; }
void Configuration::set_value(const std::string& name, long value) { lookup(integer_table_, name) = value; }
void Configuration::set_value(const std::string& name, double value) { lookup(float_table_, name) = value; }
void Configuration::set_value(const std::string& name, const std::string& value) {
    lookup(string_table_, name) = value;
}
void Configuration::set_value(const std::string& name, const std::vector<std::string>& value) {
    std::vector<std::string>& entry = lookup(list_table_, name);
    // The value may be the very list that get_vector_string_value returned, in which case there is
    // nothing to copy.
    if (&entry != &value) entry = value;
}

// Returns 0 when parsing succeeded, 1 after a help request and otherwise the parser's exit code.
// Options missing from argv keep their current values. The parser keeps a reference to the files
// list, so the list must live through the parse.
int Configuration::parse_from_command_line(int argc, char** argv, std::vector<std::string>& files) {
    // A second parse must bind the caller's new list, and the parser refuses
    // a name added twice.
    if (CLI::Option* previous = app_->get_option_no_throw("input-files")) app_->remove_option(previous);
    // Positional too, and added after "function", so it takes what that one leaves: "solve a b"
    // sets function to "solve" and files to a and b.
    app_->add_option("input-files", files, "The list of input files.");
    try {
        app_->parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // CallForHelp derives from ParseError, so it has to be caught first. The result is 1,
        // where the parser's own exit would give 0, so the caller can tell help from a completed
        // parse.
        std::cout << app_->help();
        return 1;
    } catch (const CLI::ParseError& e) {
        std::cout << app_->help();
        // Prints the error's message and returns the exit code that belongs to its kind.
        return app_->exit(e);
    }
    return 0;
}

}  // namespace velko
