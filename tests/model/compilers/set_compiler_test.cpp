// Set compilation: the boolean encoding of set-typed fluents and constants,
// the element-wise translation of set expressions, action rebuilding,
// refusals, and plans mapped both ways with set post-conditions rebuilt.
#include "model/compilers/set_compiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compiler_test_util.h"
#include "model/function_value.h"
#include "model/metric.h"
#include "plans/pot_plan.h"
#include "plans/time_triggered_plan.h"

namespace velko::model {
namespace {

using testing::error_text;
using testing::text;

// Holds three locations and one robot, with set-valued fluents and constants over the locations,
// some of them taking a robot. The tests compile this small problem and check the boolean form, in
// which a set becomes one truth value per possible element. Nodes are compared by pointer, which
// relies on the factory returning the same node for the same content. Members are initialized in
// declaration order, so types must precede instances, and both must precede the fluents and
// constants built from them.
class SetCompilerTest : public testing::CompilerTest {
protected:
    using Nodes = std::vector<Node*>;

    std::shared_ptr<BooleanTypeBase> boolean = mf.make_boolean_type();
    std::shared_ptr<UserTypeImpl> loc = mf.make_user_type("Loc");
    std::shared_ptr<UserTypeImpl> robot = mf.make_user_type("Robot");
    std::shared_ptr<SetTypeBase> locs = mf.make_set_type(loc);
    std::shared_ptr<IntegerTypeBase> ints = mf.make_integer_type();
    std::shared_ptr<SetTypeBase> int_set = mf.make_set_type(ints);
    std::shared_ptr<InstanceImpl> l1 = mf.make_instance("l1", loc);
    std::shared_ptr<InstanceImpl> l2 = mf.make_instance("l2", loc);
    std::shared_ptr<InstanceImpl> l3 = mf.make_instance("l3", loc);
    std::shared_ptr<InstanceImpl> r1 = mf.make_instance("r1", robot);
    std::shared_ptr<FluentImpl> visited = mf.make_fluent("visited", locs, {}, {});
    std::shared_ptr<FluentImpl> carried = mf.make_fluent("carried", locs, {}, {param("r", robot)});
    std::shared_ptr<FluentImpl> x = mf.make_fluent("x", ints, {}, {});
    std::shared_ptr<FluentImpl> where = mf.make_fluent("where", loc, {}, {});
    // Without parameters, the table has a single entry whose argument list is empty. The entry of
    // allowed is keyed by the robot instead.
    std::shared_ptr<ConstantImpl> goals = mf.make_constant("goals", locs, {}, {}, {{"", table({{{}, set({l1, l3})}})}});
    std::shared_ptr<ConstantImpl> allowed =
        mf.make_constant("allowed", locs, {}, {param("r", robot)}, {{"", table({{{ref(r1)}, set({l2})}})}});

    // Each pair gives an argument list and the value the constant has for it.
    std::shared_ptr<FunctionValueImpl> table(const std::vector<std::pair<Nodes, Node*>>& entries) {
        auto t = std::make_shared<FunctionValueImpl>();
        for (const auto& [k, v] : entries) t->add_assignment(k, v);
        return t;
    }
    Node* set(const std::vector<std::shared_ptr<InstanceImpl>>& is) {
        Nodes elements;
        for (const auto& i : is) elements.push_back(ref(i));
        return ef.make_set_constant(elements);
    }
    Node* V() { return ef.make_fluent_reference(visited, {}); }
    // An empty fluent list selects the fixture's four, so a problem without fluents has to be
    // built through the factory directly. The constants goals and allowed are part of each problem
    // made here and are compiled with it.
    std::shared_ptr<ProblemInstanceImpl> problem(const std::vector<std::shared_ptr<ActionImpl>>& actions,
                                                 const Nodes& expressions = {},
                                                 const std::vector<std::shared_ptr<PlanQualityMetric>>& metrics = {},
                                                 std::vector<std::shared_ptr<FluentImpl>> fluents = {}) {
        if (fluents.empty()) fluents = {visited, carried, x, where};
        return mf.make_problem_instance(actions, fluents, {goals, allowed}, {l1, l2, l3, r1}, {loc, robot},
                                        expressions, {}, metrics);
    }
    // The problem's own expressions, sorted by their printed form.
    template <typename Expressions>
    static std::vector<std::string> printed_set(const Expressions& s) {
        std::vector<std::string> out;
        for (Node* n : s) out.push_back(text(n));
        std::sort(out.begin(), out.end());
        return out;
    }
};

// A set of locations becomes a boolean with one extra parameter for the element. Fluents take it
// last, as in carried(r, _st), but constants take it first, as in allowed(st, r), so code that
// builds argument lists must keep the two orders apart.
TEST_F(SetCompilerTest, EncodesSetFluentsAndConstants) {
    SetCompiler compiler(problem({}));
    auto result = compiler.get_result();
    auto v = result->fluents().at("visited");
    ASSERT_EQ(v->parameters().size(), 1U);
    EXPECT_TRUE(v->type()->is_boolean());
    EXPECT_EQ(v->parameters()[0]->name(), "_st");
    auto c = result->fluents().at("carried");
    ASSERT_EQ(c->parameters().size(), 2U);
    EXPECT_EQ(c->parameters()[0]->name(), "r");
    EXPECT_EQ(c->parameters()[1]->name(), "_st");
    // An integer fluent needs no encoding and is passed on as the same object.
    EXPECT_EQ(result->fluents().at("x"), x);

    auto g = result->constants().at("goals");
    ASSERT_EQ(g->parameters().size(), 1U);
    EXPECT_EQ(g->parameters()[0]->name(), "st");
    // The set {l1, l3} must give an answer for each location: looking up l2 yields false, not a
    // missing value.
    for (const auto& [i, v] : {std::pair{l1, true}, std::pair{l2, false}, std::pair{l3, true}}) {
        EXPECT_EQ(g->value("")->assignment({ref(i)}), ef.make_boolean_constant(v));
    }
    auto a = result->constants().at("allowed");
    ASSERT_EQ(a->parameters().size(), 2U);
    EXPECT_EQ(a->parameters()[0]->name(), "st");
    // The key is the element, then the robot. With allowed(r1) = {l2}, the pair (l2, r1) is true
    // and (l1, r1) is false.
    EXPECT_EQ(a->value("")->assignment({ref(l2), ref(r1)}), yes());
    EXPECT_EQ(a->value("")->assignment({ref(l1), ref(r1)}), no());
}

// Runs the expression translator on its own, with tables that lead from the original fluents and
// constants to their compiled forms.
TEST_F(SetCompilerTest, TranslatesSetExpressions) {
    SetCompiler compiler(problem({}));
    auto result = compiler.get_result();
    auto v = result->fluents().at("visited");
    auto c = result->fluents().at("carried");
    auto a = result->constants().at("allowed");
    auto vis = [&](const std::shared_ptr<InstanceImpl>& i) { return ef.make_fluent_reference(v, {ref(i)}); };
    ExpressionSetCompiler::ConstantTable constants{{allowed, a}};
    ExpressionSetCompiler::FluentTable fluents{{visited, v}, {carried, c}};
    ExpressionSetCompiler translate(env, constants, fluents, result->instances());
    ExpressionSimplifier simplify(env);
    // Translation works element by element and leaves constant parts in place, so the result is
    // simplified before it is compared with the short expected form.
    auto tr = [&](Node* n) { return simplify(translate(n).expression); };
    struct Case {
        std::string what;
        Node* input;
        Node* expected;
    };
    // For the subset, each visited location must be in {l1, l2}. That holds for l1 and l2 whatever
    // their state, so what remains is that l3 is not visited. The membership cases show both
    // argument orders: carried receives (r1, l1), while allowed is looked up with l2 before r1. An
    // equality between plain integers is left alone.
    std::vector<Case> cases{
        {"membership", ef.make_in(ref(l2), V()), vis(l2)},
        {"membership, parameters", ef.make_in(ref(l1), ef.make_fluent_reference(carried, {ref(r1)})),
         ef.make_fluent_reference(c, {ref(r1), ref(l1)})},
        {"constant, element first", ef.make_in(ref(l2), ef.make_constant_reference(allowed, {ref(r1)})), yes()},
        {"in a set constant", ef.make_in(ref(l1), set({l1, l2})), yes()},
        {"not in a set constant", ef.make_in(ref(l3), set({l1, l2})), no()},
        {"subset", ef.make_subset(V(), set({l1, l2})), ef.make_not(vis(l3))},
        {"constant sets equal", ef.make_equals(set({l1}), set({l1})), yes()},
        {"constant sets differ", ef.make_equals(set({l1}), set({l2})), no()},
        {"ordinary equality", ef.make_equals(ef.make_fluent_reference(x, {}), num(3)),
         ef.make_equals(ef.make_fluent_reference(x, {}), num(3))},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.what);
        EXPECT_EQ(tr(cs.input), cs.expected) << text(tr(cs.input));
    }

    // The union leaves l1 and l2 at their own values, and such self-assignments vanish in
    // simplification. For l3 the new value is visited(l3) or true, which folds to true, so one
    // assignment remains.
    Node* add = tr(ef.make_assign(V(), ef.make_union(V(), set({l3}))));
    EXPECT_EQ(add, ef.make_assign(vis(l3), yes()));
    // A set assigned itself assigns nothing: the empty conjunction folds to true.
    EXPECT_EQ(tr(at_start(ef.make_assign(V(), V()))), at_start(yes()));
    // Left unsimplified to look at the conjunction itself. Assigning the empty set must write
    // false for each location, or old members would survive the assignment.
    Node* clear = translate(ef.make_assign(V(), set({}))).expression;
    ASSERT_TRUE(ef.is_and(clear));
    Nodes got(clear->children().begin(), clear->children().end());
    // The order of the conjuncts does not matter here, so both lists are sorted by node id before
    // the comparison.
    std::sort(got.begin(), got.end(), [](Node* p, Node* q) { return p->id < q->id; });
    Nodes expected{ef.make_assign(vis(l1), no()), ef.make_assign(vis(l2), no()), ef.make_assign(vis(l3), no())};
    std::sort(expected.begin(), expected.end(), [](Node* p, Node* q) { return p->id < q->id; });
    EXPECT_EQ(got, expected);
}

// The assignment of {l1} becomes one timed expression per location instead of one conjunction.
// Locations outside the set are written as false, so the old content is replaced whole and not
// merely extended.
TEST_F(SetCompilerTest, RebuildsActionsOnTheirOwnParameters) {
    auto r = param("r", robot);
    auto load = mf.make_action("load", {}, false, {r},
                               {at_start(ef.make_assign(ef.make_fluent_reference(carried, {ref(r)}), set({l1})))}, {});
    auto costs = std::make_shared<MinimizeActionCost>();
    costs->add_cost(load, num(2));
    SetCompiler compiler(problem({load}, {ef.make_in(ref(l3), V())}, {costs}));
    auto result = compiler.get_result();
    auto compiled = result->actions().at("load");
    ASSERT_EQ(compiled->parameters().size(), 1U);
    EXPECT_NE(compiled->parameters()[0], r);
    auto c = result->fluents().at("carried");
    // The expected nodes refer to the new parameter; a reference left on r would be a different
    // node and fail the comparison.
    Node* mine = ref(compiled->parameters()[0]);
    Nodes expected;
    for (const auto& [i, v] : {std::pair{l1, true}, std::pair{l2, false}, std::pair{l3, false}}) {
        expected.push_back(at_start(ef.make_assign(ef.make_fluent_reference(c, {mine, ref(i)}), ef.make_boolean_constant(v))));
    }
    // The action's expressions are read in their own order, so this comparison relies on them
    // being iterated by rising node id.
    std::sort(expected.begin(), expected.end(), [](Node* p, Node* q) { return p->id < q->id; });
    EXPECT_EQ(Nodes(compiled->expressions().begin(), compiled->expressions().end()), expected);
    // Expressions of the problem itself are translated too: l3 in visited becomes visited(l3).
    EXPECT_EQ(printed_set(result->expressions()), std::vector<std::string>{text(
                                                      ef.make_fluent_reference(result->fluents().at("visited"), {ref(l3)}))});
    ASSERT_EQ(result->metrics().size(), 1U);
    // The cost is looked up under the compiled action, so the metric must be rebuilt with new
    // keys.
    EXPECT_EQ(static_cast<const MinimizeActionCost&>(*result->metrics()[0]).costs.at(compiled), num(2));
}

TEST_F(SetCompilerTest, RefusesWhatItCannotCompile) {
    // The value of f(r1) can change during a plan, so it names no fixed element. It is refused
    // both as the left side of a membership and inside a set constant.
    auto f_of = mf.make_fluent("f", loc, {}, {param("r", robot)});
    Node* fluent_element = ef.make_fluent_reference(f_of, {ref(r1)});
    Node* bad_in = ef.make_in(fluent_element, V());
    Node* bad_set = ef.make_set_constant({fluent_element});
    // A set has no single boolean to stand for it under an ordinary operator such as not.
    Node* set_under_not = ef.make_not(V());
    // Unbounded integers cannot be listed, so there is no finite family of booleans for this set.
    auto infinite = mf.make_fluent("numbers", int_set, {}, {});
    auto simulated = mf.make_action("sim", {}, false, {}, {}, {});
    // A null effect is enough, because the refusal depends on the action having an effect and not
    // on what the effect holds.
    simulated->add_simulated_effect(nullptr);
    // Compiling a set constant reads its value table. With no table the map lookup fails, and the
    // case expects that lookup's own message. The problem is built directly so that goals and
    // allowed stay out of it.
    auto unvalued = mf.make_constant("unvalued", locs, {}, {}, {});
    Node* increase = ef.make_increase(V(), set({l1}));
    Node* decrease = ef.make_decrease(V(), set({l1}));
    // The body does not use the bound variable and locations are finite, so it is the quantifier
    // as such that is refused.
    Node* quantifier = ef.make_forall({param("l", loc)}, {ef.make_in(ref(l1), V())});
    struct Case {
        std::string what;
        std::shared_ptr<ProblemInstanceImpl> input;
        std::string error;
    };
    std::vector<Case> cases{
        {"membership of a fluent", problem({}, {bad_in}),
         "InternalError: Set compiler is not able to handle this expression: " + text(bad_in)},
        {"set constant with a fluent", problem({}, {ef.make_equals(V(), bad_set)}),
         "InternalError: Set compiler is not able to handle this expression: " + text(bad_set)},
        {"set under a rebuilt kind", problem({}, {set_under_not}),
         "InternalError: Set compiler is not able to handle this expression: " + text(set_under_not)},
        {"increase of a set", problem({}, {increase}),
         "InternalError: Set compiler is not able to handle this expression: " + text(increase) +
             " (a set is assigned, never increased or decreased)"},
        {"decrease of a set", problem({}, {decrease}),
         "InternalError: Set compiler is not able to handle this expression: " + text(decrease) +
             " (a set is assigned, never increased or decreased)"},
        {"quantifier", problem({}, {quantifier}),
         "InternalError: Set compiler is not able to handle this expression: " + text(quantifier) +
             " (quantifiers must be compiled away before sets)"},
        {"infinite elements", problem({}, {}, {}, {infinite}),
         "InternalError: Infinite sets are not supported: " + int_set->reference_name()},
        {"set constant without a value", mf.make_problem_instance({}, {}, {unvalued}, {}, {loc}, {}, {}, {}),
         "map::at:  key not found"},
        {"simulated effects", problem({simulated}),
         "InternalError: Set compiler cannot be applied to problem with simulated effects"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetCompiler compiler(c.input);
        EXPECT_EQ(error_text([&] { compiler.get_result(); }), c.error);
    }
}

// The plans are built on the compiled action, so get_result has to run before any mapping. Steps
// of both plan kinds are then followed back to load, and forward again.
TEST_F(SetCompilerTest, MapsPlansBothWays) {
    auto r = param("r", robot);
    auto load = mf.make_action("load", {}, false, {r}, {}, {});
    SetCompiler compiler(problem({load}));
    auto result = compiler.get_result();
    auto compiled = result->actions().at("load");
    auto c = result->fluents().at("carried");
    // The truth values of one set are gathered into a single equality: true for l1 and l3 and
    // false for l2 gives carried(r1) = {l1, l3}. The conjunct x = 3 does not concern a set and is
    // kept as it is.
    Node* post = ef.make_and({ef.make_equals(ef.make_fluent_reference(c, {ref(r1), ref(l1)}), yes()),
                              ef.make_equals(ef.make_fluent_reference(c, {ref(r1), ref(l2)}), no()),
                              ef.make_equals(ef.make_fluent_reference(x, {}), num(3)),
                              ef.make_equals(ef.make_fluent_reference(c, {ref(r1), ref(l3)}), yes())});
    Node* expected = ef.make_and({ef.make_equals(ef.make_fluent_reference(x, {}), num(3)),
                                  ef.make_equals(ef.make_fluent_reference(carried, {ref(r1)}), set({l1, l3}))});
    Nodes arguments{ref(r1)};

    auto tt = std::make_shared<TimeTriggeredPlan>(env);
    // This step has an instance and no duration. Mapped back, it has an explicit duration of 0 and
    // no instance.
    tt->add_step(std::make_shared<TimeTriggeredStep>(rational(1), compiled, arguments, post, r1));
    auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(compiler.map_back(tt));
    ASSERT_TRUE(back);
    const auto& step = *back->steps.at(rational(1)).front();
    EXPECT_EQ(step.action, load);
    EXPECT_EQ(step.parameters, arguments);
    EXPECT_TRUE(step.has_duration);
    EXPECT_EQ(step.duration, rational(0));
    EXPECT_EQ(step.instance, nullptr);
    EXPECT_EQ(step.post_condition, expected);

    auto pot = std::make_shared<POTPlan>(env);
    auto first = pot->add_step(rational(0), compiled, arguments, nullptr, nullptr);
    // One step without and one with a duration cover both forms. The precedence between them must
    // be set up again between the mapped steps.
    auto second = pot->add_step(rational(1), compiled, arguments, rational(2), nullptr, nullptr);
    pot->add_precedence(first, second);
    auto pot_back = std::dynamic_pointer_cast<POTPlan>(compiler.map_back(pot));
    ASSERT_TRUE(pot_back);
    for (const auto& s : pot_back->steps) {
        EXPECT_EQ(s->action, load);
        EXPECT_TRUE(s->has_duration);
        // The delay tells the mapped steps apart: the one at 1 is the second and must have exactly
        // one predecessor.
        EXPECT_EQ(pot_back->predecessors(s).size(), s->delay_time == rational(1) ? 1U : 0U);
    }

    auto forward = compiler.map_forward(back);
    EXPECT_EQ(forward->steps.at(rational(1)).front()->action, compiled);
    // Going forward, the post-condition is dropped and not encoded as booleans again.
    EXPECT_EQ(forward->steps.at(rational(1)).front()->post_condition, nullptr);
    // Single steps can be mapped without a plan. The instance r1 is dropped here as well, while
    // the forward call returns a list, with one target for load.
    auto [i, a, args] = compiler.map_back(r1, compiled, arguments);
    EXPECT_EQ(i, nullptr);
    EXPECT_EQ(a, load);
    auto targets = compiler.map_forward(r1, load, arguments);
    ASSERT_EQ(targets.size(), 1U);
    EXPECT_EQ(std::get<1>(targets[0]), compiled);

    const std::string unknown = "InternalError: Found an action that is unknown to the set compiler!";
    // Each direction accepts the actions of one side: back already holds original actions and
    // cannot be mapped back again, and tt holds compiled ones and cannot be mapped forward. The
    // calls for single steps fail with the same error.
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { compiler.map_back(back); }, [&] { compiler.map_forward(tt); },
             [&] { compiler.map_back(nullptr, load, {}); }, [&] { compiler.map_forward(nullptr, compiled, {}); }}) {
        EXPECT_EQ(error_text(call), unknown);
    }
    // A null plan is neither of the two plan kinds, so it ends in this error and not in a null
    // result.
    EXPECT_EQ(error_text([&] { compiler.map_back(std::shared_ptr<Plan>()); }),
              "InternalError: Unknown plan kind to be converted by the set compiler");
}

}  // namespace
}  // namespace velko::model
