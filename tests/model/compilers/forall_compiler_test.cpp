// Forall expansion: copies per value combination and their order, intervals,
// metrics, refusals, and plans mapped both ways.
#include "model/compilers/forall_compiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "compiler_test_util.h"
#include "model/metric.h"
#include "plans/pot_plan.h"
#include "plans/time_triggered_plan.h"

namespace velko::model {
namespace {

using testing::error_text;
using testing::text;
using testing::texts;

// Keeps the value sets small and of different sizes: two objects in T, three in U, none in E and
// the two booleans. With 2 and 3 values, a swapped expansion order shows up in the results.
class ForallCompilerTest : public testing::CompilerTest {
protected:
    using Strings = std::vector<std::string>;
    using Metrics = std::vector<std::shared_ptr<PlanQualityMetric>>;

    std::shared_ptr<BooleanTypeBase> boolean = mf.make_boolean_type();
    std::shared_ptr<UserTypeImpl> t = mf.make_user_type("T");
    std::shared_ptr<UserTypeImpl> u = mf.make_user_type("U");
    // No instance of this type is ever made, so a forall over it has no value to take and must
    // expand to nothing.
    std::shared_ptr<UserTypeImpl> empty = mf.make_user_type("E");
    // The tests expect T to run through a and then b, and U through p, q and r.
    std::shared_ptr<InstanceImpl> a = mf.make_instance("a", t);
    std::shared_ptr<InstanceImpl> b = mf.make_instance("b", t);
    std::shared_ptr<InstanceImpl> p = mf.make_instance("p", u);
    std::shared_ptr<InstanceImpl> q = mf.make_instance("q", u);
    std::shared_ptr<InstanceImpl> r = mf.make_instance("r", u);
    std::shared_ptr<FluentImpl> f = mf.make_fluent("f", boolean, {}, {param("x", t)});
    std::shared_ptr<FluentImpl> g = mf.make_fluent("g", boolean, {}, {param("x", t), param("y", u)});
    std::shared_ptr<FluentImpl> e = mf.make_fluent("e", boolean, {}, {param("z", empty)});
    std::shared_ptr<FluentImpl> k = mf.make_fluent("k", boolean, {}, {param("v", boolean)});

    Node* F(Node* x) { return ef.make_fluent_reference(f, {x}); }
    Node* G(Node* x, Node* y) { return ef.make_fluent_reference(g, {x, y}); }

    // The objects and fluents are the same in every problem; tests vary only the actions,
    // expressions and metrics. Even problem({}) is therefore enough for expanding a forall by
    // hand.
    std::shared_ptr<ProblemInstanceImpl> problem(const std::vector<std::shared_ptr<ActionImpl>>& actions,
                                                 const std::vector<Node*>& expressions = {},
                                                 const Metrics& metrics = {}) {
        return mf.make_problem_instance(actions, {f, g, e, k}, {}, {a, b, p, q, r}, {t, u, empty}, expressions, {},
                                        metrics);
    }
    // Makes a top-level action without parameters, so the quantified variables are the only ones
    // in its body.
    std::shared_ptr<ActionImpl> action(const std::string& name, const std::vector<Node*>& expressions) {
        return mf.make_action(name, {}, false, {}, expressions, {});
    }
};

TEST_F(ForallCompilerTest, ExpandsOneCopyPerCombinationFirstParameterFastest) {
    auto x = param("x", t);
    auto y = param("y", u);
    auto v = param("v", boolean);
    auto z = param("z", empty);
    struct Case {
        std::string what;
        Node* forall;
        Strings expected;
    };
    // For x over a, b and y over p, q, r there are 2 * 3 = 6 combinations, with x changing first:
    // (a, p), (b, p), (a, q) and so on. Both bodies are written out before the next combination
    // starts, which gives 12 expressions.
    std::vector<Case> cases{
        {"two parameters, bodies kept in order",
         ef.make_forall({x, y}, {G(ref(x), ref(y)), ef.make_not(F(ref(x)))}),
         {"g(a, p)", "(not f(a))", "g(b, p)", "(not f(b))", "g(a, q)", "(not f(a))", "g(b, q)", "(not f(b))",
          "g(a, r)", "(not f(a))", "g(b, r)", "(not f(b))"}},
        {"boolean values, true first", ef.make_forall({v}, {ef.make_fluent_reference(k, {ref(v)})}),
         {"k(true)", "k(false)"}},
        {"an empty type makes it vanish", ef.make_forall({z}, {ef.make_fluent_reference(e, {ref(z)})}), {}},
        {"no forall stays itself", F(ref(a)), {"f(a)"}},
    };
    // One compiler serves all cases and get_result is not called: expand_forall works directly on
    // the expression it is given.
    ForallCompiler compiler(problem({}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(texts(compiler.expand_forall(c.forall)), c.expected);
    }
}

TEST_F(ForallCompilerTest, IntervalsWrapEachCopyOrClash) {
    auto x = param("x", t);
    Node* interval = ef.make_closed_interval(ef.make_start_anchor(), ef.make_end_anchor());
    ForallCompiler compiler(problem({}));
    // The interval stands outside the forall and must be pushed inwards, so that each copy becomes
    // a timed assignment of its own.
    std::vector<Node*> copies =
        compiler.expand_forall(ef.make_temporal_expression(interval, ef.make_forall({x}, {ef.make_assign(F(ref(x)), yes())})));
    EXPECT_EQ(copies, (std::vector<Node*>{ef.make_temporal_expression(interval, ef.make_assign(F(ref(a)), yes())),
                                          ef.make_temporal_expression(interval, ef.make_assign(F(ref(b)), yes()))}));

    // Without an interval of its own, each copy keeps the body's interval.
    copies = compiler.expand_forall(ef.make_forall({x}, {at_start(ef.make_assign(F(ref(x)), yes()))}));
    EXPECT_EQ(copies, (std::vector<Node*>{at_start(ef.make_assign(F(ref(a)), yes())),
                                          at_start(ef.make_assign(F(ref(b)), yes()))}));

    // The forall is timed [start, end] and its body [start]. A copy can carry only one interval,
    // so the expansion has to refuse instead of choosing one.
    Node* timed = ef.make_temporal_expression(interval, ef.make_forall({x}, {at_start(F(ref(x)))}));
    const std::string message = error_text([&] { compiler.expand_forall(timed); });
    EXPECT_EQ(message, "InternalError: The forall expression has a double interval definition: " + text(interval) +
                           " and " + text(ef.make_point_interval(ef.make_start_anchor())));

    // A body timed as the forall is (`[start]`, or `[0]`, the same time)
    // is timed once.
    Node* at_zero = ef.make_point_interval(ef.make_integer_constant(0));
    // With [0] outside and [start] inside, the copies carry the body's [start]. The two are
    // different nodes for the same time, so comparing the nodes alone would wrongly report a
    // clash.
    for (Node* outer : {ef.make_point_interval(ef.make_start_anchor()), at_zero}) {
        copies = compiler.expand_forall(
            ef.make_temporal_expression(outer, ef.make_forall({x}, {at_start(ef.make_assign(F(ref(x)), yes()))})));
        EXPECT_EQ(copies, (std::vector<Node*>{at_start(ef.make_assign(F(ref(a)), yes())),
                                              at_start(ef.make_assign(F(ref(b)), yes()))}));
    }
}

TEST_F(ForallCompilerTest, NestedForallIsSubstitutedButNotExpanded) {
    auto x = param("x", t);
    auto y = param("y", u);
    // The inner body uses x from the outer forall and y of its own. Expanding the outer one may
    // replace only x.
    Node* inner = ef.make_forall({y}, {G(ref(x), ref(y))});
    ForallCompiler compiler(problem({}));
    // Only one level is expanded, so there are two copies, one for a and one for b, and each is
    // still a forall over y.
    EXPECT_EQ(compiler.expand_forall(ef.make_forall({x}, {inner})),
              (std::vector<Node*>{ef.make_forall({y}, {G(ref(a), ref(y))}), ef.make_forall({y}, {G(ref(b), ref(y))})}));
}

// The compiler itself expands again every copy that is a forall, at any
// depth, each under the interval around it, the inner bodies in their order.
TEST_F(ForallCompilerTest, CompilesForallsNestedAtAnyDepth) {
    auto x = param("x", t);
    auto y = param("y", u);
    auto v = param("v", boolean);
    // Built once and shared by the first two cases, which nest the same two variables in opposite
    // order.
    Node* g_true = ef.make_assign(G(ref(x), ref(y)), yes());
    struct Case {
        std::string what;
        Node* statement;
        Strings expected;
    };
    // When foralls are nested the inner variable changes fastest, as each outer copy is fully
    // expanded before the next. The first case thus gives (a, p), (a, q), (a, r), then b, unlike a
    // single forall over x and y. The third has 2 * 2 * 3 = 12 results, with all those for true
    // ahead of those for false.
    const std::vector<Case> cases{
        {"two levels under one interval", at_start(ef.make_forall({x}, {ef.make_forall({y}, {g_true})})),
         {"[start] (g(a, p) := true)", "[start] (g(a, q) := true)", "[start] (g(a, r) := true)",
          "[start] (g(b, p) := true)", "[start] (g(b, q) := true)", "[start] (g(b, r) := true)"}},
        {"the interval inside", ef.make_forall({y}, {at_start(ef.make_forall({x}, {g_true}))}),
         {"[start] (g(a, p) := true)", "[start] (g(b, p) := true)", "[start] (g(a, q) := true)",
          "[start] (g(b, q) := true)", "[start] (g(a, r) := true)", "[start] (g(b, r) := true)"}},
        {"three levels, bodies timed",
         ef.make_forall({v}, {ef.make_forall({x}, {ef.make_forall({y}, {at_start(ef.make_assign(G(ref(x), ref(y)),
                                                                                               ref(v)))})})}),
         {"[start] (g(a, p) := true)", "[start] (g(a, q) := true)", "[start] (g(a, r) := true)",
          "[start] (g(b, p) := true)", "[start] (g(b, q) := true)", "[start] (g(b, r) := true)",
          "[start] (g(a, p) := false)", "[start] (g(a, q) := false)", "[start] (g(a, r) := false)",
          "[start] (g(b, p) := false)", "[start] (g(b, q) := false)", "[start] (g(b, r) := false)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The statement goes in as an expression of the problem, so the compiler's own repeated
        // expansion is tested and not just a single call of expand_forall.
        ForallCompiler compiler(problem({}, {c.statement}));
        const auto& compiled = compiler.get_result()->expressions();
        Strings got = texts(std::vector<Node*>(compiled.begin(), compiled.end()));
        Strings expected = c.expected;
        // The problem keeps its statements in the order they were made.
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got, expected);
        EXPECT_FALSE(compiler.get_result()->has_forall());
        // Compared without sorting: the free function returns a plain list, so this is the check
        // that fixes the order of the results.
        EXPECT_EQ(texts(expand_forall_at_any_depth(env, compiler.get_result()->instances(), c.statement)), c.expected);
    }
}

TEST_F(ForallCompilerTest, RebuildsActionsAndProblemExpressions) {
    auto x = param("x", t);
    auto z = param("z", empty);
    auto plain = action("plain", {at_start(F(ref(a)))});
    // The first forall yields two effects, for a and b. The second ranges over the empty type and
    // leaves nothing behind, so the rebuilt action has exactly two expressions.
    auto quantified = action("quantified", {at_end(ef.make_forall({x}, {ef.make_assign(F(ref(x)), no())})),
                                            ef.make_forall({z}, {ef.make_fluent_reference(e, {ref(z)})})});
    Node* goal = ef.make_forall({x}, {F(ref(x))});
    // Costs are looked up by the action object. As quantified is rebuilt, its cost of 2 must be
    // entered again under the new object, or the result would have an action without a cost.
    auto cost = std::make_shared<MinimizeActionCost>();
    cost->add_cost(plain, num(1));
    cost->add_cost(quantified, num(2));
    auto makespan = std::make_shared<MinimizeMakespan>();
    ForallCompiler compiler(problem({plain, quantified}, {goal}, {cost, makespan}));
    auto result = compiler.get_result();

    // An action without a forall is not copied; the result holds the input's own object.
    EXPECT_EQ(result->actions().at("plain"), plain);
    auto rebuilt = result->actions().at("quantified");
    EXPECT_EQ(printed(*rebuilt), texts({at_end(ef.make_assign(F(ref(a)), no())), at_end(ef.make_assign(F(ref(b)), no()))}));
    // The goal splits into separate expressions of the problem and is not joined into one
    // conjunction.
    EXPECT_EQ(texts(std::vector<Node*>(result->expressions().begin(), result->expressions().end())),
              (Strings{"f(a)", "f(b)"}));
    ASSERT_EQ(result->metrics().size(), 2U);
    // The input listed the cost metric first, yet it comes last here: the makespan metric is
    // passed on, and the rebuilt cost metric follows it.
    EXPECT_EQ(result->metrics()[0], makespan);
    // Checked with ASSERT because the static_cast below would be undefined behaviour on a metric
    // of another kind.
    ASSERT_EQ(result->metrics()[1]->kind, MINIMIZE_ACTION_COST);
    const auto& costs = static_cast<const MinimizeActionCost&>(*result->metrics()[1]).costs;
    EXPECT_EQ(costs.at(rebuilt), num(2));
    EXPECT_EQ(costs.at(plain), num(1));
}

TEST_F(ForallCompilerTest, RefusesWhatItCannotCompile) {
    auto plain = action("plain", {at_start(F(ref(a)))});
    auto costs = [&](bool with_plain) {
        auto c = std::make_shared<MinimizeActionCost>();
        if (with_plain) c->add_cost(plain, num(1));
        return c;
    };
    // An action inside a user type is enough to make the problem structured; it needs neither
    // parameters nor a forall.
    auto s = mf.make_user_type("S");
    s->add_action(mf.make_action("inner", {"S"}, false, {}, {}, {}));
    struct Case {
        std::string what;
        std::shared_ptr<ProblemInstanceImpl> input;
        std::string error;
    };
    // The plain action contains no forall, and still the metrics are checked: a cost metric must
    // cover each action, whether or not it has to be rebuilt.
    std::vector<Case> cases{
        {"structured", mf.make_problem_instance({plain}, {}, {}, {}, {s}, {}, {}, {}),
         "InternalError: The forall compiler can be only applied to flattened models!"},
        {"two cost metrics", problem({plain}, {}, {costs(true), costs(true)}),
         "InternalError: Multiple MINIMIZE_ACTION_COST metrics"},
        {"missing cost", problem({plain}, {}, {costs(false)}),
         "InternalError: The following action does not have a cost: plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ForallCompiler compiler(c.input);
        EXPECT_EQ(error_text([&] { compiler.get_result(); }), c.error);
    }
}

TEST_F(ForallCompilerTest, MapsPlansBothWays) {
    auto x = param("x", t);
    auto quantified = action("quantified", {at_end(ef.make_forall({x}, {ef.make_assign(F(ref(x)), no())}))});
    ForallCompiler compiler(problem({quantified}));
    auto rebuilt = compiler.get_result()->actions().at("quantified");
    Node* post = yes();

    auto tt = std::make_shared<TimeTriggeredPlan>(env);
    // The first step has a post-condition and an instance but no duration, the second a duration
    // of 5 and neither of the others. Both start at time 2, and the checks rely on their order.
    tt->add_step(std::make_shared<TimeTriggeredStep>(rational(2), rebuilt, std::vector<Node*>{}, post, a));
    tt->add_step(std::make_shared<TimeTriggeredStep>(rational(2), rebuilt, std::vector<Node*>{}, rational(5),
                                                     nullptr, nullptr));
    auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(compiler.map_back(tt));
    ASSERT_TRUE(back);
    const auto& steps = back->steps.at(rational(2));
    ASSERT_EQ(steps.size(), 2U);
    EXPECT_EQ(steps[0]->action, quantified);
    // A step given without a duration comes back with one of 0. The post-condition is kept as the
    // same node, while the instance a is dropped.
    EXPECT_TRUE(steps[0]->has_duration);
    EXPECT_EQ(steps[0]->duration, rational(0));
    EXPECT_EQ(steps[0]->post_condition, post);
    EXPECT_EQ(steps[0]->instance, nullptr);
    EXPECT_EQ(steps[1]->duration, rational(5));

    auto forward = compiler.map_forward(back);
    ASSERT_EQ(forward->steps.at(rational(2)).size(), 2U);
    EXPECT_EQ(forward->steps.at(rational(2))[0]->action, rebuilt);
    // As with the flattener, mapping forward does not carry the post-condition along.
    EXPECT_EQ(forward->steps.at(rational(2))[0]->post_condition, nullptr);

    auto pot = std::make_shared<POTPlan>(env);
    // Partial-order plans are mapped differently from the time-triggered plan above: a missing
    // duration stays missing, and the instance a is kept.
    pot->add_step(rational(1), rebuilt, {}, post, a);
    auto pot_back = std::dynamic_pointer_cast<POTPlan>(compiler.map_back(pot));
    ASSERT_TRUE(pot_back);
    const auto& pot_step = *pot_back->steps.begin();
    EXPECT_EQ(pot_step->action, quantified);
    EXPECT_FALSE(pot_step->has_duration);
    EXPECT_EQ(pot_step->instance, a);

    // Each direction knows only the actions of its own side. The plan back already names the
    // input's action, so it cannot be mapped back again, and tt names the rebuilt action, so it
    // cannot be mapped forward.
    EXPECT_EQ(error_text([&] { compiler.map_back(back); }),
              "InternalError: Found an action that is unknown to the compiler!");
    EXPECT_EQ(error_text([&] { compiler.map_forward(tt); }),
              "InternalError: Found an action that is unknown to the compiler!");
    // The typed null pointer selects the overload for plans, where it is refused as a plan of
    // unknown kind.
    EXPECT_EQ(error_text([&] { compiler.map_back(std::shared_ptr<Plan>()); }),
              "InternalError: Unknown plan kind to be converted by the transformer");
    EXPECT_EQ(error_text([&] { compiler.map_back(nullptr, rebuilt, {}); }), "InternalError: Not implemented yet!");
    EXPECT_EQ(error_text([&] { compiler.map_forward(nullptr, quantified, {}); }),
              "InternalError: Not implemented yet!");
}

}  // namespace
}  // namespace velko::model
