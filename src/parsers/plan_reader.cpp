#include "parsers/plan_reader.h"

#include <istream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/number_text.h"
#include "core/numbers.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/instance.h"
#include "model/problem.h"
#include "model/user_type.h"
#include "parsers/reader_util.h"
#include "plans/time_triggered_plan.h"

namespace velko {

namespace {

// The character classes of the line language (the classic "C" locale).
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_word(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
// A character of an argument as the step line admits it.
bool is_argument_char(char c) { return is_word(c) || c == '/' || c == '.' || c == '-'; }

// A cursor over one line. Each take_* either consumes what it names and
// returns it, or consumes nothing and returns nothing. Every step moves
// forward, so a line costs time linear in its length and no stack.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    bool at_end() const { return pos_ == text_.size(); }
    std::string_view rest() const { return text_.substr(pos_); }

    void skip_spaces() {
        while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
    }

    bool take(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    // The word alone, not the start of a longer one: an object may be
    // named "true_x".
    bool take_word(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return false;
        const std::size_t after = pos_ + word.size();
        if (after < text_.size() && is_word(text_[after])) return false;
        pos_ = after;
        return true;
    }

    template <typename Pred>
    std::string_view take_run(Pred pred) {
        const std::size_t begin = pos_;
        while (pos_ < text_.size() && pred(text_[pos_])) ++pos_;
        return text_.substr(begin, pos_ - begin);
    }

    // Digits, then optionally "." and digits or "/" and digits. `fraction`
    // tells whether the optional part was there.
    std::optional<std::string_view> take_number(bool* fraction = nullptr) {
        const std::size_t begin = pos_;
        if (take_run(is_digit).empty()) return std::nullopt;
        bool has_fraction = false;
        if (pos_ + 1 < text_.size() && (text_[pos_] == '.' || text_[pos_] == '/') && is_digit(text_[pos_ + 1])) {
            ++pos_;
            take_run(is_digit);
            has_fraction = true;
        }
        if (fraction != nullptr) *fraction = has_fraction;
        return text_.substr(begin, pos_ - begin);
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// White space only, or white space, ";" and a comment without carriage
// return (a comment line is not allowed to end in one).
bool is_skip_line(std::string_view line) {
    Cursor c(line);
    c.skip_spaces();
    if (c.at_end()) return true;
    if (!c.take(';')) return false;
    return c.rest().find_first_of("\r\n") == std::string_view::npos;
}

struct StepLine {
    rational start;
    std::string_view object;  // empty when none
    std::string_view action;
    std::string_view arguments;  // the text between the parentheses
    std::optional<rational> duration;  // none for a step without one
};

[[noreturn]] void fail(const std::string& message, std::size_t line) {
    ParserError error(message);
    error.stream() << " at line " << line;
    throw error;
}

// A time or duration where the line has one: the text up to the blank or
// `end` that closes it, read as every time of plan text is read.
rational take_time(Cursor& c, char end, const char* what, std::size_t line) {
    const std::string_view text = c.take_run([end](char ch) { return !is_space(ch) && ch != end; });
    TimeText read = read_time_text(text, what);
    if (!read.value) fail(read.refusal, line);
    return *read.value;
}

// The whole line as one step; anything else is refused with the first
// thing that is not where a step has it.
StepLine match_step(std::string_view line, std::size_t line_number) {
    Cursor c(line);
    StepLine step;
    c.skip_spaces();
    // A comment line that the skip test did not take holds a carriage
    // return inside.
    if (c.take(';')) fail("A comment holds a carriage return", line_number);
    step.start = take_time(c, ':', "The start time", line_number);
    c.skip_spaces();
    if (!c.take(':')) fail("The start time is not followed by ':'", line_number);
    c.skip_spaces();
    step.action = c.take_run(is_word);
    if (step.action.empty()) fail("The step names no action after ':'", line_number);
    if (c.take('.')) {
        step.object = step.action;
        step.action = c.take_run(is_word);
        if (step.action.empty()) {
            fail("The step names no action after '" + std::string(step.object) + ".'", line_number);
        }
    }
    c.skip_spaces();
    if (!c.take('(')) fail("The action name is not followed by '('", line_number);
    // Runs of argument characters separated by "," and optional blanks,
    // with no blank before a comma or around the list.
    const auto malformed_arguments = [line_number]() {
        fail("The arguments are not names or numbers separated by ',' and closed by ')'", line_number);
    };
    const std::string_view rest = c.rest();
    if (!c.take_run(is_argument_char).empty()) {
        while (c.take(',')) {
            c.skip_spaces();
            if (c.take_run(is_argument_char).empty()) malformed_arguments();
        }
    }
    step.arguments = rest.substr(0, rest.size() - c.rest().size());
    if (!c.take(')')) malformed_arguments();
    c.skip_spaces();
    // A step without a duration is printed without the brackets.
    if (c.at_end()) return step;
    if (!c.take('[')) fail("The step is followed by text that is not a duration in '[' and ']'", line_number);
    c.skip_spaces();
    step.duration = take_time(c, ']', "The duration", line_number);
    c.skip_spaces();
    if (!c.take(']')) fail("The duration is not followed by ']'", line_number);
    c.skip_spaces();
    if (!c.at_end()) fail("The step is followed by text after its duration", line_number);
    return step;
}

// An argument of the line as an exact number; a fraction over 0 is named
// (the number type's own error names nothing).
rational line_rational(std::string_view text, const char* what, std::size_t line) {
    const std::size_t slash = text.find('/');
    if (slash != std::string_view::npos && text.find_first_not_of('0', slash + 1) == std::string_view::npos) {
        fail(std::string(what) + " " + std::string(text) + " has a zero denominator", line);
    }
    return decimal_rational(text);
}

}  // namespace

TTPParser::TTPParser(Environment& env, std::shared_ptr<model::ProblemInstanceImpl>& problem)
    : EnvObject(env), problem_(problem) {}

TTPParser::~TTPParser() = default;

std::shared_ptr<TimeTriggeredPlan> TTPParser::parse(std::istream& in) {
    auto& ef = env_.get_expression_factory();
    auto plan = std::make_shared<TimeTriggeredPlan>(env_);
    const auto& instances = problem_->instances();

    std::string line;
    std::size_t line_number = 0;
    while (std::getline(in, line)) {
        ++line_number;
        if (is_skip_line(line)) continue;
        const StepLine step = match_step(line, line_number);
        const rational& start = step.start;

        std::shared_ptr<model::InstanceImpl> instance;
        if (!step.object.empty()) {
            const auto found = instances.find(std::string(step.object));
            if (found == instances.end()) fail("Object not found: " + std::string(step.object), line_number);
            instance = found->second;
        }

        // The problem's own actions first, then those of its user types in
        // name order; the action need not belong to the object's type.
        const std::string action_name(step.action);
        std::shared_ptr<model::ActionImpl> action;
        std::string action_type;  // the user type declaring the action, if one does
        const auto own = problem_->actions().find(action_name);
        if (own != problem_->actions().end()) {
            action = own->second;
        } else {
            for (const auto& type : problem_->user_types()) {
                const auto member = type.second->actions().find(action_name);
                if (member != type.second->actions().end()) {
                    action = member->second;
                    action_type = type.first;
                    break;
                }
            }
        }
        if (!action) fail("Action not found: " + action_name, line_number);
        // An action of a type acts on an object of it: the object is an
        // argument the step cannot leave out.
        if (!action_type.empty() && !instance) {
            fail("Wrong number of parameters: '" + action_name + "' is an action of the type " + action_type +
                     " and the step names no object to apply it on (as in '<object>." + action_name + "(...)')",
                 line_number);
        }

        // Each argument is "," and one of: a number, true, false, a word,
        // tried in that order; a word that begins like a number is taken
        // only in its first part and leaves text over (no name begins with
        // a digit).
        std::vector<Node*> arguments;
        if (!step.arguments.empty()) {
            const std::string text = "," + std::string(step.arguments);
            Cursor c(text);
            // The argument being read, named when it is refused.
            std::string_view argument;
            const auto refuse_argument = [&]() {
                fail("Action parameters not correct: '" + std::string(argument) +
                         "' is not a number, true, false or a name",
                     line_number);
            };
            while (true) {
                c.skip_spaces();
                if (!c.take(',')) break;
                c.skip_spaces();
                argument = c.rest().substr(0, c.rest().find(','));
                bool fraction = false;
                // Negative numbers are printed with a leading minus.
                const bool negative = c.take('-');
                if (auto number = c.take_number(&fraction)) {
                    if (fraction) {
                        const rational value = line_rational(*number, "The argument", line_number);
                        arguments.push_back(ef.make_rational_constant(negative ? -value : value));
                    } else {
                        // A 32-bit argument.
                        const std::string digits = (negative ? "-" : "") + std::string(*number);
                        int value = 0;
                        try {
                            value = std::stoi(digits, nullptr, 10);
                        } catch (const std::out_of_range&) {
                            fail("The argument " + digits + " is out of the range of a 32-bit integer", line_number);
                        }
                        arguments.push_back(ef.make_integer_constant(integer(value)));
                    }
                } else if (negative) {
                    refuse_argument();
                } else if (c.take_word("true")) {
                    arguments.push_back(ef.make_boolean_constant(true));
                } else if (c.take_word("false")) {
                    arguments.push_back(ef.make_boolean_constant(false));
                } else {
                    const std::string word(c.take_run(is_word));
                    // "," followed by no argument at all: the rest is no
                    // argument list.
                    if (word.empty()) refuse_argument();
                    const auto found = instances.find(word);
                    if (found == instances.end()) {
                        ParserError error("Parameter not correct: ");
                        error.stream() << word << " at line " << line_number;
                        throw error;
                    }
                    arguments.push_back(ef.make_instance_reference(found->second));
                }
                c.skip_spaces();
                // Text left over ends the argument too early ("1abc").
                if (!c.at_end() && c.rest().front() != ',') refuse_argument();
            }
        }
        if (arguments.size() != action->parameters().size()) {
            std::ostringstream why;
            why << "Wrong number of parameters: '" << action_name << "' takes " << action->parameters().size()
                << ", the step gives " << arguments.size();
            fail(why.str(), line_number);
        }

        if (!step.duration) {
            plan->add_step(std::make_shared<TimeTriggeredStep>(start, action, arguments, nullptr, instance));
            continue;
        }
        plan->add_step(
            std::make_shared<TimeTriggeredStep>(start, action, arguments, *step.duration, nullptr, instance));
    }
    // A read error ends the lines early: the steps seen are not the plan.
    if (in.bad()) throw ParserError("The plan input could not be read to its end");
    return plan;
}

}  // namespace velko
