// The module _didudiz: its definition, its method table built from
// method_table.def, and its initialisation.
#include <array>

#include "bindings/python/convert.h"
#include "bindings/python/handle_entries.h"
#include "bindings/python/runtime.h"
#include "bindings/python/wrappers.h"

#ifndef VELKO_PY_MODULE_NAME
#define VELKO_PY_MODULE_NAME _didudiz
#endif
// The two-step forms let an argument that is itself a macro expand before # or ## acts on it:
// VELKO_PY_STR(VELKO_PY_MODULE_NAME) gives "_didudiz" by default, while VELKO_PY_STR2 used
// directly would give "VELKO_PY_MODULE_NAME".
#define VELKO_PY_STR2(x) #x
#define VELKO_PY_STR(x) VELKO_PY_STR2(x)
#define VELKO_PY_CAT2(a, b) a##b
#define VELKO_PY_CAT(a, b) VELKO_PY_CAT2(a, b)

namespace velko::python {

namespace {

// Position 0: lets the client package place module functions in a class
// body as methods that receive the instance.
PyObject* _wrap_SWIG_PyInstanceMethod_New(PyObject*, PyObject* callable) { return PyInstanceMethod_New(callable); }

// The generic wrappers, under the names the table gives them.
#define VELKO_PY_RUNTIME(entry, flags)
// Handles need no wrapper here, because the method table points straight at the static functions
// of HandleEntries<h>.
#define VELKO_PY_HANDLE(h)
// A plain entry forwards to plain<>, and a table flag that disagrees with the C signature stops
// the build; Python would otherwise pass the arguments in a form the wrapper does not expect.
#define VELKO_PY_PLAIN(entry, c_function, flags)                                                 \
    static_assert(flags_of(&c_function) == (flags), "flags of " #entry " do not match its C signature"); \
    PyObject* _wrap_##entry(PyObject* self, PyObject* args) { return plain<#entry, &c_function>(self, args); }
#define VELKO_PY_CUSTOM(entry, flags)
#include "bindings/python/method_table.def"
#undef VELKO_PY_RUNTIME
#undef VELKO_PY_HANDLE
#undef VELKO_PY_PLAIN
#undef VELKO_PY_CUSTOM

// Counts of every place of the table.
struct TableCounts {
    int total = 0;
    int varargs = 0;
    int single = 0;
    int none = 0;
    // Flags are compared for equality, so a place with some other flag value would raise total
    // alone and the three kinds would no longer add up to it.
    constexpr void add(int flags, int times = 1) {
        total += times;
        if (flags == METH_VARARGS) varargs += times;
        if (flags == METH_O) single += times;
        if (flags == METH_NOARGS) none += times;
    }
};

// Expands the table once more, as calls of add. A handle stands for six places: two METH_VARARGS
// (repr_set, swiginit), three METH_O (repr_get, delete, swigregister) and one METH_NOARGS (new),
// which has to match the rows its macro gives in methods.
constexpr TableCounts count_places() {
    TableCounts c;
#define VELKO_PY_RUNTIME(entry, flags) c.add(flags);
#define VELKO_PY_HANDLE(h) \
    c.add(METH_VARARGS, 2); \
    c.add(METH_O, 3);       \
    c.add(METH_NOARGS);
#define VELKO_PY_PLAIN(entry, c_function, flags) c.add(flags);
#define VELKO_PY_CUSTOM(entry, flags) c.add(flags);
#include "bindings/python/method_table.def"
#undef VELKO_PY_RUNTIME
#undef VELKO_PY_HANDLE
#undef VELKO_PY_PLAIN
#undef VELKO_PY_CUSTOM
    return c;
}

constexpr TableCounts kPlaces = count_places();
// The kinds sum to the total, 205 + 222 + 31 = 458. An entry added to or removed from
// method_table.def needs these numbers changed with it.
static_assert(kPlaces.total == 458, "the method table has 458 places");
static_assert(kPlaces.varargs == 205 && kPlaces.single == 222 && kPlaces.none == 31,
              "the method table has 205 METH_VARARGS, 222 METH_O and 31 METH_NOARGS places");

PyMethodDef methods[] = {
#define VELKO_PY_RUNTIME(entry, flags) {#entry, _wrap_##entry, flags, nullptr},
#define VELKO_PY_HANDLE(h)                                                      \
    {#h "_repr_set", HandleEntries<h>::repr_set, METH_VARARGS, nullptr},       \
        {#h "_repr_get", HandleEntries<h>::repr_get, METH_O, nullptr},         \
        {"new_" #h, HandleEntries<h>::make, METH_NOARGS, nullptr},             \
        {"delete_" #h, HandleEntries<h>::destroy, METH_O, nullptr},            \
        {#h "_swigregister", HandleEntries<h>::register_class, METH_O, nullptr}, \
        {#h "_swiginit", HandleEntries<h>::init, METH_VARARGS, nullptr},
#define VELKO_PY_PLAIN(entry, c_function, flags) {#entry, _wrap_##entry, flags, nullptr},
#define VELKO_PY_CUSTOM(entry, flags) {#entry, _wrap_##entry, flags, nullptr},
#include "bindings/python/method_table.def"
#undef VELKO_PY_RUNTIME
#undef VELKO_PY_HANDLE
#undef VELKO_PY_PLAIN
#undef VELKO_PY_CUSTOM
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT,
    VELKO_PY_STR(VELKO_PY_MODULE_NAME),
    nullptr,  // no documentation
    -1,       // no per-module state: everything is process-wide
    methods,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

}  // namespace velko::python

// The shared objects and types are made first, since a failure there must end the import. The
// registry is joined before the import returns because the module functions look up their types
// through type_record, whose table join_registry fills.
PyMODINIT_FUNC VELKO_PY_CAT(PyInit_, VELKO_PY_MODULE_NAME)(void) {
    using namespace velko::python;
    if (!init_runtime_objects()) return nullptr;
    PyObject* module = PyModule_Create2(&module_definition, 1013);
    join_registry();
    return module;
}
