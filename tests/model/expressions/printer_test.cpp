/*
 * Pins down the text that expression nodes are written as, in the plain form and in the form meant
 * for the ANML reader. The fixture keeps one environment with a few named objects; the tests
 * combine these into nodes through the expression factory and compare what is written with the
 * expected text. Nodes that cannot be printed and nesting beyond the depth limit must raise
 * InternalError, and for the former the text already sent to the stream is checked too.
 */
#include "model/expressions/printer.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/error.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/node_manager.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/types.h"
#include "model/user_type.h"
#include "test_text.h"

namespace velko::model {
namespace {

using velko::test_support::text;

// Members are initialised in declaration order and the later ones depend on it: ef refers into
// env, fluent() reads env and boolean, the parameters and the instance need t_type, and gref and
// iref need g and i. Moving a member above what it uses would read an object not yet constructed.
class PrinterTest : public ::testing::Test {
protected:
    std::shared_ptr<FluentImpl> fluent(const std::string& name) {
        return std::make_shared<FluentImpl>(*env.get_model_factory(), name, boolean, std::vector<std::string>{});
    }
    Node* integer_(long v) { return ef.make_integer_constant(integer(v)); }

    Environment env;
    ExpressionFactory& ef = env.get_expression_factory();
    std::shared_ptr<TypeBase> boolean = std::make_shared<BooleanTypeBase>();
    std::shared_ptr<UserTypeImpl> t_type = std::make_shared<UserTypeImpl>(env, "T", false);
    // This pointer is what keeps f alive. DestroyedObjectFails resets it and expects references to
    // f to stop printing, so a second holder in the fixture would break that test.
    std::shared_ptr<FluentImpl> f = fluent("f");
    std::shared_ptr<FluentImpl> g = fluent("g");
    std::shared_ptr<FluentImpl> h = fluent("h");
    std::shared_ptr<ConstantImpl> c =
        std::make_shared<ConstantImpl>(*env.get_model_factory(), "c", boolean, std::vector<std::string>{});
    std::shared_ptr<ParameterImpl> p = std::make_shared<ParameterImpl>("p", t_type);
    std::shared_ptr<ParameterImpl> q = std::make_shared<ParameterImpl>("q", t_type);
    std::shared_ptr<InstanceImpl> i = std::make_shared<InstanceImpl>(*env.get_model_factory(), "i", t_type);
    std::shared_ptr<ActionImpl> act = std::make_shared<ActionImpl>(env, "act", std::vector<std::string>{}, false);
    Node* gref = ef.make_fluent_reference(g, {});
    Node* iref = ef.make_instance_reference(i);
    Node* one = integer_(1);
    Node* two = integer_(2);
    Node* start = ef.make_start_anchor();
    Node* end = ef.make_end_anchor();
};

// Nodes print as built, with nothing folded: a conjunction of no operands gives (), a single
// operand keeps its parentheses. Equivalence and equality share the text ==, so text alone does
// not tell these two kinds apart.
TEST_F(PrinterTest, EveryKindHasItsText) {
    Node* fa = ef.make_fluent_reference(f, {iref});
    Node* href = ef.make_fluent_reference(h, {});
    // The word all replaces the bounds when an interval runs from start to end, and the brackets
    // still tell which ends are closed; the reversed interval is spelled out as [end, start]. A
    // rational with a whole value gets .0, so 3 prints as 3.0 when rational and as 3 when integer.
    const std::vector<std::pair<Node*, std::string>> cases = {
        {ef.make_and(fa, ef.make_not(gref)), "(f(i) and (not g))"},
        {ef.make_and(std::vector<Node*>{}), "()"},
        {ef.make_and(std::vector<Node*>{gref}), "(g)"},
        {ef.make_or(std::vector<Node*>{gref, href, fa}), "(g or h or f(i))"},
        {ef.make_imply(gref, href), "(g implies h)"},
        {ef.make_iff(gref, href), "(g == h)"},
        {ef.make_equals(gref, href), "(g == h)"},
        {ef.make_lt(one, two), "(1 < 2)"},
        {ef.make_le(one, two), "(1 <= 2)"},
        {ef.make_gt(one, two), "(1 > 2)"},
        {ef.make_ge(one, two), "(1 >= 2)"},
        {ef.make_times(std::vector<Node*>{one, two, one}), "(1 * 2 * 1)"},
        {ef.make_unary_minus(gref), "(g * -1)"},
        {ef.make_plus(one, two), "(1 + 2)"},
        {ef.make_div(one, two), "(1 / 2)"},
        {ef.make_minus(one, two), "(1 - 2)"},
        {ef.make_sqrt(two, integer_(3)), "(sqrt(2, 3))"},
        {ef.make_assign(href, integer_(5)), "(h := 5)"},
        {ef.make_increase(href, one), "(h :+= 1)"},
        {ef.make_decrease(href, one), "(h :-= 1)"},
        {ef.make_in_assign(ef.make_duration_anchor(), ef.make_closed_interval(one, two)), "(duration :in [1, 2])"},
        {ef.make_closed_interval(start, end), "[all]"},
        {ef.make_right_open_interval(start, end), "[all)"},
        {ef.make_left_open_interval(start, end), "(all]"},
        {ef.make_open_interval(start, end), "(all)"},
        {ef.make_closed_interval(end, start), "[end, start]"},
        {ef.make_open_interval(one, two), "(1, 2)"},
        {ef.make_point_interval(start), "[start]"},
        {ef.make_point_interval(end), "[end]"},
        {ef.make_temporal_expression(ef.make_point_interval(start), ef.make_assign(href, integer_(5))),
         "[start] (h := 5)"},
        {ef.make_duration_anchor(), "duration"},
        {ef.make_time_anchor(), "#t"},
        {ef.make_scoping(iref, gref), "i.g"},
        {ef.make_boolean_constant(true), "true"},
        {ef.make_boolean_constant(false), "false"},
        {ef.make_rational_constant(3), "3.0"},
        {ef.make_rational_constant(rational(1, 2)), "1/2"},
        {ef.make_rational_constant(-3), "-3.0"},
        {ef.make_rational_constant(rational(-1, 2)), "-1/2"},
        {integer_(-3), "-3"},
        {ef.make_unresolved_symbol("x", {iref, gref}), "unresolved<x>(i, g)"},
        {ef.make_unresolved_symbol("x", {}), "unresolved<x>"},
        {ef.make_constant_reference(c, {one}), "c(1)"},
        {ef.make_fluent_reference(f, {one, iref}), "f(1, i)"},
        {ef.make_parameter_reference(p), "p"},
        {ef.make_label_reference("l"), "start(l)"},
        {ef.make_action_status_is(i, act, "running"), "i.act.action_status_is(running)"},
        {ef.make_action_status_is(act, "running"), "act.action_status_is(running)"},
        {ef.make_contains(gref, nullptr, ""), "g contains"},
        {ef.make_contains(gref, one, "l"), "g contains [1] l:"},
        {ef.make_contains(ef.make_closed_interval(one, two), nullptr, "l"), "[1, 2] contains l:"},
        {ef.make_in(iref, gref), "(i in g)"},
        {ef.make_subset(gref, href), "(g subset h)"},
        {ef.make_union(gref, href), "(g union h)"},
        {ef.make_intersection(gref, href), "(g intersection h)"},
        {ef.make_difference(gref, href), "(g \\ h)"},
        {ef.make_set_constant({}), "{}"},
        {ef.make_set_constant({iref, one}), "{i, 1}"},
        {ef.make_forall({p}, {gref, ef.make_not(gref)}), "forall (T p ) {g;(not g);}"},
        {ef.make_forall({p, q}, {}), "forall (T p, T q ) {}"},
        // A shared subexpression is written at each occurrence.
        {ef.make_and(gref, gref), "(g and g)"},
    };
    for (const auto& [node, expected] : cases) EXPECT_EQ(text(node), expected);
}

// The text the ANML reader reads back: fractions it would read as integer
// quotients, and whole-action intervals half closed, are written otherwise;
// everything else as in the one text form.
TEST_F(PrinterTest, AnmlFormReadsBackAsTheSameValue) {
    // Makes a rational constant even for a whole value, which is why fraction(7, 1) is expected as
    // 7.0 and not 7.
    auto fraction = [&](long n, long d) { return ef.make_rational_constant(rational(integer(n), integer(d))); };
    auto anml = [](Node* n) {
        std::ostringstream os;
        os << print_anml_expression{n};
        return os.str();
    };
    Node* start = ef.make_start_anchor();
    Node* end = ef.make_end_anchor();
    Node* p = ef.make_fluent_reference(f, {});
    // A fraction becomes a decimal when that decimal ends, which needs a reduced denominator with
    // no prime factors besides 2 and 5: 1/20 gives 0.05. Since 15 = 3 * 5 contains a 3, -2/15 is
    // written as a quotient of two real literals, with the sign on the first.
    const struct {
        Node* node;
        const char* anml;
    } cases[] = {
        {fraction(5, 2), "2.5"},
        {fraction(-1, 8), "-0.125"},
        {fraction(1, 20), "0.05"},
        {fraction(7, 1), "7.0"},
        {fraction(1, 3), "(1.0 / 3.0)"},
        {fraction(-2, 15), "(-2.0 / 15.0)"},
        {integer_(-4), "-4"},
        {ef.make_temporal_expression(ef.make_right_open_interval(start, end), p), "[start, end) f"},
        {ef.make_temporal_expression(ef.make_left_open_interval(start, end), p), "(start, end] f"},
        {ef.make_temporal_expression(ef.make_closed_interval(start, end), p), "[all] f"},
        {ef.make_temporal_expression(ef.make_open_interval(start, end), p), "(all) f"},
        {ef.make_assign(p, ef.make_plus(start, fraction(3, 4))), "(f := (start + 0.75))"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(anml(c.node), c.anml) << text(c.node);
    }
    EXPECT_EQ(text(fraction(5, 2)), "5/2");
    EXPECT_EQ(text(ef.make_right_open_interval(start, end)), "[all)");
}

TEST_F(PrinterTest, DestroyedObjectFails) {
    Node* fa = ef.make_fluent_reference(f, {iref});
    Node* expr = ef.make_and(gref, fa);
    // The nodes have to be built before this line, because making the reference needs the living
    // fluent. Afterwards the printer can still walk expr but no longer reach the fluent it names.
    f.reset();
    std::ostringstream os;
    try {
        os << print_expression{expr};
        ADD_FAILURE();
    } catch (const InternalError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "InternalError: The fluent 'f' that the expression names no longer exists: everything that held it was released");
    }
    // Operands are written left to right, so g and the joining word were out before the printer
    // came to f.
    EXPECT_EQ(os.str(), "(g and ");  // what was written stays written
}

// Works on a NodeManager directly, so that a payload of an unknown kind can be put into a node
// without going through the expression factory.
TEST(PrinterKindTest, UnknownKindFails) {
    NodeManager nm;
    ExpressionPayload bad(static_cast<ExpressionOperatorKind>(NUM_EXPRESSION_KINDS));
    ExpressionPayload negation(ExpressionOperatorKind::NOT);
    // The bad node sits under a negation so that the failure comes from a child, after the parent
    // has begun its own text.
    Node* n = nm.make_node(&negation, nm.make_node(&bad));
    std::ostringstream os;
    try {
        os << print_expression{n};
        ADD_FAILURE();
    } catch (const InternalError& e) {
        EXPECT_EQ(std::string(e.what()), "InternalError: Unknown Node type Encountered in Expression Printing");
    }
    EXPECT_EQ(os.str(), "(not ");
}

TEST_F(PrinterTest, DepthIsBounded) {
    Node* n = gref;  // depth 1
    // Starting at depth 1, MAX_PRINT_DEPTH - 1 negations reach exactly the permitted depth. This
    // relies on the factory keeping double negations; if it cancelled pairs, the nesting would not
    // grow.
    for (std::size_t k = 1; k < MAX_PRINT_DEPTH; ++k) n = ef.make_not(n);
    const std::string deepest = text(n);
    // Each negation adds the six characters of "(not )" and the innermost g adds one. With a limit
    // of 3 the text would be (not (not g)), which is 2 * 6 + 1 = 13 characters.
    EXPECT_EQ(deepest.size(), (MAX_PRINT_DEPTH - 1) * std::string("(not )").size() + 1);
    // One level more is refused instead of exhausting the stack; far deeper
    // input fails the same way.
    n = ef.make_not(n);
    EXPECT_THROW(text(n), InternalError);
    for (int k = 0; k < 100000; ++k) n = ef.make_not(n);
    EXPECT_THROW(text(n), InternalError);
}

}  // namespace
}  // namespace velko::model
