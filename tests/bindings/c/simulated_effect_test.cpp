// The simulated-effect adapter as the core sees it. No public function runs
// a simulated effect yet (the planners and the validator do), so this
// program reaches the effect's function object through the box: the one
// place where a C interface test looks past velko.h, reading a core header
// that holds nothing but the effect's record.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/simulated_effect.h"
#include "velko.h"

namespace {

using Effect = velko::model::SimulatedEffectImpl;

struct Calls {
    velko_expr value{nullptr};
    int appended = 0;
    std::vector<void*> arguments_seen;
};

// Appends `appended` copies of the value after reading every argument.
void callback(velko_classical_state, velko_interpretation, velko_vector_expr arguments, velko_vector_expr results,
              void* user_data) {
    auto* calls = static_cast<Calls*>(user_data);
    for (unsigned int i = 0;; ++i) {
        velko_expr e = velko_vector_get_expr(arguments, i);
        if (velko_expr_is_error(e)) break;
        calls->arguments_seen.push_back(e.repr);
    }
    for (int i = 0; i < calls->appended; ++i) velko_vector_add_expr(results, calls->value);
}

TEST(SimulatedEffect, AdapterPassesArgumentsAndChecksTheResultCount) {
    velko_env env = velko_env_new();
    velko_type boolean = velko_boolean_type(env);
    velko_fluent f = velko_fluent_new(env, "f", boolean, nullptr, 0, nullptr, 0);
    velko_fluent g = velko_fluent_new(env, "g", boolean, nullptr, 0, nullptr, 0);
    velko_expr refs[] = {velko_expr_make_fluent_reference(env, f, nullptr, 0),
                         velko_expr_make_fluent_reference(env, g, nullptr, 0)};
    velko_expr timing = velko_expr_make_point_interval(env, velko_expr_make_end_anchor(env));
    Calls calls;
    calls.value = velko_expr_make_true(env);
    velko_simulated_effect h = velko_simulated_effect_new(timing, refs, 2, callback, &calls);
    ASSERT_FALSE(velko_simulated_effect_is_error(h));

    std::shared_ptr<Effect> effect = *static_cast<std::shared_ptr<Effect>*>(h.repr);
    EXPECT_EQ(effect->timing, timing.repr);
    ASSERT_EQ(effect->fluents.size(), 2u);

    const std::unordered_map<velko::Node*, unsigned long> interpretation;
    const std::vector<velko::Node*> arguments = {static_cast<velko::Node*>(refs[0].repr)};
    struct Case {
        int appended;
        bool fails;
    };
    for (const Case c : {Case{2, false}, Case{1, true}, Case{3, true}, Case{0, true}}) {
        calls.appended = c.appended;
        calls.arguments_seen.clear();
        velko_reset_error_message();
        if (c.fails) {
            try {
                effect->function(nullptr, interpretation, arguments);
                ADD_FAILURE() << c.appended << " values were accepted";
            } catch (const std::exception& e) {
                EXPECT_EQ(std::string(e.what()).rfind("InternalError: ", 0), 0u) << e.what();
            }
        } else {
            std::vector<velko::Node*> values = effect->function(nullptr, interpretation, arguments);
            EXPECT_EQ(values, (std::vector<velko::Node*>(2, static_cast<velko::Node*>(calls.value.repr))));
        }
        // The callback saw the one argument, then the out-of-range failure.
        EXPECT_EQ(calls.arguments_seen, std::vector<void*>{refs[0].repr});
        EXPECT_NE(velko_get_last_error_message(), nullptr);
    }
    velko_reset_error_message();
    velko_simulated_effect_destroy(h);
    velko_fluent_destroy(f);
    velko_fluent_destroy(g);
    velko_type_destroy(boolean);
    velko_env_destroy(env);
}

}  // namespace
