// The hand-written wrappers (one _wrap_<entry> per VELKO_PY_CUSTOM line of
// the method table), and the C-level bodies through which the generic
// wrapper serves entries whose C function does not take its Python
// arguments one to one.
#pragma once

#include "bindings/python/convert.h"

// The callback adapters: C functions of the C interface's callback types
// that call the Python callable given as their user data.
extern "C" void PythonCallBack(velko_classical_state state, velko_interpretation interpretation,
                               velko_vector_expr arguments, velko_vector_expr results, void* user_data);
extern "C" double PythonHeuristic(velko_classical_state state, velko_interpretation interpretation,
                                  void* user_data);

namespace velko::python {

#define VELKO_PY_RUNTIME(entry, flags)
#define VELKO_PY_HANDLE(h)
#define VELKO_PY_PLAIN(entry, c_function, flags)
#define VELKO_PY_CUSTOM(entry, flags) PyObject* _wrap_##entry(PyObject* self, PyObject* args);
#include "bindings/python/method_table.def"
#undef VELKO_PY_RUNTIME
#undef VELKO_PY_HANDLE
#undef VELKO_PY_PLAIN
#undef VELKO_PY_CUSTOM

// The values argument of _velko_constant_field_new: one function-value
// handle standing for an array of one (None for an array of none).
struct OneFunctionValue {
    velko_function_value* value;
};

template <>
struct Arg<OneFunctionValue> {
    static constexpr const char* type_text = "velko_function_value []";
    velko_function_value handle{nullptr};
    OneFunctionValue value{nullptr};
    bool from(PyObject* obj, const char* entry, int argno) {
        void* box = nullptr;
        if (!to_box(obj, Handle<velko_function_value>::type_index, &box)) {
            raise_argument_error(entry, argno, type_text, kCodeGeneral);
            return false;
        }
        if (box != nullptr) {
            handle = *static_cast<velko_function_value*>(box);
            value.value = &handle;
        }
        return true;
    }
    // The count after it is checked against this length too.
    std::size_t size() const { return value.value != nullptr ? 1 : 0; }
};

// The table given is held by the constant made, like a table of its own.
template <>
constexpr bool is_table_argument<OneFunctionValue> = true;

velko_constant constant_field_new(velko_env env, const char* name, velko_type type, const char** scope_path,
                                  int scope_path_count, velko_param* parameters, int parameter_count,
                                  velko_instance* objects, OneFunctionValue values, int value_count);

// A Python callable, taken as it comes.
template <>
struct Arg<PyObject*> {
    PyObject* value = nullptr;
    bool from(PyObject* obj, const char*, int) {
        value = obj;
        return true;
    }
};

// The simulated effect whose values a Python callable computes.
velko_simulated_effect py_velko_simulated_effect_new(velko_expr timing, velko_expr* fluent_references, int count,
                                                     PyObject* callable);

// Forward temporal planning with a Python callable as the first heuristic.
velko_ttplan py_velko_do_ftp_planning_with_custom_heuristic(velko_problem problem, PyObject* callable);

// tsimple planning with a Python callable as the heuristic.
velko_potplan py_velko_do_tsimple_planning_with_custom_heuristic(velko_problem problem, PyObject* callable);

}  // namespace velko::python
