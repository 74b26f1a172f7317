// Handles, the last error message and the version, through velko.h only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capi_test_util.h"

namespace velko_capi_test {
namespace {

// Checks the C handles and the single stored error message that calls share. A call that fails
// stores its message and returns an error value, a call that succeeds leaves the message alone,
// and only a reset or a NULL set clears it. So the tests reset before a step whose silence they
// want to prove, then read the message straight after it. The later tests cover handles at their
// limits: a NULL repr, a box that holds nothing, and two boxes of one object.
TEST(LastError, LivesUntilTheNextFailureOrReset) {
    velko_reset_error_message();
    EXPECT_EQ(velko_get_last_error_message(), nullptr);

    // The count is returned as a plain int, so failure has to be a value no count can take: -1 for
    // a NULL handle here, 0 for the new environment below.
    EXPECT_EQ(velko_env_get_warnings_num(velko_env{nullptr}), -1);
    EXPECT_EQ(last_error(), kDerefError);

    // A successful call leaves the earlier message in place.
    velko_env env = velko_env_new();
    ASSERT_FALSE(velko_env_is_error(env));
    EXPECT_EQ(velko_env_get_warnings_num(env), 0);
    EXPECT_EQ(last_error(), kDerefError);

    // Only the second of two failures stays.
    EXPECT_EQ(velko_env_set_integer_option(env, "no-such-option", 1), -1);
    EXPECT_EQ(last_error(), "InvalidParameterError: Undefined option no-such-option");

    velko_reset_error_message();
    EXPECT_EQ(velko_get_last_error_message(), nullptr);
    EXPECT_EQ(velko_env_destroy(env), 0);
    // The destroy call succeeded and wrote nothing, so the state left by the reset is still there
    // once the environment is gone.
    EXPECT_EQ(velko_get_last_error_message(), nullptr);
}

TEST(LastError, SetStoresACopy) {
    std::string text = "some text";
    velko_set_last_error_message(text.c_str());
    // Changing the caller's buffer after the call shows whether the library kept the pointer: if
    // it had, the next line would read "Xome text".
    text[0] = 'X';
    EXPECT_EQ(last_error(), "some text");
    // NULL clears the stored message just as a reset does; it is not stored as an empty text.
    velko_set_last_error_message(nullptr);
    EXPECT_EQ(velko_get_last_error_message(), nullptr);
}

TEST(Version, IsStaticAndNeedsNoEnvironment) {
    EXPECT_STREQ(velko_get_version(), "Velko v0.0.1");
    // On two const char pointers EXPECT_EQ compares addresses, not letters, so this asks for the
    // same storage from both calls. A caller therefore has nothing to free.
    EXPECT_EQ(velko_get_version(), velko_get_version());
}

// Every error test reports a NULL repr, and none touches the message.
TEST(Handles, ErrorTestsOfNullHandles) {
    const std::vector<std::function<int()>> tests = {
        [] { return velko_env_is_error({nullptr}); },
        [] { return velko_expr_is_error({nullptr}); },
        [] { return velko_problem_is_error({nullptr}); },
        [] { return velko_type_is_error({nullptr}); },
        [] { return velko_param_is_error({nullptr}); },
        [] { return velko_fluent_is_error({nullptr}); },
        [] { return velko_constant_is_error({nullptr}); },
        [] { return velko_function_value_is_error({nullptr}); },
        [] { return velko_action_is_error({nullptr}); },
        [] { return velko_simulated_effect_is_error({nullptr}); },
        [] { return velko_instance_is_error({nullptr}); },
        [] { return velko_ttplan_is_error({nullptr}); },
        [] { return velko_ttplan_step_is_error({nullptr}); },
        [] { return velko_potplan_is_error({nullptr}); },
        [] { return velko_potplan_step_is_error({nullptr}); },
        [] { return velko_simulator_is_error({nullptr}); },
        [] { return velko_state_is_error({nullptr}); },
        [] { return velko_action_iter_is_error({nullptr}); },
        [] { return velko_fluent_iter_is_error({nullptr}); },
        [] { return velko_constant_iter_is_error({nullptr}); },
        [] { return velko_instance_iter_is_error({nullptr}); },
        [] { return velko_param_iter_is_error({nullptr}); },
        [] { return velko_expr_iter_is_error({nullptr}); },
        [] { return velko_ttplan_step_iter_is_error({nullptr}); },
        [] { return velko_potplan_step_iter_is_error({nullptr}); },
    };
    // Pins the length of the list, so that adding or dropping an entry has to be a conscious
    // change. There is one entry more than in the destroy list below because expressions have an
    // error test here but no destroy entry there.
    ASSERT_EQ(tests.size(), 25u);
    velko_reset_error_message();
    // The result must be exactly 1, not merely nonzero. The lambdas carry no name, so the index in
    // the failure text is what leads back to the entry.
    for (std::size_t i = 0; i < tests.size(); ++i) EXPECT_EQ(tests[i](), 1) << "error test #" << i;
    EXPECT_EQ(velko_get_last_error_message(), nullptr);
}

// Every destroy function accepts a NULL repr, does nothing and returns 0.
TEST(Handles, DestroyOfNullHandles) {
    const std::vector<std::function<int()>> destroys = {
        [] { return velko_env_destroy({nullptr}); },
        [] { return velko_problem_destroy({nullptr}); },
        [] { return velko_type_destroy({nullptr}); },
        [] { return velko_parameter_destroy({nullptr}); },
        [] { return velko_fluent_destroy({nullptr}); },
        [] { return velko_constant_destroy({nullptr}); },
        [] { return velko_function_value_destroy({nullptr}); },
        [] { return velko_action_destroy({nullptr}); },
        [] { return velko_simulated_effect_destroy({nullptr}); },
        [] { return velko_instance_destroy({nullptr}); },
        [] { return velko_ttplan_destroy({nullptr}); },
        [] { return velko_ttplan_step_destroy({nullptr}); },
        [] { return velko_potplan_destroy({nullptr}); },
        [] { return velko_potplan_step_destroy({nullptr}); },
        [] { return velko_simulator_destroy({nullptr}); },
        [] { return velko_state_destroy({nullptr}); },
        [] { return velko_action_iter_destroy({nullptr}); },
        [] { return velko_fluent_iter_destroy({nullptr}); },
        [] { return velko_constant_iter_destroy({nullptr}); },
        [] { return velko_instance_iter_destroy({nullptr}); },
        [] { return velko_param_iter_destroy({nullptr}); },
        [] { return velko_expr_iter_destroy({nullptr}); },
        [] { return velko_ttplan_step_iter_destroy({nullptr}); },
        [] { return velko_potplan_step_iter_destroy({nullptr}); },
    };
    ASSERT_EQ(destroys.size(), 24u);
    velko_reset_error_message();
    for (std::size_t i = 0; i < destroys.size(); ++i) EXPECT_EQ(destroys[i](), 0) << "destroy #" << i;
    EXPECT_EQ(velko_get_last_error_message(), nullptr);
}

// A box is a heap shared pointer. The core hands out boxes that hold
// nothing for absent objects (a plan step without an instance, a simulator
// step without a state); these stand in for them.
TEST(Handles, EmptyBoxes) {
    velko_env env = velko_env_new();
    // This pointer lives on the stack, and its address serves as the repr of the two handles
    // below. Those handles must not go to a destroy function, which would free memory that never
    // came from the heap.
    std::shared_ptr<int> nothing;

    velko_reset_error_message();
    velko_type type{&nothing};
    // The repr is not NULL, so the error test passes; the emptiness shows only when a call reads
    // through the box, as the next line does.
    EXPECT_EQ(velko_type_is_error(type), 0);
    EXPECT_EQ(velko_type_get_name(type), nullptr);
    EXPECT_EQ(last_error(), kDerefError);

    velko_reset_error_message();
    velko_instance instance{&nothing};
    EXPECT_EQ(velko_instance_is_error(instance), 0);
    // An instance that passed its own error test can still make the expression built from it an
    // error, so the result has to be tested as well.
    EXPECT_TRUE(velko_expr_is_error(velko_expr_make_instance_reference(env, instance)));
    EXPECT_EQ(last_error(), kDerefError);

    // A state box holding nothing is an error, and its destroy frees it.
    velko_state state{new std::shared_ptr<int>()};
    // Unlike the type and the instance above, a state is tested for what its box holds. The box
    // comes from new because this handle does go to its destroy function.
    EXPECT_EQ(velko_state_is_error(state), 1);
    EXPECT_EQ(velko_state_destroy(state), 0);

    velko_env_destroy(env);
    velko_reset_error_message();
}

// Two boxes of one object are independent: destroying one leaves the other.
TEST(Handles, BoxesOfOneObject) {
    velko_env env = velko_env_new();
    velko_type first = velko_user_type_new(env, "truck");
    velko_type second = velko_user_type_new(env, "truck");
    ASSERT_FALSE(velko_type_is_error(first));
    ASSERT_FALSE(velko_type_is_error(second));
    // Each call hands out a box of its own, so comparing repr tells boxes apart, not types.
    // Whether two handles mean the same type is a question for the equality call.
    EXPECT_NE(first.repr, second.repr);
    EXPECT_EQ(velko_type_equality(first, second), 1);

    EXPECT_EQ(velko_type_destroy(first), 0);
    EXPECT_STREQ(velko_type_get_name(second), "truck");
    EXPECT_EQ(velko_type_is_user(second), 1);
    EXPECT_EQ(velko_type_destroy(second), 0);
    EXPECT_EQ(velko_env_destroy(env), 0);
}

}  // namespace
}  // namespace velko_capi_test
