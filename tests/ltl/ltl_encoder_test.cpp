// The SMV encoder: the model and LTL property of small problems, the parts
// that depend on the problem's shape (names, types, timings, causes), and
// the refusals with their error kinds.
#include "ltl/ltl_encoder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ltl_test_util.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/model_factory.h"
#include "model/model_test_util.h"
#include "model/problem.h"
#include "model/simulated_effect.h"
#include "model/types.h"
#include "model/user_type.h"
#include "parsers/anml_parser.h"
#include "parsers/plan_reader.h"
#include "plans/time_triggered_plan.h"
#include "validation/tt_validator.h"

namespace velko::ltl {
namespace {

using model::testing::error_text;
using testing::smv;
using Problem = std::shared_ptr<model::ProblemInstanceImpl>;

std::string read_data(const std::string& name) {
    return model::testing::read_text_file(std::string(VELKO_TEST_DATA_DIR) + "/ltl/" + name);
}

class LtlEncoderTest : public model::testing::ModelTest {
protected:
    Problem parse(const std::string& text) {
        std::istringstream in(text);
        AnmlParser parser(env);
        return parser.parse(in);
    }

    std::string model_text(const Problem& problem) {
        LtlEncoder encoder(env, problem);
        std::ostringstream out;
        encoder.print_smv_planning_model(out);
        return out.str();
    }

    // The text of one formula of an encoder for the problem.
    template <typename Encode>
    std::string formula(const std::string& problem, Encode encode) {
        LtlEncoder encoder(env, parse(problem));
        return smv(encode(encoder));
    }

    static std::string domain(LtlEncoder& e) { return smv(e.encode_domain()); }

    // Whether text holds part.
    static ::testing::AssertionResult holds(const std::string& text, const std::string& part) {
        if (text.find(part) != std::string::npos) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "'" << part << "' not in\n" << text;
    }
};

// A start value that names its fluent through an argument (a fluent with a
// start value before it, a constant) is encoded as the value of the fluent
// it names, as where that fluent is written out.
TEST(LtlEncoderStartValues, ArgumentsAreReadInTheValuesGivenBefore) {
    const std::string head =
        "type T;\ninstance T o1, o2;\nfluent T loc;\nfluent boolean f(T t);\nconstant T c := o2;\n"
        "action a() { duration := 1; [start] f(o1); [end] f(o2) := true; };\n[start] loc := o1;\n";
    auto text = [&](const std::string& start_values) {
        Environment env;
        std::istringstream in(head + start_values + "goal [end] f(o2);\n");
        LtlEncoder encoder(env, AnmlParser(env).parse(in));
        std::ostringstream out;
        encoder.print_smv_planning_model(out);
        return out.str();
    };
    EXPECT_EQ(text("[start] f(loc) := true;\n[start] f(c) := false;\n"),
              text("[start] f(o1) := true;\n[start] f(o2) := false;\n"));
}

// A start value read in values given after it has no value in any first
// state: the encoder refuses it as every planner does, naming the fluent,
// however the value or the target reads it; given in the other order the
// same statements make a model.
TEST(LtlEncoderStartValues, OneReadBeforeItsFluentIsGivenIsRefusedInThePlannersWords) {
    const std::string head =
        "type T;\ninstance T a, b, c;\nfluent T loc;\nfluent boolean f(T t);\nfluent boolean g(T t);\n"
        "fluent boolean lit(T t);\n"
        "fluent boolean on(T t, T u);\nfluent integer m;\nfluent integer n;\n"
        "action go() { duration := 1; [end] f(b) := true; };\n";
    const struct {
        const char* what;
        const char* late;
        const char* early;
        const char* missing;
    } rows[] = {
        {"a plain value", "[start] m := n + 3;\n[start] n := 2;\n", "[start] n := 2;\n[start] m := n + 3;\n", "n"},
        {"a fluent read in a value", "[start] g(a) := loc == c;\n[start] loc := c;\n",
         "[start] loc := c;\n[start] g(a) := loc == c;\n", "loc"},
        {"a fluent read in the target's argument", "[start] g(loc) := true;\n[start] loc := c;\n",
         "[start] loc := c;\n[start] g(loc) := true;\n", "loc"},
        {"a nested forall", "[start] forall(T r) { forall(T s) { on(r, s) := lit(s); }; };\n"
         "[start] forall(T r) { lit(r) := true; };\n",
         "[start] forall(T r) { lit(r) := true; };\n"
         "[start] forall(T r) { forall(T s) { on(r, s) := lit(s); }; };\n",
         "lit(a)"},
    };
    // The values no row gives, so that every fluent the goal reads has one.
    const std::string rest = "[start] forall(T t) { f(t) := false; };\ngoal [end] f(b);\n";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        {
            Environment env;
            std::istringstream in(head + row.late + rest);
            const Problem problem = AnmlParser(env).parse(in);
            EXPECT_EQ(error_text([&] { LtlEncoder(env, problem); }),
                      std::string("InternalError: Found an uninitialized fluent: ") + row.missing);
        }
        Environment env;
        std::istringstream in(head + row.early + rest);
        LtlEncoder encoder(env, AnmlParser(env).parse(in));
        std::ostringstream out;
        EXPECT_NO_THROW(encoder.print_smv_planning_model(out));
        EXPECT_NE(out.str().find("LTLSPEC"), std::string::npos);
    }
}

// A simulated effect's values come from a client's function while planning:
// the model would hold a step that changes nothing, so the encoder refuses
// the problem, naming the action, wherever the effect lies and whatever
// fluent it writes.
TEST_F(LtlEncoderTest, SimulatedEffectsAreRefusedByName) {
    Node* half = ef.make_plus(ef.make_start_anchor(), ef.make_rational_constant(rational(1, 2)));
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
        Problem problem = parse(
            "type R;\ninstance R r1, r2;\nfluent boolean done;\nfluent boolean at(R r);\n"
            "[start] done := false;\n[start] forall(R r) { at(r) := false; };\n[end] done;\n");
        Node* written = row.with_parameters ? ef.make_fluent_reference(problem->fluents().at("at"),
                                                                       {ef.make_instance_reference(
                                                                           problem->instances().at("r1"))})
                                            : ef.make_fluent_reference(problem->fluents().at("done"), {});
        auto effect = std::make_shared<model::SimulatedEffectImpl>(
            ef.make_point_interval(row.timing), std::vector<Node*>{written}, model::SimulatedEffectImpl::Function());
        problem->add_action(mf.make_action(
            "a", {}, false, {}, {ef.make_assign(ef.make_duration_anchor(), ef.make_integer_constant(integer(1)))},
            {effect}));
        EXPECT_EQ(error_text([&] { LtlEncoder(env, problem); }),
                  "LtlEncoderError: The action 'a' has a simulated effect, which is not supported: the SMV model "
                  "cannot compute the values a client's function gives");
    }
}

TEST_F(LtlEncoderTest, OneActionProblemGivesTheWholeModel) {
    const std::string expected = read_data("one_action.smv");
    ASSERT_FALSE(expected.empty());
    Problem problem = parse(read_data("one_action.anml"));
    EXPECT_EQ(model_text(problem), expected);

    // Printing again, and with another encoder, gives the same text.
    LtlEncoder encoder(env, problem);
    std::ostringstream first;
    std::ostringstream second;
    encoder.print_smv_planning_model(first);
    encoder.print_smv_planning_model(second);
    EXPECT_EQ(first.str(), expected);
    EXPECT_EQ(second.str(), expected);
    EXPECT_EQ(encoder.encode_problem(), encoder.ltl_factory().make_and(encoder.encode_tils(), encoder.encode_goals()));
}

// Declarations follow names; a name taken by a fluent pushes the encoder's
// own variable to a fresh name, used everywhere.
TEST_F(LtlEncoderTest, NamesAreFreshAndOrdered) {
    const std::string text = model_text(parse(R"(
        fluent boolean t__ := false;
        fluent boolean start_b__ := false;
        action b() { duration := 1; [end] t__ := true; };
        action a() { duration := 1; };
        [end] t__;
    )"));
    EXPECT_TRUE(holds(text,
                      "VAR\n  t___0 : real;\n  end_of_time__ : real;\n  a : "
                      "boolean;\n  b : boolean;\n"
                      "  start_a__ : real;\n  start_b___0 : real;\n  "
                      "duration_a__ : real;\n  duration_b__ : real;\n"
                      "  start_b__ : boolean;\n  t__ : boolean;\nLTLSPEC\n"));
    EXPECT_TRUE(holds(text, "!(((t___0 = f'0/1) & "));
    EXPECT_TRUE(holds(text, "(X (b U ((t___0 = (start_b___0 + duration_b__)) & (t__ = TRUE))))"));
}

TEST_F(LtlEncoderTest, NumericAndUserTypedFluents) {
    const char* problem = R"(
        type Room;
        instance Room kitchen, hall, attic;
        fluent integer [0, 10] v := 0;
        fluent float [0.5, 2.0] r := 1.0;
        fluent integer n := 0;
        fluent Room at := hall;
        [end] at == kitchen and v >= 3;
    )";
    const std::string text = model_text(parse(problem));
    EXPECT_TRUE(holds(text, "  v : integer;\n"));
    EXPECT_TRUE(holds(text, "  n : integer;\n"));
    EXPECT_TRUE(holds(text, "  at : integer;\n"));
    EXPECT_TRUE(holds(text, "  r : real;\n"));
    // Bounds in fluent name order; instances coded by name: attic 0,
    // hall 1, kitchen 2.
    EXPECT_TRUE(holds(text, "(G (r >= f'1/2)) & (G (r <= f'2/1)) & (G (v >= 0)) & (G (v <= 10))"));
    EXPECT_TRUE(holds(text, "(at = 1)"));
    EXPECT_TRUE(holds(text, "((at = 2) & (v >= 3))"));
}

TEST_F(LtlEncoderTest, TimedLiterals) {
    const std::string tils = formula(R"(
        fluent boolean p;
        fluent integer [0, 9] k;
        [start] p := false;
        [0] k := 1;
        [5] p := true;
        [3.5] k := 4;
    )",
                                     [](LtlEncoder& e) { return e.encode_tils(); });
    // At time 0 or START an equation of the first state; later an
    // eventuality within the plan.
    EXPECT_EQ(tils,
              "((p = FALSE) & (end_of_time__ > f'5/1) & (F ((t__ = f'5/1) & (p = "
              "TRUE))) & (k = 1) & "
              "(end_of_time__ > f'7/2) & (F ((t__ = f'7/2) & (k = 4))))");
}

TEST_F(LtlEncoderTest, GoalsByInterval) {
    const std::string goals = formula(R"(
        fluent boolean p := true;
        [start] p;
        [2, 4] p;
        (2, 4) p;
    )",
                                      [](LtlEncoder& e) { return e.encode_goals(); });
    EXPECT_EQ(goals,
              "((end_of_time__ >= f'0/1) & (G (((t__ < f'0/1) & (X (t__ "
              ">= f'0/1))) -> p)) & "
              "(G (((t__ = f'0/1) & (t__ = f'0/1)) -> p)) & "
              "(end_of_time__ >= f'4/1) & (G (((t__ < f'2/1) & (X (t__ >= f'2/1))) -> "
              "p)) & (G (((t__ >= f'2/1) & (t__ < f'4/1)) -> p)) & "
              "(G (((t__ = f'2/1) & (t__ = f'0/1)) -> p)) & "
              "(end_of_time__ >= f'4/1) & (G (((t__ <= f'2/1) & (X (t__ > f'2/1))) -> "
              "p)) & (G (((t__ > f'2/1) & (t__ < f'4/1)) -> p)))");
}

// A condition over an interval that holds no point asks nothing: one of the
// problem written with numbers is left out, one of an action is asked only
// while its interval holds a point.
TEST_F(LtlEncoderTest, IntervalsThatHoldNoPointAskNothing) {
    const std::string goals = formula(R"(
        fluent boolean p := true;
        [start] p;
        [2, 2) p;
        (3, 1] p;
    )",
                                      [](LtlEncoder& e) { return e.encode_goals(); });
    EXPECT_EQ(goals,
              "((end_of_time__ >= f'0/1) & (G (((t__ < f'0/1) & (X (t__ >= f'0/1))) -> p)) & "
              "(G (((t__ = f'0/1) & (t__ = f'0/1)) -> p)))");
    LtlEncoder encoder(env, parse(R"(
        fluent boolean q := false;
        action a() {
            duration := 2;
            [start + 1, end - 1) q;
        };
        [start] q;
    )"));
    EXPECT_TRUE(holds(smv(encoder.encode_domain()),
                      "(G ((a & (t__ >= (start_a__ + 1)) & (t__ < ((start_a__ + duration_a__) - 1))) -> "
                      "(((start_a__ + 1) < ((start_a__ + duration_a__) - 1)) -> q)))"));
}

TEST_F(LtlEncoderTest, ActionConditionsAndEffects) {
    LtlEncoder encoder(env, parse(R"(
        fluent boolean p := false;
        fluent boolean q := false;
        action a() {
            duration := 3;
            p;
            (start, end] q;
            q := true;
        };
        [end] q;
    )"));
    const std::string d = smv(encoder.encode_domain());
    // An untimed condition is checked at the start, an untimed effect happens
    // at the start time.
    EXPECT_TRUE(holds(d, "(G (((X a) & (t__ < next(start_a__)) & (X (t__ >= start_a__))) -> p))"));
    EXPECT_TRUE(holds(d,
                      "(G (((X a) & (t__ <= next(start_a__)) & (X (t__ > start_a__))) -> q)) & "
                      "(G ((a & (t__ > start_a__) & (t__ < (start_a__ + duration_a__))) -> "
                      "q))"));
    EXPECT_TRUE(holds(d, "(G ((!a & (X a)) -> (X (a U ((t__ = start_a__) & (q = TRUE))))))"));
    EXPECT_TRUE(holds(d,
                      "(G (((X a) & (t__ < next(start_a__)) & (X (t__ >= "
                      "start_a__))) -> (duration_a__ = 3)))"));

    // q has one cause only: no exclusion formulas; p none at all: it never
    // changes.
    EXPECT_EQ(smv(encoder.encode_frame_condition(true)),
              "((G (!(p = next(p)) -> FALSE)) & (G (!(q = next(q)) -> (X (a & "
              "(t__ = start_a__))))))");
}

// Every pair of causes of one fluent is excluded, in order.
TEST_F(LtlEncoderTest, FrameConditionExcludesEveryPairOfCauses) {
    const std::string frame = formula(R"(
        fluent boolean p := false;
        action a() { duration := 1; [start] p := true; };
        action b() { duration := 1; [end] p := false; };
    )",
                                      [](LtlEncoder& e) { return e.encode_frame_condition(false); });
    const std::string c0 = "(X (t__ = f'0/1))";
    const std::string c1 = "(X (a & (t__ = start_a__)))";
    const std::string c2 = "(X (b & (t__ = (start_b__ + duration_b__))))";
    EXPECT_EQ(frame, "(G (!(p = next(p)) -> ((" + c0 + " | " + c1 + " | " + c2 + ") & !(" + c0 + " & " + c1 + ") & !(" +
                         c0 + " & " + c2 + ") & !(" + c1 + " & " + c2 + "))))");
}

// Without actions, fluents, timed literals or goals, the empty parts print
// their neutral elements and the LTL property stays well formed.
TEST_F(LtlEncoderTest, EmptyProblemStaysWellFormed) {
    const std::string text = model_text(parse(""));
    EXPECT_EQ(text,
              "MODULE main\nVAR\n  t__ : real;\n  end_of_time__ : real;\nLTLSPEC\n"
              "!(((t__ = f'0/1) & (G (end_of_time__ = next(end_of_time__))) & "
              "(end_of_time__ > f'0/1) & "
              "(G ((t__ < end_of_time__) -> (t__ < next(t__)))) & (G ((t__ >= "
              "end_of_time__) -> (t__ = next(t__)))) & "
              "(G ((X (t__ < end_of_time__)) -> FALSE))) & (TRUE & TRUE) & TRUE);\n");
}

// Lifted problems are grounded first: one variable per ground fluent.
TEST_F(LtlEncoderTest, LiftedProblemsAreGrounded) {
    std::ifstream in(std::string(VELKO_TEST_DATA_DIR) + "/anml/lamps.anml");
    AnmlParser parser(env);
    const std::string text = model_text(parser.parse(in));
    EXPECT_TRUE(holds(text, "  has_power : boolean;\n"));
    // Each ground action runs on its own flag, each ground fluent is a variable.
    EXPECT_TRUE(holds(text, "  switch_on_0 : boolean;\n  switch_on_1 : boolean;\n"));
    EXPECT_TRUE(holds(text, "  has_power : boolean;\n  lit_0 : boolean;\n  lit_1 : boolean;\nLTLSPEC\n"));
    EXPECT_EQ(text.find("LTLSPEC\n"), text.rfind("LTLSPEC\n"));
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.substr(text.size() - 2), ";\n");
}

TEST_F(LtlEncoderTest, RefusalsFromTheConstructor) {
    Problem process = parse("fluent boolean x := false; process p() { [start] x := true; };");
    EXPECT_EQ(error_text([&] { LtlEncoder(env, process); }), "InternalError: Processes are not supported!");

    Problem growing = parse("fluent float r := 0;");
    growing->add_expression(ef.make_le(ef.make_time_anchor(), ef.make_rational_constant(rational(1))));
    EXPECT_EQ(error_text([&] { LtlEncoder(env, growing); }), "InternalError: Continuous change is not supported!");

    Problem odd = parse("fluent boolean x := false;");
    odd->add_fluent(mf.make_fluent("u", mf.make_unresolved_type("Thing"), {}, {}));
    EXPECT_EQ(error_text([&] { LtlEncoder(env, odd); }), "LtlEncoderError: Fluent type not supported");
}

// Errors while printing leave the declarations written.
TEST_F(LtlEncoderTest, RefusalsWhilePrinting) {
    const struct {
        const char* problem;
        const char* text;
    } cases[] = {
        {"fluent boolean x := false; [0, 5] contains x;", "LtlEncoderError: 'contains' is not supported."},
        {"fluent boolean x := false; action a() { duration := 4; [start, end] "
         "contains x; };",
         "LtlEncoderError: 'contains' is not supported."},
        {"fluent integer e := 0; action a() { duration := 1; [end] e :+= 1; };",
         "LtlEncoderError: Increase and decrease effects are not supported, as the SMV model states each effect as "
         "the value its fluent takes: (e :+= 1)"},
        {"fluent boolean x := false; [end] x == (duration > 2);",
         "LtlEncoderError: The duration anchor is used outside an action, where "
         "no duration is defined."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        Problem problem = parse(c.problem);
        LtlEncoder encoder(env, problem);
        std::ostringstream out;
        EXPECT_EQ(error_text([&] { encoder.print_smv_planning_model(out); }), c.text);
        EXPECT_EQ(out.str().substr(out.str().size() - 8), "LTLSPEC\n");
    }
}

// A step that writes one fluent twice at one instant is one the validator
// rejects, whatever the values, and no planner takes, while the model
// states each effect as the value its fluent takes, which two effects give
// at once where the fluent holds it already. An action every step of which
// does so, at every length it may take or, for an uncertain length, at one
// length of its range, is refused by name; where only some
// steps do (those of one length of a flexible range, those whose arguments
// make two references one) the model keeps them off with a condition at
// the start. What the model holds as one effect, and an uncertain length
// whose own times keep their order at every length, are encoded as they
// are. Two timed values of the problem on one fluent at one time leave no
// plan valid: refused by name. Each case is one action `a` and the
// problem's `values`; the validator judges the step of `a` alone.
TEST_F(LtlEncoderTest, EffectsWritingOneFluentAtOneInstant) {
    const std::string refused = "LtlEncoderError: The action 'a' writes ";
    const std::string why =
        "', which is not supported: no plan holds a step of it, and the SMV model states each effect as the value "
        "its fluent takes, which two effects may both give";
    const struct {
        const char* what;
        const char* parameters;
        const char* statements;
        const char* step;
        bool valid;           // the step alone
        std::string error;    // the encoder's refusal; empty when encoded
        const char* holds;    // what the model holds
        const char* lacks;    // and what it lacks
        const char* values = "";
    } cases[] = {
        {"inner times spelled from either anchor", "", "duration := 1; [start + 1/2] h := true; [end - 1/2] h := true;",
         "0: a() [1]", false,
         refused + "h twice at one time, by '[(start + 1/2)] (h := true)' and '[(end - 1/2)] (h := true)" + why, "",
         ""},
        {"two values at the start", "", "duration := 1; [start] h := true; [start] h := false;", "0: a() [1]", false,
         refused + "h twice at one time, by '[start] (h := true)' and '[start] (h := false)" + why, "", ""},
        {"a range of one length", "", "duration :in [1, 1.0]; [start + 1/2] n := 1; [end - 1/2] n := 1;",
         "0: a() [1]", false,
         refused + "n twice at one time, by '[(start + 1/2)] (n := 1)' and '[(end - 1/2)] (n := 1)" + why, "", ""},
        {"flexible bounds of one length", "",
         "duration >= 1 and duration <= 1; [start] h := true; [end - 1] h := true;", "0: a() [1]", false,
         refused + "h twice at one time, by '[start] (h := true)' and '[(end - 1)] (h := true)" + why, "", ""},
        {"a forall body beside a statement", "",
         "duration := 1; forall(Obj o) { [start + 1/2] f(o) := true; }; [end - 1/2] f(o1) := true;", "0: a() [1]",
         false,
         refused + "f(o1) twice at one time, by '[(end - 1/2)] (f(o1) := true)' and '[(start + 1/2)] (f(o1) := true)" +
             why,
         "", ""},
        {"the midpoint spelled two ways", "",
         "duration := 1; [start + duration/2] h := true; [(start + end)/2] h := true;", "0: a() [1]", true, "",
         "(X (a U ((t__ = (start_a__ + f'1/2)) & (h = TRUE))))", "!(duration_a__"},
        {"a flexible range with one length where the times meet", "",
         "duration >= 1 and duration <= 2; [start + 1/2] h := true; [end - 1/2] h := true;", "0: a() [1]", false, "",
         "(G (((X a) & (t__ < next(start_a__)) & (X (t__ >= start_a__))) -> !(duration_a__ = f'1/1)))", ""},
        {"another length of that range", "",
         "duration >= 1 and duration <= 2; [start + 1/2] h := true; [end - 1/2] h := true;", "0: a() [3/2]", true, "",
         "!(duration_a__ = f'1/1)", ""},
        // The environment picks the length: every step takes its least.
        {"an uncertain range whose times meet at its least length", "",
         "duration :in [1, 2]; [start + 1/2] h := true; [end - 1/2] h := true;", "0: a()", false,
         refused + "h twice at one time, by '[(start + 1/2)] (h := true)' and '[(end - 1/2)] (h := true)" + why, "",
         ""},
        {"an uncertain range whose times never meet", "",
         "duration :in [2, 3]; [start + 1/2] h := true; [end - 1/2] h := true;", "0: a()", true, "", "",
         "!(duration_a__"},
        {"two references whose arguments may be one", "Obj x, Obj y",
         "duration := 1; [start + 1/2] f(x) := true; [end - 1/2] f(y) := true;", "0: a(o1, o1) [1]", false, "",
         "  a_0 : boolean;\n  a_1 : boolean;\n  start_a_0__", ""},
        {"two other arguments", "Obj x, Obj y",
         "duration := 1; [start + 1/2] f(x) := true; [end - 1/2] f(y) := true;", "0: a(o1, o2) [1]", true, "", "",
         "a_2"},
        {"timed values spelled two ways", "", "duration := 1;", "0: a() [1]", false,
         "LtlEncoderError: The problem writes h twice at one time, by '[3.0] (h := true)' and '[(start + 3)] (h := "
         "true)', which is not supported: no plan is valid, and the SMV model states each value as the value its "
         "fluent takes, which two values may both give",
         "", "", "[3] h := true;\n[start + 3] h := true;\n"},
        {"one timed value written twice", "", "duration := 1;", "0: a() [1]", true, "",
         "(F ((t__ = f'3/1) & (h = TRUE)))", "", "[3] h := true;\n[3] h := true;\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Problem problem = parse(std::string("type Obj;\ninstance Obj o1, o2;\nfluent boolean h := false;\n"
                                            "fluent boolean g := false;\nfluent boolean f(Obj o);\n"
                                            "fluent float n := 0;\naction a(") +
                                c.parameters + ") { " + c.statements +
                                " [end] g := true; };\n[start] forall(Obj o) { f(o) := false; };\n" + c.values +
                                "goal [end] g;\n");
        std::istringstream step(std::string(c.step) + "\n");
        EXPECT_EQ(TTValidator(env, problem).check_validity(TTPParser(env, problem).parse(step)), c.valid);
        std::string text;
        EXPECT_EQ(error_text([&] { text = model_text(problem); }), c.error);
        if (!c.error.empty()) continue;
        EXPECT_TRUE(holds(text, c.holds));
        if (*c.lacks) {
            EXPECT_EQ(text.find(c.lacks), std::string::npos) << text;
        }
    }
    // A member of the object a parameter names is refused as written, not
    // by the flat name the encoder reads (`_U_on(x)`).
    Problem member = parse(
        "type U with { fluent boolean on; };\ninstance U u1;\nfluent boolean g := false;\n"
        "action a(U x) { duration := 1; [start] x.on := true; [end - 1] x.on := false; [end] g := true; };\n"
        "[start] u1.on := false;\ngoal [end] g;\n");
    EXPECT_EQ(error_text([&] { model_text(member); }),
              refused + "x.on twice at one time, by '[start] (x.on := true)' and '[(end - 1)] (x.on := false)" + why);
}

TEST_F(LtlEncoderTest, UntimedProblemConditionsAreRefused) {
    Problem problem = parse("fluent boolean x := false;");
    problem->add_expression(ef.make_not(ef.make_fluent_reference(problem->fluents().at("x"), {})));
    LtlEncoder encoder(env, problem);
    EXPECT_EQ(error_text([&] { encoder.encode_goals(); }),
              "LtlEncoderError: Untimed conditions of the problem are not "
              "supported: (not x)");
}

}  // namespace
}  // namespace velko::ltl
