/*
 * Checks the option registry that register_environment_options fills: the defaults, the typed
 * reads, the command line and the checks made before planning. The fixture registers the options
 * on a new Configuration for every test, so values set in one test do not carry into the next.
 * Tests change options in two ways: set_value writes a value as given, while parse runs the
 * command-line parser over made-up words and keeps what it printed. The planning checks are free
 * functions that read a Configuration and throw InvalidParameterError when a value cannot be used.
 */
#include "model/environment_options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "core/configuration.h"
#include "core/error.h"

namespace velko {
namespace {

using Strings = std::vector<std::string>;
using Default = std::variant<bool, long, double, std::string, Strings>;

// The type held in value decides which typed getter must accept the name, so the literals in the
// table have to spell their type. A long is written 0L, and text is wrapped in std::string because
// a bare literal is a pointer, which also converts to bool.
struct OptionCase {
    std::string name;
    // The position of the held type in Default, from 0 for bool to 4 for Strings, doubles as the
    // kind number in the defaults test. Reordering the alternatives there means reordering the
    // readers and the switch too.
    Default value;
};

// Every option of a fresh registry, the registry's own two included, with
// the kind given by the type of its default.
const std::vector<OptionCase>& all_options() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    // The defaults test also asserts the number of rows, so adding or removing a row means
    // changing that count.
    static const std::vector<OptionCase> options = {
        {"version", false},
        {"function", std::string("")},
        {"logging-level", 0L},
        {"debug", false},
        {"pddl", false},
        {"transformer", Strings{}},
        {"showproblem", false},
        {"bounding-problem", std::string("")},
        {"disable-prune-actions", false},
        {"output", std::string("")},
        {"target", std::string("")},
        {"output-domain", std::string("")},
        {"output-problem", std::string("")},
        {"output-model", std::string("")},
        {"output-query", std::string("")},
        {"input-format", std::string("")},
        {"trace", std::string("")},
        {"output-plan", std::string("")},
        {"plan", std::string("")},
        {"problem-free", false},
        {"output-planner", std::string("./gplanner.cxx")},
        {"output-simulator", std::string("./gsimulator.cxx")},
        {"algorithm", std::string("ftp")},
        {"plan-epsilon", std::string("0.01")},
        {"rational-precision", false},
        {"time-triggered", false},
        {"mission", false},
        {"smt-max-horizon", 100L},
        {"smt-optimal", false},
        {"smt-optimization-rounds", 0L},
        {"weight", 0.5},
        {"tsimple-heuristic", std::string("hmax")},
        {"tsimple-goals-serialization", false},
        {"ftp-heuristic", Strings{"hadd"}},
        {"ftp-deordering", false},
        {"ftp-deordering-plan", false},
        {"weak-equality", false},
        {"simultaneity", false},
        {"ftp-diamond", -1L},
        {"rlftp-model", std::string("")},
        {"rlftp-gamma", 0.99},
        {"rlftp-max-plan-size", 1200L},
        {"rlftp-disable-use-fluents-as-input", false},
        {"rlftp-disable-use-actions-as-input", false},
        {"rlftp-use-is-applicable-as-input", false},
        {"rlftp-use-was-applied-as-input", false},
        {"rlftp-use-will-be-applicable-as-input", false},
        {"rlftp-disable-use-constants-as-input", false},
        {"rlftp-disable-use-goals-as-input", false},
        {"rlftp-disable-use-tn-as-input", false},
        {"rlftp-use-heuristic-as-input", false},
        {"rlftp-use-makespan-as-input", false},
        {"subgoals-reward", 1L},
        {"disable-shell", false},
        {"iw-disable-tuple-computation-in-initial-states", false},
    };
    return options;
}

// True only if the read throws InvalidParameterError with exactly the undefined-option text for
// this name. A read that returns gives false, and so does the right exception with other words.
// Exceptions of other types pass through and fail the calling test.
bool is_undefined_error(const std::function<void()>& read, const std::string& name) {
    try {
        read();
    } catch (const InvalidParameterError& e) {
        // The text from what() starts with the name of the error class, so the comparison covers
        // the class prefix, the wording and the option name together.
        return std::string(e.what()) == "InvalidParameterError: Undefined option " + name;
    }
    return false;
}

class EnvironmentOptionsTest : public ::testing::Test {
protected:
    // GoogleTest calls this before each test body, on a fixture object made for that test alone.
    void SetUp() override { register_environment_options(config_); }

    // Runs words as if typed after the program name and returns the parser's own result, which
    // these tests expect to be 0 on success and 1 for --help. The vector is taken by value because
    // the program name is inserted into it and the parser gets writable pointers into its strings.
    int parse(std::vector<std::string> words) {
        words.insert(words.begin(), "velko");
        std::vector<char*> argv;
        // The pointers refer to the buffers inside words, so this must come after the insert
        // above, which can move the strings. words must also stay unchanged until the parser
        // returns.
        for (std::string& w : words) argv.push_back(w.data());
        std::vector<std::string> files;
        // Capturing keeps help and error text out of the test log. GoogleTest allows one open
        // capture per stream, so both have to be ended before the next call of parse.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // The count includes the program name, so parsing {"--help"} passes 2. The files vector is
        // needed for the call, and its content is dropped.
        const int result = config_.parse_from_command_line(static_cast<int>(argv.size()), argv.data(), files);
        printed_ = testing::internal::GetCapturedStdout();
        // Fetched only to end the capture; the error text is thrown away, so a failing parse shows
        // just what went to standard output.
        testing::internal::GetCapturedStderr();
        return result;
    }

    // Lives for one test. Several parse calls within a test work on this same registry, so values
    // from an earlier call are still there for a later one.
    Configuration config_;
    // Standard output of the latest parse call; the next call overwrites it.
    std::string printed_;
};

// An option can be read only through the getter for its own kind. The other four must answer as if
// the name did not exist, so asking for a wrong kind and asking for an unknown name give the same
// error.
TEST_F(EnvironmentOptionsTest, EveryOptionHasItsDefaultUnderItsKindOnly) {
    ASSERT_EQ(all_options().size(), 55u);
    for (const OptionCase& option : all_options()) {
        SCOPED_TRACE(option.name);
        const std::string& n = option.name;
        // The order must follow the alternatives of Default, because the index of the held type
        // picks the one reader that may succeed. Results are discarded, since here it matters only
        // whether the read throws.
        const std::vector<std::function<void()>> readers = {
            [&] { static_cast<void>(config_.get_boolean_value(n)); },
            [&] { static_cast<void>(config_.get_integer_value(n)); },
            [&] { static_cast<void>(config_.get_float_value(n)); },
            [&] { static_cast<void>(config_.get_string_value(n)); },
            [&] { static_cast<void>(config_.get_vector_string_value(n)); },
        };
        // For weight the default 0.5 is a double, so kind is 2. Readers 0, 1, 3 and 4 must then
        // throw, and the switch below compares the value through get_float_value.
        const std::size_t kind = option.value.index();
        for (std::size_t other = 0; other < readers.size(); ++other) {
            if (other != kind) {
                EXPECT_TRUE(is_undefined_error(readers[other], n)) << "kind " << other;
            }
        }
        // The default branch stands for index 4, the string lists. Floating-point defaults are
        // compared with plain equality, so the registered number must be the very same double as
        // in the table.
        switch (kind) {
            case 0: EXPECT_EQ(config_.get_boolean_value(n), std::get<bool>(option.value)); break;
            case 1: EXPECT_EQ(config_.get_integer_value(n), std::get<long>(option.value)); break;
            case 2: EXPECT_EQ(config_.get_float_value(n), std::get<double>(option.value)); break;
            case 3: EXPECT_EQ(config_.get_string_value(n), std::get<std::string>(option.value)); break;
            default: EXPECT_EQ(config_.get_vector_string_value(n), std::get<Strings>(option.value)); break;
        }
    }
}

// set_value does not test a value against the allowed ones, and it writes into the storage that
// the getters refer to. Code that keeps a reference from a getter therefore sees later changes.
TEST_F(EnvironmentOptionsTest, SettingIsUncheckedAndSeenThroughEarlierReferences) {
    // Both references are taken before anything is set. Were the getters to return copies, these
    // would stay bound to the old values "hadd" and "0.01", and the comparisons below would fail.
    const Strings& heuristics = config_.get_vector_string_value("ftp-heuristic");
    const std::string& epsilon = config_.get_string_value("plan-epsilon");
    // The list grows from one element to two. The reference to the vector itself stays good, but
    // pointers to its elements would not have to survive such an assignment.
    config_.set_value("ftp-heuristic", Strings{"hmax", "hff"});
    config_.set_value("plan-epsilon", "1/1000");
    // The command line refuses this same word for the algorithm, as a later test shows. Here it is
    // stored without complaint, and so is the negative horizon after it.
    config_.set_value("algorithm", "xyz");
    config_.set_value("smt-max-horizon", -4);
    EXPECT_EQ(heuristics, (Strings{"hmax", "hff"}));
    EXPECT_EQ(epsilon, "1/1000");
    EXPECT_EQ(config_.get_string_value("algorithm"), "xyz");
    EXPECT_EQ(config_.get_integer_value("smt-max-horizon"), -4);

    // Configurations do not share values.
    Configuration other;
    // Registered after config_ was changed, so finding the defaults here shows that registration
    // does not pick up values from another registry.
    register_environment_options(other);
    EXPECT_EQ(other.get_string_value("algorithm"), "ftp");
    EXPECT_EQ(other.get_vector_string_value("ftp-heuristic"), Strings{"hadd"});
}

// One command line uses the one-letter forms together. Options that take a list, such as -t, -B
// here, collect words until the next one that starts a new option: "flattener" and "bounder"
// belong to -t, and -p ends the list.
TEST_F(EnvironmentOptionsTest, ShortLettersReachTheirOptions) {
    // An assertion rather than an expectation, because the reads below would mean nothing after a
    // failed parse.
    ASSERT_EQ(parse({"-l", "3", "-D", "-P", "-t", "flattener", "bounder", "-p", "-b", "bound.anml", "-u", "-f", "-a",
                     "smt", "-e", "0.5", "-R", "-T", "-M", "-H", "7", "-O", "-o", "2", "-w", "0.25", "-A", "hff", "-S",
                     "-B", "hmax", "hsize", "-d", "-r", "-k", "-s", "-j", "4", "-m", "net.onnx", "-x", "-c"}),
              0)
        << printed_;
    // All sixteen are false by default, so true shows that the command line reached them.
    // Declaring flag as std::string turns the character pointers in the braces into the type the
    // getter is given.
    for (const std::string flag : {"debug", "pddl", "showproblem", "disable-prune-actions", "problem-free",
                                   "rational-precision", "time-triggered", "mission", "smt-optimal",
                                   "tsimple-goals-serialization", "ftp-deordering", "ftp-deordering-plan",
                                   "weak-equality", "simultaneity", "disable-shell",
                                   "iw-disable-tuple-computation-in-initial-states"}) {
        EXPECT_TRUE(config_.get_boolean_value(flag)) << flag;
    }
    EXPECT_EQ(config_.get_integer_value("logging-level"), 3);
    EXPECT_EQ(config_.get_integer_value("smt-max-horizon"), 7);
    EXPECT_EQ(config_.get_integer_value("smt-optimization-rounds"), 2);
    // The command line replaces the default of -1 with 4.
    EXPECT_EQ(config_.get_integer_value("ftp-diamond"), 4);
    EXPECT_EQ(config_.get_float_value("weight"), 0.25);
    EXPECT_EQ(config_.get_string_value("bounding-problem"), "bound.anml");
    EXPECT_EQ(config_.get_string_value("algorithm"), "smt");
    // This option is kept as text, so the comparison is with the characters typed and not with a
    // number. It is turned into a number only when planning asks for it.
    EXPECT_EQ(config_.get_string_value("plan-epsilon"), "0.5");
    EXPECT_EQ(config_.get_string_value("tsimple-heuristic"), "hff");
    EXPECT_EQ(config_.get_string_value("rlftp-model"), "net.onnx");
    EXPECT_EQ(config_.get_vector_string_value("transformer"), (Strings{"flattener", "bounder"}));
    // Words from the command line replace the default list instead of extending it, so "hadd" is
    // gone.
    EXPECT_EQ(config_.get_vector_string_value("ftp-heuristic"), (Strings{"hmax", "hsize"}));
}

// Allowed words differ between options: hsize is refused for tsimple-heuristic, yet the test above
// passes it to ftp-heuristic. In a list, one bad word is enough to refuse the whole line, as with
// "hadd" followed by "hbad".
TEST_F(EnvironmentOptionsTest, AllowedValuesAreCheckedOnlyByTheCommandLine) {
    const std::vector<std::vector<std::string>> refused = {
        {"--algorithm", "xyz"}, {"--target", "pdf"}, {"--input-format", "pddl"}, {"--tsimple-heuristic", "hsize"},
        {"--ftp-heuristic", "hadd", "hbad"}, {"--transformer", "grounder"}};
    for (const auto& words : refused) EXPECT_NE(parse(words), 0) << words[0];
    // The two learned heuristics are accepted although no model file is named. The parser looks at
    // the words alone; the link between the two options is left to check_ftp_heuristics.
    EXPECT_EQ(parse({"--target", "smv", "--input-format", "uppaal", "--ftp-heuristic", "rlvalue", "rldistance"}), 0);
}

// What a planner checks when it starts: each case sets options on a fresh
// registry, then runs one check; "" means it passes.
TEST_F(EnvironmentOptionsTest, PlanningChecksRefuseValuesThatCannotMeanAnything) {
    // The names appear in alphabetical order, and the comparison is on the full message. A new
    // heuristic therefore has to be put in its sorted place in these strings as well.
    const std::string ftp_known = " (known: blind, hadd, hff, hlandmarks, hmax, hsize, rldistance, rlvalue)";
    const std::string tsimple_known = " (known: blind, hadd, hff, hlandmarks, hmax)";
    // Two different refusals: this text is for a readable number below zero, such as "-1/2", while
    // the next one is for text that does not have the accepted form, such as "1e-5". "-0" is not
    // below zero and gets the second.
    const std::string epsilon = "InvalidParameterError: Option plan-epsilon must be a number not below 0, got ";
    const std::string form =
        "InvalidParameterError: Option plan-epsilon must be a decimal such as 0.01 or a fraction such as 1/100, got ";
    // Below the validator's resolution of times, steps kept apart by the
    // epsilon would share one instant.
    auto too_small = [](const std::string& value) {
        // The value is quoted as it was typed, without being reduced or rounded.
        return "InvalidParameterError: Option plan-epsilon must be at least 0.00001, got '" + value +
               "': the validator reads plan times to five decimal places, so happenings kept apart by less share "
               "one instant";
    };
    const std::string weight = "InvalidParameterError: Option weight must be a finite number not below 0, got ";
    // Starts with the closing quote because the table puts the heuristic's name in front of it.
    const std::string learned = "' in option ftp-heuristic needs a model file in option rlftp-model, which is empty";
    const std::string none = "InvalidParameterError: Option ftp-heuristic names no heuristic the forward planner "
                             "searches with, got ";
    using Set = std::function<void(Configuration&)>;
    using Check = std::function<void(const Configuration&)>;
    // Packs one setting for later use. Name and value are captured by copy, since the call's
    // arguments are gone by the time the row runs. The generic parameter keeps the argument's own
    // type, so set_value receives a double, a string literal or a list as written in the row.
    auto with = [](const std::string& name, auto value) -> Set {
        return [name, value](Configuration& c) { c.set_value(name, value); };
    };
    // plan_epsilon returns a value, which the wrapper drops so that the function fits the common
    // Check type.
    const Check epsilon_check = [](const Configuration& c) { static_cast<void>(plan_epsilon(c)); };
    const Check weight_check = check_weight;
    // The two wrappers differ only in the flag. With true an empty list passes, but an unknown
    // name or a learned heuristic without a model is still refused.
    const Check ftp = [](const Configuration& c) { check_ftp_heuristics(c, false); };
    const Check ftp_custom = [](const Configuration& c) { check_ftp_heuristics(c, true); };
    const Check tsimple = check_tsimple_heuristic;
    struct Case {
        std::vector<Set> settings;
        Check check;
        std::string error;
    };
    // Rows sit on both sides of each limit. For the smallest step, 99999/10000000000 is
    // 0.0000099999 and is refused, while 0.00001 itself passes. "010" is read as decimal ten.
    // Names are matched with their case, so "HMAX" is unknown.
    const std::vector<Case> cases = {
        {{}, epsilon_check, ""},
        {{with("plan-epsilon", "0")}, epsilon_check, too_small("0")},
        {{with("plan-epsilon", "0.000001")}, epsilon_check, too_small("0.000001")},
        {{with("plan-epsilon", "99999/10000000000")}, epsilon_check, too_small("99999/10000000000")},
        {{with("plan-epsilon", "0.00001")}, epsilon_check, ""},
        {{with("plan-epsilon", "1/3")}, epsilon_check, ""},
        {{with("plan-epsilon", "80")}, epsilon_check, ""},
        {{with("plan-epsilon", "-1")}, epsilon_check, epsilon + "'-1'"},
        {{with("plan-epsilon", "-0.5")}, epsilon_check, epsilon + "'-0.5'"},
        {{with("plan-epsilon", "-1/2")}, epsilon_check, epsilon + "'-1/2'"},
        // Read as plan text writes a time: decimal, no sign, exponent or
        // hexadecimal.
        {{with("plan-epsilon", "soon")}, epsilon_check, form + "'soon'"},
        {{with("plan-epsilon", "")}, epsilon_check, form + "''"},
        {{with("plan-epsilon", "1/0")}, epsilon_check, form + "'1/0', which has a zero denominator"},
        {{with("plan-epsilon", "0x10")}, epsilon_check, form + "'0x10'"},
        {{with("plan-epsilon", "1e-5")}, epsilon_check, form + "'1e-5'"},
        {{with("plan-epsilon", "-0")}, epsilon_check, form + "'-0'"},
        {{with("plan-epsilon", " 0.01")}, epsilon_check, form + "' 0.01'"},
        {{with("plan-epsilon", "1/-100")}, epsilon_check, form + "'1/-100'"},
        {{with("plan-epsilon", ".5")}, epsilon_check, form + "'.5'"},
        {{with("plan-epsilon", "010")}, epsilon_check, ""},
        {{with("plan-epsilon", "0.0100")}, epsilon_check, ""},
        {{}, weight_check, ""},
        {{with("weight", 0.0)}, weight_check, ""},
        {{with("weight", 1.0)}, weight_check, ""},
        {{with("weight", std::nan(""))}, weight_check, weight + "nan"},
        {{with("weight", -std::numeric_limits<double>::infinity())}, weight_check, weight + "-inf"},
        {{with("weight", std::numeric_limits<double>::infinity())}, weight_check, weight + "inf"},
        {{with("weight", -0.25)}, weight_check, weight + "-0.25"},
        {{}, ftp, ""},
        {{with("ftp-heuristic", Strings{"blind"})}, ftp, ""},
        {{with("ftp-heuristic", Strings{"hadd", "hff", "hmax", "hlandmarks", "hsize", "blind"})}, ftp, ""},
        {{with("ftp-heuristic", Strings{"zzz"})}, ftp,
         "InvalidParameterError: Unknown heuristic 'zzz' in option ftp-heuristic" + ftp_known},
        {{with("ftp-heuristic", Strings{"hadd", ""})}, ftp,
         "InvalidParameterError: Unknown heuristic '' in option ftp-heuristic" + ftp_known},
        {{with("ftp-heuristic", Strings{"zzz"})}, ftp_custom,
         "InvalidParameterError: Unknown heuristic 'zzz' in option ftp-heuristic" + ftp_known},
        {{with("ftp-heuristic", Strings{})}, ftp, none + "[] (blind searches without one)"},
        {{with("ftp-heuristic", Strings{})}, ftp_custom, ""},
        {{with("ftp-heuristic", Strings{"hadd", "rlvalue"})}, ftp, "InvalidParameterError: Heuristic 'rlvalue" + learned},
        {{with("ftp-heuristic", Strings{"rldistance"})}, ftp_custom,
         "InvalidParameterError: Heuristic 'rldistance" + learned},
        {{with("ftp-heuristic", Strings{"hadd", "rlvalue"}), with("rlftp-model", "net.json")}, ftp, ""},
        {{with("ftp-heuristic", Strings{"rlvalue", "rldistance"}), with("rlftp-model", "net.json")}, ftp, ""},
        {{}, tsimple, ""},
        {{with("tsimple-heuristic", "blind")}, tsimple, ""},
        {{with("tsimple-heuristic", "HMAX")}, tsimple,
         "InvalidParameterError: Unknown heuristic 'HMAX' in option tsimple-heuristic" + tsimple_known},
        {{with("tsimple-heuristic", "hsize")}, tsimple,
         "InvalidParameterError: Unknown heuristic 'hsize' in option tsimple-heuristic" + tsimple_known},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // A new registry per row instead of the fixture's, so settings do not pile up from one row
        // to the next.
        Configuration config;
        register_environment_options(config);
        for (const Set& set : cases[i].settings) set(config);
        // Stays empty when the check returns normally, which is how a row with an empty error text
        // passes.
        std::string error;
        try {
            cases[i].check(config);
        } catch (const InvalidParameterError& e) {
            error = e.what();
        }
        EXPECT_EQ(error, cases[i].error);
    }
}

// Asking for help makes the parser return 1, not 0, so a caller can tell it from a normal parse.
// The text lands on standard output, from where parse stores it in printed_.
TEST_F(EnvironmentOptionsTest, HelpShowsTextsAndGroupsAsWritten) {
    EXPECT_EQ(parse({"--help"}), 1);
    for (const std::string text :
         {"The logging level in the range 0..5 with 0 being no-long and 5 being all log.",
          "The time quantum used to separate two actions in a partial-order-termoral plan.",
          "maximal number of steps in SMT-based planning.", "Finds an optimal plan", "solve options",
          "convert-to options", "trace-to-plan options", "code-generate options", "repl options",
          "transform options", "validate options", "-l,--logging-level", "--rlftp-gamma"}) {
        // A plain substring search: the wording must match to the letter, and a line break placed
        // inside one of these texts would make it fail.
        EXPECT_NE(printed_.find(text), std::string::npos) << text;
    }
    EXPECT_EQ(printed_.find("generic options"), std::string::npos);
}

}  // namespace
}  // namespace velko
