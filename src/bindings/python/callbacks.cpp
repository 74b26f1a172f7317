// Python callables as the C interface's callbacks. The adapters have the C
// callback signatures; the callable travels as the user data. A callable
// that raises cannot pass its error through the C interface, so the adapter
// holds the first one for the wrapper whose C call ran it, returns its error
// value, and from then on returns at once without calling again. A
// heuristic's error value, -1, makes the planner discard the state, so a
// failed search runs out quickly instead of evaluating further states.
#include <array>
#include <cstddef>

#include "bindings/python/wrappers.h"

namespace velko::python {

namespace {

// A handle object lent to the callable for one call: it points into the
// adapter's own copy of the handle and owns nothing, so the callable may
// delete it without touching the core's object. The copy and what its repr
// points at (the caller's state, map and vectors) live only during the call:
// call_lent empties the object afterwards, so that one the callable kept is
// refused like a deleted one instead of reading a dead stack slot.
template <typename H>
PyObject* lent(H* copy) {
    return new_handle_object(copy, type_record(Handle<H>::type_index), false);
}

// Calls the callable with one lent handle object per copy, in order; the
// result, or null with the Python error pending.
template <typename... H>
PyObject* call_lent(void* callable, H*... copies) {
    PyObject* tuple = PyTuple_New(sizeof...(H));
    if (tuple == nullptr) return nullptr;
    // The pointer objects made here, held apart from the handle objects: the
    // callable may rebind "this" of what it was given.
    std::array<PointerObject*, sizeof...(H)> lent_pointers{};
    Py_ssize_t position = 0;
    bool made = true;
    // The tuple takes over each object: releasing it releases them all.
    ((made = made && [&](PyObject* object) {
         if (object == nullptr) return false;
         lent_pointers[static_cast<std::size_t>(position)] = lead_to_pointer_object(object);
         PyTuple_SET_ITEM(tuple, position++, object);
         return true;
     }(lent(copies))),
     ...);
    PyObject* outcome = made ? PyObject_Call(static_cast<PyObject*>(callable), tuple, nullptr) : nullptr;
    for (PointerObject* pointer : lent_pointers) {
        if (pointer == nullptr) continue;
        pointer->ptr = nullptr;
        Py_DECREF(pointer);
    }
    Py_DECREF(tuple);
    return outcome;
}

}  // namespace

velko_simulated_effect py_velko_simulated_effect_new(velko_expr timing, velko_expr* fluent_references, int count,
                                                     PyObject* callable) {
    velko_simulated_effect effect =
        velko_simulated_effect_new(timing, fluent_references, count, PythonCallBack, callable);
    // The C interface cannot tell when the effect stops calling: the
    // callable is kept for the rest of the process.
    Py_INCREF(callable);
    return effect;
}

namespace {

// Runs a planning call with PythonHeuristic and the callable as its user
// data. The callable is kept like a simulated effect's, although the
// planner calls it only while the planning call runs.
template <typename Plan>
Plan plan_with_callable(Plan (*planning)(velko_problem, velko_heuristic_fn, void*), velko_problem problem,
                        PyObject* callable) {
    Plan plan = planning(problem, PythonHeuristic, callable);
    Py_INCREF(callable);
    return plan;
}

}  // namespace

velko_ttplan py_velko_do_ftp_planning_with_custom_heuristic(velko_problem problem, PyObject* callable) {
    return plan_with_callable(velko_do_ftp_planning_with_custom_heuristic, problem, callable);
}

velko_potplan py_velko_do_tsimple_planning_with_custom_heuristic(velko_problem problem, PyObject* callable) {
    return plan_with_callable(velko_do_tsimple_planning_with_custom_heuristic, problem, callable);
}

}  // namespace velko::python

extern "C" void PythonCallBack(velko_classical_state state, velko_interpretation interpretation,
                               velko_vector_expr arguments, velko_vector_expr results, void* user_data) {
    using namespace velko::python;
    if (callback_failed()) return;
    PyObject* outcome = call_lent(user_data, &state, &interpretation, &arguments, &results);
    if (outcome == nullptr) {
        hold_callback_error();
        return;
    }
    Py_DECREF(outcome);
}

extern "C" double PythonHeuristic(velko_classical_state state, velko_interpretation interpretation,
                                  void* user_data) {
    using namespace velko::python;
    constexpr double kFailed = -1.0;  // the planners' dead end
    if (callback_failed()) return kFailed;
    PyObject* outcome = call_lent(user_data, &state, &interpretation);
    if (outcome == nullptr) {
        hold_callback_error();
        return kFailed;
    }
    // A float gives its value; an int, or any object with __float__ or
    // __index__, is converted; anything else raises TypeError, held as above.
    double value = PyFloat_AsDouble(outcome);
    Py_DECREF(outcome);
    if (value == -1.0 && PyErr_Occurred()) {
        hold_callback_error();
        return kFailed;
    }
    return value;
}
