// The simulator's hand-written wrappers: velko_new_simulator, whose
// switches and cache capacity may be left out, and velko_get_state_values,
// whose result is a C float array turned into a list.
#include <cstdlib>
#include <memory>

#include "bindings/python/wrappers.h"

namespace velko::python {

// (env, problem, max_plan_size[, 8 part switches[, heuristic, makespan[,
// cache capacity]]]): left-out part switches are on, the heuristic and
// makespan switches off, the capacity 0. The C function always gets all 14.
PyObject* _wrap_velko_new_simulator(PyObject* self, PyObject* args) {
    constexpr int kMax = 14;
    PyObject* items[kMax];
    if (!unpack(args, "velko_new_simulator", 3, kMax, items)) return nullptr;
    PyObject* full = PyTuple_New(kMax);
    if (full == nullptr) return nullptr;
    for (int i = 0; i < kMax; ++i) {
        // New references: PyTuple_SET_ITEM steals each.
        PyObject* item = items[i] != nullptr ? Py_NewRef(items[i]) : PyLong_FromLong(i < 11 ? 1 : 0);
        if (item == nullptr) {
            Py_DECREF(full);
            return nullptr;
        }
        PyTuple_SET_ITEM(full, i, item);
    }
    PyObject* result = plain<"velko_new_simulator", &velko_new_simulator>(self, full);
    Py_DECREF(full);
    return result;
}

// (simulator, state, n): a list of the first n floats of the state vector.
// An n larger than the vector is refused before the vector is asked for,
// so no float past the C array is ever read.
PyObject* _wrap_velko_get_state_values(PyObject*, PyObject* args) {
    constexpr const char* entry = "velko_get_state_values";
    PyObject* items[3];
    if (!unpack(args, entry, 3, 3, items)) return nullptr;
    Arg<velko_simulator> simulator;
    Arg<velko_state> state;
    Arg<std::size_t> n;
    if (!simulator.from(items[0], entry, 1) || !state.from(items[1], entry, 2) || !n.from(items[2], entry, 3)) {
        return nullptr;
    }
    const int size = call_c([&] { return velko_get_state_size(simulator.value); });
    if (raise_call_error()) return nullptr;
    if (n.value > static_cast<std::size_t>(size)) {
        PyErr_Format(PyExc_ValueError, "in method '%s', argument 3 exceeds the state size %d", entry, size);
        return nullptr;
    }
    std::unique_ptr<float, decltype(&std::free)> values(
        call_c([&] { return velko_get_state_values(simulator.value, state.value, n.value); }), &std::free);
    if (raise_call_error()) return nullptr;
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(n.value));
    if (list == nullptr) return nullptr;
    for (std::size_t i = 0; i < n.value; ++i) {
        PyObject* item = PyFloat_FromDouble(static_cast<double>(values.get()[i]));
        if (item == nullptr) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);  // steals item
    }
    return list;
}

}  // namespace velko::python
