// The PDDL writer: exact texts of a small problem, the forms of single
// expressions, the refusals with their messages, and problems of
// tests/data written and read back through the PDDL reader.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "anml_files.h"
#include "model/compilers/compiler_test_util.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/expressions/printer.h"
#include "model/expressions/simplifier.h"
#include "model/expressions/time_simplifier.h"
#include "model/problem.h"
#include "model/simulated_effect.h"
#include "parsers/anml_parser.h"
#include "parsers/pddl_parser.h"
#include "parsers/plan_reader.h"
#include "pddl/pddl_printer.h"
#include "plans/time_triggered_plan.h"
#include "tp/ftp/ftp_planner.h"
#include "validation/tt_validator.h"

namespace {

using velko::Node;
using velko::PddlPrinter;
using velko::print_pddl_expression;
using velko::model::testing::CompilerTest;
using velko::model::testing::error_text;
using velko::model::testing::printed_sorted;
using velko::model::testing::read_text_file;
using Problem = std::shared_ptr<velko::model::ProblemInstanceImpl>;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The lines with those from `first` to `last` (from 1) sorted, for the
// blocks whose order is free.
std::vector<std::string> with_free_order(std::vector<std::string> lines, std::size_t first, std::size_t last) {
    if (lines.size() >= last) std::sort(lines.begin() + (first - 1), lines.begin() + last);
    return lines;
}

// A PDDL text as a tree with the free orders taken out: the operands of
// "and" and "or" and the entries of ":init" are sorted. The reader's
// renamings are undone: actions lose their "action_" prefixes and
// parameters their "_param_" ones.
class Canonical {
public:
    explicit Canonical(const std::string& text) {
        std::string token;
        auto flush = [&] {
            if (!token.empty()) tokens_.push_back(token);
            token.clear();
        };
        for (char c : text) {
            if (c == '(' || c == ')') {
                flush();
                tokens_.emplace_back(1, c);
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                flush();
            } else {
                token += c;
            }
        }
        flush();
    }

    std::string str() {
        std::string out;
        while (pos_ < tokens_.size()) out += next() + "\n";
        return out;
    }

private:
    // Each reading adds the prefixes again.
    std::string atom(std::string t) {
        while (t.rfind("?_param_", 0) == 0) t = "?" + t.substr(8);
        while (previous_ == ":durative-action" && t.rfind("action_", 0) == 0) t = t.substr(7);
        return t;
    }

    std::string next() {
        const std::string t = tokens_[pos_++];
        if (t != "(") {
            std::string a = atom(t);
            previous_ = t;
            return a;
        }
        std::vector<std::string> items;
        while (pos_ < tokens_.size() && tokens_[pos_] != ")") items.push_back(next());
        ++pos_;
        if (!items.empty() && (items[0] == "and" || items[0] == "or" || items[0] == ":init")) {
            std::sort(items.begin() + 1, items.end());
        }
        std::string out = "(";
        for (std::size_t i = 0; i < items.size(); ++i) out += (i ? " " : "") + items[i];
        return out + ")";
    }

    std::vector<std::string> tokens_;
    std::size_t pos_ = 0;
    std::string previous_;
};

struct Texts {
    std::string domain;
    std::string problem;
};

class PddlPrinterTest : public CompilerTest {
protected:
    Problem anml(const std::string& text) {
        std::istringstream in(text);
        in.unsetf(std::ios::skipws);
        velko::AnmlParser parser(env);
        return parser.parse(in);
    }

    Problem anml_file(const std::string& name) {
        return anml(read_text_file(std::string(VELKO_TEST_DATA_DIR) + "/anml/" + name));
    }

    Problem pddl(const std::string& text) {
        std::istringstream in(text);
        in.unsetf(std::ios::skipws);
        velko::PddlParser parser(env);
        return parser.parse(in);
    }

    static Texts write(const Problem& p, const std::string& domain_name = "pddldomain") {
        PddlPrinter printer(p, domain_name, "pddlproblem");
        std::ostringstream domain;
        printer.print_domain(domain);
        std::ostringstream problem;
        printer.print_problem(problem);
        return {domain.str(), problem.str()};
    }

    static std::string form(Node* n) {
        std::ostringstream os;
        os << print_pddl_expression{n};
        return os.str();
    }
};

// The robot example: every section, both texts line by line.
const char* const kRobot = R"(
type location;
type robot;
fluent boolean at(robot r, location l);
fluent float battery(robot r);
action move(robot r, location from, location to) {
    duration := 5;
    [start] at(r, from);
    [start] at(r, from) := false;
    [end] at(r, to) := true;
};
instance location l1, l2;
instance robot r1;
[start] at(r1, l1) := true;
[start] battery(r1) := 10;
goal [end] at(r1, l2);
)";

TEST_F(PddlPrinterTest, WritesTheDomainAndTheProblemOfAProblem) {
    const Texts t = write(anml(kRobot));
    const std::vector<std::string> domain{
        "(define (domain pddldomain)",
        "    (:requirements :equality :strips :typing :durative-actions :negative-preconditions :fluents)",
        "    (:types location robot)",
        "    (:predicates",
        "        (at ?r - robot ?l - location))",
        "    (:functions",
        "        (battery ?r - robot))",
        "",
        "    (:durative-action move",
        "        :parameters (?r - robot ?from - location ?to - location)",
        "        :duration (= ?duration 5)",
        "        :condition (and",
        "            (at start (at ?r ?from))",
        "        )",
        "        :effect (and",
        "            (at start (not (at ?r ?from)))",
        "            (at end (at ?r ?to))",
        "        )",
        "    )",
        ")",
    };
    EXPECT_EQ(with_free_order(lines_of(t.domain), 16, 17), with_free_order(domain, 16, 17));
    EXPECT_EQ(t.domain.back(), '\n');
    const std::vector<std::string> problem{
        "(define (problem pddlproblem)",
        "    (:domain pddldomain)",
        "    (:objects",
        "        l1 - location",
        "        l2 - location",
        "        r1 - robot)",
        "",
        "    (:init",
        "        (at r1 l1)",
        "        (= (battery r1) 10)",
        "    )",
        "",
        "    (:goal",
        "        (and",
        "            (at r1 l2))",
        "    )",
        ")",
    };
    EXPECT_EQ(with_free_order(lines_of(t.problem), 9, 10), with_free_order(problem, 9, 10));
    EXPECT_EQ(t.problem.back(), '\n');
}

struct SectionCase {
    const char* what;
    const char* anml;
    bool in_domain;  // else in the problem text
    const char* present;
    const char* absent;
};

TEST_F(PddlPrinterTest, SectionsFollowWhatTheProblemHas) {
    const SectionCase cases[] = {
        {"no user types, no types line", "fluent boolean p;\n[start] p := true;\n", true, "", "(:types"},
        {"no instances, no objects block", "fluent boolean p;\n[start] p := true;\n", false, "", "(:objects"},
        {"no boolean fluents", "fluent float x;\n[start] x := 1;\n", true, "\n    (:predicates)\n", ""},
        {"no numeric fluents, no functions and no fluents requirement", "fluent boolean p;\n[start] p := true;\n",
         true, ":negative-preconditions)\n", "(:functions"},
        {"numeric fluents are functions under the fluents requirement", "fluent float x;\n[start] x := 1;\n", true,
         ":negative-preconditions :fluents)\n", ""},
        {"nothing true at the start, an empty init block", "fluent boolean p;\n[start] p := false;\n[end] p;\n",
         false, "\n    (:init\n    )\n", ""},
        {"no initial value at all, an empty init block", "fluent boolean p;\n[end] p;\n", false,
         ")\n\n    (:init\n    )\n\n    (:goal\n", ""},
        {"false initial values are left out", "fluent boolean p;\nfluent boolean q;\n[start] p := false;\n"
                                              "[start] q := true;\n", false, "\n    (:init\n        (q)\n    )\n",
         "(not (p))"},
        {"an initial value at time 0", "fluent boolean p;\n[0] p := true;\n", false, "(:init\n        (p)\n", ""},
        {"a start value that reads another is its number",
         "fluent float x;\nfluent float v;\n[start] x := 5;\n[start] v := x + 1;\n", false,
         "(:init\n        (= (v) 6)\n        (= (x) 5)\n", "(+ (x)"},
        {"a goal of an equality with false", "fluent boolean p;\n[end] p == false;\n", false,
         "            (not (p)))\n", ""},
        {"structured types are flattened",
         "type Room with { fluent boolean lit; };\ninstance Room hall;\n[end] hall.lit;\n", true,
         "    (:types _Room)\n", "(:types Room"},
        {"one blank after an n-ary operator", "fluent float x;\n[end] 2 + x >= 3;\n", false,
         "            (>= (+ 2\n(x)) 3))\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Texts t = write(anml(c.anml));
        const std::string& text = c.in_domain ? t.domain : t.problem;
        EXPECT_NE(text.find(c.present), std::string::npos) << text;
        if (*c.absent) {
            EXPECT_EQ(text.find(c.absent), std::string::npos) << text;
        }
    }
}

// Every durative action has its three sections, each read back as it was
// written; an empty condition or effect is "(and )".
TEST_F(PddlPrinterTest, EveryActionHasItsThreeSections) {
    const struct {
        const char* what;
        const char* action;
        std::vector<std::string> lines;  // the action's lines after ":parameters"
    } cases[] = {
        {"no condition", "action a() { duration := 2; [end] p := true; };",
         {"        :duration (= ?duration 2)", "        :condition (and", "        )", "        :effect (and",
          "            (at end (p))", "        )"}},
        {"no effect", "action a() { duration := 2; [start] p; };",
         {"        :duration (= ?duration 2)", "        :condition (and", "            (at start (p))", "        )",
          "        :effect (and", "        )"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Texts first = write(anml(std::string("fluent boolean p;\n") + c.action + "\n[start] p := true;\n"));
        const std::vector<std::string> lines = lines_of(first.domain);
        const auto at = std::find(lines.begin(), lines.end(), "        :parameters ()");
        ASSERT_NE(at, lines.end()) << first.domain;
        EXPECT_EQ(std::vector<std::string>(at + 1, at + 1 + static_cast<std::ptrdiff_t>(c.lines.size())), c.lines)
            << first.domain;
        const Texts second = write(pddl(first.domain + first.problem));
        EXPECT_EQ(Canonical(second.domain).str(), Canonical(first.domain).str());
    }
}

// A condition over the whole action closed at an end is written as timed
// conditions of the condition's own "and", one per line.
TEST_F(PddlPrinterTest, ConditionsOverTheActionAreConjunctsOfTheCondition) {
    const Texts t = write(anml("fluent boolean p;\nfluent boolean q;\n"
                               "action a() { duration := 2; [all] p; [start, end) q; [end] q := true; };\n"));
    const std::vector<std::string> lines = lines_of(t.domain);
    const auto at = std::find(lines.begin(), lines.end(), "        :condition (and");
    ASSERT_NE(at, lines.end()) << t.domain;
    std::vector<std::string> conditions(at + 1, at + 6);
    std::sort(conditions.begin(), conditions.end());
    EXPECT_EQ(conditions, (std::vector<std::string>{
                              "            (at end (p))",
                              "            (at start (p))",
                              "            (at start (q))",
                              "            (over all (p))",
                              "            (over all (q))",
                          }));
    EXPECT_EQ(*(at + 6), "        )");
    // Read back, they are five conditions of their own.
    Problem back = pddl(t.domain + t.problem);
    EXPECT_EQ(printed_sorted(back->actions().at("action_a")->expressions()),
              (std::vector<std::string>{"(all) p", "(all) q", "(duration == 2.0)", "[end] (q := true)", "[end] p",
                                        "[start] p", "[start] q"}));
}

// Initial values and goals over every object are written one object at a
// time.
TEST_F(PddlPrinterTest, QuantifiedStatementsAreWrittenPerObject) {
    const Texts t = write(anml("type Obj;\ninstance Obj a, b;\nfluent boolean p(Obj x);\nfluent boolean q(Obj x);\n"
                               "[start] forall(Obj x) { p(x) := false; q(x) := true; };\n"
                               "[end] forall(Obj x) { q(x); };\n"));
    EXPECT_NE(t.problem.find("    (:init\n"), std::string::npos) << t.problem;
    const std::vector<std::string> lines = lines_of(t.problem);
    for (const char* line : {"        (q a)", "        (q b)", "            (q a)", "            (q b))"}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << t.problem;
    }
    EXPECT_EQ(t.problem.find("(p "), std::string::npos) << t.problem;
    const Texts again = write(pddl(t.domain + t.problem));
    EXPECT_EQ(Canonical(again.problem).str(), Canonical(t.problem).str());
}

TEST_F(PddlPrinterTest, TheProblemAlwaysNamesTheDomainPddldomain) {
    const Texts t = write(anml(kRobot), "robots");
    EXPECT_EQ(lines_of(t.domain)[0], "(define (domain robots)");
    EXPECT_EQ(lines_of(t.problem)[1], "    (:domain pddldomain)");
}

TEST_F(PddlPrinterTest, ConditionsOverIntervalsSplitAtTheirClosedEnds) {
    auto fluent = mf.make_fluent("p", mf.make_boolean_type(), {}, {});
    auto p = ef.make_fluent_reference(fluent, {});
    Node* start = ef.make_start_anchor();
    Node* end = ef.make_end_anchor();
    auto over = [&](bool left, bool right) {
        return ef.make_temporal_expression(ef.make_interval(start, end, left, right), p);
    };
    const std::string pad(16, ' ');
    EXPECT_EQ(form(over(true, true)),
              "(and (at start (p))\n" + pad + "(over all (p))\n" + pad + "(at end (p)))\n");
    EXPECT_EQ(form(over(true, false)), "(and (at start (p))\n" + pad + "(over all (p)))\n");
    EXPECT_EQ(form(over(false, true)), "(and (over all (p))\n" + pad + "(at end (p)))\n");
    EXPECT_EQ(form(over(false, false)), "(over all (p))\n");
    EXPECT_EQ(form(ef.make_temporal_expression(ef.make_point_interval(end), p)), "(at end (p))\n");
}

TEST_F(PddlPrinterTest, ExpressionForms) {
    auto type = mf.make_user_type("thing");
    auto x = param("x", type);
    // References hold their objects weakly.
    auto fluent_p = mf.make_fluent("p", mf.make_boolean_type(), {}, {x});
    auto fluent_v = mf.make_fluent("v", mf.make_rational_type(), {}, {});
    auto constant_c = mf.make_constant("c", mf.make_boolean_type(), {}, {x}, {});
    auto p = ef.make_fluent_reference(fluent_p, {ref(x)});
    auto v = ef.make_fluent_reference(fluent_v, {});
    auto one = ef.make_rational_constant(velko::rational(1));
    auto half = ef.make_rational_constant(velko::rational(velko::integer(1), velko::integer(2)));
    struct Case {
        Node* node;
        std::string text;
    };
    const Case cases[] = {
        {ef.make_assign(p, yes()), "(p ?x)"},
        {ef.make_assign(p, no()), "(not (p ?x))"},
        {ef.make_equals(p, no()), "(not (p ?x))"},
        {ef.make_iff(p, yes()), "(p ?x)"},
        {ef.make_assign(v, half), "(assign (v) 0.5)"},
        {ef.make_increase(v, one), "(increase (v) 1)"},
        {ef.make_decrease(v, half), "(decrease (v) 0.5)"},
        {ef.make_constant_reference(constant_c, {ref(x)}), "(c ?x)"},
        {ef.make_and({p, ef.make_not(p)}), "(and (p ?x)\n(not (p ?x)))"},
        {ef.make_or(std::vector<Node*>{}), "(or)"},
        {ef.make_times({one, v}), "(* 1\n(v))"},
        {ef.make_imply(p, p), "(imply (p ?x) (p ?x))"},
        {ef.make_lt(v, num(3)), "(< (v) 3)"},
        {ef.make_div(ef.make_minus(v, one), ef.make_duration_anchor()), "(/ (- (v) 1) ?duration)"},
        // Integers divide as integers in values.
        {ef.make_div(num(7), num(2)), "3"},
        {ef.make_div(num(-7), num(2)), "(- 0 3)"},
        {ef.make_div(num(1), num(3)), "0"},
        {ef.make_div(ef.make_rational_constant(velko::rational(1)), num(3)), "(/ 1 3)"},
        {ef.make_temporal_expression(ef.make_point_interval(ef.make_start_anchor()), ef.make_assign(p, yes())),
         "(at start (p ?x))\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(form(c.node), c.text);
}

// Each refusal says what it refuses and why.
TEST_F(PddlPrinterTest, FormsPddlCannotExpressAreRefused) {
    auto fluent = mf.make_fluent("p", mf.make_boolean_type(), {}, {});
    auto fluent_q = mf.make_fluent("q", mf.make_boolean_type(), {}, {});
    auto fluent_v = mf.make_fluent("v", mf.make_rational_type(), {}, {});
    auto constant = mf.make_constant("k", mf.make_rational_type(), {}, {}, {});
    auto p = ef.make_fluent_reference(fluent, {});
    auto q = ef.make_fluent_reference(fluent_q, {});
    auto v = ef.make_fluent_reference(fluent_v, {});
    Node* start = ef.make_start_anchor();
    Node* end = ef.make_end_anchor();
    Node* later = ef.make_plus(start, num(1));
    struct Case {
        Node* node;
        std::string error;
    };
    const Case cases[] = {
        {ef.make_constant_reference(constant, {}),
         "InternalError: The constant 'k' of type float cannot be written: only a boolean constant has a PDDL "
         "form, a predicate no action changes"},
        {ef.make_sqrt(v, num(2)), "InternalError: PDDL has no form for this expression: '(sqrt(v, 2))'"},
        {ef.make_div(num(1), num(0)), "InternalError: A division by zero has no value: '(1 / 0)'"},
        {ef.make_assign(p, q),
         "InternalError: PDDL gives a predicate true or false only, not a formula: '(p := q)'"},
        {ef.make_temporal_expression(ef.make_closed_interval(start, end), ef.make_assign(p, yes())),
         "InternalError: Temporal expression of an effect must have only a point interval, PDDL has no effect over "
         "an interval: '[all] (p := true)'"},
        {ef.make_temporal_expression(ef.make_open_interval(later, end), p),
         "InternalError: Intervals with arity greater than 1 must have START and END as bounds, PDDL times a "
         "condition at the start, over all or at the end of its action: '((start + 1), end)'"},
    };
    for (const auto& x : cases) EXPECT_EQ(error_text([&] { form(x.node); }), x.error);
}

struct RefusalCase {
    const char* what;
    const char* anml;
    const char* error;
};

TEST_F(PddlPrinterTest, ProblemsPddlCannotExpressAreRefused) {
    const RefusalCase cases[] = {
        {"an integer fluent", "fluent integer n;\n[start] n := 1;\n",
         "InternalError: The type of a fluent has to be boolean or rational only: 'n' is integer"},
        {"an initial value after the start", "fluent boolean p;\n[5] p := true;\n",
         "InternalError: Not-start assigns are forbidden, PDDL 2.1 has no timed initial value: '[5.0] (p := true)'"},
        {"a start value read before what it reads has a value",
         "fluent float x;\nfluent float v;\n[start] v := x + 1;\n[start] x := 5;\n",
         "InternalError: Found an uninitialized fluent: x"},
        {"a goal before the end", "fluent boolean p;\n[start] p;\n",
         "InternalError: Not-end goals are forbidden, a PDDL goal holds at the end of the plan: '[start] p'"},
        {"a duration that is not a number",
         "fluent float d;\naction a() { duration := d; [end] d := 1; };\n[start] d := 2;\n",
         "InternalError: Found a forbidden expression '(duration := d)' in action 'a': the PDDL writer writes a "
         "duration only as one fixed number"},
        {"an action without a duration", "fluent boolean p;\naction a() { [start] p; [end] p := false; };\n",
         "InternalError: The action 'a' has no duration: the PDDL writer writes a duration only as one fixed number"},
        {"a time inside an action without a duration",
         "fluent boolean p;\naction a() { [end - 1] p; [end] p := false; };\n",
         "InternalError: The action 'a' has no duration: the PDDL writer writes a duration only as one fixed number"},
        {"a time inside an action that reads more than numbers",
         "fluent boolean p;\naction a(integer [1, 3] k) { duration := 5; [start + k] p := true; };\n",
         "InternalError: The value of the point interval of an intermediate effect must be a constant! In action a: "
         "[(start + k)] (p := true): the time reads more than numbers and the action's start and end"},
        {"a containment inside an action cut at a time inside it",
         "fluent boolean p;\naction a() { duration := 5; [start + 1] p := true; [start, end] contains p; };\n",
         "InternalError: The problem contains an expression operator kind that is forbidden, PDDL has no "
         "containment window: '[all] contains p' in action 'a'"},
        {"a containment window",
         "fluent boolean p;\n[start] p := false;\n[0, 10] contains [2] w: p;\n",
         "InternalError: The problem contains an expression operator kind that is forbidden, PDDL has no "
         "containment window: '[0.0, 10.0] contains [2] w: p'"},
        {"a numeric constant in a condition",
         "constant float k := 2;\nfluent boolean p;\naction a() { duration := 1; [start] k > 1; [end] p := true; "
         "};\n",
         "InternalError: The constant 'k' of type float cannot be written: only a boolean constant has a PDDL form, "
         "a predicate no action changes"},
        {"a boolean constant of a parameter that is no object",
         "constant boolean c(integer i);\nc(1) := true;\nfluent boolean p;\n"
         "action a() { duration := 1; [start] c(1); [end] p := true; };\n",
         "InternalError: The constant 'c' of type boolean cannot be written: a parameter of it ranges over no "
         "objects, and the arguments of a predicate are objects"},
        {"a fluent of a parameter that is no object",
         "fluent boolean p(integer [0, 2] i);\naction a() { duration := 1; [end] p(1) := true; };\n",
         "InternalError: The fluent 'p' of type boolean cannot be written: a parameter of it ranges over no objects, "
         "and the arguments of a predicate or a function are objects"},
        {"a predicate given the value of a formula",
         "fluent boolean p;\nfluent boolean q;\naction a() { duration := 1; [end] p := q; };\n",
         "InternalError: PDDL gives a predicate true or false only, not a formula: '(p := q)'"},
        {"a process", "fluent boolean p;\nprocess run() { [end] p := true; };\n",
         "InternalError: Processes are not supported!"},
        {"continuous change before processes",
         "fluent float x;\naction fill() { duration := 2; [all] x == #t; };\nprocess run() { [all] x > 0; };\n",
         "InternalError: Continuous change is not supported!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(error_text([&] { write(anml(c.anml)); }), c.error);
    }
}

// A member of the object a parameter names (`x.lo`, through a member
// `x.w.lo`), and a member itself, are named in a refusal as the caller
// wrote them, not by the flat names of the problem the writer flattened
// (`_U_lo(x)`, `_W_lo(_U_w(x))`, `_U_lo`), also in the refusals of the
// cut at the times inside an action.
TEST_F(PddlPrinterTest, RefusalsNameMembersAsWritten) {
    const std::string lo = "type U with { constant integer lo; };\ninstance U u1, u2;\nu1.lo := 2;\nu2.lo := 1;\n";
    const std::string w_lo = "type W with { constant integer lo; };\ninstance W w1, w2;\nw1.lo := 2;\nw2.lo := 1;\n"
                             "type U with { constant W w; };\ninstance U u1, u2;\nu1.w := w1;\nu2.w := w2;\n";
    const std::string tail = "fluent boolean p;\nfluent boolean g(U x);\n[start] p := true;\n"
                             "[start] g(u1) := false;\n[start] g(u2) := false;\ngoal [end] g(u1);\n";
    const std::string duration = "the PDDL writer writes a duration only as one fixed number";
    const std::string time = ": the time reads more than numbers and the action's start and end";
    const struct {
        const std::string& types;
        const char* statements;
        std::string error;
    } cases[] = {
        {lo, "duration := x.lo;",
         "InternalError: Found a forbidden expression '(duration := x.lo)' in action 'a': " + duration},
        {w_lo, "duration := x.w.lo;",
         "InternalError: Found a forbidden expression '(duration := x.w.lo)' in action 'a': " + duration},
        {lo, "duration := 3; [end - x.lo] p;",
         "InternalError: The value of the bounds interval of an intermediate condition must be a constant! In "
         "action a: [(end - x.lo)] p" + time},
        {w_lo, "duration := 3; [start + x.w.lo] p := false;",
         "InternalError: The value of the point interval of an intermediate effect must be a constant! In action a: "
         "[(start + x.w.lo)] (p := false)" + time},
        // Written without a time, it is the condition at the start.
        {lo, "duration := 3; x.lo == 2;",
         "InternalError: The constant 'U.lo' of type integer cannot be written: only a boolean constant has a PDDL "
         "form, a predicate no action changes"},
        {lo, "duration := 3; [start] x.lo == 2;",
         "InternalError: The constant 'U.lo' of type integer cannot be written: only a boolean constant has a PDDL "
         "form, a predicate no action changes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statements);
        const std::string text = c.types + tail + "action a(U x) { " + c.statements + " [end] g(x) := true; };\n";
        EXPECT_EQ(error_text([&] { write(anml(text)); }), c.error);
    }
    // A member fluent written twice at one instant, by the action of a type.
    EXPECT_EQ(error_text([&] {
                  write(anml("type U with { fluent boolean on;\n"
                             "action m() { duration := 1; [start] on := true; [end - 1] on := false; }; };\n"
                             "instance U u1;\n[start] u1.on := false;\n"));
              }),
              "InternalError: The action 'U.m' writes object.on twice at one time, by '[start] (object.on := true)' "
              "and '[(end - 1)] (object.on := false)': no plan holds a step of it, where a PDDL action applies both");
}

// A start value read in values given after it has no value in any first
// state: the writer refuses it as every planner does, naming the fluent,
// however the value or the target reads it (before the forms PDDL lacks are
// judged); given in the other order, what PDDL can write is written with
// the values read.
TEST_F(PddlPrinterTest, AStartValueReadBeforeItsFluentIsGivenIsRefusedInThePlannersWords) {
    const std::string head =
        "type T;\ninstance T a, b;\nfluent T loc;\nfluent boolean g(T t);\nfluent boolean lit(T t);\n"
        "fluent boolean on(T t, T u);\nfluent float m;\nfluent float n;\nfluent boolean done;\n"
        "action go() { duration := 1; [end] done := true; };\n[start] done := false;\ngoal [end] done;\n";
    const struct {
        const char* what;
        const char* late;
        const char* early;  // null: PDDL has no object-valued fluent
        const char* missing;
        const char* written;
    } rows[] = {
        {"a plain value", "[start] m := n + 3;\n[start] n := 2;\n", "[start] n := 2;\n[start] m := n + 3;\n", "n",
         "(= (m) 5)"},
        {"a fluent read in a value", "[start] g(a) := loc == b;\n[start] loc := b;\n", nullptr, "loc", ""},
        {"a fluent read in the target's argument", "[start] g(loc) := true;\n[start] loc := b;\n", nullptr, "loc",
         ""},
        {"a nested forall",
         "[start] forall(T r) { forall(T s) { on(r, s) := lit(s); }; };\n[start] lit(a) := false;\n"
         "[start] lit(b) := true;\n",
         "[start] lit(a) := false;\n[start] lit(b) := true;\n"
         "[start] forall(T r) { forall(T s) { on(r, s) := lit(s); }; };\n",
         "lit(a)", "(on b b)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(error_text([&] { write(anml(head + row.late)); }),
                  std::string("InternalError: Found an uninitialized fluent: ") + row.missing);
        if (row.early == nullptr) continue;
        // Without loc, which PDDL cannot write.
        std::string early = head + row.early;
        early.erase(early.find("fluent T loc;\n"), 14);
        const Texts t = write(anml(early));
        EXPECT_NE(t.problem.find(row.written), std::string::npos) << t.problem;
    }
}

// A simulated effect's values come from a client's function while planning:
// written, its action would change nothing and the problem read back would
// be another, so the writer refuses it, naming the action, wherever the
// effect lies and whatever fluent it writes.
TEST_F(PddlPrinterTest, SimulatedEffectsAreRefusedByName) {
    Node* half = ef.make_plus(ef.make_start_anchor(), ef.make_rational_constant(velko::rational(1, 2)));
    const struct {
        const char* what;
        Node* timing;
        bool with_parameters;
    } rows[] = {
        {"at the end", ef.make_end_anchor(), false},
        {"at an inner time", half, false},
        {"on a fluent with parameters", ef.make_end_anchor(), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Problem problem = anml("type R;\ninstance R r1, r2;\nfluent boolean done;\nfluent boolean at(R r);\n"
                               "[start] done := false;\n[start] forall(R r) { at(r) := false; };\n[end] done;\n");
        std::vector<std::shared_ptr<velko::model::ParameterImpl>> parameters;
        Node* written = ef.make_fluent_reference(problem->fluents().at("done"), {});
        if (row.with_parameters) {
            parameters.push_back(param("r", problem->user_types().at("R")));
            written = ef.make_fluent_reference(problem->fluents().at("at"), {ref(parameters.back())});
        }
        auto effect = std::make_shared<velko::model::SimulatedEffectImpl>(
            ef.make_point_interval(row.timing), std::vector<Node*>{written},
            velko::model::SimulatedEffectImpl::Function());
        problem->add_action(mf.make_action("a", {}, false, parameters,
                                           {ef.make_assign(ef.make_duration_anchor(), num(1))}, {effect}));
        EXPECT_EQ(error_text([&] { write(problem); }),
                  "InternalError: The action 'a' has a simulated effect: PDDL has no form for a client's function");
    }
}

TEST_F(PddlPrinterTest, ARefusalWhileWritingKeepsTheLinesBeforeIt) {
    PddlPrinter printer(anml("type t;\nfluent boolean p;\nfluent integer n;\n"), "pddldomain", "pddlproblem");
    std::ostringstream os;
    EXPECT_EQ(error_text([&] { printer.print_domain(os); }),
              "InternalError: The type of a fluent has to be boolean or rational only: 'n' is integer");
    EXPECT_EQ(os.str(),
              "(define (domain pddldomain)\n"
              "    (:requirements :equality :strips :typing :durative-actions :negative-preconditions)\n"
              "    (:types t)\n"
              "    (:predicates");
}

TEST_F(PddlPrinterTest, ForbiddenKindsAreRefusedBeforeAnythingIsWritten) {
    PddlPrinter printer(anml("fluent boolean p;\n[start] p := false;\n[0, 10] contains w: p;\n[end] p;\n"),
                        "pddldomain", "pddlproblem");
    std::ostringstream os;
    EXPECT_EQ(error_text([&] { printer.print_problem(os); }),
              "InternalError: The problem contains an expression operator kind that is forbidden, PDDL has no "
              "containment window: '[0.0, 10.0] contains w: p'");
    EXPECT_EQ(os.str(), "");
}

TEST_F(PddlPrinterTest, IntermediateEffectsAndSetsAreCompiledFirst) {
    const Texts t = write(anml("fluent boolean p;\nfluent boolean q;\naction a() { duration := 4; "
                               "[start + 1] p := true; [end] q := true; };\n[start] p := false;\n[end] q;\n"));
    EXPECT_NE(t.domain.find("(:durative-action a_s"), std::string::npos) << t.domain;
    EXPECT_EQ(t.domain.find("(:durative-action a\n"), std::string::npos) << t.domain;

    const Texts s = write(anml_file("lamps_set.anml"));
    EXPECT_NE(s.domain.find("(lit_rooms ?_st - Room))"), std::string::npos) << s.domain;
}

// The names a PDDL text declares in the section opened by `keyword` ("(:objects"
// or "(:constants"): one "name - type" per line up to the closing parenthesis.
std::set<std::string> declared(const std::string& text, const std::string& keyword) {
    std::set<std::string> names;
    const auto at = text.find(keyword);
    if (at == std::string::npos) return names;
    std::istringstream in(text.substr(at + keyword.size(), text.find(')', at) - at - keyword.size()));
    for (std::string name, dash, type; in >> name >> dash >> type;) names.insert(name);
    return names;
}

// The text of every ":effect" block of a domain.
std::string effect_blocks(const std::string& domain) {
    std::string out;
    for (auto at = domain.find(":effect (and"); at != std::string::npos; at = domain.find(":effect (and", at + 1)) {
        out += domain.substr(at, domain.find("\n        )", at) - at) + "\n";
    }
    return out;
}

// What other PDDL tools require of a written text: every object an action
// names is a domain constant, declared in the problem no more, and no
// effect is written with "=" (in PDDL it compares). The constants.
std::set<std::string> expect_standard_pddl(const Texts& t) {
    const std::set<std::string> constants = declared(t.domain, "(:constants");
    const std::set<std::string> objects = declared(t.problem, "(:objects");
    const auto first = t.domain.find("(:durative-action");
    const std::string actions = first == std::string::npos ? "" : t.domain.substr(first);
    for (const std::string& object : objects) {
        EXPECT_FALSE(std::regex_search(actions, std::regex("[ (]" + object + "[ )]"))) << object << t.domain;
    }
    for (const std::string& constant : constants) EXPECT_EQ(objects.count(constant), 0u) << t.problem;
    EXPECT_EQ(effect_blocks(t.domain).find("(= "), std::string::npos) << t.domain;
    return constants;
}

// The PDDL pairs of tests/data read, and what is written of them reads back.
TEST_F(PddlPrinterTest, PddlPairsOfTestDataReadBack) {
    const std::string data = VELKO_TEST_DATA_DIR;
    for (const char* name : {"lamps", "comment_end"}) {
        SCOPED_TRACE(name);
        Problem original = pddl(read_text_file(data + "/pddl/" + name + "_domain.pddl") + "\n" +
                                read_text_file(data + "/pddl/" + name + "_problem.pddl"));
        const Texts first = write(original);
        expect_standard_pddl(first);
        const Texts second = write(pddl(first.domain + first.problem));
        EXPECT_EQ(Canonical(second.domain).str(), Canonical(first.domain).str()) << first.domain;
        EXPECT_EQ(Canonical(second.problem).str(), Canonical(first.problem).str()) << first.problem;
    }
    // Uncontrollable durations have no PDDL form the writer knows.
    Problem transport = pddl(read_text_file(data + "/pddl/transport_domain.pddl") + "\n" +
                             read_text_file(data + "/pddl/transport_problem.pddl"));
    EXPECT_EQ(error_text([&] { write(transport); }),
              "InternalError: The problem contains an expression operator kind that is forbidden, PDDL has no "
              "uncertain value (:in): '(duration :in [2.0, 5.0])' in action 'action_refuel'");
}

// Every checked-in ANML problem is written, read back through the PDDL
// reader and written again, giving the same PDDL up to the free orders; or
// it is refused with the message that says what PDDL cannot hold.
TEST_F(PddlPrinterTest, CheckedInProblemsReadBackOrAreRefused) {
    auto numeric = [](const std::string& fluent) {
        return "InternalError: The type of a fluent has to be boolean or rational only: " + fluent;
    };
    const std::map<std::string, std::string> refused = {
        // Integer fluents and fluents of a user type.
        {"problems/rovers.anml", numeric("'at' is Site")},
        {"anml/delivery.anml", numeric("'at' is Location")},
        {"anml/numeric.anml", numeric("'level' is integer [0, 1000]")},
        {"anml/oven.anml", numeric("'energy' is integer")},
        {"anml/sim_lamps.anml", numeric("'dial' is integer [0, 10]")},
        {"anml/warehouse_robots.anml", numeric("'Robot.battery' is integer [0, 100]")},
        {"tsimple/rooms.anml", numeric("'ball' is Room")},
        {"tsimple/stages.anml", numeric("'count' is integer [0, 5]")},
        {"anml/static_lengths.anml", numeric("'length' is integer [1, 9]")},
        {"anml/heater_process.anml", "InternalError: Processes are not supported!"},
        // Actions that take no time.
        {"anml/costs.anml",
         "InternalError: The action 'Crane.lock' has no duration: the PDDL writer writes a duration only as one "
         "fixed number"},
        // Durations that are no one number, with times inside the action
        // that depend on them or not: the action is named and its duration
        // is why.
        {"anml/ferry.anml",
         "InternalError: Found a forbidden expression '((duration >= 1) and (duration <= 8))' in action 'load': the "
         "PDDL writer writes a duration only as one fixed number"},
        {"compilers/uncertain_durations.anml",
         "InternalError: The problem contains an expression operator kind that is forbidden, PDDL has no uncertain "
         "value (:in): '(duration :in [2, 5])' in action 'dry'"},
        {"anml/uncertain_length.anml",
         "InternalError: The problem contains an expression operator kind that is forbidden, PDDL has no uncertain "
         "value (:in): '(duration :in [1, 3])' in action 'slow'"},
    };
    const auto files = velko::test_support::checked_in_anml_files();
    ASSERT_GE(files.size(), 20u);
    for (const auto& file : files) {
        const std::string name = velko::test_support::short_name(file);
        SCOPED_TRACE(name);
        Problem original = anml(read_text_file(file.string()));
        const std::string error = error_text([&] { write(original); });
        const auto expected = refused.find(name);
        EXPECT_EQ(error, expected == refused.end() ? "" : expected->second);
        if (!error.empty()) continue;
        const Texts first = write(original);
        expect_standard_pddl(first);
        Problem back;
        ASSERT_NO_THROW(back = pddl(first.domain + first.problem)) << first.domain << first.problem;
        const Texts second = write(back);
        EXPECT_EQ(Canonical(second.domain).str(), Canonical(first.domain).str()) << first.domain;
        EXPECT_EQ(Canonical(second.problem).str(), Canonical(first.problem).str()) << first.problem;
    }
}

// The parts of an action cut at an intermediate effect, written, read back
// by the PDDL reader and planned by the forward planner: the plan holds
// every part with its exact duration and is valid for the problem read
// back. A number without a finite decimal is written as a quotient, a
// negative one as a difference from 0, since PDDL numbers have neither a
// sign nor a fraction bar. A duration the parts cannot take over (the
// compiler drops it, so every written part could last anything) is refused
// as it is without the intermediate effect.
TEST_F(PddlPrinterTest, ActionsCutAtIntermediateEffectsReadBackAndPlan) {
    struct Case {
        const char* what;
        const char* epsilon;
        const char* action;
        std::map<std::string, std::string> durations;  // of each part in the plan; empty when refused
        const char* error;
    };
    const Case cases[] = {
        {"an integer duration", "0.01", "duration := 3; [start + 1] p := true;",
         {{"a_s", "1"}, {"a_c", "1/50"}, {"a_e", "2"}}, ""},
        {"decimal times", "0.01", "duration := 2.5; [start + 0.75] p := true;",
         {{"a_s", "3/4"}, {"a_c", "1/50"}, {"a_e", "7/4"}}, ""},
        {"a time without a finite decimal", "0.01", "duration := 5; [start + 10.0 / 3.0] p := true;",
         {{"a_s", "10/3"}, {"a_c", "1/50"}, {"a_e", "5/3"}}, ""},
        {"an epsilon without a finite decimal", "1/300", "duration := 3; [start + 1] p := true;",
         {{"a_s", "1"}, {"a_c", "1/150"}, {"a_e", "2"}}, ""},
        {"a flexible duration", "0.01", "duration >= 1 and duration <= 4; [start + 1] p := true;", {},
         "InternalError: Found a forbidden expression '((duration >= 1) and (duration <= 4))' in action 'a': the "
         "PDDL writer writes a duration only as one fixed number"},
        {"an uncertain duration", "0.01", "duration :in [4, 6]; [start + 1] p := true;", {},
         "InternalError: The problem contains an expression operator kind that is forbidden, PDDL has no "
         "uncertain value (:in): '(duration :in [4, 6])' in action 'a'"},
    };
    auto problem_text = [](const std::string& action) {
        return "fluent boolean p;\nfluent boolean g;\nfluent float x;\naction a() { " + action +
               " [start] x >= -1.5; [end] x := x - 1.0 / 3.0; [end] g := true; };\n"
               "[start] p := false;\n[start] g := false;\n[start] x := -1.25;\ngoal [end] g;\n";
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        env.get_configuration().set_value("plan-epsilon", std::string(c.epsilon));
        if (c.durations.empty()) {
            EXPECT_EQ(error_text([&] { write(anml(problem_text(c.action))); }), c.error);
            // The same duration in an action without an intermediate effect.
            std::string plain = c.action;
            plain.erase(plain.find(" [start + 1]"));
            EXPECT_EQ(error_text([&] { write(anml(problem_text(plain))); }), c.error);
            continue;
        }
        const Texts t = write(anml(problem_text(c.action)));
        EXPECT_FALSE(std::regex_search(t.domain, std::regex("[0-9]/"))) << t.domain;
        EXPECT_NE(t.problem.find("(= (x) (- 0 1.25))"), std::string::npos) << t.problem;
        Problem back;
        ASSERT_EQ(error_text([&] { back = pddl(t.domain + t.problem); }), "") << t.domain << t.problem;
        velko::tp::ftp::FtpPlanner planner(env, back, {});
        auto plan = std::dynamic_pointer_cast<velko::TimeTriggeredPlan>(planner.solve());
        ASSERT_NE(plan, nullptr) << t.domain << t.problem;
        std::map<std::string, std::string> durations;
        for (const auto& [time, steps] : plan->steps) {
            for (const auto& step : steps) durations[step->action->name().substr(7)] = step->duration.str();
        }
        EXPECT_EQ(durations, c.durations);
        EXPECT_TRUE(velko::TTValidator(env, back).check_validity(plan));
    }
}

}  // namespace

namespace {

// The plan of the problem read back as a plan of the original problem: the
// reader's "action_" prefixes dropped, the first part of an action cut at
// an intermediate time standing for the action with its own duration, the
// later parts and junctions left out; read by the plan reader.
std::shared_ptr<velko::TimeTriggeredPlan> for_original(velko::Environment& env, Problem original,
                                                       const velko::TimeTriggeredPlan& plan) {
    auto& f = env.get_expression_factory();
    std::ostringstream text;
    for (const auto& [time, steps] : plan.steps) {
        for (const auto& step : steps) {
            std::string name = step->action->name().substr(7);
            velko::rational duration = step->duration;
            if (original->actions().count(name) == 0) {
                if (name.size() < 2 || name.substr(name.size() - 2) != "_s") continue;
                name.resize(name.size() - 2);
                const auto& action = original->actions().at(name);
                for (Node* x : action->expressions()) {
                    if (f.is_assign(x) && f.is_duration_anchor(x->child(0))) {
                        duration = velko::model::to_rational(f, velko::model::TimeSimplifier(env)(x->child(1)));
                    }
                }
            }
            text << time.str() << ": " << name << '(';
            for (std::size_t i = 0; i < step->parameters.size(); ++i) {
                text << (i ? ", " : "") << velko::print_expression{step->parameters[i]};
            }
            text << ") [" << duration.str() << "]\n";
        }
    }
    std::istringstream in(text.str());
    return velko::TTPParser(env, original).parse(in);
}

}  // namespace

// What other PDDL tools read: objects an action names are the domain's
// constants, numeric effects are "assign" (in PDDL "=" compares), boolean
// constants are predicates no action changes, and times and durations are
// exact, so a time written 1/2 and one written 0.5 give the same text. Each
// problem is written, read back, planned by the forward planner, and the
// plan is valid for the problem read back and for the original.
TEST_F(PddlPrinterTest, WrittenProblemsReadBackPlanAndValidate) {
    struct Case {
        const char* what;
        const char* anml;
        const char* twin;  // the same problem written otherwise, or empty
        std::vector<std::string> domain_has;
        std::set<std::string> constants;
        // The validator folds a duration of the original 1/3 as a value
        // (the integer quotient, 0): such a plan is checked against the
        // twin alone.
        bool validate_original = true;
        // Lines the problem text has, and texts it lacks.
        std::vector<std::string> problem_has = {};
        std::vector<std::string> problem_lacks = {};
    };
    // A parameter of a type ranges over the objects declared of that type,
    // not its subtypes', whether the writer flattens first or not: the
    // types are written without bases, so a subtype's object as a fact's
    // argument would not read back.
    const std::string places =
        "type Room < Place;\ninstance Room hall, den;\ninstance Place yard;\n"
        "constant boolean wide(Place p) := true;\nconstant boolean snug(Room r) := true;\n"
        "fluent boolean seen(Place p);\n"
        "action look(Place p, Room r) { duration := 1; [start] wide(p); [start] snug(r); [end] seen(p) := true; };\n"
        "[start] seen(yard) := false;\ngoal [end] seen(yard);\n";
    const std::string plain_places = "type Place;\n" + places;
    const std::string member_places = "type Place with { fluent boolean swept; };\n" + places;
    const std::vector<std::string> own_facts = {"        (wide yard)", "        (snug den)", "        (snug hall)"};
    const std::vector<std::string> subtype_facts = {"(wide hall)", "(wide den)"};
    const Case cases[] = {
        {"a constant over a type with a subtype", plain_places.c_str(), "", {"(wide ?p - Place)"}, {}, true,
         own_facts, subtype_facts},
        {"the same where the type has a member", member_places.c_str(), "", {"(wide ?p - _Place)"}, {}, true,
         own_facts, subtype_facts},
        {"a time of a half",
         "fluent boolean g;\nfluent boolean h;\naction a() { duration := 2; [start + 1/2] g := true; "
         "[end] h := true; };\n[start] g := false;\n[start] h := false;\ngoal [end] g and h;\n",
         "fluent boolean g;\nfluent boolean h;\naction a() { duration := 2; [start + 0.5] g := true; "
         "[end] h := true; };\n[start] g := false;\n[start] h := false;\ngoal [end] g and h;\n",
         {"(:durative-action a_s", ":duration (= ?duration 0.5)", ":duration (= ?duration 1.5)"},
         {}},
        {"a duration of a third",
         "fluent boolean g;\naction a() { duration := 1/3; [end] g := true; };\n[start] g := false;\n"
         "goal [end] g;\n",
         "fluent boolean g;\naction a() { duration := 1.0/3.0; [end] g := true; };\n[start] g := false;\n"
         "goal [end] g;\n",
         {":duration (= ?duration (/ 1 3))", ":negative-preconditions :fluents)"},
         {},
         false},
        {"a window of quarters",
         "fluent boolean p;\nfluent boolean g;\naction a() { duration := 1; [start + 1/4, end - 1/4] p; "
         "[end] g := true; };\n[start] p := true;\n[start] g := false;\ngoal [end] g;\n",
         "fluent boolean p;\nfluent boolean g;\naction a() { duration := 1; [start + 0.25, end - 0.25] p; "
         "[end] g := true; };\n[start] p := true;\n[start] g := false;\ngoal [end] g;\n",
         {":duration (= ?duration 0.25)", ":duration (= ?duration 0.5)"},
         {}},
        {"times that read a static value",
         "fluent boolean g;\nfluent boolean done;\nfluent float half;\naction a() { duration := 2; "
         "[start + half] g; [end - half] done := true; };\n[start] g := true;\n[start] half := 0.5;\n"
         "[start] done := false;\ngoal [end] done;\n",
         "",
         {":duration (= ?duration 0.5)", ":duration (= ?duration 1)"},
         {}},
        {"numeric assignments",
         "fluent float fuel;\nfluent boolean g;\naction a() { duration := 2; [start] fuel >= 1; "
         "[end] fuel := fuel - 1; [end] g := true; };\n[start] fuel := 3;\n[start] g := false;\n"
         "goal [end] g and fuel == 2;\n",
         "",
         {"(at end (assign (fuel) (- (fuel) 1)))"},
         {}},
        {"a value of integers divided",
         "fluent float x;\nfluent boolean g;\naction a() { duration := 1; [end] x := 7/2; [end] g := true; };\n"
         "[start] x := 0;\n[start] g := false;\ngoal [end] g and x == 3;\n",
         "",
         {"(at end (assign (x) 3))"},
         {}},
        {"objects named by an action",
         "type Room;\ninstance Room r1, r2, r3;\nfluent boolean at(Room r);\n"
         "action go(Room to) { duration := 1; [start] at(r1); [start] at(r1) := false; [end] at(to) := true; };\n"
         "action back() { duration := 1; [start] at(r2); [end] at(r2) := false; [end] at(r3) := true; };\n"
         "[start] at(r1) := true;\n[start] at(r2) := false;\n[start] at(r3) := false;\ngoal [end] at(r3);\n",
         "",
         {"    (:constants\n        r1 - Room\n        r2 - Room\n        r3 - Room)\n"},
         {"r1", "r2", "r3"}},
        {"a boolean constant table",
         "type Cell;\ninstance Cell c0, c1, c2;\nconstant boolean adjacent(Cell a, Cell b);\n"
         "adjacent(c0, c1) := true;\nadjacent(c1, c2) := true;\nadjacent(*) := false;\n"
         "constant boolean open := true;\nfluent boolean at(Cell c);\n"
         "action step(Cell a, Cell b) { duration := 1; [start] at(a); [start] adjacent(a, b); [start] open; "
         "[start] at(a) := false; [end] at(b) := true; };\n"
         "[start] at(c0) := true;\n[start] at(c1) := false;\n[start] at(c2) := false;\ngoal [end] at(c2);\n",
         "",
         {"        (adjacent ?a - Cell ?b - Cell)\n        (open))\n", "            (at start (adjacent ?a ?b))\n"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Problem original = anml(c.anml);
        const Texts t = write(original);
        for (const std::string& part : c.domain_has) EXPECT_NE(t.domain.find(part), std::string::npos) << t.domain;
        for (const std::string& line : c.problem_has) {
            EXPECT_NE(t.problem.find(line + "\n"), std::string::npos) << t.problem;
        }
        for (const std::string& part : c.problem_lacks) {
            EXPECT_EQ(t.problem.find(part), std::string::npos) << t.problem;
        }
        if (*c.twin) {
            const Texts twin = write(anml(c.twin));
            EXPECT_EQ(twin.domain, t.domain);
            EXPECT_EQ(twin.problem, t.problem);
        }
        EXPECT_EQ(expect_standard_pddl(t), c.constants) << t.domain;

        Problem back;
        ASSERT_EQ(error_text([&] { back = pddl(t.domain + t.problem); }), "") << t.domain << t.problem;
        velko::tp::ftp::FtpPlanner planner(env, back, {});
        auto plan = std::dynamic_pointer_cast<velko::TimeTriggeredPlan>(planner.solve());
        ASSERT_NE(plan, nullptr) << t.domain << t.problem;
        EXPECT_TRUE(velko::TTValidator(env, back).check_validity(plan));
        for (const char* text : {c.anml, c.twin}) {
            if (!*text || (text == c.anml && !c.validate_original)) continue;
            SCOPED_TRACE(text);
            Problem source = text == c.anml ? original : anml(text);
            std::shared_ptr<velko::TimeTriggeredPlan> mapped;
            ASSERT_EQ(error_text([&] { mapped = for_original(env, source, *plan); }), "");
            std::ostringstream steps;
            mapped->print(steps);
            EXPECT_TRUE(velko::TTValidator(env, source).check_validity(mapped)) << steps.str();
        }
    }
}

namespace {

// The Validate program of VAL, the independent PDDL 2.1 validator, named by
// the environment variable VAL or else by the CMake cache variable
// VELKO_VAL; empty when neither names an executable file.
std::string val_program() {
    const char* named = std::getenv("VAL");
    const std::string path = named != nullptr && *named != '\0' ? named : VELKO_VAL;
    return !path.empty() && ::access(path.c_str(), X_OK) == 0 ? path : "";
}

// A plan of a problem read back from written PDDL as VAL reads it: one
// "start: (name arguments) [duration]" line per step, times in decimals (VAL
// checks within a tolerance), the PDDL reader's "action_" prefix dropped.
std::string val_plan(const velko::TimeTriggeredPlan& plan) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(6);
    for (const auto& [time, steps] : plan.steps) {
        for (const auto& step : steps) {
            out << static_cast<double>(time) << ": (" << step->action->name().substr(7);
            for (Node* argument : step->parameters) out << ' ' << velko::print_expression{argument};
            out << ") [" << static_cast<double>(step->duration) << "]\n";
        }
    }
    return out.str();
}

struct ValVerdict {
    bool valid;
    std::string output;
};

// VAL's verdict on `plan` for the written texts. A crash or an error of VAL
// fails the test: what PDDL 2.1 readers take, VAL takes.
ValVerdict run_val(const std::string& program, const Texts& t, const std::string& plan) {
    const std::string stem = ::testing::TempDir() + "velko_val_" + std::to_string(::getpid()) + "_";
    const std::string files[] = {stem + "domain.pddl", stem + "problem.pddl", stem + "plan.txt"};
    const std::string* texts[] = {&t.domain, &t.problem, &plan};
    for (std::size_t i = 0; i < 3; ++i) std::ofstream(files[i]) << *texts[i];
    const std::string command =
        "'" + program + "' -t 0.001 '" + files[0] + "' '" + files[1] + "' '" + files[2] + "' 2>&1";
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return {false, ""};
    }
    std::array<char, 4096> buffer{};
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    for (const std::string& file : files) std::remove(file.c_str());
    // The shell reports a signal that ended VAL as an exit status above 128.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) < 128) << command << "\n" << output;
    EXPECT_EQ(output.find("Error"), std::string::npos) << output;
    return {output.find("\nPlan valid\n") != std::string::npos, output};
}

// The bounds of a number fluent hold in the written problem where the fluent
// changes, so the written problem has no plan the original lacks. Each case
// is one action `up` of duration 1 over fuel in [0, 3], 2 at the start; the
// plan "0: up() [1]" is checked by the system's validator against the
// original and the problem read back, and by VAL against the written texts.
struct BoundCase {
    const char* what;
    const char* effect;
    bool valid;          // the plan of `up` alone
    const char* domain;  // a condition the written domain holds; none on the fuel when empty
    // The forward planner and the system's validator take its effects: they
    // raise on an increase or a decrease, which VAL alone checks.
    bool planned;
    bool cut;            // at an intermediate time: the written action is cut into parts
};

const BoundCase kBoundCases[] = {
    {"above the upper bound", "[end] fuel := fuel + 2.5;", false, "            (at end (<= (+ (fuel)\n2.5) 3))\n",
     true, false},
    {"below the lower bound at the start", "[start] fuel := fuel - 2.5;", false,
     "            (at start (>= (- (fuel) 2.5) 0))\n", true, false},
    {"within the bounds", "[end] fuel := fuel + 0.5;", true, "            (at end (<= (+ (fuel)\n0.5) 3))\n", true,
     false},
    {"a number within the bounds asks nothing", "[end] fuel := 1.5;", true, "", true, false},
    {"an increase beyond the upper bound", "[end] fuel :+= 2.5;", false, "(at end (<= (+ (fuel)\n2.5) 3))", false,
     false},
    {"a decrease beyond the lower bound", "[start] fuel :-= 2.5;", false, "(at start (>= (- (fuel) 2.5) 0))",
     false, false},
    {"an increase within the bounds", "[end] fuel :+= 1;", true, "(at end (<= (+ (fuel)\n1) 3))", false, false},
    {"above the upper bound at an intermediate time", "[start + 1/2] fuel := fuel + 2.5;", false, "", true, true},
    {"within the bounds at an intermediate time", "[start + 1/2] fuel := fuel + 0.5;", true, "", true, true},
};

// The forward planner's plan, or null when it finds none.
std::shared_ptr<velko::TimeTriggeredPlan> forward_plan(velko::Environment& env, Problem problem) {
    return std::dynamic_pointer_cast<velko::TimeTriggeredPlan>(velko::tp::ftp::FtpPlanner(env, problem, {}).solve());
}

std::string bound_problem(const BoundCase& c) {
    return std::string("fluent float [0.0, 3.0] fuel;\nfluent boolean done;\naction up() { duration := 1; ") +
           c.effect + " [end] done := true; };\n[start] fuel := 2.0;\n[start] done := false;\ngoal [end] done;\n";
}

}  // namespace

TEST_F(PddlPrinterTest, BoundsOfNumberFluentsHoldWhereTheyChange) {
    for (const auto& c : kBoundCases) {
        SCOPED_TRACE(c.what);
        Problem original = anml(bound_problem(c));
        std::istringstream step("0: up() [1]\n");
        if (c.planned) {
            EXPECT_EQ(velko::TTValidator(env, original).check_validity(velko::TTPParser(env, original).parse(step)),
                      c.valid);
        }
        const Texts t = write(original);
        if (*c.domain) {
            EXPECT_NE(t.domain.find(c.domain), std::string::npos) << t.domain;
        } else if (!c.cut) {
            EXPECT_EQ(t.domain.find("(<= "), std::string::npos) << t.domain;
        }
        Problem back;
        ASSERT_EQ(error_text([&] { back = pddl(t.domain + t.problem); }), "") << t.domain << t.problem;
        if (!c.planned) continue;
        if (!c.cut) {
            std::istringstream step_back("0: action_up() [1]\n");
            EXPECT_EQ(velko::TTValidator(env, back).check_validity(velko::TTPParser(env, back).parse(step_back)),
                      c.valid)
                << t.domain;
        }
        auto plan = forward_plan(env, back);
        ASSERT_EQ(plan != nullptr, c.valid) << t.domain;
        if (!plan) continue;
        EXPECT_TRUE(velko::TTValidator(env, back).check_validity(plan));
        EXPECT_TRUE(velko::TTValidator(env, original).check_validity(for_original(env, original, *plan)));
    }
}

// VAL, a PDDL 2.1 validator that shares no code with the system, reads what
// the writer writes and agrees with the system's validator: on the plans of
// the bound cases, on a problem with nothing true at the start (whose
// "(:init" VAL requires), and on the plans the forward planner finds for
// written checked-in problems. Skipped where VAL is not installed.
TEST_F(PddlPrinterTest, TheIndependentValidatorAgrees) {
    const std::string program = val_program();
    if (program.empty()) GTEST_SKIP() << "VAL is not installed: set VAL or VELKO_VAL to its Validate program";
    for (const auto& c : kBoundCases) {
        SCOPED_TRACE(c.what);
        const Texts t = write(anml(bound_problem(c)));
        if (!c.cut) {
            const ValVerdict verdict = run_val(program, t, "0.000: (up) [1.000]\n");
            EXPECT_EQ(verdict.valid, c.valid) << verdict.output << t.domain;
        }
        if (!c.planned || !c.valid) continue;
        Problem back = pddl(t.domain + t.problem);
        auto plan = forward_plan(env, back);
        ASSERT_NE(plan, nullptr);
        const ValVerdict verdict = run_val(program, t, val_plan(*plan));
        EXPECT_TRUE(verdict.valid) << verdict.output << val_plan(*plan) << t.domain;
    }
    const std::string data = VELKO_TEST_DATA_DIR;
    const std::vector<std::string> problems = {
        "fluent boolean g;\naction a() { duration := 1; [end] g := true; };\n[start] g := false;\ngoal [end] g;\n",
        read_text_file(data + "/anml/exact_times.anml"),
        "fluent boolean g;\nfluent boolean done;\nfluent float half;\naction a() { duration := 2; [start + half] g; "
        "[end - half] done := true; };\n[start] g := true;\n[start] half := 0.5;\n[start] done := false;\n"
        "goal [end] done;\n",
        read_text_file(data + "/anml/lamps_set.anml"),
        read_text_file(data + "/anml/robot_move.anml"),
        read_text_file(data + "/anml/sim_press.anml"),
    };
    for (const std::string& text : problems) {
        SCOPED_TRACE(text);
        const Texts t = write(anml(text));
        Problem back = pddl(t.domain + t.problem);
        auto plan = forward_plan(env, back);
        ASSERT_NE(plan, nullptr) << t.domain << t.problem;
        const ValVerdict verdict = run_val(program, t, val_plan(*plan));
        EXPECT_TRUE(verdict.valid) << verdict.output << val_plan(*plan) << t.domain << t.problem;
    }
}

// An interval asks what it holds: one that holds no point asks nothing and
// is written as nothing, and a closed one of a single point is a condition
// at that point (inside the action, where the action is cut). Each case is
// one action `a` of a fixed duration asking p, with p true and false at the
// start: the step of `a` alone is valid for the original exactly when p
// holds or nothing is asked, and the written problem, read back, has a plan
// exactly then; VAL, where installed, agrees on the written texts.
TEST_F(PddlPrinterTest, IntervalsAskWhatTheyHold) {
    struct Case {
        const char* what;
        const char* duration;
        const char* condition;
        bool asks;
        bool cut;  // the written action is cut into parts
    };
    const Case cases[] = {
        {"a closed window of one point inside the action", "1", "[start + 1/2, end - 1/2] p", true, true},
        {"a closed window of one point at the start", "2", "[start, start] p", true, false},
        {"a window of no point at the start", "1", "[start, start) p", false, false},
        {"a window open at its one point", "5/2", "(start + 0, end - 5/2] p", false, false},
        {"a window open at its one point inside the action", "2", "(start + 1, end - 1) p", false, false},
        {"a window whose ends cross", "1", "[start + 3/4, end - 1/2] p", false, false},
        {"a containment window of no point at the start", "2", "(start, start) contains p", false, false},
        {"a containment window of no point inside the action", "2", "(start + 1, start + 1) contains p", false,
         false},
        {"a containment window of no point after the end", "2", "[end + 1, end + 1) contains p", false, false},
        {"a containment window open at its one point", "2", "(start + 1, end - 1) contains p", false, false},
    };
    const std::string program = val_program();
    for (const Case& c : cases) {
        for (const bool holds : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (holds ? ", p holds" : ", p does not hold"));
            Problem original = anml(std::string("fluent boolean p;\nfluent boolean done;\naction a() { duration := ") +
                                    c.duration + "; " + c.condition + "; [end] done := true; };\n[start] p := " +
                                    (holds ? "true" : "false") + ";\n[start] done := false;\ngoal [end] done;\n");
            const bool valid = holds || !c.asks;
            std::istringstream step(std::string("0: a() [") + c.duration + "]\n");
            EXPECT_EQ(velko::TTValidator(env, original).check_validity(velko::TTPParser(env, original).parse(step)),
                      valid);
            Texts t;
            ASSERT_EQ(error_text([&] { t = write(original); }), "");
            bool asked = false;
            for (std::size_t at = t.domain.find(":condition"); at != std::string::npos;
                 at = t.domain.find(":condition", at + 1)) {
                asked = asked || t.domain.substr(at, t.domain.find(":effect", at) - at).find("(p)") != std::string::npos;
            }
            EXPECT_EQ(asked, c.asks) << t.domain;
            Problem back;
            ASSERT_EQ(error_text([&] { back = pddl(t.domain + t.problem); }), "") << t.domain << t.problem;
            auto plan = forward_plan(env, back);
            ASSERT_EQ(plan != nullptr, valid) << t.domain << t.problem;
            if (plan) {
                EXPECT_TRUE(velko::TTValidator(env, original).check_validity(for_original(env, original, *plan)));
            }
            // VAL on the plan found, else on the step of `a` alone.
            if (program.empty() || (!plan && c.cut)) continue;
            std::ostringstream alone;
            alone << std::fixed << std::setprecision(6) << "0.000: (a) ["
                  << static_cast<double>(velko::rational(c.duration)) << "]\n";
            const std::string steps = plan ? val_plan(*plan) : alone.str();
            EXPECT_EQ(run_val(program, t, steps).valid, valid) << steps << t.domain;
        }
    }
}

// A step that writes one fluent twice at one instant is one the validator
// rejects, whatever the values, and no planner takes. The writer refuses by
// name an action every step of which does so, however the two times are
// spelled: cut at its inner times, the action would write the two as one
// effect of one part, or both, which PDDL applies at once, and the written
// problem would plan. What the model holds as one effect (one statement
// written twice, times it folds alike, a forall writing one fluent for each
// object) is written once, and a start value given twice alike is written
// once. Two references that the arguments of a step may make one get a
// condition that keeps the arguments apart. Each case is one action `a`
// whose step alone (`step`) the validator judges; a written problem is read
// back and planned by the forward planner, its plan validated for the
// original, and by VAL where installed.
TEST_F(PddlPrinterTest, EffectsWritingOneFluentAtOneInstant) {
    struct Case {
        const char* what;
        const char* parameters;
        const char* statements;
        const char* step;
        bool valid;          // the step alone
        const char* error;   // the writer's refusal; empty when written
        const char* domain;  // what the written domain holds
    };
    const Case cases[] = {
        {"inner times spelled from either anchor", "", "duration := 1; [start + 1/2] h := true; [end - 1/2] h := true;",
         "0: a() [1]", false,
         "InternalError: The action 'a' writes h twice at one time, by '[(start + 1/2)] (h := true)' and '[(end - "
         "1/2)] (h := true)': no plan holds a step of it, where a PDDL action applies both",
         ""},
        {"two values", "", "duration := 1; [start + 1/2] h := true; [end - 1/2] h := false;", "0: a() [1]", false,
         "InternalError: The action 'a' writes h twice at one time, by '[(start + 1/2)] (h := true)' and '[(end - "
         "1/2)] (h := false)': no plan holds a step of it, where a PDDL action applies both",
         ""},
        {"a number", "", "duration := 1; [start + 1/2] n := 1; [end - 1/2] n := 1;", "0: a() [1]", false,
         "InternalError: The action 'a' writes n twice at one time, by '[(start + 1/2)] (n := 1)' and '[(end - "
         "1/2)] (n := 1)': no plan holds a step of it, where a PDDL action applies both",
         ""},
        {"the start and a time from the end", "", "duration := 1; [start] h := true; [end - 1] h := true;",
         "0: a() [1]", false,
         "InternalError: The action 'a' writes h twice at one time, by '[start] (h := true)' and '[(end - 1)] (h "
         ":= true)': no plan holds a step of it, where a PDDL action applies both",
         ""},
        {"the end and a time from the start", "", "duration := 1; [end] h := true; [start + 1] h := true;",
         "0: a() [1]", false,
         "InternalError: The action 'a' writes h twice at one time, by '[end] (h := true)' and '[(start + 1)] (h := "
         "true)': no plan holds a step of it, where a PDDL action applies both",
         ""},
        {"the start and the end of a step of length 0", "", "duration := 0; [start] h := true; [end] h := true;",
         "0: a() [0]", false,
         "InternalError: The action 'a' writes h twice at one time, by '[start] (h := true)' and '[end] (h := "
         "true)': no plan holds a step of it, where a PDDL action applies both",
         ""},
        {"two values at the start", "", "duration := 1; [start] h := true; [start] h := false;", "0: a() [1]", false,
         "InternalError: The action 'a' writes h twice at one time, by '[start] (h := true)' and '[start] (h := "
         "false)': no plan holds a step of it, where a PDDL action applies both",
         ""},
        {"a forall body beside a statement", "",
         "duration := 1; forall(Obj o) { [start + 1/2] f(o) := true; }; [end - 1/2] f(o1) := true;", "0: a() [1]",
         false,
         "InternalError: The action 'a' writes f(o1) twice at one time, by '[(end - 1/2)] (f(o1) := true)' and "
         "'[(start + 1/2)] (f(o1) := true)': no plan holds a step of it, where a PDDL action applies both",
         ""},
        {"the midpoint spelled two ways", "",
         "duration := 1; [start + duration/2] h := true; [(start + end)/2] h := true;", "0: a() [1]", true, "",
         ":duration (= ?duration 0.5)"},
        {"one statement twice", "", "duration := 1; [start] h := true; [start] h := true;", "0: a() [1]", true, "",
         "(at start (h))"},
        {"a forall writing one fluent for each object", "", "duration := 1; forall(Obj o) { [start] h := true; };",
         "0: a() [1]", true, "", "(at start (h))"},
        {"inner times apart", "", "duration := 1; [start + 1/2] h := true; [end - 1/4] h := false;", "0: a() [1]",
         true, "", ":duration (= ?duration 0.25)"},
        {"two references at one time", "Obj x, Obj y", "duration := 1; [start] f(x) := true; [start] f(y) := true;",
         "0: a(o1, o1) [1]", false, "", "            (at start (not (= ?x ?y)))\n"},
        {"two references at inner times that meet", "Obj x, Obj y",
         "duration := 1; [start + 1/2] f(x) := true; [end - 1/2] f(y) := true;", "0: a(o2, o2) [1]", false, "",
         "            (at start (not (= ?x ?y)))\n"},
        {"a reference and an object", "Obj x", "duration := 1; [start] f(x) := true; [end - 1] f(o1) := true;",
         "0: a(o1) [1]", false, "", "            (at start (not (= ?x o1)))\n"},
        {"two references at different times", "Obj x, Obj y",
         "duration := 1; [start + 1/2] f(x) := true; [end - 1/4] f(y) := true;", "0: a(o1, o1) [1]", true, "",
         ":duration (= ?duration 0.25)"},
    };
    const std::string program = val_program();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Problem original = anml(std::string("type Obj;\ninstance Obj o1, o2;\nfluent boolean h;\nfluent boolean g;\n"
                                            "fluent boolean f(Obj o);\nfluent float n;\naction a(") +
                                c.parameters + ") { " + c.statements +
                                " [end] g := true; };\n[start] h := false;\n[start] g := false;\n"
                                "[start] forall(Obj o) { f(o) := false; };\n[start] n := 0;\n[0] n := 0;\n"
                                "goal [end] g;\n");
        std::istringstream step(std::string(c.step) + "\n");
        EXPECT_EQ(velko::TTValidator(env, original).check_validity(velko::TTPParser(env, original).parse(step)),
                  c.valid);
        Texts t;
        const std::string error = error_text([&] { t = write(original); });
        EXPECT_EQ(error, c.error);
        // The planners agree: an action refused has no step in any plan.
        std::shared_ptr<velko::TimeTriggeredPlan> own;
        error_text([&] { own = forward_plan(env, original); });
        EXPECT_EQ(own == nullptr, !error.empty());
        if (!error.empty()) continue;
        EXPECT_NE(t.domain.find(c.domain), std::string::npos) << t.domain;
        // The start value of n, given twice alike, is one entry.
        EXPECT_EQ(t.problem.find("(= (n) 0)"), t.problem.rfind("(= (n) 0)")) << t.problem;
        Problem back;
        ASSERT_EQ(error_text([&] { back = pddl(t.domain + t.problem); }), "") << t.domain << t.problem;
        auto plan = forward_plan(env, back);
        ASSERT_NE(plan, nullptr) << t.domain << t.problem;
        std::shared_ptr<velko::TimeTriggeredPlan> mapped;
        ASSERT_EQ(error_text([&] { mapped = for_original(env, original, *plan); }), "");
        EXPECT_TRUE(velko::TTValidator(env, original).check_validity(mapped)) << val_plan(*plan);
        if (program.empty()) continue;
        EXPECT_TRUE(run_val(program, t, val_plan(*plan)).valid) << val_plan(*plan) << t.domain;
        // VAL rejects the step the validator rejects, where it is one step of
        // the written domain.
        if (!c.valid && std::string(t.domain).find("(:durative-action a_s") == std::string::npos) {
            const std::string written = c.step;
            const std::size_t open = written.find('(');
            const std::size_t close = written.find(')');
            std::string arguments = written.substr(open + 1, close - open - 1);
            for (std::size_t comma; (comma = arguments.find(',')) != std::string::npos;) arguments.erase(comma, 1);
            const std::string alone =
                "0.000: (a" + (arguments.empty() ? "" : " " + arguments) + ")" + written.substr(close + 1);
            EXPECT_FALSE(run_val(program, t, alone + "\n").valid) << alone << t.domain;
        }
    }
}
