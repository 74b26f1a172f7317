// Bounder: instances of the bounding problem, guard constants, guarded
// actions, default initial values over added instances, metrics, refusals,
// and plans mapped back with filtered post-conditions; a bounding problem of
// other objects with the same names bounds as the problem itself does.
#include "model/compilers/bounder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compiler_test_util.h"
#include "model/anml_printer.h"
#include "model/function_value.h"
#include "model/metric.h"
#include "plans/pot_plan.h"
#include "plans/time_triggered_plan.h"

namespace velko::model {
namespace {

using testing::error_text;

// Two problems over the same types are set against each other. t1, d1 and b1 are in both, gone is
// only in the problem to be bounded, and t2 is only in the bounding one. Most expectations below
// follow from these three roles.
class BounderTest : public testing::CompilerTest {
protected:
    using Nodes = std::vector<Node*>;
    using Metrics = std::vector<std::shared_ptr<PlanQualityMetric>>;

    std::shared_ptr<BooleanTypeBase> boolean = mf.make_boolean_type();
    std::shared_ptr<UserTypeImpl> truck = mf.make_user_type("truck");
    std::shared_ptr<UserTypeImpl> depot = mf.make_user_type("depot");
    std::shared_ptr<UserTypeImpl> big = mf.make_user_type("big");
    std::shared_ptr<InstanceImpl> t1 = mf.make_instance("t1", truck);
    std::shared_ptr<InstanceImpl> t2 = mf.make_instance("t2", truck);
    std::shared_ptr<InstanceImpl> gone = mf.make_instance("gone", truck);
    std::shared_ptr<InstanceImpl> d1 = mf.make_instance("d1", depot);
    std::shared_ptr<InstanceImpl> b1 = mf.make_instance("b1", big);
    // The fluents differ in value type (boolean, integer, rational and user type) so that each
    // kind of default start value is needed. link has two parameters, to bring in combinations of
    // old and added instances.
    std::shared_ptr<FluentImpl> ready = mf.make_fluent("ready", boolean, {}, {param("t", truck)});
    std::shared_ptr<FluentImpl> load = mf.make_fluent("load", mf.make_integer_type(), {}, {param("t", truck)});
    std::shared_ptr<FluentImpl> speed = mf.make_fluent("speed", mf.make_rational_type(), {}, {param("t", truck)});
    std::shared_ptr<FluentImpl> at = mf.make_fluent("at", depot, {}, {param("t", truck)});
    std::shared_ptr<FluentImpl> link =
        mf.make_fluent("link", boolean, {}, {param("a", truck), param("b", truck)});
    std::shared_ptr<ParameterImpl> x = param("x", truck);
    // An integer parameter beside the truck one, for which no guard is expected.
    std::shared_ptr<ParameterImpl> n = param("n", mf.make_integer_type(0, 3));
    std::shared_ptr<ActionImpl> drive =
        mf.make_action("drive", {}, false, {x, n}, {at_start(ef.make_fluent_reference(ready, {ref(x)}))}, {});

    // Makes every big also a truck. It runs after all members are set up and before a test builds
    // a problem from these types.
    BounderTest() { big->add_base_type(truck); }

    // The problem to be bounded. It holds gone, which the bounding problem lacks. That is accepted
    // as long as no expression, constant or metric refers to it.
    std::shared_ptr<ProblemInstanceImpl> given(const Nodes& expressions = {}, const Metrics& metrics = {}) {
        return mf.make_problem_instance({drive}, {ready, load, speed, at, link}, {}, {t1, gone, d1, b1},
                                        {truck, depot, big}, expressions, {}, metrics);
    }
    // Supplies nothing but instances and types, the parts the bounder takes from it.
    std::shared_ptr<ProblemInstanceImpl> bounding() {
        return mf.make_problem_instance({}, {}, {}, {t1, t2, d1, b1}, {truck, depot, big}, {}, {}, {});
    }
    // Builds the call of a type's guard as the result should contain it. The at() lookup throws if
    // the result has no such constant.
    Node* guard(const ProblemInstanceImpl& p, const std::string& type, Node* argument) {
        return ef.make_constant_reference(p.constants().at("_is_active_" + type), {argument});
    }
};

TEST_F(BounderTest, TakesTheBoundingInstancesBehindGuards) {
    Bounder bounder(given(), bounding());
    auto result = bounder.get_result();
    // A repeated call must return the same object, not a second computation.
    EXPECT_EQ(bounder.get_result(), result);
    std::vector<std::shared_ptr<InstanceImpl>> instances;
    for (const auto& [name, i] : result->instances()) instances.push_back(i);
    // The instances come out by name. gone has disappeared, and t2 has come in from the bounding
    // problem.
    EXPECT_EQ(instances, (std::vector<std::shared_ptr<InstanceImpl>>{b1, d1, t1, t2}));
    EXPECT_EQ(result->fluents().at("ready"), ready);

    // An entry is true if the given problem already had the instance and false if the bounding
    // problem added it: t1 is true and t2 is false.
    struct Case {
        std::string type;
        std::vector<std::pair<std::shared_ptr<InstanceImpl>, bool>> entries;
    };
    // b1 is a big truck: it only appears in the guard of its own type.
    for (const Case& c : std::vector<Case>{{"truck", {{t1, true}, {t2, false}}}, {"depot", {{d1, true}}}, {"big", {{b1, true}}}}) {
        SCOPED_TRACE(c.type);
        auto g = result->constants().at("_is_active_" + c.type);
        EXPECT_TRUE(g->type()->is_boolean());
        ASSERT_EQ(g->parameters().size(), 1U);
        EXPECT_EQ(g->parameters()[0]->name(), "p");
        EXPECT_EQ(g->parameters()[0]->type()->reference_name(), c.type);
        auto table = g->value("");
        ASSERT_TRUE(table);
        // Comparing the size as well makes the table exact. For truck it must be 2, which leaves
        // no room for b1 or for gone.
        EXPECT_EQ(table->assignments().size(), c.entries.size());
        // Nodes are compared by pointer here and throughout, which relies on the factory giving
        // the same node for the same expression.
        for (const auto& [i, v] : c.entries) EXPECT_EQ(table->assignment({ref(i)}), ef.make_boolean_constant(v));
    }
}

TEST_F(BounderTest, GuardsUserTypedParametersAtStart) {
    Bounder bounder(given(), bounding());
    auto result = bounder.get_result();
    auto rebuilt = result->actions().at("drive");
    // The guarded action is a new object under the old name, and so is its parameter. Conditions
    // must therefore speak of the new parameter, which is why the expected nodes are built from
    // it.
    EXPECT_NE(rebuilt, drive);
    ASSERT_EQ(rebuilt->parameters().size(), 2U);
    EXPECT_NE(rebuilt->parameters()[0], x);
    EXPECT_EQ(rebuilt->parameters()[0]->name(), "x");
    Node* y = ref(rebuilt->parameters()[0]);
    Nodes got(rebuilt->expressions().begin(), rebuilt->expressions().end());
    // Only the truck parameter is guarded; n is an integer.
    Nodes expected{at_start(guard(*result, "truck", y)), at_start(ef.make_fluent_reference(ready, {y}))};
    // The expected nodes are sorted by id to match the order in which the action's expressions are
    // visited.
    std::sort(expected.begin(), expected.end(), [](Node* a, Node* b) { return a->id < b->id; });
    EXPECT_EQ(got, expected);
}

TEST_F(BounderTest, StartsGroundFluentsOverAddedInstancesAtDefaults) {
    Node* goal = ef.make_fluent_reference(ready, {ref(t1)});
    // Without sub-typed instances, so that only t1 and t2 are trucks.
    auto input = mf.make_problem_instance({drive}, {ready, load, speed, at, link}, {}, {t1, gone, d1}, {truck, depot},
                                          {goal}, {}, {});
    // t2 is the single added instance here, so each expected start value must mention it.
    Bounder bounder(input, mf.make_problem_instance({}, {}, {}, {t1, t2, d1}, {truck, depot}, {}, {}, {}));
    auto result = bounder.get_result();
    Nodes got(result->expressions().begin(), result->expressions().end());
    // Builds a start assignment in the form the bounder is expected to add it.
    auto init = [&](const std::shared_ptr<FluentImpl>& f, Nodes args, Node* v) {
        return at_start(ef.make_assign(ef.make_fluent_reference(f, args), v));
    };
    // The given goal stays, and one default follows for each fluent application that involves t2:
    // false, 0, rational 0, and for the depot fluent the one depot, d1. Nothing is added for t1
    // alone, whose values are the given problem's business.
    Nodes expected{goal,
                   init(ready, {ref(t2)}, no()),
                   init(load, {ref(t2)}, num(0)),
                   init(speed, {ref(t2)}, ef.make_rational_constant(rational(0))),
                   init(at, {ref(t2)}, ref(d1)),
                   init(link, {ref(t2), ref(t2)}, no())};
    // Two trucks make four pairs for link. The pair of t1 with itself has no added instance and
    // gets no default, which leaves three.
    expected.push_back(init(link, {ref(t1), ref(t2)}, no()));
    expected.push_back(init(link, {ref(t2), ref(t1)}, no()));
    std::sort(expected.begin(), expected.end(), [](Node* a, Node* b) { return a->id < b->id; });
    EXPECT_EQ(got, expected);
}

TEST_F(BounderTest, RebuildsTheCostMetricLast) {
    auto costs = std::make_shared<MinimizeActionCost>();
    // The cost is the parameter n itself, so it has to be rewritten when the action gets new
    // parameters.
    costs->add_cost(drive, ref(n));
    auto makespan = std::make_shared<MinimizeMakespan>();
    // The cost metric is passed first, so finding it second in the result shows that it was moved
    // behind the others.
    Bounder bounder(given({}, {costs, makespan}), bounding());
    auto result = bounder.get_result();
    ASSERT_EQ(result->metrics().size(), 2U);
    // The makespan metric names no action and is passed on as the same object.
    EXPECT_EQ(result->metrics()[0], makespan);
    // Has to hold before the static_cast below, which does no check of its own.
    ASSERT_EQ(result->metrics()[1]->kind, MINIMIZE_ACTION_COST);
    auto rebuilt = result->actions().at("drive");
    // The lookup uses the rebuilt action as key, and the cost must be that action's own second
    // parameter. Either one left over from the old action would fail.
    EXPECT_EQ(static_cast<const MinimizeActionCost&>(*result->metrics()[1]).costs.at(rebuilt),
              ref(rebuilt->parameters()[1]));
}

TEST_F(BounderTest, RefusesWhatItCannotBound) {
    // With false the metric exists but has no entry for drive, which is the missing cost case.
    auto costs = [&](bool with_drive) {
        auto c = std::make_shared<MinimizeActionCost>();
        if (with_drive) c->add_cost(drive, num(1));
        return c;
    };
    auto s = mf.make_user_type("S");
    // An action inside a user type is what makes this problem structured instead of flat.
    s->add_action(mf.make_action("inner", {"S"}, false, {}, {}, {}));
    // This type is left out of the problem's list of types, so no guard constant is made for it
    // and the action's parameter has nothing to be guarded by.
    auto stranger = mf.make_user_type("stranger");
    auto visit = mf.make_action("visit", {}, false, {param("v", stranger)}, {}, {});
    // No instance of this type exists in either problem. The added t2 needs a start value for
    // owner, and there is none to pick.
    auto empty = mf.make_user_type("empty");
    auto owner = mf.make_fluent("owner", empty, {}, {param("t", truck)});
    auto trucks = mf.make_set_type(truck);  // fluents hold their type weakly
    auto strange = mf.make_fluent("strange", trucks, {}, {param("t", truck)});
    // Holds one fluent and only t1, so bounding() adds trucks and forces the search for a default
    // value.
    auto with_fluent = [&](const std::shared_ptr<FluentImpl>& f, const std::vector<std::shared_ptr<UserTypeImpl>>& types) {
        return mf.make_problem_instance({}, {f}, {}, {t1}, types, {}, {}, {});
    };
    struct Case {
        std::string what;
        std::shared_ptr<ProblemInstanceImpl> input;
        std::string error;
    };
    std::vector<Case> cases{
        {"structured", mf.make_problem_instance({}, {}, {}, {}, {s}, {}, {}, {}),
         "InternalError: The bounding phase can be only applied to flattened models!"},
        {"two cost metrics", given({}, {costs(true), costs(true)}),
         "InternalError: Multiple MINIMIZE_ACTION_COST metrics"},
        {"missing cost", given({}, {costs(false)}),
         "InternalError: The following action does not have a cost: drive"},
        {"parameter type without a guard", mf.make_problem_instance({visit}, {}, {}, {}, {}, {}, {}, {}),
         "InternalError: The bounder has no guard for the type of parameter v of action visit"},
        {"no instance for a default", with_fluent(owner, {truck, empty}),
         "InternalError: The bounder found no instance of type empty to start the fluent owner with"},
        {"no default for the type", with_fluent(strange, {truck}),
         "InternalError: The bounder has no default value of type set(truck) to start the fluent strange with"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Built outside error_text, so the refusals are expected from get_result() and not from
        // the constructor.
        Bounder bounder(c.input, bounding());
        EXPECT_EQ(error_text([&] { bounder.get_result(); }), c.error);
    }
}

// Another reading of the same file has instance and type objects of its
// own; the result must name the given problem's objects all the same.
TEST_F(BounderTest, MatchesTheBoundingProblemByName) {
    // These types are constructed directly instead of through the factory, to get objects distinct
    // from the fixture's types of the same names.
    auto truck_again = std::make_shared<UserTypeImpl>(env, "truck", false);
    auto depot_again = std::make_shared<UserTypeImpl>(env, "depot", false);
    auto big_again = std::make_shared<UserTypeImpl>(env, "big", false);
    // The subtype relation belongs to the type objects, so the second set needs it declared again.
    big_again->add_base_type(truck_again);
    auto again = mf.make_problem_instance(
        {}, {}, {},
        {mf.make_instance("t1", truck_again), mf.make_instance("t2", truck_again), mf.make_instance("d1", depot_again),
         mf.make_instance("b1", big_again)},
        {truck_again, depot_again, big_again}, {}, {}, {});
    // Makes sure the test has a point: if both problems shared t1, matching by name would not be
    // exercised.
    ASSERT_NE(again->instances().at("t1"), t1);
    Node* goal = at_end(ef.make_fluent_reference(ready, {ref(t1)}));
    auto input = given({goal});
    auto anml = [](const std::shared_ptr<ProblemInstanceImpl>& p) {
        std::ostringstream os;
        os << p;
        return os.str();
    };
    auto by_itself = Bounder(input, bounding()).get_result();
    auto by_again = Bounder(input, again).get_result();
    // Compares the printed problems, which depend on names and not on object identity.
    EXPECT_EQ(anml(by_again), anml(by_itself));
    // Had t1 been matched by pointer, it would count as added and its guard would be false. The
    // printed problem is shown on failure.
    EXPECT_NE(anml(by_again).find("_is_active_truck(t1) := true;"), std::string::npos) << anml(by_again);
    // t2 is in the list although the given problem lacks it: the result must hold the fixture's
    // t2, which is of the given problem's truck, not the one made over the second truck type.
    for (const auto& i : {t1, t2, d1, b1}) {
        SCOPED_TRACE(i->name());
        EXPECT_EQ(by_again->instances().at(i->name()), i);
    }
    // Exactly t1 and t2. A further entry would mean that an instance of the same name was taken
    // twice.
    EXPECT_EQ(by_again->constants().at("_is_active_truck")->value("")->assignments().size(), 2U);
    EXPECT_EQ(std::count(by_again->expressions().begin(), by_again->expressions().end(), goal), 1);
}

// Dropping an instance that the problem names would leave references no
// planner can resolve.
TEST_F(BounderTest, RefusesToDropAnInstanceTheProblemNames) {
    // Shared by two cases, once as a goal and once as an action's condition.
    Node* gone_ready = ef.make_fluent_reference(ready, {ref(gone)});
    auto check = mf.make_action("check", {}, false, {}, {at_start(gone_ready)}, {});
    // Here gone occurs as a key of the table. In the constant home below it is the value, so both
    // sides of a constant are covered.
    auto table = std::make_shared<FunctionValueImpl>();
    table->add_assignment({ref(gone)}, num(4));
    auto weight = mf.make_constant("weight", mf.make_integer_type(), {}, {param("t", truck)}, {{"", table}});
    auto home = mf.make_constant("home", truck, {}, {}, {{"", std::make_shared<FunctionValueImpl>(ref(gone))}});
    // Every problem built here contains gone, and each case fills one other argument. The refusal
    // is thus tied to that one use, not to the mere presence of gone.
    auto with = [&](const std::vector<std::shared_ptr<ActionImpl>>& actions,
                    const std::vector<std::shared_ptr<ConstantImpl>>& constants, const Nodes& expressions,
                    const Metrics& metrics) {
        return mf.make_problem_instance(actions, {ready, load}, constants, {t1, gone}, {truck}, expressions, {},
                                        metrics);
    };
    // A metric can name an instance too, here through the fluent it minimises.
    auto final_load = std::make_shared<MinimizeExpressionOnFinalValue>(ef.make_fluent_reference(load, {ref(gone)}));
    const std::string lacks = "InvalidParameterError: The problem uses the instance 'gone', which the bounding "
                              "problem lacks";
    // Unlike the earlier table, this one also varies the bounding problem, for the last case: t1
    // is a truck on one side and a depot on the other, a clash that matching by name has to
    // report.
    struct Case {
        std::string what;
        std::shared_ptr<ProblemInstanceImpl> input;
        std::shared_ptr<ProblemInstanceImpl> bounding;
        std::string error;
    };
    std::vector<Case> cases{
        {"goal", with({}, {}, {at_end(gone_ready)}, {}), bounding(), lacks},
        {"action condition", with({check}, {}, {}, {}), bounding(), lacks},
        {"constant table key", with({}, {weight}, {}, {}), bounding(), lacks},
        {"constant value", with({}, {home}, {}, {}), bounding(), lacks},
        {"metric", with({}, {}, {}, {final_load}), bounding(), lacks},
        {"type of another name", given(),
         mf.make_problem_instance({}, {}, {}, {mf.make_instance("t1", depot)}, {depot}, {}, {}, {}),
         "InvalidParameterError: The instance 't1' is of type truck in the problem but of type depot in the bounding "
         "problem"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // As above, construction must succeed and the refusal must come from get_result().
        Bounder bounder(c.input, c.bounding);
        EXPECT_EQ(error_text([&] { bounder.get_result(); }), c.error);
    }
}

TEST_F(BounderTest, MapsPlansBackDroppingAddedInstanceConjuncts) {
    Bounder bounder(given(), bounding());
    auto result = bounder.get_result();
    auto rebuilt = result->actions().at("drive");
    // Three kinds of conjunct: one about t1, which the given problem knows, one about t2, which it
    // does not, and one that names no instance at all. Only the second may go.
    Node* kept = ef.make_equals(ef.make_fluent_reference(ready, {ref(t1)}), yes());
    Node* dropped = ef.make_equals(ef.make_fluent_reference(ready, {ref(t2)}), no());
    Node* nullary = ef.make_equals(ef.make_boolean_constant(true), yes());
    Nodes arguments{ref(t1), num(2)};

    auto pot = std::make_shared<POTPlan>(env);
    auto first = pot->add_step(rational(1), rebuilt, arguments, ef.make_and({kept, dropped, nullary}), t1);
    // Its post-condition holds nothing but the conjunct to be removed, to see what remains when
    // all are filtered out. The duration also serves to tell the two steps apart.
    auto second = pot->add_step(rational(0), rebuilt, arguments, rational(2), ef.make_and({dropped}), nullptr);
    pot->add_precedence(first, second);
    auto back = std::dynamic_pointer_cast<POTPlan>(bounder.map_back(pot));
    ASSERT_TRUE(back);
    std::shared_ptr<POTStep> new_first, new_second;
    // The step set is not relied on for order. The step with a duration is the second one, the
    // other the first.
    for (const auto& s : back->steps) (s->has_duration ? new_second : new_first) = s;
    ASSERT_TRUE(new_first && new_second);
    EXPECT_EQ(new_first->action, drive);
    EXPECT_EQ(new_first->parameters, arguments);
    // The step was given t1 as its instance, yet the mapped step has none, as the actions of a
    // flat problem belong to no instance.
    EXPECT_EQ(new_first->instance, nullptr);
    // The conjuncts that stay keep their order.
    EXPECT_EQ(new_first->post_condition, ef.make_and({kept, nullary}));
    // Filtering everything out leaves an empty conjunction, not null. A step that had no
    // post-condition keeps null, as the time-triggered part below checks.
    EXPECT_EQ(new_second->post_condition, ef.make_and(Nodes{}));
    EXPECT_EQ(new_second->duration, rational(2));
    EXPECT_EQ(back->predecessors(new_second).count(new_first), 1U);

    auto tt = std::make_shared<TimeTriggeredPlan>(env);
    tt->add_step(std::make_shared<TimeTriggeredStep>(rational(3), rebuilt, arguments, nullptr, nullptr));
    auto tt_back = std::dynamic_pointer_cast<TimeTriggeredPlan>(bounder.map_back(tt));
    ASSERT_TRUE(tt_back);
    EXPECT_EQ(tt_back->steps.at(rational(3)).front()->action, drive);
    EXPECT_EQ(tt_back->steps.at(rational(3)).front()->post_condition, nullptr);

    // The plan just mapped back holds the original drive, which is not an action of the result, so
    // mapping it back again is refused.
    EXPECT_EQ(error_text([&] { bounder.map_back(tt_back); }),
              "InternalError: Found an action that is unknown to the bounder!");
    EXPECT_EQ(error_text([&] { bounder.map_back(std::shared_ptr<Plan>()); }),
              "InternalError: Unknown plan kind to be converted by bounder");
    // Mapping a single action back and both forward mappings are refused outright. The null
    // instance and empty arguments are fillers, and every call must give the same message.
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { bounder.map_back(nullptr, rebuilt, {}); }, [&] { bounder.map_forward(nullptr, drive, {}); },
             [&] { bounder.map_forward(tt); }}) {
        EXPECT_EQ(error_text(call), "InternalError: Not supported!");
    }
}

}  // namespace
}  // namespace velko::model
