/*
 * Builds expression nodes with an environment's factory, types them with a checker and compares
 * the outcome as text. The fixture turns both outcomes into one string, the reference name of the
 * type or the text of the error, so a table row needs just a way to build a node and the string to
 * expect. Types are remembered per node inside the checker, while bound warnings pile up in the
 * environment's warning manager, so tests that look at warnings depend on what was checked before.
 * Later tests compare type objects across two checkers and call the operand comparison directly.
 */
#include "model/expressions/type_checker.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/error.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/printer.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/types.h"
#include "model/user_type.h"

namespace velko::model {
namespace {

using TypePtr = std::shared_ptr<TypeBase>;

// GoogleTest makes a new fixture object for each test, so the environment, the checker's memo and
// the warning list start afresh. Members are initialised in the order they are declared: ef, mf
// and tc are all taken from env, which therefore has to stay first.
class TypeCheckerTest : public ::testing::Test {
protected:
    Environment env;
    ExpressionFactory& ef = env.get_expression_factory();
    std::shared_ptr<ModelFactory> mf = env.get_model_factory();
    ExpressionTypeChecker tc{env};
    // Expressions refer to fluents weakly: keep them alive for the test.
    std::vector<std::shared_ptr<FluentImpl>> fluents;

    // A reference to a fresh fluent of the given type.
    Node* var(const TypePtr& type) {
        // The name comes from the number of fluents made so far, giving v0, v1 and so on, so two
        // calls with equal bounds still yield two different fluents. In a call such as
        // make_minus(int_var(0, 10), int_var(2, 3)) C++ leaves open which argument is built first,
        // so a test must not count on which one is v0.
        auto f = mf->make_fluent("v" + std::to_string(fluents.size()), type, {}, {});
        fluents.push_back(f);
        return ef.make_fluent_reference(f, {});
    }
    // Takes the bounds as given, without checking that lower is at most upper. The arithmetic
    // table relies on this: int_var(5, 3) makes the inconsistent range that the checker has to
    // report.
    Node* int_var(long lower, long upper) { return var(mf->make_integer_type(integer(lower), integer(upper))); }
    Node* real_var(const char* lower, const char* upper) {
        return var(mf->make_rational_type(rational(lower), rational(upper)));
    }
    Node* i(long v) { return ef.make_integer_constant(integer(v)); }
    Node* r(const char* v) { return ef.make_rational_constant(rational(v)); }
    Node* t() { return ef.make_boolean_constant(true); }
    Node* interval() { return ef.make_closed_interval(ef.make_start_anchor(), ef.make_end_anchor()); }

    static std::string text(Node* n) {
        std::ostringstream os;
        os << print_expression{n};
        return os.str();
    }

    // The reference name of the node's type, or the error's text.
    std::string check(Node* n) {
        try {
            return tc(n)->reference_name();
        } catch (const VelkoError& e) {
            // The text starts with the kind of error, for example InternalError or
            // TypeCheckingError, so comparing it also pins down which kind was raised.
            return e.what();
        }
    }

    // Nothing in these tests empties this list. It keeps growing within one test, so a check on it
    // has to compare against an earlier size or know the earlier warnings.
    const std::vector<std::string>& warnings() { return env.get_warning_manager().get_warnings(); }
};

struct Case {
    std::string name;
    std::function<Node*()> make;
    std::string expected;
};

// Result bounds follow from interval arithmetic on the operands. The difference of [0, 10] and [2,
// 3] runs from 0 - 3 = -3 to 10 - 2 = 8. A product takes the smallest and largest of the corner
// products: for [-2, 3] and [4, 5] these are -8, -10, 12 and 15, giving [-10, 15]. One rational
// operand is enough to make the result a float, as in [0, 10] + 1/2 = [1/2, 21/2].
TEST_F(TypeCheckerTest, ArithmeticBoundsFollowOperands) {
    // Division has bounds in the rows where the divisor is a single non-zero value: [1, 7] by 2
    // truncates 1/2 to 0 and 7/2 to 3. A divisor range or a zero divisor yields an integer without
    // bounds, not an error. The sum and product of no operands are unbounded integers too, and a
    // zero bound times an infinite one counts as zero.
    const std::vector<Case> cases = {
        {"int plus int constant", [&] { return ef.make_plus(int_var(0, 10), i(1)); }, "integer [1, 11]"},
        {"int plus rational constant", [&] { return ef.make_plus(int_var(0, 10), r("1/2")); }, "float [1/2, 21/2]"},
        {"minus", [&] { return ef.make_minus(int_var(0, 10), int_var(2, 3)); }, "integer [-3, 8]"},
        {"times", [&] { return ef.make_times(int_var(-2, 3), int_var(4, 5)); }, "integer [-10, 15]"},
        {"times float", [&] { return ef.make_times(int_var(1, 2), real_var("1/2", "3")); }, "float [1/2, 6]"},
        {"times unbounded", [&] { return ef.make_times(int_var(1, 2), var(mf->make_integer_type())); }, "integer"},
        {"plus half-bounded both sides",
         [&] {
             // The flag says which side the single bound is on: true makes it the lower one, false
             // the upper one. Here [0, infinity] plus [-infinity, 5] has no finite bound on either
             // side, so the name shows no bounds.
             return ef.make_plus(var(mf->make_integer_type(integer(0), true)),
                                 var(mf->make_integer_type(integer(5), false)));
         },
         "integer"},
        {"plus half-bounded",
         [&] { return ef.make_plus(var(mf->make_integer_type(integer(0), true)), int_var(1, 1)); },
         "integer [1, infinity]"},
        {"zero times unbounded keeps zero",
         [&] { return ef.make_times(int_var(0, 5), var(mf->make_integer_type(integer(3), true))); },
         "integer [0, infinity]"},
        {"integer division truncates", [&] { return ef.make_div(int_var(1, 7), i(2)); }, "integer [0, 3]"},
        {"negative divisor", [&] { return ef.make_div(int_var(-7, 7), i(-2)); }, "integer [-3, 3]"},
        {"rational division", [&] { return ef.make_div(real_var("1", "7"), i(2)); }, "float [1/2, 7/2]"},
        {"divisor range", [&] { return ef.make_div(int_var(1, 7), int_var(1, 2)); }, "integer"},
        {"divide by zero", [&] { return ef.make_div(int_var(1, 7), i(0)); }, "integer"},
        {"inconsistent operand", [&] { return ef.make_plus(std::vector<Node*>{int_var(5, 3)}); },
         "InternalError: Inconsistent upper-lower bound in type-checking sum"},
        {"empty sum", [&] { return ef.make_plus(std::vector<Node*>{}); }, "integer"},
        {"empty product", [&] { return ef.make_times(std::vector<Node*>{}); }, "integer"},
        {"three operands",
         [&] { return ef.make_plus({int_var(0, 1), int_var(0, 1), real_var("0", "1/2")}); }, "float [0, 5/2]"},
        {"unary minus", [&] { return ef.make_unary_minus(int_var(2, 5)); }, "integer [-5, -2]"},
    };
    // c.make() is evaluated before check enters its try block. An error raised while building a
    // node is therefore not turned into text for comparison but ends the test.
    for (const auto& c : cases) {
        EXPECT_EQ(check(c.make()), c.expected) << c.name;
    }
}

TEST_F(TypeCheckerTest, ArithmeticResultsAreTheFactorysTypes) {
    const TypePtr sum = tc(ef.make_plus(int_var(0, 10), i(1)));
    EXPECT_TRUE(sum->is_equal(mf->make_integer_type(integer(1), integer(11))));
    const TypePtr quotient = tc(ef.make_div(real_var("1", "7"), i(2)));
    EXPECT_TRUE(quotient->is_equal(mf->make_rational_type(rational("1/2"), rational("7/2"))));
}

// Some rows are the accepted side of a limit whose refused side is in the next test. Zero digits
// pass in a sqrt while -1 does not, and the integer 1 may join a set started by a float in [0, 5],
// but a set of 1 and 1/2 is refused.
TEST_F(TypeCheckerTest, AcceptedExpressions) {
    // Conditions are boolean, effects and forall are void, and a scoping has the type of its
    // second operand. A set constant spans its elements: 3, [-1, 1] and 2 give [-1, 3]. An empty
    // set has void elements and fits with other sets, so its union with {1, 2} takes the type of
    // {1, 2}. The union of {1} and {7} keeps the first set's element type instead of spanning
    // both.
    const std::vector<Case> cases = {
        {"and", [&] { return ef.make_and(t(), ef.make_boolean_constant(false)); }, "boolean"},
        {"empty and", [&] { return ef.make_and(std::vector<Node*>{}); }, "boolean"},
        {"iff", [&] { return ef.make_iff(t(), t()); }, "boolean"},
        {"comparison", [&] { return ef.make_le(int_var(0, 1), r("1/2")); }, "boolean"},
        {"equality int with float", [&] { return ef.make_equals(int_var(0, 5), real_var("1", "2")); }, "boolean"},
        {"equality float with int", [&] { return ef.make_equals(real_var("1", "2"), int_var(0, 5)); }, "boolean"},
        {"integer constant", [&] { return i(3); }, "integer [3, 3]"},
        {"rational constant", [&] { return r("1/2"); }, "float [1/2, 1/2]"},
        {"anchors", [&] { return ef.make_duration_anchor(); }, "float"},
        {"time", [&] { return ef.make_time_anchor(); }, "float"},
        {"label", [&] { return ef.make_label_reference("l"); }, "float"},
        {"sqrt with zero digits", [&] { return ef.make_sqrt(int_var(0, 4), i(0)); }, "float [0, infinity]"},
        {"interval", [&] { return interval(); }, "interval"},
        {"point interval", [&] { return ef.make_point_interval(r("1/2")); }, "interval"},
        {"contains", [&] { return ef.make_contains(interval(), i(3), "l"); }, "interval"},
        {"timed condition", [&] { return ef.make_temporal_expression(interval(), t()); }, "boolean"},
        {"timed effect",
         [&] { return ef.make_temporal_expression(interval(), ef.make_assign(int_var(0, 5), i(3))); }, "void"},
        {"in assign",
         [&] { return ef.make_in_assign(ef.make_duration_anchor(), ef.make_closed_interval(i(1), i(2))); }, "void"},
        {"assign int into float", [&] { return ef.make_assign(real_var("0", "5"), int_var(1, 2)); }, "void"},
        {"increase", [&] { return ef.make_increase(int_var(0, 5), i(1)); }, "void"},
        {"forall", [&] { return ef.make_forall({}, {i(1)}); }, "void"},
        {"dot", [&] { return ef.make_scoping(t(), int_var(0, 2)); }, "integer [0, 2]"},
        {"empty set", [&] { return ef.make_set_constant({}); }, "set(void)"},
        {"set of integer constants", [&] { return ef.make_set_constant({i(1), i(2)}); }, "set(integer [1, 2])"},
        {"set hull", [&] { return ef.make_set_constant({i(3), int_var(-1, 1), i(2)}); }, "set(integer [-1, 3])"},
        {"set within first", [&] { return ef.make_set_constant({int_var(0, 10), i(1)}); }, "set(integer [0, 10])"},
        {"set of rationals", [&] { return ef.make_set_constant({r("3/2"), r("1/2")}); }, "set(float [1/2, 3/2])"},
        {"set hull unbounded",
         [&] { return ef.make_set_constant({i(1), var(mf->make_integer_type(integer(0), false))}); },
         "set(integer [-infinity, 1])"},
        {"set of a float and an int within it", [&] { return ef.make_set_constant({real_var("0", "5"), i(1)}); },
         "set(float [0, 5])"},
        {"in", [&] { return ef.make_in(i(5), ef.make_set_constant({i(1), i(2)})); }, "boolean"},
        {"in empty set", [&] { return ef.make_in(t(), ef.make_set_constant({})); }, "boolean"},
        {"union with empty first",
         [&] { return ef.make_union(ef.make_set_constant({}), ef.make_set_constant({i(1), i(2)})); },
         "set(integer [1, 2])"},
        {"union", [&] { return ef.make_union(ef.make_set_constant({i(1)}), ef.make_set_constant({i(7)})); },
         "set(integer [1, 1])"},
        {"subset", [&] { return ef.make_subset(ef.make_set_constant({i(1)}), ef.make_set_constant({})); },
         "boolean"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check(c.make()), c.expected) << c.name;
    }
}

// A refusal quotes the node whose operands do not fit, not just the operand at fault, so the
// expected text is the message followed by the printed node.
TEST_F(TypeCheckerTest, RefusalsNameTheWholeNode) {
    struct Refusal {
        std::string name;
        std::function<Node*()> make;
        std::string message;  // followed by the node's text
    };
    // Several rows turn on kind rather than on value: a rational 2 is refused as the digits of a
    // sqrt because it is not an integer, and a forall is refused inside an and because its type is
    // void even when its body is boolean. Assigning 7 to a target in [0, 5] is refused because the
    // ranges share no value; ranges that overlap in part give a warning instead.
    const std::vector<Refusal> cases = {
        {"and", [&] { return ef.make_and(t(), i(3)); }, "Found an and having a non-boolean operand: "},
        {"or", [&] { return ef.make_or(i(3), t()); }, "Found an or having a non-boolean operand: "},
        {"not", [&] { return ef.make_not(i(3)); }, "Found a not having a non-boolean operand: "},
        {"imply", [&] { return ef.make_imply(t(), i(3)); }, "Found an imply having a non-boolean operand: "},
        {"iff", [&] { return ef.make_iff(i(3), t()); }, "Found an iff having a non-boolean operand: "},
        {"and of forall", [&] { return ef.make_and(t(), ef.make_forall({}, {t()})); },
         "Found an and having a non-boolean operand: "},
        {"equality", [&] { return ef.make_equals(t(), i(1)); }, "Found an equality having non-compatible operands: "},
        {"lt", [&] { return ef.make_lt(t(), i(1)); }, "Found a '<' having a non-numeric operand: "},
        {"le", [&] { return ef.make_le(i(1), t()); }, "Found a '<=' having a non-numeric operand: "},
        {"gt", [&] { return ef.make_gt(t(), i(1)); }, "Found a '>' having a non-numeric operand: "},
        {"ge", [&] { return ef.make_ge(t(), i(1)); }, "Found a '>=' having a non-numeric operand: "},
        {"times", [&] { return ef.make_times(i(1), t()); }, "Found a multiplication having a non-numeric operand: "},
        {"plus", [&] { return ef.make_plus(t(), i(1)); }, "Found a sum having a non-numeric operand: "},
        {"div", [&] { return ef.make_div(i(1), t()); }, "Found a division having a non-numeric operand: "},
        {"minus", [&] { return ef.make_minus(interval(), i(1)); }, "Found a subtraction having a non-numeric operand: "},
        {"sqrt radicand", [&] { return ef.make_sqrt(t(), i(2)); },
         "Found a sqrt expression having a non-numeric first operand: "},
        {"sqrt negative digits", [&] { return ef.make_sqrt(i(4), i(-1)); },
         "Found a sqrt expression having a non-positive integer second operand: "},
        {"sqrt rational digits", [&] { return ef.make_sqrt(i(4), r("2")); },
         "Found a sqrt expression having a non-positive integer second operand: "},
        {"assign out of bounds", [&] { return ef.make_assign(int_var(0, 5), i(7)); },
         "Found an assign having non-compatible operands: "},
        {"assign float into int", [&] { return ef.make_assign(int_var(0, 5), real_var("1", "2")); },
         "Found an assign having non-compatible operands: "},
        {"increase", [&] { return ef.make_increase(t(), i(1)); }, "Found an increase having non-compatible operands: "},
        {"decrease", [&] { return ef.make_decrease(t(), i(1)); }, "Found an decrease having non-compatible operands: "},
        {"interval", [&] { return ef.make_closed_interval(i(1), t()); }, "Found an interval having a non-numeric bound: "},
        {"timing not an interval", [&] { return ef.make_temporal_expression(i(1), t()); },
         "Found a temporal expression having a non-interval as first operand: "},
        {"timed integer", [&] { return ef.make_temporal_expression(interval(), i(3)); },
         "Found a temporal expression having a non-boolean and non-void as second operand: "},
        {"contains window", [&] { return ef.make_contains(i(1), nullptr, ""); },
         "Found a containment expression having a non-interval as first operand: "},
        {"contains duration", [&] { return ef.make_contains(interval(), t(), ""); },
         "Found a containment expression having a non-numeric as second operand: "},
        {"in of int and rationals", [&] { return ef.make_in(i(1), ef.make_set_constant({r("1/2")})); },
         "Found an expression having non-compatible operands: "},
        {"in of a non-set", [&] { return ef.make_in(i(1), i(1)); }, "Found an expression having non-compatible operands: "},
        {"in of a void value", [&] { return ef.make_in(ef.make_forall({}, {}), ef.make_set_constant({i(1)})); },
         "Found an expression having non-compatible operands: "},
        {"subset of a non-set", [&] { return ef.make_subset(ef.make_set_constant({}), i(1)); },
         "Found an expression having non-compatible operands: "},
        {"union of int and rational sets",
         [&] { return ef.make_union(ef.make_set_constant({i(1)}), ef.make_set_constant({r("1/2")})); },
         "Found an expression having non-compatible operands: "},
        {"intersection", [&] { return ef.make_intersection(ef.make_set_constant({t()}), ef.make_set_constant({i(1)})); },
         "Found an expression having non-compatible operands: "},
        {"difference", [&] { return ef.make_difference(i(1), ef.make_set_constant({i(1)})); },
         "Found an expression having non-compatible operands: "},
        {"set of mixed kinds", [&] { return ef.make_set_constant({i(1), t()}); },
         "Found an expression having non-compatible operands: "},
        {"set of an int and a float outside it", [&] { return ef.make_set_constant({i(1), r("1/2")}); },
         "Found an expression having non-compatible operands: "},
    };
    for (const auto& c : cases) {
        // The node is built once and kept. A second c.make() would create new fluents under new
        // names, and the printed text would no longer match the message.
        Node* n = c.make();
        EXPECT_EQ(check(n), "TypeCheckingError: " + c.message + text(n)) << c.name;
        EXPECT_FALSE(tc.is_memoized(n)) << c.name;
    }
}

// Comparing bounds has three outcomes: accepted in silence, accepted with a warning, or refused.
// An equality warns when the ranges share no value, so [0, 5] with [10, 20] warns while [0, 5]
// with [5, 9] does not, 5 being common to both. An assignment warns when the value's range reaches
// outside the target's, as [3, 8] does for [0, 5].
TEST_F(TypeCheckerTest, BoundsComparisonsWarnOrRefuse) {
    struct WarningCase {
        std::string name;
        std::function<Node*()> make;
        std::string expected;  // type or error
        std::string warning;   // empty when none is expected
    };
    // Makes [-infinity, u]; the false flag marks u as the upper bound. An unbounded integer
    // assigned into [-infinity, -1] may exceed -1, hence the warning in that row.
    auto upper_only = [&](long u) { return var(mf->make_integer_type(integer(u), false)); };
    // In the last row the elements are themselves sets. Their element ranges [1, 1] and [5, 5]
    // differ, yet this is neither refused nor warned about, and the outer set takes the type of
    // its first element.
    const std::vector<WarningCase> cases = {
        {"equality of disjoint ranges", [&] { return ef.make_equals(int_var(0, 5), int_var(10, 20)); }, "boolean",
         "Equality operands bounds not compatible: integer [0, 5] and integer [10, 20]"},
        {"equality of touching ranges", [&] { return ef.make_equals(int_var(0, 5), int_var(5, 9)); }, "boolean", ""},
        {"assign within", [&] { return ef.make_assign(int_var(0, 5), i(3)); }, "void", ""},
        {"assign overlapping", [&] { return ef.make_assign(int_var(0, 5), int_var(3, 8)); }, "void",
         "Assignment operands bounds not compatible: integer [0, 5] and integer [3, 8]"},
        {"assign unbounded into half-bounded", [&] { return ef.make_assign(upper_only(-1), var(mf->make_integer_type())); },
         "void", "Assignment operands bounds not compatible: integer [-infinity, -1] and integer"},
        {"assign into unbounded", [&] { return ef.make_assign(var(mf->make_rational_type()), int_var(-9, 9)); }, "void",
         ""},
        {"set of sets ignores bounds",
         [&] {
             return ef.make_set_constant({ef.make_set_constant({i(1)}), ef.make_set_constant({i(5)})});
         },
         "set(set(integer [1, 1]))", ""},
    };
    for (const auto& c : cases) {
        const std::size_t before = warnings().size();
        EXPECT_EQ(check(c.make()), c.expected) << c.name;
        if (c.warning.empty()) {
            EXPECT_EQ(warnings().size(), before) << c.name;
        } else {
            // The test stops here on a wrong count, because back() on an empty list is undefined.
            ASSERT_EQ(warnings().size(), before + 1) << c.name;
            EXPECT_EQ(warnings().back(), c.warning) << c.name;
        }
    }
}

TEST_F(TypeCheckerTest, WarningsOfATypedNodeAreRecordedOnce) {
    Node* assign = ef.make_assign(int_var(0, 5), int_var(3, 8));
    const TypePtr first = tc(assign);
    // Made again, the same node comes back and is answered from the memo.
    Node* again = ef.make_assign(assign->child(0), assign->child(1));
    // The factory returns the existing node for equal content, so the pointers match. The checker
    // remembers types by node, which is why the second check adds no warning.
    ASSERT_EQ(again, assign);
    EXPECT_EQ(tc(again).get(), first.get());
    EXPECT_EQ(warnings().size(), 1u);

    // A refused node is not memoised: checking it again refuses it again and
    // records its warnings again.
    Node* bad = ef.make_and(ef.make_equals(int_var(0, 1), int_var(5, 6)), i(3));
    const std::string refusal = check(bad);
    EXPECT_EQ(refusal, "TypeCheckingError: Found an and having a non-boolean operand: " + text(bad));
    EXPECT_EQ(warnings().size(), 2u);
    EXPECT_TRUE(tc.is_memoized(bad->child(0)));
    EXPECT_EQ(check(bad), refusal);
    // The equality was typed and memoised during the first attempt, so the second attempt refuses
    // the and again without comparing those bounds again. The count stays at 2.
    EXPECT_EQ(warnings().size(), 2u);
}

TEST_F(TypeCheckerTest, FirstRefusalInWalkOrderIsReported) {
    // The last operand's subtree is typed first.
    Node* left = ef.make_plus(t(), i(1));
    // Both operands are faulty: the sum has a boolean operand and the negation an integer one.
    // Just the negation is reported, since it is the last child and its error ends the walk before
    // the sum is reached.
    Node* right = ef.make_not(i(2));
    Node* n = ef.make_and(left, right);
    EXPECT_EQ(check(n), "TypeCheckingError: Found a not having a non-boolean operand: " + text(right));
}

TEST_F(TypeCheckerTest, FluentAndConstantArguments) {
    auto a = mf->make_user_type("A");
    auto b = mf->make_user_type("B");
    // b derives from a, which would make its instances acceptable under a subtype rule. The checks
    // below pin that an argument of type B is refused where A is expected.
    b->add_base_type(a);
    auto obj_a = mf->make_instance("a", a);
    auto obj_b = mf->make_instance("b", b);
    auto boolean = mf->make_boolean_type();
    auto small = mf->make_integer_type(integer(0), integer(5));
    auto f = mf->make_fluent("f", boolean, {}, {std::make_shared<ParameterImpl>("p", a)});
    auto g = mf->make_fluent("g", boolean, {}, {std::make_shared<ParameterImpl>("n", small)});
    auto k = mf->make_constant("k", small, {}, {std::make_shared<ParameterImpl>("p", a)}, {});
    Node* ra = ef.make_instance_reference(obj_a);
    Node* rb = ef.make_instance_reference(obj_b);

    EXPECT_EQ(check(ra), "A");
    EXPECT_EQ(check(ef.make_fluent_reference(f, {ra})), "boolean");
    EXPECT_EQ(check(ef.make_constant_reference(k, {ra})), "integer [0, 5]");

    // A derived type is not compatible with its base.
    Node* derived = ef.make_fluent_reference(f, {rb});
    EXPECT_EQ(check(derived), "TypeCheckingError: Found a fluent reference having non-compatible children: " +
                                  text(derived) + " type of parameter 1 is B while it should be A");
    Node* constant_derived = ef.make_constant_reference(k, {rb});
    EXPECT_EQ(check(constant_derived),
              "TypeCheckingError: Found a constant reference having non-compatible children: " +
                  text(constant_derived) + " type of parameter 1 is B while it should be A");
    // f has one parameter and gets two arguments here; k gets none below. The count error carries
    // no node text, unlike the type refusals above.
    EXPECT_EQ(check(ef.make_fluent_reference(f, {ra, ra})),
              "TypeCheckingError: Found a fluent reference having wrong number of parameters");
    EXPECT_EQ(check(ef.make_constant_reference(k, {})),
              "TypeCheckingError: Found a constant reference having wrong number of parameters");

    // Arguments are compared as assignments into the parameter.
    EXPECT_EQ(check(ef.make_fluent_reference(g, {i(3)})), "boolean");
    EXPECT_TRUE(warnings().empty());
    // [4, 9] shares 4 and 5 with the parameter's [0, 5], so the call is accepted with a warning.
    // The parameter stands on the target side and is named first.
    EXPECT_EQ(check(ef.make_fluent_reference(g, {int_var(4, 9)})), "boolean");
    ASSERT_EQ(warnings().size(), 1u);
    EXPECT_EQ(warnings()[0], "Assignment operands bounds not compatible: integer [0, 5] and integer [4, 9]");
    Node* out = ef.make_fluent_reference(g, {i(6)});
    EXPECT_EQ(check(out), "TypeCheckingError: Found a fluent reference having non-compatible children: " +
                              text(out) + " type of parameter 1 is integer [6, 6] while it should be integer [0, 5]");

    // A parameter reference has the parameter's type.
    auto p = std::make_shared<ParameterImpl>("q", small);
    EXPECT_EQ(check(ef.make_parameter_reference(p)), "integer [0, 5]");
}

// Symbols have to be replaced by real references before typing, since the checker raises an
// internal error for them rather than a type error. The symbol * has a message of its own that
// leaves out the node's text.
TEST_F(TypeCheckerTest, UnresolvedSymbolsAreInternalErrors) {
    EXPECT_EQ(check(ef.make_unresolved_symbol("*", {})),
              "InternalError: Symbol '*' used in a not allowed position");
    Node* x = ef.make_unresolved_symbol("x", {i(1)});
    EXPECT_EQ(check(x), "InternalError: Not implemented 'unresolved_symbol': " + text(x));
}

// A checker makes its own void and interval types and uses one object of each for the nodes it
// types. Comparing such types is therefore meaningful within one checker; across two checkers
// is_equal is false even when both are void.
TEST_F(TypeCheckerTest, VoidAndIntervalTypesBelongToTheirChecker) {
    Node* s1 = ef.make_assign(int_var(0, 5), i(1));
    Node* s2 = ef.make_forall({}, {});
    const TypePtr v1 = tc(s1);
    EXPECT_TRUE(v1->is_void());
    EXPECT_FALSE(v1->is_finite_domain());
    EXPECT_EQ(tc(s2).get(), v1.get());
    EXPECT_EQ(tc(ef.make_set_constant({}))->reference_name(), "set(void)");
    const TypePtr i1 = tc(interval());
    EXPECT_TRUE(i1->is_interval());
    EXPECT_EQ(tc(ef.make_point_interval(i(1))).get(), i1.get());

    // Declared outside the block so that it is still held after other is destroyed, which the
    // final line depends on.
    TypePtr v2;
    {
        ExpressionTypeChecker other(env);
        v2 = other(s1);
        EXPECT_FALSE(v2->is_equal(v1));
        EXPECT_FALSE(other(interval())->is_equal(i1));
        // The empty set of each checker is a set over its own void type.
        EXPECT_NE(other(ef.make_set_constant({})).get(), tc(ef.make_set_constant({})).get());
    }
    // A returned type outlives the checker that made it.
    EXPECT_EQ(v2->reference_name(), "void");
}

// The third argument decides whether an integer and a rational type may be paired: the plain pair
// below is refused with false and accepted with true. It does not carry over to set elements, as a
// set of integers and a set of rationals are refused even with true.
TEST_F(TypeCheckerTest, CompatibleOperandsDirectly) {
    auto ints = mf->make_set_type(mf->make_integer_type(integer(0), integer(1)));
    auto other_ints = mf->make_set_type(mf->make_integer_type(integer(7), integer(9)));
    auto reals = mf->make_set_type(mf->make_rational_type());
    auto a = mf->make_user_type("A");
    auto b = mf->make_user_type("B");
    EXPECT_TRUE(tc.compatible_operands(ints, other_ints, false));
    EXPECT_FALSE(tc.compatible_operands(ints, reals, true));
    EXPECT_FALSE(tc.compatible_operands(ints, mf->make_integer_type(), true));
    EXPECT_FALSE(tc.compatible_operands(a, b, true));
    EXPECT_TRUE(tc.compatible_operands(a, a, false));
    EXPECT_FALSE(tc.compatible_operands(mf->make_boolean_type(), mf->make_integer_type(), true));
    EXPECT_FALSE(tc.compatible_operands(mf->make_integer_type(), mf->make_rational_type(), false));
    EXPECT_TRUE(tc.compatible_operands(mf->make_integer_type(), mf->make_rational_type(), true));
    EXPECT_TRUE(warnings().empty());
}

}  // namespace
}  // namespace velko::model
