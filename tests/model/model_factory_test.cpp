// De-duplication and lifetimes of the model factory's objects.
#include "model/model_factory.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/action.h"
#include "model/constant.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/metric.h"
#include "model/parameter.h"
#include "model/problem.h"
#include "model/types.h"
#include "model/user_type.h"
#include "model_test_util.h"

namespace velko::model {
namespace {

using testing::error_text;

using ModelFactoryTest = testing::ModelTest;

// The comparisons are between shared pointers, so EXPECT_EQ here means the very same object and
// not just an equal one. Both handles of a comparison live until the end of its statement, so the
// second request meets an object that is still alive.
TEST_F(ModelFactoryTest, CachedTypesOnePerRequest) {
    EXPECT_EQ(mf.make_boolean_type(), mf.make_boolean_type());
    EXPECT_EQ(mf.make_integer_type(), mf.make_integer_type());
    EXPECT_EQ(mf.make_rational_type(), mf.make_rational_type());
    EXPECT_EQ(mf.make_object_type(), mf.make_object_type());
    EXPECT_EQ(mf.make_object_type()->name(), "object");
    // The object type stays out of the user-type table.
    EXPECT_NE(mf.make_user_type("object"), mf.make_object_type());

    EXPECT_EQ(mf.make_integer_type(0, 10), mf.make_integer_type(0, 10));
    EXPECT_NE(mf.make_integer_type(0, 9), mf.make_integer_type(0, 10));
    // The fraction 2/4 equals 1/2, so the two requests must meet in one type: bounds are matched
    // by value and not by how they were written.
    EXPECT_EQ(mf.make_rational_type(rational(1, 2), rational(1)), mf.make_rational_type(rational(2, 4), rational(1)));

    // One-bound and two-bound requests never share a type.
    struct Case {
        std::shared_ptr<TypeBase> type;
        std::string name;
    };
    // The type of the second argument picks the meaning. A bool says which side the single bound
    // is on: (0, true) is a lower bound of 0, (0, false) an upper bound of 0. A number is the
    // upper bound itself, so (0, 1) is [0, 1]. Since true converts to 1 and false to 0, a lookup
    // that mixed the two forms would merge the first two integer cases. The pair (3, 1) shows that
    // reversed bounds are accepted and kept as given.
    const std::vector<Case> cases = {
        {mf.make_integer_type(0, true), "integer [0, infinity]"},
        {mf.make_integer_type(0, 1), "integer [0, 1]"},
        {mf.make_integer_type(0, false), "integer [-infinity, 0]"},
        {mf.make_integer_type(0, 0), "integer [0, 0]"},
        {mf.make_integer_type(3, 1), "integer [3, 1]"},
        {mf.make_rational_type(rational(5, 2), false), "float [-infinity, 5/2]"},
        {mf.make_rational_type(rational(5, 2), true), "float [5/2, infinity]"},
        {mf.make_rational_type(rational(5, 2), rational(0)), "float [5/2, 0]"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(cases[i].type->reference_name(), cases[i].name);
        // Comparing with the earlier entries checks each pair once, 28 pairs for the eight cases.
        // The vector holds all the types at the same time, so no two can share an address by
        // reuse.
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(cases[i].type, cases[j].type);
    }
    // Asked again after the other types were made, the one-bound requests must still find their
    // own entries.
    EXPECT_EQ(mf.make_integer_type(0, true), cases[0].type);
    EXPECT_EQ(mf.make_integer_type(0, false), cases[2].type);
}

TEST_F(ModelFactoryTest, SetTypesOnePerElement) {
    auto truck = mf.make_user_type("Truck");
    auto set_of_truck = mf.make_set_type(truck);
    EXPECT_EQ(mf.make_set_type(truck), set_of_truck);
    // No variable here holds the placeholder itself. The next request names it afresh and must
    // still reach the same set type.
    auto set_of_unresolved = mf.make_set_type(mf.make_unresolved_type("Truck"));
    EXPECT_NE(set_of_unresolved, set_of_truck);
    EXPECT_EQ(mf.make_set_type(mf.make_unresolved_type("Truck")), set_of_unresolved);
    EXPECT_EQ(set_of_unresolved->reference_name(), "set(unresolved<Truck>)");
    EXPECT_EQ(mf.make_set_type(mf.make_boolean_type()), mf.make_set_type(mf.make_boolean_type()));
    auto nested = mf.make_set_type(mf.make_set_type(mf.make_boolean_type()));
    EXPECT_EQ(nested->reference_name(), "set(set(boolean))");
}

// The factory's tables must find an object while somebody holds it but must not keep it alive.
// Each kind is made, requested again, released, checked for destruction and then made anew.
TEST_F(ModelFactoryTest, ReleasedObjectsAreMadeAnew) {
    auto b = mf.make_boolean_type();
    struct Kind {
        const char* what;
        // Erasing the type to void lets one loop handle every kind. The cast pointer shares
        // ownership with the original, so identity and expiry are still those of the real object.
        std::function<std::shared_ptr<void>()> make;
    };
    auto t = mf.make_user_type("Keep");
    // One parameter object serves all the requests below. Fluents with distinct parameter objects
    // are different, so a parameter made inside the lambda would give a new fluent on each call
    // and the equality check would fail.
    auto x = std::make_shared<ParameterImpl>("x", t);
    Node* goal = ef.make_boolean_constant(true);
    const std::vector<Kind> kinds = {
        {"user type", [&] { return std::static_pointer_cast<void>(mf.make_user_type("T")); }},
        {"set type", [&] { return std::static_pointer_cast<void>(mf.make_set_type(t)); }},
        {"instance", [&] { return std::static_pointer_cast<void>(mf.make_instance("i", t)); }},
        {"fluent", [&] { return std::static_pointer_cast<void>(mf.make_fluent("f", b, {}, {x})); }},
        {"constant", [&] { return std::static_pointer_cast<void>(mf.make_constant("c", b, {}, {x}, {})); }},
        {"action", [&] { return std::static_pointer_cast<void>(mf.make_action("a", {}, false, {x}, {goal}, {})); }},
        {"problem",
         [&] { return std::static_pointer_cast<void>(mf.make_problem_instance({}, {}, {}, {}, {}, {goal}, {}, {})); }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.what);
        std::shared_ptr<void> first = kind.make();
        // The second handle is a temporary that dies with this statement, which leaves first as
        // the last holder when it is reset below.
        EXPECT_EQ(kind.make(), first);
        std::weak_ptr<void> watch = first;
        first.reset();
        EXPECT_TRUE(watch.expired());
        // Many rounds: a stale table entry would meet a new object at a
        // reused address sooner or later.
        for (int round = 0; round < 20; ++round) {
            std::shared_ptr<void> again = kind.make();
            EXPECT_EQ(kind.make(), again);
        }
    }
}

TEST_F(ModelFactoryTest, InstancesAreOnePerNameAndType) {
    auto t = mf.make_user_type("T");
    auto s = mf.make_user_type("S");
    auto i = mf.make_instance("i", t);
    EXPECT_EQ(mf.make_instance("i", t), i);
    EXPECT_NE(mf.make_instance("i", s), i);
    // Making instances of t must not disturb the entry of the type itself.
    EXPECT_EQ(mf.make_user_type("T"), t);
}

TEST_F(ModelFactoryTest, ProblemsBringSetTypesAndLabels) {
    auto t = mf.make_user_type("T");
    auto f = mf.make_fluent("f", mf.make_boolean_type(), {}, {});
    Node* fref = ef.make_fluent_reference(f, {});
    Node* window = ef.make_closed_interval(ef.make_integer_constant(0), ef.make_integer_constant(5));
    Node* labelled = ef.make_temporal_expression(ef.make_contains(window, nullptr, "a"), fref);
    Node* unlabelled = ef.make_temporal_expression(ef.make_contains(window, nullptr, ""), ef.make_not(fref));
    // The lists are, in order, actions, fluents, constants, instances, user types, expressions,
    // label orderings and metrics.
    auto problem = mf.make_problem_instance({}, {f}, {}, {}, {t}, {labelled, unlabelled}, {}, {});
    ASSERT_EQ(problem->set_types().size(), 1u);
    // No set type was passed in. The problem brings one for the user type t, stores it under t,
    // and it is the same object the factory hands out for that element.
    EXPECT_EQ(problem->set_types().at(t), mf.make_set_type(t));
    ASSERT_EQ(problem->labels().size(), 1u);
    EXPECT_EQ(problem->labels().at("a"), labelled);
    EXPECT_EQ(problem->expressions().size(), 2u);

    // A user type listed twice is an error, whereas an expression listed twice is merged, as the
    // next test but one shows with its doubled fluent reference.
    EXPECT_EQ(error_text([&] { mf.make_problem_instance({}, {}, {}, {}, {t, t}, {}, {}, {}); }),
              "RedefinitionError: Name 'T' already defined in this scope");
    // A label clashing with an object name is refused like any other name.
    auto a_instance = mf.make_instance("a", t);
    EXPECT_EQ(error_text([&] { mf.make_problem_instance({}, {f}, {}, {a_instance}, {t}, {labelled}, {}, {}); }),
              "RedefinitionError: Label 'a' already defined");
}

TEST_F(ModelFactoryTest, EqualProblemRequestsShareOneProblemUnlessTheyCarryOtherData) {
    auto f = mf.make_fluent("f", mf.make_boolean_type(), {}, {});
    auto t = mf.make_user_type("T");
    auto i = mf.make_instance("i", t);
    Node* fref = ef.make_fluent_reference(f, {});
    Node* l1 = ef.make_label_reference("l1");
    Node* l2 = ef.make_label_reference("l2");
    auto makespan = std::make_shared<MinimizeMakespan>();
    // Only the orderings and metrics vary through this helper, so a difference between two results
    // comes from one of them.
    auto make = [&](std::vector<std::pair<Node*, Node*>> orderings,
                    std::vector<std::shared_ptr<PlanQualityMetric>> metrics) {
        return mf.make_problem_instance({}, {f}, {}, {i}, {t}, {fref}, orderings, metrics);
    };
    auto plain = make({}, {});
    EXPECT_EQ(make({}, {}), plain);
    // The repeated expression counts once, so this equals the plain request, while leaving the
    // expression out gives another problem.
    EXPECT_EQ(mf.make_problem_instance({}, {f}, {}, {i}, {t}, {fref, fref}, {}, {}), plain);
    EXPECT_NE(mf.make_problem_instance({}, {f}, {}, {i}, {t}, {}, {}, {}), plain);

    // Metrics and label orderings must survive de-duplication.
    auto with_metric = make({}, {makespan});
    EXPECT_NE(with_metric, plain);
    ASSERT_EQ(with_metric->metrics().size(), 1u);
    // This is a new metric object with the same content, so metrics are matched by what they say
    // and not by address.
    EXPECT_EQ(make({}, {std::make_shared<MinimizeMakespan>()}), with_metric);
    // Both metrics carry the same expression. The kind of metric has to take part in the
    // comparison, or minimising and maximising would share one problem.
    auto minimise_f = make({}, {std::make_shared<MinimizeExpressionOnFinalValue>(fref)});
    auto maximise_f = make({}, {std::make_shared<MaximizeExpressionOnFinalValue>(fref)});
    EXPECT_NE(minimise_f, maximise_f);
    EXPECT_NE(minimise_f, with_metric);

    auto ordered = make({{l1, l2}}, {});
    EXPECT_NE(ordered, plain);
    EXPECT_EQ(ordered->labels_orderings().size(), 1u);
    // A repeated ordering counts once, but its direction matters: l1 before l2 is not l2 before
    // l1.
    EXPECT_EQ(make({{l1, l2}, {l1, l2}}, {}), ordered);
    EXPECT_NE(make({{l2, l1}}, {}), ordered);
}

TEST_F(ModelFactoryTest, FailedProblemRequestLeavesNothingBehind) {
    auto t = mf.make_user_type("T");
    // The request fails partway through. The valid requests that follow must build a problem and
    // find it again, undisturbed by the failed one.
    EXPECT_THROW(mf.make_problem_instance({}, {}, {}, {}, {t, t}, {}, {}, {}), RedefinitionError);
    auto p = mf.make_problem_instance({}, {}, {}, {}, {t}, {}, {}, {});
    EXPECT_EQ(mf.make_problem_instance({}, {}, {}, {}, {t}, {}, {}, {}), p);
}

TEST(ModelFactoryLifetime, ObjectsMayOutliveTheirEnvironment) {
    // The handles are declared outside the inner block so that they are still held when the
    // environment is destroyed at its end.
    std::shared_ptr<FluentImpl> f;
    std::shared_ptr<ActionImpl> a;
    std::shared_ptr<UserTypeImpl> t;
    std::shared_ptr<InstanceImpl> i;
    std::shared_ptr<SetTypeBase> s;
    std::shared_ptr<ProblemInstanceImpl> p;
    {
        Environment env;
        // This is a plain reference, so nothing in the block extends the factory's life beyond
        // that of the environment.
        auto& mf = *env.get_model_factory();
        t = mf.make_user_type("T");
        f = mf.make_fluent("f", t, {}, {std::make_shared<ParameterImpl>("x", t)});
        a = mf.make_action("a", {}, false, {}, {}, {});
        i = mf.make_instance("i", t);
        s = mf.make_set_type(t);
        p = mf.make_problem_instance({a}, {f}, {}, {i}, {t}, {}, {}, {});
    }
    // Released after the factory is gone: their destructors must not touch it.
    p.reset();
    f.reset();
    a.reset();
    i.reset();
    s.reset();
    t.reset();
}

// The standard library throws std::bad_weak_ptr when an object that no shared pointer owns is
// asked for a shared pointer to itself. A factory on the stack is such an object, so a factory has
// to be owned by a shared pointer before fluents or instances are requested from it.
TEST(ModelFactoryLifetime, AFactoryOutsideASharedPointerCannotMakeObjects) {
    Environment env;
    ModelFactory standalone(env);
    EXPECT_THROW(standalone.make_fluent("f", standalone.make_boolean_type(), {}, {}), std::bad_weak_ptr);
    // The type comes from the environment's own factory, so the refusal is due to the instance
    // request alone.
    EXPECT_THROW(standalone.make_instance("i", env.get_model_factory()->make_user_type("T")), std::bad_weak_ptr);
}

}  // namespace
}  // namespace velko::model
