// The LTL formula layer: interning, the SMV text of every kind, the
// neutral elements of empty operators, readers and their refusals.
#include "ltl/ltl_expression_factory.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/error.h"
#include "ltl/printer.h"
#include "ltl_test_util.h"
#include "model/environment.h"
#include "model/expressions/node_manager.h"
#include "model/model_factory.h"
#include "model/model_test_util.h"
#include "model/types.h"

namespace velko::ltl {
namespace {

using model::testing::error_text;
using testing::smv;

// Builds formulas through one factory and compares the returned Node pointers, so that pointer
// equality stands for equality of formulas. The fixture supplies an integer reference x and the
// boolean references a, b and c, and the tests combine them into larger formulas. Text checks
// stream a node through smv, and refusals are caught by error_text, which yields the error class
// and its message as one string. The last test leaves the fixture aside and makes its node
// directly from a NodeManager, to reach the printer with a kind that is not one of the operators.
class LtlFactoryTest : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared, and the initialisers below call env
    // and f, while x also needs vx. Moving env or f further down would use an object before it is
    // constructed.
    Environment env;
    LtlExpressionFactory f;
    Variable* vx = f.make_variable("x", env.get_model_factory()->make_integer_type());
    Node* x = f.make_variable_reference(vx);
    Node* a = f.make_variable_reference(f.make_variable("a", env.get_model_factory()->make_boolean_type()));
    Node* b = f.make_variable_reference(f.make_variable("b", env.get_model_factory()->make_boolean_type()));
    Node* c = f.make_variable_reference(f.make_variable("c", env.get_model_factory()->make_boolean_type()));
};

TEST_F(LtlFactoryTest, EqualFormulasAreOneNode) {
    // EXPECT_EQ compares addresses here, not texts: the second call has to return the node that
    // the first one made.
    EXPECT_EQ(f.make_and(a, b), f.make_and(a, b));
    // The order of the operands is part of a node's identity, so a & b and b & a stay two nodes
    // although they mean the same.
    EXPECT_NE(f.make_and(a, b), f.make_and(b, a));
    // The two-operand form and the vector form have to meet in the same node, otherwise a
    // formula's identity would depend on which overload built it.
    EXPECT_EQ(f.make_and(a, b), f.make_and(std::vector<Node*>{a, b}));
    EXPECT_NE(f.make_and(a, b), f.make_or(a, b));
    EXPECT_EQ(f.make_g(f.make_not(a)), f.make_g(f.make_not(a)));
    // The value is compared in lowest terms: 2/4 reduces to 1/2, so both calls give one node.
    EXPECT_EQ(f.make_rational_constant(rational(integer(1), integer(2))),
              f.make_rational_constant(rational(integer(2), integer(4))));
    EXPECT_EQ(f.make_instance_constant("r1"), f.make_instance_constant("r1"));
    EXPECT_EQ(f.make_variable_reference(vx), x);
    // The rational 0 and the integer 0 are different nodes, both zero.
    Node* r0 = f.make_rational_constant(rational(0));
    Node* i0 = f.make_integer_constant(integer(0));
    EXPECT_NE(r0, i0);
    EXPECT_TRUE(f.is_zero(r0));
    EXPECT_TRUE(f.is_zero(i0));
    // The boolean FALSE is no number, so is_zero answers false for it instead of treating it as 0.
    EXPECT_FALSE(f.is_zero(f.make_boolean_constant(false)));
    EXPECT_FALSE(f.is_zero(f.make_integer_constant(integer(3))));
}

// Two variables of one name are two variables; their references are two
// nodes with the same text.
TEST_F(LtlFactoryTest, VariablesOfOneNameStayApart) {
    auto type = env.get_model_factory()->make_boolean_type();
    Variable* v1 = f.make_variable("v", type);
    Variable* v2 = f.make_variable("v", type);
    EXPECT_NE(v1, v2);
    Node* r1 = f.make_variable_reference(v1);
    Node* r2 = f.make_variable_reference(v2);
    EXPECT_NE(r1, r2);
    EXPECT_EQ(smv(r1), smv(r2));
    // Since both references print alike, the way back from a node to its variable has to go by the
    // variable itself and not by its name.
    EXPECT_EQ(f.get_variable_from_reference(r2), v2);
    std::ostringstream os;
    os << *v1;
    EXPECT_EQ(os.str(), "v");
    // The copy starts with the type of v1 but holds it separately: changing it to integer leaves
    // v1 boolean, which the last line checks.
    Variable copy(*v1);
    EXPECT_EQ(copy.type(), type);
    copy.change_type(env.get_model_factory()->make_integer_type());
    EXPECT_TRUE(copy.type()->is_integer());
    EXPECT_TRUE(v1->type()->is_boolean());
}

TEST_F(LtlFactoryTest, PrintsEveryKind) {
    Node* next_x = f.make_next(x);
    // Operators with operands write their own parentheses, while negation adds none, hence !(a &
    // b) but !a. Two kinds have no sign of their own in the text: iff prints as =, and unary minus
    // is built as a product with -1. A rational keeps its denominator even when it is whole, so 3
    // becomes f'3/1 and cannot be mistaken for the integer 3.
    const std::vector<std::pair<Node*, std::string>> cases = {
        {f.make_and({a, b, c}), "(a & b & c)"},
        {f.make_or(a, b), "(a | b)"},
        {f.make_times(x, x), "(x * x)"},
        {f.make_plus({x, x, x}), "(x + x + x)"},
        {f.make_not(a), "!a"},
        {f.make_not(f.make_and(a, b)), "!(a & b)"},
        {f.make_not(f.make_equals(x, next_x)), "!(x = next(x))"},
        {f.make_imply(a, b), "(a -> b)"},
        {f.make_iff(a, b), "(a = b)"},
        {f.make_equals(x, x), "(x = x)"},
        {f.make_lt(x, x), "(x < x)"},
        {f.make_le(x, x), "(x <= x)"},
        {f.make_gt(x, x), "(x > x)"},
        {f.make_ge(x, x), "(x >= x)"},
        {f.make_div(x, x), "(x / x)"},
        {f.make_minus(x, x), "(x - x)"},
        {f.make_unary_minus(x), "(x * -1)"},
        {f.make_u(a, b), "(a U b)"},
        {f.make_x(f.make_not(a)), "(X !a)"},
        {f.make_not(f.make_x(a)), "!(X a)"},
        {f.make_g(a), "(G a)"},
        {f.make_f(a), "(F a)"},
        {f.make_boolean_constant(true), "TRUE"},
        {f.make_boolean_constant(false), "FALSE"},
        {f.make_rational_constant(rational(3)), "f'3/1"},
        {f.make_rational_constant(rational(0)), "f'0/1"},
        {f.make_rational_constant(rational(integer(-3), integer(2))), "f'-3/2"},
        {f.make_integer_constant(integer(3)), "3"},
        {f.make_integer_constant(integer(-7)), "-7"},
        {f.make_instance_constant("kitchen"), "kitchen"},
        // One child: the child alone; none: the neutral element.
        {f.make_and(std::vector<Node*>{a}), "a"},
        {f.make_and(std::vector<Node*>{}), "TRUE"},
        {f.make_or(std::vector<Node*>{}), "FALSE"},
        {f.make_times(std::vector<Node*>{}), "1"},
        {f.make_plus(std::vector<Node*>{}), "0"},
        {f.make_imply(a, f.make_or(std::vector<Node*>{})), "(a -> FALSE)"},
    };
    for (const auto& [node, expected] : cases) EXPECT_EQ(smv(node), expected);

    std::ostringstream os;
    // The helper for operators with many operands is called directly with its sign, and has to put
    // that sign between the operands only: two signs for three operands.
    _print_nary_expression(os, print_ltl_expression{f.make_or({a, b, c})}, "|");
    EXPECT_EQ(os.str(), "(a | b | c)");
}

// The printer's stack is its own: a formula far deeper than any machine
// stack would allow to recurse over prints completely.
TEST_F(LtlFactoryTest, PrintsDeepFormulas) {
    constexpr int kDepth = 200000;
    Node* n = a;
    for (int i = 0; i < kDepth; ++i) n = f.make_x(n);
    const std::string text = smv(n);
    // Each level adds the four characters of "(X )" around its operand, and the innermost a adds
    // one: 200000 * 4 + 1 = 800001. A text cut short at any depth would miss this length.
    EXPECT_EQ(text.size(), kDepth * std::string("(X )").size() + 1);
    EXPECT_EQ(text.substr(0, 8), "(X (X (X");
}

TEST_F(LtlFactoryTest, TestsLookAtTheKind) {
    Node* one = f.make_integer_constant(integer(1));
    EXPECT_TRUE(f.is_constant(one));
    EXPECT_TRUE(f.is_constant(f.make_boolean_constant(true)));
    EXPECT_TRUE(f.is_constant(f.make_instance_constant("r")));
    EXPECT_FALSE(f.is_constant(x));
    EXPECT_TRUE(f.is_boolean_constant(f.make_boolean_constant(false)));
    EXPECT_FALSE(f.is_boolean_constant(one));
    EXPECT_TRUE(f.is_u(f.make_u(a, b)));
    EXPECT_TRUE(f.is_next(f.make_next(x)));
    // make_next applies to a term such as x and make_x to a formula. They are separate kinds, so a
    // test for one must not accept the other.
    EXPECT_FALSE(f.is_x(f.make_next(x)));
    // There is no separate kind for unary minus: code that looks at kinds meets a product here.
    EXPECT_TRUE(f.is_times(f.make_unary_minus(x)));
}

TEST_F(LtlFactoryTest, ReadersReturnDataOrRefuse) {
    EXPECT_EQ(f.get_rational_constant(f.make_rational_constant(rational(integer(1), integer(3)))),
              rational(integer(1), integer(3)));
    EXPECT_EQ(f.get_integer_constant(f.make_integer_constant(integer(4))), integer(4));
    EXPECT_EQ(f.get_instance_constant(f.make_instance_constant("r")), "r");
    EXPECT_EQ(f.get_variable_from_reference(x), vx);
    EXPECT_TRUE(f.get_boolean_constant(f.make_boolean_constant(true)));
    EXPECT_FALSE(f.get_boolean_constant(f.make_boolean_constant(false)));

    Node* three = f.make_integer_constant(integer(3));
    // Each reader accepts its own kind and converts nothing: the integer 3 is refused as a boolean
    // and also as a rational. The message names the kind that was expected, not the one that was
    // found.
    EXPECT_EQ(error_text([&] { f.get_boolean_constant(three); }),
              "InvalidParameterError: A boolean constant was expected");
    EXPECT_EQ(error_text([&] { f.get_integer_constant(x); }),
              "InvalidParameterError: An integer constant was expected");
    EXPECT_EQ(error_text([&] { f.get_rational_constant(three); }),
              "InvalidParameterError: A rational constant was expected");
    EXPECT_EQ(error_text([&] { f.get_variable_from_reference(three); }),
              "InvalidParameterError: A variable reference was expected");
    EXPECT_EQ(error_text([&] { f.get_instance_constant(three); }),
              "InvalidParameterError: An instance constant was expected");
}

// A node whose kind lies outside the family is refused by its number.
TEST(LtlPrinterTest, RefusesUnknownKinds) {
    NodeManager nm;
    // The cast gives the payload a kind that matches no operator, so the printer has to fall
    // through to its error instead of writing some partial text.
    LtlExpressionPayload unknown(static_cast<LtlOperatorKind>(25));
    Node* n = nm.make_node(&unknown);
    EXPECT_EQ(error_text([&] { smv(n); }), "InternalError: Unknown Node type Encountered in Expression Printing");
}

}  // namespace
}  // namespace velko::ltl
