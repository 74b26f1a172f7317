// Environment, options, warnings and logging.
#include <memory>
#include <string>
#include <vector>

#include "bindings/c/handles.h"
#include "core/log.h"
#include "model/environment.h"

using namespace velko::capi;

namespace {

// Every setter copies the name, then writes the option of its own kind;
// the configuration refuses a name it does not hold for that kind.
template <typename Value>
int set_option(velko_env env, const char* name, Value value) {
    return guarded<int>([&] {
        velko::Environment& e = to_cxx(env);
        e.get_configuration().set_value(text_argument(name, "option name"), value);
        return 0;
    });
}

}  // namespace

namespace velko::capi {

std::vector<Environment*>& live_environments() {
    static std::vector<Environment*> environments;
    return environments;
}

Environment* environment_of(const Node* n) {
    for (Environment* env : live_environments()) {
        if (belongs(*env, n)) return env;
    }
    return nullptr;
}

}  // namespace velko::capi

extern "C" {

velko_env velko_env_new(void) {
    return guarded<velko_env>([] {
        auto env = std::make_unique<velko::Environment>();
        live_environments().push_back(env.get());
        return velko_env{env.release()};
    });
}

int velko_env_destroy(velko_env env) {
    return guarded<int>([&] {
        auto* e = static_cast<velko::Environment*>(env.repr);
        std::erase(live_environments(), e);
        // Members go in reverse order of construction: options, warnings,
        // type checker, expression factory with every node, model factory.
        delete e;
        return 0;
    });
}

int velko_env_get_warnings_num(velko_env env) {
    return guarded<int>([&] { return static_cast<int>(to_cxx(env).get_warning_manager().get_warnings().size()); });
}

const char* velko_env_get_warning(velko_env env, unsigned int index) {
    return guarded<const char*>([&]() -> const char* {
        // No warning at the index is no failure, like the end of an iterator.
        const auto& warnings = to_cxx(env).get_warning_manager().get_warnings();
        return index < warnings.size() ? warnings[index].c_str() : nullptr;
    });
}

int velko_set_logging_level(int level) {
    velko::Log::set_reporting_level(level);
    return 0;
}

int velko_env_set_boolean_option(velko_env env, const char* name, int value) {
    return set_option(env, name, value != 0);
}

int velko_env_set_integer_option(velko_env env, const char* name, int value) {
    return set_option(env, name, static_cast<long>(value));
}

int velko_env_set_float_option(velko_env env, const char* name, float value) {
    return set_option(env, name, static_cast<double>(value));
}

int velko_env_set_string_option(velko_env env, const char* name, const char* value) {
    return guarded<int>([&] {
        // The value is checked before anything is written.
        std::string text = text_argument(value, "option value");
        to_cxx(env).get_configuration().set_value(text_argument(name, "option name"), text);
        return 0;
    });
}

int velko_env_set_vector_string_option(velko_env env, const char* name, char** values, int count) {
    return guarded<int>([&] {
        std::vector<std::string> texts;
        if (count > 0) {
            if (values == nullptr) text_argument(nullptr, "option value list");
            texts.reserve(static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i) texts.push_back(text_argument(values[i], "option value"));
        }
        to_cxx(env).get_configuration().set_value(text_argument(name, "option name"), texts);
        return 0;
    });
}

}  // extern "C"
