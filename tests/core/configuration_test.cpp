/*
 * Exercises an option registry through typed setters and getters, through references held while
 * the registry grows, and through command line parsing. The fixture registers its options before a
 * test body runs, so no test sees values left by another. Words given to the parse helper end up
 * in the same tables the getters read, and its captured standard output is kept for checks on the
 * help text. Failures of direct access are compared by exact exception text, failures of parsing
 * by return code.
 */
#include "core/configuration.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/error.h"

namespace velko {
namespace {

// Passes only if f throws InvalidParameterError with exactly this text, so for "weight" it must
// read "InvalidParameterError: Undefined option weight". An exception of an unrelated type is not
// caught here and leaves the helper.
void expect_undefined(const std::function<void()>& f, const std::string& name) {
    try {
        f();
        // This failure is non-fatal by default, so a loop over many cases goes on and reports the
        // others too.
        ADD_FAILURE() << "nothing raised for " << name;
    } catch (const InvalidParameterError& e) {
        EXPECT_EQ(std::string(e.what()), "InvalidParameterError: Undefined option " + name);
    }
}

// One option of each kind, with and without short letters and groups.
class ConfigurationTest : public ::testing::Test {
protected:
    void SetUp() override {
        config_.add_boolean_option("flag", "A flag.", "generic", 'f');
        config_.add_integer_option("count", "A count.", "solve", -3, 'n');
        config_.add_float_option("weight", "A weight.", "solve", 0.5, 0);
        config_.add_string_option("mode", "A mode.", "solve", "fast", {"fast", "slow"}, 'm');
        config_.add_string_option("name", "A name.", "transform", "", {}, 0);
        config_.add_vector_string_option("list", "A list.", "generic", {"a"}, {"a", "b", "c"}, 'L');
    }

    // Parses the words as a command line; argv[0] is the program name.
    int parse(std::vector<std::string> words, std::vector<std::string>& files) {
        // The insertion has to come before any pointer is taken, because it moves the strings. The
        // vector was passed by value, so the caller's words stay as they were.
        words.insert(words.begin(), "velko");
        std::vector<char*> argv;
        // The pointers lead into the strings of `words`, which therefore must not change or go
        // away until parsing has returned.
        for (std::string& w : words) argv.push_back(w.data());
        // GoogleTest allows one active capture per stream, so both captures must be closed again
        // before the next parse starts.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int result = config_.parse_from_command_line(static_cast<int>(argv.size()), argv.data(), files);
        printed_ = testing::internal::GetCapturedStdout();
        // The text is dropped, yet the call is needed to end the capture of standard error.
        testing::internal::GetCapturedStderr();
        return result;
    }

    Configuration config_;
    // Standard output of the latest parse; the next parse overwrites it.
    std::string printed_;
};

TEST(VersionTest, Banner) { EXPECT_STREQ(velko_version_string(), "Velko v0.0.1"); }

TEST_F(ConfigurationTest, RegistryOwnOptionsAndDefaults) {
    // Nothing is added to this registry, so "version" and "function" must come from the registry
    // itself. Being const, it also shows that these getters need no write access.
    const Configuration fresh;
    EXPECT_FALSE(fresh.get_boolean_value("version"));
    EXPECT_EQ(fresh.get_string_value("function"), "");

    EXPECT_FALSE(config_.get_boolean_value("flag"));
    EXPECT_EQ(config_.get_integer_value("count"), -3);
    // 0.5 has an exact binary form, so plain equality is enough and no tolerance is needed.
    EXPECT_EQ(config_.get_float_value("weight"), 0.5);
    EXPECT_EQ(config_.get_string_value("mode"), "fast");
    EXPECT_EQ(config_.get_string_value("name"), "");
    EXPECT_EQ(config_.get_vector_string_value("list"), std::vector<std::string>{"a"});
}

TEST_F(ConfigurationTest, SetValueReachesTheTableOfItsValueKind) {
    config_.set_value("flag", true);
    config_.set_value("count", 7L);
    config_.set_value("count", 9);  // an int is an integer option, not a boolean one
    config_.set_value("weight", 2.25);
    config_.set_value("mode", "anything at all");  // a literal is a string, and allowed values are not checked
    config_.set_value("name", std::string("n"));
    config_.set_value("list", std::vector<std::string>{"z", "y"});

    EXPECT_TRUE(config_.get_boolean_value("flag"));
    EXPECT_EQ(config_.get_integer_value("count"), 9);
    EXPECT_EQ(config_.get_float_value("weight"), 2.25);
    EXPECT_EQ(config_.get_string_value("mode"), "anything at all");
    EXPECT_EQ(config_.get_string_value("name"), "n");
    EXPECT_EQ(config_.get_vector_string_value("list"), (std::vector<std::string>{"z", "y"}));

    // The other kinds' tables stay untouched by an overload that misses.
    expect_undefined([&] { config_.set_value("flag", "text"); }, "flag");
    // The int argument leads to the integer options, where "mode" is not registered, so the call
    // fails even though a string option has that name.
    expect_undefined([&] { config_.set_value("mode", 5); }, "mode");
    EXPECT_TRUE(config_.get_boolean_value("flag"));
    EXPECT_EQ(config_.get_string_value("mode"), "anything at all");
}

// A name counts only within its own kind: "count" cannot be read as a float although an integer
// would convert. Names are case-sensitive, and an empty or unknown name gives the same error as
// one of the wrong kind.
TEST_F(ConfigurationTest, NamesOutsideTheKindsTableAreUndefined) {
    const std::vector<std::pair<std::string, std::function<void()>>> cases = {
        {"weight", [&] { config_.set_value("weight", true); }},
        {"weight", [&] { static_cast<void>(config_.get_integer_value("weight")); }},
        {"Weight", [&] { static_cast<void>(config_.get_float_value("Weight")); }},
        {"mode", [&] { static_cast<void>(config_.get_boolean_value("mode")); }},
        {"count", [&] { static_cast<void>(config_.get_float_value("count")); }},
        {"count", [&] { config_.set_value("count", 1.0); }},
        {"flag", [&] { static_cast<void>(config_.get_string_value("flag")); }},
        {"list", [&] { static_cast<void>(config_.get_string_value("list")); }},
        {"name", [&] { config_.set_value("name", std::vector<std::string>{}); }},
        {"version", [&] { static_cast<void>(config_.get_string_value("version")); }},
        {"missing", [&] { config_.set_value("missing", 3L); }},
        {"", [&] { static_cast<void>(config_.get_boolean_value("")); }},
    };
    for (const auto& [name, call] : cases) expect_undefined(call, name);
}

TEST_F(ConfigurationTest, ReturnedReferencesShowLaterChanges) {
    // Both references are taken before the tables grow. If growth relocated the entries, the
    // checks at the end would read through dangling references.
    const std::vector<std::string>& list = config_.get_vector_string_value("list");
    const std::string& mode = config_.get_string_value("mode");
    // Growing the tables must not move existing entries.
    for (int i = 0; i < 200; ++i) {
        // Two hundred additions per kind would force a contiguous vector to reallocate several
        // times, which makes moved entries likely to show.
        config_.add_vector_string_option("extra-list-" + std::to_string(i), "", "generic", {}, {}, 0);
        config_.add_string_option("extra-string-" + std::to_string(i), "", "generic", "", {}, 0);
    }
    config_.set_value("list", std::vector<std::string>{"b", "c"});
    config_.set_value("mode", "slow");
    EXPECT_EQ(list, (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(mode, "slow");
    config_.set_value("list", list);  // assigning the stored list to itself keeps it
    EXPECT_EQ(config_.get_vector_string_value("list"), (std::vector<std::string>{"b", "c"}));
}

TEST_F(ConfigurationTest, CommandLineFillsTheSameTables) {
    std::vector<std::string> files;
    // Mixes a bare flag, values given as a separate word and after "=", and a list that takes "b"
    // and "c" and stops at "--version". The words after "--" become files. A failed parse ends the
    // test here, since the checks below would then mean little.
    ASSERT_EQ(parse({"solve", "-f", "--count", "12", "--weight=0.25", "-m", "slow", "--list", "b", "c", "--version",
                     "--", "p.anml", "q.anml"},
                    files),
              0);
    // The first free word is stored as the string option "function" and does not appear among the
    // files.
    EXPECT_EQ(config_.get_string_value("function"), "solve");
    EXPECT_TRUE(config_.get_boolean_value("flag"));
    EXPECT_TRUE(config_.get_boolean_value("version"));
    EXPECT_EQ(config_.get_integer_value("count"), 12);
    EXPECT_EQ(config_.get_float_value("weight"), 0.25);
    EXPECT_EQ(config_.get_string_value("mode"), "slow");
    EXPECT_EQ(config_.get_vector_string_value("list"), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(files, (std::vector<std::string>{"p.anml", "q.anml"}));

    // A second parse binds the new list of files.
    std::vector<std::string> more;
    // The same registry is parsed again, this time with an option ahead of the function word. Its
    // file must land in `more`.
    EXPECT_EQ(parse({"-n", "4", "validate", "r.anml"}, more), 0);
    EXPECT_EQ(more, std::vector<std::string>{"r.anml"});
    EXPECT_EQ(config_.get_integer_value("count"), 4);
}

// Return codes tell three outcomes apart: 0 for success, 1 after printing help, and some other
// value for bad input.
TEST_F(ConfigurationTest, CommandLineErrors) {
    std::vector<std::string> files;
    EXPECT_EQ(parse({"--help"}, files), 1);
    EXPECT_NE(printed_.find("A weight."), std::string::npos);
    EXPECT_NE(printed_.find("solve options"), std::string::npos);

    // In order: a string outside its allowed values, a list element outside them, an unknown
    // function word, text where an integer belongs, and an unregistered option. Unlike set_value,
    // the command line does check allowed values.
    const std::vector<std::vector<std::string>> bad = {
        {"--mode", "medium"}, {"--list", "d"}, {"dance"}, {"--count", "many"}, {"--no-such-option"}};
    for (const auto& words : bad) {
        SCOPED_TRACE(words.front());
        // The words are parsed once for each expectation, so a rejected line must be rejected
        // again on the same registry.
        EXPECT_NE(parse(words, files), 0);
        EXPECT_NE(parse(words, files), 1);
    }
}

}  // namespace
}  // namespace velko
