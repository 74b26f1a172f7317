// The wrappers that the generic one cannot express: a static text handed out
// as char *, string lists and handle sequences with their counts, and
// trailing arguments that may be left out.
#include "bindings/python/wrappers.h"

#include "bindings/python/convert.h"

namespace velko::python {

namespace {

// The two reference makers: (environment, object[, arguments[, count]]).
// A left-out sequence is a null array, a left-out count is 0.
template <typename Object>
PyObject* make_reference(const char* entry, velko_expr (*fn)(velko_env, Object, velko_expr*, unsigned int),
                         PyObject* args) {
    PyObject* items[4];
    if (!unpack(args, entry, 2, 4, items)) return nullptr;
    Arg<velko_env> env;
    Arg<Object> object;
    if (!env.from(items[0], entry, 1) || !object.from(items[1], entry, 2)) return nullptr;
    HandleArray<velko_expr> arguments;
    velko_expr* array = nullptr;
    if (items[2] != nullptr) {
        if (!arguments.from(items[2])) return nullptr;
        array = arguments.data();
    }
    Arg<unsigned int> count;
    if (items[3] != nullptr && !count.from(items[3], entry, 4)) return nullptr;
    if (!check_count(entry, 4, count.value, arguments.size(), 3)) return nullptr;
    velko_reset_error_message();
    velko_expr result = fn(env.value, object.value, array, count.value);
    if (raise_last_error()) return nullptr;
    return Result<velko_expr>::from(result);
}

}  // namespace

// The version text is static although the C interface declares it char *:
// it is converted as a kept text and never released.
PyObject* _wrap_velko_get_version(PyObject*, PyObject*) {
    velko_reset_error_message();
    const char* version = velko_get_version();
    if (raise_last_error()) return nullptr;
    return from_kept_text(version);
}

PyObject* _wrap__velko_env_set_vector_string_option(PyObject*, PyObject* args) {
    static constexpr const char* entry = "_velko_env_set_vector_string_option";
    PyObject* items[4];
    if (!unpack(args, entry, 4, 4, items)) return nullptr;
    Arg<velko_env> env;
    Arg<const char*> name;
    StringList values;
    Arg<int> count;
    if (!env.from(items[0], entry, 1) || !name.from(items[1], entry, 2) || !values.from(items[2]) ||
        !count.from(items[3], entry, 4)) {
        return nullptr;
    }
    if (!check_count(entry, 4, count.value, values.size(), 3)) return nullptr;
    velko_reset_error_message();
    int result = velko_env_set_vector_string_option(env.value, name.value, values.data(), count.value);
    if (raise_last_error()) return nullptr;
    return Result<int>::from(result);
}

PyObject* _wrap__velko_expr_make_fluent_reference(PyObject*, PyObject* args) {
    return make_reference("_velko_expr_make_fluent_reference", velko_expr_make_fluent_reference, args);
}

PyObject* _wrap_velko_expr_make_constant_reference(PyObject*, PyObject* args) {
    return make_reference("velko_expr_make_constant_reference", velko_expr_make_constant_reference, args);
}

}  // namespace velko::python
