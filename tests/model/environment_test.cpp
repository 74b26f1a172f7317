/*
 * Checks what an Environment hands out: its configuration, warning manager, expression factory,
 * type checker and model factory. They must refer back to the environment they came from and share
 * nothing with those of another. The model factory goes away with its environment unless somebody
 * else still holds it.
 */
#include "model/environment.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "model/model_factory.h"

namespace velko {
namespace {

TEST(EnvironmentTest, FreshEnvironmentHasDefaultsAndNoWarnings) {
    Environment env;
    const Configuration& c = env.get_configuration();
    EXPECT_EQ(c.get_string_value("algorithm"), "ftp");
    EXPECT_EQ(c.get_string_value("plan-epsilon"), "0.01");
    EXPECT_EQ(c.get_integer_value("smt-max-horizon"), 100);
    EXPECT_EQ(c.get_integer_value("ftp-diamond"), -1);
    EXPECT_EQ(c.get_float_value("weight"), 0.5);
    EXPECT_EQ(c.get_float_value("rlftp-gamma"), 0.99);
    EXPECT_EQ(c.get_vector_string_value("ftp-heuristic"), std::vector<std::string>{"hadd"});
    EXPECT_TRUE(c.get_vector_string_value("transformer").empty());
    EXPECT_FALSE(c.get_boolean_value("iw-disable-tuple-computation-in-initial-states"));
    EXPECT_TRUE(env.get_warning_manager().get_warnings().empty());
    try {
        // Reading a text option as a boolean has to throw; if the call returns, the next line
        // records the failure.
        c.get_boolean_value("algorithm");
        ADD_FAILURE();
    } catch (const InvalidParameterError& e) {
        EXPECT_EQ(std::string(e.what()), "InvalidParameterError: Undefined option algorithm");
    }
}

TEST(EnvironmentTest, MembersBelongToTheirEnvironment) {
    Environment env;
    EXPECT_EQ(&env.get_expression_factory().env_, &env);
    EXPECT_EQ(&env.get_type_checker().env_, &env);
    ASSERT_NE(env.get_model_factory(), nullptr);
    // Asking twice must give the same factory and not a new one per call.
    EXPECT_EQ(env.get_model_factory(), env.get_model_factory());
    auto& ef = env.get_expression_factory();
    EXPECT_TRUE(env.get_type_checker()(ef.make_and(ef.make_boolean_constant(true), ef.make_boolean_constant(false)))
                    ->is_boolean());
}

TEST(EnvironmentTest, EnvironmentsAreIndependent) {
    Environment one;
    Environment two;
    one.get_configuration().set_value("algorithm", "tsimple");
    one.get_warning_manager().warn("w");
    EXPECT_EQ(two.get_configuration().get_string_value("algorithm"), "ftp");
    EXPECT_TRUE(two.get_warning_manager().get_warnings().empty());
    EXPECT_NE(one.get_model_factory(), two.get_model_factory());

    auto& e1 = one.get_expression_factory();
    auto& e2 = two.get_expression_factory();
    // Both factories receive the same calls in the same order, which the comparison of ids below
    // depends on.
    Node* n1 = e1.make_not(e1.make_boolean_constant(true));
    Node* n2 = e2.make_not(e2.make_boolean_constant(true));
    EXPECT_NE(n1, n2);
    EXPECT_EQ(n1->id, n2->id);  // ids count per store
}

TEST(EnvironmentTest, ModelFactoryIsReleasedLast) {
    // A weak pointer watches the factory without keeping it alive, so it expires only if nothing
    // still owns the factory once the environment is gone.
    std::weak_ptr<model::ModelFactory> released;
    std::shared_ptr<model::ModelFactory> kept;
    {
        Environment env;
        released = env.get_model_factory();
    }
    EXPECT_TRUE(released.expired());
    {
        Environment env;
        // Copying the shared pointer out of the block makes the test a second owner before the
        // environment is destroyed.
        kept = env.get_model_factory();
    }
    // Another strong reference keeps the factory after its environment.
    EXPECT_NE(kept.use_count(), 0);
}

}  // namespace
}  // namespace velko
