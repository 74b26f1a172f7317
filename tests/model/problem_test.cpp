// Problems: name clashes, metrics, instances by type, ground fluents,
// feature queries.
#include "model/problem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/action.h"
#include "model/constant.h"
#include "model/expressions/printer.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/parameter.h"
#include "model/types.h"
#include "model/user_type.h"
#include "model_test_util.h"

namespace velko::model {
namespace {

using testing::error_text;

// GoogleTest builds a new fixture for every test, so each one starts with its own environment and
// factories, and nothing registered in one test is visible in another.
class ProblemTest : public testing::ModelTest {
protected:
    std::shared_ptr<ProblemInstanceImpl> empty_problem() {
        return mf.make_problem_instance({}, {}, {}, {}, {}, {}, {}, {});
    }
    // The references in creation order, printed.
    std::vector<std::string> printed_by_id(const std::unordered_set<Node*>& nodes) {
        // The set has no order of its own. Sorting by id makes the expected lists stable and also
        // turns them into a check on the order in which the references were made.
        std::vector<Node*> sorted(nodes.begin(), nodes.end());
        std::sort(sorted.begin(), sorted.end(), [](Node* a, Node* b) { return a->id < b->id; });
        std::vector<std::string> out;
        for (Node* n : sorted) {
            std::ostringstream os;
            os << print_expression{n};
            out.push_back(os.str());
        }
        return out;
    }
    std::shared_ptr<ParameterImpl> param(const std::string& name, std::shared_ptr<TypeBase> type) {
        return std::make_shared<ParameterImpl>(name, type);
    }
};

// Names are checked across kinds: an action called "go" blocks a fluent, a constant, a user type,
// an instance and a label of that name. The kind being added picks the wording of the error, not
// the kind that holds the name. Instances and labels have their own messages, and the other kinds
// share the one in `taken`.
TEST_F(ProblemTest, OneNameSpaceForEverythingTheProblemDeclares) {
    auto b = mf.make_boolean_type();
    // The arguments are positional. As used in these tests, actions come first, fluents second,
    // instances fourth, user types fifth and boolean expressions sixth.
    auto problem = mf.make_problem_instance({mf.make_action("go", {}, false, {}, {}, {})}, {}, {}, {}, {}, {}, {}, {});
    const std::string taken = "RedefinitionError: Name 'go' already defined in this scope";
    EXPECT_EQ(error_text([&] { problem->add_fluent(mf.make_fluent("go", b, {}, {})); }), taken);
    EXPECT_EQ(error_text([&] { problem->add_constant(mf.make_constant("go", b, {}, {}, {})); }), taken);
    EXPECT_EQ(error_text([&] { problem->add_user_type(mf.make_user_type("go")); }), taken);
    EXPECT_EQ(error_text([&] { problem->add_instance(mf.make_instance("go", mf.make_user_type("T"))); }),
              "RedefinitionError: Instance 'go' already defined");
    EXPECT_EQ(error_text([&] { problem->add_label("go", ef.make_boolean_constant(true)); }),
              "RedefinitionError: Label 'go' already defined");

    // Now the roles are swapped: an instance and a label hold the names, and a fluent and an
    // action are refused with the general message.
    auto t = mf.make_user_type("T");
    problem->add_instance(mf.make_instance("truck", t));
    problem->add_label("l1", ef.make_boolean_constant(true));
    EXPECT_EQ(error_text([&] { problem->add_fluent(mf.make_fluent("truck", b, {}, {})); }),
              "RedefinitionError: Name 'truck' already defined in this scope");
    EXPECT_EQ(error_text([&] { problem->add_action(mf.make_action("l1", {}, false, {}, {}, {})); }),
              "RedefinitionError: Name 'l1' already defined in this scope");
    // Inside a user type, instance names of the problem are free.
    t->add_fluent(mf.make_fluent("truck", b, {"T"}, {}));
    EXPECT_TRUE(problem->has_name("truck"));
    EXPECT_TRUE(problem->has_instance("truck"));
    EXPECT_TRUE(problem->has_label("l1"));
    // Just "truck" is counted, so the refused instance "go" left no entry behind.
    EXPECT_EQ(problem->instances().size(), 1u);
}

// A cost goes into the cost metric the problem already has, or into a new one appended when there
// is none. The first cost given for an action stands: 1 and then 2 for `a` leaves 1.
TEST_F(ProblemTest, ActionCostsAccumulateInTheFirstCostMetric) {
    auto a = mf.make_action("a", {}, false, {}, {}, {});
    auto b = mf.make_action("b", {}, false, {}, {}, {});
    Node* one = ef.make_integer_constant(1);
    Node* two = ef.make_integer_constant(2);

    auto fresh = std::make_shared<ProblemInstanceImpl>(env);
    fresh->add_metric(std::make_shared<MinimizeMakespan>());
    fresh->add_action_cost(a, one);
    fresh->add_action_cost(a, two);
    fresh->add_action_cost(b, two);
    // Three costs add one metric, not three: the makespan metric stays at index 0 and the new cost
    // metric follows at index 1.
    ASSERT_EQ(fresh->metrics().size(), 2u);
    EXPECT_EQ(fresh->metrics()[0]->kind, MINIMIZE_MAKESPAN);
    // This has to be an ASSERT, because the static_cast below is valid only for a metric of this
    // kind and an EXPECT would let the test run on into it.
    ASSERT_EQ(fresh->metrics()[1]->kind, MINIMIZE_ACTION_COST);
    const auto& costs = static_cast<const MinimizeActionCost&>(*fresh->metrics()[1]).costs;
    EXPECT_EQ(costs.at(a), one);
    EXPECT_EQ(costs.at(b), two);

    // Here the cost metric sits behind another one, so it has to be found by its kind and not by
    // its position.
    auto with_cost_metric = std::make_shared<ProblemInstanceImpl>(env);
    auto existing = std::make_shared<MinimizeActionCost>();
    with_cost_metric->add_metric(std::make_shared<MinimizeMakespan>());
    with_cost_metric->add_metric(existing);
    with_cost_metric->add_action_cost(a, two);
    EXPECT_EQ(with_cost_metric->metrics().size(), 2u);
    // The cost shows through the test's own pointer, so the problem works on the metric object it
    // was handed and not on a copy.
    EXPECT_EQ(existing->costs.at(a), two);
}

TEST_F(ProblemTest, InstancesOfATypeIncludeSubtypesAndFollowLaterAdditions) {
    auto t = mf.make_user_type("T");
    auto b = mf.make_user_type("B");
    auto a = mf.make_user_type("A");
    auto other = mf.make_user_type("Other");
    // The bases form a chain, A under B under T, while Other stands apart. An object of A
    // therefore has to be found two steps up, under T.
    b->add_base_type(t);
    a->add_base_type(b);
    auto problem = mf.make_problem_instance(
        {}, {}, {},
        {mf.make_instance("z", t), mf.make_instance("y", b), mf.make_instance("x", a), mf.make_instance("o", other)},
        {t, b, a, other}, {}, {}, {});
    auto names = [](const ProblemInstanceImpl::InstanceTable& table) {
        std::vector<std::string> out;
        for (const auto& [name, i] : table) out.push_back(name);
        return out;
    };
    // Kept as a reference on purpose: the address checks further down compare against it to show
    // that the table for T stays in place while its content changes.
    const auto& of_t = problem->instances(t);
    // The instances were handed over as z, y, x and come back as x, y, z, so the table runs in
    // name order and not in order of insertion.
    EXPECT_EQ(names(of_t), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(names(problem->instances(b)), (std::vector<std::string>{"x", "y"}));
    // A type that is not a user type gives an empty table rather than an error.
    EXPECT_TRUE(problem->instances(mf.make_boolean_type()).empty());

    // The cached answer must not go stale when an instance is added.
    problem->add_instance(mf.make_instance("w", b));
    problem->add_instance(mf.make_instance("v", other));
    EXPECT_EQ(&problem->instances(t), &of_t);
    EXPECT_EQ(names(problem->instances(t)), (std::vector<std::string>{"w", "x", "y", "z"}));
    EXPECT_EQ(names(problem->instances(b)), (std::vector<std::string>{"w", "x", "y"}));
    EXPECT_EQ(names(problem->instances(other)), (std::vector<std::string>{"o", "v"}));

    // Nor when a type is given a base: Other's objects become A's, B's and
    // T's. The PDDL writer reads these answers.
    other->add_base_type(a);
    // The new base was set on the type, with no call on the problem, yet the next query has to
    // notice it and refresh the same table object.
    EXPECT_EQ(&problem->instances(t), &of_t);
    EXPECT_EQ(names(problem->instances(t)), (std::vector<std::string>{"o", "v", "w", "x", "y", "z"}));
    EXPECT_EQ(names(problem->instances(b)), (std::vector<std::string>{"o", "v", "w", "x", "y"}));
    // Inheritance runs one way: Other's objects now count for its bases, but Other gains none of
    // theirs.
    EXPECT_EQ(names(problem->instances(other)), (std::vector<std::string>{"o", "v"}));
}

// The order of creation is part of the contract. With two objects of A and three of B, `f` gives 2
// * 3 = 6 references, and `a` steps through its values before `b` moves on. The instances are
// passed in mixed order, but their values are taken by name. `g` has no parameters and adds one
// reference, printed without parentheses.
TEST_F(ProblemTest, GroundFluentsVaryTheFirstParameterFastest) {
    auto a_type = mf.make_user_type("A");
    auto b_type = mf.make_user_type("B");
    auto f = mf.make_fluent("f", mf.make_boolean_type(), {}, {param("a", a_type), param("b", b_type)});
    auto g = mf.make_fluent("g", mf.make_boolean_type(), {}, {});
    auto problem = mf.make_problem_instance({}, {f, g}, {}, 
        {mf.make_instance("a2", a_type), mf.make_instance("b3", b_type), mf.make_instance("a1", a_type),
         mf.make_instance("b1", b_type), mf.make_instance("b2", b_type)},
        {a_type, b_type}, {}, {}, {});
    EXPECT_EQ(printed_by_id(problem->all_ground_fluents(false)),
              (std::vector<std::string>{"f(a1, b1)", "f(a2, b1)", "f(a1, b2)", "f(a2, b2)", "f(a1, b3)", "f(a2, b3)",
                                        "g"}));
}

TEST_F(ProblemTest, GroundFluentsSkipEmptyDomainsAndFilterBooleans) {
    auto empty_type = mf.make_user_type("E");
    auto unbounded = mf.make_integer_type();
    // Both bounds are included, so a parameter of this type takes the values 1 and 2.
    auto small = mf.make_integer_type(integer(1), integer(2));
    auto on = mf.make_fluent("on", mf.make_boolean_type(), {}, {param("e", empty_type)});
    auto level = mf.make_fluent("level", mf.make_integer_type(), {}, {param("i", small)});
    // The empty type is the value type here, not a parameter type, so `at` still yields one
    // reference. `on` takes a parameter of that type and yields none.
    auto at = mf.make_fluent("at", empty_type, {}, {});
    auto numeric_unbounded = mf.make_fluent("n", mf.make_rational_type(), {}, {param("i", unbounded)});
    auto flag = mf.make_fluent("flag", mf.make_boolean_type(), {}, {param("i", small)});

    auto problem = mf.make_problem_instance({}, {on, level, at, flag}, {}, {}, {empty_type}, {}, {}, {});
    // The fluents went in as on, level, at, flag, but the references are made in order of fluent
    // name.
    EXPECT_EQ(printed_by_id(problem->all_ground_fluents(false)),
              (std::vector<std::string>{"at", "flag(1)", "flag(2)", "level(1)", "level(2)"}));
    // Passing true keeps the boolean fluents alone, which drops `at` and `level`.
    EXPECT_EQ(printed_by_id(problem->all_ground_fluents(true)), (std::vector<std::string>{"flag(1)", "flag(2)"}));

    auto with_unbounded = mf.make_problem_instance({}, {numeric_unbounded, flag}, {}, {}, {}, {}, {}, {});
    EXPECT_EQ(error_text([&] { with_unbounded->all_ground_fluents(false); }),
              "InvalidParameterError: The problem instance contains a non-groundable fluent.");
    // The filter applies before parameters are looked at: `n` is not boolean, so its unbounded
    // parameter raises no error and flag(1) and flag(2) remain.
    EXPECT_EQ(with_unbounded->all_ground_fluents(true).size(), 2u);
}

// The count is (2^32 + 1)^2 = 2^64 + 2^33 + 1. Wrapped to 64 bits it would be 8589934593, which
// looks like a valid count, so the overflow has to be detected and not just multiplied through.
TEST_F(ProblemTest, GroundFluentCountThatOverflowsIsRefused) {
    auto huge = mf.make_integer_type(integer(0), integer("4294967296"));  // 2^32 + 1 values
    auto f = mf.make_fluent("f", mf.make_boolean_type(), {}, {param("a", huge), param("b", huge)});
    auto problem = mf.make_problem_instance({}, {f}, {}, {}, {}, {}, {}, {});
    EXPECT_THROW(problem->all_ground_fluents(false), InternalError);
}

// A fluent inside a user type makes the problem non-flat and stops grounding. A constant inside a
// user type does not, and with no fluents the result is empty.
TEST_F(ProblemTest, GroundFluentsNeedAFlatSharedProblem) {
    auto with_fluent = mf.make_user_type("Robot");
    with_fluent->add_fluent(mf.make_fluent("charged", mf.make_boolean_type(), {"Robot"}, {}));
    auto nested = mf.make_problem_instance({}, {}, {}, {}, {with_fluent}, {}, {}, {});
    EXPECT_EQ(error_text([&] { nested->all_ground_fluents(false); }),
              "InvalidParameterError: The problem instance is not flat!");

    auto with_constant = mf.make_user_type("Tool");
    with_constant->add_constant(mf.make_constant("weight", mf.make_integer_type(), {"Tool"}, {}, {}));
    auto flat = mf.make_problem_instance({}, {}, {}, {}, {with_constant}, {}, {}, {});
    EXPECT_TRUE(flat->all_ground_fluents(false).empty());

    // This object lives on the stack with no shared_ptr owning it, so asking it for a shared
    // pointer to itself throws std::bad_weak_ptr.
    ProblemInstanceImpl unshared(env);
    EXPECT_THROW(unshared.all_ground_fluents(false), std::bad_weak_ptr);
}

// The queries differ in how far they search. has_contains ignores a contains in an action's
// condition and reports one among the problem's own expressions. has_forall goes down into the
// actions of user types.
TEST_F(ProblemTest, FeatureQueriesLookWhereTheyShould) {
    auto f = mf.make_fluent("f", mf.make_boolean_type(), {}, {});
    Node* fref = ef.make_fluent_reference(f, {});
    Node* window = ef.make_closed_interval(ef.make_integer_constant(0), ef.make_integer_constant(10));
    Node* contained = ef.make_temporal_expression(ef.make_contains(window, nullptr, ""), fref);
    auto action = mf.make_action("a", {}, false, {}, {contained}, {});
    auto only_in_action = mf.make_problem_instance({action}, {f}, {}, {}, {}, {fref}, {}, {});
    EXPECT_FALSE(only_in_action->has_contains());
    auto at_top = mf.make_problem_instance({}, {f}, {}, {}, {}, {contained}, {}, {});
    EXPECT_TRUE(at_top->has_contains());

    auto p = param("x", mf.make_user_type("T"));
    // The forall is placed two levels down, in the condition of an action that belongs to a user
    // type, so a search of the top level alone would miss it.
    auto quantified = mf.make_action("q", {"U"}, false, {}, {ef.make_forall({p}, {fref})}, {});
    auto type_with_forall = mf.make_user_type("U");
    type_with_forall->add_action(quantified);
    auto nested_forall = mf.make_problem_instance({}, {f}, {}, {}, {type_with_forall}, {}, {}, {});
    EXPECT_TRUE(nested_forall->has_forall());
    EXPECT_FALSE(nested_forall->has_continuous_change());
    EXPECT_FALSE(at_top->has_forall());

    // Comparing the time anchor with a number is enough to count as continuous change, even though
    // no effect is involved.
    Node* continuous = ef.make_ge(ef.make_time_anchor(), ef.make_integer_constant(1));
    auto timed = mf.make_problem_instance({}, {f}, {}, {}, {}, {continuous}, {}, {});
    EXPECT_TRUE(timed->has_continuous_change());
}

}  // namespace
}  // namespace velko::model
