// The hand-written wrappers: one _wrap_<entry> per VELKO_PY_CUSTOM line of
// the method table.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace velko::python {

#define VELKO_PY_RUNTIME(entry, flags)
#define VELKO_PY_HANDLE(h)
#define VELKO_PY_PLAIN(entry, c_function, flags)
#define VELKO_PY_CUSTOM(entry, flags) PyObject* _wrap_##entry(PyObject* self, PyObject* args);
#define VELKO_PY_PENDING(entry, flags)
#include "bindings/python/method_table.def"
#undef VELKO_PY_RUNTIME
#undef VELKO_PY_HANDLE
#undef VELKO_PY_PLAIN
#undef VELKO_PY_CUSTOM
#undef VELKO_PY_PENDING

}  // namespace velko::python
