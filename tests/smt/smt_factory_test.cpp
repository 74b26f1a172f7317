/*
 * Pins down how the SMT term factory builds, shares, prints and reads back terms. The fixture
 * creates an environment, a factory on it and four variables, and the tests built on it ask that
 * factory for further terms. Two terms are the same when their Node pointers are equal, so sharing
 * is checked by comparing addresses, while structure is checked through printed text. Misuse is
 * checked by running a call and comparing the error's class and message as one string. The last
 * two tests build their own factories or nodes, because they depend on a fresh counter or on a
 * label with an unknown kind.
 */
#include "smt/smt_factory.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "model/environment.h"
#include "model/expressions/node_manager.h"
#include "smt/printer.h"
#include "smt_test_util.h"

namespace velko::smt {
namespace {

using testing::error_text;
using testing::text;

class SmtFactoryTest : public ::testing::Test {
protected:
    // Members are initialised in the order declared: the factory needs the environment, and the
    // variables need the factory. GoogleTest makes a new fixture for each test, so several tests
    // can define "g" with different sorts without a redefinition error.
    Environment env;
    SmtFactory f{env};
    Node* x = f.make_variable("x", f.real_type());
    Node* y = f.make_variable("y", f.real_type());
    Node* p = f.make_variable("p", f.boolean_type());
    Node* q = f.make_variable("q", f.boolean_type());
};

// Structurally equal requests give one node; operand order and kind matter.
TEST_F(SmtFactoryTest, EqualTermsAreOneNode) {
    // The operands are the same pointers in both calls, so this holds only if the second call
    // returns the node made by the first.
    EXPECT_EQ(f.make_and(p, q), f.make_and(p, q));
    EXPECT_NE(f.make_and(p, q), f.make_and(q, p));
    // The two-operand form and the vector form must end in the same node, so the way a caller
    // passes operands does not show in the term.
    EXPECT_EQ(f.make_and(p, q), f.make_and(std::vector<Node*>{p, q}));
    EXPECT_NE(f.make_and(p, q), f.make_or(p, q));
    EXPECT_EQ(f.make_plus(x, y), f.make_plus(std::vector<Node*>{x, y}));
    EXPECT_EQ(f.make_ite(p, x, y), f.make_ite(p, x, y));
    // Asking again for a known name with the sort it already has returns the existing variable and
    // is no error.
    EXPECT_EQ(f.make_variable("x", f.real_type()), x);
    // Constants intern by value: 3/6 is 1/2, but the rational 2 and the
    // integer 2 are different terms of different kinds.
    EXPECT_EQ(f.make_rational_constant(rational(3, 6)), f.make_rational_constant(rational(1, 2)));
    EXPECT_EQ(f.make_integer_constant(integer(2)), f.make_integer_constant(integer(2)));
    EXPECT_NE(f.make_rational_constant(rational(2)), f.make_integer_constant(integer(2)));
    EXPECT_EQ(f.make_boolean_constant(true), f.make_boolean_constant(true));
    // The function sort is requested once and g is kept, since each function_type call gives a new
    // object and a second make_variable for "g" with it would be refused.
    Node* g = f.make_variable("g", f.function_type({f.real_type()}, f.real_type()));
    EXPECT_EQ(f.make_function_application(g, {x}), f.make_function_application(g, {x}));
    EXPECT_NE(f.make_function_application(g, {x}), f.make_function_application(g, {y}));
}

// Every kind's printed form, and with it the operands the builders keep
// (no flattening, sorting or de-duplication).
TEST_F(SmtFactoryTest, PrintedForms) {
    // The sort of g takes two reals, yet the table also expects "g()" for an application to no
    // arguments: building an application does not check the number of operands against the sort.
    Node* g = f.make_variable("g", f.function_type({f.real_type(), f.real_type()}, f.real_type()));
    Node* half = f.make_rational_constant(rational(1, 2));
    // An empty conjunction, disjunction and sum all print "()", so printed text alone cannot tell
    // them apart. A single operand keeps its own node, "(p)", and is not reduced to p. Constants
    // print without parentheses, hence "(x / 1/2)", and rationals print reduced, so -7/14 appears
    // as "-1/2".
    const std::vector<std::pair<Node*, std::string>> cases = {
        {f.make_and(p, q, p), "(p & q & p)"},
        {f.make_and(p, q, p, q), "(p & q & p & q)"},
        {f.make_and(std::vector<Node*>{}), "()"},
        {f.make_and(std::vector<Node*>{p}), "(p)"},
        {f.make_or(p, q), "(p | q)"},
        {f.make_or(p, q, p, q), "(p | q | p | q)"},
        {f.make_or(std::vector<Node*>{}), "()"},
        {f.make_not(p), "(! p)"},
        {f.make_imply(p, q), "(p -> q)"},
        {f.make_equals(x, y), "(x == y)"},
        {f.make_iff(p, q), "(p <-> q)"},
        {f.make_lt(x, y), "(x < y)"},
        {f.make_le(x, y), "(x <= y)"},
        {f.make_gt(x, y), "(x > y)"},
        {f.make_ge(x, y), "(x >= y)"},
        {f.make_times(x, y), "(x * y)"},
        {f.make_plus(std::vector<Node*>{x, y, x}), "(x + y + x)"},
        {f.make_plus(std::vector<Node*>{}), "()"},
        {f.make_div(x, half), "(x / 1/2)"},
        {f.make_minus(x, y), "(x - y)"},
        {f.make_ite(p, x, y), "(p ? x : y)"},
        {f.make_unary_minus(x), "(x * -1)"},
        {f.make_boolean_constant(true), "true"},
        {f.make_boolean_constant(false), "false"},
        {half, "1/2"},
        {f.make_rational_constant(rational(-3)), "-3"},
        {f.make_rational_constant(rational(-7, 14)), "-1/2"},
        {f.make_integer_constant(integer(-1)), "-1"},
        {f.make_function_application(g, {x, y}), "g(x, y)"},
        {f.make_function_application(g, {}), "g()"},
        {f.make_not(f.make_and(f.make_le(x, y), f.make_imply(p, q))), "(! ((x <= y) & (p -> q)))"},
    };
    for (const auto& [term, expected] : cases) EXPECT_EQ(text(term), expected);
}

TEST_F(SmtFactoryTest, KindTestsAndReaders) {
    Node* half = f.make_rational_constant(rational(1, 2));
    Node* three = f.make_integer_constant(integer(3));
    Node* yes = f.make_boolean_constant(true);
    Node* no = f.make_boolean_constant(false);
    // is_constant: truth values and numbers only.
    for (Node* c : {yes, no, half, three}) EXPECT_TRUE(f.is_constant(c)) << text(c);
    // A negated variable or a sum is not a constant, and neither is a plain variable of either
    // sort.
    for (Node* c : {x, p, f.make_not(p), f.make_plus(x, y)}) EXPECT_FALSE(f.is_constant(c)) << text(c);
    EXPECT_TRUE(f.is_true(yes));
    EXPECT_TRUE(f.is_false(no));
    EXPECT_TRUE(f.is_boolean_constant(no));
    EXPECT_FALSE(f.is_boolean_constant(half));
    EXPECT_TRUE(f.is_ite(f.make_ite(p, x, y)));
    // Unary minus has no kind of its own: it is built as the product of the operand and -1, so
    // code that looks at kinds sees TIMES.
    EXPECT_TRUE(f.is_times(f.make_unary_minus(x)));
    // IFF and EQUALS stay separate kinds, so a caller has to pick the builder that fits the
    // operands.
    EXPECT_EQ(f.kind(f.make_iff(p, q)), FormulaOperatorKind::IFF);
    EXPECT_EQ(f.kind(f.make_equals(x, y)), FormulaOperatorKind::EQUALS);

    EXPECT_EQ(f.get_variable_name(x), "x");
    EXPECT_EQ(f.get_variable_type(p), f.boolean_type());
    EXPECT_EQ(f.get_rational_constant(half), rational(1, 2));
    EXPECT_EQ(f.get_integer_constant(three), integer(3));
    Node* g = f.make_variable("g", f.function_type({f.real_type()}, f.boolean_type()));
    // The reader returns the function's variable node itself, which can be compared by pointer.
    EXPECT_EQ(f.get_applied_function(f.make_function_application(g, {x})), g);

    // Each call is wrapped in a closure so that it throws inside error_text and not while the
    // table is built. The readers convert nothing: the integer constant 3 is refused as a
    // rational, and 1/2 as an integer.
    const std::vector<std::pair<std::function<void()>, std::string>> errors = {
        {[&] { f.get_variable_name(half); }, "InvalidParameterError: A variable was expected"},
        {[&] { f.get_variable_type(f.make_not(p)); }, "InvalidParameterError: A variable was expected"},
        {[&] { f.get_rational_constant(three); }, "InvalidParameterError: A rational constant was expected"},
        {[&] { f.get_integer_constant(half); }, "InvalidParameterError: An integer constant was expected"},
        {[&] { f.get_applied_function(g); }, "InvalidParameterError: A function application was expected"},
    };
    for (const auto& [call, expected] : errors) EXPECT_EQ(error_text(call), expected);
}

// A name stands for one sort object: asking for it with another sort names
// the sort it has, and leaves the table as it was.
TEST_F(SmtFactoryTest, VariableRedefinition) {
    // This sort is built by hand and not obtained from the factory; the redefinition message has
    // no name for its kind and says "unknown".
    SmtType odd(7, {});
    Node* b = f.make_variable("b", f.boolean_type());
    f.make_variable("i", f.integer_type());
    // A function sort is reported by its result, so the message for "fn" says "integer" and does
    // not mention the real argument.
    f.make_variable("fn", f.function_type({f.real_type()}, f.integer_type()));
    f.make_variable("o", &odd);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"x", "RedefinitionError: Variable 'x' already defined as real"},
        {"b", "RedefinitionError: Variable 'b' already defined as boolean"},
        {"i", "RedefinitionError: Variable 'i' already defined as integer"},
        {"fn", "RedefinitionError: Variable 'fn' already defined as integer"},
        {"o", "RedefinitionError: Variable 'o' already defined as unknown"},
    };
    // A new function sort object differs from the sort of every name in the table. Even x is
    // refused, although both sorts are real by kind, because sorts are compared as objects.
    SmtType* other = f.function_type({}, f.real_type());
    for (const auto& [name, expected] : cases) {
        // The name is captured through an initialiser because C++17 does not let a lambda capture
        // a structured binding directly.
        EXPECT_EQ(error_text([&, &name = name] { f.make_variable(name, other); }), expected);
    }
    // After the refused requests, b still gives its first node and x still has its first sort.
    EXPECT_EQ(f.make_variable("b", f.boolean_type()), b);
    EXPECT_EQ(f.get_variable_type(x), f.real_type());
}

// Function sorts are never shared: a variable made with one cannot be made
// again with an equal-looking other.
TEST_F(SmtFactoryTest, FunctionSortsAreDistinctObjects) {
    SmtType* s1 = f.function_type({f.real_type(), f.boolean_type()}, f.integer_type());
    SmtType* s2 = f.function_type({f.real_type(), f.boolean_type()}, f.integer_type());
    EXPECT_NE(s1, s2);
    // The kind of a function sort is that of its result; the argument sorts are kept apart, in
    // order.
    EXPECT_EQ(s1->kind(), SmtType::INTEGER);
    EXPECT_EQ(s1->arguments(), (std::vector<SmtType*>{f.real_type(), f.boolean_type()}));
    Node* g = f.make_variable("g", s1);
    EXPECT_EQ(f.make_variable("g", s1), g);
    EXPECT_EQ(error_text([&] { f.make_variable("g", s2); }),
              "RedefinitionError: Variable 'g' already defined as integer");
}

TEST(SmtFreshVariables, NamesNeverCollide) {
    Environment env;
    {
        SmtFactory f(env);
        f.make_variable("__fv_0", f.real_type());
        // The counter starts at 0, but "__fv_0" was taken by hand above, so that number is skipped
        // and "__fv_1" is used. This leaves the counter at 2.
        Node* v = f.make_fresh_variable(f.boolean_type());
        EXPECT_EQ(f.get_variable_name(v), "__fv_1");
        EXPECT_EQ(f.get_variable_type(v), f.boolean_type());
        // One counter for every prefix, now at 2.
        EXPECT_EQ(f.get_variable_name(f.make_fresh_variable(f.real_type(), "y")), "y2");
    }
    {
        // The counter and the variable table belong to the factory, not to the environment: on the
        // same environment, numbering starts at 0 again. The "x" prefix uses up 0, so the default
        // prefix continues with 1.
        SmtFactory f(env);
        EXPECT_EQ(f.get_variable_name(f.make_fresh_variable(f.real_type(), "x")), "x0");
        EXPECT_EQ(f.get_variable_name(f.make_fresh_variable(f.real_type())), "__fv_1");
    }
}

TEST(SmtPrinting, KindNamesAndUnknownKinds) {
    std::ostringstream names;
    // Casting 0 to 20 in turn fixes the numbering of the kinds as well as their names: a kind
    // inserted between two others shifts the list and fails here.
    for (int k = 0; k <= 20; ++k) names << static_cast<FormulaOperatorKind>(k) << " ";
    EXPECT_EQ(names.str(),
              "AND OR NOT IMPLY EQUALS IFF LT LE GT GE TIMES PLUS DIV MINUS ITE SMT_TRUE SMT_FALSE "
              "RATIONAL_CONSTANT INTEGER_CONSTANT VARIABLE FUNCTION_APPLICATION ");
    const std::string unknown = "InternalError: Unknown Node type Encountered in FormulaOperatorKind Printing: ";
    EXPECT_EQ(error_text([] {
                  std::ostringstream os;
                  // 21 is the first value after FUNCTION_APPLICATION, which is 20.
                  os << static_cast<FormulaOperatorKind>(21);
              }),
              unknown);
    // A term with a label of no known kind: the kind printer's error leaves.
    NodeManager nm;
    // The node is made straight from a node manager with a hand-made label, so no factory builder
    // is involved in giving it this kind.
    FormulaPayload odd(static_cast<FormulaOperatorKind>(42));
    EXPECT_EQ(error_text([&] {
                  std::ostringstream os;
                  os << print_formula{nm.make_node(&odd)};
              }),
              unknown);
}

}  // namespace
}  // namespace velko::smt
