// The time-triggered plan reader: plan text for a resolved problem in,
// steps (or errors naming their line) out.
#include <gtest/gtest.h>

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
        {"010: c(x) [010]\n007.50 : b(y, 010, 01.5, false)[2/04]", {"15/2 b(y, 10, 3/2, false) [1/2]", "10 c(x) [10]"}},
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
        {"0: obj.b(x, -2, -3/4, true) [1]\n1: b(x, -7, -2.5, false) [1]",
         {"0 obj.b(x, -2, -3/4, true) [1]", "1 b(x, -7, -5/2, false) [1]"}},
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

TEST_F(PlanReader, Errors) {
    struct Case {
        std::string text;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"0 : a() [", "ParserError: at line 1"},
        {"0 : a() 1", "ParserError: at line 1"},
        {"0 : c(-x) [1]", "ParserError: Action parameters not correct at line 1"},
        {"0 : c(--1) [1]", "ParserError: Action parameters not correct at line 1"},
        {"0 : c(x-1) [1]", "ParserError: Action parameters not correct at line 1"},
        {"\n\n0 : c(x , y) [1]", "ParserError: at line 3"},
        {"0 : c( x) [1]", "ParserError: at line 1"},
        {"-1 : a() [1]", "ParserError: at line 1"},
        {"1. : a() [1]", "ParserError: at line 1"},
        {"0 : a.b.c() [1]", "ParserError: at line 1"},
        {"0 : a() [1] x", "ParserError: at line 1"},
        // A comment ending in a carriage return is no skip line.
        {"; comment\r", "ParserError: at line 1"},
        {"0 : nobody.a() [1]", "ParserError: Object not found at line 1"},
        {"0 : a() [1]\n1 : e() [1]", "ParserError: Action not found at line 2"},
        {"0 : c(z) [1]", "ParserError: Parameter not correct: z at line 1"},
        {"0 : c(truered) [1]", "ParserError: Parameter not correct: truered at line 1"},
        {"0 : c(1abc) [1]", "ParserError: Action parameters not correct at line 1"},
        {"0 : c(x/y) [1]", "ParserError: Action parameters not correct at line 1"},
        {"0 : c(1.5.3) [1]", "ParserError: Action parameters not correct at line 1"},
        {"0 : a(x) [1]", "ParserError: Wrong number of parameters at line 1"},
        {"0 : c() [1]", "ParserError: Wrong number of parameters at line 1"},
        {"0 : d(x, y, y) [1]", "ParserError: Wrong number of parameters at line 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_error(c.text), c.error);
    }
}

// What the plan printer writes, with exact times, reads back as the plan
// printed: steps with and without durations, on objects, with arguments of
// every kind, negative numbers among them.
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
        nullptr, nullptr);
    add(rational(3), actions.at("d"), std::vector<Node*>{x, y}, nullptr, nullptr);
    std::ostringstream printed;
    plan.print(printed);
    std::ostringstream again;
    read(printed.str())->print(again);
    EXPECT_EQ(again.str(), printed.str());
    EXPECT_NE(printed.str().find("0: a()\n"), std::string::npos) << printed.str();
}

TEST_F(PlanReader, NumberErrorsAreTheNumberTypes) {
    EXPECT_THROW(read("0 : b(x, 2147483648, 1, true) [1]"), std::out_of_range);
    EXPECT_THROW(read("1/0 : a() [1]"), std::exception);
    EXPECT_NO_THROW(read("0 : b(x, 2147483647, 1, true) [1]"));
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
