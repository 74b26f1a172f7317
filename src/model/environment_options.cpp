/*
 * Fills a Configuration with the environment's options and later reads back the few whose values
 * need more than a lookup. Registration gives an option its help text, group, default, accepted
 * values where they are listed, and a one-letter short form or 0. The heuristic name sets serve
 * both registration and the checks, so the two cannot drift apart. The checks take the
 * configuration as const and report a bad value by throwing InvalidParameterError; apart from
 * plan_epsilon, which returns the parsed number, they give nothing back when the value passes.
 */
#include "model/environment_options.h"

#include <cmath>
#include <exception>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/error.h"
#include "core/number_text.h"

namespace velko {

namespace {

// The names each heuristic option registers as its allowed values; the
// checks refuse any other.
const std::unordered_set<std::string>& tsimple_heuristics() {
    // Built on the first call and kept for the rest of the program, so the returned reference can
    // be held freely. A name added here is at once accepted by registration and by
    // check_tsimple_heuristic.
    static const std::unordered_set<std::string> names{"hadd", "hlandmarks", "hmax", "hff", "blind"};
    return names;
}

// The tsimple names plus "hsize" and the two learned ones. A heuristic that needs a model file
// must also be added to is_learned, or check_ftp_heuristics will let it through without one.
const std::unordered_set<std::string>& ftp_heuristics() {
    static const std::unordered_set<std::string> names{"hadd",  "hlandmarks", "hmax",    "hff",
                                                       "hsize", "blind",      "rlvalue", "rldistance"};
    return names;
}

// Picks out the names that check_ftp_heuristics ties to the "rlftp-model" option.
bool is_learned(const std::string& name) { return name == "rlvalue" || name == "rldistance"; }

// Shared ending of both heuristic checks. Being noreturn, it lets a caller use it as a plain
// statement in an if and treat the name as known from there on.
[[noreturn]] void unknown_heuristic(const std::string& option, const std::string& name,
                                    const std::unordered_set<std::string>& known) {
    InvalidParameterError e("");
    e.stream() << "Unknown heuristic '" << name << "' in option " << option << " (known:";
    const char* separator = " ";
    // An unordered set has no fixed iteration order, so the names are copied into a sorted set to
    // keep the message the same from run to run. For tsimple it ends "(known: blind, hadd, hff,
    // hlandmarks, hmax)".
    for (const std::string& k : std::set<std::string>(known.begin(), known.end())) {
        e.stream() << separator << k;
        // The first name follows the colon after a single space; from the second on, a comma comes
        // before it.
        separator = ", ";
    }
    e.stream() << ")";
    throw e;
}

}  // namespace

// Help texts are part of the command-line interface and are kept word for
// word, slips included.
void register_environment_options(Configuration& config) {
    // Passed for string options that list no accepted values, such as file names and
    // "plan-epsilon", whose text is judged by its own reader instead.
    const std::unordered_set<std::string> any;

    // The last argument is the short form. Case counts: 'p' is "showproblem" and 'P' is "pddl",
    // and no letter is used twice in this function, so a new option needs a free letter or 0.
    config.add_integer_option("logging-level",
                              "The logging level in the range 0..5 with 0 being no-long and 5 being all log.", "generic",
                              0, 'l');
    config.add_boolean_option("debug", "Enables debug mode, letting exceptions to propagate to top-level.", "generic",
                              'D');
    config.add_boolean_option("pddl", "Expect a PDDL domain and problem instead of an ANML problem.", "generic", 'P');
    // A list option: the first braces hold the default, here no transformer, and the second the
    // accepted names.
    config.add_vector_string_option(
        "transformer", "The transformer to apply to the input problem.", "generic", {},
        {"flattener", "action-grounder", "full-grounder", "bounder", "empty-conditions-compiler",
         "partial-order-compiler", "temporal-uncertainty-compiler", "intermediate-effects-compiler",
         "usertype-fluents-compiler", "contains-compiler", "set-compiler", "constant-promoter",
         "free-var-params-compiler", "forall-compiler"},
        't');
    config.add_boolean_option("showproblem", "Print the planning problem after transforming it.", "generic", 'p');
    config.add_string_option("bounding-problem", "File name of the bounding problem used by the bounder.", "generic",
                             "", any, 'b');
    config.add_boolean_option("disable-prune-actions", "Disable actions pruning in the grounding.", "generic", 'u');
    config.add_string_option("output", "Output file name of the transformed problem.", "transform", "", any, 0);
    config.add_string_option("target", "The target format to which to convert the problem.", "convert-to", "",
                             {"pddl", "ltl", "uppaal", "smv"}, 0);
    config.add_string_option("output-domain", "Output file name of the PDDL domain.", "convert-to", "", any, 0);
    config.add_string_option("output-problem", "Output file name of the PDDL problem.", "convert-to", "", any, 0);
    config.add_string_option("output-model", "Output file name of the UPPAAL, LTL or SMV model.", "convert-to", "",
                             any, 0);
    config.add_string_option("output-query", "Output file name of the UPPAAL query.", "convert-to", "", any, 0);
    config.add_string_option("input-format", "The format of the input trace.", "trace-to-plan", "",
                             {"uppaal", "smv"}, 0);
    config.add_string_option("trace", "The trace to be converted.", "trace-to-plan", "", any, 0);
    config.add_string_option("output-plan", "Output file name of the converted plan.", "trace-to-plan", "", any, 0);
    config.add_string_option("plan", "Name of the file containing the plan to validate.", "validate", "", any, 0);
    config.add_boolean_option("problem-free", "Generate a problem free planner.", "code-generate", 'f');
    config.add_string_option("output-planner", "Output file name of the generated planner.", "code-generate",
                             "./gplanner.cxx", any, 0);
    config.add_string_option("output-simulator", "Output file name of the generated simulator.", "code-generate",
                             "./gsimulator.cxx", any, 0);
    config.add_string_option("algorithm", "Name of the algorithm to be used.", "solve", "ftp",
                             {"smt", "smt-incr", "tsimple", "ftp", "rlftp", "iw", "ctp"}, 'a');
    // Kept as text rather than as a float option because plan_epsilon turns it into an exact
    // rational. A double cannot hold 0.01 exactly, and the fraction form 1/100 would have no place
    // in it.
    config.add_string_option("plan-epsilon",
                             "The time quantum used to separate two actions in a partial-order-termoral plan.", "solve",
                             "0.01", any, 'e');
    config.add_boolean_option("rational-precision", "Forces the plan timing to have a rational precision.", "solve",
                              'R');
    config.add_boolean_option("time-triggered", "Forces the produced plan to be a time-triggered plan.", "solve", 'T');
    config.add_boolean_option("mission", "Forces the produced plan to be a mission plan.", "solve", 'M');
    config.add_integer_option("smt-max-horizon", "maximal number of steps in SMT-based planning.", "solve", 100, 'H');
    config.add_boolean_option("smt-optimal", "Finds an optimal plan", "solve", 'O');
    config.add_integer_option("smt-optimization-rounds", "Number of optimization steps in SMT-based planning.",
                              "solve", 0, 'o');
    // Stored as a double, so NaN and infinity are representable; check_weight is what turns them
    // away.
    config.add_float_option("weight", "Weight parameter for weighted A*, between 0 and 1.", "solve", 0.5, 'w');
    config.add_string_option("tsimple-heuristic", "Name of the heuristic to be used in tsimple.", "solve", "hmax",
                             tsimple_heuristics(), 'A');
    config.add_boolean_option("tsimple-goals-serialization", "Enables goals serialization in tsimple.", "solve", 'S');
    // Holds several names at once, unlike "tsimple-heuristic". The default is a list of one, so an
    // empty list arises only when a client sets it.
    config.add_vector_string_option("ftp-heuristic", "Name of the heuristic to be used in ftp.", "solve", {"hadd"},
                                    ftp_heuristics(), 'B');
    config.add_boolean_option("ftp-deordering", "Enables deordering in ftp planner.", "solve", 'd');
    config.add_boolean_option("ftp-deordering-plan", "Enables plan deordering in ftp planner.", "solve", 'r');
    config.add_boolean_option("weak-equality", "Enables weak equality in ftp and ctp planner.", "solve", 'k');
    config.add_boolean_option("simultaneity", "Prunes simultaneous-requiring paths in ftp and ctp planner.", "solve",
                              's');
    config.add_integer_option("ftp-diamond", "Compresses the search of the ftp planner.", "solve", -1, 'j');
    // Learned heuristics in "ftp-heuristic" depend on this option; check_ftp_heuristics looks at
    // the two together, since neither value can be judged alone.
    config.add_string_option("rlftp-model", "Name of the file containing the NN to use as heuristic.", "solve", "", any,
                             'm');
    config.add_float_option("rlftp-gamma", "The gamma value used in RL.", "solve", 0.99, 0);
    config.add_integer_option("rlftp-max-plan-size", "The max plan size value.", "solve", 1200, 0);
    // The boolean registrations pass no default, so the direction of a switch lies in its name:
    // those with "disable" take an input out of the state vector, the others put one in. Code
    // reading them must negate the first kind.
    config.add_boolean_option("rlftp-disable-use-fluents-as-input",
                              "Disables the use of fluents as input in the state vector.", "solve", 0);
    config.add_boolean_option("rlftp-disable-use-actions-as-input",
                              "Disables the use of actions as input in the state vector.", "solve", 0);
    config.add_boolean_option("rlftp-use-is-applicable-as-input",
                              "Enables the use of is applicable actions as input in the state vector.", "solve", 0);
    config.add_boolean_option("rlftp-use-was-applied-as-input",
                              "Enables the use of applied actions as input in the state vector.", "solve", 0);
    config.add_boolean_option("rlftp-use-will-be-applicable-as-input",
                              "Enables the use of possible applicable actions as input in the state vector.", "solve",
                              0);
    config.add_boolean_option("rlftp-disable-use-constants-as-input",
                              "Disables the use of constants as input in the state vector.", "solve", 0);
    config.add_boolean_option("rlftp-disable-use-goals-as-input",
                              "Disables the use of goals as input in the state vector.", "solve", 0);
    config.add_boolean_option("rlftp-disable-use-tn-as-input", "Disables the use of tn as input in the state vector.",
                              "solve", 0);
    config.add_boolean_option("rlftp-use-heuristic-as-input",
                              "Enables the use of heuristic as input in the state vector.", "solve", 0);
    config.add_boolean_option("rlftp-use-makespan-as-input",
                              "Enables the use of makespan as input in the state vector.", "solve", 0);
    // The default of 1 is the once-per-path level of the scale in the help text.
    config.add_integer_option(
        "subgoals-reward",
        "Level of subgoals reward: 0 no reward, 1 once per path, 2 when it is achieved, 3 continuous reward.", "solve", 1,
        0);
    config.add_boolean_option("disable-shell",
                              "Disables the interactive shell, allowing only the execution of the input files.",
                              "repl", 'x');
    config.add_boolean_option("iw-disable-tuple-computation-in-initial-states",
                              "Disables the tuple computation in the initial states.", "solve", 'c');
}

// Parses the option and then applies three tests in order: negative, unreadable, too small. Each
// has its own message quoting the text as given, not the parsed number, so users see what they
// typed.
rational plan_epsilon(const Configuration& config) {
    const std::string& text = config.get_string_value("plan-epsilon");
    // Read as plan text writes a time, so that every epsilon taken here
    // is a separation a plan's text can show.
    const TimeText read = read_time_text(text, "plan-epsilon");
    // Asked before the general test for a missing value, so that a negative number is told about
    // its sign and not that it is badly written.
    if (read.fault == TimeText::Fault::negative) {
        InvalidParameterError e("");
        e.stream() << "Option plan-epsilon must be a number not below 0, got '" << text << "'";
        throw e;
    }
    // Must come before the value is dereferenced below; a text that gave no number ends here,
    // whatever the fault.
    if (!read.value) {
        InvalidParameterError e("");
        e.stream() << "Option plan-epsilon must be a decimal such as 0.01 or a fraction such as 1/100, got '" << text
                   << "'";
        // Adds the exact cause to the general message, which would otherwise puzzle someone who
        // did write a fraction.
        if (read.fault == TimeText::Fault::zero_denominator) e.stream() << ", which has a zero denominator";
        throw e;
    }
    const rational& epsilon = *read.value;
    // Two happenings closer than this are one instant to the validator,
    // which reads plan times to five decimal places, and a condition at an
    // instant reads the state before the effects there: a plan whose steps
    // are kept apart by less is no plan.
    if (epsilon < rational(integer(1), integer(100000))) {
        // The comparison is between exact rationals, so 1/100000 itself passes and 1/100001 does
        // not. Zero is not negative and gets past the first test, but is refused here.
        InvalidParameterError e("");
        e.stream() << "Option plan-epsilon must be at least 0.00001, got '" << text
                   << "': the validator reads plan times to five decimal places, so happenings kept apart by less "
                      "share one instant";
        throw e;
    }
    // Returned by value: the reference points into the local parse result, which ends with this
    // call.
    return epsilon;
}

// Returns silently when the weight is usable, and leaves reading it to the caller.
void check_weight(const Configuration& config) {
    const double weight = config.get_float_value("weight");
    // A NaN weight makes every f value NaN, and the queues never order.
    if (!std::isfinite(weight) || weight < 0) {
        // The finiteness test is needed beside the sign test: NaN < 0 is false, so the comparison
        // alone would accept NaN, and it would accept positive infinity too.
        InvalidParameterError e("");
        e.stream() << "Option weight must be a finite number not below 0, got " << weight;
        throw e;
    }
}

// Goes through the names in list order and throws at the first bad one. With ["hadd", "rlvalue"]
// and no model file, "hadd" passes and "rlvalue" raises. A client's own heuristic excuses an empty
// list only; names that are present are still checked.
void check_ftp_heuristics(const Configuration& config, bool custom_heuristic) {
    const std::vector<std::string>& names = config.get_vector_string_value("ftp-heuristic");
    for (const std::string& name : names) {
        // Comes before the model test, so a misspelt learned name is reported as unknown, with the
        // list of valid ones.
        if (ftp_heuristics().count(name) == 0) unknown_heuristic("ftp-heuristic", name, ftp_heuristics());
        // Looks only at whether a file is named; the file is not opened here.
        if (is_learned(name) && config.get_string_value("rlftp-model").empty()) {
            InvalidParameterError e("");
            e.stream() << "Heuristic '" << name << "' in option ftp-heuristic needs a model file in option "
                       << "rlftp-model, which is empty";
            throw e;
        }
    }
    // An empty list skips the loop entirely, so it needs this test of its own.
    if (names.empty() && !custom_heuristic) {
        throw InvalidParameterError(
            "Option ftp-heuristic names no heuristic the forward planner searches with, got [] (blind searches "
            "without one)");
    }
}

// A single name, so membership is the whole test. The learned names are not in this set: "rlvalue"
// is refused here even when a model file is given.
void check_tsimple_heuristic(const Configuration& config) {
    const std::string& name = config.get_string_value("tsimple-heuristic");
    if (tsimple_heuristics().count(name) == 0) unknown_heuristic("tsimple-heuristic", name, tsimple_heuristics());
}

}  // namespace velko
