// The ANML reader end to end: texts in, resolved problems (or errors with
// their line numbers) out. Expressions are checked through their printed
// form, which shows how operators grouped.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/numbers.h"
#include "model/action.h"
#include "model/anml_printer.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/printer.h"
#include "model/expressions/simplifier.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/metric.h"
#include "model/parameter.h"
#include "model/problem.h"
#include "model/user_type.h"
#include "parsers/anml_parser.h"
#include "text_lines.h"
#include "member_forms.h"

namespace {

using velko::Environment;
using velko::model::ProblemInstanceImpl;
using Problem = std::shared_ptr<ProblemInstanceImpl>;

Problem read(Environment& env, const std::string& text) {
    std::istringstream in(text);
    velko::AnmlParser parser(env);
    return parser.parse(in);
}

// The full text of the error reading `text` raises, or "" when none.
std::string read_error(const std::string& text) {
    Environment env;
    try {
        read(env, text);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

std::string printed(const Problem& problem) {
    std::ostringstream os;
    os << problem;
    return os.str();
}

std::vector<std::string> printed_statements(const velko::model::ExpressionScope& scope) {
    std::vector<std::string> out;
    for (velko::Node* e : scope.statements()) {
        std::ostringstream os;
        os << velko::print_expression{e};
        out.push_back(os.str());
    }
    return out;
}

// The value tables of constants sit in hash tables, so the order of their
// lines is not part of the text; everything else is compared line by line.
using velko::test_support::sorted_lines;

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

const velko::model::MinimizeActionCost* cost_metric(const Problem& problem) {
    for (const auto& m : problem->metrics()) {
        if (m->kind == velko::model::MINIMIZE_ACTION_COST) {
            return static_cast<const velko::model::MinimizeActionCost*>(m.get());
        }
    }
    return nullptr;
}

// The cost of the action named `name` (top level or in a type), printed.
std::string cost_of(const velko::model::MinimizeActionCost& metric, const std::string& name) {
    for (const auto& [action, cost] : metric.costs) {
        if (action->name() == name) {
            std::ostringstream os;
            os << velko::print_expression{cost};
            return os.str();
        }
    }
    return "<none>";
}

TEST(AnmlReaderTest, AcceptsEmptyAndCommentOnlyTexts) {
    for (const std::string text : {"", "   \n\t\r\n", "// nothing here\n// or here"}) {
        Environment env;
        Problem problem = read(env, text);
        ASSERT_NE(problem, nullptr);
        EXPECT_TRUE(problem->expressions().empty());
        EXPECT_TRUE(problem->fluents().empty());
        EXPECT_TRUE(problem->metrics().empty());
    }
}

TEST(AnmlReaderTest, RefusesTextsWithTheLineOfTheError) {
    const std::string decls = "fluent integer a;\nfluent integer b;\nfluent integer c;\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"fluent boolean f", "ParserError: syntax error at line 1"},
        {"fluent boolean f;\n\n;", "ParserError: syntax error at line 3"},
        {"fluent boolean f;\nfluent boolean g;;", "ParserError: syntax error at line 2"},
        {decls + "a := 1; ;", "ParserError: syntax error at line 4"},
        {decls + "goal [end] a < b < c;", "ParserError: syntax error at line 4"},
        {decls + "goal [end] a union b union c;", "ParserError: syntax error at line 4"},
        {decls + "[start] f(*, a);", "ParserError: syntax error at line 4"},
        {decls + "[start] -(a);", "ParserError: syntax error at line 4"},
        {decls + "[start] c := -start;", "ParserError: syntax error at line 4"},
        {decls + "\n\n\n[start] a := (b\n;", "ParserError: syntax error at line 8"},
        {"type T with { ; };", "ParserError: syntax error at line 1"},
        {"action a() { duration :in [1, 2] };", "ParserError: syntax error at line 1"},
        {"[start] duration :in [1, 2];", "ParserError: syntax error at line 1"},
        {"fluent boolean p\n\n\n\n\n\np;", "ParserError: syntax error at line 7"},
        {"fluent boolean p;\n$", "ParserError: Unknown character '$' at line2"},
        {"fluent boolean p;\n\"open", "ParserError: Unknown character '\"' at line2"},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(read_error(text), message) << text;
}

// Uncontrollable durations need both bounds of a closed interval; anything
// else is refused by the grammar, never built.
TEST(AnmlReaderTest, RefusesIncompleteUncontrollableDurations) {
    for (const std::string body : {"duration :in [3];", "duration :in [3, ];", "duration :in [, 5];",
                                   "duration :in (3, 5];", "duration :in [all];", "duration :in 3;",
                                   "duration :in [3, 5) ;", "duration :in;"}) {
        EXPECT_EQ(read_error("action a() {\n" + body + "\n};"), "ParserError: syntax error at line 2") << body;
    }
    Environment env;
    Problem problem = read(env, "action a() { duration :in [3, 5]; };");
    EXPECT_EQ(printed_statements(*problem->actions().at("a")), std::vector<std::string>{"(duration :in [3, 5])"});
}

TEST(AnmlReaderTest, RefusesWhatTheModelCannotHoldWithALine) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"fluent boolean p;\n[start] l: p;",
         "ParserError: The label 'l' must follow a 'contains' clause at line 2"},
        {"fluent boolean p;\n[all] contains [2] l1: p;\n[end] l2: p;",
         "ParserError: The label 'l2' must follow a 'contains' clause at line 3"},
        {"instance integer x;", "ParserError: An instance must be of a user type, not of type 'integer' at line 1"},
        {"instance float [0.0, 1.0] x;",
         "ParserError: An instance must be of a user type, not of type 'float [0, 1]' at line 1"},
        {"type T;\ninstance set(T) x, y;",
         "ParserError: An instance must be of a user type, not of type 'set(unresolved<T>)' at line 2"},
        {"instance boolean x;", "ParserError: An instance must be of a user type, not of type 'boolean' at line 1"},
        {"::(\"metric\", \"minimize\", \"x\");",
         "ParserError: Expected expression as minimization objective at line 1"},
        {"\n::(\"metric\", \"maximize\", \"x\");",
         "ParserError: Expected expression as maximization objective at line 2"},
        {"::(\"metric\", \"minimize-action-cost\", \"1\");",
         "ParserError: Expected expression as default value for 'minimize-action-cost' metric at line 1"},
        {"action a() :: (\"cost\", \"x\") { };",
         "ParserError: Expected expression as const of an action in annotation! at line 1"},
        // A constant is given its value where it is declared or at the start.
        {"fluent boolean p;\n\nconstant integer k;\n[start] p := true;",
         "ParserError: Found an uninitialized constant: k: it is declared without a value and given none at the start "
         "at line 3"},
        {"constant integer k;\n[end] k := 2;",
         "ParserError: Found an uninitialized constant: k: it is declared without a value and given none at the start "
         "at line 1"},
        {"type Room with {\n  constant boolean big;\n};\ninstance Room hall;",
         "ParserError: Found an uninitialized constant: Room.big: it is declared without a value and given none at "
         "the start at line 2"},
        // The readers take "object" for the root of every type, whose
        // objects have no fluents or constants of their own, wherever a
        // type of that name is declared.
        {"type object with { fluent boolean lit; };\ninstance object o1;",
         "ParserError: The fluent 'object.lit' is declared in the type 'object', which the readers take for the "
         "root of every type, without fluents or constants at line 1"},
        {"type object with {\n  action a() { duration := 1; };\n  constant integer k;\n};",
         "ParserError: The constant 'object.k' is declared in the type 'object', which the readers take for the "
         "root of every type, without fluents or constants at line 3"},
        {"type X;\ntype object < X with {\n  fluent integer n(X x);\n};",
         "ParserError: The fluent 'object.n' is declared in the type 'object', which the readers take for the "
         "root of every type, without fluents or constants at line 3"},
        {"type object;\ntype object with { fluent boolean lit; };",
         "ParserError: The fluent 'object.lit' is declared in the type 'object', which the readers take for the "
         "root of every type, without fluents or constants at line 2"},
        {"type Room with {\n  type object with {\n    constant boolean big;\n  };\n};",
         "ParserError: The constant 'object.big' is declared in the type 'object', which the readers take for the "
         "root of every type, without fluents or constants at line 3"},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(read_error(text), message) << text;
}

// A type named "object" takes actions and inner types, whose members stay
// its own (its fluents and constants are refused above).
TEST(AnmlReaderTest, TheTypeNamedObjectTakesActionsAndInnerTypes) {
    Environment env;
    Problem problem = read(env, R"(
        fluent boolean done;
        type object with {
            type In with { fluent boolean seen; };
            action a() { duration := 1; [end] done := true; };
        };
        instance object o1;
        [start] done := false;
        goal [end] done;
    )");
    const auto& object = problem->user_types().at("object");
    EXPECT_EQ(object->actions().count("a"), 1u);
    ASSERT_EQ(object->user_types().count("In"), 1u);
    EXPECT_EQ(object->user_types().at("In")->fluents().count("seen"), 1u);
}

TEST(AnmlReaderTest, ErrorsOfTheModelAndOfResolutionPassWithoutLine) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"fluent boolean f;\nfluent integer f;", "RedefinitionError: Name 'f' already defined in this scope"},
        {"type T;\ninstance T a, a;", "RedefinitionError: Instance 'a' already defined"},
        {"fluent U f;", "UnresolvedSymbolError: U: type unknown"},
        // A name nothing declares.
        {"fluent boolean p;\n[start] q := true;",
         "UnresolvedSymbolError: q: name unknown in expression [start] (unresolved<q> := true)"},
        {"fluent boolean p;\naction a() { [end] p := r(p); };",
         "UnresolvedSymbolError: r: name unknown in expression [end] (p := unresolved<r>(p))"},
        {"fluent integer n;\n::(\"metric\", \"minimize\", n + m);",
         "UnresolvedSymbolError: m: name unknown in expression (n + unresolved<m>)"},
        // Braces without a statement inside are a set constant, not a block.
        {"goal { };", "TypeCheckingError: The expression '{}' should be boolean or void, but it is set(void)"},
        // So is each statement of a forall's body, at any depth.
        {"fluent boolean p;\nforall (integer [0, 2] x) { end; };",
         "TypeCheckingError: The expression 'end' should be boolean or void, but it is float"},
        {"type R;\ninstance R a;\nforall (R r) { forall (R s) { s; }; };",
         "TypeCheckingError: The expression 's' should be boolean or void, but it is R"},
        // A statement of an action written without a time is read at the
        // start, but what is no statement is named as written.
        {"fluent integer n;\naction go() { duration := 1; forall (integer [0, 2] x) { [start] n := x; n + x; }; };",
         "TypeCheckingError: The expression '(n + x)' should be boolean or void, but it is integer"},
        // A constant of a user type has a value per object, none of its own.
        {"type Room with { constant boolean big; };\ninstance Room hall, kitchen;\nbig := true;",
         "InvalidParameterError: Found a value for the constant 'big' of type Room without an object: a constant of "
         "a user type takes one value per object, assigned as <object>.big := <value>"},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(read_error(text), message) << text;
}

TEST(AnmlReaderTest, BuildsExpressionsAsTheOperatorsGroup) {
    const std::string decls =
        "fluent integer a; fluent integer b; fluent integer c; fluent float x;\n"
        "fluent boolean p; fluent boolean q; fluent boolean r;\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[start] c := a - b - c;", "[start] (c := ((a - b) - c))"},
        {"[start] c := a - b + c;", "[start] (c := ((a - b) + c))"},
        {"[start] c := a / b / c;", "[start] (c := ((a / b) / c))"},
        {"[start] c := a / b * c;", "[start] (c := ((a / b) * c))"},
        {"[start] c := a * b / c - a + b;", "[start] (c := ((((a * b) / c) - a) + b))"},
        {"[start] c := a + b * c;", "[start] (c := (a + (b * c)))"},
        {"[start] c := -a;", "[start] (c := (a * -1))"},
        {"[start] c := -3;", "[start] (c := -3)"},
        {"[start] c := 0 - a;", "[start] (c := (0 - a))"},
        {"[start] c := a - -1;", "[start] (c := (a - -1))"},
        {"[start] c := 007 + 010;", "[start] (c := (7 + 10))"},
        {"[start] c := 0 + 00;", "[start] (c := (0 + 0))"},
        {"[start] x := 010.0;", "[start] (x := 10.0)"},
        {"[start] x := 1.50;", "[start] (x := 3/2)"},
        {"[start] x := -2.25;", "[start] (x := -9/4)"},
        {"[start] x := sqrt(a, 2);", "[start] (x := (sqrt(a, 2)))"},
        {"[5] a :+= 2;", "[5.0] (a :+= 2)"},
        {"[5] a :-= 2;", "[5.0] (a :-= 2)"},
        {"[end] p implies q implies r;", "[end] (p implies (q implies r))"},
        {"[end] p and q and r;", "[end] (p and (q and r))"},
        {"[end] p or q and r;", "[end] (p or (q and r))"},
        {"[end] not p and q;", "[end] ((not p) and q)"},
        {"[end] not a < b;", "[end] (not (a < b))"},
        {"[end] p xor q;", "[end] ((p or q) and (not (p and q)))"},
        {"[end] a != b;", "[end] (not (a == b))"},
        {"[end] p == q;", "[end] (p == q)"},
        {"[end] a <= b or a >= b or a > b;", "[end] ((a <= b) or ((a >= b) or (a > b)))"},
        {"[end] (a := 1);", "[end] (a := 1)"},
        {"[end] true;", "[end] true"},
        {"[start, end] p;", "[all] p"},
        {"[start, end) p;", "[all) p"},
        // Absolute times are exact rationals, folded where the problem is
        // made; times after an anchor stay as written.
        {"(start, 5] p;", "(start, 5.0] p"},
        {"(1, 2) p;", "(1.0, 2.0) p"},
        {"[4] p;", "[4.0] p"},
        // Before the plan's start only where it holds no point.
        {"[-1, -1) p;", "[-1.0, -1.0) p"},
        {"[1/2] p;", "[1/2] p"},
        {"[2.5 + 1] p;", "[7/2] p"},
        {"[a + 1] p;", "[(a + 1)] p"},
        {"[start + 1, 5) p;", "[(start + 1), 5.0) p"},
        {"[4] c := 1;", "[4.0] (c := 1)"},
        {"(all) p;", "(all) p"},
        {"[start + 1] p;", "[(start + 1)] p"},
        {"[all] contains p;", "[all] contains p"},
        {"[all] contains [5] l: p;", "[all] contains [5] l: p"},
        {"[all] contains l1: l2: p;", "[all] contains l2: p"},
        {"[all] contains [a + 1] contains p;", "[all] contains [(a + 1)] contains p"},
        {"p;", "p"},
    };
    for (const auto& [text, statement] : cases) {
        Environment env;
        Problem problem = read(env, decls + text);
        EXPECT_EQ(printed_statements(*problem), std::vector<std::string>{statement}) << text;
    }
}

// Sums and differences, products and quotients group to the left, so each
// text has the value arithmetic gives it; and the printed form, with every
// operation in parentheses, reads back as the same expression.
TEST(AnmlReaderTest, ArithmeticHasItsUsualValues) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[start] n := 5 - 1 - 1;", "3"},
        {"[start] n := 20 / 2 / 5 + 10 - 4 - 3;", "5"},
        {"[start] n := 2 * 3 - 4 / 2 * 3;", "0"},
        {"[start] n := 12 / 3 * 2;", "8"},
        {"[start] n := 2 - 3 * 4 - 5 + 1;", "-14"},
        {"[start] n := 1 - -2 - 3;", "0"},
        {"[start] x := 1.5 - 0.5 - 0.25;", "3/4"},
        {"[start] x := 1.5 / 0.5 * 3.0;", "9"},
        {"action a() { duration := 1/2 * 3; };", "3/2"},
        {"action a() { duration := 3 / 2 / 3; };", "1/2"},
        {"action a() { duration := 4 - 1 - 1; };", "2"},
    };
    for (const auto& [text, folded] : cases) {
        SCOPED_TRACE(text);
        Environment env;
        Problem problem = read(env, "fluent integer n;\nfluent float x;\n" + text);
        const velko::model::ExpressionScope& scope =
            problem->actions().empty() ? static_cast<const velko::model::ExpressionScope&>(*problem)
                                       : *problem->actions().begin()->second;
        ASSERT_EQ(scope.expressions().size(), 1u);
        // The value is the last operand of the assignment, itself the last
        // operand of a timed statement.
        velko::Node* value = velko::model::ExpressionSimplifier(env)(*scope.expressions().begin());
        while (!value->children().empty()) value = value->children().back();
        EXPECT_EQ(velko::model::to_rational(env.get_expression_factory(), value), velko::rational(folded));

        const std::string text_printed = printed(problem);
        Environment again;
        EXPECT_EQ(printed(read(again, text_printed)), text_printed);
    }
}

// A constant's value may read other constants, in any order of writing:
// it holds what they hold, folded by the model's rule (a value divides
// integers as integers, truncating toward zero).
TEST(AnmlReaderTest, ConstantsReadTheValuesOfOtherConstants) {
    const std::string objects = "type T; instance T t1, t2;\n";
    const std::string hall = "type Room with { constant integer size; };\ninstance Room hall;\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"constant integer j := 7; constant integer k := j / 2;", "k := 3;"},
        {"constant integer j := -7; constant integer k := j / 2;", "k := -3;"},
        {"constant integer j := 7; constant integer k := j;", "k := 7;"},
        {"constant integer j := 7; constant float k := j;", "k := 7;"},
        {"constant float h := 1.5; constant float k := h * 2;", "k := 3.0;"},
        {"constant boolean b := true; constant boolean c := not b;", "c := false;"},
        // Chains, written before what they read.
        {"constant integer k := j + 1; constant integer j := i * 2; constant integer i := 3;", "k := 7;"},
        // Over parameters: another constant's entry, the default of a table,
        // another entry of the same constant.
        {"constant integer d(T t); d(t1) := 1; d(t2) := 2; constant integer j := 5;\n"
         "constant integer c(T t); c(t1) := d(t1) + j; c(t2) := d(t2) * 10;",
         "c(t2) := 20;"},
        {"constant integer d(T t); d(*) := 4; constant integer k := d(t1);", "k := 4;"},
        {"constant integer c(T t); c(t1) := 1; c(t2) := c(t1) + 1;", "c(t2) := 2;"},
        // Of an object, both ways.
        {hall + "hall.size := 3; constant integer k := hall.size * 2;", "k := 6;"},
        {hall + "hall.size := k + 1; constant integer k := 2;", "hall.size := 3;"},
    };
    for (const auto& [text, line] : cases) {
        SCOPED_TRACE(text);
        Environment env;
        const std::string problem_text = printed(read(env, objects + text));
        const auto lines = sorted_lines(problem_text);
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << problem_text;
        Environment again;
        EXPECT_EQ(sorted_lines(printed(read(again, problem_text))), lines);
    }
}

// Each constant of a long chain reads the one after it: the chain is read
// without a frame of the call stack per link.
TEST(AnmlReaderTest, ReadsLongChainsOfConstants) {
    const int links = 10000;
    std::string text;
    for (int i = links - 1; i > 0; --i) {
        text += "constant integer c" + std::to_string(i) + " := c" + std::to_string(i - 1) + " + 1;\n";
    }
    text += "constant integer c0 := 1;\n";
    Environment env;
    Problem problem = read(env, text);
    EXPECT_EQ(problem->constants().at("c" + std::to_string(links - 1))->value()->default_value(),
              env.get_expression_factory().make_integer_constant(velko::integer(links)));
}

// A value that reads itself, a constant without a value, an entry a table
// lacks or a fluent is refused by name; a value the constant's type does
// not take, once read, as any other.
TEST(AnmlReaderTest, ConstantsReadingWhatHasNoValueAreRefused) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"constant integer j := k;\nconstant integer k := j;",
         "ParserError: The value of the constant j reads itself: j := k, k := j at line 1"},
        {"constant integer i := 1;\nconstant integer c := c + i;",
         "ParserError: The value of the constant c reads itself: c := (c + i) at line 2"},
        {"type T; instance T t1, t2;\nconstant integer c(T t);\nc(t1) := c(t2); c(t2) := c(t1);",
         "ParserError: The value of the constant c reads itself: c(t1) := c(t2), c(t2) := c(t1) at line 2"},
        {"constant integer j;\nconstant integer k := j;",
         "ParserError: Found an uninitialized constant: j: it is declared without a value and given none at the start "
         "at line 1"},
        {"type T; instance T t1, t2;\nconstant integer d(T t); d(t1) := 1;\nconstant integer k := d(t2);",
         "ParserError: The value of the constant k reads d(t2), which has no value: k := d(t2) at line 3"},
        {"fluent integer f;\nconstant integer k := f + 1;",
         "ParserError: The value of the constant k reads the fluent f: a constant's value reads numbers, objects and "
         "other constants only at line 2"},
        {"constant integer k := zz;", "UnresolvedSymbolError: zz: name unknown in expression (k := unresolved<zz>)"},
        {"constant integer j := 7;\nconstant integer [0, 3] k := j;",
         "TypeCheckingError: Found an constant assign having non-compatible operands: (k := j)"},
        {"constant float h := 1.5;\nconstant integer k := h;",
         "TypeCheckingError: Found an constant assign having non-compatible operands: (k := h)"},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(read_error(text), message) << text;
}

// A member of the object a parameter names (`x.lo`) is read in a time or a
// length as the constant over the type (`lo(x)`): for each object the
// parameter may name, refused by name where one object's value shows the
// action wrong. Where an object gives the member no value, the member is
// refused by name, while a step of lo(x) on it is left to the planners,
// which take no such step. The reader refused every such time as reading a
// constant without a value even where every object gave one.
TEST(AnmlReaderTest, ReadsAMemberThroughAParameterInTimesAsTheTopLevelForm) {
    auto text = [](const std::string& values, const std::string& body) {
        return "type U with { constant integer lo; constant integer hi; };\ninstance U u1, u2;\n"
               "fluent boolean g(U u);\nfluent boolean h;\n" + values + "\naction a(U x) { " + body +
               " [end] g(x) := true; };\n";
    };
    using velko::testing::as_top_level;
    using velko::testing::top_level;
    const std::string in_a = "InvalidParameterError: in action a: ";
    const std::string values = "u1.lo := 2; u1.hi := 3; u2.lo := 1; u2.hi := 4;";
    const std::string no_lo_in_u2 = "u1.lo := 2; u1.hi := 3; u2.hi := 4;";
    struct Row {
        std::string values;
        const char* body;
        std::string error;  // as the member form is refused; "" where it reads
    };
    for (const Row& row : std::vector<Row>{
             {values, "duration := x.lo;", ""},
             {values, "duration :in [x.lo, x.hi];", ""},
             {values, "duration >= x.lo and duration <= x.hi;", ""},
             {values, "duration := 5; [start + x.lo] h; [end - x.lo, end] h;", ""},
             {values, "duration := 5; [start + x.lo, end] contains [x.lo] h;", ""},
             {values, "duration := 5; forall(U y) { [start + x.lo] g(y); };", ""},
             // One object's value shows the action wrong.
             {"u1.lo := 2; u1.hi := 3; u2.lo := 9; u2.hi := 4;", "duration := 5; [start + x.lo] h;",
              in_a + "[start + x.lo] lies after the action's end"},
             {"u1.lo := 2; u1.hi := 3; u2.lo := 0; u2.hi := 4;", "duration := 4 / x.lo;",
              in_a + "4 / x.lo divides by zero"},
             {"u1.lo := 2; u1.hi := 3; u2.lo := 5; u2.hi := 4;", "duration :in [x.lo, x.hi];",
              in_a + "the duration [x.lo, x.hi] holds no length"},
             {values, "duration := x.lo - 2;", in_a + "the duration x.lo - 2 is negative"},
             {values, "duration := 3; [start, start + x.hi] contains [x.lo] h;",
              in_a + "[start, start + x.hi] lies after the action's end"},
         }) {
        const std::string member = text(row.values, row.body);
        SCOPED_TRACE(member);
        EXPECT_EQ(read_error(member), row.error);
        EXPECT_EQ(read_error(top_level(member)), as_top_level(row.error));
    }
    // Read as written.
    Environment env;
    Problem problem = read(env, text(values, "duration :in [x.lo, x.hi]; [start + x.lo] h;"));
    EXPECT_EQ(printed_statements(*problem->actions().at("a")),
              (std::vector<std::string>{"(duration :in [x.lo, x.hi])", "[(start + x.lo)] h", "[end] (g(x) := true)"}));
    // An object named in the action that gives the member no value is
    // refused by name, as lo(u2) is.
    const std::string refused = "InvalidParameterError: Found uninitialized constant in the model: ";
    const std::string named = text(no_lo_in_u2, "duration := u2.lo;");
    EXPECT_EQ(read_error(named), refused + "lo");
    EXPECT_EQ(read_error(top_level(named)), refused + "lo(u2)");
    // So is a member read through a parameter that may name that object,
    // where lo(x) leaves the steps on it to the planners, which take none.
    for (const char* body : {"duration := x.lo;", "duration := 3; forall(U y) { [start + x.lo] g(y); };",
                             "duration :in [x.hi, x.hi + 1]; [end - x.lo] h;"}) {
        const std::string member = text(no_lo_in_u2, body);
        SCOPED_TRACE(member);
        EXPECT_EQ(read_error(member), refused + "lo");
        EXPECT_EQ(read_error(top_level(member)), "");
    }
    // Along a chain of members from a parameter, a constant or a static
    // fluent, the member some object leaves without a value is named; the
    // action's own member read bare in a member action is read as lo(x).
    auto chain = [](const std::string& member, const std::string& values) {
        return "type V with { constant integer lo; };\ninstance V v1, v2;\nv1.lo := 2;\n"
               "type U with { " + member + " V m; };\ninstance U u1, u2;\n" + values +
               "\nfluent boolean g(U u);\naction a(U x) { duration := x.m.lo; [end] g(x) := true; };\n";
    };
    const std::string in_member = "type W with { constant integer k; action b(W z) { duration := ";
    for (const auto& [problem_text, error] : std::vector<std::pair<std::string, std::string>>{
             {chain("constant", "u1.m := v1; u2.m := v1;"), ""},
             {chain("constant", "u1.m := v1; u2.m := v2;"), refused + "lo"},
             {chain("constant", "u1.m := v1;"), refused + "m"},
             {chain("fluent", "[start] u1.m := v1; [start] u2.m := v1;"), ""},
             {chain("fluent", "[start] u1.m := v1; [start] u2.m := v2;"), refused + "lo"},
             {in_member + "z.k; }; };\ninstance W w1, w2;\nw1.k := 2;\n", refused + "k"},
             {in_member + "k; }; };\ninstance W w1, w2;\nw1.k := 2;\n", ""},
         }) {
        EXPECT_EQ(read_error(problem_text), error) << problem_text;
    }
}

TEST(AnmlReaderTest, BuildsSetsScopingAndQuantifiers) {
    const std::string decls =
        "type T with { fluent boolean ok; fluent boolean at(integer [0, 3] n); };\n"
        "type H with { fluent T held; };\ninstance H h;\ninstance T o1, o2, o3;\n"
        "fluent set(T) s;\nfluent boolean seen(T t);\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[end] o1 in s;", "[end] (o1 in s)"},
        {"[end] s subset {o1, o2};", "[end] (s subset {o1, o2})"},
        {"[start] s := s union {o3};", "[start] (s := (s union {o3}))"},
        {"[start] s := s intersection {};", "[start] (s := (s intersection {}))"},
        {"[start] s := s \\ {o2, o1};", "[start] (s := (s \\ {o2, o1}))"},
        {"[end] o1.ok;", "[end] o1.ok"},
        {"[end] h.held.ok;", "[end] h.held.ok"},
        {"[end] o2.at(1);", "[end] o2.at(1)"},
        {"forall(T t) { [start] seen(t) := false; [end] seen(t); };",
         "forall (T t ) {[start] (seen(t) := false);[end] seen(t);}"},
        {"[start] forall(T t) { seen(t) := false; [start] not seen(t); };",
         "[start] forall (T t ) {(seen(t) := false);[start] (not seen(t));}"},
    };
    for (const auto& [text, statement] : cases) {
        Environment env;
        Problem problem = read(env, decls + text);
        EXPECT_EQ(printed_statements(*problem), std::vector<std::string>{statement}) << text;
    }
}

// A bound of a float range written as an integer is that exact value.
TEST(AnmlReaderTest, FloatRangesTakeIntegerBounds) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"fluent float [0.5, 2] x;", "float [1/2, 2]"},
        {"fluent float [0, 10] x;", "float [0, 10]"},
        {"fluent float [-1, 2.5] x;", "float [-1, 5/2]"},
        {"fluent float [-1.5, -1] x;", "float [-3/2, -1]"},
    };
    for (const auto& [text, type] : cases) {
        Environment env;
        Problem problem = read(env, text);
        EXPECT_EQ(problem->fluents().at("x")->type()->reference_name(), type) << text;
    }
}

TEST(AnmlReaderTest, BuildsDeclarationsAndBlocks) {
    Environment env;
    Problem problem = read(env,
                           "type A;\n"
                           "type B < A with { fluent boolean p; action go(A x) { [start] p; }; };\n"
                           "instance B b1, b2;\n"
                           "fluent integer [0, 10] level := 3;\n"
                           "constant integer k := 4;\n"
                           "constant boolean link(A x, A y);\n"
                           "link(*) := false;\n"
                           "action move(A from, B to) {\n"
                           "  duration := 5;\n"
                           "  [all] { level > 0; level < 10; };\n"
                           "  [end] level :+= k;\n"
                           "};\n"
                           "process leak() { [all] level > 0; };\n"
                           "goal { [end] level == 10; [all] { level >= 0; }; };\n");
    EXPECT_EQ(problem->instances().size(), 2u);
    EXPECT_EQ(problem->instances().at("b1")->type()->name(), "B");
    const auto& b = problem->user_types().at("B");
    EXPECT_EQ(b->base_types().size(), 1u);
    EXPECT_TRUE(b->has_fluent("p"));
    EXPECT_TRUE(b->has_action("go"));
    EXPECT_FALSE(problem->has_fluent("p"));
    EXPECT_EQ(problem->fluents().at("level")->type()->reference_name(), "integer [0, 10]");

    const auto& move = problem->actions().at("move");
    ASSERT_EQ(move->parameters().size(), 2u);
    EXPECT_EQ(move->parameters()[0]->name(), "from");
    EXPECT_EQ(move->parameters()[1]->name(), "to");
    EXPECT_EQ(printed_statements(*move),
              (std::vector<std::string>{"(duration := 5)", "[all] (level > 0)", "[all] (level < 10)",
                                        "[end] (level :+= k)"}));
    EXPECT_FALSE(move->is_process());
    EXPECT_TRUE(problem->actions().at("leak")->is_process());
    EXPECT_EQ(printed_statements(*problem),
              (std::vector<std::string>{"[start] (level := 3)", "[end] (level == 10)", "[all] (level >= 0)"}));
}

TEST(AnmlReaderTest, LabelsOrderTheirStatements) {
    Environment env;
    Problem problem = read(env,
                           "fluent boolean p;\nfluent boolean q;\n"
                           "[all] contains [3] first: p;\n[all] contains second: q;\n"
                           "start(first) < start(second);\n");
    EXPECT_EQ(problem->labels().size(), 2u);
    EXPECT_EQ(problem->labels_orderings().size(), 1u);
    EXPECT_EQ(printed_statements(*problem),
              (std::vector<std::string>{"[all] contains [3] first: p", "[all] contains second: q"}));
}

TEST(AnmlReaderTest, AnnotationsSetMetricsOrWarn) {
    struct Case {
        std::string text;
        std::vector<velko::model::MetricKind> metrics;
        std::size_t warnings;
    };
    using velko::model::MAXIMIZE_EXPRESSION_ON_FINAL_VALUE;
    using velko::model::MINIMIZE_EXPRESSION_ON_FINAL_VALUE;
    using velko::model::MINIMIZE_MAKESPAN;
    const std::string decls = "fluent integer total;\n";
    const std::vector<Case> cases = {
        {"::(\"metric\", \"minimize-makespan\");", {MINIMIZE_MAKESPAN}, 0},
        {"::(\"metric\", \"minimize-makespan\", 3);", {}, 0},
        {"::(\"metric\", \"minimize\", total);", {MINIMIZE_EXPRESSION_ON_FINAL_VALUE}, 0},
        {"::(\"metric\", \"maximize\", total + 1);", {MAXIMIZE_EXPRESSION_ON_FINAL_VALUE}, 0},
        {"::(\"metric\", \"minimize\");", {}, 0},
        {"::(\"metric\", \"fastest\", 1);", {}, 0},
        {"::(\"unknown\");", {}, 1},
        {"::(1, 2);", {}, 1},
        {"::(\"metric\", total);", {}, 1},
        {"::(\"metric\", \"minimize-makespan\", 1, 2);", {}, 1},
        {"::(\"unknown\"); ::(\"other\", \"x\");", {}, 2},
    };
    for (const auto& c : cases) {
        Environment env;
        Problem problem = read(env, decls + c.text);
        std::vector<velko::model::MetricKind> kinds;
        for (const auto& m : problem->metrics()) kinds.push_back(m->kind);
        EXPECT_EQ(kinds, c.metrics) << c.text;
        const auto& warnings = env.get_warning_manager().get_warnings();
        EXPECT_EQ(warnings.size(), c.warnings) << c.text;
        for (const auto& w : warnings) EXPECT_EQ(w, "Unsupported annotation found.");
    }
}

TEST(AnmlReaderTest, ActionCostsTakeTheDefaultWhereNoneIsGiven) {
    Environment env;
    Problem problem = read(env,
                           "::(\"metric\", \"minimize-action-cost\", 7);\n"
                           "::(\"metric\", \"minimize-action-cost\", 1);\n"
                           "type Level;\n"
                           "action up(integer [1, 3] n) :: (\"cost\", n * 2) { };\n"
                           "action down() :: (\"weight\", 5) { };\n"
                           "action flat() { };\n"
                           // Actions inside types must be costed too, or
                           // resolution would refuse the problem.
                           "type Crane with { action lock() { }; type Arm with { action grab() { }; }; };\n");
    const auto* metric = cost_metric(problem);
    ASSERT_NE(metric, nullptr);
    EXPECT_EQ(problem->metrics().size(), 1u);
    EXPECT_EQ(cost_of(*metric, "up"), "(n * 2)");
    EXPECT_EQ(cost_of(*metric, "down"), "1");
    EXPECT_EQ(cost_of(*metric, "flat"), "1");
    EXPECT_EQ(cost_of(*metric, "lock"), "1");
    EXPECT_EQ(cost_of(*metric, "grab"), "1");

    // A cost without the metric annotation is dropped.
    Problem plain = read(env, "action up() :: (\"cost\", 3) { };");
    EXPECT_TRUE(plain->metrics().empty());
}

TEST(AnmlReaderTest, OneReaderReadsTextsInTurnWithoutCarryingCosts) {
    Environment env;
    velko::AnmlParser parser(env);
    std::istringstream first("::(\"metric\", \"minimize-action-cost\", 1);\naction a() { };");
    std::istringstream second("action a() { };");
    std::istringstream broken("action a() { ;");
    std::istringstream third("action b() :: (\"cost\", 4) { };");
    EXPECT_NE(cost_metric(parser.parse(first)), nullptr);
    EXPECT_TRUE(parser.parse(second)->metrics().empty());
    EXPECT_THROW(parser.parse(broken), velko::ParserError);
    EXPECT_TRUE(parser.parse(third)->metrics().empty());
    EXPECT_EQ(parser.result(), nullptr);
}

// The factory hands out one live user type per name; the reader must not
// let two scopes, or two problems, share one.
TEST(AnmlReaderTest, ProblemsReadTwiceStaySeparate) {
    const std::string text = read_file(std::filesystem::path(VELKO_TEST_DATA_DIR) / "anml" / "warehouse_robots.anml");
    Environment env;
    Problem first = read(env, text);
    const std::string first_text = printed(first);
    Problem second = read(env, text);
    EXPECT_EQ(printed(first), first_text);
    EXPECT_EQ(sorted_lines(printed(second)), sorted_lines(first_text));
    EXPECT_NE(first->user_types().at("Robot"), second->user_types().at("Robot"));

    Problem nested = read(env,
                          "type A with { type X with { fluent boolean p; }; };\n"
                          "type B with { type X with { fluent boolean p; fluent boolean q; }; };\n");
    EXPECT_EQ(nested->user_types().at("A")->user_types().at("X")->fluents().size(), 1u);
    EXPECT_EQ(nested->user_types().at("B")->user_types().at("X")->fluents().size(), 2u);
}

TEST(AnmlReaderTest, ReadsTensOfThousandsOfStatements) {
    constexpr int count = 25000;
    std::string text = "fluent integer x;\nfluent boolean p;\n";
    for (int i = 0; i < count; ++i) text += "[" + std::to_string(i) + "] x := " + std::to_string(i) + ";\n";
    Environment env;
    Problem problem = read(env, text);
    EXPECT_EQ(problem->expressions().size(), static_cast<std::size_t>(count));

    // An error at the very end, with the whole text on the parser's stack:
    // the right line, and (under the sanitizers) nothing leaked.
    EXPECT_EQ(read_error(text + "[1] p :=;\n"), "ParserError: syntax error at line " + std::to_string(count + 3));
    EXPECT_EQ(read_error(text + "[1] l: p;\n"),
              "ParserError: The label 'l' must follow a 'contains' clause at line " + std::to_string(count + 3));
    EXPECT_EQ(read_error(text + "?"), "ParserError: Unknown character '?' at line" + std::to_string(count + 3));
}

// Types nested without end would exhaust the stack of everything that
// walks them later; the reader stops at a depth no real problem reaches.
TEST(AnmlReaderTest, LimitsHowDeeplyTypesNest) {
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i) text += "type T" + std::to_string(i) + " with {\n";
        text += "fluent boolean p;\n";
        for (int i = 0; i < depth; ++i) text += "};\n";
        return text;
    };
    Environment env;
    Problem deepest = read(env, "::(\"metric\", \"minimize-action-cost\", 1);\n" + nested(100));
    EXPECT_EQ(deepest->user_types().size(), 1u);
    EXPECT_EQ(read_error(nested(101)),
              "ParserError: The type 'T0' nests user types deeper than 100 levels at line 203");
    EXPECT_EQ(read_error(nested(20000)).substr(0, 47), "ParserError: The type 'T19899' nests user types");
}

TEST(AnmlReaderTest, RefusesAStreamThatCannotBeRead) {
    Environment env;
    velko::AnmlParser parser(env);
    std::ifstream missing("/nonexistent/velko/problem.anml");
    EXPECT_THROW(parser.parse(missing), velko::ParserError);
}

// Every checked-in problem reads, prints in its ANML form, and reading
// that print gives the same text again.
TEST(AnmlReaderTest, DataSetRoundTrips) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(VELKO_TEST_DATA_DIR) / "anml")) {
        if (entry.path().extension() == ".anml") files.push_back(entry.path());
    }
    ASSERT_GE(files.size(), 5u);
    for (const auto& file : files) {
        Environment env;
        Problem problem;
        std::ifstream in(file);
        ASSERT_NO_THROW(problem = velko::AnmlParser(env).parse(in)) << file;
        const std::string text = printed(problem);
        EXPECT_FALSE(problem->expressions().empty()) << file;

        Environment again;
        Problem reread;
        ASSERT_NO_THROW(reread = read(again, text)) << file << "\n" << text;
        EXPECT_EQ(sorted_lines(printed(reread)), sorted_lines(text)) << file;
    }
}

TEST(AnmlReaderTest, DataSetKeepsWhatEachProblemShows) {
    const std::filesystem::path dir = std::filesystem::path(VELKO_TEST_DATA_DIR) / "anml";
    {
        Environment env;
        Problem costs = read(env, read_file(dir / "costs.anml"));
        const auto* metric = cost_metric(costs);
        ASSERT_NE(metric, nullptr);
        EXPECT_EQ(cost_of(*metric, "stack"), "2");
        EXPECT_EQ(cost_of(*metric, "unstack"), "1");
        EXPECT_EQ(cost_of(*metric, "lock"), "1");
    }
    {
        Environment env;
        Problem oven = read(env, read_file(dir / "oven.anml"));
        EXPECT_EQ(oven->labels().size(), 2u);
        EXPECT_EQ(oven->labels_orderings().size(), 1u);
    }
    {
        Environment env;
        Problem numeric = read(env, read_file(dir / "numeric.anml"));
        ASSERT_EQ(numeric->metrics().size(), 1u);
        EXPECT_EQ(numeric->metrics()[0]->kind, velko::model::MINIMIZE_MAKESPAN);
        EXPECT_NE(printed(numeric).find("rate(v3) := 7;"), std::string::npos);
    }
}

}  // namespace
