"""Module initialisation, the method table and the shared type registry."""

import sys
import unittest

import _didudiz as m
import didudiz

import expected_table
from support import run_python

DESTROY_AND_ERROR_FUNCTIONS = [
    "velko_env_destroy", "velko_problem_destroy", "velko_type_destroy",
    "velko_parameter_destroy", "velko_fluent_destroy", "velko_constant_destroy",
    "velko_function_value_destroy", "velko_action_destroy",
    "velko_simulated_effect_destroy", "velko_instance_destroy",
    "velko_ttplan_destroy", "velko_ttplan_step_destroy", "velko_potplan_destroy",
    "velko_potplan_step_destroy", "velko_simulator_destroy", "velko_state_destroy",
    "velko_action_iter_destroy", "velko_fluent_iter_destroy",
    "velko_constant_iter_destroy", "velko_instance_iter_destroy",
    "velko_param_iter_destroy", "velko_expr_iter_destroy",
    "velko_ttplan_step_iter_destroy", "velko_potplan_step_iter_destroy",
    "velko_get_last_error_message", "velko_reset_error_message",
    "velko_set_last_error_message",
]

# Called with this many arguments, every entry refuses before it runs: the
# interpreter for METH_NOARGS and METH_O, the wrapper's count check (no entry
# takes more than 14) for METH_VARARGS.
TOO_MANY = 20


def calling_convention(fn):
    try:
        fn(*[object()] * TOO_MANY)
    except TypeError as e:
        text = str(e)
    if "takes no arguments (%d given)" % TOO_MANY in text:
        return expected_table.NOARGS
    if "takes exactly one argument (%d given)" % TOO_MANY in text:
        return expected_table.O
    if text.endswith("arguments, got %d" % TOO_MANY):
        return expected_table.VARARGS
    raise AssertionError("unexpected refusal: " + text)


def module_functions():
    # The module's dictionary keeps the table's order.
    return [(name, value) for name, value in vars(m).items()
            if type(value).__name__ == "builtin_function_or_method"]


class MethodTableTest(unittest.TestCase):
    def test_expected_table_has_the_documented_counts(self):
        table = expected_table.table()
        self.assertEqual(len(table), 458)
        flags = [f for _, f in table]
        self.assertEqual(flags.count(expected_table.VARARGS), 205)
        self.assertEqual(flags.count(expected_table.O), 222)
        self.assertEqual(flags.count(expected_table.NOARGS), 31)
        self.assertEqual(len({n for n, _ in table}), 458)

    def test_entries_present_stand_in_table_order_with_their_flags(self):
        table = expected_table.table()
        position = {name: i for i, (name, _) in enumerate(table)}
        present = module_functions()
        for name, _ in present:
            self.assertIn(name, position, name)
        places = [position[name] for name, _ in present]
        self.assertEqual(places, sorted(places), "entries out of table order")
        for name, fn in present:
            with self.subTest(entry=name):
                self.assertEqual(calling_convention(fn), table[position[name]][1])

    def test_every_entry_is_present_but_those_of_functions_not_built(self):
        names = [name for name, _ in module_functions()]
        table = [n for n, _ in expected_table.table()]
        self.assertEqual(sorted(set(table) - set(names)), [])
        self.assertEqual(len(names), 458)

    def test_no_entry_is_documented(self):
        for name, fn in module_functions():
            self.assertIsNone(fn.__doc__, name)
        self.assertIsNone(m.__doc__)

    def test_keyword_arguments_are_refused(self):
        for fn in (m.velko_env_new, m.velko_env_is_error, m.velko_env_set_boolean_option,
                   m.delete_velko_env, m.velko_env_swiginit):
            with self.assertRaises(TypeError) as caught:
                fn(x=1)
            self.assertIn("takes no keyword arguments", str(caught.exception))

    def test_interpreter_refuses_wrong_counts_of_noargs_and_single_entries(self):
        with self.assertRaises(TypeError):
            m.velko_env_new(1)
        with self.assertRaises(TypeError):
            m.velko_env_is_error()
        with self.assertRaises(TypeError):
            m.velko_env_is_error(None, None)

    def test_destroy_and_last_error_functions_are_not_wrapped(self):
        for name in DESTROY_AND_ERROR_FUNCTIONS:
            self.assertFalse(hasattr(m, name), name)

    def test_module_installs_no_constants(self):
        extra = [name for name, value in vars(m).items()
                 if not name.startswith("__")
                 and type(value).__name__ != "builtin_function_or_method"]
        self.assertEqual(extra, [])

    def test_instance_method_helper_binds_the_instance(self):
        class Holder:
            is_error = m.SWIG_PyInstanceMethod_New(m.velko_env_is_error)
        self.assertEqual(type(m.SWIG_PyInstanceMethod_New(len)).__name__, "instancemethod")
        with self.assertRaises(TypeError) as caught:
            Holder().is_error()
        self.assertEqual(str(caught.exception),
                         "in method 'velko_env_is_error', argument 1 of type 'velko_env'")


class RegistryTest(unittest.TestCase):
    def test_registry_capsule_is_published(self):
        holder = sys.modules["swig_runtime_data4"]
        self.assertEqual(type(holder.type_pointer_capsule).__name__, "PyCapsule")
        self.assertIn("swig_runtime_data4.type_pointer_capsule", repr(holder.type_pointer_capsule))

    def test_modules_sharing_the_registry_accept_each_other_handles(self):
        capsule = sys.modules["swig_runtime_data4"].type_pointer_capsule
        import _didudiz_twin as twin
        # Joining the registry made no second capsule.
        self.assertIs(sys.modules["swig_runtime_data4"].type_pointer_capsule, capsule)
        self.assertEqual(m.velko_env_is_error(twin.new_velko_env()), 1)
        self.assertEqual(twin.velko_env_is_error(m.new_velko_env()), 1)
        # Each type still accepts only itself.
        with self.assertRaises(TypeError):
            m.velko_env_is_error(twin.new_velko_problem())
        # Classes registered through one module wrap the other's results.
        env = twin.velko_env_new()
        self.assertIsInstance(env, didudiz.velko_env)
        self.assertEqual(m.velko_env_is_error(env), 0)
        twin.delete_velko_env(env)

    def test_second_initialisation_changes_nothing(self):
        code = "\n".join([
            "import sys, importlib.util",
            "import _didudiz",
            "capsule = sys.modules['swig_runtime_data4'].type_pointer_capsule",
            "spec = importlib.util.find_spec('_didudiz')",
            "again = importlib.util.module_from_spec(spec)",
            "spec.loader.exec_module(again)",
            "assert sys.modules['swig_runtime_data4'].type_pointer_capsule is capsule",
            "assert again.velko_env_is_error(_didudiz.new_velko_env()) == 1",
            "assert _didudiz.velko_env_is_error(again.new_velko_env()) == 1",
            "print('ok')",
        ])
        status, out, err = run_python(code)
        self.assertEqual(status, 0, err)
        self.assertEqual(out.splitlines()[-1], "ok")


if __name__ == "__main__":
    unittest.main()
