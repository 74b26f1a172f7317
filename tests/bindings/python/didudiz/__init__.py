"""A minimal stand-in for the client package, used only by the module's tests.

It gives what the module takes from the package: the exception class
VelkoError, and one class per handle type, registered through the module's
<h>_swigregister entry with <h>_swiginit, <h>_repr_get, <h>_repr_set and
delete_<h> as its initialiser, repr property and destroy entry.
"""

import _didudiz


class VelkoError(Exception):
    """Raised by the module with the C interface's last error message."""


HANDLE_TYPES = [
    "velko_env", "velko_expr", "velko_vector_expr", "velko_action", "velko_type",
    "velko_problem", "velko_fluent", "velko_constant", "velko_function_value",
    "velko_param", "velko_instance", "velko_simulated_effect",
    "velko_interpretation", "velko_ttplan", "velko_ttplan_step", "velko_potplan",
    "velko_simulator", "velko_state", "velko_classical_state",
    "velko_potplan_step", "velko_action_iter", "velko_fluent_iter",
    "velko_constant_iter", "velko_param_iter", "velko_instance_iter",
    "velko_expr_iter", "velko_ttplan_step_iter", "velko_potplan_step_iter",
]


def _handle_class(name):
    entry = lambda suffix: getattr(_didudiz, name + suffix)

    def __init__(self):
        entry("_swiginit")(self, getattr(_didudiz, "new_" + name)())

    def __repr__(self):
        return "<didudiz.%s; proxy of %r>" % (name, self.this)

    return type(name, (object,), {
        "__init__": __init__,
        "__repr__": __repr__,
        "thisown": property(lambda self: self.this.own(),
                            lambda self, value: self.this.own(value)),
        "repr": property(entry("_repr_get"), entry("_repr_set")),
        "__swig_destroy__": getattr(_didudiz, "delete_" + name),
    })


for _name in HANDLE_TYPES:
    _cls = _handle_class(_name)
    globals()[_name] = _cls
    getattr(_didudiz, _name + "_swigregister")(_cls)
del _name, _cls
