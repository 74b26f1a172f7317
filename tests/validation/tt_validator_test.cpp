// The plan validator: ANML problems and plan texts in, valid / not valid
// (with the reason logged) or the error text out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/numbers.h"
#include "iw/iw_planner.h"
#include "model/compilers/compiler_test_util.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/simulated_effect.h"
#include "search/search_state.h"
#include "tp/ftp/ftp_planner.h"
#include "tsimple/tsimple_planner.h"
#include "model/problem.h"
#include "parsers/anml_parser.h"
#include "parsers/plan_reader.h"
#include "plans/time_triggered_plan.h"
#include "validation/event.h"
#include "validation/tt_validator.h"

namespace {

using velko::Environment;
using velko::Node;
using velko::TimeTriggeredPlan;
using velko::TTValidator;
using velko::model::testing::LogCapture;
using Problem = std::shared_ptr<velko::model::ProblemInstanceImpl>;

// One durative action that makes `done` true at its end, one that needs
// `ready` throughout, and a flag for point conditions.
const char* const kBase = R"(
fluent boolean done := false;
fluent boolean ready := false;
fluent integer [0, 100] count := 0;
action finish() {
    duration := 5;
    [start] not done;
    [end] done := true;
};
action prepare() {
    duration := 2;
    [end] ready := true;
};
action use() {
    duration := 4;
    [all] ready;
    [end] count := count + 1;
};
action spoil() {
    duration := 3;
    [end] ready := false;
};
action use_open() {
    duration := 4;
    [start, end) ready;
};
)";

class Validator : public ::testing::Test {
protected:
    Problem parse(const std::string& text) {
        std::istringstream in(text);
        velko::AnmlParser parser(env_);
        return parser.parse(in);
    }

    std::shared_ptr<TimeTriggeredPlan> plan(Problem problem, const std::string& text) {
        std::istringstream in(text);
        velko::TTPParser reader(env_, problem);
        return reader.parse(in);
    }

    bool validate(const std::string& problem_text, const std::string& plan_text) {
        Problem problem = parse(problem_text);
        TTValidator validator(env_, problem);
        return validator.check_validity(plan(problem, plan_text));
    }

    // The text of the error validation raises, or "" when none.
    std::string error(const std::string& problem_text, const std::string& plan_text) {
        try {
            validate(problem_text, plan_text);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

    // The same for a problem already made.
    std::string error_of(const Problem& problem, const std::string& plan_text) {
        try {
            TTValidator(env_, problem).check_validity(plan(problem, plan_text));
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

    Environment env_;
};

struct Case {
    const char* name;
    const char* problem;  // appended to kBase
    const char* plan;
    bool valid;
    // The DEBUG line that gives the reason (only for invalid plans).
    const char* reason;
};

TEST_F(Validator, PlansAreAcceptedOrRejectedWithTheirReason) {
    const Case cases[] = {
        {"goal reached", "goal [end] done;", "0: finish() [5]", true, ""},
        {"empty plan, goal checked at time 1", "goal [end] done;", "", false, "Condition done is violated!"},
        {"no goals, empty plan", "", "", true, ""},
        {"point condition false", "", "0: finish() [5]\n10: finish() [5]", false,
         "Condition (not done) is violated!"},
        {"condition sees the value before an effect of the same time", "",
         "0: finish() [5]\n5: finish() [5]", true, ""},
        {"over-all condition false", "", "0: use() [4]", false, "Durative Condition ready is violated at time 4"},
        {"over-all condition met", "goal [end] count == 1;", "0: prepare() [2]\n3: use() [4]", true, ""},
        {"over-all condition from an effect at its own start", "", "0: prepare() [2]\n2: use() [4]", false,
         "Durative Condition ready is violated at time 6"},
        {"effect at the upper end comes after the last check", "",
         "0: prepare() [2]\n2.5: use() [4]\n3.5: spoil() [3]", true, ""},
        {"effect inside the interval", "", "0: prepare() [2]\n2.5: use() [4]\n3.4: spoil() [3]", false,
         "Durative Condition ready is violated at time 13/2"},
        {"last effect inside the interval, no event after it", "",
         "0: prepare() [2]\n2.5: use_open() [4]\n3.4: spoil() [3]", false,
         "Durative Condition ready is violated at time 13/2"},
        {"the same, with a later event past its end", "goal [end] true;",
         "0: prepare() [2]\n2.5: use_open() [4]\n3.4: spoil() [3]", false,
         "Durative Condition ready is violated at time 13/2"},
        {"two effects on one fluent at one time", "", "0: prepare() [2]\n0.000001: prepare() [2]",
         false, "Double effect on ready at the same time!"},
        {"goal after a late timed effect", "fluent boolean late := false; [10] late := true; goal [end] late;", "",
         true, ""},
        {"goal before a timed effect", "fluent boolean late := false; [10] late := true; goal [5.0] late;", "",
         false, "Condition late is violated!"},
        {"goal written without a time is checked initially", "goal done;", "0: finish() [5]", false,
         "Condition done is violated!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(validate(std::string(kBase) + c.problem, c.plan), c.valid);
        const auto lines = log.messages();
        if (!c.valid) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), c.reason), lines.end()) << log.messages().back();
        }
    }
}

// A numeric fluent never holds a value outside the bounds of its type (the
// planners find no plan that would need one): a plan that leads there is
// not valid, whether the value comes from an action, a timed value or the
// initial state.
TEST_F(Validator, ValuesOutsideTheBoundsOfTheirFluentAreViolations) {
    const std::string actions = R"(
fluent boolean h := false;
action up() { duration := 1; [end] n := n + 1; [end] h := true; };
action down() { duration := 1; [end] n := n - 1; [end] h := true; };
goal [end] h;
)";
    const std::string integer = "fluent integer [0, 3] n;";
    const std::string real = "fluent float [0.0, 3.0] n; action up_by_half() { duration := 1; "
                             "[end] n := n + 0.5; [end] h := true; };";
    const Case cases[] = {
        {"one above the upper bound", "[start] n := 3;", "0: up() [1]", false,
         "Value 4 of n at time 1 is outside its type integer [0, 3]!"},
        {"one below the lower bound", "[start] n := 0;", "0: down() [1]", false,
         "Value -1 of n at time 1 is outside its type integer [0, 3]!"},
        {"up to the bound", "[start] n := 2;", "0: up() [1]", true, ""},
        {"down to the bound", "[start] n := 1;", "0: down() [1]", true, ""},
        {"a timed value beyond the bound", "[start] n := 1; [5] n := n + 3;", "0: up() [1]", false,
         "Value 5 of n at time 5 is outside its type integer [0, 3]!"},
        {"an initial value beyond the bound", "constant integer k := 7; [start] n := k;", "0: up() [1]", false,
         "Value 7 of n at time 0 is outside its type integer [0, 3]!"},
    };
    const Case real_cases[] = {
        {"a float one above the upper bound", "[start] n := 3.0;", "0: up() [1]", false,
         "Value 4.0 of n at time 1 is outside its type float [0, 3]!"},
        {"a float half above the upper bound", "[start] n := 3.0;", "0: up_by_half() [1]", false,
         "Value 7/2 of n at time 1 is outside its type float [0, 3]!"},
        {"a float below the lower bound", "[start] n := 0.5;", "0: down() [1]", false,
         "Value -1/2 of n at time 1 is outside its type float [0, 3]!"},
        {"a float up to the bound", "[start] n := 2.5;", "0: up_by_half() [1]", true, ""},
    };
    auto check = [&](const std::string& declaration, const Case& c) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(validate(declaration + c.problem + actions, c.plan), c.valid);
        const auto lines = log.messages();
        if (!c.valid) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), c.reason), lines.end())
                << (lines.empty() ? "" : lines.back());
        }
    };
    for (const Case& c : cases) check(integer, c);
    for (const Case& c : real_cases) check(real, c);
}

// Durations are compared with a tolerance just above 1/100000, and only
// where the duration itself is compared.
TEST_F(Validator, DurationConstraintsHaveATolerance) {
    const char* fixed = "action a() { duration := 5; };";
    const char* below = "action a() { [start] duration < 5; };";
    const char* at_most = "action a() { [start] duration <= 5; };";
    const char* at_least = "action a() { [start] 5 <= duration; };";
    struct {
        const char* problem;
        const char* plan;
        bool valid;
    } cases[] = {
        {fixed, "0: a() [5]", true},         {fixed, "0: a() [5.00001]", true},
        {fixed, "0: a() [4.99999]", true},   {fixed, "0: a() [5.000011]", false},
        {fixed, "0: a() [4.999989]", false}, {fixed, "0: a() [6]", false},
        {below, "0: a() [5]", false},        {below, "0: a() [4.99999]", true},
        {at_most, "0: a() [5.00001]", true}, {at_most, "0: a() [5.000011]", false},
        {at_least, "0: a() [4.99999]", true}, {at_least, "0: a() [4.999989]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.problem) + " / " + c.plan);
        LogCapture log;
        EXPECT_EQ(validate(c.problem, c.plan), c.valid);
    }
}

// Start times are rounded to five decimals before anything else: two starts
// that round alike are one time point.
TEST_F(Validator, StartTimesAreRoundedToFiveDecimals) {
    const char* problem = "fluent boolean x := false; action a() { duration := 1; [start] x := true; };";
    EXPECT_FALSE(validate(problem, "0: a() [1]\n0.000001: a() [1]"));
    EXPECT_TRUE(validate(problem, "0: a() [1]\n0.00001: a() [1]"));
}

// Times of the problem written as integers are exact times like decimals.
TEST_F(Validator, ProblemTimesWrittenAsIntegersAreTimes) {
    const std::string problem = "fluent boolean g := false; action raise() { duration := 2; [end] g := true; };";
    const struct {
        const char* condition;
        const char* plan;
        bool valid;
    } cases[] = {
        {"[4] g;", "0: raise() [2]", true},
        {"[4] g;", "2: raise() [2]", false},  // the effect at 4 comes after the check at 4
        {"[3, 5] g;", "0: raise() [2]", true},
        {"[3, 5] g;", "2: raise() [2]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.condition) + " / " + c.plan);
        LogCapture log;
        EXPECT_EQ(error(problem + c.condition, c.plan), "");
        EXPECT_EQ(validate(problem + c.condition, c.plan), c.valid);
    }
}

// An interval condition is checked in the state the effects at its lower end
// leave, and in the state the last effects inside it leave, also when no
// later event falls inside its interval.
TEST_F(Validator, ConditionsOpenAtTheirLowerEndAreChecked) {
    const char* needs = "fluent boolean y := false; action c() { duration := 5; (start, end) y; };";
    const char* sets = "fluent boolean y := false; action c() { duration := 5; [start] y := true; (start, end) y; };";
    const char* sets_closed =
        "fluent boolean y := false; action c() { duration := 5; [start] y := true; [start, end] y; };";
    const struct {
        std::string problem;
        bool valid;
    } cases[] = {
        {needs, false},                                  // its own event is the last one
        {std::string(needs) + " goal [end] true;", false},  // the next event is past its end
        {sets, true},
        {sets_closed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        LogCapture log;
        EXPECT_EQ(validate(c.problem, "0: c() [5]"), c.valid);
    }
}

// The problem's times are exact: a value at [1/2] comes half a unit in, not
// at the start, and a condition at [3/2] is checked at one and a half.
TEST_F(Validator, TimesOfTheProblemFoldExactly) {
    const std::string base = "fluent boolean g := false; action a() { duration := 1; [end] g := true; };"
                             "action b() { duration := 1; [start] g; };";
    const struct {
        const char* problem;
        const char* plan;
        bool valid;
    } cases[] = {
        {"[1/2] g := true;", "0.25: b() [1]", false},
        {"[1/2] g := true;", "0.75: b() [1]", true},
        {"[start + 1/2] g := true;", "0.25: b() [1]", false},
        {"[3/2] g;", "0.25: a() [1]", true},
        {"[3/2] g;", "0.75: a() [1]", false},
        {"[1/2, 3/2] contains g;", "0.25: a() [1]", true},
        {"[1/2, 3/2] contains g;", "0.75: a() [1]", false},
        {"[end - 1/2] g;", "1: a() [1]", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.problem) + " / " + c.plan);
        EXPECT_EQ(validate(base + c.problem, c.plan), c.valid);
    }
}

TEST_F(Validator, ContainmentWindowsNeedTheirConditionOnce) {
    const char* problem =
        "fluent boolean z := false; fluent boolean w := false; fluent boolean later := false;"
        "[3.0] z := true; [4.0] z := false; [6.0] later := true;";
    struct {
        const char* window;
        bool valid;
        const char* reason;
    } cases[] = {
        {"[2.0, 5.0] contains z;", true, ""},
        // No check falls between the effect of 3 and the window's end: the
        // state that effect leaves still counts.
        {"[2.0, 3.5] contains z;", true, ""},
        {"[4.0, 5.0] contains z;", true, ""},  // closed at 4: sees z before the effect of 4
        {"(4.0, 5.0] contains z;", false, "Contains condition z is violated!"},
        // Closed at 3: the check at 3 sees the state before the effect of 3.
        {"[2.0, 3.0] contains z;", false, "Contains condition z is violated!"},
        // Windows still open after the last event close on the state it
        // leaves: never satisfied, or that state lies past their upper end.
        {"[0.0, 200.0] contains w;", false, "Contains condition w is violated!"},
        {"[2.0, 6.0] contains later;", false, "Contains condition later is violated!"},
        {"[0.0, 200.0] contains later;", true, ""},
        {"(6.0, 200.0] contains later;", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        LogCapture log;
        EXPECT_EQ(validate(std::string(problem) + c.window, ""), c.valid);
        if (!c.valid) {
            const auto lines = log.messages();
            EXPECT_NE(std::find(lines.begin(), lines.end(), c.reason), lines.end());
        }
    }
}

// A step that no planner takes is not valid, with the step named: one whose
// duration reads a constant without a value for its arguments, and one that
// gives a parameter an object of a subtype of the parameter's type.
TEST_F(Validator, StepsNoPlannerTakesAreInvalid) {
    const char* const dist =
        "type Obj; instance Obj o1, o2; constant integer dist(Obj a, Obj b); dist(o1, o2) := 3;"
        "fluent boolean done := false;"
        "action move(Obj x, Obj y) { duration := dist(x, y); [end] done := true; }; goal [end] done;";
    const char* const subtype =
        "type Base; type Obj < Base; instance Base b1, b2; instance Obj s1;"
        "fluent boolean done := false;"
        "action a1(Base x, Base y) { duration := 2; [end] done := true; }; goal [end] done;";
    const Case cases[] = {
        {"duration with a value", dist, "0.5: move(o1, o2) [3]", true, ""},
        {"duration without a value", dist, "0.5: move(o2, o1) [3]", false,
         "Step move(o2, o1) at time 1/2 is not applicable: No value for constant dist(o2, o1)"},
        {"objects of the type", subtype, "0.5: a1(b2, b1) [2]", true, ""},
        {"object of a subtype", subtype, "0.5: a1(s1, b1) [2]", false,
         "Step a1(s1, b1) at time 1/2 is not applicable: s1 is not an object of type Base!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(validate(c.problem, c.plan), c.valid);
        const auto lines = log.messages();
        if (!c.valid) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), c.reason), lines.end())
                << (lines.empty() ? "" : lines.back());
        }
    }
}

TEST_F(Validator, ExpressionsThatCannotBeEvaluatedRaise) {
    struct {
        const char* problem;
        const char* plan;
        const char* text;
    } cases[] = {
        {"fluent boolean x := false; [end] x := true;", "",
         "InvalidParameterError: Unsupported timing for expression: [end] (x := true)"},
        {"fluent boolean x := false; fluent integer k := 2; action w() { duration := 1; [end] k := 3; };\n"
         "[0, end] contains [k] x;",
         "", "InvalidParameterError: in the problem: the time [0.0, end] contains [k] reads the fluent k, which an "
             "effect changes (a time reads numbers, constants and static values)"},
        {"fluent boolean x := false; process p() { [start] x := true; };", "",
         "InternalError: Processes are not supported!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        EXPECT_EQ(error(c.problem, c.plan), c.text);
    }
}

// An increase or decrease changes its fluent by its amount in the state
// before the effects of its time; a value outside the fluent's bounds is no
// state a planner reaches.
TEST_F(Validator, IncreasesAndDecreasesAreApplied) {
    const std::string fuel =
        "fluent float [0.0, 10.0] fuel;\n"
        "action up() { duration := 1; [end] fuel :+= 5.0/2; };\n"
        "action down() { duration := 1; [start] fuel :-= 3; };\n"
        "[start] fuel := 2.0;\n";
    const struct {
        const char* goal;
        const char* plan;
        bool valid;
    } cases[] = {
        {"goal [end] fuel >= 4.0;", "0: up() [1]", true},
        {"goal [end] fuel >= 5.0;", "0: up() [1]", false},
        {"goal [end] fuel >= 7.0;", "0: up() [1]\n2: up() [1]", true},
        {"goal [end] fuel == 1.5;", "0: up() [1]\n2: down() [1]", true},
        {"goal [end] fuel <= 2.0;", "0: down() [1]", false},  // below 0
        {"goal [end] fuel >= 0.0;", "0: up() [1]\n2: up() [1]\n4: up() [1]\n6: up() [1]", false},  // above 10
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.goal) + " " + c.plan);
        EXPECT_EQ(validate(fuel + c.goal, c.plan), c.valid);
    }
}

TEST_F(Validator, ContinuousChangeIsRefused) {
    Problem problem = parse("fluent float r := 0;");
    velko::model::ExpressionFactory& ef = env_.get_expression_factory();
    problem->add_expression(ef.make_le(ef.make_time_anchor(), ef.make_rational_constant(velko::rational(1))));
    try {
        TTValidator validator(env_, problem);
        FAIL() << "no refusal";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "InternalError: Continuous change is not supported!");
    }
}

// A false point condition ends the simulation before an effect of the same
// time whose value cannot be evaluated.
TEST_F(Validator, ViolationComesBeforeLaterEffectsOfItsTime) {
    const char* problem =
        "fluent boolean x := false; fluent integer n := 0; fluent integer m;"
        "action a() { duration := 1; [start] x; [start] n := m; };";
    const std::string unvalued = "Fluent m has no value at time 0, where m is evaluated!";
    {
        LogCapture log;
        EXPECT_FALSE(validate(problem, "0: a() [1]"));
        const auto lines = log.messages();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Condition x is violated!"), lines.end());
        EXPECT_EQ(std::find(lines.begin(), lines.end(), unvalued), lines.end());
    }
    LogCapture log;
    const char* unchecked = "fluent integer n := 0; fluent integer m; action a() { duration := 1; [start] n := m; };";
    EXPECT_FALSE(validate(unchecked, "0: a() [1]"));
    const auto lines = log.messages();
    EXPECT_NE(std::find(lines.begin(), lines.end(), unvalued), lines.end());
}

// Reading a fluent or a constant where it has no value makes a plan not
// valid, with the reference named.
TEST_F(Validator, ReadingWhatHasNoValueIsNotValid) {
    const char* const robot = R"(
type location; type robot;
fluent boolean located(robot r, location l);
action move(robot r, location from, location to) {
    duration := 5; [start] located(r, from); [start] located(r, from) := false; [end] located(r, to) := true; };
instance location l1, l2; instance robot r1;
[start] located(r1, l1) := true;
goal [end] located(r1, l2);
)";
    const std::string done = "fluent boolean done := false;\n";
    const Case cases[] = {
        {"condition at start", "fluent boolean h; action a() { duration := 1; [start] h; };", "0: a() [1]", false,
         "Fluent h has no value at time 0, where h is evaluated!"},
        {"goal", robot, "", false, "Fluent located(r1, l2) has no value at time 1, where located(r1, l2) is evaluated!"},
        {"goal reached", robot, "0: move(r1, l1, l2) [5]", true, ""},
        {"value of an effect", "fluent integer n; action a() { duration := 5; [end] n := n + 1; };", "0: a() [5]",
         false, "Fluent n has no value at time 5, where (n + 1) is evaluated!"},
        {"argument of an effect",
         "type T; instance T o1; fluent T which; fluent boolean on(T x); [start] on(o1) := false;"
         "action a() { duration := 1; [end] on(which) := true; };",
         "0: a() [1]", false, "Fluent which has no value at time 1, where on(which) is evaluated!"},
        {"over an interval", "fluent boolean h; fluent boolean g := false; action a() { duration := 2; [start] g := true; };"
         "[1, 3] g or h;", "0: a() [2]", true, ""},
        {"over an interval, read", "fluent boolean h; fluent boolean g := false;"
         "[1, 3] g or h;", "", false, "Fluent h has no value at time 1, where (g or h) is evaluated!"},
        {"constant", "type T; instance T o1, o2; constant integer k(T x); k(o1) := 1; goal [end] k(o2) == 1;", "",
         false, "Constant k(o2) has no value at time 1, where (k(o2) == 1) is evaluated!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(validate(done + c.problem, c.plan), c.valid);
        const auto lines = log.messages();
        if (!c.valid) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), c.reason), lines.end())
                << (lines.empty() ? "" : lines.back());
        }
    }
}

// The verdict and reason of each case, each read in an environment of its
// own: the order of start values is the order in which their statements
// were made, and a fresh environment keeps the written one.
template <std::size_t N>
void expect_verdicts_in_order(const std::string& base, const Case (&cases)[N]) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Environment env;
        std::istringstream text(base + c.problem);
        Problem problem = velko::AnmlParser(env).parse(text);
        std::istringstream plan_text(c.plan);
        std::shared_ptr<TimeTriggeredPlan> plan = velko::TTPParser(env, problem).parse(plan_text);
        LogCapture log;
        EXPECT_EQ(TTValidator(env, problem).check_validity(plan), c.valid);
        const auto lines = log.messages();
        if (!c.valid) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), c.reason), lines.end())
                << (lines.empty() ? "" : lines.back());
        }
    }
}

// Start values are read one after another, as the planners build their
// first state: each reads the values given before it.
TEST_F(Validator, StartValuesReadTheValuesGivenBeforeThem) {
    const std::string base =
        "fluent integer [0, 100] x; fluent integer [0, 100] v; fluent integer [0, 100] w;\n"
        "fluent boolean done := false; constant integer k := 3;\n"
        "action a() { duration := 1; [end] done := true; };\n";
    const Case cases[] = {
        {"a value read", "[start] x := 5; [start] v := x + 1; goal [end] v == 6 and done;", "0: a() [1]", true, ""},
        {"a chain", "[start] x := 5; [start] v := x + 1; [start] w := v * 2; goal [end] w == 12 and done;",
         "0: a() [1]", true, ""},
        {"a chain, another goal", "[start] x := 5; [start] v := x + 1; [start] w := v * 2; goal [end] w == 11;",
         "0: a() [1]", false, "Condition (w == 11) is violated!"},
        {"written at 0", "[0] x := 5; [0.0] v := x + 1; [start] w := v; goal [end] w == 6 and done;", "0: a() [1]",
         true, ""},
        {"a constant read", "[start] v := k + x; [start] x := 1; goal [end] done;", "0: a() [1]", false,
         "Fluent x has no value at time 0, where the start value of v is evaluated!"},
        {"a constant and a value read", "[start] x := 1; [start] v := k + x; goal [end] v == 4 and done;",
         "0: a() [1]", true, ""},
        {"read before it is given", "[start] v := x + 1; [start] x := 5; goal [end] done;", "0: a() [1]", false,
         "Fluent x has no value at time 0, where the start value of v is evaluated!"},
        {"never given", "[start] v := x + 1; goal [end] done;", "0: a() [1]", false,
         "Fluent x has no value at time 0, where the start value of v is evaluated!"},
        {"given later", "[start] v := x + 1; [2] x := 5; goal [end] done;", "0: a() [1]", false,
         "Fluent x has no value at time 0, where the start value of v is evaluated!"},
        {"given again alike after it is read", "[start] x := 5; [start] v := x + 1; [start] x := v - 1;"
         "goal [end] v == 6 and x == 5 and done;", "0: a() [1]", true, ""},
        {"outside its bounds", "[start] x := 100; [start] v := x + 1; goal [end] done;", "0: a() [1]", false,
         "Value 101 of v at time 0 is outside its type integer [0, 100]!"},
    };
    expect_verdicts_in_order(base, cases);
}

// A step that does not give its action the object and the arguments it
// takes is refused, naming what is missing.
TEST_F(Validator, StepsWithoutWhatTheirActionTakesAreRefused) {
    Problem problem = parse(R"(
type Room with { fluent boolean lit; action switch_on() { duration := 3; [end] lit := true; }; };
instance Room hall;
[start] hall.lit := false;
fluent boolean done := false;
action finish(Room r) { duration := 1; [end] done := true; };
)");
    velko::model::ExpressionFactory& ef = env_.get_expression_factory();
    const auto hall = problem->instances().at("hall");
    Node* hall_ref = ef.make_instance_reference(hall);
    const auto switch_on = problem->user_types().at("Room")->actions().at("switch_on");
    const auto finish = problem->actions().at("finish");
    struct {
        std::shared_ptr<velko::model::ActionImpl> action;
        std::vector<Node*> arguments;
        std::shared_ptr<velko::model::InstanceImpl> instance;
        const char* text;
    } cases[] = {
        {switch_on, {}, nullptr, "InvalidParameterError: The step at 0 applies the action 'switch_on' without the "
                                 "object that performs it"},
        {finish, {hall_ref}, hall, "InvalidParameterError: The step at 0 applies the action 'finish' on an object, "
                                   "but no object performs it"},
        {finish, {}, nullptr, "InvalidParameterError: The step at 0 applies the action 'finish' to 0 arguments; it "
                              "takes 1"},
        {finish, {hall_ref, hall_ref}, nullptr, "InvalidParameterError: The step at 0 applies the action 'finish' "
                                                "to 2 arguments; it takes 1"},
        {switch_on, {}, hall, ""},
        {finish, {hall_ref}, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto p = std::make_shared<TimeTriggeredPlan>(env_);
        p->add_step(std::make_shared<velko::TimeTriggeredStep>(velko::rational(0), c.action, c.arguments,
                                                               velko::rational(c.action == finish ? 1 : 3),
                                                               nullptr, c.instance));
        std::string text;
        try {
            TTValidator(env_, problem).check_validity(p);
        } catch (const std::exception& e) {
            text = e.what();
        }
        EXPECT_EQ(text, c.text);
    }
}

// A containment inside an action is a window over the step's own times.
TEST_F(Validator, ContainmentsInsideAnActionAreWindowsOfTheStep) {
    const std::string problem =
        "fluent boolean g := false; fluent boolean d := false; fluent integer len := 4;\n"
        "action b() { duration >= 0 and duration <= 10; [start] g := true; [end] g := false; };\n"
        "action shrink() { duration := 1; [end] len := 2; };\n";
    const std::string instant = "action a() { duration := 3; [start, end] contains g; [end] d := true; };";
    // An action of uncertain length: its containment holds at every length
    // it may take, each its own window and length.
    auto uncertain = [](const char* range, const char* containment) {
        return std::string("action a() { duration :in ") + range + "; " + containment + " g; [end] d := true; };";
    };
    const std::string opens_late = uncertain("[1, 5]", "[start + 2, end] contains");
    const std::string opens_late_long = uncertain("[1, 5]", "[start + 2, end] contains [1]");
    const std::string opens_late_long3 = uncertain("[3, 5]", "[start + 2, end] contains [1]");
    const std::string whole = uncertain("[3, 4]", "[start, end] contains [duration]");
    const std::string whole_but_one = uncertain("[3, 4]", "[start + 1, end] contains [duration - 1]");
    const std::string from_state = uncertain("[len, 4]", "[start + 1/2, end] contains [duration - 2]");
    const std::string closes_early = uncertain("[2, 4]", "[start, end - 1] contains");
    auto of_length = [](const char* window, const char* length) {
        return std::string("action a() { duration := 3; ") + window + " contains [" + length +
               "] g; [end] d := true; };";
    };
    const struct {
        std::string action;
        const char* plan;
        bool valid;
    } cases[] = {
        {instant, "0: a() [3]\n1: b() [1]", true},
        {instant, "0: a() [3]\n3.5: b() [1]", false},
        // b makes g true on (1, 1 + its length]: a closed stretch of a
        // length needs more than that length there.
        {of_length("[start, end]", "1"), "0: a() [3]\n1: b() [1]", false},
        {of_length("[start, end]", "1"), "0: a() [3]\n1: b() [1.25]", true},
        {of_length("[start, end]", "2"), "0: a() [3]\n1: b() [1]", false},
        {of_length("[start, end]", "2"), "0: a() [3]\n1: b() [2]", false},
        {of_length("[start, end]", "2"), "0: a() [3]\n0.5: b() [2.5]", true},
        // g already true at a's start: the stretch may begin there, when
        // the window holds its lower end.
        {of_length("[start, end]", "3"), "0: b() [4]\n1: a() [3]", true},
        {of_length("(start, end]", "3"), "0: b() [4]\n1: a() [3]", false},
        {of_length("[start, end]", "3"), "0: b() [3.5]\n1: a() [3]", false},
        // Lengths from 2 to 5 give [start + 2, end] a point: g is asked at
        // 2 at length 2, somewhere in [2, 5] at length 5.
        {opens_late, "0: a() [5]", false},
        {opens_late, "0: a() [5]\n1: b() [2]", true},
        {opens_late, "0: a() [5]\n2.5: b() [1]", false},
        {opens_late, "0: a()", false},
        {opens_late, "0: a()\n1: b() [2]", true},
        // A stretch of 1 in [2, end] does not fit at lengths below 3.
        {opens_late_long, "0: a() [5]", false},
        {opens_late_long, "0: a() [5]\n1: b() [5]", false},
        {opens_late_long3, "0: a() [5]\n1: b() [2.5]", true},
        {opens_late_long3, "0: a() [5]\n2: b() [2]", false},
        {whole, "0: b() [6]\n0.5: a() [4]", true},
        {whole, "0: b() [4]\n0.5: a() [4]", false},
        {whole, "0: b() [6]\n0: a() [4]", false},
        {whole_but_one, "0: b() [6]\n0.5: a() [4]", true},
        {whole_but_one, "0: b() [3]\n0.5: a() [4]", false},
        // The range read in the state at the step's start: from 2 to 4.
        {from_state, "0: shrink() [1]\n0: b() [8]\n2: a() [4]", true},
        {from_state, "0: shrink() [1]\n0: b() [3]\n2: a() [4]", false},
        {from_state, "0: b() [3]\n2: a() [4]", false},
        {from_state, "0: b() [3.5]\n2: a() [4]", false},
        {from_state, "0: b() [4.5]\n2: a() [4]", true},
        // A window that closes before the end is narrowest at the shortest.
        {closes_early, "0: a() [4]\n0.5: b() [0.25]", true},
        {closes_early, "0: a() [4]\n1.5: b() [1]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action + c.plan);
        EXPECT_EQ(validate(problem + c.action, c.plan), c.valid);
    }
}

// A containment of some length needs its condition over a closed stretch
// that long inside its window, as a step that long asks it over [all]: a
// condition at a time reads the state before the effects of that time, so
// a state that begins at t holds after t only.
TEST_F(Validator, ContainmentOfALengthNeedsItsConditionOverAClosedStretch) {
    const std::string action =
        "fluent boolean g := false;\n"
        "action a() { duration >= 0 and duration <= 30; [start] g := true; [end] g := false; };\n";
    const std::string all = action + "action b() { duration := 2; [all] g; };\n";
    const std::string timed = "fluent boolean g := false; [3.0] g := true; [4.5] g := false;\n";
    const std::string initially = "fluent boolean g := true; [2] g := false;\n";
    const struct {
        std::string problem;
        const char* plan;
        bool valid;
    } cases[] = {
        // g holds on (0, 2] only.
        {action + "[0, 20] contains [2] g;", "0: a() [2]", false},
        {action + "[0, 20] contains [2] g;", "0: a() [2.5]", true},
        {all, "0: a() [2]\n0: b() [2]", false},
        {all, "0: a() [2.5]\n0.25: b() [2]", true},
        {action + "[0, 20] contains [1] g;", "0: a() [2]", true},
        {action + "[0, 20] contains [1] g;", "0: a() [1/2]", false},
        {action + "[0, 20] contains [1] g;", "0: a() [1/2]\n1: a() [1/2]", false},
        {action + "[0, 20] contains [1] g;", "0: a() [1/2]\n1: a() [1]", false},
        {action + "[0, 20] contains [1] g;", "0: a() [1/2]\n1: a() [1.25]", true},
        // The window ends at 20: g holds on (19, 20] inside it.
        {action + "[0, 20] contains [1] g;", "19: a() [1]", false},
        {action + "[0, 20] contains [1] g;", "19: a() [2]", false},
        {action + "[0, 20] contains [1] g;", "18.5: a() [2]", true},
        {action + "[0, 20] contains [1] g;", "19.5: a() [2]", false},
        {action + "[0, 20] contains [1/2] g;", "0: a() [1/2]", false},
        {action + "[0, 20] contains [1/2] g;", "0: a() [0.75]", true},
        {action + "[0, 20] contains [0.5] g;", "0: a() [0.25]", false},
        {action + "[0, 20] contains [1] g;", "", false},
        // g holds on (3, 4.5].
        {timed + "[0, 20] contains [3/2] g;", "", false},
        {timed + "[0, 20] contains [1.4] g;", "", true},
        {timed + "[0, 20] contains [2] g;", "", false},
        {timed + "[4, 20] contains [1] g;", "", false},
        {timed + "[4, 20] contains [1/2] g;", "", true},
        {timed + "(4, 20] contains [1/2] g;", "", false},
        {timed + "[0, 3.5] contains [1/2] g;", "", false},
        {timed + "[0, 3.6] contains [1/2] g;", "", true},
        {timed + "[0, 3.4] contains [1/2] g;", "", false},
        // g holds on [0, 2].
        {initially + "[0, 2] contains [2] g;", "", true},
        {initially + "(0, 2] contains [2] g;", "", false},
        {initially + "[0, 20] contains [2.5] g;", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem + c.plan);
        LogCapture log;
        EXPECT_EQ(validate(c.problem, c.plan), c.valid);
        if (!c.valid && c.problem.find("contains") != std::string::npos) {
            const auto lines = log.messages();
            EXPECT_NE(std::find(lines.begin(), lines.end(), "Contains condition g is violated!"), lines.end());
        }
    }
}

// The stretch of a containment of some length lies inside its window at
// both ends: a window exactly that long holds one only when closed at both,
// wherever the window is (a step's, one of uncertain length, the problem's,
// from the end) and however its length is written.
TEST_F(Validator, ContainmentOfALengthFitsInsideBothEdgesOfItsWindow) {
    const std::string base =
        "fluent boolean h := true; fluent boolean q := true; [3] q := false;\n"
        "action n() { duration := 2; };\n"
        "action u() { duration :in [1, 2]; };\n";
    auto fixed = [](const char* window, const char* length) {
        return std::string("action k() { duration := 2; ") + window + " contains [" + length + "] h; };\n";
    };
    auto ranged = [](const char* window, const char* length) {
        return std::string("action k() { duration :in [2, 3]; ") + window + " contains [" + length + "] h; };\n";
    };
    const std::string step = "0: k() [2]";
    const std::string longest = "0: k() [3]";
    const struct {
        std::string statements;
        std::string plan;
        bool valid;
    } cases[] = {
        // A step's window, one unit long at length 2.
        {fixed("[start + 1, end]", "1"), step, true},
        {fixed("[start + 1, end)", "1"), step, false},
        {fixed("(start + 1, end]", "1"), step, false},
        {fixed("(start + 1, end)", "1"), step, false},
        {fixed("[start, end - 1]", "1"), step, true},
        {fixed("[start, end - 1)", "1"), step, false},
        {fixed("[start, start + 3/2)", "1"), step, true},
        // Timed from the end.
        {fixed("[end - 1, end]", "1"), step, true},
        {fixed("[end - 1, end)", "1"), step, false},
        {fixed("(end - 1, end]", "1"), step, false},
        {fixed("(end - 3/2, end)", "1"), step, true},
        // A length that reads the step's.
        {fixed("[start + 1, end]", "duration - 1"), step, true},
        {fixed("[start + 1, end)", "duration - 1"), step, false},
        {fixed("[start, end]", "duration"), step, true},
        {fixed("[start, end)", "duration"), step, false},
        {fixed("(start, end]", "duration"), step, false},
        // Of uncertain length: the window is one unit long at length 2.
        {ranged("[start + 1, end]", "1"), longest, true},
        {ranged("[start + 1, end)", "1"), longest, false},
        {ranged("(start + 1, end]", "1"), longest, false},
        {ranged("[end - 1, end]", "1"), longest, true},
        {ranged("[end - 1, end)", "1"), longest, false},
        {ranged("[start + 1, start + 2)", "1"), longest, false},
        {ranged("[start + 1, end)", "duration - 1"), longest, false},
        {ranged("[start, end)", "duration - 1"), longest, true},
        {ranged("(start, end]", "duration - 1"), longest, true},
        {ranged("(start, end)", "duration"), longest, false},
        // The problem's window, after the end for the empty plan.
        {"[2, 3] contains [1] h;\n", "", true},
        {"[2, 3) contains [1] h;\n", "", false},
        {"(2, 3] contains [1] h;\n", "", false},
        {"(2, 3) contains [1] h;\n", "", false},
        {"[2, 7/2) contains [1] h;\n", "", true},
        {"(2, 7/2) contains [1] h;\n", "", true},
        // q holds up to 3, where it is read before its change.
        {"[1, 3] contains [2] q;\n", "", true},
        {"[1, 3) contains [2] q;\n", "", false},
        {"[1, 4) contains [2] q;\n", "", true},
        // From the end: it lies at 3 after n().
        {"[end - 1, end] contains [1] h;\n", "0: n() [2]", true},
        {"[end - 1, end) contains [1] h;\n", "0: n() [2]", false},
        {"(end - 1, end] contains [1] h;\n", "0: n() [2]", false},
        // From an end anywhere from 2 to 3 after u().
        {"[end - 1, end] contains [1] h;\n", "0: u() [2]", true},
        {"[end - 1, end) contains [1] h;\n", "0: u() [2]", false},
        {"(end - 1, end] contains [1] h;\n", "0: u() [2]", false},
        {"[end - 3/2, end) contains [1] h;\n", "0: u() [2]", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statements + c.plan);
        EXPECT_EQ(validate(base + c.statements, c.plan), c.valid);
    }
}

// A containment of length 0 asks its condition at one point of its window,
// read before that instant's effects as every point condition is, and so
// judges as the containment without a length: at every edge, of the
// problem's windows and a step's, from the start and from the end, at
// every length of an uncertain one (where its window holds no point, it
// asks nothing there).
TEST_F(Validator, ContainmentOfLengthZeroAsksOnePointOfItsWindow) {
    // z holds over (2, 4], q over [0, 3]; the empty plan ends at 5.
    const std::string base =
        "fluent boolean q := true; [3] q := false; fluent boolean z := false; [2] z := true; [4] z := false;\n";
    auto k = [](const char* window, const char* condition) {
        return std::string("action k() { duration := 2; ") + window + " contains [0] " + condition + "; };";
    };
    auto u = [](const char* window, const char* condition) {
        return std::string("action u() { duration :in [1, 2]; ") + window + " contains [0] " + condition + "; };";
    };
    const struct {
        std::string statement;
        const char* plan;
        bool valid;
    } cases[] = {
        {"[1, 2] contains [0] z;", "", false},
        {"[1, 2) contains [0] z;", "", false},
        {"[1, 2] contains [0] q;", "", true},
        {"[3, 5] contains [0] q;", "", true},
        {"(3, 5] contains [0] q;", "", false},
        {"[4, 5] contains [0] z;", "", true},
        {"(4, 5] contains [0] z;", "", false},
        {"(2, 5) contains [0] z;", "", true},
        {"[5, 6] contains [0] q;", "", false},
        {"[5, 6] contains [0] not q;", "", true},
        {"[end - 2, end - 1] contains [0] z;", "", true},
        {"[end - 1, end] contains [0] z;", "", true},
        {"(end - 1, end] contains [0] z;", "", false},
        {"[end - 3, end - 2) contains [0] z;", "", true},
        {"[end - 4, end - 3] contains [0] z;", "", false},
        {k("[start, start + 1]", "z"), "1: k() [2]", false},
        {k("[start, start + 1)", "z"), "1: k() [2]", false},
        {k("[start + 1, end]", "z"), "1: k() [2]", true},
        {k("[start + 1, start + 1]", "z"), "1: k() [2]", false},
        {k("[end, end]", "z"), "1: k() [2]", true},
        {k("[end - 2, end - 2]", "z"), "2: k() [2]", false},
        {k("(start, end]", "z"), "2: k() [2]", true},
        {k("[end, end]", "q"), "1: k() [2]", true},
        {k("[end - 1, end]", "q"), "2: k() [2]", true},
        {k("(end - 1, end]", "q"), "2: k() [2]", false},
        {u("[end - 1, end]", "z"), "2: u()", true},
        {u("[end - 1, end]", "z"), "1: u()", false},
        {u("[start + 1, end]", "z"), "1: u()", false},
        {u("[start + 1, end]", "z"), "3/2: u()", true},
        {u("(start + 1, end]", "z"), "1: u()", true},
        {u("[start, end - 1]", "q"), "3: u()", true},
        {u("(start, end - 1]", "q"), "3: u()", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement + " " + c.plan);
        EXPECT_EQ(validate(base + c.statement, c.plan), c.valid);
        std::string unlengthed = c.statement;
        unlengthed.erase(unlengthed.find("[0] "), 4);
        EXPECT_EQ(validate(base + unlengthed, c.plan), c.valid);
    }
}

// Plans of problems with objects that own actions are mapped forward
// through the flattener before the simulation.
TEST_F(Validator, PlansAreMappedThroughTheCompilers) {
    const char* problem = R"(
type Robot with {
    fluent boolean moved;
    action move() { duration := 1; [start] not moved; [end] moved := true; };
};
instance Robot r1, r2;
[start] { r1.moved := false; r2.moved := false; };
goal [end] r1.moved and r2.moved;
)";
    EXPECT_TRUE(validate(problem, "0: r1.move() [1]\n0: r2.move() [1]"));
    EXPECT_FALSE(validate(problem, "0: r1.move() [1]"));
    EXPECT_FALSE(validate(problem, "0: r1.move() [1]\n2: r1.move() [1]\n4: r2.move() [1]"));
}

// A plan does not choose how long an action of uncertain duration lasts (the
// planners return such steps without a duration): the step is checked as if
// it ran to its longest duration, with its end effects possibly already
// there from its shortest one.
TEST_F(Validator, StepsOfUncertainActionsWithoutDurationAreChecked) {
    const std::string problem = R"(
fluent boolean done := false;
fluent boolean used := false;
fluent integer [1, 5] k := 4;
action slow() { duration :in [1, 3]; [end] done := true; };
action use() { duration := 1; [start] done; [end] used := true; };
action vague() { duration :in [1, k]; [end] done := true; };
action grow() { duration := 1; [end] k := 5; };
)";
    // Plan text always gives a duration: the steps written with [0] are
    // made steps without one.
    auto check = [&](const std::string& extra, const std::string& text) {
        Problem p = parse(problem + extra);
        auto written = plan(p, text);
        auto stripped = std::make_shared<TimeTriggeredPlan>(env_);
        for (const auto& [start, steps] : written->steps) {
            for (const auto& s : steps) {
                stripped->add_step(s->duration == velko::rational(0)
                                       ? std::make_shared<velko::TimeTriggeredStep>(start, s->action, s->parameters,
                                                                                     nullptr, nullptr)
                                       : s);
            }
        }
        return TTValidator(env_, p).check_validity(stripped);
    };
    const struct {
        const char* extra;
        const char* plan;
        bool valid;
    } cases[] = {
        {"goal [end] done;", "0: slow() [0]", true},
        {"goal [end] done;", "0: slow() [3]", true},
        {"goal [end] used;", "0: slow() [0]\n3.5: use() [1]", true},
        {"goal [end] used;", "0: slow() [0]\n2: use() [1]", false},  // it may not have ended yet
        {"goal [end] used;", "0: slow() [0]\n3: use() [1]", false},  // [start] reads before the end
        // A longest length read in a state is read at the step's start,
        // and the problem's end follows the length read there.
        {"goal [end] done;", "0: vague() [0]", true},
        {"goal [end] used;", "0: vague() [0]\n4.5: use() [1]", true},
        {"goal [end] used;", "0: vague() [0]\n3.5: use() [1]", false},
        {"goal [end] used;", "0: grow() [1]\n2: vague() [0]\n7.5: use() [1]", true},
        {"goal [end] used;", "0: grow() [1]\n2: vague() [0]\n6.5: use() [1]", false},
        {"[end - 1/2] done;", "0: vague() [0]", true},
        {"[end - 1/2] done;", "0: grow() [1]\n2: vague() [0]", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plan);
        LogCapture log;
        EXPECT_EQ(check(c.extra, c.plan), c.valid);
    }
}

// A simulated effect runs at its time on the state before that time's
// effects, with the step's arguments whatever it is called with.
TEST_F(Validator, SimulatedEffectsRunWithTheStepsArguments) {
    const char* text = R"(
type Thing;
instance Thing t1;
fluent integer [0, 100] count := 1;
fluent integer [0, 100] other;
action bump(Thing x) { duration := 1; };
action set_count() { duration := 1; [end] count := 50; };
action set_high() { duration := 1; [end] count := 97; };
action set_other() { duration := 1; [end] other := 3; };
goal [end] count == 8;
)";
    velko::model::ExpressionFactory& ef = env_.get_expression_factory();
    auto run = [&](const std::string& plan_text) {
        Problem problem = parse(text);
        Node* count = ef.make_fluent_reference(problem->fluents().at("count"), {});
        Node* t1 = ef.make_instance_reference(problem->instances().at("t1"));
        auto bump = problem->actions().at("bump");
        bump->add_simulated_effect(std::make_shared<velko::model::SimulatedEffectImpl>(
            ef.make_point_interval(ef.make_end_anchor()), std::vector<Node*>{count},
            [&ef, count, t1](const velko::SearchState* state, const velko::FluentIndexMap& indices,
                             const std::vector<Node*>& args) {
                const long before = static_cast<long>(ef.get_integer_constant(state->value(indices, count)));
                const long step = args == std::vector<Node*>{t1} ? 7 : 0;
                return std::vector<Node*>{ef.make_integer_constant(velko::integer(before + step))};
            }));
        TTValidator validator(env_, problem);
        return validator.check_validity(plan(problem, plan_text));
    };
    EXPECT_TRUE(run("0: bump(t1) [1]"));
    {
        LogCapture log;
        EXPECT_FALSE(run("0: bump(t1) [1]\n0: set_count() [1]"));
        const auto lines = log.messages();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Double effect on count at the same time!"), lines.end());
    }
    {
        // Its values keep to their fluents' bounds like any other.
        LogCapture log;
        EXPECT_FALSE(run("0: set_high() [1]\n2: bump(t1) [1]"));
        const auto lines = log.messages();
        const char* reason = "Value 104 of count at time 3 is outside its type integer [0, 100]!";
        EXPECT_NE(std::find(lines.begin(), lines.end(), reason), lines.end());
    }
    // `other` had no initial value, so the state handed to the function has
    // no slot for it.
    try {
        run("0: set_other() [1]\n2: bump(t1) [1]");
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "InternalError: Found an unexpected fluent: other");
    }
}

// One step of a plan: its start, its action (no arguments) and its length,
// written as the plan text writes them, a sign allowed.
struct Step {
    const char* start;
    const char* action;
    const char* duration;
};

// A plan wrong only in a step's start, length or times, and the right plan
// beside it.
struct StepCase {
    const char* name;
    const char* action;  // added to kLength
    std::vector<Step> plan;
    bool valid;
    const char* reason;  // the DEBUG line (only for invalid plans)
};

// `len` gives the length of `a`: 1 from the start, 5 once `w` has run.
const char* const kLength = R"(
fluent integer len;
fluent boolean h;
[start] len := 1; [start] h := false;
action w() { duration := 1; [end] len := 5; };
[end] h;
)";

// The plan of `steps`, made step by step; a sign is allowed where the plan
// reader refuses it.
std::shared_ptr<TimeTriggeredPlan> built_plan(Environment& env, const Problem& problem, const std::vector<Step>& steps) {
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    for (const Step& s : steps) {
        plan->add_step(std::make_shared<velko::TimeTriggeredStep>(velko::rational_from_string(s.start),
                                                                  problem->actions().at(s.action), std::vector<Node*>{},
                                                                  velko::rational_from_string(s.duration), nullptr, nullptr));
    }
    return plan;
}

std::string plan_text(const std::vector<Step>& steps) {
    std::string text;
    for (const Step& s : steps) text += std::string(s.start) + ": " + s.action + "() [" + s.duration + "]\n";
    return text;
}

bool has_sign(const std::vector<Step>& steps) {
    return std::any_of(steps.begin(), steps.end(),
                       [](const Step& s) { return s.start[0] == '-' || s.duration[0] == '-'; });
}

// Each step is judged at its own length and place, in the state at its
// start: its start is not negative, its length is one its action may take
// there and not negative, and every time of it, read at that length, lies
// within it. A plan read from text and the same plan built step by step get
// one verdict.
TEST_F(Validator, StepsAreJudgedAtTheirOwnLengthAndPlace) {
    const char* const after = "action a() { duration := len; [start + 2] h := true; };";
    const char* const before = "action a() { duration := len; [end - 2] h := true; };";
    const char* const point = "action a() { duration := len; [start] h := true; [start + 2] h; };";
    const char* const interval = "action a() { duration := len; [start] h := true; (start, start + 2] h; };";
    const char* const window = "action a() { duration := len; [start] h := true; [start, start + 2] contains h; };";
    const char* const negative =
        "action a() { duration := len; [start] h := true; }; action down() { duration := 1; [end] len := -1; };";
    const char* const plain = "action a() { duration := len; [start] h := true; };";
    const std::vector<Step> right = {{"0", "w", "1"}, {"1.01", "a", "5"}};
    const StepCase cases[] = {
        {"effect after the end", after, {{"0", "a", "1"}}, false,
         "Step a() at time 0 is not applicable: the time (start + 2) falls at 2, after its end at 1"},
        {"effect after the end, the length read after a change", after, right, true, ""},
        {"a length the state at the start does not give", after, {{"0", "w", "1"}, {"0.5", "a", "5"}}, false,
         "Step a() at time 1/2 is not applicable: its length 5 is not one (duration := len) gives in the state at "
         "its start"},
        {"the state at the start is the one before the effects of its time", after,
         {{"0", "w", "1"}, {"1", "a", "5"}}, false,
         "Step a() at time 1 is not applicable: its length 5 is not one (duration := len) gives in the state at "
         "its start"},
        {"effect before the start", before, {{"0", "a", "1"}}, false,
         "Step a() at time 0 is not applicable: the time (end - 2) falls at -1, before its start at 0"},
        {"effect before the start, the length read after a change", before, right, true, ""},
        {"point condition after the end", point, {{"0", "a", "1"}}, false,
         "Step a() at time 0 is not applicable: the time (start + 2) falls at 2, after its end at 1"},
        {"point condition inside", point, right, true, ""},
        {"interval after the end", interval, {{"0", "a", "1"}}, false,
         "Step a() at time 0 is not applicable: the time (start + 2) falls at 2, after its end at 1"},
        {"interval inside", interval, right, true, ""},
        {"containment window after the end", window, {{"0", "a", "1"}}, false,
         "Step a() at time 0 is not applicable: the time (start + 2) falls at 2, after its end at 1"},
        {"containment window inside", window, right, true, ""},
        {"a step at -1", plain, {{"-1", "a", "1"}}, false,
         "Step a() at time -1 is not applicable: its start -1 is negative"},
        {"a step at 0", plain, {{"0", "a", "1"}}, true, ""},
        {"a negative length the state gives", negative, {{"0", "down", "1"}, {"2", "a", "-1"}}, false,
         "Step a() at time 2 is not applicable: its length -1 is negative"},
        {"a length the state does not give", negative, {{"0", "down", "1"}, {"2", "a", "1"}}, false,
         "Step a() at time 2 is not applicable: its length 1 is not one (duration := len) gives in the state at "
         "its start"},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string problem_text = std::string(kLength) + c.action;
        std::vector<std::shared_ptr<TimeTriggeredPlan>> plans;
        Problem problem = parse(problem_text);
        plans.push_back(built_plan(env_, problem, c.plan));
        if (!has_sign(c.plan)) plans.push_back(plan(problem, plan_text(c.plan)));
        for (const auto& p : plans) {
            LogCapture log;
            EXPECT_EQ(TTValidator(env_, problem).check_validity(p), c.valid);
            const auto lines = log.messages();
            if (!c.valid) {
                EXPECT_NE(std::find(lines.begin(), lines.end(), c.reason), lines.end())
                    << (lines.empty() ? "" : lines.back());
            }
        }
    }
}

// A simulated effect is a time of its step like any other.
TEST_F(Validator, SimulatedEffectsLieWithinTheirStep) {
    velko::model::ExpressionFactory& ef = env_.get_expression_factory();
    Problem problem = parse(std::string(kLength) + "action a() { duration := len; [start] h := true; };");
    Node* len = ef.make_fluent_reference(problem->fluents().at("len"), {});
    problem->actions().at("a")->add_simulated_effect(std::make_shared<velko::model::SimulatedEffectImpl>(
        ef.make_point_interval(ef.make_plus(ef.make_start_anchor(), ef.make_integer_constant(2))),
        std::vector<Node*>{len},
        [&ef](const velko::SearchState*, const velko::FluentIndexMap&, const std::vector<Node*>&) {
            return std::vector<Node*>{ef.make_integer_constant(3)};
        }));
    const struct {
        std::vector<Step> plan;
        bool valid;
    } cases[] = {
        {{{"0", "a", "1"}}, false},
        {{{"0", "w", "1"}, {"1.01", "a", "5"}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(plan_text(c.plan));
        LogCapture log;
        EXPECT_EQ(TTValidator(env_, problem).check_validity(built_plan(env_, problem, c.plan)), c.valid);
        const auto lines = log.messages();
        if (!c.valid) {
            const char* reason = "Step a() at time 0 is not applicable: the time (start + 2) falls at 2, after its end at 1";
            EXPECT_NE(std::find(lines.begin(), lines.end(), reason), lines.end()) << (lines.empty() ? "" : lines.back());
        }
    }
}

// A time that reads a value per object (a static fluent or a constant with
// the step's argument) is read for the step's own object.
TEST_F(Validator, TimesReadingValuesPerObjectAreReadForTheStepsObject) {
    const std::string statics = "fluent integer len(R r); [start] len(r1) := 1; [start] len(r2) := 2;\n";
    const std::string constants = "constant integer len(R r); len(r1) := 1; len(r2) := 2;\n";
    const std::string actions = R"(
fluent boolean h(R r); fluent boolean g(R r); fluent integer dlen;
[start] h(r1) := false; [start] h(r2) := false; [start] g(r1) := false; [start] g(r2) := false;
[start] dlen := 3;
action a(R r) { duration := 3; [start + len(r)] h(r) := true; [end - len(r) + 1] g(r) := true; };
action b(R r) { duration := 1; [start] h(r); [start] g(r); };
action shrink() { duration := 1; [end] dlen := 1; };
action c(R r) { duration := dlen; [start + len(r)] h(r) := true; };
)";
    const Case cases[] = {
        {"both times of r2", "goal [end] h(r2) and g(r2);", "0: a(r2) [3]", true, ""},
        {"the times of r1 set the values of r1", "goal [end] h(r2) and g(r2);", "0: a(r1) [3]", false,
         "Condition (h(r2) and g(r2)) is violated!"},
        {"read after the times of r2", "", "0: a(r2) [3]\n2.5: b(r2) [1]", true, ""},
        {"read before the effect at start + 2", "", "0: a(r2) [3]\n1.5: b(r2) [1]", false,
         "Condition h(r2) is violated!"},
        {"r1's effect at start + 1 lies inside a step of length 1", "", "0: shrink() [1]\n2: c(r1) [1]", true, ""},
        {"r2's effect at start + 2 lies after it", "", "0: shrink() [1]\n2: c(r2) [1]", false,
         "Step c(r2) at time 2 is not applicable: the time (start + len(r)) falls at 4, after its end at 3"},
    };
    for (const std::string& values : {statics, constants}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(values + c.name);
            LogCapture log;
            const std::string problem = "type R; instance R r1, r2;\n" + values + actions + c.problem;
            EXPECT_EQ(error(problem, c.plan), "");
            EXPECT_EQ(validate(problem, c.plan), c.valid);
            const auto lines = log.messages();
            if (!c.valid) {
                EXPECT_NE(std::find(lines.begin(), lines.end(), c.reason), lines.end())
                    << (lines.empty() ? "" : lines.back());
            }
        }
    }
}

// The same for a fluent of a user type read in the type's own action.
TEST_F(Validator, TimesReadingMemberValuesAreReadForTheStepsObject) {
    const std::string problem = R"(
type Room with {
    fluent integer len;
    fluent boolean lit;
    action light() { duration := 3; [start + len] lit := true; };
    action look() { duration := 1; [start] lit; };
};
instance Room hall, yard;
[start] { hall.len := 1; yard.len := 2; hall.lit := false; yard.lit := false; };
)";
    const Case cases[] = {
        {"hall lit at 1", "", "0: hall.light() [3]\n1.5: hall.look() [1]", true, ""},
        {"yard lit at 2", "", "0: yard.light() [3]\n1.5: yard.look() [1]", false, "Condition _Room_lit(yard) is violated!"},
        {"yard seen after 2", "goal [end] yard.lit;", "0: yard.light() [3]\n2.5: yard.look() [1]", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(error(problem + c.problem, c.plan), "");
        EXPECT_EQ(validate(problem + c.problem, c.plan), c.valid);
        const auto lines = log.messages();
        if (!c.valid) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), c.reason), lines.end())
                << (lines.empty() ? "" : lines.back());
        }
    }
}

// An assignment of the problem written without a time is a start value, in
// its place among the others (a second one that differs is refused with the
// problem).
TEST_F(Validator, UntimedAssignmentsOfTheProblemAreStartValues) {
    const std::string base = "fluent integer n; fluent integer m; fluent boolean done := false;\n"
                             "action a() { duration := 1; [end] done := true; };\n";
    const Case cases[] = {
        {"a start value", "n := 1; goal [end] n == 1 and done;", "0: a() [1]", true, ""},
        {"its value", "n := 1; goal [end] n == 2;", "0: a() [1]", false, "Condition (n == 2) is violated!"},
        {"read by the next", "n := 1; [start] m := n + 1; goal [end] m == 2 and done;", "0: a() [1]", true, ""},
        {"given again alike", "[start] n := 1; n := 1; goal [end] n == 1 and done;", "0: a() [1]", true, ""},
        {"a boolean", "fluent boolean x; x := true; goal [end] x;", "", true, ""},
        {"under a forall", "type R; instance R r1, r2; fluent integer k(R r); forall (R r) { k(r) := 3; };"
         "goal [end] k(r1) + k(r2) == 6 and done;", "0: a() [1]", true, ""},
    };
    expect_verdicts_in_order(base, cases);
}

// The problem's times are read however their numbers were made: a time
// built from integer nodes is the same time as one read from text.
TEST_F(Validator, ProblemTimesBuiltFromIntegerNodesAreTimes) {
    velko::model::ExpressionFactory& ef = env_.get_expression_factory();
    auto number = [&ef](long n) { return ef.make_integer_constant(velko::integer(n)); };
    const struct {
        const char* name;
        std::function<Node*(Node*)> condition;  // of the fluent reference p
        const char* plan;
        bool valid;
    } cases[] = {
        {"a timed goal", [&](Node* p) { return ef.make_temporal_expression(ef.make_point_interval(number(2)), p); },
         "0: raise() [1]", true},
        {"a timed goal missed", [&](Node* p) { return ef.make_temporal_expression(ef.make_point_interval(number(2)), p); },
         "1.5: raise() [1]", false},
        {"a window", [&](Node* p) {
             return ef.make_temporal_expression(ef.make_closed_interval(number(3), number(5)), p);
         }, "0: raise() [1]", true},
        {"a window missed", [&](Node* p) {
             return ef.make_temporal_expression(ef.make_closed_interval(number(3), number(5)), p);
         }, "3: raise() [1]", false},
        {"a containment of a length", [&](Node* p) {
             return ef.make_temporal_expression(
                 ef.make_contains(ef.make_closed_interval(number(0), number(20)), number(1), ""), p);
         }, "0: raise() [1]", true},
        {"a containment of a length missed", [&](Node* p) {
             return ef.make_temporal_expression(
                 ef.make_contains(ef.make_closed_interval(number(0), number(20)), number(1), ""), p);
         }, "19.5: raise() [1]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Problem problem = parse("fluent boolean p := false; action raise() { duration := 1; [end] p := true; };");
        problem->add_expression(c.condition(ef.make_fluent_reference(problem->fluents().at("p"), {})));
        LogCapture log;
        EXPECT_EQ(error_of(problem, c.plan), "");
        EXPECT_EQ(TTValidator(env_, problem).check_validity(plan(problem, c.plan)), c.valid);
    }
}

// A length read in a state, whatever form its constraint takes, is read in
// the state before the step's time, and so are the times the compiled
// action reads from it: a range (`duration :in [len, 4]`, fixed to its
// longest, with its effects at the end first seen at its earliest end), a
// range whose upper end reads the fluent, flexible bounds, and a lifted
// action reading the fluent of its argument.
TEST_F(Validator, LengthsReadInAStateAreReadAtTheStepsStart) {
    const std::string base = R"(
fluent integer [-5, 20] len;
fluent boolean h;
fluent boolean d;
action big() { duration := 1; [end] len := 6; };
action small() { duration := 1; [end] len := 2; };
action tiny() { duration := 1; [end] len := 1; };
[start] h := true; [start] d := false;
goal [end] d;
)";
    const std::string range = "action a() { duration :in [len, 4]; [start + 1] h; [end] d := true; };\n";
    const std::string at_start = "action a() { duration :in [len, 4]; [start] d := true; };\n";
    const std::string upper = "action a() { duration :in [2, len]; [start + 1] h; [end] d := true; };\n";
    const std::string flexible = "action a() { duration >= len and duration <= 4; [start + 1] h; [end] d := true; };\n";
    const std::string range3 = range + "[start] len := 3;\n";
    const std::string range6 = range + "[start] len := 6;\n";
    const std::string at_start6 = at_start + "[start] len := 6;\n";
    const std::string upper3 = upper + "[start] len := 3;\n";
    const std::string upper3_late = upper3 + "[end - 1/2] d;\n";
    const std::string upper3_early = upper3 + "[end - 3/2] d;\n";
    const std::string flexible3 = flexible + "[start] len := 3;\n";
    const std::string flexible6 = flexible + "[start] len := 6;\n";
    const std::string range_line = "Step a() at time 2 is not applicable: its length 4 is not one (duration :in [len, 4]) "
                                   "gives in the state at its start";
    const Case cases[] = {
        {"a range read after a change that leaves it no length", range3.c_str(), "0: big() [1]\n2: a() [4]",
         false, range_line.c_str()},
        {"a range read at the start value", range3.c_str(), "0: a() [4]", true, ""},
        {"a range read after a change that gives it lengths", range6.c_str(), "0: small() [1]\n2: a() [4]",
         true, ""},
        {"a range that holds no length at the start value", range6.c_str(), "0: a() [4]", false,
         "Step a() at time 0 is not applicable: its length 4 is not one (duration :in [len, 4]) gives in the state "
         "at its start"},
        {"a range read before the effects of its time", range6.c_str(), "0: small() [1]\n1: a() [4]", false,
         "Step a() at time 1 is not applicable: its length 4 is not one (duration :in [len, 4]) gives in the state "
         "at its start"},
        {"a range with nothing at its end", at_start6.c_str(), "0: a() [4]", false,
         "Step a() at time 0 is not applicable: its length 4 is not one (duration :in [len, 4]) gives in the state "
         "at its start"},
        {"a range with nothing at its end, given lengths", at_start6.c_str(), "0: small() [1]\n2: a() [4]",
         true, ""},
        {"an upper end read in the state", upper3.c_str(), "0: big() [1]\n2: a() [6]", true, ""},
        {"an upper end below the lower one", upper3.c_str(), "0: tiny() [1]\n2: a() [1]", false,
         "Step a() at time 2 is not applicable: its length 1 is not one (duration :in [2, len]) gives in the state "
         "at its start"},
        {"flexible bounds read after a change", flexible3.c_str(), "0: big() [1]\n2: a() [4]", false,
         "Step a() at time 2 is not applicable: its length 4 is not one ((duration >= len) and (duration <= 4)) "
         "gives in the state at its start"},
        {"flexible bounds read after a change that gives them lengths", flexible6.c_str(),
         "0: small() [1]\n2: a() [3]", true, ""},
        // Left out of the plan, the longest length is read where the range
        // is: in the state at the step's start.
        {"an upper end read in the state, the length left out", upper3.c_str(), "0: big() [1]\n2: a()", true, ""},
        {"an upper end read at the start value, the length left out", upper3.c_str(), "0: a()", true, ""},
        {"an upper end below the lower one, the length left out", upper3.c_str(), "0: tiny() [1]\n2: a()", false,
         "Step a() at time 2 is not applicable: its length 1 is not one (duration :in [2, len]) gives in the state "
         "at its start"},
        {"the problem's end follows the length read", upper3_late.c_str(), "0: big() [1]\n2: a()", true, ""},
        // The end lies from 5 (a() at its shortest) to 9, so d is asked
        // from 7/2 to 15/2.
        {"the problem's end follows the length read, missed", upper3_early.c_str(), "0: big() [1]\n2: a()", false,
         "Durative Condition d is violated at time 15/2"},
    };
    expect_verdicts_in_order(base, cases);

    const std::string lifted = R"(
type R;
instance R r1, r2;
fluent integer [-5, 20] len(R r);
fluent boolean d;
action small(R r) { duration := 1; [end] len(r) := 2; };
action a(R r) { duration :in [len(r), 4]; [end] d := true; };
[start] len(r1) := 3; [start] len(r2) := 6; [start] d := false;
goal [end] d;
)";
    const Case per_object[] = {
        {"the object's own range", "", "0: a(r1) [4]", true, ""},
        {"another object's range holds no length", "", "0: a(r2) [4]", false,
         "Step a(r2) at time 0 is not applicable: its length 4 is not one (duration :in [len(r), 4]) gives in the "
         "state at its start"},
        {"read after a change of the object's value", "", "0: small(r2) [1]\n2: a(r2) [4]", true, ""},
        {"a change of another object's value", "", "0: small(r1) [1]\n2: a(r2) [4]", false,
         "Step a(r2) at time 2 is not applicable: its length 4 is not one (duration :in [len(r), 4]) gives in the "
         "state at its start"},
    };
    expect_verdicts_in_order(lifted, per_object);
}

// A containment's length that reads the duration is read at the step's
// length: where the state gives a length that makes it negative, the step
// is not one of a plan.
TEST_F(Validator, ContainmentLengthsAreReadAtTheStepsLength) {
    const std::string base = R"(
fluent integer dl;
fluent boolean g := true;
fluent boolean done := false;
[start] dl := 2;
action grow() { duration := 1; [end] dl := 5; };
action a() { duration := dl; [start, end] contains [duration - 3] g; [end] done := true; };
goal [end] done;
)";
    const Case cases[] = {
        {"negative at the length the state gives", "", "0: a() [2]", false,
         "Step a() at time 0 is not applicable: the length duration - 3 of the containment [start, end] is -1, "
         "which is negative"},
        {"a length after a change", "", "0: grow() [1]\n2: a() [5]", true, ""},
        {"held that long", "[5] g := false;\n", "0: grow() [1]\n2: a() [5]", true, ""},
        {"not held that long", "[3] g := false;\n", "0: grow() [1]\n2: a() [5]", false,
         "Contains condition g is violated!"},
    };
    expect_verdicts_in_order(base, cases);
}

// An effect at an uncertain end may happen at any instant from the
// earliest end to the longest: two such windows of one fluent that share
// an instant, or one and a fixed write at an instant of it, are two
// writes that may fall at one instant. Windows apart by any amount are
// not; a condition at an instant of a window reads either value.
TEST_F(Validator, EndWindowsThatMayMeetAtOneInstantAreADoubleWrite) {
    const std::string base = R"(
type R;
instance R r1, r2;
fluent integer n := 0;
fluent integer m(R r);
[start] m(r1) := 0; [start] m(r2) := 0;
action u() { duration :in [1, 2]; [end] n := n + 1; };
action ur(R r) { duration :in [1, 2]; [end] m(r) := m(r) + 1; };
action e() { duration :in [1, 2]; [end - 1/2] n := n + 1; };
action w() { duration := 1; [end] n := 5; };
action v() { duration := 1; [start] n == 2; };
action y() { duration := 1; [start] n == 1; };
action f() { duration := 2; [end] n := n + 1; };
action l() { duration :in [1, 3]; [end] n := n + 1; };
action two() { duration :in [2, 3]; [end - 1] n := n + 1; [end] n := n + 2; };
fluent integer c := 0;
action copy_u() { duration :in [1, 2]; [end - 1/2] c := n; };
action reads_c() { duration := 1; [start] c == 1; };
)";
    const char* const twice = "Double effect on n at the same time!";
    const Case cases[] = {
        {"two end windows that meet", "", "0: u() [2]\n1: u() [2]\n4: v() [1]", false, twice},
        {"two end windows that meet, listed the other way", "", "1: u() [2]\n0: u() [2]\n4: v() [1]", false, twice},
        {"two end windows apart", "", "0: u() [2]\n1.00001: u() [2]\n4: v() [1]", true, ""},
        {"two end windows that overlap", "", "0: u() [2]\n0.5: u() [2]", false, twice},
        {"a window inside another", "", "0: l() [3]\n0.5: u() [2]", false, twice},
        {"an incrementing fixed write inside the window", "", "0: f() [2]\n0.5: u() [2]\n4: v() [1]", false, twice},
        {"a fixed write inside the window", "", "0: u() [2]\n0.5: w() [1]", false, twice},
        {"a timed value inside the window", "[1.5] n := 5;", "0: u() [2]", false, twice},
        {"two windows of one step that meet", "", "0: two() [3]\n4: y() [1]", false,
         "Condition (n == 1) is violated!"},
        {"windows of two objects' fluents", "", "0: ur(r1) [2]\n1: ur(r2) [2]", true, ""},
        {"windows of one object's fluent", "", "0: ur(r1) [2]\n1: ur(r1) [2]", false,
         "Double effect on m(r1) at the same time!"},
        {"windows before the end that meet", "", "0: e() [2]\n1: e() [2]", false, twice},
        {"windows before the end apart", "", "0: e() [2]\n1.25: e() [2]", true, ""},
        {"a fixed write at the latest end", "", "0: u() [2]\n1: w() [1]", false, twice},
        {"a fixed write at the earliest end", "", "0: u() [2]\n0: w() [1]", false, twice},
        {"a fixed write after the window", "", "0: u() [2]\n1.5: w() [1]", true, ""},
        {"a timed value at the latest end", "[2] n := 5;", "0: u() [2]", false, twice},
        {"a timed value at the earliest end", "[1] n := 5;", "0: u() [2]", false,
         "Double effect on n_sigma at the same time!"},
        {"a timed value after the window", "[2.5] n := 5;", "0: u() [2]", true, ""},
        {"a condition at the latest end", "", "0: u() [2]\n2: y() [1]", false, "Condition (n == 1) is violated!"},
        {"a condition after the window", "", "0: u() [2]\n2.5: y() [1]", true, ""},
        {"a window reading at another's latest end", "", "0: u() [2]\n1.5: copy_u() [2]", false,
         "Effect on c reads n, which another effect may write at the same time!"},
        {"a window reading after another's", "", "0: u() [2]\n1.6: copy_u() [2]\n4: reads_c() [1]", true, ""},
    };
    expect_verdicts_in_order(base, cases);
}

// A window of the problem whose bounds meet holds one point, where the
// containment asks for its condition, or none, where it asks nothing.
TEST_F(Validator, ProblemWindowsWhoseBoundsMeet) {
    const std::string base = R"(
fluent boolean p := false;
fluent boolean h := false;
action make_p() { duration := 1; [end] p := true; };
action drop_p() { duration := 1; [end] p := false; };
)";
    const Case cases[] = {
        {"one point, held", "[2, 2] contains p;", "0: make_p() [1]", true, ""},
        {"one point, missed", "[2, 2] contains p;", "2: make_p() [1]", false, "Contains condition p is violated!"},
        {"one point, left before it", "[2, 2] contains p;", "0: make_p() [1]\n0.5: drop_p() [1]", false,
         "Contains condition p is violated!"},
        {"one point, read before the effects there", "[2, 2] contains p;", "0: make_p() [1]\n1: drop_p() [1]", true,
         ""},
        {"the plan's end", "[end, end] contains p;", "0: make_p() [1]", true, ""},
        {"the plan's end, missed", "[end, end] contains p;", "", false, "Contains condition p is violated!"},
        {"one point, an instant long", "[2, 2] contains [0] p;", "0: make_p() [1]", true, ""},
        {"one point, an instant long, missed", "[2, 2] contains [0] p;", "3: make_p() [1]", false,
         "Contains condition p is violated!"},
        {"one point, longer than it", "[2, 2] contains [1] p;", "0: make_p() [1]", false,
         "Contains condition p is violated!"},
        {"no point", "(2, 2) contains p;", "", true, ""},
        {"no point, open at one end", "[2, 2) contains p;", "", true, ""},
        {"the start, not held", "[0, 0] contains p;", "0: make_p() [1]", false, "Contains condition p is violated!"},
        {"no point before the start", "[start - 1, start - 1) h;", "0: make_p() [1]", true, ""},
    };
    expect_verdicts_in_order(base, cases);
}

TEST(EventOrder, PointsBeforeEffectsAndOpenIntervalsFirst) {
    using velko::Event;
    using velko::rational;
    const Event effect(rational(1), rational(1), nullptr, nullptr, nullptr, true, true);
    const Event point(rational(1), rational(1), nullptr, nullptr, nullptr, true, false);
    const Event open(rational(1), rational(3), nullptr, nullptr, nullptr, false, false);
    const Event earlier(rational(0), rational(0), nullptr, nullptr, nullptr, true, true);
    EXPECT_TRUE(velko::event_cmp(open, point));
    EXPECT_TRUE(velko::event_cmp(point, effect));
    EXPECT_TRUE(velko::event_cmp(earlier, open));
    EXPECT_FALSE(velko::event_cmp(effect, point));
    EXPECT_FALSE(velko::event_cmp(point, point));
}

// A simulated effect may not meet the window in which an uncertain end
// writes the same fluent, and the simulation cannot judge a client's
// function against the fluent's copy: a problem with both is refused, by
// the validator and by every planner that takes simulated effects, so no
// such double write is accepted or planned.
TEST_F(Validator, SimulatedEffectsBesideUncertainEndsAreRefused) {
    velko::model::ExpressionFactory& ef = env_.get_expression_factory();
    Problem problem = parse(R"(
fluent integer [0, 9] n := 0;
fluent boolean d := false;
action u() { duration :in [1, 3]; [end] n := 1; };
action s() { duration := 2; [end] d := true; };
goal [end] d;
)");
    Node* n = ef.make_fluent_reference(problem->fluents().at("n"), {});
    problem->actions().at("s")->add_simulated_effect(std::make_shared<velko::model::SimulatedEffectImpl>(
        ef.make_point_interval(ef.make_end_anchor()), std::vector<Node*>{n},
        [&ef](const velko::SearchState*, const velko::FluentIndexMap&, const std::vector<Node*>&) {
            return std::vector<Node*>{ef.make_integer_constant(2)};
        }));
    const std::string refused =
        "InternalError: Temporal uncertainty compiler cannot be applied to problem with simulated effects";
    // s writes n at 2, inside u's window [1, 3]; and at 5, after it.
    EXPECT_EQ(error_of(problem, "0: u()\n0: s() [2]"), refused);
    EXPECT_EQ(error_of(problem, "0: u()\n3: s() [2]"), refused);
    EXPECT_EQ(velko::model::testing::error_text([&] { velko::tp::ftp::FtpPlanner(env_, problem, nullptr).solve(); }),
              refused);
    EXPECT_EQ(velko::model::testing::error_text(
                  [&] { velko::tsimple::TSimplePlanner(env_, problem, 0, {}).solve(); }),
              refused);
    EXPECT_EQ(velko::model::testing::error_text([&] { velko::iw::IWPlanner(env_, problem).solve(); }), refused);
}

}  // namespace
