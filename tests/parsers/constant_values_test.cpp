// Constant values: which statements assign constants, how their arguments
// and values are checked, and how the value tables come out.
#include <gtest/gtest.h>

#include "model/function_value.h"
#include "name_resolution_test_util.h"

namespace velko::testing {
namespace {

// type T with { constant integer k; }; type S < T;
// instance T a, b; instance S s;
// constant integer c; constant integer byone(T x); constant integer bytwo(T x, T y);
// fluent integer f;
void declare(Parsed& p) {
    auto t = p.user_type("T");
    p.constant("k", p.integer(), {}, t.get());
    p.user_type("S", {"T"});
    p.instance("a", "T");
    p.instance("b", "T");
    p.instance("s", "S");
    p.constant("c", p.integer());
    p.constant("byone", p.integer(), {p.param("x", p.named("T"))});
    p.constant("bytwo", p.integer(), {p.param("x", p.named("T")), p.param("y", p.named("T"))});
    p.fluent("f", p.integer());
}

// Default values for the declared constants except `except`, so that a
// test sees only the error it is about.
void initialise_all_but(Parsed& p, const std::string& except) {
    for (const char* name : {"c", "byone", "bytwo"}) {
        if (name != except) p.state(p.assign(p.sym(name), p.num(0)));
    }
    if (except != "k") p.state(p.assign(p.dot(p.sym("a"), p.sym("k")), p.num(0)));
}

class ConstantsTest : public ::testing::Test {
protected:
    ConstantsTest() { declare(p); }

    Node* inst(const std::shared_ptr<ProblemInstanceImpl>& resolved, const std::string& name) {
        return p.ef.make_instance_reference(resolved->instances().at(name));
    }

    Parsed p;
};

TEST_F(ConstantsTest, AssignmentsFillValueTables) {
    p.state(p.assign(p.sym("c"), p.ef.make_plus(p.num(2), p.num(3))));  // stored folded
    p.state(p.assign(p.sym("byone", {p.sym("a")}), p.num(1)));
    p.state(p.assign(p.sym("byone", {p.sym("b")}), p.num(2)));
    p.state(p.assign(p.sym("bytwo", {p.sym("a"), p.sym("*")}), p.num(3)));  // a trailing "*" is left out
    p.state(p.assign(p.sym("bytwo", {p.sym("*")}), p.num(4)));              // the default
    p.state(p.assign(p.sym("bytwo", {p.sym("b")}), p.num(5)));              // as if "b, *"
    p.state(p.at_start(p.assign(p.dot(p.sym("a"), p.sym("k")), p.num(6))));
    p.state(p.at(p.num(0), p.assign(p.dot(p.sym("b"), p.sym("k")), p.num(7))));

    auto resolved = p.resolve();
    Node* a = inst(resolved, "a");
    Node* b = inst(resolved, "b");
    EXPECT_EQ(resolved->constants().at("c")->value()->default_value(), p.num(5));
    const auto& byone = resolved->constants().at("byone")->value()->assignments();
    EXPECT_EQ(byone, (model::FunctionValueImpl::Table{{{a}, p.num(1)}, {{b}, p.num(2)}}));
    const auto& bytwo = resolved->constants().at("bytwo")->value()->assignments();
    EXPECT_EQ(bytwo, (model::FunctionValueImpl::Table{{{a}, p.num(3)}, {{}, p.num(4)}, {{b}, p.num(5)}}));
    const auto& k = resolved->user_types().at("T")->constants().at("k");
    EXPECT_EQ(k->all_values().size(), 2u);
    EXPECT_EQ(k->value("a")->default_value(), p.num(6));
    EXPECT_EQ(k->value("b")->default_value(), p.num(7));
    // Constant assignments do not stay among the statements.
    EXPECT_TRUE(resolved->expressions().empty());
}

TEST_F(ConstantsTest, RationalConstantsTakeIntegers) {
    p.constant("r", p.rational());
    p.state(p.assign(p.sym("r"), p.num(2)));
    initialise_all_but(p, "");
    EXPECT_EQ(p.resolve()->constants().at("r")->value()->default_value(), p.num(2));
}

TEST_F(ConstantsTest, ConstantOfAUserTypeWinsOverOneOfTheProblem) {
    p.constant("k", p.integer());
    p.state(p.assign(p.sym("k"), p.num(1)));
    initialise_all_but(p, "");  // T's k also gets a value for a
    EXPECT_EQ(p.resolve_error(),
              "InvalidParameterError: Found a value for the constant 'k' of type T without an object: a constant of "
              "a user type takes one value per object, assigned as <object>.k := <value>");
}

// Faults of the assignments themselves end resolution while the values are
// gathered; missing values are found afterwards.
TEST(ConstantValues, FaultyAssignmentsAreRefused) {
    struct Case {
        const char* what;
        std::function<void(Parsed&)> write;
        std::string error;
    };
    auto byone_of = [](Parsed& p, const char* arg, int v) {
        p.state(p.assign(p.sym("byone", {p.sym(arg)}), p.num(v)));
    };
    const std::string twice = "InternalError: It is forbidden to assign a value to a constant more than one time";
    const std::string invalid = "InvalidParameterError: Found an invalid initializationof constant: ";
    const std::string bad_arguments = "TypeCheckingError: Found constant assignment having non-compatible parameters: ";
    const std::vector<Case> cases = {
        {"same arguments twice",
         [&](Parsed& p) {
             byone_of(p, "a", 1);
             byone_of(p, "a", 2);
         },
         twice},
        {"no parameters, twice",
         [](Parsed& p) {
             p.state(p.assign(p.sym("c"), p.num(1)));
             p.state(p.assign(p.sym("c"), p.num(2)));
         },
         twice},
        {"wildcard and default are the same list",
         [](Parsed& p) {
             p.state(p.assign(p.sym("byone", {p.sym("*")}), p.num(1)));
             p.state(p.assign(p.sym("byone"), p.num(2)));
         },
         twice},
        {"wildcard not last",
         [](Parsed& p) { p.state(p.assign(p.sym("bytwo", {p.sym("*"), p.sym("a")}), p.num(0))); },
         invalid + "bytwo(unresolved<*>, a)"},
        {"argument bound nowhere", [&](Parsed& p) { byone_of(p, "x", 1); }, invalid + "byone(unresolved<x>)"},
        {"argument is a fluent", [&](Parsed& p) { byone_of(p, "f", 1); }, invalid + "byone(unresolved<f>)"},
        {"argument of a subtype", [&](Parsed& p) { byone_of(p, "s", 1); }, bad_arguments + "(byone(s) := 1)"},
        {"more arguments than parameters",
         [](Parsed& p) { p.state(p.assign(p.sym("byone", {p.sym("a"), p.sym("b")}), p.num(1))); },
         bad_arguments + "(byone(a, b) := 1)"},
        {"arguments to a constant without parameters",
         [](Parsed& p) { p.state(p.assign(p.sym("c", {p.num(1)}), p.num(1))); }, bad_arguments + "(c(1) := 1)"},
        {"value of the wrong type", [](Parsed& p) { p.state(p.assign(p.sym("c"), p.real("2.5"))); },
         "TypeCheckingError: Found an constant assign having non-compatible operands: (c := 5/2)"},
        {"scoped on a constant",
         [](Parsed& p) {
             p.constant("o", p.named("T"));
             p.state(p.assign(p.dot(p.sym("o"), p.sym("k")), p.num(3)));
         },
         invalid + "(o.k := 3)"},
        {"scoped on a fluent", [](Parsed& p) { p.state(p.assign(p.dot(p.sym("f"), p.sym("k")), p.num(3))); },
         "UnresolvedSymbolError: f in expression unresolved<f>.unresolved<k>"},
        // A value of no object would reach flattening as a table of no
        // object; it is refused with the constant's name instead.
        {"member constant without an object", [](Parsed& p) { p.state(p.at_start(p.assign(p.sym("k"), p.num(3)))); },
         "InvalidParameterError: Found a value for the constant 'k' of type T without an object: a constant of a "
         "user type takes one value per object, assigned as <object>.k := <value>"},
    };
    for (const auto& c : cases) {
        Parsed p;
        declare(p);
        c.write(p);
        EXPECT_EQ(p.resolve_error(), c.error) << c.what;
    }
}

TEST(ConstantValues, EveryConstantNeedsAValue) {
    struct Case {
        const char* missing;
        const char* named;  // with the types enclosing it
        std::function<void(Parsed&)> write;
    };
    const std::vector<Case> cases = {
        {"k", "T.k", [](Parsed&) {}},
        {"c", "c", [](Parsed&) {}},
        // Only a value at the start (or at 0) initialises a constant.
        {"c", "c", [](Parsed& p) { p.state(p.at_end(p.assign(p.sym("c"), p.num(5)))); }},
        {"c", "c", [](Parsed& p) { p.state(p.at(p.num(1), p.assign(p.sym("c"), p.num(5)))); }},
    };
    for (const auto& c : cases) {
        Parsed p;
        declare(p);
        initialise_all_but(p, c.missing);
        c.write(p);
        EXPECT_EQ(p.resolve_error(), std::string("ParserError: Found an uninitialized constant: ") + c.named +
                                         ": it is declared without a value and given none at the start");
    }
}

TEST_F(ConstantsTest, QuantifiedStatementsAreNeverConstantAssignments) {
    auto x = p.param("x", p.named("T"));
    p.state(p.ef.make_forall({x}, {p.assign(p.sym("c"), p.num(1))}));
    initialise_all_but(p, "c");
    EXPECT_EQ(p.resolve_error(),
              "ParserError: Found an uninitialized constant: c: it is declared without a value and given none at the "
              "start");
}

}  // namespace
}  // namespace velko::testing
