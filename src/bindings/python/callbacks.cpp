// Python callables as the C interface's callbacks. The adapters have the C
// callback signatures; the callable travels as the user data. A callable
// that raises cannot pass its error through the C interface, so the adapter
// holds the first one for the wrapper whose C call ran it, returns its error
// value, and from then on returns at once without calling again.
#include "bindings/python/wrappers.h"

namespace velko::python {

namespace {

// A handle object lent to the callable for one call: it points into the
// adapter's own copy of the handle and owns nothing.
template <typename H>
PyObject* lent(H* copy) {
    return new_handle_object(copy, type_record(Handle<H>::type_index), false);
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

}  // namespace velko::python

extern "C" void PythonCallBack(velko_classical_state state, velko_interpretation interpretation,
                               velko_vector_expr arguments, velko_vector_expr results, void* user_data) {
    using namespace velko::python;
    if (callback_failed()) return;
    PyObject* objects[4] = {lent(&state), lent(&interpretation), lent(&arguments), lent(&results)};
    PyObject* outcome = nullptr;
    if (objects[0] != nullptr && objects[1] != nullptr && objects[2] != nullptr && objects[3] != nullptr) {
        PyObject* tuple = PyTuple_Pack(4, objects[0], objects[1], objects[2], objects[3]);
        if (tuple != nullptr) {
            outcome = PyObject_Call(static_cast<PyObject*>(user_data), tuple, nullptr);
            Py_DECREF(tuple);
        }
    }
    for (PyObject* object : objects) Py_XDECREF(object);
    if (outcome == nullptr) {
        hold_callback_error();
    } else {
        Py_DECREF(outcome);
    }
}
