// The time-triggered plan reader: plan text for a resolved problem in,
// steps (or errors naming their line) out.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/configuration.h"
#include "core/error.h"
#include "core/numbers.h"
#include "model/action.h"
#include "model/expressions/expression_factory.h"
#include "model/user_type.h"
#include "model/environment.h"
#include "model/expressions/printer.h"
#include "model/instance.h"
#include "model/problem.h"
#include "parsers/anml_parser.h"
#include "parsers/plan_reader.h"
#include "plans/time_triggered_plan.h"

namespace {

using velko::Environment;
using velko::Node;
using velko::rational;
using velko::TimeTriggeredPlan;
using Problem = std::shared_ptr<velko::model::ProblemInstanceImpl>;

// Actions of the problem itself and one declared in a user type.
const char* const kProblem = R"(
type Location;
type Robot with {
    action b(Location l, integer n, float r, boolean f) { duration := 1; };
};
instance Location x, y, untrue, trueblue, false_2;
instance Robot obj;
action a() { duration := 1; };
action c(Location l) { duration := 1; };
action d(Location l, Location m) { duration := 1; };
)";

class PlanReader : public ::testing::Test {
protected:
    PlanReader() {
        std::istringstream in(kProblem);
        velko::AnmlParser parser(env_);
        problem_ = parser.parse(in);
    }

    std::shared_ptr<TimeTriggeredPlan> read(const std::string& text) {
        std::istringstream in(text);
        velko::TTPParser reader(env_, problem_);
        return reader.parse(in);
    }

    // The text of the error reading `text` raises, or "" when none.
    std::string read_error(const std::string& text) {
        try {
            read(text);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

    // "start obj.action(args) [duration]" per step, in plan order; no
    // brackets for a step without a duration.
    std::vector<std::string> steps(const TimeTriggeredPlan& plan) {
        std::vector<std::string> out;
        for (const auto& [start, at_start] : plan.steps) {
            for (const auto& step : at_start) {
                std::ostringstream os;
                os << start << " ";
                if (step->instance) os << step->instance->name() << ".";
                os << step->action->name() << "(";
                for (std::size_t i = 0; i < step->parameters.size(); ++i) {
                    os << (i ? ", " : "") << velko::print_expression{step->parameters[i]};
                }
                os << ")";
                if (step->has_duration) os << " [" << step->duration << "]";
                out.push_back(os.str());
            }
        }
        return out;
    }

    Environment env_;
    Problem problem_;
};

TEST_F(PlanReader, ReadsSteps) {
    struct Case {
        std::string text;
        std::vector<std::string> steps;
    };
    const std::vector<Case> cases = {
        {"0 : a() [1]", {"0 a() [1]"}},
        {"1.5: obj.b(x, 2, 3/4, true) [0.5]", {"3/2 obj.b(x, 2, 3/4, true) [1/2]"}},
        // Decimal everywhere: leading zeros change nothing.
        {"010: c(x) [010]\n007.50 : obj.b(y, 010, 01.5, false)[2/04]",
         {"15/2 obj.b(y, 10, 3/2, false) [1/2]", "10 c(x) [10]"}},
        // Skipped lines count; equal start times keep their line order.
        {"\n \t\n; a comment\n2 : c(y) [1]\n2:c(x)[1]\r\n  ;\n", {"2 c(y) [1]", "2 c(x) [1]"}},
        // A word that only contains "true" later is a name; the object need
        // not perform the action.
        {"  3/2 :  obj.d(untrue,x)  [ 1 ]  ", {"3/2 obj.d(untrue, x) [1]"}},
        // So is one that begins with "true" or "false" and goes on.
        {"0: d(trueblue, false_2) [1]", {"0 d(trueblue, false_2) [1]"}},
        {"1: d(x,\t y) [1]", {"1 d(x, y) [1]"}},
        {"", {}},
        // Negative numbers, as the printer writes them.
        {"0: obj.b(x, -2, -3/4, true) [1]\n1: obj.b(x, -7, -2.5, false) [1]",
         {"0 obj.b(x, -2, -3/4, true) [1]", "1 obj.b(x, -7, -5/2, false) [1]"}},
        // A step of uncertain length is printed without a duration.
        {"0 : a()\n1: c(x)  \n2: obj.b(y, 1, 1.5, true)", {"0 a()", "1 c(x)", "2 obj.b(y, 1, 3/2, true)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(steps(*read(c.text)), c.steps);
    }
    // A step has a duration exactly when its line gives one.
    auto plan = read("0 : a() [1]\n1 : a()");
    EXPECT_TRUE(plan->steps.begin()->second.front()->has_duration);
    EXPECT_FALSE(plan->steps.rbegin()->second.front()->has_duration);
}

// Every refusal says what is wrong with the line, and where.
TEST_F(PlanReader, Errors) {
    const std::string not_a_number = " is not a number written as digits, optionally followed by '.' or '/' and digits";
    struct Case {
        std::string text;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"0 : a() [", "ParserError: The duration is not a number at line 1"},
        {"0 : a() 1", "ParserError: The step is followed by text that is not a duration in '[' and ']' at line 1"},
        {"0 : a() [1] x", "ParserError: The step is followed by text after its duration at line 1"},
        {"0 : a() [1", "ParserError: The duration is not followed by ']' at line 1"},
        {"0 : c(-x) [1]",
         "ParserError: Action parameters not correct: '-x' is not a number, true, false or a name at line 1"},
        {"0 : c(--1) [1]",
         "ParserError: Action parameters not correct: '--1' is not a number, true, false or a name at line 1"},
        {"0 : c(x-1) [1]",
         "ParserError: Action parameters not correct: 'x-1' is not a number, true, false or a name at line 1"},
        {"\n\n0 : c(x , y) [1]",
         "ParserError: The arguments are not names or numbers separated by ',' and closed by ')' at line 3"},
        {"0 : c( x) [1]",
         "ParserError: The arguments are not names or numbers separated by ',' and closed by ')' at line 1"},
        {"0 : d(x, ) [1]",
         "ParserError: The arguments are not names or numbers separated by ',' and closed by ')' at line 1"},
        {"0 : a [1]", "ParserError: The action name is not followed by '(' at line 1"},
        {"-1 : a() [1]", "ParserError: The start time -1 is negative at line 1"},
        {"-5: c(x) [3]", "ParserError: The start time -5 is negative at line 1"},
        {"0: c(x) [-3]", "ParserError: The duration -3 is negative at line 1"},
        {"0: c(x) [ -1/2 ]", "ParserError: The duration -1/2 is negative at line 1"},
        {"-0.0 : a() [1]", "ParserError: The start time -0.0 has a minus sign at line 1"},
        // A time is read as a whole, up to the blank, ':' or ']' after it.
        {"soon : a() [1]", "ParserError: The start time 'soon'" + not_a_number + " at line 1"},
        {"1. : a() [1]", "ParserError: The start time '1.'" + not_a_number + " at line 1"},
        {"0x10 : a() [1]", "ParserError: The start time '0x10'" + not_a_number + " at line 1"},
        {"3/-2: a() [1]", "ParserError: The start time '3/-2'" + not_a_number + " at line 1"},
        {"/2 : a() [1]", "ParserError: The start time '/2'" + not_a_number + " at line 1"},
        {"1e-5 : a() [1]", "ParserError: The start time '1e-5'" + not_a_number + " at line 1"},
        {"0 : a() [0x3]", "ParserError: The duration '0x3'" + not_a_number + " at line 1"},
        {"0 : a() [.5 ]", "ParserError: The duration '.5'" + not_a_number + " at line 1"},
        {"0 : a.b.c() [1]", "ParserError: The action name is not followed by '(' at line 1"},
        {"0 : () [1]", "ParserError: The step names no action after ':' at line 1"},
        {"0 : obj.() [1]", "ParserError: The step names no action after 'obj.' at line 1"},
        // A comment ending in a carriage return is no skip line.
        {"; comment\r", "ParserError: A comment holds a carriage return at line 1"},
        {"1/0 : a() [1]", "ParserError: The start time 1/0 has a zero denominator at line 1"},
        {"0 : a() [1/00]", "ParserError: The duration 1/00 has a zero denominator at line 1"},
        {"0 : obj.b(x, 1, 3/0, true) [1]", "ParserError: The argument 3/0 has a zero denominator at line 1"},
        {"0 : obj.b(x, 2147483648, 1, true) [1]",
         "ParserError: The argument 2147483648 is out of the range of a 32-bit integer at line 1"},
        {"0 : obj.b(x, -2147483649, 1, true) [1]",
         "ParserError: The argument -2147483649 is out of the range of a 32-bit integer at line 1"},
        {"0 : nobody.a() [1]", "ParserError: Object not found: nobody at line 1"},
        {"0 : a() [1]\n1 : e() [1]", "ParserError: Action not found: e at line 2"},
        {"0 : c(z) [1]", "ParserError: Parameter not correct: z at line 1"},
        {"0 : c(truered) [1]", "ParserError: Parameter not correct: truered at line 1"},
        {"0 : c(1abc) [1]",
         "ParserError: Action parameters not correct: '1abc' is not a number, true, false or a name at line 1"},
        {"0 : c(x/y) [1]",
         "ParserError: Action parameters not correct: 'x/y' is not a number, true, false or a name at line 1"},
        {"0 : c(1.5.3) [1]",
         "ParserError: Action parameters not correct: '1.5.3' is not a number, true, false or a name at line 1"},
        {"0 : a(x) [1]", "ParserError: Wrong number of parameters: 'a' takes 0, the step gives 1 at line 1"},
        {"0 : c() [1]", "ParserError: Wrong number of parameters: 'c' takes 1, the step gives 0 at line 1"},
        {"0 : d(x, y, y) [1]", "ParserError: Wrong number of parameters: 'd' takes 2, the step gives 3 at line 1"},
        // An action of a type is applied on an object of it.
        {"0 : a() [1]\n\n2 : b(x, 1, 1.5, true) [1]",
         "ParserError: Wrong number of parameters: 'b' is an action of the type Robot and the step names no object "
         "to apply it on (as in '<object>.b(...)') at line 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_error(c.text), c.error);
    }
}

// What the plan printer writes, with exact times, reads back as the plan
// printed: steps with and without durations, on objects, with arguments of
// every kind, negative numbers among them.
// A stream whose reading fails part-way (a folder opened as a file) is no
// plan without steps.
TEST_F(PlanReader, AReadErrorIsNoShortPlan) {
    std::ifstream in(::testing::TempDir());
    velko::TTPParser reader(env_, problem_);
    try {
        reader.parse(in);
        ADD_FAILURE() << "a plan was read from a folder";
    } catch (const velko::ParserError& e) {
        EXPECT_STREQ(e.what(), "ParserError: The plan input could not be read to its end");
    }
}

TEST_F(PlanReader, ReadsBackWhatThePrinterWrites) {
    env_.get_configuration().set_value("rational-precision", true);
    auto& ef = env_.get_expression_factory();
    const auto& actions = problem_->actions();
    const auto robot = problem_->user_types().at("Robot")->actions().at("b");
    Node* x = ef.make_instance_reference(problem_->instances().at("x"));
    Node* y = ef.make_instance_reference(problem_->instances().at("y"));
    TimeTriggeredPlan plan(env_);
    auto add = [&plan](const rational& start, auto&&... rest) {
        plan.add_step(std::make_shared<velko::TimeTriggeredStep>(start, rest...));
    };
    add(rational(0), actions.at("a"), std::vector<Node*>{}, nullptr, nullptr);
    add(rational(0), actions.at("c"), std::vector<Node*>{x}, rational(7, 3), nullptr, nullptr);
    add(rational(1, 3), robot,
        std::vector<Node*>{y, ef.make_integer_constant(velko::integer(-4)), ef.make_rational_constant(rational(-5, 2)),
                           ef.make_boolean_constant(false)},
        rational(1049, 500), nullptr, problem_->instances().at("obj"));
    add(rational(5, 2), robot,
        std::vector<Node*>{x, ef.make_integer_constant(velko::integer(3)), ef.make_rational_constant(rational(2)),
                           ef.make_boolean_constant(true)},
        nullptr, problem_->instances().at("obj"));
    add(rational(3), actions.at("d"), std::vector<Node*>{x, y}, nullptr, nullptr);
    std::ostringstream printed;
    plan.print(printed);
    std::ostringstream again;
    read(printed.str())->print(again);
    EXPECT_EQ(again.str(), printed.str());
    EXPECT_NE(printed.str().find("0: a()\n"), std::string::npos) << printed.str();
}

// A step of a type's action that names no object would leave the action's
// own object unbound: validating it failed on a fluent of no object.
TEST(PlanReaderOnData, AStepOfATypesActionNamesItsObject) {
    Environment env;
    std::ifstream in(std::string(VELKO_TEST_DATA_DIR) + "/anml/lamps_scoped.anml");
    Problem problem = velko::AnmlParser(env).parse(in);
    velko::TTPParser reader(env, problem);
    std::istringstream good("0: hall.switch_on() [3]\n0: kitchen.switch_on() [3]\n");
    EXPECT_EQ(reader.parse(good)->steps.begin()->second.size(), 2u);
    std::istringstream bad("0: hall.switch_on() [3]\n0: switch_on() [3]\n");
    try {
        reader.parse(bad);
        ADD_FAILURE() << "no error";
    } catch (const velko::ParserError& e) {
        EXPECT_STREQ(e.what(),
                     "ParserError: Wrong number of parameters: 'switch_on' is an action of the type Room and the step "
                     "names no object to apply it on (as in '<object>.switch_on(...)') at line 2");
    }
}

// Without rational-precision the printed times are rounded to two
// decimals, and read back as those values, however large.
TEST_F(PlanReader, ReadsBackRoundedTimes) {
    env_.get_configuration().set_value("rational-precision", false);
    const auto a = problem_->actions().at("a");
    TimeTriggeredPlan plan(env_);
    const std::vector<std::pair<rational, rational>> times = {
        {rational(velko::integer(123456789), velko::integer(1000)),
         rational(velko::integer(12345679), velko::integer(100))},
        {rational(velko::integer("99999999999999999999999999999"), velko::integer(7)),
         rational(velko::integer("1428571428571428571428571428557"), velko::integer(100))},
        {rational(velko::integer(1), velko::integer(3)), rational(velko::integer(33), velko::integer(100))},
    };
    for (const auto& [time, rounded] : times) {
        plan.add_step(
            std::make_shared<velko::TimeTriggeredStep>(time, a, std::vector<Node*>{}, time, nullptr, nullptr));
    }
    std::ostringstream printed;
    plan.print(printed);
    auto again = read(printed.str());
    std::vector<std::pair<rational, rational>> read_times;
    for (const auto& [start, at_start] : again->steps) {
        for (const auto& step : at_start) read_times.emplace_back(start, step->duration);
    }
    std::vector<std::pair<rational, rational>> expected;
    for (const auto& [time, rounded] : times) expected.emplace_back(rounded, rounded);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(read_times, expected) << printed.str();
}

TEST_F(PlanReader, ReadsTheWidestArguments) {
    EXPECT_EQ(steps(*read("0 : obj.b(x, 2147483647, 1, true) [1]\n1 : obj.b(x, -2147483648, 1, true) [1]")),
              (std::vector<std::string>{"0 obj.b(x, 2147483647, 1, true) [1]",
                                        "1 obj.b(x, -2147483648, 1, true) [1]"}));
}

TEST_F(PlanReader, LongLinesCostNoStack) {
    // A pattern matcher that recurses per character would overflow here.
    const std::string name(1 << 20, 'x');
    for (const std::string& text : {"0 : " + name + "() [1]", "0 : c(" + name + "," + name + ") [1]",
                                    "0 : c(x" + std::string(1 << 20, ' ') + ") [1]"}) {
        EXPECT_NE(read_error(text), "") << text.substr(0, 12);
    }
    EXPECT_EQ(read_error("; " + name), "");
}

}  // namespace
