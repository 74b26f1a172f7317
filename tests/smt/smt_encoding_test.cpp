// The pieces of the SMT planner's encoding: the variables, the translation
// of expressions at a step, the frame axioms, the objectives and the plan
// read from a model. Formulas are compared in their printed form.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../model/compilers/compiler_test_util.h"
#include "core/configuration.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/simplifier.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/instance.h"
#include "model/metric.h"
#include "model/problem.h"
#include "parsers/anml_parser.h"
#include "plans/time_triggered_plan.h"
#include "smt/smt_planner.h"
#include "smt/smt_solver.h"
#include "smt/to_smt_walker.h"
#include "smt_test_util.h"

namespace velko {
namespace {

using model::testing::LogCapture;
using smt::testing::error_text;
using smt::testing::text;
using Problem = std::shared_ptr<model::ProblemInstanceImpl>;

// Keeps what the encoding hands to a solver, in order, as text.
class RecordingSolver : public smt::SmtOptimizer {
public:
    explicit RecordingSolver(Environment& env) : SmtOptimizer(env) {}
    std::string version() override { return "recording"; }
    // Formulas are kept as printed text in the order they arrive, so tests compare spelling and
    // operand order. Two different nodes that print alike cannot be told apart here.
    void add_assertion(Node* formula) override { assertions.push_back(text(formula)); }
    void push() override {}
    void pop() override {}
    // Nothing is ever solved, so there is no model to read. Throwing makes a test that wrongly
    // gets as far as reading a plan fail at once.
    Node* get_value(Node*) override { throw InternalError("no model"); }
    // UNKNOWN claims neither that a plan exists nor that none does, since the recorder decides
    // nothing.
    int solve() override { return UNKNOWN; }
    int solve(const std::vector<Node*>&) override { return UNKNOWN; }
    // Minimise, maximise and soft entries share one list with a prefix, so a test can check their
    // order relative to each other as well as their content.
    void add_minimization_objective(Node* term) override { objectives.push_back("min " + text(term)); }
    void add_maximization_objective(Node* term) override { objectives.push_back("max " + text(term)); }
    // The last argument, a string, is dropped, so expected texts show only the formula and its
    // weight.
    void assert_soft(Node* formula, Node* weight, const std::string&) override {
        objectives.push_back("soft " + text(formula) + " " + text(weight));
    }
    // Looks for an exact match of the whole text. It tells neither where the formula was asserted
    // nor how often; tests that care about those compare the whole vector.
    bool asserted(const std::string& formula) const {
        return std::find(assertions.begin(), assertions.end(), formula) != assertions.end();
    }

    std::vector<std::string> assertions;
    std::vector<std::string> objectives;
};

// The planner, the problem and the expressions built through ef share the one environment of the
// fixture. A planner is made inside the test body, so each test chooses its own problem.
class SmtEncodingTest : public ::testing::Test {
protected:
    // Parses into the fixture's own environment, so that expressions a test builds with ef can be
    // mixed with those of the problem.
    Problem read(const std::string& anml) {
        return smt::testing::read_anml(env, anml);
    }
    // Looks the action up in the problem the planner holds, not in the one handed to its
    // constructor. An unknown name throws from at() instead of giving a null pointer.
    std::shared_ptr<model::ActionImpl> action(SmtPlanner& planner, const std::string& name) {
        return planner_problem(planner)->actions().at(name);
    }
    std::shared_ptr<model::FluentImpl> fluent(SmtPlanner& planner, const std::string& name) {
        return planner_problem(planner)->fluents().at(name);
    }
    // The problem the planner encodes (the compiled one).
    static const Problem& planner_problem(SmtPlanner& planner) {
        // A derived struct may name an inherited protected member through itself, and the
        // resulting pointer to member still belongs to SmtPlanner. It can therefore be applied to
        // a planner that is not an Open, without a cast. This stops compiling if problem_ becomes
        // private.
        struct Open : SmtPlanner {
            static const Problem& of(SmtPlanner& p) { return p.*(&Open::problem_); }
        };
        // The result refers to the planner's own member, so it must not be used after the planner
        // is gone.
        return Open::of(planner);
    }
    // Gives the same step for all three step arguments of to_smt and prints the result. A test
    // that needs the node itself, to compare identity, calls to_smt directly.
    std::string translate(SmtPlanner& planner, const std::shared_ptr<model::ActionImpl>& a, Node* e,
                          std::uint64_t step, std::uint64_t horizon, bool abstract = false) {
        return text(planner.to_smt(a, e, step, step, step, horizon, abstract));
    }

    Environment env;
    // Bound to the factory inside env, so it has to stay declared after env: members are
    // initialised in declaration order.
    model::ExpressionFactory& ef = env.get_expression_factory();
};

// Shared by most tests below because it mixes the cases they need: a fixed duration (move, 3) and
// a bounded one (wait, at least 1), a fluent over instances (pos), one with parameters (open) and
// a ranged integer (fuel, 0 to 9). The order of the instances matters: home is encoded as 0 and
// shop as 1.
const char* const kMove =
    "type Place; instance Place home, shop;\n"
    "fluent Place pos; fluent boolean open(Place p); fluent integer [0, 9] fuel := 5;\n"
    "action move(Place to) { duration := 3; [start] open(to); [end] pos := to; };\n"
    "action wait() { duration >= 1; };\n"
    "[start] pos := home; [start] open(home) := true; [start] open(shop) := true;\n"
    "goal [end] pos == shop;";

TEST_F(SmtEncodingTest, VariablesAndTheirRanges) {
    SmtPlanner planner(env, read(kMove));
    const auto move = action(planner, "move");
    const auto wait = action(planner, "wait");
    // Step 0 is pinned to time zero as a constant; only later steps get a time variable.
    EXPECT_EQ(text(planner.t(0)), "0");
    EXPECT_EQ(text(planner.t(1)), "t_1");
    EXPECT_EQ(text(planner.action(move, 3)), "action_move_3");
    // A fixed duration is its constant at every step; a bounded one is a
    // variable per step.
    EXPECT_EQ(text(planner.dur(move, 2)), "3");
    EXPECT_EQ(text(planner.dur(wait, 2)), "dur_wait_2");
    EXPECT_EQ(text(planner.parameter(move->parameters()[0], 4)), "param_move_to_4");
    EXPECT_EQ(text(planner.fluent(fluent(planner, "fuel"), 1)), "fluent_fuel_1");
    EXPECT_EQ(text(planner.fluent(fluent(planner, "pos"), 1)), "fluent_pos_1");
    // Asking for a variable records its range as a side effect, so this must come after the calls
    // above.
    const std::vector<std::string> ranges = [&] {
        std::vector<std::string> out;
        for (Node* c : planner.type_constraints) out.push_back(text(c));
        return out;
    }();
    // The whole list is compared, in the order the variables were first asked for. It also shows
    // that the time, action and duration variables requested above add nothing here. A Place
    // becomes a choice between its two instance numbers, an integer range a pair of bounds.
    EXPECT_EQ(ranges, (std::vector<std::string>{"((param_move_to_4 == 0) | (param_move_to_4 == 1))",
                                                "((fluent_fuel_1 >= 0) & (fluent_fuel_1 <= 9))",
                                                "((fluent_pos_1 == 0) | (fluent_pos_1 == 1))"}));
}

// Names are joined with "_": a fluent at_home and the fluent at applied to
// home would spell the same name; they stay two variables, also of two
// sorts.
TEST_F(SmtEncodingTest, DistinctKeysNeverShareAVariable) {
    SmtPlanner planner(env, read("type Place; instance Place home;\n"
                                 "fluent boolean at(Place p); fluent integer at_home;\n"));
    Node* home = ef.make_instance_reference(planner_problem(planner)->instances().at("home"));
    Node* applied = planner.fluent_function(fluent(planner, "at"), {home}, 2);
    Node* plain = planner.fluent(fluent(planner, "at_home"), 2);
    // Compares the nodes, since the printed names are exactly what could collide.
    EXPECT_NE(applied, plain);
    EXPECT_EQ(text(applied), "fluent_at_home_2");
    // Asking again for the same fluent and step must give the same node; otherwise formulas built
    // at different moments would speak of unrelated variables.
    EXPECT_EQ(planner.fluent(fluent(planner, "at_home"), 2), plain);
}

TEST_F(SmtEncodingTest, FluentEncodingOfSymbolicAndConstantArguments) {
    SmtPlanner planner(env, read("fluent boolean f(boolean a, boolean b);\n"));
    smt::SmtFactory& s = planner.smt_factory;
    const auto f = fluent(planner, "f");
    Node* x = s.make_variable("x", s.boolean_type());
    Node* y = s.make_variable("y", s.boolean_type());
    // Symbolic arguments need a choice among the four ground variables. The first argument varies
    // fastest, false before true, and the last combination is the final else without a test of its
    // own. With x true and y false the second test matches and picks fluent_f_true_false_1.
    EXPECT_EQ(text(planner.fluent_encoding(f, {x, y}, 1, false)),
              "(((x == false) & (y == false)) ? fluent_f_false_false_1 : "
              "(((x == true) & (y == false)) ? fluent_f_true_false_1 : "
              "(((x == false) & (y == true)) ? fluent_f_false_true_1 : fluent_f_true_true_1)))");
    Node* no = s.make_boolean_constant(false);
    // With constant arguments the choice is already decided, so the ground variable is returned
    // without any conditional around it.
    EXPECT_EQ(text(planner.fluent_encoding(f, {no, no}, 1, false)), "fluent_f_false_false_1");
}

TEST_F(SmtEncodingTest, ExpressionTranslation) {
    SmtPlanner planner(env, read(kMove));
    const auto move = action(planner, "move");
    Node* pos = ef.make_fluent_reference(fluent(planner, "pos"), {});
    Node* fuel = ef.make_fluent_reference(fluent(planner, "fuel"), {});
    Node* three = ef.make_integer_constant(integer(3));
    // An assignment reads its value one step earlier than its target.
    EXPECT_EQ(translate(planner, move, ef.make_assign(fuel, ef.make_plus(fuel, three)), 3, 5),
              "(fluent_fuel_3 == (fluent_fuel_2 + 3))");
    // Within an action, the end is the start time of its step plus its duration, here the constant
    // 3.
    EXPECT_EQ(translate(planner, move, ef.make_end_anchor(), 4, 6), "(t_4 + 3)");
    // Without an action, the end is that of the plan: the last concrete step, 6 - 1 = 5. With the
    // abstract step, in the next check, it moves on to step 6 itself.
    EXPECT_EQ(translate(planner, nullptr, ef.make_end_anchor(), 0, 6), "t_5");
    EXPECT_EQ(translate(planner, nullptr, ef.make_end_anchor(), 0, 6, true), "t_6");
    EXPECT_EQ(translate(planner, nullptr, ef.make_start_anchor(), 0, 6), "0");
    EXPECT_EQ(translate(planner, nullptr, ef.make_equals(pos, ef.make_instance_reference(
                                                                   planner_problem(planner)->instances().at("shop"))),
                        2, 4),
              "(fluent_pos_2 == 1)");
    // Operators without operands are their neutral elements.
    EXPECT_EQ(translate(planner, nullptr, ef.make_and(std::vector<Node*>{}), 1, 4), "true");
    EXPECT_EQ(translate(planner, nullptr, ef.make_or(std::vector<Node*>{}), 1, 4), "false");
    EXPECT_EQ(translate(planner, nullptr, ef.make_plus(std::vector<Node*>{}), 1, 4), "0");
    EXPECT_EQ(translate(planner, nullptr, ef.make_times(std::vector<Node*>{}), 1, 4), "1");
    // A single operand is returned as it is, with no operator around it. That pos is not Boolean
    // does not matter for this check.
    EXPECT_EQ(translate(planner, nullptr, ef.make_and(std::vector<Node*>{pos}), 1, 4), "fluent_pos_1");
}

// A quotient of numbers is the exact number, the same term as the decimal.
TEST_F(SmtEncodingTest, QuotientsOfNumbersAreTheirValue) {
    SmtPlanner planner(env, read(kMove));
    const auto wait = action(planner, "wait");
    Node* d = ef.make_duration_anchor();
    Node* fuel = ef.make_fluent_reference(fluent(planner, "fuel"), {});
    auto n = [&](long v) { return ef.make_integer_constant(integer(v)); };
    // Comparing with the duration makes the quotient a time, which keeps it exact. The next test
    // has the same kind of quotient standing alone, where it is truncated.
    Node* fraction = ef.make_ge(d, ef.make_div(n(3), n(2)));
    Node* decimal = ef.make_ge(d, ef.make_rational_constant(rational(3, 2)));
    EXPECT_EQ(translate(planner, wait, fraction, 1, 4), "(dur_wait_1 >= 3/2)");
    // Compares node pointers, so both spellings must lead to one shared term and not merely print
    // alike.
    EXPECT_EQ(planner.to_smt(wait, fraction, 1, 1, 1, 4, false), planner.to_smt(wait, decimal, 1, 1, 1, 4, false));
    auto longer = [&](Node* time) { return ef.make_ge(d, time); };
    // The inner quotient has to stay exact too: 1/4 divided by 2 is 1/8, whereas truncating 1/4
    // first would give 0.
    EXPECT_EQ(translate(planner, wait, longer(ef.make_div(ef.make_div(n(1), n(4)), n(2))), 1, 4),
              "(dur_wait_1 >= 1/8)");
    // Only numbers fold: a fluent divided is a product with the inverse, and
    // a division by zero stays, for the solver to refuse.
    EXPECT_EQ(translate(planner, wait, longer(ef.make_div(fuel, n(2))), 1, 4), "(dur_wait_1 >= (fluent_fuel_1 * 1/2))");
    EXPECT_EQ(translate(planner, wait, longer(ef.make_div(n(1), n(0))), 1, 4), "(dur_wait_1 >= (1 / 0))");
}

// A value is no time: two integers divide as integers, truncated toward
// zero, and a quotient of integers is an integer, divided again as one.
TEST_F(SmtEncodingTest, QuotientsOfIntegerValuesAreIntegers) {
    SmtPlanner planner(env, read(kMove));
    const auto wait = action(planner, "wait");
    Node* fuel = ef.make_fluent_reference(fluent(planner, "fuel"), {});
    auto n = [&](long v) { return ef.make_integer_constant(integer(v)); };
    EXPECT_EQ(translate(planner, wait, ef.make_div(n(7), n(2)), 1, 4), "3");
    // Truncation goes toward zero, so -3.5 becomes -3; rounding down would give -4.
    EXPECT_EQ(translate(planner, wait, ef.make_div(n(-7), n(2)), 1, 4), "-3");
    EXPECT_EQ(translate(planner, wait, ef.make_div(ef.make_div(n(1), n(4)), n(2)), 1, 4), "0");
    EXPECT_EQ(translate(planner, wait, ef.make_div(ef.make_div(n(7), n(2)), n(2)), 1, 4), "1");
    // Each division truncates by itself: -15 / 2 is -7, then -7 / -2 is 3. Rounding down at the
    // first division would give -8 and then 4.
    EXPECT_EQ(translate(planner, wait, ef.make_div(ef.make_div(n(-15), n(2)), n(-2)), 1, 4), "3");
    // One rational operand is enough to make the division exact, even when its value is a whole
    // number.
    EXPECT_EQ(translate(planner, wait, ef.make_div(n(7), ef.make_rational_constant(rational(2))), 1, 4), "7/2");
    // A fluent's quotient is a variable whose range makes it the quotient.
    EXPECT_EQ(translate(planner, wait, ef.make_div(fuel, n(2)), 1, 4), "quotient_0");
    // The same quotient asked for again reuses its variable; only a new divisor or dividend takes
    // the next number.
    EXPECT_EQ(translate(planner, wait, ef.make_div(fuel, n(2)), 1, 4), "quotient_0");
    EXPECT_EQ(translate(planner, wait, ef.make_div(fuel, n(-2)), 1, 4), "quotient_1");
    // The inner fuel / 2 is again quotient_0, so only the outer division needs a new variable, and
    // the number goes up by one.
    EXPECT_EQ(translate(planner, wait, ef.make_div(ef.make_div(fuel, n(2)), n(2)), 1, 4), "quotient_2");
}

TEST_F(SmtEncodingTest, TranslationRefusals) {
    SmtPlanner planner(env, read(kMove));
    Node* fuel = ef.make_fluent_reference(fluent(planner, "fuel"), {});
    Node* one = ef.make_integer_constant(integer(1));
    // Each entry pairs an expression with the full error text, type included, so a change of the
    // exception type fails the test as well.
    const std::vector<std::pair<Node*, std::string>> cases = {
        {ef.make_sqrt(fuel, one), "InternalError: Sqrt operator is not supported"},
        {ef.make_increase(fuel, one), "InternalError: Increase operator is not supported"},
        {ef.make_decrease(fuel, one), "InternalError: Decrease operator is not supported"},
        {ef.make_time_anchor(), "InternalError: #t is not supported"},
        {ef.make_set_constant({one}), "InternalError: Sets are not supported"},
        {ef.make_in(one, ef.make_set_constant({one})), "InternalError: Sets are not supported"},
        {ef.make_unresolved_symbol("x", {}), "InternalError: The model is assumed to be resolved"},
        {ef.make_label_reference("l"), "InternalError: Label is not supported"},
        {ef.make_temporal_expression(ef.make_closed_interval(ef.make_start_anchor(), ef.make_end_anchor()),
                                     ef.make_assign(fuel, one)),
         "InternalError: Effects on non-point intervals are not supported"},
    };
    for (const auto& [node, message] : cases) {
        // The init-capture is needed because C++17 does not let a lambda capture a structured
        // binding by name.
        EXPECT_EQ(error_text([&, &node = node] { planner.to_smt(nullptr, node, 1, 1, 1, 3, false); }), message) << message;
    }
}

TEST_F(SmtEncodingTest, ConstantsWithParameters) {
    const Problem problem = read(
        "type Place; instance Place home, shop;\n"
        "constant integer dist(Place p) := 4; constant integer lone(Place p) := 1;\n"
        "constant integer speed := 2;\n");
    SmtPlanner planner(env, problem);
    const auto& constants = planner_problem(planner)->constants();
    Node* home = ef.make_instance_reference(planner_problem(planner)->instances().at("home"));
    Node* dist = ef.make_constant_reference(constants.at("dist"), {home});
    // Both branches carry the default 4, so the value is 4 whichever way the condition goes.
    EXPECT_EQ(text(planner.to_smt(nullptr, dist, 1, 1, 1, 3, false)), "(() ? 4 : 4)");
    // A table without any entry gives no value to translate to.
    constants.at("lone")->set_value(std::make_shared<model::FunctionValueImpl>());
    constants.at("speed")->set_value(std::make_shared<model::FunctionValueImpl>());
    for (const char* name : {"lone", "speed"}) {
        const auto c = constants.at(name);
        // speed takes no parameters and must be referenced without arguments; the expected message
        // likewise names the arguments only for lone.
        Node* ref = ef.make_constant_reference(c, c->has_parameters() ? std::vector<Node*>{home} : std::vector<Node*>{});
        EXPECT_EQ(error_text([&] { planner.to_smt(nullptr, ref, 1, 1, 1, 3, false); }),
                  std::string("InvalidParameterError: Found uninitialized constant in the model: ") +
                      (c->has_parameters() ? std::string(name) + "(home)" : name));
    }
}

// lit is written by a timed effect and at both ends of flip; idle by nothing.
const char* const kFlip =
    "fluent boolean idle; fluent boolean lit;\n"
    "action flip() { duration := 2; [start] lit := true; [end] lit := false; };\n"
    "[5] lit := true;\n";

TEST_F(SmtEncodingTest, FrameAxioms) {
    SmtPlanner planner(env, read(kFlip));
    auto solver = std::make_shared<RecordingSolver>(env);
    // A second owner of the same recorder under its base type, as the encoder takes it. What was
    // asserted is still read through solver.
    std::shared_ptr<smt::SmtSolver> as_solver = solver;
    planner.encode_frame_axioms(3, as_solver, false);
    // Nothing writes idle: it keeps its value.
    EXPECT_TRUE(solver->asserted("(! (! (fluent_idle_0 == fluent_idle_1)))"));
    // lit changes at step 2 only by the timed effect, the start of flip at
    // step 2 or the end of flip started at step 1 or 2, one at a time (the
    // statements of a scope in the order of their printed form: the end
    // first).
    const std::string r0 = "(t_2 == 5)";
    // The start effect of flip happens at the time of its own step, so the comparison is trivially
    // true. It is still printed, because the encoding does not fold it away.
    const std::string r1 = "(action_flip_2 & (t_2 == t_2))";
    const std::string r2 = "(action_flip_1 & (t_2 == (t_1 + 2)))";
    // With a duration of 2 this event can never happen at its own start step, yet it is listed
    // like the others, and the expected text has to include it.
    const std::string r3 = "(action_flip_2 & (t_2 == (t_2 + 2)))";
    EXPECT_TRUE(solver->asserted("((! (fluent_lit_1 == fluent_lit_2)) -> (" + r0 + " | " + r2 + " | " + r3 + " | " +
                                 r1 + "))"));
    // Four events at step 2 make six pairs that exclude each other; these two checks sample them.
    EXPECT_TRUE(solver->asserted("(! (" + r0 + " & " + r1 + "))"));
    EXPECT_TRUE(solver->asserted("(! (" + r2 + " & " + r3 + "))"));
    // One entry for each step from 0 to 2. Step 0 has no step before it to change from, so its
    // entry is empty, while step 2 holds the four events r0 to r3.
    EXPECT_EQ(planner.step_events.size(), 3u);
    EXPECT_TRUE(planner.step_events[0].empty());
    EXPECT_EQ(planner.step_events[2].size(), 4u);
}

// Fluents over types without a finite list of values, or without any value.
TEST_F(SmtEncodingTest, FluentsThatCannotBeEnumerated) {
    SmtPlanner planner(env, read("type Empty;\nfluent boolean count(integer n); fluent boolean held(Empty e);\n"));
    Node* x = planner.smt_factory.make_variable("x", planner.smt_factory.real_type());
    EXPECT_EQ(error_text([&] { planner.fluent_encoding(fluent(planner, "count"), {x}, 1, false); }),
              "InternalError: Unsupported infinite-domain parameter: n");
    EXPECT_EQ(error_text([&] { planner.fluent_encoding(fluent(planner, "held"), {x}, 1, false); }),
              "InternalError: A parameter have no possible instances: e in fluent held");
    auto solver = std::make_shared<RecordingSolver>(env);
    std::shared_ptr<smt::SmtSolver> as_solver = solver;
    // The frame axioms need the ground variables of the fluents, so the same refusal comes out of
    // them. The error for count ends the call, and held is not reported.
    EXPECT_EQ(error_text([&] { planner.encode_frame_axioms(3, as_solver, false); }),
              "InternalError: Unsupported infinite-domain parameter: n");
}

// Whether a fluent may still change after the last concrete step: never
// for one that nothing writes; for lit, when the timed effect or a start or
// end of flip falls after t(H - 1).
TEST_F(SmtEncodingTest, ModFormula) {
    SmtPlanner planner(env, read(kFlip));
    auto solver = std::make_shared<RecordingSolver>(env);
    std::shared_ptr<smt::SmtSolver> as_solver = solver;
    planner.encode_mod_formula(2, as_solver, true);
    // The timed effect needs no action variable: its time is fixed at 5, so it alone decides once
    // t_1 is known to be earlier. With a horizon of 2, t_1 is the time of the last concrete step.
    std::string lit = "(mod_fluent_lit <-> ((5 > t_1)";
    for (const char* i : {"1", "2"}) {
        lit += std::string(" | (action_flip_") + i + " & ((t_" + i + " + (t_" + i + " + 2)) > t_1))";
    }
    for (const char* i : {"1", "2"}) lit += std::string(" | (action_flip_") + i + " & ((t_" + i + " + t_" + i + ") > t_1))";
    lit += "))";
    // Comparing the whole vector shows that there is one equivalence per fluent and nothing else.
    // For idle the list of events is empty.
    EXPECT_EQ(solver->assertions, (std::vector<std::string>{"(mod_fluent_idle <-> ())", lit}));
}

TEST_F(SmtEncodingTest, ObjectivesFollowTheMetrics) {
    SmtPlanner planner(env, read(kMove));
    const Problem& problem = planner_problem(planner);
    model::ExpressionSimplifier simplifier(env);
    Node* fuel = ef.make_fluent_reference(fluent(planner, "fuel"), {});
    // Metrics are added after the planner is built, which works because the objectives are read
    // from its problem when they are encoded.
    problem->add_metric(std::make_shared<model::MaximizeExpressionOnFinalValue>(fuel));
    problem->add_metric(std::make_shared<model::MinimizeMakespan>());
    problem->add_metric(std::make_shared<model::MinimizeMakespan>());
    auto solver = std::make_shared<RecordingSolver>(env);
    std::shared_ptr<smt::SmtOptimizer> optimizer = solver;
    EXPECT_TRUE(planner.encode_optimization_objectives(3, optimizer, simplifier));
    // At horizon 3 the final value and the makespan are read at step 2, the last concrete one. The
    // two makespan metrics lead to a single "min t_2". The soft formulas ask that neither action
    // be used at step 3, with weight 1 apiece.
    EXPECT_EQ(solver->objectives,
              (std::vector<std::string>{"max fluent_fuel_2", "min t_2", "soft (! action_move_3) 1",
                                        "soft (! action_wait_3) 1", "min __fv_0"}));
}

TEST_F(SmtEncodingTest, ActionCostObjectives) {
    model::ExpressionSimplifier simplifier(env);
    // The objectives of a fresh planner whose only metric is the action-cost
    // metric with the cost `cost` for move (none when null), at horizon 2.
    auto objectives = [&](Node* cost) {
        // Each call needs its own planner and problem, since add_metric changes the problem and
        // costs from earlier calls would otherwise pile up.
        SmtPlanner planner(env, read(kMove));
        auto metric = std::make_shared<model::MinimizeActionCost>();
        if (cost != nullptr) metric->add_cost(action(planner, "move"), cost);
        planner_problem(planner)->add_metric(metric);
        auto solver = std::make_shared<RecordingSolver>(env);
        std::shared_ptr<smt::SmtOptimizer> optimizer = solver;
        // The result is true even when the metric has no costs and no objective is recorded.
        EXPECT_TRUE(planner.encode_optimization_objectives(2, optimizer, simplifier));
        return solver->objectives;
    };
    // No cost table: nothing to minimise.
    EXPECT_TRUE(objectives(nullptr).empty());
    // A constant cost can be the weight of a soft formula: leaving move out is preferred at steps
    // 1 and 2, and using it at both breaks two formulas of weight 2, 4 in total. wait has no cost
    // and does not appear.
    EXPECT_EQ(objectives(ef.make_integer_constant(integer(2))),
              (std::vector<std::string>{"soft (! action_move_1) 2", "soft (! action_move_2) 2", "min __fv_0"}));
    // The cost has to exist before the lambda builds its planner, so the fluent comes from a
    // short-lived one. The shared pointer keeps it alive after that planner is destroyed.
    std::shared_ptr<model::FluentImpl> fuel;
    {
        SmtPlanner planner(env, read(kMove));
        fuel = fluent(planner, "fuel");
    }
    // A cost that depends on the state cannot be a fixed weight, so it becomes a sum to minimise,
    // with fuel read at the step of the action. With move only at step 1 and fuel 5 there, the sum
    // is 5 + 0.
    EXPECT_EQ(objectives(ef.make_fluent_reference(fuel, {})),
              (std::vector<std::string>{
                  "min ((action_move_1 ? fluent_fuel_1 : 0) + (action_move_2 ? fluent_fuel_2 : 0))"}));
    // A cost must be numeric. The exception passes out through the lambda, and the message gives
    // both the type and the expression.
    EXPECT_EQ(error_text([&] { objectives(ef.make_boolean_constant(true)); }),
              "InternalError: Impossible to minimize cost of type boolean: true");
}

}  // namespace
}  // namespace velko
