// Flattening: flat types and members, scoping rewritten away, constants,
// metrics and refusals, log lines, and plans mapped both ways.
#include "model/compilers/flattener.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "compiler_test_util.h"
#include "model/function_value.h"
#include "model/metric.h"
#include "model/simulated_effect.h"
#include "plans/pot_plan.h"
#include "plans/time_triggered_plan.h"

namespace velko::model {
namespace {

using testing::error_text;
using testing::LogCapture;
using testing::text;
using testing::texts;

// A type Robot holding a type Arm (which holds Gripper), next to Box and
// Loc; instances r1, r2 of Robot and l1, l2 of Loc.
class FlattenerTest : public testing::CompilerTest {
protected:
    using Strings = std::vector<std::string>;

    // These members are initialised from top to bottom, so their order is binding: types come
    // before the instances and fluents that use them, and fluents and parameters before the action
    // bodies that refer to them.
    std::shared_ptr<BooleanTypeBase> boolean = mf.make_boolean_type();
    std::shared_ptr<TypeBase> digits = mf.make_integer_type(integer(0), integer(9));
    std::shared_ptr<UserTypeImpl> robot = mf.make_user_type("Robot");
    std::shared_ptr<UserTypeImpl> arm = mf.make_user_type("Arm");
    std::shared_ptr<UserTypeImpl> gripper = mf.make_user_type("Gripper");
    std::shared_ptr<UserTypeImpl> box = mf.make_user_type("Box");
    std::shared_ptr<UserTypeImpl> loc = mf.make_user_type("Loc");
    std::shared_ptr<InstanceImpl> r1 = mf.make_instance("r1", robot);
    std::shared_ptr<InstanceImpl> r2 = mf.make_instance("r2", robot);
    std::shared_ptr<InstanceImpl> l1 = mf.make_instance("l1", loc);
    std::shared_ptr<InstanceImpl> l2 = mf.make_instance("l2", loc);
    // Robot: at: boolean, near(p: Robot): boolean, pos: Loc, speed: 0..9
    // (1 in r1, 2 in r2), move(l: Loc). Arm: holding: boolean, grab(x: Robot).
    std::shared_ptr<FluentImpl> at = mf.make_fluent("at", boolean, {"Robot"}, {});
    std::shared_ptr<FluentImpl> near = mf.make_fluent("near", boolean, {"Robot"}, {param("p", robot)});
    std::shared_ptr<FluentImpl> pos = mf.make_fluent("pos", loc, {"Robot"}, {});
    std::shared_ptr<FluentImpl> partner = mf.make_fluent("partner", robot, {"Robot"}, {});
    std::shared_ptr<FluentImpl> holding = mf.make_fluent("holding", boolean, {"Robot", "Arm"}, {});
    // There is one value table per instance, keyed by the instance's name, and each holds just a
    // default value. Flattening has to fold both into a single table that is indexed by the
    // object.
    std::shared_ptr<ConstantImpl> speed =
        mf.make_constant("speed", digits, {"Robot"}, {},
                         {{"r1", std::make_shared<FunctionValueImpl>(num(1))},
                          {"r2", std::make_shared<FunctionValueImpl>(num(2))}});
    // Kept as a member so that the parameter list of move and the reference in its body share one
    // object, and so that a test can check that the flat action got a different one.
    std::shared_ptr<ParameterImpl> l = param("l", loc);
    // The body names at and pos without saying whose they are. In a member action they belong to
    // the object the action runs on, which flattening must write out as a first argument.
    std::shared_ptr<ActionImpl> move =
        mf.make_action("move", {"Robot"}, false, {l},
                       {at_start(ef.make_fluent_reference(at, {})),
                        at_end(ef.make_assign(ef.make_fluent_reference(pos, {}), ref(l)))},
                       {});
    std::shared_ptr<ParameterImpl> x = param("x", robot);
    // An Arm action reading members of Robot, its own holding and r1.at.
    std::shared_ptr<ActionImpl> grab =
        mf.make_action("grab", {"Robot", "Arm"}, false, {x},
                       {at_start(ef.make_fluent_reference(near, {ref(x)})),
                        at_start(ef.make_scoping(ref(r1), ef.make_fluent_reference(at, {}))),
                        at_end(ef.make_assign(ef.make_fluent_reference(holding, {}), yes()))},
                       {});
    // Top level: g(r: Robot): boolean, and wait(r: Robot).
    std::shared_ptr<FluentImpl> g = mf.make_fluent("g", boolean, {}, {param("r", robot)});
    // Shares its name and type with the parameter of g but is a separate object; the body of wait
    // has to refer to this one, the action's own.
    std::shared_ptr<ParameterImpl> w = param("r", robot);
    std::shared_ptr<ActionImpl> wait = mf.make_action("wait", {}, false, {w}, {at_start(ef.make_fluent_reference(g, {ref(w)}))}, {});

    // Arm and Gripper are not handed to problem(), so they can be reached only through the types
    // that enclose them. A fixture that overrides SetUp must call this one before it asks a
    // flattener for its result.
    void SetUp() override {
        robot->add_fluent(at);
        robot->add_fluent(near);
        robot->add_fluent(pos);
        robot->add_fluent(partner);
        robot->add_constant(speed);
        robot->add_action(move);
        robot->add_user_type(arm);
        arm->add_fluent(holding);
        arm->add_action(grab);
        arm->add_user_type(gripper);
    }

    // Whatever a test passes in, the problem also holds g and wait, so a complete cost metric
    // needs an entry for wait as well. The actions are taken by value because wait is appended to
    // them.
    std::shared_ptr<ProblemInstanceImpl> problem(const std::vector<Node*>& expressions = {},
                                                 const std::vector<std::shared_ptr<PlanQualityMetric>>& metrics = {},
                                                 const std::vector<std::shared_ptr<ConstantImpl>>& constants = {},
                                                 std::vector<std::shared_ptr<ActionImpl>> actions = {}) {
        actions.push_back(wait);
        return mf.make_problem_instance(actions, {g}, constants, {r1, r2, l1, l2}, {robot, box, loc}, expressions, {},
                                        metrics);
    }
    // Gives "name:type" in declaration order, for example "object:_Robot", so one comparison
    // covers the position, name and type of each parameter.
    static Strings parameters_of(const std::vector<std::shared_ptr<ParameterImpl>>& ps) {
        Strings out;
        for (const auto& p : ps) out.push_back(p->name() + ":" + p->type()->reference_name());
        return out;
    }
    // Compared as nodes, not as text: old and new parameters print alike.
    template <typename Nodes>
    static std::set<Node*> node_set(const Nodes& nodes) {
        // The set drops the order of the expressions. Comparing pointers works because building an
        // expression again from the same parts yields the same node, and it still tells apart two
        // parameters that share a name.
        return std::set<Node*>(nodes.begin(), nodes.end());
    }
    // Needed beside the template because a braced list gives the compiler nothing to deduce Nodes
    // from.
    static std::set<Node*> node_set(std::initializer_list<Node*> nodes) { return std::set<Node*>(nodes); }
    static Strings type_names(const ProblemInstanceImpl& p) {
        Strings out;
        for (const auto& [name, t] : p.user_types()) out.push_back(name);
        return out;
    }
};

TEST_F(FlattenerTest, MakesFlatTypesAndMembersWithAnObjectParameter) {
    Flattener flattener(problem());
    auto result = flattener.get_result();
    // A flat type is named by its path, each part led by an underscore: Gripper inside Arm inside
    // Robot becomes _Robot_Arm_Gripper. The nesting survives only in these names.
    EXPECT_EQ(type_names(*result), (Strings{"_Box", "_Loc", "_Robot", "_Robot_Arm", "_Robot_Arm_Gripper"}));
    for (const auto& [name, t] : result->user_types()) {
        EXPECT_TRUE(t->fluents().empty() && t->actions().empty() && t->user_types().empty()) << name;
    }
    // Members take the flat name of their type as a prefix, so holding in Robot's Arm becomes
    // _Robot_Arm_holding. The top-level g has no enclosing type and keeps its name.
    EXPECT_EQ(fluent_names(*result), (Strings{"_Robot_Arm_holding", "_Robot_at", "_Robot_near", "_Robot_partner", "_Robot_pos", "g"}));
    // The new object parameter goes in front of the declared ones, and the declared ones change
    // type too: p was a Robot and is now a _Robot.
    EXPECT_EQ(parameters_of(result->fluents().at("_Robot_near")->parameters()),
              (Strings{"object:_Robot", "p:_Robot"}));
    EXPECT_EQ(result->fluents().at("_Robot_pos")->type()->reference_name(), "_Loc");
    EXPECT_EQ(parameters_of(result->fluents().at("g")->parameters()), (Strings{"r:_Robot"}));
    EXPECT_EQ(action_names(*result), (Strings{"_Robot_Arm_grab", "_Robot_move", "wait"}));
    // The object has the type that declares the action, _Robot_Arm, even though the body of grab
    // also reads members of the enclosing Robot.
    EXPECT_EQ(parameters_of(result->actions().at("_Robot_Arm_grab")->parameters()),
              (Strings{"object:_Robot_Arm", "x:_Robot"}));
    // Compares type objects, not names: the remade instances must point at the very types that the
    // result lists.
    EXPECT_EQ(result->instances().at("r2")->type(), result->user_types().at("_Robot"));
    EXPECT_EQ(result->instances().at("l1")->type(), result->user_types().at("_Loc"));
}

TEST_F(FlattenerTest, RewritesMemberReferencesAndScoping) {
    // Covers both places where a scoping can stand: around a whole condition, r1.near(r2), and
    // inside an argument, g(r2.pos). The first should become _Robot_near(r1, r2), the second
    // g(_Robot_pos(r2)).
    Node* goal = ef.make_and(ef.make_scoping(ref(r1), ef.make_fluent_reference(near, {ref(r2)})),
                             ef.make_fluent_reference(g, {ef.make_scoping(ref(r2), ef.make_fluent_reference(pos, {}))}));
    Flattener flattener(problem({goal}));
    auto result = flattener.get_result();
    const auto& instances = result->instances();
    // Expected nodes must be built from the result's instances. References to the fixture's r1 and
    // r2 print the same but are other nodes, so the comparisons would fail.
    Node* R1 = ref(instances.at("r1"));
    Node* R2 = ref(instances.at("r2"));
    auto flat_move = result->actions().at("_Robot_move");
    Node* object = ref(flat_move->parameters()[0]);
    Node* new_l = ref(flat_move->parameters()[1]);
    auto flat = [&](const std::string& name, const std::vector<Node*>& args) {
        return ef.make_fluent_reference(result->fluents().at(name), args);
    };
    // The unscoped at and pos both receive the action's own object parameter, and the assigned
    // value l is replaced by the parameter of the flat action.
    EXPECT_EQ(node_set(flat_move->expressions()),
              node_set({at_start(flat("_Robot_at", {object})),
                            at_end(ef.make_assign(flat("_Robot_pos", {object}), new_l))}));
    // The parameter has to be remade because its type changed from Loc to _Loc, so a body that
    // still referred to the old l would name a parameter the flat action does not have.
    EXPECT_NE(flat_move->parameters()[1], l);

    // Members of the enclosing type read in an Arm action get the Arm's object.
    auto flat_grab = result->actions().at("_Robot_Arm_grab");
    Node* arm_object = ref(flat_grab->parameters()[0]);
    Node* new_x = ref(flat_grab->parameters()[1]);
    // An explicit scoping wins over the implicit object: near and holding are given the Arm
    // object, while r1.at is given r1 and no Arm object at all.
    EXPECT_EQ(node_set(flat_grab->expressions()),
              node_set({at_start(flat("_Robot_near", {arm_object, new_x})), at_start(flat("_Robot_at", {R1})),
                            at_end(ef.make_assign(flat("_Robot_Arm_holding", {arm_object}), yes()))}));

    ASSERT_EQ(result->expressions().size(), 1U);
    EXPECT_EQ(*result->expressions().begin(),
              ef.make_and(flat("_Robot_near", {R1, R2}), flat("g", {flat("_Robot_pos", {R2})})));

    // A scoping whose left side is a scoping: the member of the member.
    Node* nested = ef.make_scoping(ef.make_scoping(ref(r1), ef.make_fluent_reference(partner, {})),
                                   ef.make_fluent_reference(at, {}));
    // A second flattener makes its own instances and fluents, so the expected node has to be
    // looked up in second_result. The inner scoping r1.partner turns into the argument of the
    // outer member: _Robot_at(_Robot_partner(r1)).
    Flattener second(problem({nested}));
    auto second_result = second.get_result();
    auto second_flat = [&](const std::string& name, const std::vector<Node*>& args) {
        return ef.make_fluent_reference(second_result->fluents().at(name), args);
    };
    EXPECT_EQ(*second_result->expressions().begin(),
              second_flat("_Robot_at", {second_flat("_Robot_partner", {ref(second_result->instances().at("r1"))})}));
}

TEST_F(FlattenerTest, CarriesConstantValuesOverToRemadeInstances) {
    // The value itself is an instance here, so it must be replaced as well as the type; otherwise
    // the flat constant would still point at the input's r2. Top-level constants keep their table
    // under the empty key.
    auto top = mf.make_constant("home", robot, {}, {}, {{"", std::make_shared<FunctionValueImpl>(ref(r2))}});
    auto table = std::make_shared<FunctionValueImpl>();
    // In this table the instance is in the key, not in the value. The key must become the remade
    // r1, or a lookup from a flat expression would miss the entry, while the number 4 stays as it
    // is.
    table->add_assignment({ref(r1)}, num(4));
    auto indexed = mf.make_constant("reach", digits, {}, {param("r", robot)}, {{"", table}});
    // Without values of their own these are carried over as they are.
    auto bare = mf.make_constant("bare", digits, {}, {}, {});
    // This one does have a table, but the table has neither a default nor an assignment, and it
    // ends up like the constant without a table: value() is null.
    auto no_default = mf.make_constant("no_default", digits, {}, {}, {{"", std::make_shared<FunctionValueImpl>()}});
    Flattener flattener(problem({}, {}, {top, indexed, bare, no_default}));
    auto result = flattener.get_result();
    Node* R1 = ref(result->instances().at("r1"));
    Node* R2 = ref(result->instances().at("r2"));
    EXPECT_EQ(result->constants().at("home")->value()->default_value(), R2);
    EXPECT_EQ(result->constants().at("home")->type()->reference_name(), "_Robot");
    EXPECT_EQ(result->constants().at("reach")->value()->assignment({R1}), num(4));
    EXPECT_EQ(result->constants().at("bare")->value(), nullptr);
    EXPECT_EQ(result->constants().at("no_default")->value(), nullptr);

    auto flat_speed = result->constants().at("_Robot_speed");
    EXPECT_EQ(parameters_of(flat_speed->parameters()), (Strings{"object:_Robot"}));
    // The tables of r1 and r2 have become one, with the instance name turned into the index: the
    // default 1 of r1 is now the entry for (r1), and the default 2 of r2 the entry for (r2).
    ASSERT_EQ(flat_speed->all_values().size(), 1U);
    EXPECT_EQ(flat_speed->value()->assignment({R1}), num(1));
    EXPECT_EQ(flat_speed->value()->assignment({R2}), num(2));
}

TEST_F(FlattenerTest, MemberConstantTableMustBeKeyedByAnInstance) {
    // The key of a member constant's table has to be an instance name, because it becomes the
    // object argument. The empty key, fine for a top-level constant, is refused here just like a
    // name that no instance has.
    for (const std::string key : {"", "nobody"}) {
        SCOPED_TRACE(key);
        // Each pass works in an environment of its own, so T, c and o are made afresh and do not
        // mix with the fixture's model.
        Environment local;
        auto& lmf = *local.get_model_factory();
        auto& lef = local.get_expression_factory();
        auto t = lmf.make_user_type("T");
        auto c = lmf.make_constant("c", lmf.make_boolean_type(), {"T"}, {},
                                   {{key, std::make_shared<FunctionValueImpl>(lef.make_boolean_constant(true))}});
        t->add_constant(c);
        Flattener flattener(lmf.make_problem_instance({}, {}, {}, {lmf.make_instance("o", t)}, {t}, {}, {}, {}));
        EXPECT_EQ(error_text([&] { flattener.get_result(); }),
                  "InternalError: The value table '" + key + "' of constant 'c' does not name an instance");
    }
}

TEST_F(FlattenerTest, RefusesWhatItCannotFlatten) {
    // With complete set to false only wait lacks a cost, so the error can name just that action.
    auto costs = [&](bool complete) {
        auto m = std::make_shared<MinimizeActionCost>();
        m->add_cost(move, num(1));
        m->add_cost(grab, num(1));
        if (complete) m->add_cost(wait, num(1));
        return m;
    };
    // The callback is never meant to run and returns no values; the mere presence of a simulated
    // effect must make flattening refuse the problem.
    auto simulated = std::make_shared<SimulatedEffectImpl>(
        ef.make_point_interval(ef.make_end_anchor()), std::vector<Node*>{},
        [](const SearchState*, const std::unordered_map<Node*, unsigned long>&, const std::vector<Node*>&) {
            return std::vector<Node*>{};
        });
    auto with_effect = mf.make_action("effectful", {}, false, {}, {}, {simulated});
    // The right side, r2, is an instance and not a fluent or constant of r1, so there is no member
    // to which r1 could be passed as the object.
    Node* bad_scoping = ef.make_scoping(ref(r1), ref(r2));
    struct Case {
        std::string what;
        std::shared_ptr<ProblemInstanceImpl> input;
        std::string error;
    };
    std::vector<Case> cases{
        {"two cost metrics", problem({}, {costs(true), costs(true)}),
         "InternalError: Multiple MINIMIZE_ACTION_COST metrics"},
        {"missing top-level cost", problem({}, {costs(false)}),
         "InternalError: The following action does not have a cost: wait"},
        {"simulated effects", problem({}, {}, {}, {with_effect}),
         "InternalError: Flattening cannot be applied to problem with simulated effects"},
        {"scoping onto no member", problem({bad_scoping}),
         "InternalError: Invalid right-hand side in scoping: " + text(bad_scoping)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Construction stands outside error_text on purpose: the errors are expected from
        // get_result, and one thrown by the constructor would fail the test.
        Flattener flattener(c.input);
        EXPECT_EQ(error_text([&] { flattener.get_result(); }), c.error);
    }
}

TEST_F(FlattenerTest, RebuildsMetricsAndLogsItsPhases) {
    auto makespan = std::make_shared<MinimizeMakespan>();
    auto costs = std::make_shared<MinimizeActionCost>();
    // The cost is written from inside the action, so speed stands without an object, while the
    // final-value expression below must name r1 through a scoping.
    costs->add_cost(move, ef.make_constant_reference(speed, {}));
    costs->add_cost(grab, num(1));
    costs->add_cost(wait, num(2));
    auto final_value =
        std::make_shared<MinimizeExpressionOnFinalValue>(ef.make_scoping(ref(r1), ef.make_constant_reference(speed, {})));
    // Has to exist before the flattener does its work, since the comparison expects the start
    // message as the first one captured.
    LogCapture log;
    Flattener flattener(problem({}, {makespan, costs, final_value}));
    auto result = flattener.get_result();
    EXPECT_EQ(log.messages(), (Strings{"Flattener started!",
                                       "--> Re-introduce the user-types as a non-structured enumerations",
                                       "--> Re-introduce the top-level instances, fluents and constants",
                                       "--> Rewrite the expressions to get rid of scoping", "Flattening completed!"}));
    ASSERT_EQ(result->metrics().size(), 3U);
    // This metric holds no expression and no action, so there is nothing to rewrite and the same
    // object is passed on. The casts below rely on the metrics keeping their input order.
    EXPECT_EQ(result->metrics()[0], makespan);
    const auto& new_costs = static_cast<const MinimizeActionCost&>(*result->metrics()[1]).costs;
    auto flat_move = result->actions().at("_Robot_move");
    // The costs are now keyed by the flat actions, and the object in the cost is the parameter of
    // that same flat action, so speed becomes _Robot_speed(object).
    EXPECT_EQ(new_costs.at(flat_move), ef.make_constant_reference(result->constants().at("_Robot_speed"),
                                                                  {ref(flat_move->parameters()[0])}));
    EXPECT_EQ(new_costs.at(result->actions().at("wait")), num(2));
    EXPECT_EQ(static_cast<const MinimizeExpressionOnFinalValue&>(*result->metrics()[2]).expression,
              ef.make_constant_reference(result->constants().at("_Robot_speed"), {ref(result->instances().at("r1"))}));
}

TEST_F(FlattenerTest, FlatProblemKeepsItsObjects) {
    auto flag = mf.make_fluent("flag", boolean, {}, {});
    auto act = mf.make_action("act", {}, false, {}, {at_start(ef.make_fluent_reference(flag, {}))}, {});
    Node* goal = ef.make_fluent_reference(flag, {});
    // Built without problem(), which would add user types. With none to flatten, nothing needs
    // remaking, and the checks compare pointers to show that fluent, action and goal are the
    // input's own.
    auto input = mf.make_problem_instance({act}, {flag}, {}, {}, {}, {goal}, {}, {});
    Flattener flattener(input);
    auto result = flattener.get_result();
    EXPECT_EQ(result->fluents().at("flag"), flag);
    EXPECT_EQ(result->actions().at("act"), act);
    EXPECT_EQ(*result->expressions().begin(), goal);
}

// Flattens once before each test, as the tests need the flat actions and instances to write their
// plans. By convention R1 and L2 refer to the result's objects, and r1 and l2 to the input's.
class FlattenerMappingTest : public FlattenerTest {
protected:
    void SetUp() override {
        // The base call fills the types and must come first; flattened before it, Robot would have
        // no move to look up.
        FlattenerTest::SetUp();
        result = flattener.get_result();
        flat_move = result->actions().at("_Robot_move");
        flat_wait = result->actions().at("wait");
        R1 = ref(result->instances().at("r1"));
        L2 = ref(result->instances().at("l2"));
    }
    // Initialised before SetUp runs, when Robot is still without members. This works because the
    // problem shares the type objects and the flattener reads their members only once get_result
    // is called.
    Flattener flattener{problem()};
    std::shared_ptr<ProblemInstanceImpl> result;
    std::shared_ptr<ActionImpl> flat_move;
    std::shared_ptr<ActionImpl> flat_wait;
    Node* R1 = nullptr;
    Node* L2 = nullptr;
};

TEST_F(FlattenerMappingTest, MovesTheObjectArgumentIntoTheInstanceAndBack) {
    Node* at_r1 = ef.make_equals(ef.make_fluent_reference(result->fluents().at("_Robot_at"), {R1}), yes());
    // R1 appears twice with different roles: the first is the object and must move into a scoping,
    // the second is the ordinary argument p and must stay an argument.
    Node* near_r1 = ef.make_equals(ef.make_fluent_reference(result->fluents().at("_Robot_near"), {R1, R1}), no());
    Node* g_r1 = ef.make_equals(ef.make_fluent_reference(result->fluents().at("g"), {R1}), yes());
    auto tt = std::make_shared<TimeTriggeredPlan>(env);
    // Both steps start at time 2, so they land in one list whose order the checks below rely on.
    // This one has a duration of 3; the next uses the shorter constructor, which takes none.
    tt->add_step(std::make_shared<TimeTriggeredStep>(rational(2), flat_move, std::vector<Node*>{R1, L2}, rational(3),
                                                     ef.make_and({at_r1, near_r1, g_r1}), nullptr));
    tt->add_step(std::make_shared<TimeTriggeredStep>(rational(2), flat_wait, std::vector<Node*>{R1}, nullptr, nullptr));
    auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(flattener.map_back(tt));
    ASSERT_TRUE(back);
    const auto& steps = back->steps.at(rational(2));
    ASSERT_EQ(steps.size(), 2U);
    // The steps name the input's own objects and fluents, not the result's
    // objects of the same names.
    EXPECT_EQ(steps[0]->action, move);
    // The flat arguments (r1, l2) are split: the first becomes the step's instance and the rest
    // stay parameters.
    EXPECT_EQ(steps[0]->instance, r1);
    EXPECT_EQ(steps[0]->parameters, std::vector<Node*>{ref(l2)});
    EXPECT_EQ(steps[0]->duration, rational(3));
    // Member fluents get their scoping back, so _Robot_near(r1, r1) reads r1.near(r1) again. The
    // top-level g has no object and keeps its argument in place.
    EXPECT_EQ(steps[0]->post_condition,
              ef.make_and({ef.make_equals(ef.make_scoping(ref(r1), ef.make_fluent_reference(at, {})), yes()),
                           ef.make_equals(ef.make_scoping(ref(r1), ef.make_fluent_reference(near, {ref(r1)})), no()),
                           ef.make_equals(ef.make_fluent_reference(g, {ref(r1)}), yes())}));
    // Top-level actions come back as the caller's own action.
    EXPECT_EQ(steps[1]->action, wait);
    EXPECT_EQ(steps[1]->instance, nullptr);
    EXPECT_EQ(steps[1]->parameters, std::vector<Node*>{ref(r1)});

    // Mapping the mapped plan forward must restore the flat arguments, with the instance put back
    // in front of the parameters.
    auto forward = flattener.map_forward(back);
    const auto& again = forward->steps.at(rational(2));
    ASSERT_EQ(again.size(), 2U);
    EXPECT_EQ(again[0]->action, flat_move);
    EXPECT_EQ(again[0]->parameters, (std::vector<Node*>{R1, L2}));
    EXPECT_EQ(again[0]->instance, nullptr);
    // The round trip is not complete: post-conditions are translated on the way back to the input
    // but dropped on the way forward.
    EXPECT_EQ(again[0]->post_condition, nullptr);
    EXPECT_EQ(again[1]->action, flat_wait);

    // The overload for a single step splits the arguments as the plan overload does, returning
    // instance, action and arguments in that order.
    auto [instance, action, arguments] = flattener.map_back(nullptr, flat_move, {R1, L2});
    EXPECT_EQ(action, move);
    EXPECT_EQ(instance, r1);
    EXPECT_EQ(arguments, std::vector<Node*>{ref(l2)});
    // Without an instance nothing is put in front, so the one argument comes back alone. L2
    // already belongs to the result and passes through unchanged.
    auto targets = flattener.map_forward(nullptr, move, {L2});
    ASSERT_EQ(targets.size(), 1U);
    EXPECT_EQ(std::get<1>(targets[0]), flat_move);
    EXPECT_EQ(std::get<2>(targets[0]), std::vector<Node*>{L2});
}

// A plan of the input names the input's objects; the flat problem has new
// objects of the same names, and only those reach its fluents.
TEST_F(FlattenerMappingTest, MapsInputObjectsForwardToTheResultsObjects) {
    // The precondition of this test: if both problems shared one r1, the checks below could not
    // show that anything had been replaced.
    ASSERT_NE(result->instances().at("r1"), r1);
    auto tt = std::make_shared<TimeTriggeredPlan>(env);
    tt->add_step(std::make_shared<TimeTriggeredStep>(rational(0), move, std::vector<Node*>{ref(l2)}, rational(1),
                                                     nullptr, r1));
    tt->add_step(std::make_shared<TimeTriggeredStep>(rational(0), wait, std::vector<Node*>{ref(r2)}, nullptr,
                                                     nullptr));
    auto forward = flattener.map_forward(tt);
    const auto& steps = forward->steps.at(rational(0));
    ASSERT_EQ(steps.size(), 2U);
    // The instance r1 and the parameter l2 are both swapped for the result's objects, giving (R1,
    // L2) with the instance in front.
    EXPECT_EQ(steps[0]->parameters, (std::vector<Node*>{R1, L2}));
    EXPECT_EQ(steps[1]->parameters, std::vector<Node*>{ref(result->instances().at("r2"))});
    auto targets = flattener.map_forward(r1, move, {ref(l2)});
    ASSERT_EQ(targets.size(), 1U);
    EXPECT_EQ(std::get<2>(targets[0]), (std::vector<Node*>{R1, L2}));
}

TEST_F(FlattenerMappingTest, KeepsPrecedencesOfPartialOrderPlans) {
    auto pot = std::make_shared<POTPlan>(env);
    auto s1 = pot->add_step(rational(0), flat_move, {R1, L2}, rational(1), nullptr, nullptr);
    auto s2 = pot->add_step(rational(1), flat_wait, {R1}, nullptr, nullptr);
    pot->add_precedence(s1, s2);
    auto back = std::dynamic_pointer_cast<POTPlan>(flattener.map_back(pot));
    ASSERT_TRUE(back);
    // Looks for the step by its action, so the check does not depend on the order in which the
    // plan holds its steps.
    for (const auto& s : back->steps) {
        if (s->action != wait) continue;
        ASSERT_EQ(back->predecessors(s).size(), 1U);
        EXPECT_EQ((*back->predecessors(s).begin())->action, move);
    }
}

TEST_F(FlattenerMappingTest, RefusesStepsItCannotMap) {
    auto bad = std::make_shared<TimeTriggeredPlan>(env);
    // The first argument of a member action must be an instance, since it becomes the step's
    // instance; the number 3 cannot.
    bad->add_step(std::make_shared<TimeTriggeredStep>(rational(0), flat_move, std::vector<Node*>{num(3), L2}, nullptr,
                                                      nullptr));
    EXPECT_EQ(error_text([&] { flattener.map_back(bad); }),
              "InternalError: Invalid object parameter for action _Robot_move");
    // Made in the same environment but never part of the flattened problem, so the flattener has
    // no flat counterpart for it.
    auto stranger = mf.make_action("stranger", {}, false, {}, {}, {});
    auto unknown = std::make_shared<TimeTriggeredPlan>(env);
    unknown->add_step(std::make_shared<TimeTriggeredStep>(rational(0), stranger, std::vector<Node*>{}, nullptr, nullptr));
    EXPECT_EQ(error_text([&] { flattener.map_forward(unknown); }),
              "InternalError: Found an action that is unknown to the flattener!");
    // The pointer is typed so that the overload for plans is chosen; a null plan is then reported
    // as one of unknown kind.
    EXPECT_EQ(error_text([&] { flattener.map_back(std::shared_ptr<Plan>()); }),
              "InternalError: Unknown plan kind to be converted by flattener");
}

}  // namespace
}  // namespace velko::model
