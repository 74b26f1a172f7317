// Objects of two environments, and plans that outlive their problem.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "capi_test_util.h"

namespace velko_capi_test {
namespace {

// Builds the full expected message from the noun for the refused argument: "operand" gives
// "InvalidParameterError: The operand belongs to another environment". Comparing the whole text
// also proves that the right argument was blamed.
std::string refused(const char* what) {
    return std::string("InvalidParameterError: The ") + what + " belongs to another environment";
}

// A second environment beside the fixture's, with objects of its own.
class TwoEnvironmentsTest : public ProblemTest {
protected:
    // The base runs first because it supplies `env`. If `other` can't be made, the ASSERT is a
    // fatal failure in SetUp, and GoogleTest then skips the test body instead of running it with
    // an error handle.
    void SetUp() override {
        ProblemTest::SetUp();
        other = velko_env_new();
        ASSERT_FALSE(velko_env_is_error(other));
    }
    void TearDown() override {
        // The base is torn down while `other` is still alive. Handles a test made in `other` have
        // to be released in the test body, before this destroy.
        ProblemTest::TearDown();
        EXPECT_EQ(velko_env_destroy(other), 0);
    }

    velko_env other{nullptr};
};

using BinaryMaker = velko_expr (*)(velko_env, velko_expr, velko_expr);

// Every maker with two expression arguments refuses an operand of another
// environment in either place, so no node of this environment ever has a
// child that another environment frees.
TEST_F(TwoEnvironmentsTest, BinaryMakersRefuseAnOperandOfAnotherEnvironment) {
    // All these makers share one signature, so a function pointer is enough to run them through
    // the same two checks. The name is kept beside it only for the failure trace.
    const std::vector<std::pair<const char*, BinaryMaker>> makers = {
        {"and", velko_expr_make_and},
        {"or", velko_expr_make_or},
        {"imply", velko_expr_make_imply},
        {"iff", velko_expr_make_iff},
        {"equals", velko_expr_make_equals},
        {"lt", velko_expr_make_lt},
        {"le", velko_expr_make_le},
        {"gt", velko_expr_make_gt},
        {"ge", velko_expr_make_ge},
        {"times", velko_expr_make_times},
        {"plus", velko_expr_make_plus},
        {"div", velko_expr_make_div},
        {"minus", velko_expr_make_minus},
        {"assign", velko_expr_make_assign},
        {"in_assign", velko_expr_make_in_assign},
        {"open_interval", velko_expr_make_open_interval},
        {"closed_interval", velko_expr_make_closed_interval},
        {"left_open_interval", velko_expr_make_left_open_interval},
        {"right_open_interval", velko_expr_make_right_open_interval},
        {"temporal_expression", velko_expr_make_temporal_expression},
        {"scoping", velko_expr_make_scoping},
        {"contains_with_duration", velko_expr_make_contains_with_duration},
    };
    // Both operands are integer constants, even for makers such as `and` or `scoping` that are not
    // about integers. The expected message thus also shows that the environment is checked before
    // any complaint about the kind of operand.
    velko_expr mine = integer(1);
    velko_expr theirs = velko_expr_make_integer_constant(other, 2);
    for (const auto& [name, maker] : makers) {
        SCOPED_TRACE(name);
        // Both halves expect a message that differs in one word only. Resetting before each call
        // keeps the first refusal from being taken for the second.
        velko_reset_error_message();
        EXPECT_TRUE(velko_expr_is_error(maker(env, mine, theirs)));
        EXPECT_EQ(last_error(), refused("second operand"));
        velko_reset_error_message();
        // The operands are swapped while the environment argument stays `env`. A check that looked
        // at one place only, or compared just the operands with each other, would not blame the
        // right one in both halves.
        EXPECT_TRUE(velko_expr_is_error(maker(env, theirs, mine)));
        EXPECT_EQ(last_error(), refused("first operand"));
    }
}

// The reported crash: the result held only the first environment, and
// printing it after the second was gone read freed nodes.
TEST_F(TwoEnvironmentsTest, NoExpressionKeepsAChildOfAnotherEnvironment) {
    // This environment is local rather than the fixture's `other`, because the test has to destroy
    // it halfway, while `env` is still in use.
    velko_env inner_env = velko_env_new();
    velko_expr inner = velko_expr_make_false(inner_env);
    velko_expr result = velko_expr_make_or(env, yes(), inner);
    EXPECT_TRUE(velko_expr_is_error(result));
    EXPECT_EQ(last_error(), refused("second operand"));
    EXPECT_EQ(velko_env_destroy(inner_env), 0);
    // After the inner environment is gone, `env` must still build and print the same kind of
    // expression. With both operands its own, `or` succeeds and prints in full.
    EXPECT_EQ(anml(velko_expr_make_or(env, yes(), no())), "(true or false)");
}

// One row per function that takes objects of an environment: each call is
// given one object of `other` and must fail with the message naming it.
TEST_F(TwoEnvironmentsTest, EveryFunctionGivenObjectsRefusesThoseOfAnotherEnvironment) {
    // Both environments get objects with the same names: `robot`, `r1`, `x`, `go`. A refusal can
    // then only come from ownership and not from a name that one side doesn't know.
    velko_type their_robot = velko_user_type_new(other, "robot");
    velko_type their_integer = velko_integer_type_lub(other, 0, 3);
    velko_type my_robot = velko_user_type_new(env, "robot");
    velko_instance their_r1 = velko_instance_new(other, "r1", their_robot);
    velko_instance my_r1 = velko_instance_new(env, "r1", my_robot);
    velko_param their_x = velko_parameter_new("x", their_robot);
    velko_param my_x = velko_parameter_new("x", my_robot);
    velko_type their_boolean = velko_boolean_type(other);
    velko_type my_boolean = velko_boolean_type(env);
    velko_fluent their_f = velko_fluent_new(other, "f", their_boolean, nullptr, 0, nullptr, 0);
    // The table receives its environment from the default it is made with, so `their_value` counts
    // as an object of `other` even though this call takes no environment argument.
    velko_function_value their_value = velko_function_value_new_default_value(velko_expr_make_true(other));
    velko_constant their_c = velko_constant_new(other, "c", their_boolean, nullptr, 0, nullptr, 0, their_value);
    velko_action their_go = velko_action_new(other, "go", nullptr, 0, &their_x, 1, nullptr, 0, nullptr, 0);
    velko_action my_go = velko_action_new(env, "go", nullptr, 0, &my_x, 1, nullptr, 0, nullptr, 0);
    velko_expr their_true = velko_expr_make_true(other);
    velko_expr their_arg = velko_expr_make_instance_reference(other, their_r1);
    velko_expr my_arg = velko_expr_make_instance_reference(env, my_r1);
    velko_problem mine = read("lamps.anml");
    // The same file is read once into each environment, so the two problems have equal content and
    // differ only in their owner.
    velko_problem theirs = velko_parse_anml(other, (std::string(VELKO_TEST_DATA_DIR) + "/anml/lamps.anml").c_str());
    velko_ttplan my_plan = velko_ttplan_new(env);
    velko_ttplan their_plan = velko_ttplan_new(other);
    velko_potplan my_potplan = velko_potplan_new(env);
    // This step is built from objects of `other` alone and is therefore valid in itself. It is
    // refused only later, when it is added to a plan of `env`.
    velko_ttplan_step their_step = velko_ttplan_step_new("0", their_go, &their_arg, 1, "1", their_true);
    velko_expr t = yes();
    long out = 0;

    struct Case {
        const char* name;
        std::function<bool()> call;  // true when the call returned its error value
        // The noun the message must use for the refused argument. It follows the wording of the
        // library, not the name of the row.
        const char* what;
    };
    const std::vector<Case> cases = {
        {"make_not", [&] { return velko_expr_is_error(velko_expr_make_not(env, their_true)); }, "operand"},
        {"make_point_interval",
         [&] { return velko_expr_is_error(velko_expr_make_point_interval(env, velko_expr_make_integer_constant(other, 1))); },
         "operand"},
        {"make_contains_with_label",
         [&] {
             // The window is a proper interval, but of `other`. The function takes a single
             // expression, yet its message calls it the "first operand", as the two-operand makers
             // do.
             velko_expr window = velko_expr_make_point_interval(other, velko_expr_make_integer_constant(other, 1));
             return velko_expr_is_error(velko_expr_make_contains_with_label(env, window, "l"));
         },
         "first operand"},
        {"make_fluent_reference",
         [&] { return velko_expr_is_error(velko_expr_make_fluent_reference(env, their_f, nullptr, 0)); }, "fluent"},
        {"make_fluent_reference argument",
         [&] {
             // The fluent and its parameter belong to `env`, which leaves the argument as the only
             // foreign object. They are destroyed before the lambda returns, while the message is
             // read afterwards, so the row also relies on those destroy calls leaving the message
             // as it is.
             velko_param y = velko_parameter_new("y", my_robot);
             velko_fluent at = velko_fluent_new(env, "at", my_boolean, nullptr, 0, &y, 1);
             bool failed = velko_expr_is_error(velko_expr_make_fluent_reference(env, at, &their_arg, 1));
             velko_fluent_destroy(at);
             velko_parameter_destroy(y);
             return failed;
         },
         "argument"},
        {"make_constant_reference",
         [&] { return velko_expr_is_error(velko_expr_make_constant_reference(env, their_c, nullptr, 0)); },
         "constant"},
        {"make_parameter_reference",
         [&] { return velko_expr_is_error(velko_expr_make_parameter_reference(env, their_x)); }, "parameter"},
        {"make_instance_reference",
         [&] { return velko_expr_is_error(velko_expr_make_instance_reference(env, their_r1)); }, "object"},
        {"expr_is_and", [&] { return velko_expr_is_and(env, their_true) == -1; }, "expression"},
        {"expr_get_fluent",
         [&] {
             // The reference is well formed within `other`. What is refused is reading it through
             // `env`, so getters check ownership as well as makers.
             velko_expr ref = velko_expr_make_fluent_reference(other, their_f, nullptr, 0);
             return velko_fluent_is_error(velko_expr_get_fluent(env, ref));
         },
         "expression"},
        {"expr_get_integer_constant",
         [&] { return velko_expr_get_integer_constant(env, velko_expr_make_integer_constant(other, 4), &out) == -1; },
         "expression"},
        {"fluent_new type",
         [&] { return velko_fluent_is_error(velko_fluent_new(env, "g", their_integer, nullptr, 0, nullptr, 0)); },
         "type"},
        {"fluent_new parameter",
         [&] {
             // The type is `env`'s own, so the check gets past it and reaches the parameter. The
             // row before this one covers a foreign type in the same function.
             return velko_fluent_is_error(velko_fluent_new(env, "g", my_boolean, nullptr, 0, &their_x, 1));
         },
         "parameter"},
        {"constant_new value",
         [&] {
             return velko_constant_is_error(
                 velko_constant_new(env, "d", my_boolean, nullptr, 0, nullptr, 0, their_value));
         },
         "value"},
        {"action_new expression",
         [&] {
             // Only the expression list is filled, which keeps the foreign condition as the single
             // possible cause of the refusal.
             return velko_action_is_error(velko_action_new(env, "stay", nullptr, 0, nullptr, 0, &their_true, 1,
                                                           nullptr, 0));
         },
         "expression"},
        {"instance_new", [&] { return velko_instance_is_error(velko_instance_new(env, "r2", their_robot)); },
         "type"},
        {"user_type_add_fluent", [&] { return velko_user_type_add_fluent(my_robot, their_f) == -1; }, "fluent"},
        {"user_type_add_action", [&] { return velko_user_type_add_action(my_robot, their_go) == -1; }, "action"},
        {"user_type_add_base_type", [&] { return velko_user_type_add_base_type(my_robot, their_robot) == -1; },
         "base type"},
        {"user_type_add_user_type", [&] { return velko_user_type_add_user_type(my_robot, their_robot) == -1; },
         "inner user type"},
        {"problem_new action",
         [&] {
             // The array and count pairs of this call stand for actions, fluents, constants,
             // objects, types and expressions, in that order. This row fills the first pair and
             // the next row the last one, so both ends of the list are covered.
             return velko_problem_is_error(
                 velko_problem_new(env, &their_go, 1, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0));
         },
         "action"},
        {"problem_new expression",
         [&] {
             return velko_problem_is_error(
                 velko_problem_new(env, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, &their_true, 1));
         },
         "expression"},
        {"problem_bound", [&] { return velko_problem_is_error(velko_problem_bound(mine, theirs)); },
         "bounding problem"},
        {"problem_get_user_type_instances",
         [&] { return velko_instance_iter_is_error(velko_problem_get_user_type_instances(mine, their_robot)); },
         "type"},
        {"ttplan_step_new parameter",
         [&] { return velko_ttplan_step_is_error(velko_ttplan_step_new("0", my_go, &their_arg, 1, "1", t)); },
         "parameter"},
        {"ttplan_step_new post-condition",
         [&] { return velko_ttplan_step_is_error(velko_ttplan_step_new("0", my_go, &my_arg, 1, "1", their_true)); },
         "post-condition"},
        {"ttplan_add_step", [&] { return velko_ttplan_add_step(my_plan, their_step) == -1; }, "step"},
        {"potplan_add_step",
         [&] {
             // Here the action and its argument are both foreign, and the message names the
             // action, so the action is checked before the arguments.
             return velko_potplan_step_is_error(velko_potplan_add_step(my_potplan, "0", their_go, &their_arg, 1, "1", t));
         },
         "action"},
        {"ttplan_validate", [&] { return velko_ttplan_validate(mine, their_plan) == -1; }, "plan"},
        {"new_simulator",
         [&] {
             // The environment argument is `env` while the problem was parsed in `other`. Two
             // valid handles are refused because they don't match.
             return velko_simulator_is_error(
                 velko_new_simulator(env, theirs, 30, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 10));
         },
         "problem"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        velko_reset_error_message();
        EXPECT_TRUE(c.call());
        // The error value alone would not do, since a call may fail for other reasons, such as a
        // bad argument count. The exact text ties the failure to ownership and to one argument.
        EXPECT_EQ(last_error(), refused(c.what));
    }
    // Nothing was added where a call was refused.
    EXPECT_EQ(velko_ttplan_get_size(my_plan), 0);
    EXPECT_EQ(velko_potplan_get_size(my_potplan), 0);

    // These handles are released before TearDown destroys the environments they came from. Among
    // them is the problem parsed straight into `other`.
    velko_ttplan_step_destroy(their_step);
    velko_potplan_destroy(my_potplan);
    velko_ttplan_destroy(their_plan);
    velko_ttplan_destroy(my_plan);
    velko_problem_destroy(theirs);
    velko_action_destroy(my_go);
    velko_action_destroy(their_go);
    velko_constant_destroy(their_c);
    velko_function_value_destroy(their_value);
    velko_fluent_destroy(their_f);
    velko_parameter_destroy(my_x);
    velko_parameter_destroy(their_x);
    velko_instance_destroy(my_r1);
    velko_instance_destroy(their_r1);
    velko_type_destroy(my_robot);
    velko_type_destroy(their_integer);
    velko_type_destroy(my_boolean);
    velko_type_destroy(their_boolean);
    velko_type_destroy(their_robot);
}

// A value table is shared with the handles of it, so it may be given nodes
// after its constant was made: once a constant holds it, those of another
// environment are refused. Before, the problem's text read them after
// their environment was gone.
TEST_F(TwoEnvironmentsTest, AHeldValueTableTakesOnlyNodesOfItsConstantsEnvironment) {
    // A local environment again, because the point of the test is to print the problem after this
    // one has been destroyed.
    velko_env inner = velko_env_new();
    velko_type boolean = velko_boolean_type(env);
    velko_type robot = velko_user_type_new(env, "robot");
    velko_instance r1 = velko_instance_new(env, "r1", robot);
    velko_param r = velko_parameter_new("r", robot);
    velko_function_value table = velko_function_value_new_default_value(yes());
    velko_constant c = velko_constant_new(env, "c", boolean, nullptr, 0, &r, 1, table);
    // A second handle to the table that `c` holds. The rows below write through both handles,
    // since a check tied to one handle could be bypassed through the other.
    velko_function_value held = velko_constant_get_value(c);
    velko_problem problem =
        velko_problem_new(env, nullptr, 0, nullptr, 0, &c, 1, &r1, 1, &robot, 1, nullptr, 0);
    ASSERT_FALSE(velko_problem_is_error(problem)) << last_error();
    // The text is saved before the refused calls. Comparing it later shows that they changed
    // nothing, even though the problem refers to the table through its constant.
    const std::string before = take(velko_problem_get_anml(problem));
    velko_expr theirs = velko_expr_make_false(inner);
    // The constant has one parameter of type `robot`, so a reference to `r1` is a fitting argument
    // for it. In the row with a foreign result the argument is thus valid, and only the result can
    // be refused.
    velko_expr mine = velko_expr_make_instance_reference(env, r1);

    struct Case {
        const char* name;
        std::function<int()> call;
        const char* what;
    };
    const std::vector<Case> cases = {
        {"default through the table's own handle", [&] { return velko_function_value_set_default_value(table, theirs); },
         "value"},
        {"default through the constant", [&] { return velko_function_value_set_default_value(held, theirs); }, "value"},
        {"argument", [&] { return velko_function_value_add_assignment(held, &theirs, 1, no()); }, "argument"},
        {"result", [&] { return velko_function_value_add_assignment(held, &mine, 1, theirs); }, "value"},
    };
    for (const Case& x : cases) {
        SCOPED_TRACE(x.name);
        velko_reset_error_message();
        // The setters of a value table return 1 on failure, unlike the -1 of most int functions
        // tested here. Code that tests for a negative result would miss the refusal.
        EXPECT_EQ(x.call(), 1);
        EXPECT_EQ(last_error(), refused(x.what));
    }
    // Destroying the environment comes before printing on purpose. If a refused node had been
    // stored anyway, writing out the problem would now read memory that has been freed.
    EXPECT_EQ(velko_env_destroy(inner), 0);
    EXPECT_EQ(take(velko_problem_get_anml(problem)), before);
    EXPECT_EQ(anml(velko_function_value_get_default_value(held)), "true");

    // The constant's own environment is taken as before.
    velko_reset_error_message();
    EXPECT_EQ(velko_function_value_add_assignment(held, &mine, 1, no()), 0);
    // The entry was added through `held` and is read back through `table`, which proves that the
    // two handles refer to one table and not to two copies.
    EXPECT_EQ(anml(velko_function_value_get_assignment(table, &mine, 1)), "false");
    EXPECT_EQ(last_error(), "<none>");

    velko_problem_destroy(problem);
    // `held` and `table` are separate handles, so each needs its own destroy even though they
    // share the table.
    velko_function_value_destroy(held);
    velko_constant_destroy(c);
    velko_function_value_destroy(table);
    velko_parameter_destroy(r);
    velko_instance_destroy(r1);
    velko_type_destroy(robot);
    velko_type_destroy(boolean);
}

// An empty table has no node to tell its environment by: the constant that
// holds it does, and a constant checks the table when it is made.
TEST_F(TwoEnvironmentsTest, AValueTableIsOfTheEnvironmentOfTheConstantThatHoldsIt) {
    velko_type my_boolean = velko_boolean_type(env);
    velko_type their_boolean = velko_boolean_type(other);
    velko_function_value empty = velko_function_value_new();
    velko_constant mine = velko_constant_new(env, "c", my_boolean, nullptr, 0, nullptr, 0, empty);
    ASSERT_FALSE(velko_constant_is_error(mine)) << last_error();
    velko_reset_error_message();
    // The table still holds no node at this point. The refusal can only come from `mine`, which
    // took it for `env` in the call above.
    EXPECT_TRUE(velko_constant_is_error(velko_constant_new(other, "c", their_boolean, nullptr, 0, nullptr, 0, empty)));
    EXPECT_EQ(last_error(), refused("value"));

    velko_function_value loose = velko_function_value_new();
    EXPECT_EQ(velko_function_value_set_default_value(loose, velko_expr_make_true(other)), 0);
    velko_reset_error_message();
    // The opposite way round: no constant holds this table yet, but its default is a node of
    // `other`, and that alone settles which environment it belongs to.
    EXPECT_TRUE(velko_constant_is_error(velko_constant_new(env, "d", my_boolean, nullptr, 0, nullptr, 0, loose)));
    EXPECT_EQ(last_error(), refused("value"));

    velko_function_value_destroy(loose);
    velko_constant_destroy(mine);
    velko_function_value_destroy(empty);
    velko_type_destroy(their_boolean);
    velko_type_destroy(my_boolean);
}

// A table made empty takes the environment of the first node it is given,
// whichever setter gives it; from then on it refuses nodes of another one,
// as a held table does. Before, it held none and read its nodes after
// their environment was gone.
TEST_F(TwoEnvironmentsTest, ATableMadeEmptyBelongsToTheEnvironmentOfItsFirstNode) {
    velko_type robot = velko_user_type_new(env, "robot");
    velko_instance r1 = velko_instance_new(env, "r1", robot);
    velko_expr mine = velko_expr_make_instance_reference(env, r1);
    velko_expr theirs = velko_expr_make_false(other);
    struct Case {
        const char* name;
        // `first` must succeed and thereby fix the environment of the table; `then` offers a node
        // of the other one and must fail. The pairs cover a default and an entry in both roles.
        std::function<int(velko_function_value)> first;
        std::function<int(velko_function_value)> then;
        const char* what;
    };
    // The value is captured by copy because the returned function runs after `set_default` has
    // finished, when its parameter no longer exists.
    auto set_default = [](velko_expr value) {
        return [value](velko_function_value t) { return velko_function_value_set_default_value(t, value); };
    };
    const std::vector<Case> cases = {
        {"default, then another default", set_default(yes()), set_default(theirs), "value"},
        {"default, then an argument", set_default(yes()),
         [&](velko_function_value t) { return velko_function_value_add_assignment(t, &theirs, 1, no()); },
         "argument"},
        {"entry, then a default",
         [&](velko_function_value t) { return velko_function_value_add_assignment(t, &mine, 1, no()); },
         set_default(theirs), "value"},
        {"entry, then an entry's value",
         [&](velko_function_value t) { return velko_function_value_add_assignment(t, &mine, 1, no()); },
         [&](velko_function_value t) { return velko_function_value_add_assignment(t, &mine, 1, theirs); }, "value"},
    };
    for (const Case& x : cases) {
        SCOPED_TRACE(x.name);
        // Each row needs a table of its own. One reused from the row before would already have an
        // environment, and `first` would no longer be the call that decides it.
        velko_function_value table = velko_function_value_new();
        velko_reset_error_message();
        EXPECT_EQ(x.first(table), 0) << last_error();
        EXPECT_EQ(x.then(table), 1);
        EXPECT_EQ(last_error(), refused(x.what));
        velko_function_value_destroy(table);
    }

    // A call refused takes no environment: the table stays of none.
    velko_function_value loose = velko_function_value_new();
    // The argument and the value of this one call come from different environments. The value is
    // the one blamed, so within a call on an empty table the argument sets the measure and the
    // value is compared with it.
    EXPECT_EQ(velko_function_value_add_assignment(loose, &theirs, 1, yes()), 1);
    EXPECT_EQ(last_error(), refused("value"));
    velko_reset_error_message();
    // Had the refused call tied the table to `env`, this default would be rejected. It is accepted
    // and ties the table to `other`, which is why `yes()` fails in the next call.
    EXPECT_EQ(velko_function_value_set_default_value(loose, theirs), 0) << last_error();
    EXPECT_EQ(velko_function_value_set_default_value(loose, yes()), 1);
    velko_function_value_destroy(loose);

    // A table made with a default is of that default's environment.
    velko_function_value made = velko_function_value_new_default_value(theirs);
    EXPECT_EQ(velko_function_value_set_default_value(made, yes()), 1);
    EXPECT_EQ(last_error(), refused("value"));
    // The old default is still there after the refusal: a failed setter does not clear or replace
    // what the table held.
    EXPECT_EQ(anml(velko_function_value_get_default_value(made)), "false");
    velko_function_value_destroy(made);

    velko_instance_destroy(r1);
    velko_type_destroy(robot);
}

// What a simulated effect's callback does with the lists it is lent, and
// the value it then appends when its first append was refused.
struct EffectCall {
    velko_expr value;
    bool to_arguments;
    velko_expr fallback;
    // Return value of the first append. The tests start it at -2, which the append is not expected
    // to return (0 on success, -1 on refusal), so a callback that never ran can be told apart.
    int added;
    // Copied inside the callback, straight after the first append, because the fallback append and
    // the rest of the simulation step run before the test can look.
    std::string error;
};

void run_effect(velko_classical_state, velko_interpretation, velko_vector_expr arguments, velko_vector_expr results,
                void* user_data) {
    // `user_data` is the address given when the effect was made. The effect keeps only that
    // address, so the EffectCall has to live for as long as the effect may run.
    auto* call = static_cast<EffectCall*>(user_data);
    velko_reset_error_message();
    call->added = velko_vector_add_expr(call->to_arguments ? arguments : results, call->value);
    call->error = last_error();
    // The effect has one fluent and so must hand back one value. If the first append was refused
    // or went to the arguments, `results` is still empty, and the fallback fills it so that the
    // step can finish.
    if (call->added != 0 || call->to_arguments) velko_vector_add_expr(results, call->fallback);
}

// A simulated effect is of its timing's environment: a fluent reference of
// another one is refused where the effect is made, not only by the action
// that takes it.
TEST_F(TwoEnvironmentsTest, ASimulatedEffectIsMadeOfOneEnvironment) {
    velko_type boolean = velko_boolean_type(other);
    velko_fluent done = velko_fluent_new(other, "done", boolean, nullptr, 0, nullptr, 0);
    velko_expr theirs = velko_expr_make_fluent_reference(other, done, nullptr, 0);
    // The timing is of `env` and the fluent reference of `other`, each valid on its own.
    // `their_end` below is the matching timing that makes the same reference acceptable.
    velko_expr at_end = velko_expr_make_point_interval(env, velko_expr_make_end_anchor(env));
    velko_expr their_end = velko_expr_make_point_interval(other, velko_expr_make_end_anchor(other));
    // Making an effect does not run its callback, so the contents of `call` play no part in this
    // test; only its address is needed.
    EffectCall call{yes(), false, yes(), -2, ""};
    velko_reset_error_message();
    velko_simulated_effect mixed = velko_simulated_effect_new(at_end, &theirs, 1, run_effect, &call);
    EXPECT_TRUE(velko_simulated_effect_is_error(mixed));
    EXPECT_EQ(last_error(), refused("fluent reference"));
    velko_reset_error_message();
    // The same reference with a timing of its own environment is accepted. This rules out that the
    // refusal above was caused by the reference itself.
    velko_simulated_effect one = velko_simulated_effect_new(their_end, &theirs, 1, run_effect, &call);
    EXPECT_FALSE(velko_simulated_effect_is_error(one)) << last_error();
    velko_simulated_effect_destroy(one);
    velko_simulated_effect_destroy(mixed);
    velko_fluent_destroy(done);
    velko_type_destroy(boolean);
}

// The values a callback hands back become values of the simulator's states:
// one of another environment is refused where it is appended, and the
// arguments, the core's own list, take nothing. Before, the state held the
// other environment's node and its vector read it after that one was gone.
TEST_F(TwoEnvironmentsTest, ASimulatedEffectHandsBackOnlyValuesOfItsEnvironment) {
    velko_env inner = velko_env_new();
    velko_type boolean = velko_boolean_type(env);
    velko_fluent done = velko_fluent_new(env, "done", boolean, nullptr, 0, nullptr, 0);
    velko_expr ref = velko_expr_make_fluent_reference(env, done, nullptr, 0);
    EffectCall call{yes(), false, yes(), -2, ""};
    velko_simulated_effect effect = velko_simulated_effect_new(
        velko_expr_make_point_interval(env, velko_expr_make_end_anchor(env)), &ref, 1, run_effect, &call);
    // The action lasts exactly 1, so its end is a separate event from its start. That gives the
    // simulator a second step in which the effect at the end anchor runs.
    velko_expr duration = velko_expr_make_assign(env, velko_expr_make_duration_anchor(env), integer(1));
    velko_action go = velko_action_new(env, "go", nullptr, 0, nullptr, 0, &duration, 1, &effect, 1);
    // `done` starts as false. A value of 1 at the end can therefore only have come from the
    // effect.
    velko_expr initially = velko_expr_make_temporal_expression(
        env, velko_expr_make_point_interval(env, velko_expr_make_start_anchor(env)), velko_expr_make_assign(env, ref, no()));
    velko_problem problem = velko_problem_new(env, &go, 1, &done, 1, nullptr, 0, nullptr, 0, nullptr, 0, &initially, 1);
    ASSERT_FALSE(velko_problem_is_error(problem)) << last_error();

    struct Case {
        const char* name;
        velko_expr value;
        bool to_arguments;
        std::string error;
    };
    // The rows are a value that is accepted, a foreign value, and a fitting value put in the wrong
    // list. All of them fall back to `yes()` where needed, so the final state is the same in every
    // row.
    const std::vector<Case> cases = {
        {"a value of its own environment", yes(), false, "<none>"},
        {"a value of another environment", velko_expr_make_true(inner), false, refused("value")},
        {"a value appended to the arguments", yes(), true,
         "InvalidParameterError: The arguments of a simulated effect are read-only"},
    };
    // Simulators and states are kept until after the loop, because they must be read once `inner`
    // has been destroyed.
    std::vector<velko_simulator> simulators;
    std::vector<velko_state> states;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        velko_simulator sim = velko_new_simulator(env, problem, 10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4);
        ASSERT_FALSE(velko_simulator_is_error(sim)) << last_error();
        simulators.push_back(sim);
        // Every row stores three states: the initial one, the one after the start of `go`, and the
        // one after its end. Reading them back later depends on this count.
        states.push_back(velko_get_initial_state(sim));
        states.push_back(velko_do_step(sim, states.back(), 0, 0));  // opens go
        // The members are assigned in place and no new object is made, because the effect holds
        // the address of this very variable.
        call = EffectCall{c.value, c.to_arguments, yes(), -2, ""};
        states.push_back(velko_do_step(sim, states.back(), 1, 0));  // its end: the effect
        ASSERT_FALSE(velko_state_is_error(states.back())) << last_error();
        // -1 is expected for both refusals, and finding it instead of -2 also proves that the
        // callback ran during the second step.
        EXPECT_EQ(call.added, c.error == "<none>" ? 0 : -1);
        EXPECT_EQ(call.error, c.error);
    }
    EXPECT_EQ(velko_env_destroy(inner), 0);
    for (std::size_t i = 0; i < simulators.size(); ++i) {
        // The last of the three states of simulator i: for i = 1 this is index 5. It is read after
        // `inner` is gone, so a foreign node kept in the state would be touched here.
        float* values = velko_get_state_values(simulators[i], states[3 * i + 2], 1);
        ASSERT_NE(values, nullptr) << last_error();
        EXPECT_EQ(values[0], 1.0f);  // done
        // The array is handed over to the caller and comes from the C heap, so it goes back
        // through `std::free` and not `delete[]`.
        std::free(values);
    }
    // The states are released before the simulators that produced them, and both before the
    // problem they were built from.
    for (velko_state s : states) velko_state_destroy(s);
    for (velko_simulator s : simulators) velko_simulator_destroy(s);
    velko_problem_destroy(problem);
    velko_action_destroy(go);
    velko_simulated_effect_destroy(effect);
    velko_fluent_destroy(done);
    velko_type_destroy(boolean);
}

// Objects of one environment still go together everywhere.
TEST_F(TwoEnvironmentsTest, ObjectsOfOneEnvironmentAreAccepted) {
    // The counterpart to the refusals above: simulator, planner and validator are given objects of
    // `env` only. An ownership check that was too strict would fail here.
    velko_problem lamps = read("lamps.anml");
    velko_simulator sim = velko_new_simulator(env, lamps, 30, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 10);
    EXPECT_FALSE(velko_simulator_is_error(sim)) << last_error();
    velko_simulator_destroy(sim);
    velko_ttplan plan = velko_do_ftp_planning(lamps);
    ASSERT_FALSE(velko_ttplan_is_error(plan)) << last_error();
    // Validation has a result of its own besides the error value: 1 accepts the plan, while -1
    // means that it could not be checked.
    EXPECT_EQ(velko_ttplan_validate(lamps, plan), 1) << last_error();
    velko_ttplan_destroy(plan);
}

// Returns a handle that the caller must destroy. The iterator is destroyed before returning, so an
// action has to stay usable without the iterator it came from.
velko_action first_action(velko_problem problem) {
    velko_action_iter it = velko_problem_get_actions(problem);
    velko_action a = velko_action_iter_next(it);
    velko_action_iter_destroy(it);
    return a;
}

// A plan of another problem of the same environment: its actions are
// unknown to the problem's compilers, so it is refused before validation.
TEST_F(ProblemTest, ValidationRefusesAPlanOfAnotherProblemsActions) {
    velko_problem lamps = read("lamps.anml");
    velko_action load = first_action(read("ferry.anml"));
    velko_ttplan plan = velko_ttplan_new(env);
    velko_ttplan_step s = velko_ttplan_step_new("1/2", load, nullptr, 0, "3", yes());
    // Adding the step succeeds, because the plan and the action share an environment and the plan
    // is not given a problem to compare with. The mismatch can only be found once a problem is
    // named, in the validation below.
    ASSERT_EQ(velko_ttplan_add_step(plan, s), 0);
    // -1 is the error value, so the call is reported as misuse with a message and not as a verdict
    // on the plan. The message gives the start time as it was written, 1/2.
    EXPECT_EQ(velko_ttplan_validate(lamps, plan), -1);
    EXPECT_EQ(last_error(),
              "InvalidParameterError: The step at 1/2 applies the action 'load', which is not an action of the problem");
    velko_ttplan_step_destroy(s);
    velko_ttplan_destroy(plan);
    velko_action_destroy(load);
}

// Everything read from a plan of a problem that has no handle left.
struct PlanReading {
    std::string text;
    std::vector<std::string> steps;  // action name and printed arguments
};

// Collects the printed plan and its steps as plain strings, which stay valid after all handles are
// gone. Two readings can then be compared with `==`, one taken before the problem was destroyed
// and one after.
PlanReading read_ttplan(velko_ttplan plan) {
    PlanReading r{take(velko_ttplan_get_string(plan)), {}};
    velko_ttplan_step_iter it = velko_ttplan_get_steps(plan);
    // The end of the steps is marked by an error handle from the iterator, so the loop needs no
    // count. Every real step is a handle of its own and is destroyed at the bottom of the loop.
    for (velko_ttplan_step s = velko_ttplan_step_iter_next(it); !velko_ttplan_step_is_error(s);
         s = velko_ttplan_step_iter_next(it)) {
        velko_action a = velko_ttplan_step_get_action(s);
        const char* name = velko_action_get_name(a);
        // A missing name becomes the error text in angle brackets, because building a
        // `std::string` from a null pointer is undefined. The name is copied while the action is
        // still held, since it is destroyed a few lines further down.
        std::string line = name == nullptr ? "<" + last_error() + ">" : name;
        for (int i = 0; i < velko_ttplan_step_get_num_parameters(s); ++i) {
            line += " " + anml(velko_ttplan_step_get_parameter(s, static_cast<unsigned int>(i)));
        }
        r.steps.push_back(line);
        velko_action_destroy(a);
        velko_ttplan_step_destroy(s);
    }
    velko_ttplan_step_iter_destroy(it);
    return r;
}

class PlanOutlivesProblemTest : public CapiTest {
protected:
    // Returns the handle to the test and keeps none, so that destroying it in the test really
    // drops the last one. Each caller has to do that itself.
    velko_problem lamps() {
        const std::string path = std::string(VELKO_TEST_DATA_DIR) + "/anml/lamps.anml";
        return velko_parse_anml(env, path.c_str());
    }
};

// A plan keeps its problem: read after the problem's last handle is gone,
// it prints and its steps' actions and arguments read as while the problem
// was held.
TEST_F(PlanOutlivesProblemTest, PlanReadsTheSameWithoutItsProblem) {
    velko_problem p = lamps();
    velko_ttplan held = velko_do_ftp_planning(p);
    ASSERT_FALSE(velko_ttplan_is_error(held)) << last_error();
    // Read while the problem still has a handle, this is the yardstick for the reading taken
    // afterwards.
    const PlanReading expected = read_ttplan(held);
    ASSERT_EQ(expected.steps.size(), 2u);
    // `rfind` with a start position of 0 can match only at the very beginning, so a result of 0
    // means that the line starts with this prefix.
    EXPECT_EQ(expected.steps[0].rfind("switch_on ", 0), 0u) << expected.steps[0];

    // A second plan of the same problem, which is not read until the problem is gone. Nothing can
    // then have been loaded by an earlier read. The comparison relies on the planner giving the
    // same plan twice.
    velko_ttplan planned = velko_do_ftp_planning(p);
    velko_problem_destroy(p);
    // The first plan goes as well. Otherwise it could be the one keeping the problem alive, and
    // `planned` would pass without holding anything itself.
    velko_ttplan_destroy(held);
    const PlanReading after = read_ttplan(planned);
    EXPECT_EQ(after.text, expected.text) << last_error();
    EXPECT_EQ(after.steps, expected.steps);

    // A step read out outlives its plan too.
    velko_ttplan_step_iter it = velko_ttplan_get_steps(planned);
    velko_ttplan_step s = velko_ttplan_step_iter_next(it);
    velko_ttplan_step_iter_destroy(it);
    // The iterator and the plan are gone before the step is first used, so the step alone has to
    // keep alive what its argument needs.
    velko_ttplan_destroy(planned);
    velko_expr arg = velko_ttplan_step_get_parameter(s, 0);
    // Cutting off the ten characters of "switch_on " leaves the printed argument: a line
    // "switch_on hall" gives "hall".
    EXPECT_EQ(anml(arg), expected.steps[0].substr(std::string("switch_on ").size()));
    velko_ttplan_step_destroy(s);
}

TEST_F(PlanOutlivesProblemTest, ReadConvertedAndPartialOrderPlansKeepTheirProblem) {
    velko_problem p = lamps();
    velko_ttplan planned = velko_do_ftp_planning(p);
    const std::string path = ::testing::TempDir() + "environments_test_plan.txt";
    // The stream is a temporary and is closed at the end of this statement, so the text is fully
    // written before the parser opens the file.
    std::ofstream(path) << "0: switch_on(hall) [3]\n0: switch_on(kitchen) [3]\n";
    velko_ttplan parsed = velko_parse_ttplan(p, path.c_str());
    ASSERT_FALSE(velko_ttplan_is_error(parsed)) << last_error();
    velko_potplan partial = velko_do_tsimple_planning(p);
    ASSERT_FALSE(velko_potplan_is_error(partial)) << last_error();
    const std::string partial_text = take(velko_potplan_get_string(partial));
    const PlanReading expected = read_ttplan(parsed);
    // The conversion source is destroyed together with the problem below, so the converted plan
    // has to hold the problem on its own and can't lean on `planned`.
    velko_potplan converted = velko_potplan_from_ttplan(planned);
    const std::string converted_text = take(velko_potplan_get_string(converted));
    velko_problem_destroy(p);
    velko_ttplan_destroy(planned);

    // Only the steps are compared for the parsed plan; the two partial-order plans are compared by
    // their full text, saved before the problem was destroyed.
    EXPECT_EQ(read_ttplan(parsed).steps, expected.steps);
    EXPECT_EQ(take(velko_potplan_get_string(partial)), partial_text) << last_error();
    EXPECT_EQ(take(velko_potplan_get_string(converted)), converted_text) << last_error();
    // Converting back happens when the problem has no handle left, and the source is destroyed
    // right after. The hold on the problem must therefore be passed along through two conversions.
    velko_ttplan back = velko_ttplan_from_potplan(converted);
    velko_potplan_destroy(converted);
    EXPECT_EQ(read_ttplan(back).steps.size(), 2u);
    // Printing yields text even when something went wrong inside, so the string is searched for an
    // error name in addition to the step count.
    EXPECT_EQ(take(velko_ttplan_get_string(back)).find("InternalError"), std::string::npos);

    velko_potplan_step_iter it = velko_potplan_get_steps(partial);
    velko_potplan_step s = velko_potplan_step_iter_next(it);
    velko_potplan_step_iter_destroy(it);
    // As with the time-triggered plan, the step is read only after its iterator and its plan are
    // gone, here for the action as well as for the argument.
    velko_potplan_destroy(partial);
    velko_action a = velko_potplan_step_get_action(s);
    // EXPECT_STREQ accepts a null pointer and reports a mismatch, so a name that could not be read
    // fails the test without crashing it.
    EXPECT_STREQ(velko_action_get_name(a), "switch_on");
    EXPECT_NE(anml(velko_potplan_step_get_parameter(s, 0)), "<null>") << last_error();
    velko_action_destroy(a);
    velko_potplan_step_destroy(s);
    velko_ttplan_destroy(back);
    velko_ttplan_destroy(parsed);
    // The file lies in the shared temporary directory under a fixed name, so it is removed once
    // the parsed plan is no longer needed.
    std::remove(path.c_str());
}

}  // namespace
}  // namespace velko_capi_test
