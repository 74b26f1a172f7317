// Environment, options, warnings and logging, through velko.h only.
#include <functional>
#include <string>
#include <vector>

#include "capi_test_util.h"

namespace velko_capi_test {
namespace {

using EnvironmentTest = CapiTest;

// Counting and reading warnings can fail, so after a plain 0 or NULL the test also looks at the
// last error message. That message is what separates "there is none" from a failed call.
TEST_F(EnvironmentTest, FreshEnvironmentHasNoWarnings) {
    EXPECT_EQ(velko_env_get_warnings_num(env), 0);
    EXPECT_EQ(velko_get_last_error_message(), nullptr);
    // No warning at the index: NULL, and no failure.
    for (unsigned int index : {0u, 1u, 4294967295u}) {
        // NULL is also what this getter returns for a null environment, so the pointer alone can't
        // tell an index past the end from a failure. 4294967295 is the largest 32-bit unsigned
        // value, where an `index + 1` in a bounds check would wrap to 0.
        EXPECT_EQ(velko_env_get_warning(env, index), nullptr);
        EXPECT_EQ(velko_get_last_error_message(), nullptr) << index;
    }
}

TEST_F(EnvironmentTest, OptionSetters) {
    // The kind selects which of the five typed setters gets the name, so one table can pair a name
    // with the right setter as well as with a wrong one.
    enum Kind { BOOLEAN, INTEGER, FLOAT, STRING, LIST };
    struct Case {
        Kind kind;
        const char* name;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {BOOLEAN, "rational-precision", true},
        {BOOLEAN, "version", true},  // registered by the configuration itself
        {INTEGER, "smt-max-horizon", true},
        {INTEGER, "logging-level", true},
        {FLOAT, "weight", true},
        {FLOAT, "rlftp-gamma", true},
        {STRING, "algorithm", true},  // allowed values are not checked
        {STRING, "function", true},
        {STRING, "plan-epsilon", true},
        {LIST, "ftp-heuristic", true},
        {LIST, "transformer", true},
        // A name of another kind is unknown to the setter.
        {FLOAT, "smt-max-horizon", false},
        {BOOLEAN, "weight", false},
        {INTEGER, "algorithm", false},
        {STRING, "ftp-heuristic", false},
        {LIST, "rational-precision", false},
        {BOOLEAN, "no-such-option", false},
        {STRING, "", false},
    };
    // The list setter takes an array of `char*`, and a string literal does not convert to that in
    // C++, so the texts live in writable arrays.
    char first[] = "hadd";
    char second[] = "hmax";
    char* list[] = {first, second};
    for (const Case& c : cases) {
        // The message outlives the call that set it. Clearing it first means that whatever is read
        // below comes from this row alone, and the rows can be reordered freely.
        velko_reset_error_message();
        int rc = 0;
        switch (c.kind) {
            // 2 is neither 0 nor 1 and is still taken, which shows that the C int standing in for
            // a boolean is not limited to those two values.
            case BOOLEAN: rc = velko_env_set_boolean_option(env, c.name, 2); break;
            case INTEGER: rc = velko_env_set_integer_option(env, c.name, 5); break;
            case FLOAT: rc = velko_env_set_float_option(env, c.name, 0.7f); break;
            // One text goes to all the string options, even to `plan-epsilon`. Acceptance
            // therefore means that the name is registered with this kind, and says nothing about
            // the value being usable.
            case STRING: rc = velko_env_set_string_option(env, c.name, "not-an-algorithm"); break;
            case LIST: rc = velko_env_set_vector_string_option(env, c.name, list, 2); break;
        }
        if (c.accepted) {
            EXPECT_EQ(rc, 0) << c.name;
            EXPECT_EQ(velko_get_last_error_message(), nullptr) << c.name;
        } else {
            EXPECT_EQ(rc, -1) << c.name;
            // A name of the wrong kind gives the same message as a name nobody registered:
            // `smt-max-horizon` passed to the float setter ends in "Undefined option
            // smt-max-horizon".
            EXPECT_EQ(last_error(), std::string("InvalidParameterError: Undefined option ") + c.name);
        }
    }
}

TEST_F(EnvironmentTest, ListOptionCounts) {
    // A count of 0 or less stores an empty list and never reads the array.
    EXPECT_EQ(velko_env_set_vector_string_option(env, "ftp-heuristic", nullptr, 0), 0);
    // The count is signed, so a negative one can arrive. With a null array it succeeds like 0,
    // whereas a null array with a count of 1 is refused in NullTextsAreRefused.
    EXPECT_EQ(velko_env_set_vector_string_option(env, "ftp-heuristic", nullptr, -4), 0);
    // Only the first `count` texts are read.
    char text[] = "hff";
    // The null entry sits just behind the one text that counts. A setter that read one element too
    // many would meet it and fail, as the same list does with a count of 2 in the next test.
    char* list[] = {text, nullptr};
    EXPECT_EQ(velko_env_set_vector_string_option(env, "ftp-heuristic", list, 1), 0);
    EXPECT_EQ(velko_get_last_error_message(), nullptr);
}

// A missing text is refused with a message instead of being read.
TEST_F(EnvironmentTest, NullTextsAreRefused) {
    char text[] = "hff";
    // With a count of 1 this list is valid, so in the row with a null option name the name is the
    // only thing wrong. With a count of 2 the null entry comes into range and is reported as the
    // option value.
    char* with_null[] = {text, nullptr};
    const std::vector<std::pair<std::function<int()>, std::string>> cases = {
        {[&] { return velko_env_set_boolean_option(env, nullptr, 1); }, "option name"},
        {[&] { return velko_env_set_integer_option(env, nullptr, 1); }, "option name"},
        {[&] { return velko_env_set_float_option(env, nullptr, 1.0f); }, "option name"},
        {[&] { return velko_env_set_string_option(env, nullptr, "x"); }, "option name"},
        {[&] { return velko_env_set_string_option(env, "algorithm", nullptr); }, "option value"},
        {[&] { return velko_env_set_vector_string_option(env, nullptr, with_null, 1); }, "option name"},
        {[&] { return velko_env_set_vector_string_option(env, "ftp-heuristic", with_null, 2); }, "option value"},
        {[&] { return velko_env_set_vector_string_option(env, "ftp-heuristic", nullptr, 1); },
         "option value list"},
    };
    for (const auto& [call, what] : cases) {
        velko_reset_error_message();
        EXPECT_EQ(call(), -1) << what;
        // The second half of the pair is the noun placed in the message, so it shows which
        // argument was refused: "option name" gives "A string was expected as option name, got a
        // null pointer".
        EXPECT_EQ(last_error(), "InvalidParameterError: A string was expected as " + what + ", got a null pointer");
    }
}

TEST(Logging, LevelIsClampedAndNeverFails) {
    velko_reset_error_message();
    // The setter takes no environment, hence a test without the fixture. What is checked is that 9
    // and -3 return 0 just like 0, 5 and 1; the level that ends up stored is not read back.
    for (int level : {9, -3, 0, 5, 1}) EXPECT_EQ(velko_set_logging_level(level), 0) << level;
    EXPECT_EQ(velko_get_last_error_message(), nullptr);
}

TEST(Environment, ManyEnvironmentsLiveSideBySide) {
    velko_env a = velko_env_new();
    velko_env b = velko_env_new();
    ASSERT_FALSE(velko_env_is_error(a));
    ASSERT_FALSE(velko_env_is_error(b));
    // Two live environments must have distinct addresses. The same comparison on their `true`
    // constants shows that not even such a basic node is shared between them.
    EXPECT_NE(a.repr, b.repr);
    // Expressions belong to their own environment.
    EXPECT_NE(velko_expr_make_true(a).repr, velko_expr_make_true(b).repr);
    EXPECT_EQ(velko_env_destroy(a), 0);
    // `b` must still build and read expressions once `a` is gone. This would break if the two
    // shared state that the first destroy tears down.
    EXPECT_EQ(velko_expr_get_arity(velko_expr_make_true(b)), 0);
    EXPECT_EQ(velko_env_destroy(b), 0);
}

// Every function that takes an environment fails on a NULL one with the
// deref message and its own error value.
TEST(Environment, NullEnvironmentEverywhere) {
    const velko_env none{nullptr};
    // The operands come from a real environment so that the null one is the only fault in most
    // calls, and the failure can't be blamed on a bad expression.
    velko_env real = velko_env_new();
    const velko_expr t = velko_expr_make_true(real);
    const velko_expr one = velko_expr_make_integer_constant(real, 1);
    char text[] = "x";
    char* list[] = {text};
    long out = 0;
    // Each entry compares with the error value of its own return type: -1 for ints, NULL for
    // texts, and an error handle for types, expressions, fluents and objects. A new function
    // taking an environment needs a row here.
    const std::vector<std::function<bool()>> calls = {
        [&] { return velko_env_get_warnings_num(none) == -1; },
        [&] { return velko_env_get_warning(none, 0) == nullptr; },
        [&] { return velko_env_set_boolean_option(none, "version", 1) == -1; },
        [&] { return velko_env_set_integer_option(none, "smt-max-horizon", 1) == -1; },
        [&] { return velko_env_set_float_option(none, "weight", 1.0f) == -1; },
        [&] { return velko_env_set_string_option(none, "algorithm", "x") == -1; },
        [&] { return velko_env_set_vector_string_option(none, "ftp-heuristic", list, 1) == -1; },
        [&] { return velko_type_is_error(velko_boolean_type(none)) == 1; },
        [&] { return velko_type_is_error(velko_integer_type(none)) == 1; },
        [&] { return velko_type_is_error(velko_integer_type_lb(none, 1)) == 1; },
        [&] { return velko_type_is_error(velko_integer_type_ub(none, 1)) == 1; },
        [&] { return velko_type_is_error(velko_integer_type_lub(none, 1, 2)) == 1; },
        [&] { return velko_type_is_error(velko_rational_type(none)) == 1; },
        [&] { return velko_type_is_error(velko_rational_type_lb(none, 1.0f)) == 1; },
        [&] { return velko_type_is_error(velko_rational_type_ub(none, 1.0f)) == 1; },
        [&] { return velko_type_is_error(velko_rational_type_lub(none, 1.0f, 2.0f)) == 1; },
        [&] { return velko_type_is_error(velko_user_type_new(none, "t")) == 1; },
        [&] { return velko_expr_is_error(velko_expr_make_and(none, t, t)) == 1; },
        [&] { return velko_expr_is_error(velko_expr_make_not(none, t)) == 1; },
        [&] { return velko_expr_is_error(velko_expr_make_point_interval(none, one)) == 1; },
        [&] { return velko_expr_is_error(velko_expr_make_contains(none, one)) == 1; },
        [&] { return velko_expr_is_error(velko_expr_make_start_anchor(none)) == 1; },
        [&] { return velko_expr_is_error(velko_expr_make_true(none)) == 1; },
        [&] { return velko_expr_is_error(velko_expr_make_integer_constant(none, 1)) == 1; },
        [&] { return velko_expr_is_error(velko_expr_make_rational_constant(none, 1, 2)) == 1; },
        [&] { return velko_expr_is_error(velko_expr_make_rational_constant_from_float(none, 0.5)) == 1; },
        [&] { return velko_expr_is_error(velko_expr_make_fluent_reference(none, {nullptr}, nullptr, 0)) == 1; },
        [&] { return velko_expr_is_and(none, t) == -1; },
        [&] { return velko_expr_is_point_interval(none, t) == -1; },
        [&] { return velko_expr_get_boolean_constant(none, t) == -1; },
        [&] { return velko_expr_get_integer_constant(none, one, &out) == -1; },
        [&] { return velko_fluent_is_error(velko_expr_get_fluent(none, t)) == 1; },
        [&] { return velko_instance_is_error(velko_expr_get_instance(none, t)) == 1; },
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        velko_reset_error_message();
        // The lambdas carry no name, so a failure is reported by position counted from 0: call #7
        // is `velko_boolean_type`.
        EXPECT_TRUE(calls[i]()) << "call #" << i;
        EXPECT_EQ(last_error(), kDerefError) << "call #" << i;
    }
    // The failing integer getter must leave its out-parameter alone. `one` holds 1, so a write
    // before the environment check would show up here as 1.
    EXPECT_EQ(out, 0);
    // `t` and `one` are nodes of this environment and are passed in the loop above, so it can only
    // go afterwards. The reset then clears the message left by the last failing call.
    velko_env_destroy(real);
    velko_reset_error_message();
}

}  // namespace
}  // namespace velko_capi_test
