// The scoped substitution walker: names, 'a.b' chains, quantified variables.
#include <gtest/gtest.h>

#include "model/expressions/type_checker.h"
#include "name_resolution_test_util.h"
#include "parsers/name_resolution_walker.h"

namespace velko::testing {
namespace {

// type U with { fluent integer g; };
// type T with { fluent integer f(integer n); constant U b; fluent boolean flag; };
// type S < T;  instance T a; instance S s;
// fluent integer n; fluent T current; fluent integer flag;
class WalkerTest : public ::testing::Test {
protected:
    WalkerTest() {
        auto u = p.user_type("U");
        p.fluent("g", p.integer(), {}, u.get());
        auto t = p.user_type("T");
        p.fluent("f", p.integer(), {p.param("n", p.integer())}, t.get());
        p.constant("b", p.named("U"), {}, t.get());
        p.fluent("flag", p.boolean(), {}, t.get());
        p.user_type("S", {"T"});
        p.instance("a", "T");
        p.instance("s", "S");
        p.fluent("n", p.integer());
        p.fluent("current", p.named("T"));
        p.fluent("flag", p.integer());
        typed = NameResolver(p.env).resolve_types(p.problem);
        auto& ef = p.ef;
        for (const auto& [name, f] : typed->fluents()) bindings[p.sym(name)] = ef.make_fluent_reference(f, {});
        for (const auto& [name, i] : typed->instances()) bindings[p.sym(name)] = ef.make_instance_reference(i);
        for (const auto& [name, type] : typed->user_types()) types[name] = type;
    }

    Node* rewrite(Node* e) {
        NameResolverExpressionSubstituter walker(p.env, bindings, types);
        return walker(e);
    }
    std::string rewrite_error(Node* e) {
        return error_text([&] { rewrite(e); });
    }
    std::shared_ptr<UserTypeImpl> type(const std::string& name) { return typed->user_types().at(name); }
    Node* instance(const std::string& name) { return p.ef.make_instance_reference(typed->instances().at(name)); }

    Parsed p;
    std::shared_ptr<ProblemInstanceImpl> typed;
    BindingTable bindings;
    TypeTable types;
};

TEST_F(WalkerTest, ScopingResolvesInTheTypeOfTheLeftSide) {
    auto& ef = p.ef;
    Node* f3 = ef.make_fluent_reference(type("T")->fluents().at("f"), {p.num(3)});
    EXPECT_EQ(rewrite(p.dot(p.sym("a"), p.sym("f", {p.num(3)}))), ef.make_scoping(instance("a"), f3));

    // 'a.b.g': b is a constant of T whose type U declares g.
    Node* ab = ef.make_scoping(instance("a"), ef.make_constant_reference(type("T")->constants().at("b"), {}));
    Node* g = ef.make_fluent_reference(type("U")->fluents().at("g"), {});
    EXPECT_EQ(rewrite(p.dot(p.dot(p.sym("a"), p.sym("b")), p.sym("g"))), ef.make_scoping(ab, g));

    // 'current.flag': a fluent of a user type is a scope too; the right side
    // only counts by its name, also when the scope binds it to its own flag.
    Node* current = ef.make_fluent_reference(typed->fluents().at("current"), {});
    EXPECT_EQ(rewrite(p.dot(p.sym("current"), p.sym("flag"))),
              ef.make_scoping(current, ef.make_fluent_reference(type("T")->fluents().at("flag"), {})));
}

TEST_F(WalkerTest, ScopingErrorsComeInTheOrderOfTheChecks) {
    struct Case {
        Node* expression;
        std::string error;
    };
    Node* base_member = p.dot(p.sym("s"), p.sym("flag"));
    Node* unbound = p.dot(p.sym("x"), p.sym("f"));
    Node* integer_scope = p.dot(p.sym("n"), p.sym("f"));
    Node* instance_member = p.dot(p.sym("a"), p.sym("s"));
    Node* constant_scope = p.dot(p.num(1), p.sym("f"));
    Node* missing = p.dot(p.sym("a"), p.sym("nothing"));
    const std::vector<Case> cases = {
        // Members of a base type are not reachable through the derived type.
        {base_member, "UnresolvedSymbolError: flag in expression " + p.text(base_member)},
        {unbound, "UnresolvedSymbolError: x in expression " + p.text(unbound)},
        {integer_scope, "InvalidParameterError: Invalid expression: " + p.text(integer_scope) +
                            ". Invalid type of left-hand side"},
        {instance_member, "InvalidParameterError: Invalid expression: " + p.text(instance_member) +
                              ". Invalid right-hand side of scoping"},
        {constant_scope, "InvalidParameterError: Invalid expression: " + p.text(constant_scope) +
                             ". Invalid left-hand side of scoping"},
        {missing, "UnresolvedSymbolError: nothing in expression " + p.text(missing)},
    };
    for (const auto& c : cases) EXPECT_EQ(rewrite_error(c.expression), c.error);
}

TEST_F(WalkerTest, QuantifiersBindTheirVariablesInTheirBody) {
    auto& ef = p.ef;
    // forall (T x) { x == a }, with T a placeholder: the variable gets the type
    // and the body refers to the new variable.
    auto x = p.param("x", p.named("T"));
    Node* q = ef.make_forall({x}, {ef.make_equals(p.sym("x"), p.sym("a"))});
    Node* rewritten = rewrite(q);
    const auto& vars = ef.get_parameters_from_forall(rewritten);
    ASSERT_EQ(vars.size(), 1u);
    EXPECT_EQ(vars[0]->type(), type("T"));
    EXPECT_EQ(rewritten, ef.make_forall(vars, {ef.make_equals(ef.make_parameter_reference(vars[0]), instance("a"))}));

    // An integer variable stays the same object; a variable named like a
    // bound fluent does not capture it; a variable with arguments is no
    // variable.
    auto i = p.param("i", p.integer());
    auto shadow = p.param("n", p.integer());
    Node* body = ef.make_and({ef.make_ge(p.sym("i"), p.sym("n")), ef.make_equals(p.sym("i", {p.num(1)}), p.num(0))});
    Node* nfluent = ef.make_fluent_reference(typed->fluents().at("n"), {});
    Node* expected = ef.make_forall(
        {i, shadow},
        {ef.make_and({ef.make_ge(ef.make_parameter_reference(i), nfluent),
                      ef.make_equals(p.sym("i", {p.num(1)}), p.num(0))})});
    EXPECT_EQ(rewrite(ef.make_forall({i, shadow}, {body})), expected);
}

TEST_F(WalkerTest, InnerQuantifierHidesOuterVariable) {
    auto& ef = p.ef;
    auto outer = p.param("v", p.integer());
    auto inner = p.param("v", p.integer());
    Node* q = ef.make_forall({outer}, {ef.make_forall({inner}, {ef.make_ge(p.sym("v"), p.num(0))}),
                                       ef.make_le(p.sym("v"), p.num(9))});
    Node* expected = ef.make_forall(
        {outer}, {ef.make_forall({inner}, {ef.make_ge(ef.make_parameter_reference(inner), p.num(0))}),
                  ef.make_le(ef.make_parameter_reference(outer), p.num(9))});
    EXPECT_EQ(rewrite(q), expected);

    Node* unknown = ef.make_forall({p.param("w", p.named("Nowhere"))}, {p.sym("w")});
    EXPECT_EQ(rewrite_error(unknown), "UnresolvedSymbolError: Nowhere: type unknown");
}

}  // namespace
}  // namespace velko::testing
