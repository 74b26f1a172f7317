/*
 * Checks that the factory interns expressions: asking twice for the same construct with the same
 * operands must return the same pointer, so the tests compare nodes with plain equality. The
 * fixture builds one environment with sample model objects and operand nodes, and the tests then
 * move from makers to the predicates that classify nodes and the readers that get stored values
 * back out. Nodes refer to model objects without keeping them alive, so a test must hold the
 * owning pointer as long as it wants to read the object back. Two kinds of refusal are pinned down
 * to the exact message: internal errors for unusable operands or released objects, and parameter
 * errors for reading the wrong kind of node.
 */
#include "model/expressions/expression_factory.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/types.h"
#include "model/user_type.h"

namespace velko::model {
namespace {

using K = ExpressionOperatorKind;

// GoogleTest builds a new fixture for each test, so interned nodes, and the ids one test relies
// on, do not carry over between tests. The members initialise in declaration order and depend on
// it: the environment comes first because the factory reference and the model objects are taken
// from it, and the operand nodes come last because they need the factory and the fluent.
class ExpressionFactoryTest : public ::testing::Test {
protected:
    // Makes a new object on each call, even for a name used before, which lets the identity tests
    // have two fluents called "f". The caller must keep the returned pointer, since a node made
    // from it does not own the fluent.
    std::shared_ptr<FluentImpl> fluent(const std::string& name) {
        return std::make_shared<FluentImpl>(*env.get_model_factory(), name, boolean, std::vector<std::string>{});
    }
    // The counterpart of fluent() for constants, with the same ownership rule: dropping the
    // returned pointer leaves nodes that refer to it unreadable.
    std::shared_ptr<ConstantImpl> constant(const std::string& name) {
        return std::make_shared<ConstantImpl>(*env.get_model_factory(), name, boolean, std::vector<std::string>{});
    }

    // Declared first so that it is destroyed last, after the model objects below that were built
    // with it.
    Environment env;
    ExpressionFactory& ef = env.get_expression_factory();
    // Must stay above f and c, because fluent() and constant() read this member while those two
    // are being initialised.
    std::shared_ptr<TypeBase> boolean = std::make_shared<BooleanTypeBase>();
    std::shared_ptr<UserTypeImpl> truck = std::make_shared<UserTypeImpl>(env, "Truck", false);
    std::shared_ptr<FluentImpl> f = fluent("f");
    std::shared_ptr<ConstantImpl> c = constant("c");
    std::shared_ptr<ParameterImpl> p = std::make_shared<ParameterImpl>("p", truck);
    std::shared_ptr<InstanceImpl> i = std::make_shared<InstanceImpl>(*env.get_model_factory(), "i", truck);
    std::shared_ptr<ActionImpl> act = std::make_shared<ActionImpl>(env, "act", std::vector<std::string>{}, false);
    // These four nodes already occupy ids when a test body starts, so id checks have to be
    // relative to a node made in the test and not absolute.
    Node* a = ef.make_fluent_reference(f, {});
    Node* b = ef.make_boolean_constant(true);
    Node* one = ef.make_integer_constant(1);
    Node* two = ef.make_integer_constant(2);
};

// Every maker, run twice: it interns (same node), labels the node with the
// kind number of its construct, and exactly the one is_* test of that kind
// answers true.
TEST_F(ExpressionFactoryTest, EveryMakerInternsWithItsKind) {
    using Test = bool (ExpressionFactory::*)(Node*) const;
    // Pairs a kind with the one predicate that should accept it. INTERVAL, TRUE and FALSE have no
    // row here, so nodes of those kinds must get false from every predicate in the table; the two
    // boolean kinds are covered by is_boolean_constant in the loop below.
    const std::vector<std::pair<K, Test>> tests = {
        {K::AND, &ExpressionFactory::is_and},
        {K::OR, &ExpressionFactory::is_or},
        {K::NOT, &ExpressionFactory::is_not},
        {K::IMPLY, &ExpressionFactory::is_imply},
        {K::EQUALS, &ExpressionFactory::is_equals},
        {K::IFF, &ExpressionFactory::is_iff},
        {K::LT, &ExpressionFactory::is_lt},
        {K::LE, &ExpressionFactory::is_le},
        {K::GT, &ExpressionFactory::is_gt},
        {K::GE, &ExpressionFactory::is_ge},
        {K::TIMES, &ExpressionFactory::is_times},
        {K::PLUS, &ExpressionFactory::is_plus},
        {K::DIV, &ExpressionFactory::is_div},
        {K::MINUS, &ExpressionFactory::is_minus},
        {K::SQRT, &ExpressionFactory::is_sqrt},
        {K::ASSIGN, &ExpressionFactory::is_assign},
        {K::INCREASE, &ExpressionFactory::is_increase},
        {K::DECREASE, &ExpressionFactory::is_decrease},
        {K::IN_ASSIGN, &ExpressionFactory::is_in_assign},
        {K::TEMPORAL_EXPRESSION, &ExpressionFactory::is_temporal_expression},
        {K::START, &ExpressionFactory::is_start_anchor},
        {K::END, &ExpressionFactory::is_end_anchor},
        {K::DURATION, &ExpressionFactory::is_duration_anchor},
        {K::TIME, &ExpressionFactory::is_time_anchor},
        {K::DOT, &ExpressionFactory::is_scoping},
        {K::RATIONAL_CONSTANT, &ExpressionFactory::is_rational_constant},
        {K::INTEGER_CONSTANT, &ExpressionFactory::is_integer_constant},
        {K::UNRESOLVED_SYMBOL, &ExpressionFactory::is_unresolved_symbol},
        {K::FLUENT_REFERENCE, &ExpressionFactory::is_fluent_reference},
        {K::CONSTANT_REFERENCE, &ExpressionFactory::is_constant_reference},
        {K::PARAMETER_REFERENCE, &ExpressionFactory::is_parameter_reference},
        {K::INSTANCE_REFERENCE, &ExpressionFactory::is_instance_reference},
        {K::LABEL_REFERENCE, &ExpressionFactory::is_label_reference},
        {K::ACTION_STATUS_IS, &ExpressionFactory::is_action_status_is},
        {K::CONTAINS, &ExpressionFactory::is_contains},
        {K::IN, &ExpressionFactory::is_in},
        {K::SUBSET, &ExpressionFactory::is_subset},
        {K::UNION, &ExpressionFactory::is_union},
        {K::INTERSECTION, &ExpressionFactory::is_intersection},
        {K::DIFFERENCE, &ExpressionFactory::is_difference},
        {K::SET_CONSTANT, &ExpressionFactory::is_set_constant},
        {K::FORALL, &ExpressionFactory::is_forall},
    };
    // Built ahead of the table because make_in_assign accepts only a duration anchor on the left
    // and a closed interval on the right; the arbitrary operands used in other rows would make it
    // throw.
    Node* d = ef.make_duration_anchor();
    Node* window = ef.make_closed_interval(one, two);
    // The rows hold callables and not finished nodes, so that the loop can run each maker twice
    // and compare the results. Operands are picked for convenience: make_scoping, for instance,
    // gets a fluent reference and a boolean, so these rows say nothing about type checking. The
    // list forms include zero, one and three children to show that the kind does not depend on the
    // count.
    const std::vector<std::tuple<const char*, K, std::function<Node*()>>> makers = {
        {"and", K::AND, [&] { return ef.make_and(a, b); }},
        {"and list", K::AND, [&] { return ef.make_and(std::vector<Node*>{a, b, a}); }},
        {"or", K::OR, [&] { return ef.make_or(a, b); }},
        {"or list", K::OR, [&] { return ef.make_or(std::vector<Node*>{}); }},
        {"not", K::NOT, [&] { return ef.make_not(a); }},
        {"imply", K::IMPLY, [&] { return ef.make_imply(a, b); }},
        {"equals", K::EQUALS, [&] { return ef.make_equals(a, b); }},
        {"iff", K::IFF, [&] { return ef.make_iff(a, b); }},
        {"lt", K::LT, [&] { return ef.make_lt(one, two); }},
        {"le", K::LE, [&] { return ef.make_le(one, two); }},
        {"gt", K::GT, [&] { return ef.make_gt(one, two); }},
        {"ge", K::GE, [&] { return ef.make_ge(one, two); }},
        {"times", K::TIMES, [&] { return ef.make_times(one, two); }},
        {"times list", K::TIMES, [&] { return ef.make_times(std::vector<Node*>{one}); }},
        {"plus", K::PLUS, [&] { return ef.make_plus(one, two); }},
        {"plus list", K::PLUS, [&] { return ef.make_plus(std::vector<Node*>{one, two, one}); }},
        {"div", K::DIV, [&] { return ef.make_div(one, two); }},
        {"minus", K::MINUS, [&] { return ef.make_minus(one, two); }},
        {"sqrt", K::SQRT, [&] { return ef.make_sqrt(two, one); }},
        {"assign", K::ASSIGN, [&] { return ef.make_assign(a, b); }},
        {"increase", K::INCREASE, [&] { return ef.make_increase(a, one); }},
        {"decrease", K::DECREASE, [&] { return ef.make_decrease(a, one); }},
        {"in assign", K::IN_ASSIGN, [&] { return ef.make_in_assign(d, window); }},
        {"interval", K::INTERVAL, [&] { return ef.make_open_interval(one, two); }},
        {"temporal", K::TEMPORAL_EXPRESSION, [&] { return ef.make_temporal_expression(window, a); }},
        {"start", K::START, [&] { return ef.make_start_anchor(); }},
        {"end", K::END, [&] { return ef.make_end_anchor(); }},
        {"duration", K::DURATION, [&] { return ef.make_duration_anchor(); }},
        {"time", K::TIME, [&] { return ef.make_time_anchor(); }},
        {"dot", K::DOT, [&] { return ef.make_scoping(a, b); }},
        {"true", K::TRUE, [&] { return ef.make_boolean_constant(true); }},
        {"false", K::FALSE, [&] { return ef.make_boolean_constant(false); }},
        {"rational", K::RATIONAL_CONSTANT, [&] { return ef.make_rational_constant(rational(1, 3)); }},
        {"integer", K::INTEGER_CONSTANT, [&] { return ef.make_integer_constant(integer(-7)); }},
        {"unresolved", K::UNRESOLVED_SYMBOL, [&] { return ef.make_unresolved_symbol("x", {one}); }},
        {"fluent", K::FLUENT_REFERENCE, [&] { return ef.make_fluent_reference(f, {one, two}); }},
        {"constant", K::CONSTANT_REFERENCE, [&] { return ef.make_constant_reference(c, {}); }},
        {"parameter", K::PARAMETER_REFERENCE, [&] { return ef.make_parameter_reference(p); }},
        {"instance", K::INSTANCE_REFERENCE, [&] { return ef.make_instance_reference(i); }},
        {"label", K::LABEL_REFERENCE, [&] { return ef.make_label_reference("l"); }},
        {"status", K::ACTION_STATUS_IS, [&] { return ef.make_action_status_is(i, act, "running"); }},
        {"status no instance", K::ACTION_STATUS_IS, [&] { return ef.make_action_status_is(act, "running"); }},
        {"contains", K::CONTAINS, [&] { return ef.make_contains(window, one, "l"); }},
        {"in", K::IN, [&] { return ef.make_in(a, b); }},
        {"subset", K::SUBSET, [&] { return ef.make_subset(a, b); }},
        {"union", K::UNION, [&] { return ef.make_union(a, b); }},
        {"intersection", K::INTERSECTION, [&] { return ef.make_intersection(a, b); }},
        {"difference", K::DIFFERENCE, [&] { return ef.make_difference(a, b); }},
        {"set", K::SET_CONSTANT, [&] { return ef.make_set_constant({one, two}); }},
        {"forall", K::FORALL, [&] { return ef.make_forall({p}, {a, b}); }},
    };
    for (const auto& [name, kind, make] : makers) {
        Node* n = make();
        // The second run builds its argument lists afresh, so equality here shows that lookup goes
        // by content and not by the address of the vector or string passed in.
        EXPECT_EQ(make(), n) << name;
        EXPECT_EQ(ExpressionFactory::kind(n), kind) << name;
        // For the "and list" row, is_and must be true and each other predicate in the table false.
        // A predicate that is too broad therefore fails on some other row, with that row's name in
        // the output.
        for (const auto& [test_kind, test] : tests) EXPECT_EQ((ef.*test)(n), test_kind == kind) << name;
        const bool boolean_constant = kind == K::TRUE || kind == K::FALSE;
        EXPECT_EQ(ef.is_boolean_constant(n), boolean_constant) << name;
        // is_constant means a literal value: boolean, rational, integer or set. A reference to a
        // declared constant, the "constant" row, must answer false even though its kind is
        // CONSTANT_REFERENCE.
        EXPECT_EQ(ef.is_constant(n), boolean_constant || kind == K::RATIONAL_CONSTANT ||
                                         kind == K::INTEGER_CONSTANT || kind == K::SET_CONSTANT)
            << name;
    }
    // The two status nodes differ only by the absent instance.
    EXPECT_NE(ef.make_action_status_is(i, act, "running"), ef.make_action_status_is(act, "running"));
    // The status text is part of the node's identity, so "running" and "done" for the same action
    // give two nodes.
    EXPECT_NE(ef.make_action_status_is(act, "running"), ef.make_action_status_is(act, "done"));
}

// The two-argument makers are shorthand for the list form, and both must end at the same node.
// Code that mixes the forms can then still compare by pointer.
TEST_F(ExpressionFactoryTest, ListMakersTakeChildrenAsGiven) {
    EXPECT_EQ(ef.make_and(a, b), ef.make_and(std::vector<Node*>{a, b}));
    EXPECT_EQ(ef.make_or(a, b), ef.make_or(std::vector<Node*>{a, b}));
    EXPECT_EQ(ef.make_times(a, b), ef.make_times(std::vector<Node*>{a, b}));
    EXPECT_EQ(ef.make_plus(a, b), ef.make_plus(std::vector<Node*>{a, b}));
    // Operand order is kept, so (a and b) and (b and a) are different nodes although they are
    // logically equal. Callers that want commutative equality have to order the operands
    // themselves.
    EXPECT_NE(ef.make_and(a, b), ef.make_and(b, a));
    EXPECT_NE(ef.make_and(a, b), ef.make_or(a, b));

    // An empty conjunction stays an AND node with no children and is not replaced by the constant
    // true.
    Node* empty = ef.make_and(std::vector<Node*>{});
    EXPECT_TRUE(ef.is_and(empty));
    EXPECT_EQ(empty->num_children, 0u);
    // A one-element list is not unwrapped either: the result is an OR node around a, with a as its
    // only child.
    Node* single = ef.make_or(std::vector<Node*>{a});
    EXPECT_NE(single, a);
    ASSERT_EQ(single->num_children, 1u);
    EXPECT_EQ(single->child(0), a);
    // No flattening or de-duplication.
    Node* nested = ef.make_and(std::vector<Node*>{a, ef.make_and(a, b), a});
    // The list is a, (a and b), a. Flattening would give four children and removing duplicates
    // would give two, so three shows that neither happened; the next check finds the inner
    // conjunction still at index 1.
    EXPECT_EQ(nested->num_children, 3u);
    EXPECT_TRUE(ef.is_and(nested->child(1)));
}

// Covers literals: the value decides identity, the numeric kind keeps equal values apart, and the
// readers return what went in.
TEST_F(ExpressionFactoryTest, ConstantsAreInternedByValue) {
    Node* three = ef.make_integer_constant(3);
    // One value comes from an int and the other is parsed from text, so interning has to compare
    // the numbers and not how they were constructed.
    EXPECT_EQ(ef.make_integer_constant(integer(std::string("3"))), three);
    // The rational 3 and the integer 3 are equal in value but are separate nodes with separate
    // kinds. A pointer comparison between the two is false, and the integer reader refuses the
    // rational one.
    Node* three_r = ef.make_rational_constant(3);
    EXPECT_NE(three_r, three);
    EXPECT_TRUE(ef.is_rational_constant(three_r));
    // Both fractions reduce to 1/2 and so share one node. The reader check below likewise gets 1/2
    // back after 2/4 was stored.
    EXPECT_EQ(ef.make_rational_constant(rational(2, 4)), ef.make_rational_constant(rational(1, 2)));
    EXPECT_EQ(ef.get_integer_constant(three), integer(3));
    EXPECT_EQ(ef.get_rational_constant(ef.make_rational_constant(rational(2, 4))), rational(1, 2));
    EXPECT_TRUE(ef.get_boolean_constant(ef.make_boolean_constant(true)));
    EXPECT_FALSE(ef.get_boolean_constant(ef.make_boolean_constant(false)));

    Node* x = ef.make_parameter_reference(p);
    Node* neg = ef.make_unary_minus(x);
    // There is no negation kind for numbers: -x is stored as x times the integer -1, in that
    // order. As order matters, a product written as -1 times x would be another node.
    EXPECT_EQ(neg, ef.make_times(x, ef.make_integer_constant(-1)));
    EXPECT_TRUE(ef.is_times(neg));
}

// is_zero looks only at a numeric literal's own value. It can be asked of a node of another kind,
// which simply gives false instead of an error.
TEST_F(ExpressionFactoryTest, IsZero) {
    // 0/5 counts because its value is 0, while 1/1000 does not, so there is no rounding. The
    // boolean false is not a zero, and 0 times 1 is not either, because the product is not
    // evaluated.
    const std::vector<std::pair<Node*, bool>> cases = {
        {ef.make_integer_constant(0), true},
        {ef.make_rational_constant(0), true},
        {ef.make_rational_constant(rational(0, 5)), true},
        {ef.make_integer_constant(1), false},
        {ef.make_rational_constant(rational(1, 1000)), false},
        {ef.make_boolean_constant(false), false},
        {a, false},
        {ef.make_times(ef.make_integer_constant(0), one), false},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) EXPECT_EQ(ef.is_zero(cases[k].first), cases[k].second) << k;
}

// Every row states the answer to each of the five interval predicates, so overlaps between them
// are fixed as well as the plain cases.
TEST_F(ExpressionFactoryTest, IntervalKinds) {
    struct Case {
        Node* node;
        // These follow the order of the values in the rows: the first row, false, true, false,
        // false, true, reads as closed and point.
        bool open, closed, left_open, right_open, point;
    };
    Node* t = ef.make_start_anchor();
    // A point interval is also closed, but the reverse does not hold: a closed interval whose two
    // ends are the same node t is still not a point. Being a point depends on how the interval was
    // made, not on comparing its ends. The last row is a conjunction and shows that the predicates
    // accept non-intervals and answer false.
    const std::vector<Case> cases = {
        {ef.make_point_interval(t), false, true, false, false, true},
        {ef.make_closed_interval(t, t), false, true, false, false, false},
        {ef.make_open_interval(one, two), true, false, false, false, false},
        {ef.make_left_open_interval(one, two), false, false, true, false, false},
        {ef.make_right_open_interval(one, two), false, false, false, true, false},
        {ef.make_and(one, two), false, false, false, false, false},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        EXPECT_EQ(ef.is_open_interval(c.node), c.open) << k;
        EXPECT_EQ(ef.is_closed_interval(c.node), c.closed) << k;
        EXPECT_EQ(ef.is_left_open_interval(c.node), c.left_open) << k;
        EXPECT_EQ(ef.is_right_open_interval(c.node), c.right_open) << k;
        EXPECT_EQ(ef.is_point_interval(c.node), c.point) << k;
    }
    // Four distinct payloads: same ends, four different nodes.
    const std::vector<Node*> same_ends = {ef.make_open_interval(one, two), ef.make_closed_interval(one, two),
                                          ef.make_left_open_interval(one, two), ef.make_right_open_interval(one, two)};
    // The set drops repeated pointers, so a size below 4 would mean that two interval kinds had
    // been merged into one node.
    EXPECT_EQ(NodeSet(same_ends.begin(), same_ends.end()).size(), 4u);
}

// An assignment to a duration is limited to a duration anchor paired with a closed interval. Both
// the accepted shapes and the refusals are checked here.
TEST_F(ExpressionFactoryTest, InAssignNeedsDurationAndClosedInterval) {
    Node* d = ef.make_duration_anchor();
    Node* t = ef.make_start_anchor();
    Node* point = ef.make_point_interval(one);
    // A point such as [1] passes because it also counts as closed.
    Node* in_assign = ef.make_in_assign(d, point);
    EXPECT_TRUE(ef.is_in_assign(in_assign));
    EXPECT_EQ(in_assign->child(0), d);
    EXPECT_EQ(in_assign->child(1), point);
    EXPECT_NO_THROW(ef.make_in_assign(d, ef.make_closed_interval(one, two)));

    // Each text is the printed form of the second operand, which is what the error message quotes.
    // In the fourth row the interval [1] is acceptable and the start anchor is the problem, yet
    // the message still names [1]. The operands are built here, before the id is sampled below, so
    // that they do not disturb the count.
    const std::vector<std::tuple<Node*, Node*, std::string>> bad = {
        {d, ef.make_left_open_interval(one, two), "(1, 2]"},
        {d, ef.make_right_open_interval(one, two), "[1, 2)"},
        {d, ef.make_open_interval(one, two), "(1, 2)"},
        {t, point, "[1]"},
        {d, one, "1"},
    };
    // The time anchor is first made here, so its id is the latest one handed out. If that is n,
    // the refused calls must leave the counter alone and the new interval [2, 1] after the loop
    // must get n + 1. Creating any other new node in between would break this check.
    const std::uint64_t nodes_before = ef.make_time_anchor()->id;
    for (const auto& [x, y, text] : bad) {
        try {
            ef.make_in_assign(x, y);
            // Reached only when nothing was thrown. It records a failure without leaving the test,
            // so the remaining rows still run.
            ADD_FAILURE() << text;
        } catch (const InternalError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "InternalError: Found an :in assign having non-compatible operands: " + text);
        }
    }
    // A refused request builds nothing.
    EXPECT_EQ(ef.make_closed_interval(two, one)->id, nodes_before + 1);
}

TEST_F(ExpressionFactoryTest, ContainsKeepsItsLabel) {
    Node* window = ef.make_closed_interval(one, two);
    // A null second argument means no duration, and it is left out entirely: the node has one
    // child, not a second null one. The label is not a child either, which is why labelled and
    // unlabelled nodes both have one child and still differ.
    Node* unlabelled = ef.make_contains(window, nullptr, "");
    Node* labelled = ef.make_contains(window, nullptr, "l");
    EXPECT_NE(unlabelled, labelled);
    EXPECT_EQ(unlabelled->num_children, 1u);
    EXPECT_EQ(labelled->num_children, 1u);
    EXPECT_EQ(ef.get_label_from_contains(unlabelled), "");
    EXPECT_EQ(ef.get_label_from_contains(labelled), "l");
    // With a duration given, the child count rises to 2 and the duration sits at index 1. Code
    // that reads child(1) must check the count first.
    Node* with_duration = ef.make_contains(window, one, "l");
    ASSERT_EQ(with_duration->num_children, 2u);
    EXPECT_EQ(with_duration->child(1), one);
    // Label texts of contains nodes and label references are separate tables.
    EXPECT_EQ(ef.get_name_from_label_reference(ef.make_label_reference("l")), "l");
    // Label references are interned by their text, so equal labels give one node.
    EXPECT_EQ(ef.make_label_reference("l"), ef.make_label_reference("l"));
}

TEST_F(ExpressionFactoryTest, ReferencesAreInternedByObjectIdentity) {
    // f2 matches the fixture's fluent in name, type and parameters. Its reference must still be a
    // different node, because identity belongs to the object and not to its description.
    auto f2 = fluent("f");  // same name, another object
    EXPECT_NE(ef.make_fluent_reference(f, {}), ef.make_fluent_reference(f2, {}));
    EXPECT_EQ(ef.make_fluent_reference(f, {one, two}), ef.make_fluent_reference(f, {one, two}));
    EXPECT_NE(ef.make_fluent_reference(f, {one, two}), ef.make_fluent_reference(f, {two, one}));
    // The readers return the shared pointer to the very object passed in, so comparing pointers is
    // enough in this group.
    EXPECT_EQ(ef.get_fluent_from_reference(a), f);
    EXPECT_EQ(ef.get_constant_from_reference(ef.make_constant_reference(c, {})), c);
    EXPECT_EQ(ef.get_parameter_from_reference(ef.make_parameter_reference(p)), p);
    EXPECT_EQ(ef.get_instance_from_reference(ef.make_instance_reference(i)), i);
    EXPECT_EQ(ef.get_name_from_unresolved_symbol(ef.make_unresolved_symbol("x", {})), "x");
    EXPECT_NE(ef.make_unresolved_symbol("x", {}), ef.make_unresolved_symbol("y", {}));

    auto q = std::make_shared<ParameterImpl>("q", truck);
    // The bound parameters are part of a quantifier's identity, even though the body a mentions
    // neither p nor q. Their order counts too: quantifying over (p, q) and over (q, p) gives two
    // nodes.
    Node* all_p = ef.make_forall({p}, {a});
    EXPECT_NE(all_p, ef.make_forall({q}, {a}));
    EXPECT_NE(ef.make_forall({p, q}, {a}), ef.make_forall({q, p}, {a}));
    EXPECT_EQ(ef.get_parameters_from_forall(all_p), std::vector<std::shared_ptr<ParameterImpl>>{p});

    Node* with_instance = ef.make_action_status_is(i, act, "running");
    EXPECT_EQ(ef.get_instance_from_action_status_is(with_instance), i);
    EXPECT_EQ(ef.get_action_from_action_status_is(with_instance), act);
    EXPECT_EQ(ef.get_status_from_action_status_is(with_instance), "running");
    // A status without an instance reads back as null, not as an error. Callers need to test for
    // null before using the instance.
    EXPECT_EQ(ef.get_instance_from_action_status_is(ef.make_action_status_is(act, "s")), nullptr);
}

TEST_F(ExpressionFactoryTest, ReferenceToDestroyedObjectFailsToLock) {
    // These locals are the only owners of their objects, which is what lets the resets below
    // really destroy them. Sharing one with the fixture or a container would keep it alive and the
    // reads would succeed.
    auto g = fluent("g");
    auto k = constant("k");
    auto r = std::make_shared<ParameterImpl>("r", truck);
    auto j = std::make_shared<InstanceImpl>(*env.get_model_factory(), "j", truck);
    Node* g_ref = ef.make_fluent_reference(g, {one});
    Node* k_ref = ef.make_constant_reference(k, {});
    Node* r_ref = ef.make_parameter_reference(r);
    Node* j_ref = ef.make_instance_reference(j);
    // Uses the same object j as the instance reference, so two different readers are checked
    // against one released instance.
    Node* status = ef.make_action_status_is(j, act, "s");
    // The nodes stay valid after this, as the node store owns them. Only fetching the model object
    // fails, and the error can still give its name, so the name must be reachable without the
    // object.
    g.reset();
    k.reset();
    r.reset();
    j.reset();
    // Each names what is gone.
    const std::vector<std::pair<std::function<void()>, std::string>> reads = {
        {[&] { ef.get_fluent_from_reference(g_ref); }, "fluent 'g'"},
        {[&] { ef.get_constant_from_reference(k_ref); }, "constant 'k'"},
        {[&] { ef.get_parameter_from_reference(r_ref); }, "parameter 'r'"},
        {[&] { ef.get_instance_from_reference(j_ref); }, "object 'j'"},
        {[&] { ef.get_instance_from_action_status_is(status); }, "object 'j'"},
    };
    // Each read must throw, and the message has a fixed frame around the noun and name from the
    // table, such as fluent 'g'. Instances are called "object" there, for both readers that return
    // one.
    for (std::size_t n = 0; n < reads.size(); ++n) {
        try {
            reads[n].first();
            ADD_FAILURE() << n;
        } catch (const InternalError& e) {
            EXPECT_EQ(std::string(e.what()), "InternalError: The " + reads[n].second +
                                                 " that the expression names no longer exists: everything that "
                                                 "held it was released")
                << n;
        }
    }
    // A new fluent, even at the same address, never gets the dead one's node.
    auto g2 = fluent("g");
    // If lookup went by raw address alone, memory reused for g2 could match the expired entry and
    // return g_ref. Reading the fluent from that node would then throw, whereas the last check
    // expects g2 itself.
    EXPECT_NE(ef.make_fluent_reference(g2, {one}), g_ref);
    EXPECT_EQ(ef.get_fluent_from_reference(ef.make_fluent_reference(g2, {one})), g2);
}

// Asking a reader for the wrong kind is a caller's mistake and raises InvalidParameterError,
// unlike the InternalError used for released objects. A wrong kind is never answered with a
// default or null value.
TEST_F(ExpressionFactoryTest, ReadersRefuseOtherKinds) {
    Node* three = ef.make_integer_constant(3);
    // The first two rows show that readers do not convert between numeric kinds, even for the
    // whole number 3. Only the rational reader adds the offending expression to its message. The
    // three status readers share one text.
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[&] { ef.get_integer_constant(ef.make_rational_constant(3)); }, "An integer constant was expected"},
        {[&] { ef.get_rational_constant(three); }, "A rational constant was expected, got 3"},
        {[&] { ef.get_boolean_constant(three); }, "A boolean constant was expected"},
        {[&] { ef.get_fluent_from_reference(three); }, "A fluent reference was expected"},
        {[&] { ef.get_constant_from_reference(a); }, "A constant reference was expected"},
        {[&] { ef.get_parameter_from_reference(a); }, "A parameter reference was expected"},
        {[&] { ef.get_instance_from_reference(a); }, "An instance reference was expected"},
        {[&] { ef.get_name_from_unresolved_symbol(a); }, "An unresolved symbol was expected"},
        {[&] { ef.get_name_from_label_reference(a); }, "A label reference node was expected"},
        {[&] { ef.get_label_from_contains(ef.make_label_reference("l")); }, "A contains node was expected"},
        {[&] { ef.get_parameters_from_forall(a); }, "A 'forall' node was expected"},
        {[&] { ef.get_instance_from_action_status_is(a); }, "An 'action status is' node was expected"},
        {[&] { ef.get_action_from_action_status_is(a); }, "An 'action status is' node was expected"},
        {[&] { ef.get_status_from_action_status_is(a); }, "An 'action status is' node was expected"},
    };
    // The message is compared as a whole, including the error class name in front, so rewording a
    // message means changing this table too.
    for (const auto& [read, message] : cases) {
        try {
            read();
            ADD_FAILURE() << message;
        } catch (const InvalidParameterError& e) {
            EXPECT_EQ(std::string(e.what()), "InvalidParameterError: " + message);
        }
    }
}

}  // namespace
}  // namespace velko::model
