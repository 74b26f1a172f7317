/*
 * Drives an SMT solver backed by MathSAT through its whole cycle: terms built by a factory are
 * asserted, `solve` answers, and `get_value` evaluates a term in the model of a satisfiable
 * answer. The tests share the fixture's factory and variables by name, but each makes its own
 * solvers, so assertions do not leak from one test to another. `make_smt_solver(true)` gives a
 * solver that also takes objectives and soft formulas; one made with `false` refuses them. Errors
 * are compared as full text where the wording is fixed here, and by their prefix where the rest
 * comes from the library.
 */
#include "smt/msat_solver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../model/compilers/compiler_test_util.h"
#include "core/error.h"
#include "model/environment.h"
#include "smt/smt_factory.h"
#include "smt_test_util.h"

namespace velko::smt {
namespace {

using model::testing::LogCapture;
using testing::error_text;
using testing::text;

// The order of the members matters: the factory needs the environment, and the initialisers of the
// variables call `real` and `boolean`, which use the factory. Moving `f` below them would use it
// before it is constructed.
class MSatSolverTest : public ::testing::Test {
protected:
    // Asking again for a name with the same type gives the variable already made, so a test can
    // reach a soft group's variable just by naming it, as in `real("pen")`.
    Node* real(const std::string& name) { return f.make_variable(name, f.real_type()); }
    Node* boolean(const std::string& name) { return f.make_variable(name, f.boolean_type()); }
    Node* num(int n, int d = 1) { return f.make_rational_constant(rational(n, d)); }
    // The printed model value of a term after a satisfiable answer.
    std::string value(SmtSolver& s, Node* term) { return text(s.get_value(term)); }
    // Searching backwards from position 0 can match only at the very start, so a prefix found
    // later in the text does not count.
    static bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

    Environment env;
    SmtFactory f{env};
    Node* x = real("x");
    Node* y = real("y");
    Node* z = real("z");
    Node* p = boolean("p");
    Node* q = boolean("q");
    Node* i = f.make_variable("i", f.integer_type());
};

TEST_F(MSatSolverTest, SatisfiabilityAndExactModelValues) {
    auto s = f.make_smt_solver(false);
    EXPECT_FALSE(s->version().empty());
    // 2 * x = 5 leaves x only the value 5/2. Each value read below is forced in this way, so the
    // test does not depend on which model the solver picks.
    s->add_assertion(f.make_equals(f.make_times(num(2), x), num(5)));
    s->add_assertion(f.make_equals(y, num(-7, 3)));
    s->add_assertion(f.make_equals(i, num(3)));
    s->add_assertion(p);
    // A fatal check, because the reads that follow need a model and would raise without one.
    ASSERT_EQ(s->solve(), SmtSolver::SAT);
    // This compares node pointers, not printed text: equal constants from one factory are the same
    // node.
    EXPECT_EQ(s->get_value(x), f.make_rational_constant(rational(5, 2)));
    EXPECT_EQ(value(*s, y), "-7/3");
    // Integer values come back as rational constants, never integer ones.
    EXPECT_EQ(s->get_value(i), f.make_rational_constant(rational(3)));
    EXPECT_EQ(s->get_value(p), f.make_boolean_constant(true));
    // A Boolean the assertions never mention is false in the model.
    EXPECT_EQ(s->get_value(boolean("unseen")), f.make_boolean_constant(false));

    // p is already asserted, so the set becomes contradictory. The unsatisfiable answer also
    // discards the earlier model, and reading x then raises instead of giving the old 5/2.
    s->add_assertion(f.make_not(p));
    EXPECT_EQ(s->solve(), SmtSolver::UNSAT);
    EXPECT_EQ(error_text([&] { s->get_value(x); }), "SmtSolverError: there is no current model");
}

// Every kind converted, read back as its value in a model where x = 2,
// y = 3, i = 3, p is true and q false (the solver evaluates the converted
// term in the model).
TEST_F(MSatSolverTest, EveryKindConverts) {
    auto s = f.make_smt_solver(false);
    Node* g = f.make_variable("g", f.function_type({f.real_type()}, f.real_type()));
    Node* yes = f.make_boolean_constant(true);
    Node* no = f.make_boolean_constant(false);
    // The function g is fixed only at 2, where it gives 5. The case g(x) below can therefore
    // expect 5 only because x is 2 in this model.
    for (Node* a : {f.make_equals(x, num(2)), f.make_equals(y, num(3)), f.make_equals(i, num(3)), p, f.make_not(q),
                    f.make_equals(f.make_function_application(g, {num(2)}), num(5))}) {
        s->add_assertion(a);
    }
    ASSERT_EQ(s->solve(), SmtSolver::SAT);
    // With no operands each operator gives its neutral element: true for a conjunction, false for
    // a disjunction, 0 for a sum.
    const std::vector<Node*> none;
    // None of these terms needs to be asserted first, as `get_value` converts and evaluates it on
    // demand. In the last case i <= x is 3 <= 2, which is false, so the integer branch 4 is taken;
    // y / (2/3) is 3 * 3/2 = 9/2.
    const std::vector<std::pair<Node*, std::string>> cases = {
        {f.make_and(none), "true"},
        {f.make_or(none), "false"},
        {f.make_plus(none), "0"},
        {f.make_and(std::vector<Node*>{q}), "false"},
        {f.make_and(p, yes, p), "true"},
        {f.make_and(p, q, p), "false"},
        {f.make_or(q, no, p), "true"},
        {f.make_not(q), "true"},
        {f.make_imply(q, p), "true"},
        {f.make_imply(p, q), "false"},
        {f.make_iff(p, q), "false"},
        {f.make_equals(p, f.make_not(q)), "true"},
        {f.make_equals(x, num(2)), "true"},
        {f.make_equals(i, y), "true"},
        {f.make_lt(x, y), "true"},
        {f.make_lt(y, x), "false"},
        {f.make_lt(x, x), "false"},
        {f.make_le(x, x), "true"},
        {f.make_le(y, x), "false"},
        {f.make_gt(y, x), "true"},
        {f.make_gt(x, x), "false"},
        {f.make_ge(x, x), "true"},
        {f.make_ge(x, y), "false"},
        {f.make_times(x, y), "6"},
        {f.make_plus(std::vector<Node*>{x, y, x}), "7"},
        {f.make_plus(i, num(1, 2)), "7/2"},
        {f.make_minus(x, y), "-1"},
        {f.make_div(x, num(2)), "1"},
        {f.make_div(y, num(2, 3)), "9/2"},
        {f.make_unary_minus(y), "-3"},
        {f.make_ite(p, x, y), "2"},
        {f.make_ite(q, x, y), "3"},
        {f.make_ite(p, q, p), "false"},
        {num(-1, 2), "-1/2"},
        {f.make_integer_constant(integer(-7)), "-7"},
        {f.make_function_application(g, {x}), "5"},
        {f.make_ite(f.make_le(i, x), num(1), f.make_integer_constant(integer(4))), "4"},
    };
    for (const auto& [term, expected] : cases) EXPECT_EQ(value(*s, term), expected) << text(term);
}

TEST_F(MSatSolverTest, ConversionErrors) {
    auto s = f.make_smt_solver(false);
    // A type of a kind the conversion does not know, used to reach its error for variables.
    SmtType odd(7, {});
    const std::string nonlinear = "SmtSolverError: Non-Linear division found!";
    EXPECT_EQ(error_text([&] { s->add_assertion(f.make_le(f.make_div(x, y), num(1))); }), nonlinear);
    // A divisor has to be a rational constant. The integer constant 2 is refused with the same
    // text as a variable, while `num(2)` converts in the test above.
    EXPECT_EQ(error_text([&] { s->add_assertion(f.make_le(f.make_div(x, f.make_integer_constant(integer(2))), x)); }),
              nonlinear);
    EXPECT_EQ(error_text([&] { s->add_assertion(f.make_variable("o", &odd)); }),
              "SmtSolverError: Unknown type found in conversion to MathSAT");
    // Division by the rational zero fails in the exact arithmetic itself.
    EXPECT_THROW(s->add_assertion(f.make_le(f.make_div(x, num(0)), x)), std::exception);
    // Terms the library refuses, with its own texts: a non-Boolean
    // assertion, an order on Booleans, an equality of a Boolean and a real
    // (also refused as an equivalence).
    for (Node* bad : {x, f.make_le(p, q), f.make_equals(p, x), f.make_ite(p, q, x)}) {
        // Only the prefix is compared, since the words after it are the library's own.
        EXPECT_TRUE(starts_with(error_text([&] { s->add_assertion(bad); }), "SmtSolverError: ")) << text(bad);
    }
    // The solver is still usable, and what was converted before still is.
    s->add_assertion(f.make_le(x, num(1)));
    // A satisfiable answer shows that the refused assertions left no contradiction behind.
    EXPECT_EQ(s->solve(), SmtSolver::SAT);
}

TEST_F(MSatSolverTest, ModelValueOfNoKnownConstantKind) {
    auto s = f.make_smt_solver(false);
    // x * x == 2 has only irrational solutions.
    s->add_assertion(f.make_equals(f.make_times(x, x), num(2)));
    ASSERT_EQ(s->solve(), SmtSolver::SAT);
    // Solving succeeds; the failure comes only when the value, a square root of 2, has to be
    // turned into a constant node.
    EXPECT_EQ(error_text([&] { s->get_value(x); }), "SmtSolverError: Unknown constant type");
}

TEST_F(MSatSolverTest, MinimiseAndMaximise) {
    auto s = f.make_smt_solver(true);
    // The bounds give each objective a finite optimum: x can go down to 3/2 and y up to 7.
    s->add_assertion(f.make_ge(x, num(3, 2)));
    s->add_assertion(f.make_le(y, num(7)));
    s->add_minimization_objective(x);
    s->add_maximization_objective(y);
    ASSERT_EQ(s->solve(), SmtSolver::SAT);
    EXPECT_EQ(value(*s, x), "3/2");
    EXPECT_EQ(value(*s, y), "7");
}

// The first objective added decides first.
TEST_F(MSatSolverTest, ObjectivesAreLexicographicInTheOrderAdded) {
    for (bool x_first : {true, false}) {
        auto s = f.make_smt_solver(true);
        s->add_assertion(f.make_equals(f.make_plus(x, y), num(10)));
        for (Node* v : {x, y}) {
            s->add_assertion(f.make_ge(v, num(0)));
            s->add_assertion(f.make_le(v, num(10)));
        }
        // With x + y = 10, minimising x first gives x = 0 and y = 10, and the second objective has
        // no room left. The other order gives y = 0 and x = 10.
        s->add_minimization_objective(x_first ? x : y);
        s->add_minimization_objective(x_first ? y : x);
        ASSERT_EQ(s->solve(), SmtSolver::SAT);
        EXPECT_EQ(value(*s, x), x_first ? "0" : "10");
    }
}

// A group's real variable holds the total weight of its false formulas.
TEST_F(MSatSolverTest, SoftGroupsReadThroughTheirVariable) {
    auto s = f.make_smt_solver(true);
    Node* r = boolean("r");
    s->assert_soft(p, f.make_integer_constant(integer(1)), "pen");
    s->assert_soft(q, num(2), "pen");
    s->assert_soft(r, num(4), "pen");
    s->assert_soft(q, num(1, 2), "other");
    s->add_assertion(f.make_not(p));
    s->add_assertion(f.make_not(r));
    ASSERT_EQ(s->solve(), SmtSolver::SAT);
    // No objective is set yet, so the solver may choose q freely and the expected value follows
    // its choice. With p and r false the group costs 1 + 4 = 5, and a false q adds 2, making 7.
    EXPECT_EQ(value(*s, real("pen")), value(*s, q) == "true" ? "5" : "7");
    EXPECT_EQ(value(*s, real("other")), value(*s, q) == "true" ? "0" : "1/2");

    // Minimising the group's variable now forces q to be true, since that avoids its weight of 2.
    s->add_minimization_objective(real("pen"));
    ASSERT_EQ(s->solve(), SmtSolver::SAT);
    EXPECT_EQ(value(*s, real("pen")), "5");
    // A formula added after a solve counts in the next one.
    s->assert_soft(f.make_not(q), num(10), "pen");
    ASSERT_EQ(s->solve(), SmtSolver::SAT);
    // A true q would now cost 1 + 4 + 10 = 15, and a false one costs 1 + 4 + 2 = 7, so the optimum
    // switches to a false q.
    EXPECT_EQ(value(*s, real("pen")), "7");
    EXPECT_EQ(value(*s, q), "false");
}

// A soft group's objective keeps the place at which it was added, before
// and after other objectives.
TEST_F(MSatSolverTest, SoftGroupObjectivesKeepTheirPlace) {
    for (bool penalty_first : {true, false}) {
        auto s = f.make_smt_solver(true);
        Node* v = f.make_fresh_variable(f.real_type());
        // Using the fresh variable's own name as the group id ties the group's penalty to v, so v
        // can serve directly as an objective.
        const std::string& id = f.get_variable_name(v);
        s->add_assertion(f.make_or(p, q));
        s->add_assertion(f.make_equals(y, f.make_ite(p, num(0), num(5))));
        s->assert_soft(f.make_not(p), num(3), id);
        s->assert_soft(f.make_not(q), num(1), id);
        if (penalty_first) s->add_minimization_objective(v);
        s->add_minimization_objective(y);
        if (!penalty_first) s->add_minimization_objective(v);
        ASSERT_EQ(s->solve(), SmtSolver::SAT);
        // Either p or q must hold. With the penalty first, q alone is cheapest at 1, and a false p
        // makes y 5. With y first, p must hold to make y 0, which costs 3, and q stays false.
        EXPECT_EQ(value(*s, v), penalty_first ? "1" : "3");
        EXPECT_EQ(value(*s, y), penalty_first ? "5" : "0");
    }
}

TEST_F(MSatSolverTest, OptimisationErrors) {
    auto plain = f.make_smt_solver(false);
    EXPECT_EQ(error_text([&] { plain->add_minimization_objective(x); }),
              "SmtSolverError: Objectives need a solver made for optimization");
    EXPECT_EQ(error_text([&] { plain->add_maximization_objective(x); }),
              "SmtSolverError: Objectives need a solver made for optimization");
    EXPECT_EQ(error_text([&] { plain->assert_soft(p, num(1), "w"); }),
              "SmtSolverError: Soft formulas need a solver made for optimization");
    auto s = f.make_smt_solver(true);
    // An objective has to be numeric: neither a Boolean variable nor a conjunction is accepted,
    // even by a solver made for optimisation.
    EXPECT_EQ(error_text([&] { s->add_minimization_objective(p); }),
              "SmtSolverError: Objectives must be integer or real terms");
    EXPECT_EQ(error_text([&] { s->add_maximization_objective(f.make_and(p, q)); }),
              "SmtSolverError: Objectives must be integer or real terms");
    // A non-Boolean soft formula and a Boolean weight are the library's to
    // refuse.
    for (const std::function<void()>& call : std::vector<std::function<void()>>{
             [&] { s->assert_soft(x, num(1), "w"); },
             [&] { s->assert_soft(p, q, "w"); },
         }) {
        EXPECT_TRUE(starts_with(error_text(call), "SmtSolverError: "));
    }
    // A group id that names a variable of another sort.
    EXPECT_EQ(error_text([&] { s->assert_soft(q, num(1), "p"); }),
              "RedefinitionError: Variable 'p' already defined as boolean");
    // After all the refused calls the solver still takes an objective and a bound, and finds the
    // optimum 1.
    s->add_minimization_objective(x);
    s->add_assertion(f.make_ge(x, num(1)));
    ASSERT_EQ(s->solve(), SmtSolver::SAT);
    EXPECT_EQ(value(*s, x), "1");
}

// An assumption that is no variable holds through its implicant variable,
// which implies it: assuming x < 3 where x >= 5 is unsatisfiable.
TEST_F(MSatSolverTest, AssumptionsConstrainTheAnswer) {
    // Assumptions must behave alike in the plain and the optimising solver, so both kinds run the
    // same steps.
    for (bool optimize : {false, true}) {
        auto s = f.make_smt_solver(optimize);
        s->add_assertion(f.make_ge(x, num(5)));
        s->add_assertion(f.make_not(p));
        Node* below = f.make_lt(x, num(3));
        EXPECT_EQ(s->solve({below}), SmtSolver::UNSAT);
        // p contradicts the asserted negation directly, which covers an assumption that is itself
        // a variable.
        EXPECT_EQ(s->solve({p}), SmtSolver::UNSAT);
        ASSERT_EQ(s->solve({f.make_gt(x, num(6)), q}), SmtSolver::SAT);
        EXPECT_EQ(value(*s, f.make_gt(x, num(6))), "true");
        EXPECT_EQ(value(*s, q), "true");
        // Assumptions bind one answer only.
        ASSERT_EQ(s->solve(), SmtSolver::SAT);
        // One formula keeps one implicant variable: asking again gives the same node, and another
        // formula gets a different one.
        Node* v = s->implicant_variable(below);
        EXPECT_EQ(s->implicant_variable(below), v);
        EXPECT_NE(s->implicant_variable(f.make_gt(x, num(6))), v);
        EXPECT_TRUE(starts_with(f.get_variable_name(v), "__fv_"));
    }
}

TEST_F(MSatSolverTest, PushAndPop) {
    for (bool optimize : {false, true}) {
        auto s = f.make_smt_solver(optimize);
        s->add_assertion(p);
        s->push();
        // The contradiction with p exists only inside the pushed level, so closing that level
        // makes the assertions satisfiable again.
        s->add_assertion(f.make_not(p));
        EXPECT_EQ(s->solve(), SmtSolver::UNSAT);
        s->pop();
        EXPECT_EQ(s->solve(), SmtSolver::SAT);
        // The single pushed level is already closed, so one more `pop` has nothing to close and
        // raises.
        EXPECT_TRUE(starts_with(error_text([&] { s->pop(); }), "SmtSolverError: "));
    }
    // Soft formulas of a closed level are gone with it.
    auto s = f.make_smt_solver(true);
    s->assert_soft(p, num(1), "w");
    s->push();
    s->assert_soft(q, num(2), "w");
    s->assert_soft(q, num(4), "u");
    s->pop();
    s->add_assertion(f.make_not(p));
    s->add_assertion(f.make_not(q));
    ASSERT_EQ(s->solve(), SmtSolver::SAT);
    // Only the weight 1 on p is left in the group. Had the popped formula on q stayed, the value
    // would be 1 + 2 = 3, and the other group would read 4 instead of 0.
    EXPECT_EQ(value(*s, real("w")), "1");
    EXPECT_EQ(value(*s, real("u")), "0");
}

TEST_F(MSatSolverTest, TraceLines) {
    auto s = f.make_smt_solver(true);
    {
        // The inner block ends this capture before the second one starts. At level 5 each call
        // logs one line.
        LogCapture log(5);
        s->add_assertion(f.make_and(p, q));
        s->add_minimization_objective(x);
        s->add_maximization_objective(f.make_plus(x, y));
        s->assert_soft(f.make_not(p), num(1), "w");
        // A soft formula's line shows only the formula, without its weight or group id.
        EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                      "MathSAT Asserting: (p & q)",
                                      "OptiMathSAT asserting minimization objective: x",
                                      "OptiMathSAT asserting maximization objective: (x + y)",
                                      "OptiMathSAT asserting soft formula: (! p)",
                                  }));
    }
    // At level 4 the same kinds of calls must log nothing, so these lines belong to level 5 alone.
    LogCapture quiet(4);
    s->add_assertion(f.make_or(p, q));
    s->add_minimization_objective(y);
    s->assert_soft(q, num(1), "w");
    EXPECT_TRUE(quiet.messages().empty());
}

}  // namespace
}  // namespace velko::smt
