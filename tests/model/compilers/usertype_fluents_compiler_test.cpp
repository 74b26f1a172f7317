// User-type fluents: boolean replacements with their "ut" parameter,
// equalities and assignments over the instances of the compared type, the
// splitting of effects, refusals, and plans mapped back.
#include "model/compilers/usertype_fluents_compiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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

// Feeds small hand-made problems to UserTypeFluentsCompiler and compares what comes out with
// expressions built by hand. The fixture supplies the same four fluents and five instances to each
// problem, and a test adds its own actions, goals and metrics. get_result yields the compiled
// problem, whose actions and fluents are then looked up by name because they are new objects.
// map_back takes plans written over those rebuilt actions, so get_result has to run first.
// Expectations compare Node pointers, which works because the shared factory hands back the same
// node for the same expression.
class UserTypeFluentsCompilerTest : public testing::CompilerTest {
protected:
    using Nodes = std::vector<Node*>;
    using Metrics = std::vector<std::shared_ptr<PlanQualityMetric>>;

    // Members are initialised in declaration order, so types have to stay above the instances and
    // fluents that take them as arguments.
    std::shared_ptr<BooleanTypeBase> boolean = mf.make_boolean_type();
    std::shared_ptr<UserTypeImpl> loc = mf.make_user_type("Loc");
    std::shared_ptr<UserTypeImpl> room = mf.make_user_type("Room");
    std::shared_ptr<UserTypeImpl> robot = mf.make_user_type("Robot");
    std::shared_ptr<InstanceImpl> l1 = mf.make_instance("l1", loc);
    std::shared_ptr<InstanceImpl> l2 = mf.make_instance("l2", loc);
    std::shared_ptr<InstanceImpl> l3 = mf.make_instance("l3", loc);
    std::shared_ptr<InstanceImpl> r1 = mf.make_instance("r1", robot);
    std::shared_ptr<InstanceImpl> kitchen = mf.make_instance("kitchen", room);
    std::shared_ptr<FluentImpl> pos = mf.make_fluent("pos", loc, {}, {});
    std::shared_ptr<FluentImpl> other = mf.make_fluent("other", loc, {}, {});
    // The one fluent here that has a parameter as well as a Loc value, so it shows where the added
    // parameter lands among existing ones.
    std::shared_ptr<FluentImpl> carry = mf.make_fluent("carry", loc, {}, {param("r", robot)});
    std::shared_ptr<FluentImpl> ok = mf.make_fluent("ok", boolean, {}, {});

    // Makes Room a sub-type of Loc. Without this link the kitchen would be unrelated to Loc, and
    // its absence from the expected conjunctions would prove nothing.
    UserTypeFluentsCompilerTest() { room->add_base_type(loc); }

    // Passes the full set of fluents, instances and types whatever the actions use, so an
    // expansion over Loc has l1, l2 and l3 to cover in every test. The expressions argument
    // carries the goals.
    std::shared_ptr<ProblemInstanceImpl> problem(const std::vector<std::shared_ptr<ActionImpl>>& actions,
                                                 const Nodes& expressions = {}, const Metrics& metrics = {}) {
        return mf.make_problem_instance(actions, {pos, other, carry, ok}, {}, {l1, l2, l3, r1, kitchen},
                                        {loc, room, robot}, expressions, {}, metrics);
    }
    // Builds a ground action, with an empty parameter list, because the compiler refuses a problem
    // that holds a lifted one.
    std::shared_ptr<ActionImpl> action(const std::string& name, const Nodes& expressions) {
        return mf.make_action(name, {}, false, {}, expressions, {});
    }
    // Looks up by name because a compiled fluent keeps the name of the one it replaces while being
    // a different object.
    static std::shared_ptr<FluentImpl> fluent(const ProblemInstanceImpl& p, const std::string& name) {
        return p.fluents().at(name);
    }
    // Copies a container of nodes into a vector in its own iteration order, so that it can be
    // compared element by element.
    template <typename Expressions>
    static Nodes all(const Expressions& s) {
        return Nodes(s.begin(), s.end());
    }
};

TEST_F(UserTypeFluentsCompilerTest, ReplacesUserTypeFluentsByBooleanOnesWithUtLast) {
    UserTypeFluentsCompiler compiler(problem({}));
    auto result = compiler.get_result();
    // A second call returns the very same problem object, so a caller may ask again and still hold
    // actions that match the ones it got before.
    EXPECT_EQ(compiler.get_result(), result);
    // A boolean fluent needs no replacement and is passed on as the same object.
    EXPECT_EQ(fluent(*result, "ok"), ok);
    auto new_pos = fluent(*result, "pos");
    EXPECT_NE(new_pos, pos);
    EXPECT_TRUE(new_pos->type()->is_boolean());
    ASSERT_EQ(new_pos->parameters().size(), 1U);
    EXPECT_EQ(new_pos->parameters()[0]->name(), "ut");
    // The new parameter takes the old value type: pos with value l2 becomes pos(l2) being true.
    EXPECT_EQ(new_pos->parameters()[0]->type(), loc);
    auto new_carry = fluent(*result, "carry");
    ASSERT_EQ(new_carry->parameters().size(), 2U);
    EXPECT_EQ(new_carry->parameters()[0]->name(), "r");
    // The existing parameter is recreated under its old name for the new fluent, not shared with
    // the old one.
    EXPECT_NE(new_carry->parameters()[0], carry->parameters()[0]);
    EXPECT_EQ(new_carry->parameters()[1]->name(), "ut");
    // Instances and user types are shared with the input by pointer, so references to them stay
    // valid in the compiled problem.
    EXPECT_EQ(result->instances().at("l1"), l1);
    EXPECT_EQ(result->user_types().at("Loc"), loc);
}

TEST_F(UserTypeFluentsCompilerTest, RewritesEqualitiesAndSplitsAssignments) {
    // A closed interval over the whole action, rather than a point, shows that the timing is
    // copied unchanged onto each of the split assignments.
    Node* interval = ef.make_closed_interval(ef.make_start_anchor(), ef.make_end_anchor());
    auto move = action("move", {ef.make_temporal_expression(interval, ef.make_assign(ef.make_fluent_reference(pos, {}), ref(l2))),
                                at_start(ef.make_fluent_reference(ok, {}))});
    Node* goal = ef.make_equals(ef.make_fluent_reference(pos, {}), ref(l3));
    // The same condition with its sides swapped. It has to compile to the same node as goal, which
    // is why three input goals leave two in the result.
    Node* mirrored = ef.make_equals(ref(l3), ef.make_fluent_reference(pos, {}));
    Node* carried = ef.make_equals(ef.make_fluent_reference(carry, {ref(r1)}), ref(l1));
    UserTypeFluentsCompiler compiler(problem({move}, {goal, mirrored, carried}));
    auto result = compiler.get_result();
    auto P = fluent(*result, "pos");
    auto C = fluent(*result, "carry");
    auto p = [&](const std::shared_ptr<InstanceImpl>& i) { return ef.make_fluent_reference(P, {ref(i)}); };
    // The added argument goes after the existing one: carry(r1) == l1 is expressed over carry(r1,
    // l1), carry(r1, l2) and carry(r1, l3).
    auto c = [&](const std::shared_ptr<InstanceImpl>& i) { return ef.make_fluent_reference(C, {ref(r1), ref(i)}); };

    auto rebuilt = result->actions().at("move");
    EXPECT_NE(rebuilt, move);
    Nodes effects;
    // Assigning l2 to pos must also clear the other values, otherwise two locations could hold at
    // once: l1 false, l2 true, l3 false.
    for (const auto& [i, v] : {std::pair{l1, false}, std::pair{l2, true}, std::pair{l3, false}}) {
        effects.push_back(ef.make_temporal_expression(interval, ef.make_assign(p(i), ef.make_boolean_constant(v))));
    }
    // The kitchen is a room, a sub-type of Loc: it is not listed.
    Node* pos_is_l3 = ef.make_and({ef.make_equals(p(l1), no()), ef.make_equals(p(l2), no()), ef.make_equals(p(l3), yes())});
    Node* carry_is_l1 =
        ef.make_and({ef.make_equals(c(l1), yes()), ef.make_equals(c(l2), no()), ef.make_equals(c(l3), no())});
    Nodes expected_action = effects;
    // The condition on ok mentions no user-type fluent, so it is expected back as the same node.
    expected_action.push_back(at_start(ef.make_fluent_reference(ok, {})));
    Nodes got = all(rebuilt->expressions());
    // The rebuilt action is read in its own iteration order and not sorted here, so this
    // comparison also expects its expressions in ascending node id.
    std::sort(expected_action.begin(), expected_action.end(), [](Node* a, Node* b) { return a->id < b->id; });
    EXPECT_EQ(got, expected_action);
    Nodes goals = all(result->expressions());
    EXPECT_EQ(goals.size(), 2U);
    EXPECT_EQ(std::count(goals.begin(), goals.end(), pos_is_l3), 1);
    EXPECT_EQ(std::count(goals.begin(), goals.end(), carry_is_l1), 1);
}

TEST_F(UserTypeFluentsCompilerTest, RebuildsMetricsOverNewActions) {
    auto move = action("move", {at_start(ef.make_assign(ef.make_fluent_reference(pos, {}), ref(l1)))});
    auto costs = std::make_shared<MinimizeActionCost>();
    // Costs are keyed by action object. As move is rebuilt, the entry has to be moved to the new
    // action or the lookup below would fail.
    costs->add_cost(move, num(3));
    auto makespan = std::make_shared<MinimizeMakespan>();
    auto final_value = std::make_shared<MaximizeExpressionOnFinalValue>(
        ef.make_equals(ef.make_fluent_reference(pos, {}), ref(l2)));
    UserTypeFluentsCompiler compiler(problem({move}, {}, {makespan, costs, final_value}));
    auto result = compiler.get_result();
    ASSERT_EQ(result->metrics().size(), 3U);
    // Makespan refers to no action and no fluent, so the metric is kept as the same object and in
    // its original position.
    EXPECT_EQ(result->metrics()[0], makespan);
    ASSERT_EQ(result->metrics()[1]->kind, MINIMIZE_ACTION_COST);
    // The cast relies on the kind asserted just before. The cost expression itself, 3, is
    // unchanged.
    EXPECT_EQ(static_cast<const MinimizeActionCost&>(*result->metrics()[1]).costs.at(result->actions().at("move")),
              num(3));
    ASSERT_EQ(result->metrics()[2]->kind, MAXIMIZE_EXPRESSION_ON_FINAL_VALUE);
    auto P = fluent(*result, "pos");
    // The optimised expression goes through the same rewriting as a goal: pos == l2 becomes l1
    // false, l2 true, l3 false.
    EXPECT_EQ(static_cast<const MaximizeExpressionOnFinalValue&>(*result->metrics()[2]).expression,
              ef.make_and({ef.make_equals(ef.make_fluent_reference(P, {ref(l1)}), no()),
                           ef.make_equals(ef.make_fluent_reference(P, {ref(l2)}), yes()),
                           ef.make_equals(ef.make_fluent_reference(P, {ref(l3)}), no())}));
}

TEST_F(UserTypeFluentsCompilerTest, RefusesWhatItCannotCompile) {
    auto plain = action("plain", {at_start(ef.make_fluent_reference(ok, {}))});
    // Makes a cost metric that either covers plain or is empty. An uncovered action is an error
    // here, not a cost of zero.
    auto costs = [&](bool with_plain) {
        auto c = std::make_shared<MinimizeActionCost>();
        if (with_plain) c->add_cost(plain, num(1));
        return c;
    };
    auto x = param("x", robot);
    // Has a parameter but no expressions, so the refusal comes from the action's signature alone.
    auto lifted = mf.make_action("lifted", {}, false, {x}, {}, {});
    // Splitting needs to know which instance becomes true, and the value of other is not known
    // when compiling.
    auto fluents_between =
        action("between", {at_start(ef.make_assign(ef.make_fluent_reference(pos, {}), ef.make_fluent_reference(other, {})))});
    // The action itself declares no parameter, so it passes the ground-action check and is refused
    // for the argument x inside the fluent reference.
    auto lifted_use = action("lifted_use", {at_start(ef.make_equals(ef.make_fluent_reference(carry, {ref(x)}), ref(l1)))});
    // pos compared with another fluent would keep a reference without "ut".
    auto compared = action("compared", {at_start(ef.make_equals(ef.make_fluent_reference(pos, {}),
                                                                ef.make_fluent_reference(other, {})))});
    struct Case {
        std::string what;
        std::shared_ptr<ProblemInstanceImpl> input;
        std::string error;
    };
    std::vector<Case> cases{
        {"two cost metrics", problem({plain}, {}, {costs(true), costs(true)}),
         "InternalError: Multiple MINIMIZE_ACTION_COST metrics"},
        {"missing cost", problem({plain}, {}, {costs(false)}),
         "InternalError: The following action does not have a cost: plain"},
        {"parameters", problem({plain, lifted}),
         "InternalError: UserTypeFluentsCompiler transformer only works with ground actions!"},
        {"fluent assigned a fluent", problem({fluents_between}),
         "InternalError: The UserTypeFluentsSubstituter supports only constant value as right-value assignment!"},
        {"argument not constant", problem({lifted_use}),
         "InternalError: The UserTypeFluentsSubstituter works only with fluents with constant parameters!"},
        {"fluent compared with a fluent", problem({compared}),
         "InternalError: The UserTypeFluentsSubstituter cannot compile this use of a user-type fluent: " +
             testing::text(*compared->expressions().begin())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The compiler is built outside error_text, so these refusals are expected from get_result
        // and not from the constructor.
        UserTypeFluentsCompiler compiler(c.input);
        EXPECT_EQ(error_text([&] { compiler.get_result(); }), c.error);
    }
}

TEST_F(UserTypeFluentsCompilerTest, MapsPlansBackWithDurationsAndPostConditions) {
    auto move = action("move", {at_start(ef.make_assign(ef.make_fluent_reference(pos, {}), ref(l2)))});
    UserTypeFluentsCompiler compiler(problem({move}));
    auto result = compiler.get_result();
    auto rebuilt = result->actions().at("move");
    auto P = fluent(*result, "pos");
    // Covers l1 and l2 but not l3, next to a conjunct on a plain boolean. Mapping back has to work
    // from the conjunct that is true and does not need the full expansion.
    Node* post = ef.make_and({ef.make_equals(ef.make_fluent_reference(P, {ref(l1)}), no()),
                              ef.make_equals(ef.make_fluent_reference(P, {ref(l2)}), yes()),
                              ef.make_equals(ef.make_fluent_reference(ok, {}), yes())});
    // The true conjunct pos(l2) turns into pos == l2, the false one for l1 disappears, and the
    // condition on ok is kept.
    Node* expected = ef.make_and({ef.make_equals(ef.make_fluent_reference(pos, {}), ref(l2)),
                                  ef.make_equals(ef.make_fluent_reference(ok, {}), yes())});

    auto pot = std::make_shared<POTPlan>(env);
    // No duration is passed for this step, while the next one gets 4. After mapping, the first
    // reports a duration of 0 and the second keeps its 4.
    auto first = pot->add_step(rational(1), rebuilt, {}, post, nullptr);
    auto second = pot->add_step(rational(2), rebuilt, {}, rational(4), nullptr, nullptr);
    pot->add_precedence(first, second);
    auto back = std::dynamic_pointer_cast<POTPlan>(compiler.map_back(pot));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->steps.size(), 2U);
    std::shared_ptr<POTStep> new_first, new_second;
    // Tells the steps apart by delay instead of relying on their order in the mapped plan: 1 goes
    // to new_first, anything else to new_second.
    for (const auto& s : back->steps) (s->delay_time == rational(1) ? new_first : new_second) = s;
    ASSERT_TRUE(new_first && new_second);
    EXPECT_EQ(new_first->action, move);
    EXPECT_TRUE(new_first->has_duration);
    EXPECT_EQ(new_first->duration, rational(0));
    EXPECT_EQ(new_first->post_condition, expected);
    EXPECT_EQ(new_second->duration, rational(4));
    EXPECT_EQ(new_second->post_condition, nullptr);
    // The precedence has to be rebuilt between the new steps, as the old ones are not part of the
    // mapped plan.
    EXPECT_EQ(back->predecessors(new_second).count(new_first), 1U);

    auto tt = std::make_shared<TimeTriggeredPlan>(env);
    tt->add_step(std::make_shared<TimeTriggeredStep>(rational(3), rebuilt, Nodes{}, post, nullptr));
    auto tt_back = std::dynamic_pointer_cast<TimeTriggeredPlan>(compiler.map_back(tt));
    ASSERT_TRUE(tt_back);
    // Steps are grouped by start time, so the step placed at 3 is the first in the group stored
    // under that key.
    const auto& step = *tt_back->steps.at(rational(3)).front();
    EXPECT_EQ(step.action, move);
    EXPECT_TRUE(step.has_duration);
    EXPECT_EQ(step.post_condition, expected);

    // tt_back already refers to the original move. Only rebuilt actions are known to map_back, so
    // mapping a plan twice is an error.
    EXPECT_EQ(error_text([&] { compiler.map_back(tt_back); }),
              "InternalError: Found an action that is unknown to the usertype fluents compiler!");
    // A null plan matches no supported kind and is reported as an unknown one.
    EXPECT_EQ(error_text([&] { compiler.map_back(std::shared_ptr<Plan>()); }),
              "InternalError: Unknown plan kind to be converted by the usertype fluents compiler");
    // Mapping a single action back, and mapping an action or a plan forward, are refused whatever
    // the arguments.
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { compiler.map_back(nullptr, rebuilt, {}); }, [&] { compiler.map_forward(nullptr, move, {}); },
             [&] { compiler.map_forward(tt); }}) {
        EXPECT_EQ(error_text(call), "InternalError: Not supported!");
    }
}

}  // namespace
}  // namespace velko::model
