// The PDDL reader end to end: domain and problem texts in, resolved and
// closed-world problems (or errors with their line numbers) out.
// Expressions are checked through their printed form.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/error.h"
#include "model/action.h"
#include "model/anml_printer.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/printer.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem.h"
#include "model/types.h"
#include "model/user_type.h"
#include "parsers/anml_parser.h"
#include "parsers/pddl_parser.h"
#include "text_lines.h"

namespace {

using velko::Environment;
using velko::model::ProblemInstanceImpl;
using Problem = std::shared_ptr<ProblemInstanceImpl>;

const std::string kData = VELKO_TEST_DATA_DIR "/pddl/";

Problem read(Environment& env, const std::string& text) {
    std::istringstream in(text);
    velko::PddlParser parser(env);
    return parser.parse(in);
}

Problem read_files(Environment& env, const std::string& domain, const std::string& problem) {
    velko::ConcatIfStream files({domain, problem});
    velko::PddlParser parser(env);
    return parser.parse(files);
}

// The full text of the error reading `text` raises, or "" when none.
[[maybe_unused]] std::string read_error(const std::string& text) {
    Environment env;
    try {
        read(env, text);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

std::string show(velko::Node* e) {
    std::ostringstream os;
    os << velko::print_expression{e};
    return os.str();
}

using velko::test_support::sorted_lines;

std::set<std::string> statements(const velko::model::ExpressionScope& scope) {
    std::set<std::string> out;
    for (velko::Node* e : scope.expressions()) out.insert(show(e));
    return out;
}

// A temporary file removed at the end of the test.
class [[maybe_unused]] TempFile {
public:
    TempFile(const std::string& name, const std::string& text)
        : path_(std::filesystem::temp_directory_path() / ("velko_pddl_" + std::to_string(::getpid()) + "_" + name)) {
        std::ofstream(path_, std::ios::binary) << text;
    }
    ~TempFile() { std::filesystem::remove(path_); }
    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

std::vector<std::string> parameter_names(const std::vector<std::shared_ptr<velko::model::ParameterImpl>>& ps) {
    std::vector<std::string> names;
    for (const auto& p : ps) names.push_back(p->name());
    return names;
}

std::set<std::string> base_names(const velko::model::UserTypeImpl& type) {
    std::set<std::string> names;
    for (const auto& base : type.base_types()) names.insert(base->reference_name());
    return names;
}

// A domain with one type t, a predicate p over it and the given action
// text, followed by a problem with objects a and b of t.
std::string tiny(const std::string& domain_extra, const std::string& init, const std::string& goal = "(p a)") {
    return "(define (domain d) (:types t) (:predicates (p ?x - t) (q ?x - t) (r ?x - t))\n"
           "  (:functions (f ?x - t))\n" +
           domain_extra +
           ")\n"
           "(define (problem pr) (:domain d) (:objects a b - t)\n"
           "  (:init " +
           init + ")\n  (:goal " + goal + "))\n";
}

TEST(PddlReader, ReadsDomainAndProblemFiles) {
    Environment env;
    auto p = read_files(env, kData + "transport_domain.pddl", kData + "transport_problem.pddl");

    // Types: names before "- T" get base T; "object" is declared by its marker.
    ASSERT_EQ(p->user_types().size(), 4u);
    EXPECT_EQ(base_names(*p->user_types().at("truck")), std::set<std::string>{"vehicle"});
    EXPECT_EQ(base_names(*p->user_types().at("vehicle")), std::set<std::string>{"object"});
    EXPECT_EQ(base_names(*p->user_types().at("location")), std::set<std::string>{"object"});
    EXPECT_TRUE(p->user_types().at("object")->base_types().empty());

    EXPECT_TRUE(p->fluents().at("located")->type()->is_boolean());
    EXPECT_TRUE(p->fluents().at("fuel")->type()->is_rational());
    EXPECT_EQ(parameter_names(p->fluents().at("road")->parameters()),
              (std::vector<std::string>{"_param_from", "_param_to"}));
    EXPECT_EQ(p->instances().at("t1")->type()->name(), "vehicle");

    ASSERT_EQ(p->actions().size(), 2u);
    const auto& drive = p->actions().at("action_drive");
    EXPECT_EQ(parameter_names(drive->parameters()),
              (std::vector<std::string>{"_param_v", "_param_from", "_param_to"}));
    EXPECT_EQ(statements(*drive), (std::set<std::string>{
                                      "(all) road(_param_from, _param_to)",
                                      "(duration == distance(_param_from, _param_to))",
                                      "[end] (fuel(_param_v) := (fuel(_param_v) - distance(_param_from, _param_to)))",
                                      "[end] (located(_param_v, _param_to) := true)",
                                      "[start] (fuel(_param_v) >= distance(_param_from, _param_to))",
                                      "[start] (located(_param_v, _param_from) := false)",
                                      "[start] located(_param_v, _param_from)",
                                  }));
    // The bounds of an uncontrollable duration become an interval.
    EXPECT_EQ(statements(*p->actions().at("action_refuel")), (std::set<std::string>{
                                                                   "(all) located(_param_v, _param_l)",
                                                                   "(duration :in [2.0, 5.0])",
                                                                   "[end] (fuel(_param_v) := 100.0)",
                                                                   "[end] (refuelled(_param_v) := true)",
                                                               }));

    // Every boolean ground fluent not set at the start is false there; the
    // timed literal at 10 does not count; "010" is ten.
    EXPECT_EQ(statements(*p), (std::set<std::string>{
                                  "[10.0] (road(depot, home) := true)",
                                  "[end] located(t1, depot)",
                                  "[end] refuelled(t1)",
                                  "[start] (distance(home, depot) := 5/2)",
                                  "[start] (fuel(t1) := 10.0)",
                                  "[start] (located(t1, depot) := false)",
                                  "[start] (located(t1, home) := true)",
                                  "[start] (refuelled(t1) := false)",
                                  "[start] (road(depot, depot) := false)",
                                  "[start] (road(depot, home) := false)",
                                  "[start] (road(home, depot) := true)",
                                  "[start] (road(home, home) := false)",
                              }));
    EXPECT_TRUE(p->metrics().empty());
}

TEST(PddlReader, InitialStateAndGoal) {
    struct Case {
        std::string init;
        std::string goal;
        std::set<std::string> expected;
    };
    const std::vector<Case> cases = {
        // Literals, negations and equalities at the start; f(b) stays unset.
        {"(p a) (not (q a)) (= (f a) 2) (at 10 (r a))", "(p a)",
         {"[start] (p(a) := true)", "[start] (q(a) := false)", "[start] (f(a) := 2.0)", "[10.0] (r(a) := true)",
          "[start] (r(a) := false)", "[start] (p(b) := false)", "[start] (q(b) := false)",
          "[start] (r(b) := false)", "[end] p(a)"}},
        // A value at time 0 is a start value, as every component reads it:
        // no false is added beside it. One set later is false until then.
        {"(at 0 (p a)) (at 1.5 (and (q a) (not (r a))))", "(and (p a) (at end (q a)))",
         {"[0.0] (p(a) := true)", "[3/2] (q(a) := true)", "[3/2] (r(a) := false)",
          "[start] (q(a) := false)", "[start] (r(a) := false)", "[start] (p(b) := false)",
          "[start] (q(b) := false)", "[start] (r(b) := false)", "[end] p(a)", "[end] [end] q(a)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.init);
        Environment env;
        EXPECT_EQ(statements(*read(env, tiny("", c.init, c.goal))), c.expected);
    }
}

// "at" is a keyword only before a time: elsewhere it names a predicate, as
// in many competition domains, also inside a timed initial literal and
// next to "at start" and "at end".
TEST(PddlReader, AtNamesAPredicateExceptBeforeATime) {
    const std::string text =
        "(define (domain d) (:types t) (:predicates (at ?x - t ?y - t))\n"
        " (:durative-action go :parameters (?x - t ?y - t) :duration (= ?duration 1)\n"
        "  :condition (at start (at ?x ?y)) :effect (and (at start (not (at ?x ?y))) (at end (at ?y ?x)))))\n"
        "(define (problem pr) (:domain d) (:objects a b - t)\n"
        "  (:init (at a b) (at\n 2.5 (at b a)))\n  (:goal (at b a)))\n";
    Environment env;
    const Problem p = read(env, text);
    const std::set<std::string> all = statements(*p);
    for (const char* s : {"[start] (at(a, b) := true)", "[5/2] (at(b, a) := true)", "[end] at(b, a)"}) {
        EXPECT_EQ(all.count(s), 1u) << s;
    }
    ASSERT_EQ(p->actions().size(), 1u);
}

TEST(PddlReader, Types) {
    struct Case {
        std::string types;
        std::vector<std::pair<std::string, std::set<std::string>>> bases;
    };
    const std::vector<Case> cases = {
        {"truck airplane - vehicle vehicle - object",
         {{"truck", {"vehicle"}}, {"airplane", {"vehicle"}}, {"vehicle", {"object"}}, {"object", {}}}},
        {"vehicle - object truck - vehicle", {{"truck", {"vehicle"}}, {"vehicle", {"object"}}, {"object", {}}}},
        {"a b", {{"a", {}}, {"b", {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.types);
        Environment env;
        auto p = read(env, "(define (domain d) (:types " + c.types + "))");
        EXPECT_EQ(p->user_types().size(), c.bases.size());
        for (const auto& [name, bases] : c.bases) EXPECT_EQ(base_names(*p->user_types().at(name)), bases) << name;
    }

    // Objects take the type written after them, or the object type.
    Environment env;
    auto p = read(env, "(define (domain d) (:types t)) (define (problem q) (:objects a b - t c))");
    EXPECT_EQ(p->instances().at("a")->type()->name(), "t");
    EXPECT_EQ(p->instances().at("b")->type()->name(), "t");
    EXPECT_EQ(p->instances().at("c")->type()->name(), "object");
}

// The domain's constants are objects like the problem's, which its actions
// may name.
TEST(PddlReader, DomainConstantsAreObjects) {
    Environment env;
    auto p = read(env,
                  "(define (domain d) (:types t) (:constants home - t hub) (:predicates (p ?x - t))\n"
                  " (:durative-action go :parameters () :duration (= ?duration 1) :condition (at start (p home))\n"
                  "  :effect (at end (not (p home)))))\n"
                  "(define (problem q) (:domain d) (:objects a - t) (:init (p home)) (:goal (not (p home))))");
    EXPECT_EQ(p->instances().at("home")->type()->name(), "t");
    EXPECT_EQ(p->instances().at("hub")->type()->name(), "object");
    EXPECT_EQ(p->instances().at("a")->type()->name(), "t");
    EXPECT_EQ(statements(*p->actions().at("action_go")),
              (std::set<std::string>{"(duration == 1.0)", "[start] p(home)", "[end] (p(home) := false)"}));
}

TEST(PddlReader, LeavesTheFactorysUserTypesAlone) {
    // A type of the same name that a client holds gets no base types from
    // the text.
    Environment env;
    auto held = env.get_model_factory()->make_user_type("vehicle");
    auto p = read(env, "(define (domain d) (:types vehicle - thing))");
    EXPECT_TRUE(held->base_types().empty());
    EXPECT_EQ(base_names(*p->user_types().at("vehicle")), std::set<std::string>{"thing"});
}

// A name ANML cannot carry ('-', a keyword) gets one the ANML text and the
// plan text carry, the same wherever the text names it; two names that
// would meet stay apart, the later one numbered. A second reading by the
// same reader gives the same names.
TEST(PddlReader, NamesTakeTheFormAnmlReads) {
    Environment env;
    velko::PddlParser parser(env);
    for (int reading = 0; reading < 2; ++reading) {
        SCOPED_TRACE(reading);
        velko::ConcatIfStream files({kData + "names_domain.pddl", kData + "names_problem.pddl"});
        const Problem p = parser.parse(*files.stream_);
        auto keys = [](const auto& table) {
            std::set<std::string> names;
            for (const auto& entry : table) names.insert(entry.first);
            return names;
        };
        EXPECT_EQ(keys(p->user_types()), (std::set<std::string>{"car_kind", "type_"}));
        EXPECT_EQ(keys(p->fluents()), (std::set<std::string>{"at_curb", "at_curb_2", "done", "in_"}));
        EXPECT_EQ(keys(p->instances()), (std::set<std::string>{"car_1", "t_1", "true_x"}));
        ASSERT_EQ(keys(p->actions()), std::set<std::string>{"action_move_car"});
        const auto& move = p->actions().at("action_move_car");
        ASSERT_EQ(move->parameters().size(), 2u);
        EXPECT_EQ(move->parameters()[0]->name(), "_param_front_car");
        EXPECT_EQ(move->parameters()[1]->type()->reference_name(), "type_");
        EXPECT_EQ(statements(*move), (std::set<std::string>{
                                         "(duration == 1.0)",
                                         "[start] at_curb(_param_front_car)",
                                         "[start] in_(_param_front_car, _param_where)",
                                         "[end] (at_curb_2(_param_front_car) := true)",
                                         "[end] (done := true)",
                                     }));
    }
}

TEST(PddlReader, EitherGroupsShareOneUnionType) {
    Environment env;
    const std::string action = R"(
      (:durative-action %s :parameters (?x - (either t u) ?y - t) :duration (= ?duration 3)
         :condition (at start (p ?y)) :effect (at end (not (p ?y)))))";
    std::string text = "(define (domain d) (:types t u) (:predicates (p ?x - t))";
    for (const char* name : {"one", "two"}) {
        std::string a = action;
        a.replace(a.find("%s"), 2, name);
        text += a;
    }
    auto p = read(env, text + ")");
    // A type of its own, under a name the ANML text carries.
    ASSERT_TRUE(p->user_types().count("either_u_t"));
    const auto one = p->actions().at("action_one");
    const auto two = p->actions().at("action_two");
    EXPECT_EQ(one->parameters()[0]->type()->reference_name(), "either_u_t");
    EXPECT_EQ(one->parameters()[0]->type(), two->parameters()[0]->type());
    EXPECT_EQ(one->parameters()[1]->type()->reference_name(), "t");
    // A controllable duration is kept as the equality it is.
    EXPECT_TRUE(statements(*one).count("(duration == 3.0)"));
}

// A conjunction nested in a durative action's condition or effect (how an
// over-all condition closed at both ends is commonly written) gives each
// timed part as a statement of its own; "()" and "(and)" leave a section
// empty.
TEST(PddlReader, DurativeSectionsSplitIntoTheirTimedParts) {
    struct Case {
        std::string sections;
        std::set<std::string> expected;
    };
    const std::vector<Case> cases = {
        {":duration (= ?duration 2)\n"
         " :condition (and (at start (p ?x)) (and (at start (q ?x)) (over all (q ?x)) (at end (q ?x))))\n"
         " :effect (and (and (at start (not (p ?x))) (and (at end (r ?x)))))",
         {"(duration == 2.0)", "[start] p(_param_x)", "[start] q(_param_x)", "(all) q(_param_x)",
          "[end] q(_param_x)", "[start] (p(_param_x) := false)", "[end] (r(_param_x) := true)"}},
        {":duration (= ?duration 2) :condition (and) :effect (at end (r ?x))",
         {"(duration == 2.0)", "[end] (r(_param_x) := true)"}},
        {":duration (= ?duration 2) :condition () :effect ()", {"(duration == 2.0)"}},
        {":duration () :condition (at start (p ?x)) :effect (and)", {"[start] p(_param_x)"}},
        // Numeric effects in the forms of PDDL 2.1, beside the equality.
        {":duration () :condition (and)\n"
         " :effect (and (at start (assign (f ?x) (+ (f ?x) 1))) (at end (increase (f ?x) 2))\n"
         "  (at end (decrease (f ?x) 0.5)) (at end (= (f ?x) 3)))",
         {"[start] (f(_param_x) := (1.0 + f(_param_x)))", "[end] (f(_param_x) :+= 2.0)",
          "[end] (f(_param_x) :-= 1/2)", "[end] (f(_param_x) := 3.0)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sections);
        Environment env;
        const Problem p = read(env, tiny("(:durative-action a :parameters (?x - t) " + c.sections + ")", ""));
        EXPECT_EQ(statements(*p->actions().at("action_a")), c.expected);
    }
}

TEST(PddlReader, AcceptedTexts) {
    const std::vector<std::string> texts = {
        "",
        "; only a comment\n",
        // The problem first: names are resolved after the whole text.
        "(define (problem q) (:domain d) (:objects a - t) (:init (p a)) (:goal (p a)))\n"
        "(define (domain d) (:requirements :strips :typing :equality :negative-preconditions)"
        " (:types t) (:predicates (p ?x - t)))",
        // ?duration2 is a parameter, not the duration anchor.
        "(define (domain d) (:types t) (:predicates (p ?x - t))"
        " (:durative-action a :parameters (?duration2 - t) :duration (= ?duration 1)"
        " :condition (at start (p ?duration2)) :effect (at end (not (p ?duration2)))))",
        // Carriage returns are blanks.
        "(define (domain d)\r\n (:types t)\r\n)\r\n",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        Environment env;
        EXPECT_NO_THROW(read(env, text));
    }
}

TEST(PddlReader, Errors) {
    const std::string ok_action =
        "(:durative-action a :parameters (?x - t) :duration (= ?duration 1) :condition (at start (p ?x))";
    struct Case {
        std::string text;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"(Define (domain d))", "ParserError: syntax error at line 1"},
        {"(define (domain d)\n(:requirements :adl))", "ParserError: Unknown character ':' at line2"},
        {"(define (domain d) (:requirements :typing2))", "ParserError: syntax error at line 1"},
        {"(define (domain d)\n\n (:derived a))", "ParserError: Unknown character ':' at line3"},
        {"(define (domain d) (:action a))", "ParserError: Unknown character ':' at line1"},
        {"(define (problem p) (:init (= (f) 1.)))", "ParserError: Unknown character '.' at line1"},
        {"(define (problem p) (:init (= (f) .5)))", "ParserError: Unknown character '.' at line1"},
        {"(define (problem p) (:metric maximize (total-time)))", "ParserError: syntax error at line 1"},
        {"(define (domain d)\r\n\r\n AND)", "ParserError: syntax error at line 3"},
        // Two blanks: "at" and the identifier start.
        {tiny(ok_action + "\n :effect (at  start (p ?x)))", ""), "ParserError: syntax error at line 4"},
        {tiny(ok_action + "\n :effect (or (p ?x) (q ?x)))", ""), "ParserError: Found a malformed effect at line 4"},
        {tiny(ok_action + "\n :effect (at end (< (f ?x) 2)))", ""),
         "ParserError: Found a malformed effect at line 4"},
        {tiny("", "(p a)\n (not (and (p b)))"), "ParserError: Found a malformed effect at line 6"},
        {tiny("", "(= 3 (f a))"), "ParserError: Found a malformed effect at line 5"},
        {tiny(ok_action + "\n :effect (at end (assign 3 (f ?x))))", ""),
         "ParserError: Found a malformed effect at line 4"},
        // An uncontrollable duration needs both bounds.
        {tiny("(:uncontrollable-durative-action u :parameters () :duration (and (>= ?duration 2))\n"
              " :condition (and) :effect (and))",
              ""),
         "ParserError: Found a malformed duration at line 4"},
        {"(define (domain d) (:types t) (:predicates (p ?x - t)) (:functions (p ?y - t)))",
         "RedefinitionError: Name 'p' already defined in this scope"},
        {"(define (problem q) (:objects a a))", "RedefinitionError: Instance 'a' already defined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_error(c.text), c.error);
    }
}

TEST(PddlReader, LineNumbersRunAcrossBothFiles) {
    std::string domain = "(define (domain d) (:types t)\n";
    for (int i = 2; i < 40; ++i) domain += "; line\n";
    domain += ")\n";  // line 40
    const TempFile domain_file("d.pddl", domain);
    const TempFile problem_file("p.pddl", "(define (problem q)\n (:domain d)\n (:init (p a) ( ))");
    Environment env;
    try {
        read_files(env, domain_file.path(), problem_file.path());
        FAIL() << "no error";
    } catch (const velko::ParserError& e) {
        EXPECT_STREQ(e.what(), "ParserError: syntax error at line 43");
    }
}

TEST(PddlReader, TrailingCommentOfDomainEndsWithItsFile) {
    // The domain's last line is a comment without a newline; the problem's
    // first line must still be read.
    Environment env;
    auto p = read_files(env, kData + "comment_end_domain.pddl", kData + "comment_end_problem.pddl");
    EXPECT_EQ(statements(*p), (std::set<std::string>{"[start] (p := true)", "[end] (not p)"}));
}

// A file with nothing but blanks and comments defines nothing: an empty
// problem file would be a problem without a goal, which every planner
// "solves" with the empty plan. The file is named, the domain first.
TEST(PddlReader, RefusesAnEmptyFileByName) {
    const std::string domain = kData + "lamps_domain.pddl";
    const std::string problem = kData + "lamps_problem.pddl";
    const TempFile empty("empty.pddl", "");
    const TempFile blank("blank.pddl", " \t\r\n\n; only a comment\n;\r; and another");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {domain, empty.path()},
        {domain, blank.path()},
        {empty.path(), problem},
        {blank.path(), problem},
        {blank.path(), empty.path()},
    };
    for (const auto& [domain_path, problem_path] : cases) {
        SCOPED_TRACE(domain_path + " " + problem_path);
        const std::string named = domain_path == domain ? problem_path : domain_path;
        Environment env;
        try {
            read_files(env, domain_path, problem_path);
            ADD_FAILURE() << "no error";
        } catch (const velko::ParserError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "ParserError: The PDDL file '" + named + "' is empty: it holds no definition");
        }
    }
    // A comment ended by a carriage return leaves the definition after it
    // in the file.
    const TempFile after_comment("after_comment.pddl", "; problem\r(define (problem q) (:domain lamps))");
    Environment env;
    EXPECT_NO_THROW(read_files(env, domain, after_comment.path()));
}

// A problem that names a predicate its domain does not declare.
TEST(PddlReader, RefusesAPredicateTheDomainLacks) {
    Environment env;
    try {
        read_files(env, kData + "parking_domain.pddl", kData + "comment_end_problem.pddl");
        ADD_FAILURE() << "no error";
    } catch (const velko::UnresolvedSymbolError& e) {
        EXPECT_STREQ(e.what(), "UnresolvedSymbolError: p: name unknown in expression [start] (unresolved<p> := true)");
    }
    EXPECT_EQ(read_error(tiny("", "(p a)", "(s b)")),
              "UnresolvedSymbolError: s: name unknown in expression [end] unresolved<s>(b)");
}

TEST(PddlReader, MissingFiles) {
    const TempFile present("present.pddl", "(define (domain d))");
    const std::string missing = present.path() + ".missing";
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{present.path(), missing}, missing},
        {{missing, present.path()}, missing},
        {{missing, missing + "2"}, missing},
    };
    for (const auto& [paths, reported] : cases) {
        try {
            velko::ConcatIfStream files(paths);
            ADD_FAILURE() << "no error";
        } catch (const velko::InvalidParameterError& e) {
            EXPECT_EQ(std::string(e.what()), "InvalidParameterError: Input file '" + reported + "' does not exist!\n");
        }
    }
}

TEST(PddlReader, LongInitialStateReads) {
    // Tens of thousands of facts: the parser's stack holds the whole list.
    // They give f(a) one value and f(b) another, alternately (two values
    // of one fluent that differ are refused once the problem is read).
    std::string init;
    for (int i = 0; i < 20000; ++i) init += i % 2 == 0 ? "(= (f a) 1)\n" : "(= (f b) 2)\n";
    Environment env;
    auto p = read(env, tiny("", init));
    const std::set<std::string> all = statements(*p);
    EXPECT_EQ(all.count("[start] (f(a) := 1.0)"), 1u);
    EXPECT_EQ(all.count("[start] (f(b) := 2.0)"), 1u);
}

TEST(PddlReader, OneReaderReadsAgainAfterAnError) {
    Environment env;
    velko::PddlParser parser(env);
    std::istringstream bad(tiny("", "(or (p a))"));
    EXPECT_THROW(parser.parse(bad), velko::ParserError);
    std::istringstream good(tiny("", "(p a)"));
    auto p = parser.parse(good);
    EXPECT_TRUE(statements(*p).count("[start] (p(a) := true)"));
    EXPECT_EQ(parser.result(), nullptr);
    // Outside a parse there is no line to name (and no scanner to ask).
    try {
        parser.condition_to_effect(env.get_expression_factory().make_boolean_constant(true));
        FAIL() << "no error";
    } catch (const velko::ParserError& e) {
        EXPECT_STREQ(e.what(), "ParserError: Found a malformed effect");
    }
}

// Public competition problems, when the folder is there: a domain with its
// first instance reads, or fails on a type named with another case than
// where it is declared, or on a predicate argument of a subtype. What reads
// prints as ANML that reads back, whatever the names of the domain (read
// back, an action's statements may come in another order).
TEST(PddlReader, CompetitionProblems) {
    const std::filesystem::path bench = std::filesystem::path(VELKO_TEST_DATA_DIR) / "../../../shared/bench/temporal";
    if (!std::filesystem::exists(bench)) GTEST_SKIP() << "no benchmark folder at " << bench;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"crew-planning-2011", ""},
        {"floortile-temporal-2011", ""},
        {"match-cellar-2011", ""},
        {"parking-temporal-2011", ""},
        {"pegsol-temporal-2011", ""},
        {"satellite-simpletime-2002", ""},
        {"turn-and-open-2011", ""},
        {"depots-simpletime-2002", "UnresolvedSymbolError: Crate: type unknown"},
        {"rovers-simpletime-2002", "UnresolvedSymbolError: Camera: type unknown"},
        {"driverlog-simpletime-2002",
         "TypeCheckingError: Found a fluent reference having non-compatible children: at(_param_driver, _param_loc) "
         "type of parameter 1 is driver while it should be locatable"},
        {"zenotravel-simpletime-2002",
         "TypeCheckingError: Found a fluent reference having non-compatible children: at(_param_a, _param_c) "
         "type of parameter 1 is aircraft while it should be either_aircraft_person"},
    };
    for (const auto& [folder, error] : cases) {
        SCOPED_TRACE(folder);
        const auto domain = bench / folder / "domain.pddl";
        const auto instance = bench / folder / "instance-1.pddl";
        Environment env;
        try {
            auto p = read_files(env, domain.string(), instance.string());
            EXPECT_EQ(error, "");
            EXPECT_FALSE(p->actions().empty());
            EXPECT_FALSE(p->instances().empty());
            EXPECT_FALSE(p->expressions().empty());
            std::ostringstream text;
            text << p;
            Environment other;
            std::istringstream in(text.str());
            in.unsetf(std::ios::skipws);
            std::ostringstream again;
            again << velko::AnmlParser(other).parse(in);
            EXPECT_EQ(sorted_lines(again.str()), sorted_lines(text.str()));
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), error);
        }
    }
}

}  // namespace
