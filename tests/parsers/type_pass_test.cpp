// The type pass: type names, inheritance, scopes of nested types, paths,
// metrics; and that resolution never changes what it was given.
#include <gtest/gtest.h>

#include <sstream>

#include "name_resolution_test_util.h"
#include "parsers/anml_parser.h"
#include "parsers/pddl_parser.h"

namespace velko::testing {
namespace {

// Runs only the type pass, so the result still shows how each declared type was bound. Types are
// compared as objects: a primitive must come back as the same object, while the placeholder T must
// become the user type held by the new problem.
TEST(TypePass, PrimitiveTypesStayAndUserTypesBindWhereverDeclared) {
    Parsed p;
    auto x = p.param("x", p.named("T"));
    p.fluent("count", p.integer(), {x});
    // Binding has to work regardless of order, so the pass cannot resolve each fluent against only
    // those types declared before it.
    p.fluent("holder", p.named("T"));  // T is declared after its first use
    p.fluent("members", p.set_of("T"));
    p.fluent("numbers", p.mf.make_set_type(p.integer()));
    // No user type called "object" is declared here, so the name has to fall through to the
    // factory's object type.
    p.constant("anything", p.named("object"), {}, nullptr);
    p.user_type("T");
    p.instance("t1", "T");

    auto typed = NameResolver(p.env).resolve_types(p.problem);
    auto t = typed->user_types().at("T");
    EXPECT_EQ(typed->fluents().at("count")->type(), p.integer());
    ASSERT_EQ(typed->fluents().at("count")->parameters().size(), 1u);
    EXPECT_NE(typed->fluents().at("count")->parameters()[0], x) << "parameters are rebuilt";
    EXPECT_EQ(typed->fluents().at("count")->parameters()[0]->type(), t);
    EXPECT_EQ(typed->fluents().at("holder")->type(), t);
    // This works because make_set_type gives an equal result for the same element type. The set is
    // rebuilt over the resolved t, not over the placeholder it was declared with.
    EXPECT_EQ(typed->fluents().at("members")->type(), p.mf.make_set_type(t));
    EXPECT_EQ(typed->fluents().at("numbers")->type(), p.mf.make_set_type(p.integer()));
    EXPECT_EQ(typed->constants().at("anything")->type(), p.mf.make_object_type());
    EXPECT_EQ(typed->instances().at("t1")->type(), t);
    EXPECT_TRUE(typed->fluents().at("holder")->path().empty());
}

// Every place that can hold a type name is tried with one that has no declaration. A missing base
// has its own wording; the other places share "type unknown", and for a set the element's name is
// reported.
TEST(TypePass, UnboundTypeNamesAreReportedByName) {
    struct Case {
        const char* what;
        // Fills an empty problem with just the declarations that make the case fail.
        std::function<void(Parsed&)> declare;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"fluent type", [](Parsed& p) { p.fluent("f", p.named("U")); }, "UnresolvedSymbolError: U: type unknown"},
        {"constant type", [](Parsed& p) { p.constant("c", p.named("U")); }, "UnresolvedSymbolError: U: type unknown"},
        {"parameter type", [](Parsed& p) { p.action("a", {p.param("x", p.named("U"))}, {}); },
         "UnresolvedSymbolError: U: type unknown"},
        {"set element", [](Parsed& p) { p.fluent("s", p.set_of("E")); }, "UnresolvedSymbolError: E: type unknown"},
        {"instance type", [](Parsed& p) { p.instance("i", "U"); }, "UnresolvedSymbolError: U: type unknown"},
        {"base type", [](Parsed& p) { p.user_type("B", {"Z"}); },
         "UnresolvedSymbolError: Z: unknown type used in inheritance statement"},
        {"nested type used outside its scope",
         [](Parsed& p) {
             // Inner exists, but only in the scope of Outer. The fluent below belongs to the
             // problem itself, so the lookup from there must not descend into Outer.
             p.user_type("Inner", {}, p.user_type("Outer").get());
             p.fluent("f", p.named("Inner"));
         },
         "UnresolvedSymbolError: Inner: type unknown"},
    };
    for (const auto& c : cases) {
        // A new problem per case keeps the declarations of one case from binding names in the
        // next.
        Parsed p;
        c.declare(p);
        EXPECT_EQ(p.resolve_error(), c.error) << c.what;
    }
}

// B names A before A is declared, and A names the built-in object type as its base. Base sets are
// compared whole, so a leftover placeholder next to the resolved base would fail too.
TEST(TypePass, InheritanceBindsBasesDeclaredLaterAndObject) {
    Parsed p;
    p.user_type("B", {"A"});
    p.user_type("A", {"object"});
    // The problem's own type named "object" does not hide the object type.
    p.user_type("object");
    auto typed = NameResolver(p.env).resolve_types(p.problem);
    auto a = typed->user_types().at("A");
    EXPECT_EQ(typed->user_types().at("B")->base_types(), UserTypeImpl::BaseTypeSet{a});
    EXPECT_EQ(a->base_types(), UserTypeImpl::BaseTypeSet{p.mf.make_object_type()});
    // The declared type called "object" is kept as an ordinary entry of its own, distinct from the
    // built-in one that A derives from.
    EXPECT_NE(typed->user_types().at("object"), p.mf.make_object_type());
}

// A type whose bases lead back to itself is a bad declaration of the text,
// refused with the reader's own error; the types built up to the refusal
// are freed (the sanitizer build checks that nothing leaks). Bases that meet
// again further up are no loop.
TEST(TypePass, TypesThatDeriveFromThemselvesAreRefused) {
    // An empty error means the text must be accepted.
    struct Case {
        const char* what;
        bool anml;
        const char* text;
        std::string error;
    };
    const std::string self = "ParserError: The type 'b' derives from itself";
    // For the loops, the type named is the one whose base closes the circle back to a. With a < b,
    // b < c, c < a that is c, through its base a.
    const std::string loop = "ParserError: The type 'b' derives from itself through its base type 'a'";
    const char* const pddl_domain = "(define (domain d) (:requirements :typing) (:types %s))";
    // Puts the type list in place of the two-character marker, so "b - b" becomes (:types b - b).
    auto pddl = [&](const std::string& types) {
        std::string text = pddl_domain;
        return text.replace(text.find("%s"), 2, types);
    };
    // These strings must outlive the case table, which keeps only pointers into them. In the
    // chain, d appears solely as a base and is still accepted; in the last text a is listed twice,
    // once under b and once under c, and both lead to d.
    const std::vector<std::string> pddl_texts = {pddl("b - b"), pddl("a - b b - a"), pddl("a - b b - c c - d"),
                                                 pddl("b c - d a - b a - c")};
    const Case cases[] = {
        {"ANML, its own base", true, "type b < b;\n", self},
        {"ANML, a loop of two", true, "type a < b;\ntype b < a;\n", loop},
        {"ANML, a loop of three", true, "type a < b;\ntype b < c;\ntype c < a;\n",
         "ParserError: The type 'c' derives from itself through its base type 'a'"},
        {"ANML, a loop inside a type", true, "type t with { type a < b; type b < a; };\n", loop},
        {"ANML, two ways to one base", true, "type d;\ntype b < d;\ntype c < d;\ntype a < b < c;\n", ""},
        {"PDDL, its own base", false, pddl_texts[0].c_str(), self},
        {"PDDL, a loop of two", false, pddl_texts[1].c_str(), loop},
        {"PDDL, a chain", false, pddl_texts[2].c_str(), ""},
        {"PDDL, two ways to one base", false, pddl_texts[3].c_str(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // User types are kept by name in the model factory, so a shared environment could carry a
        // or b from one case into the next.
        Environment env;
        std::istringstream in(c.text);
        // With skipws cleared, formatted reads from the stream return blanks and line ends instead
        // of dropping them.
        in.unsetf(std::ios::skipws);
        EXPECT_EQ(error_text([&] {
                      if (c.anml) {
                          AnmlParser(env).parse(in);
                      } else {
                          PddlParser(env).parse(in);
                      }
                  }),
                  c.error);
    }
}

// Lookup goes from the scope of the declaration outwards. The fluent deep sits in A, which has no
// T, so the T of B is found before the problem's own; top, declared outside B, gets the problem's
// T.
TEST(TypePass, NestedScopesBindInnermostFirstAndGivePaths) {
    Parsed p;
    auto outer = p.user_type("B");
    auto inner = p.user_type("A", {}, outer.get());
    // A nested type named like a type of the problem hides it inside B only.
    auto shadow = p.user_type("T", {}, outer.get());
    p.user_type("T");
    p.fluent("deep", p.named("T"), {}, inner.get());
    p.fluent("here", p.named("T"), {}, outer.get());
    p.fluent("top", p.named("T"));
    p.fluent("items", p.set_of("A"), {}, outer.get());
    p.action("go", {p.param("x", p.named("A"))}, {}, inner.get());

    auto typed = NameResolver(p.env).resolve_types(p.problem);
    auto b = typed->user_types().at("B");
    auto a = b->user_types().at("A");
    auto nested_t = b->user_types().at("T");
    EXPECT_EQ(a->fluents().at("deep")->type(), nested_t);
    // A path lists the enclosing types from the outermost to the innermost, and includes the type
    // that holds the declaration.
    EXPECT_EQ(a->fluents().at("deep")->path(), (ScopePath{"B", "A"}));
    EXPECT_EQ(b->fluents().at("here")->type(), nested_t);
    EXPECT_EQ(b->fluents().at("here")->path(), ScopePath{"B"});
    EXPECT_EQ(typed->fluents().at("top")->type(), typed->user_types().at("T"));
    EXPECT_EQ(b->fluents().at("items")->type(), p.mf.make_set_type(a));
    EXPECT_TRUE(b->has_set_type(a)) << "nested types bring their set types into the enclosing scope";
    EXPECT_EQ(a->actions().at("go")->parameters()[0]->type(), a);
    EXPECT_EQ(a->actions().at("go")->path(), (ScopePath{"B", "A"}));
    EXPECT_NE(nested_t, shadow);
}

// The cost metric is added first and the makespan second, so finding them swapped afterwards shows
// that the cost metric was moved.
TEST(TypePass, CostMetricMovesLastAndEveryActionNeedsACost) {
    Parsed p;
    auto go = p.action("go", {}, {});
    auto cost = std::make_shared<model::MinimizeActionCost>();
    cost->add_cost(go, p.num(3));
    p.problem->add_metric(cost);
    p.problem->add_metric(std::make_shared<model::MinimizeMakespan>());

    auto typed = NameResolver(p.env).resolve_types(p.problem);
    ASSERT_EQ(typed->metrics().size(), 2u);
    EXPECT_EQ(typed->metrics()[0]->kind, model::MINIMIZE_MAKESPAN);
    ASSERT_EQ(typed->metrics()[1]->kind, model::MINIMIZE_ACTION_COST);
    // The assertion on the kind just above is what makes this downcast valid.
    const auto& costs = static_cast<const model::MinimizeActionCost&>(*typed->metrics()[1]).costs;
    ASSERT_EQ(costs.size(), 1u);
    // Costs are keyed by action object, so the key has to be the action of the typed problem for
    // later lookups by that problem's actions to succeed.
    EXPECT_EQ(costs.begin()->first, typed->actions().at("go"));
    EXPECT_EQ(costs.begin()->second, p.num(3));

    // Extends the same input problem, whose cost metric still covers only go, and resolves it
    // again.
    p.action("stay", {}, {});
    EXPECT_EQ(p.resolve_error(), "InternalError: The following action does not have a cost: stay");
    // A null cost is no cost either.
    cost->costs[p.problem->actions().at("stay")] = nullptr;
    EXPECT_EQ(p.resolve_error(), "InternalError: The following action does not have a cost: stay");
}

// Without actions no cost can be missing, so the error can come only from the second metric
// itself.
TEST(TypePass, TwoCostMetricsFailEvenWithoutActions) {
    Parsed p;
    p.problem->add_metric(std::make_shared<model::MinimizeActionCost>());
    p.problem->add_metric(std::make_shared<model::MinimizeActionCost>());
    EXPECT_EQ(p.resolve_error(), "InternalError: Multiple MINIMIZE_ACTION_COST metrics");
}

// The model factory keeps one live user type per name, so the user types a
// reader makes for a second text may be those of a problem already resolved.
// Resolution must leave them, and so that problem, as they are.
TEST(TypePass, ResolvingNeverChangesTheUserTypesItIsGiven) {
    Parsed p;
    auto t = p.user_type("T", {"S"});
    p.user_type("S");
    p.fluent("f", p.boolean(), {p.param("x", p.named("T"))}, t.get());
    p.fluent("g", p.named("S"), {}, t.get());
    p.action("go", {p.param("x", p.named("T"))}, {p.at_end(p.sym("f", {p.sym("x")}))}, t.get());
    p.constant("k", p.integer(), {}, t.get());
    // Sets i.k to 1 through the instance, although i is declared only on the next line.
    p.state(p.assign(p.dot(p.sym("i"), p.sym("k")), p.num(1)));
    p.instance("i", "T");
    // Holding the original declarations allows a check by identity that resolution did not swap
    // them inside t.
    auto original_fluent = t->fluents().at("f");
    auto original_action = t->actions().at("go");

    auto first = p.resolve();
    EXPECT_EQ(t->fluents().at("f"), original_fluent);
    EXPECT_EQ(t->actions().at("go"), original_action);
    // The base is still the unresolved placeholder for S, which a resolution working in place
    // would have replaced.
    EXPECT_EQ(t->base_types(), UserTypeImpl::BaseTypeSet{p.named("S")});
    EXPECT_TRUE(t->set_types().empty());

    auto first_t = first->user_types().at("T");
    auto first_f = first_t->fluents().at("f");
    // Resolves the very same input a second time; each run must build its own problem and its own
    // T.
    auto second = p.resolve();
    auto second_t = second->user_types().at("T");
    EXPECT_NE(first, second);
    EXPECT_NE(first_t, second_t);
    // The first problem still sees its own, resolved declarations.
    EXPECT_EQ(first_t->fluents().at("f"), first_f);
    EXPECT_EQ(first_t->fluents().at("g")->type(), first->user_types().at("S"));
    EXPECT_EQ(first_f->parameters()[0]->type(), first_t);
    EXPECT_EQ(first_t->base_types(), UserTypeImpl::BaseTypeSet{first->user_types().at("S")});
    EXPECT_EQ(first->instances().at("i")->type(), first_t);
    EXPECT_EQ(second->instances().at("i")->type(), second_t);
    EXPECT_EQ(second_t->base_types(), UserTypeImpl::BaseTypeSet{second->user_types().at("S")});
    // The value assigned to i.k is recorded in the constant under the instance's name, once in
    // each resolved problem.
    EXPECT_EQ(first_t->constants().at("k")->value("i")->default_value(), p.num(1));
    EXPECT_EQ(second_t->constants().at("k")->value("i")->default_value(), p.num(1));
}

// A reader may give an instance or a base the user type object itself
// rather than a placeholder; it then stands for the resolved type of that
// name, not for the input's object.
TEST(TypePass, UserTypeObjectsGivenDirectlyStandForTheResolvedTypes) {
    Parsed p;
    auto a = p.user_type("A");
    auto b = p.user_type("B");
    // The base is the type object of A itself, so there is no placeholder name to look up.
    b->add_base_type(a);
    p.problem->add_instance(p.mf.make_instance("x", a));
    p.problem->add_instance(p.mf.make_instance("o", p.mf.make_object_type()));
    auto resolved = p.resolve();
    auto resolved_a = resolved->user_types().at("A");
    EXPECT_EQ(resolved->user_types().at("B")->base_types(), UserTypeImpl::BaseTypeSet{resolved_a});
    EXPECT_EQ(resolved->instances().at("x")->type(), resolved_a);
    // The built-in object type has no resolved counterpart and stays the factory's own.
    EXPECT_EQ(resolved->instances().at("o")->type(), p.mf.make_object_type());
}

TEST(TypePass, ScopeBookkeepingRestoresOuterBindings) {
    // Two separate objects of the same kind, so that the checks can tell by identity which binding
    // is in the table.
    auto boolean = std::make_shared<model::BooleanTypeBase>();
    auto other = std::make_shared<model::BooleanTypeBase>();
    TypeTable table{{"outer", boolean}};
    TypeTable saved;
    std::unordered_set<std::string> added;
    add_type(table, saved, added, "outer", other);
    add_type(table, saved, added, "outer", other);  // bound twice: the first saved binding stays
    add_type(table, saved, added, "inner", other);
    // The name inner has no binding from outside, so restoring must remove it entirely. Were its
    // first value saved as an outer binding by this second call, inner would survive the restore.
    add_type(table, saved, added, "inner", boolean);
    EXPECT_EQ(table.at("outer"), other);
    restore_types(table, saved, added);
    // Comparing the whole table covers both halves: outer is back to its first value and inner is
    // gone.
    EXPECT_EQ(table, (TypeTable{{"outer", boolean}}));
}

}  // namespace
}  // namespace velko::testing
