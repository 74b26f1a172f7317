// The expression pass and the entry: names in statements of every scope,
// the statement check, label orderings, action costs and metrics.
#include <gtest/gtest.h>

#include "name_resolution_test_util.h"

namespace velko::testing {
namespace {

using model::MinimizeActionCost;

// Reads the last metric, so the problem needs at least one, and a cost metric must already have
// been moved to the end. The kind is checked because the cast itself checks nothing. The reference
// points into the problem, which must outlive it.
const MinimizeActionCost& cost_metric(const std::shared_ptr<ProblemInstanceImpl>& problem) {
    const auto& metric = *problem->metrics().back();
    EXPECT_EQ(metric.kind, model::MINIMIZE_ACTION_COST);
    return static_cast<const MinimizeActionCost&>(metric);
}

TEST(ExpressionPass, ResolvesAStructuredProblem) {
    Parsed p;
    // type Robot with { fluent boolean busy; constant integer speed;
    //                   action work(integer n) { [start] busy := true; [end] done > n; }; };
    // instance Robot r1, r2; fluent integer done; constant integer limit := 4;
    // [start] done := 0; [start] r1.speed := 2; r2.speed := 3; [end] done >= limit; [end] r1.busy;
    auto robot = p.user_type("Robot");
    p.fluent("busy", p.boolean(), {}, robot.get());
    p.constant("speed", p.integer(), {}, robot.get());
    // The body names "done", which is declared further down, so resolution cannot depend on the
    // order of declarations.
    p.action("work", {p.param("n", p.integer())},
             {p.at_start(p.assign(p.sym("busy"), p.ef.make_boolean_constant(true))),
              p.at_end(p.ef.make_gt(p.sym("done"), p.sym("n")))},
             robot.get());
    p.instance("r1", "Robot");
    p.instance("r2", "Robot");
    p.fluent("done", p.integer());
    p.constant("limit", p.integer());
    p.state(p.assign(p.sym("limit"), p.num(4)));
    p.state(p.at_start(p.assign(p.sym("done"), p.num(0))));
    p.state(p.at_start(p.assign(p.dot(p.sym("r1"), p.sym("speed")), p.num(2))));
    // Written without a time, yet it initialises the constant just as the [start] form for r1
    // does.
    p.state(p.assign(p.dot(p.sym("r2"), p.sym("speed")), p.num(3)));
    Node* goal = p.at_end(p.ef.make_ge(p.sym("done"), p.sym("limit")));
    p.state(goal);
    p.state(p.at_end(p.dot(p.sym("r1"), p.sym("busy"))));

    auto resolved = p.resolve();
    auto& ef = p.ef;
    auto r = resolved->user_types().at("Robot");
    // Expected expressions are built with the same factory and compared as node pointers. This
    // works because the factory gives the same node for the same content; nodes from another
    // environment would not compare equal.
    auto done = ef.make_fluent_reference(resolved->fluents().at("done"), {});
    auto limit = resolved->constants().at("limit");
    EXPECT_EQ(limit->value()->default_value(), p.num(4));
    EXPECT_EQ(r->constants().at("speed")->value("r1")->default_value(), p.num(2));
    EXPECT_EQ(r->constants().at("speed")->value("r2")->default_value(), p.num(3));

    Node* r1 = ef.make_instance_reference(resolved->instances().at("r1"));
    // Of the six statements written, the three that give values to constants are gone; the other
    // three remain in the order written, with their names resolved.
    const std::vector<Node*> expected = {
        p.at_start(p.assign(done, p.num(0))),
        p.at_end(ef.make_ge(done, ef.make_constant_reference(limit, {}))),
        p.at_end(ef.make_scoping(r1, ef.make_fluent_reference(r->fluents().at("busy"), {}))),
    };
    EXPECT_EQ(resolved->expressions(), expected);

    auto work = r->actions().at("work");
    // The action was declared with an empty path; resolution fills in the type that encloses it.
    EXPECT_EQ(work->path(), ScopePath{"Robot"});
    Node* n = ef.make_parameter_reference(work->parameters()[0]);
    const model::ExpressionSet body = {
        p.at_start(p.assign(ef.make_fluent_reference(r->fluents().at("busy"), {}), ef.make_boolean_constant(true))),
        p.at_end(ef.make_gt(done, n)),
    };
    EXPECT_EQ(work->expressions(), body);
    // Only "done" counts here: "busy" stays with its type and is not copied into the problem.
    EXPECT_EQ(resolved->fluents().size(), 1u);
    EXPECT_EQ(resolved->instances().size(), 2u);
    EXPECT_EQ(resolved->user_types().size(), 1u);
}

TEST(ExpressionPass, ParametersHideNamesOfTheScopeInsideTheirActionOnly) {
    Parsed p;
    p.fluent("x", p.integer());
    p.action("a", {p.param("x", p.integer())}, {p.at_start(p.ef.make_gt(p.sym("x"), p.num(0)))});
    // The same text as in the action, but stated outside it: there "x" is the parameter, here it
    // must be the fluent again, so the action's binding has to be undone when its scope ends.
    p.state(p.at_end(p.ef.make_gt(p.sym("x"), p.num(0))));
    auto resolved = p.resolve();
    auto& ef = p.ef;
    auto a = resolved->actions().at("a");
    EXPECT_EQ(*a->expressions().begin(),
              p.at_start(ef.make_gt(ef.make_parameter_reference(a->parameters()[0]), p.num(0))));
    EXPECT_EQ(*resolved->expressions().begin(),
              p.at_end(ef.make_gt(ef.make_fluent_reference(resolved->fluents().at("x"), {}), p.num(0))));
}

TEST(ExpressionPass, StatementsMustBeBooleanOrVoid) {
    struct Case {
        const char* what;
        std::function<void(Parsed&)> write;
        std::string error;
    };
    // The same sum fails in two places: under [end] the temporal expression refuses its operand,
    // while without a time the check on whole statements does. That is why the two messages
    // differ.
    const std::vector<Case> cases = {
        {"arithmetic goal", [](Parsed& p) { p.state(p.at_end(p.ef.make_plus(p.sym("f"), p.num(1)))); },
         "TypeCheckingError: Found a temporal expression having a non-boolean and non-void as second operand: "
         "[end] (f + 1)"},
        {"untimed arithmetic", [](Parsed& p) { p.state(p.ef.make_plus(p.sym("f"), p.num(1))); },
         "TypeCheckingError: The expression '(f + 1)' should be boolean or void, but it is integer"},
        {"undeclared fluent", [](Parsed& p) { p.state(p.at_end(p.sym("g"))); },
         "UnresolvedSymbolError: g: name unknown in expression [end] unresolved<g>"},
        {"constant assigned in an action",
         [](Parsed& p) {
             p.constant("c", p.integer());
             // The constant gets its value at the top level first, so the assignment inside the
             // action is the only fault left to report.
             p.state(p.assign(p.sym("c"), p.num(0)));
             p.action("a", {}, {p.at_start(p.assign(p.sym("c"), p.num(1)))});
         },
         "InternalError: It is allowed to assign a value to a constant only in the top level scope"},
        // Named as written, not as the statement at the start it would be.
        {"action statement of integer type", [](Parsed& p) { p.action("a", {}, {p.sym("f")}); },
         "TypeCheckingError: The expression 'f' should be boolean or void, but it is integer"},
    };
    for (const auto& c : cases) {
        Parsed p;
        p.fluent("f", p.integer());
        c.write(p);
        EXPECT_EQ(p.resolve_error(), c.error) << c.what;
    }

    // The accepted side of the rule: assignments to a fluent pass with or without a time, and both
    // remain as statements, unlike assignments to constants.
    Parsed p;
    p.fluent("f", p.integer());
    p.state(p.at_start(p.assign(p.sym("f"), p.num(3))));
    p.state(p.assign(p.sym("f"), p.num(4)));
    EXPECT_EQ(p.resolve()->expressions().size(), 2u);
}

TEST(ExpressionPass, LabelOrderingsPairTheStatementsCarryingTheLabels) {
    Parsed p;
    p.fluent("g", p.boolean());
    p.fluent("h", p.boolean());
    p.state(p.labelled("l1", p.sym("g")));
    p.state(p.labelled("l2", p.sym("h")));
    auto& ef = p.ef;
    p.state(ef.make_lt(ef.make_label_reference("l1"), ef.make_label_reference("l2")));
    // Only LT over two label references is an ordering.
    Node* le = ef.make_le(ef.make_label_reference("l1"), ef.make_label_reference("l2"));
    p.state(le);

    auto resolved = p.resolve();
    // The label tables hold the resolved statements, so the expected nodes refer to the resolved
    // fluents and not to the symbols written above.
    Node* s1 = p.labelled("l1", ef.make_fluent_reference(resolved->fluents().at("g"), {}));
    Node* s2 = p.labelled("l2", ef.make_fluent_reference(resolved->fluents().at("h"), {}));
    // "l1 < l2" becomes the pair (s1, s2), with the earlier statement first.
    EXPECT_EQ(resolved->labels_orderings(), (ProblemInstanceImpl::LabelOrderings{{s1, s2}}));
    EXPECT_EQ(resolved->labels(), (ProblemInstanceImpl::LabelTable{{"l1", s1}, {"l2", s2}}));
    // Four statements went in and three come out: the LT ordering has moved to its own table,
    // while the LE over the same labels stays an ordinary expression. Comparing as sets leaves
    // their order open.
    EXPECT_EQ(model::ExpressionSet(resolved->expressions().begin(), resolved->expressions().end()),
              (model::ExpressionSet{s1, s2, le}));
}

// A label no statement of the problem carries is the system's own error,
// naming the label and the ordering.
TEST(ExpressionPass, OrderingOnAnUnknownLabelIsAnUnresolvedSymbol) {
    for (bool in_action : {false, true}) {
        Parsed p;
        p.fluent("g", p.boolean());
        p.state(p.labelled("l1", p.sym("g")));
        // Here "l2" does exist, but on a statement inside an action. The error must be the same,
        // because an ordering of the problem sees only labels on the problem's own statements.
        if (in_action) p.action("a", {}, {p.labelled("l2", p.sym("g"))});
        auto& ef = p.ef;
        p.state(ef.make_lt(ef.make_label_reference("l1"), ef.make_label_reference("l2")));
        EXPECT_EQ(p.resolve_error(), "UnresolvedSymbolError: l2 in expression (start(l1) < start(l2))");
    }
}

TEST(ExpressionPass, ActionCostsAreResolvedInTheirActionAndTheMetricComesLast) {
    Parsed p;
    auto robot = p.user_type("Robot");
    auto work = p.action("work", {}, {}, robot.get());
    auto go = p.action("go", {p.param("n", p.integer())}, {});
    auto stay = p.action("stay", {}, {});
    p.fluent("fuel", p.integer());
    auto costs = std::make_shared<MinimizeActionCost>();
    // "n" exists only as a parameter of go, so this cost can be resolved only with that action's
    // bindings in force; "fuel" in the next cost comes from the problem.
    costs->add_cost(go, p.sym("n"));
    costs->add_cost(stay, p.sym("fuel"));
    costs->add_cost(work, p.num(7));
    // Added first on purpose: after resolution the cost metric must be at index 1 and the
    // final-value metric at index 0, which the cast below relies on.
    p.problem->add_metric(costs);
    p.problem->add_metric(std::make_shared<model::MinimizeExpressionOnFinalValue>(p.sym("fuel")));

    auto resolved = p.resolve();
    auto& ef = p.ef;
    ASSERT_EQ(resolved->metrics().size(), 2u);
    const auto& minimize = static_cast<const model::MinimizeExpressionOnFinalValue&>(*resolved->metrics()[0]);
    Node* fuel = ef.make_fluent_reference(resolved->fluents().at("fuel"), {});
    EXPECT_EQ(minimize.expression, fuel);
    auto resolved_go = resolved->actions().at("go");
    const auto& table = cost_metric(resolved).costs;
    // The keys are the actions looked up in the resolved problem, including the one nested in
    // Robot, so a cost is found by the action as it stands after resolution.
    EXPECT_EQ(table, (ActionCostTable{{resolved_go, ef.make_parameter_reference(resolved_go->parameters()[0])},
                                      {resolved->actions().at("stay"), fuel},
                                      {resolved->user_types().at("Robot")->actions().at("work"), p.num(7)}}));
}

TEST(ExpressionPass, ActionsWithoutACostAreNamed) {
    for (bool nested : {false, true}) {
        Parsed p;
        auto robot = p.user_type("Robot");
        auto go = p.action("go", {}, {});
        // Once beside go and once inside Robot: actions of user types need a cost too, and the
        // message gives the bare name in both cases.
        p.action("idle", {}, {}, nested ? robot.get() : nullptr);
        auto costs = std::make_shared<MinimizeActionCost>();
        costs->add_cost(go, p.num(1));
        p.problem->add_metric(costs);
        EXPECT_EQ(p.resolve_error(), "InternalError: The following action does not have a cost: idle");
    }
}

TEST(ExpressionPass, ObjectiveOverAnUndeclaredNameIsRefusedByName) {
    Parsed p;
    // A metric's expression goes through the same name lookup as a statement, so the error has the
    // same form, with the expression quoted alone.
    p.problem->add_metric(std::make_shared<model::MaximizeExpressionOnFinalValue>(p.sym("nowhere")));
    EXPECT_EQ(p.resolve_error(), "UnresolvedSymbolError: nowhere: name unknown in expression unresolved<nowhere>");
}

TEST(ExpressionPass, ScopeBookkeepingRestoresOuterBindings) {
    Parsed p;
    Node* outer = p.num(1);
    Node* inner = p.num(2);
    BindingTable table{{p.sym("x"), outer}};
    BindingTable saved;
    NodeSet added;
    // Binds x to 2 and keeps the outer 1 in saved. The repeated call must not replace that saved 1
    // with the 2 now in the table.
    add_subs(table, saved, added, p.sym("x"), inner);
    add_subs(table, saved, added, p.sym("x"), inner);
    // y has no outer binding, so it is recorded as added. Binding it again must not make the first
    // inner value look like an outer one, or it would survive the restore.
    add_subs(table, saved, added, p.sym("y"), inner);
    add_subs(table, saved, added, p.sym("y"), outer);
    EXPECT_EQ(table.at(p.sym("x")), inner);
    // Puts x back to 1 and removes y, leaving the table as it was before the four calls.
    restore_subs(table, saved, added);
    EXPECT_EQ(table, (BindingTable{{p.sym("x"), outer}}));
}

}  // namespace
}  // namespace velko::testing
