// The wrappers that the generic one cannot express: a static text handed out
// as char *, and trailing arguments that may be left out.
#include "bindings/python/wrappers.h"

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
    velko_expr result = call_c([&] { return fn(env.value, object.value, array, count.value); });
    if (raise_call_error()) return nullptr;
    PyObject* reference = Result<velko_expr>::from(result);
    if (reference != nullptr) {
        if (PyObject* environment = environment_of(items[0]); environment != nullptr) {
            hold_environment(reference, environment);
            Py_DECREF(environment);
        }
    }
    return reference;
}

}  // namespace

// The version text is static although the C interface declares it char *:
// it is converted as a kept text and never released.
PyObject* _wrap_velko_get_version(PyObject*, PyObject*) {
    const char* version = call_c([] { return velko_get_version(); });
    if (raise_call_error()) return nullptr;
    return from_kept_text(version);
}

PyObject* _wrap__velko_expr_make_fluent_reference(PyObject*, PyObject* args) {
    return make_reference("_velko_expr_make_fluent_reference", velko_expr_make_fluent_reference, args);
}

PyObject* _wrap_velko_expr_make_constant_reference(PyObject*, PyObject* args) {
    return make_reference("velko_expr_make_constant_reference", velko_expr_make_constant_reference, args);
}

// (problem[, ground_fluents[, prune_actions]]): left out, fluents stay
// lifted and actions are pruned.
PyObject* _wrap_velko_problem_ground(PyObject* self, PyObject* args) {
    PyObject* items[3];
    if (!unpack(args, "velko_problem_ground", 1, 3, items)) return nullptr;
    PyObject* full = Py_BuildValue("(ONN)", items[0], items[1] != nullptr ? Py_NewRef(items[1]) : PyLong_FromLong(0),
                                   items[2] != nullptr ? Py_NewRef(items[2]) : PyLong_FromLong(1));
    if (full == nullptr) return nullptr;
    PyObject* result = plain<"velko_problem_ground", &velko_problem_ground>(self, full);
    Py_DECREF(full);
    return result;
}

velko_constant constant_field_new(velko_env env, const char* name, velko_type type, const char** scope_path,
                                  int scope_path_count, velko_param* parameters, int parameter_count,
                                  velko_instance* objects, OneFunctionValue values, int value_count) {
    return velko_constant_field_new(env, name, type, scope_path, scope_path_count, parameters, parameter_count,
                                    objects, values.value, value_count);
}

}  // namespace velko::python
