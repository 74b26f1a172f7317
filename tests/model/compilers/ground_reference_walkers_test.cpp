// The walkers that point applications at ground symbols and reject constant
// references left without a value.
#include "model/compilers/ground_reference_walkers.h"

#include <gtest/gtest.h>

#include "compiler_test_util.h"

namespace velko::model {
namespace {

using testing::error_text;
using testing::text;

// Tests two walkers over expressions on hand-made tables, without running the grounder.
// FunApplySubstituter looks up an application by its symbol and the values of its finite
// arguments, and replaces it with the ground symbol applied to the open arguments that remain.
// ConstantChecker then has to throw on a constant reference whose arguments are known, because
// such a reference should have been given a value by that point. The fixture holds one table entry
// for a fluent and one for a constant, so both hits and misses can be tried.
class GroundReferenceWalkersTest : public testing::CompilerTest {
protected:
    std::shared_ptr<IntegerTypeBase> small = mf.make_integer_type(integer(0), integer(3));
    std::shared_ptr<UserTypeImpl> t = mf.make_user_type("T");
    std::shared_ptr<InstanceImpl> o1 = mf.make_instance("o1", t);
    // f(x: integer [0, 3], y: integer): one finite and one open parameter.
    std::shared_ptr<FluentImpl> f =
        mf.make_fluent("f", mf.make_integer_type(), {}, {param("x", small), param("y", mf.make_integer_type())});
    // Stands for f with x fixed to 2, so y is the parameter that is left.
    std::shared_ptr<FluentImpl> f_2 =
        mf.make_fluent("f_2", mf.make_integer_type(), {}, {param("y", mf.make_integer_type())});
    std::shared_ptr<FluentImpl> g = mf.make_fluent("g", small, {}, {param("o", t)});
    std::shared_ptr<ConstantImpl> c = mf.make_constant("c", mf.make_integer_type(), {}, {param("o", t)}, {});
    std::shared_ptr<ConstantImpl> c_0 = mf.make_constant("c_0", mf.make_integer_type(), {}, {}, {});
    std::shared_ptr<ConstantImpl> k = mf.make_constant("k", mf.make_integer_type(), {}, {}, {});

    // The key holds the finite values alone: f(2, y) is found under {2} for each y. There is no
    // entry for x = 3, which the tests use as a miss.
    GroundFluentTable fluents{{{f, {num(2)}}, f_2}};
    GroundConstantTable constants{{{c, {ref(o1)}}, c_0}};

    // Hands over the addresses of the fixture's tables, so the substituter must not outlive the
    // fixture.
    FunApplySubstituter substituter(bool ground_fluents) {
        return FunApplySubstituter(env, &fluents, &constants, ground_fluents);
    }
};

TEST_F(GroundReferenceWalkersTest, RewritesApplicationsWhoseFiniteArgumentsSimplifyToValues) {
    auto p = param("p", mf.make_integer_type());
    auto s = substituter(true);
    // The finite argument 1 + 1 is the value 2; the open one is kept.
    Node* e = ef.make_plus(ef.make_fluent_reference(f, {ef.make_plus(num(1), num(1)), ref(p)}), num(1));
    // The argument 1 + 1 must be folded before the lookup, otherwise the key {2} would not be
    // found.
    EXPECT_EQ(text(s(e)), text(ef.make_plus(ef.make_fluent_reference(f_2, {ref(p)}), num(1))));
    EXPECT_EQ(s(ef.make_constant_reference(c, {ref(o1)})), ef.make_constant_reference(c_0, {}));
    // Values without a ground fluent leave the application as it is.
    Node* unknown = ef.make_fluent_reference(f, {num(3), ref(p)});
    EXPECT_EQ(s(unknown), unknown);
    // An open argument is rewritten too.
    Node* nested = ef.make_fluent_reference(f, {num(3), ef.make_fluent_reference(f, {num(2), num(5)})});
    // The outer f(3, ...) has no entry and stays, yet the walk must still reach its open argument,
    // where f(2, 5) becomes f_2(5).
    EXPECT_EQ(s(nested), ef.make_fluent_reference(f, {num(3), ef.make_fluent_reference(f_2, {num(5)})}));
}

// With ground_fluents off, even c(o1), which has an entry in the constant table, is left as it is.
// A reference without arguments has nothing to look up and must come back unchanged instead of
// being refused.
TEST_F(GroundReferenceWalkersTest, LeavesEverythingAloneWhenNotGroundingFluentsOrWithoutArguments) {
    auto off = substituter(false);
    Node* e = ef.make_and(ef.make_equals(ef.make_fluent_reference(f, {num(2), num(0)}), num(1)),
                          ef.make_equals(ef.make_constant_reference(c, {ref(o1)}), num(1)));
    EXPECT_EQ(off(e), e);
    auto on = substituter(true);
    Node* bare = ef.make_fluent_reference(f, {});
    EXPECT_EQ(on(bare), bare);
    Node* bare_constant = ef.make_constant_reference(c, {});
    EXPECT_EQ(on(bare_constant), bare_constant);
}

TEST_F(GroundReferenceWalkersTest, RefusesArgumentsThatAreNoValues) {
    auto p = param("p", small);
    auto o2 = mf.make_instance("o2", t);  // the refusal prints it
    struct Case {
        Node* expression;
        std::string error;
    };
    // A fluent read such as g(o1) or a parameter of finite type has no fixed value, so no key can
    // be formed. The constant case differs: o2 is a value, but the table has an entry for o1
    // alone.
    const Case cases[] = {
        {ef.make_fluent_reference(f, {ef.make_fluent_reference(g, {ref(o1)}), num(0)}),
         "GroundingFailedError: To ground a functional apply its parameters must be constant"},
        {ef.make_fluent_reference(f, {ref(p), num(0)}),
         "GroundingFailedError: To ground a functional apply its parameters must be constant"},
        // A constant applied to values it has no ground version for.
        {ef.make_constant_reference(c, {ref(o2)}),
         "UndefinedConstantError: No value for constant c(o2): ground constants exist only for the problem's values "
         "of its parameters' types"},
    };
    for (const auto& [expression, error] : cases) {
        auto s = substituter(true);
        // A plain copy for the lambda, since a structured binding cannot be captured before C++20.
        Node* const input = expression;
        EXPECT_EQ(error_text([&] { s(input); }), error) << text(expression);
    }
}

// An argument that is still a parameter or a fluent read may get its value later, so those
// references pass and come back as the same node. c(o1) and k, which takes no arguments, cannot
// become any more known and are refused.
TEST_F(GroundReferenceWalkersTest, CheckerRejectsOnlyConstantReferencesWithKnownArguments) {
    ConstantChecker check(env);
    auto p = param("p", t);
    Node* open = ef.make_equals(ef.make_constant_reference(c, {ref(p)}), num(1));
    EXPECT_EQ(check(open), open);
    Node* fluent_argument = ef.make_constant_reference(c, {ef.make_fluent_reference(g, {ref(o1)})});
    EXPECT_EQ(check(fluent_argument), fluent_argument);
    // Puts the reference inside a sum, so the checker has to look below the root.
    EXPECT_EQ(error_text([&] { check(ef.make_plus(ef.make_constant_reference(c, {ref(o1)}), num(1))); }),
              "UndefinedConstantError: No value for constant " + text(ef.make_constant_reference(c, {ref(o1)})));
    EXPECT_EQ(error_text([&] { check(ef.make_constant_reference(k, {})); }),
              "UndefinedConstantError: No value for constant " + text(ef.make_constant_reference(k, {})));
}

}  // namespace
}  // namespace velko::model
