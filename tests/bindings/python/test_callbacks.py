"""Python callables as simulated effects, and callback pointers given to the
plain wrappers."""

import ctypes
import sys
import unittest

import _didudiz as m
import didudiz
from didudiz import VelkoError

from support import DEREF_ERROR, HEURISTIC_MANGLED, EnvTestCase, builtin_with_doc, encoded

EFFECT_TYPE = ("void (*)(velko_classical_state,velko_interpretation,"
               "velko_vector_expr,velko_vector_expr,void *)")
EFFECT_MANGLED = ("_p_f_velko_classical_state_velko_interpretation_"
                  "velko_vector_expr_velko_vector_expr_p_void__void")

EffectFunction = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p,
                                  ctypes.c_void_p, ctypes.c_void_p)


class EffectTestCase(EnvTestCase):
    def setUp(self):
        super().setUp()
        env = self.env
        integer = m.velko_integer_type(env)
        self.fluent = m._velko_fluent_new(env, "level", integer, [], 0, [], 0)
        self.reference = m._velko_expr_make_fluent_reference(env, self.fluent)
        self.start = m.velko_expr_make_start_anchor(env)

    def tearDown(self):
        del self.fluent, self.reference, self.start
        super().tearDown()


class PythonEffectTest(EffectTestCase):
    def test_callable_becomes_an_effect_and_is_kept(self):
        def compute(state, interpretation, arguments, results):
            pass

        before = sys.getrefcount(compute)
        effect = m.py_velko_simulated_effect_new(self.start, [self.reference], 1, compute)
        self.assertIsInstance(effect, didudiz.velko_simulated_effect)
        self.assertEqual(m.velko_simulated_effect_is_error(effect), 0)
        # The effect may call it for as long as the process lives.
        self.assertEqual(sys.getrefcount(compute), before + 1)
        action = m._velko_action_new(self.env, "refill", [], 0, [], 0, [], 0, [effect], 1)
        self.assertEqual(m.velko_action_is_error(action), 0)

    def test_anything_is_taken_as_the_callable(self):
        for callable_ in (None, 42, "not callable"):
            with self.subTest(callable_=callable_):
                effect = m.py_velko_simulated_effect_new(self.start, [self.reference], 1, callable_)
                self.assertEqual(m.velko_simulated_effect_is_error(effect), 0)

    def test_argument_errors_come_first_and_keep_no_reference(self):
        def compute(*args):
            pass

        entry = "py_velko_simulated_effect_new"
        cases = [
            (TypeError, entry + " expected 4 arguments, got 3", (self.start, [self.reference], 1)),
            (ValueError, "invalid null reference in method '%s', argument 1 of type 'velko_expr'" % entry,
             (None, [self.reference], 1, compute)),
            (TypeError, "Sequence object required", (self.start, {self.reference}, 1, compute)),
            (TypeError, "Invalid type for argument, velko_expr object expected",
             (self.start, [self.fluent], 1, compute)),
            (TypeError, "in method '%s', argument 3 of type 'int'" % entry,
             (self.start, [self.reference], 1.0, compute)),
            (ValueError, "in method '%s', argument 3 exceeds the length of argument 2" % entry,
             (self.start, [self.reference], 2, compute)),
        ]
        before = sys.getrefcount(compute)
        for exc_class, text, args in cases:
            with self.subTest(text=text):
                self.assertRaisesText(exc_class, text, m.py_velko_simulated_effect_new, *args)
        self.assertEqual(sys.getrefcount(compute), before)

    def test_failing_c_call_raises_after_keeping_the_callable(self):
        def compute(*args):
            pass

        before = sys.getrefcount(compute)
        self.assertRaisesText(VelkoError, DEREF_ERROR, m.py_velko_simulated_effect_new,
                              m.new_velko_expr(), [self.reference], 1, compute)
        self.assertEqual(sys.getrefcount(compute), before + 1)


class CallbackPointerTest(EffectTestCase):
    def plain(self, callback, user_data=None):
        return m._velko_simulated_effect_new(self.start, [self.reference], 1, callback, user_data)

    def test_python_callables_are_no_callback_pointers(self):
        text = "in method '_velko_simulated_effect_new', argument 4 of type '%s'" % EFFECT_TYPE
        for callback in (lambda *args: None, len, print, 0, "f", m.new_velko_expr()):
            with self.subTest(callback=callback):
                self.assertRaisesText(TypeError, text, self.plain, callback)

    def test_null_callback_is_refused_by_the_c_function(self):
        with self.assertRaises(VelkoError) as caught:
            self.plain(None)
        self.assertIn("A function was expected as simulated effect, got a null pointer", str(caught.exception))

    def test_function_pointer_carried_by_a_builtin(self):
        function = EffectFunction(lambda *args: None)
        address = ctypes.cast(function, ctypes.c_void_p).value
        effect = self.plain(builtin_with_doc("pointer\n" + encoded(address, EFFECT_MANGLED)))
        self.assertEqual(m.velko_simulated_effect_is_error(effect), 0)
        text = "in method '_velko_simulated_effect_new', argument 4 of type '%s'" % EFFECT_TYPE
        refused = [
            builtin_with_doc(encoded(address, HEURISTIC_MANGLED)),  # another pointer type
            builtin_with_doc(encoded(address, EFFECT_MANGLED)[:-1]),
            builtin_with_doc("no marker here"),
            builtin_with_doc("swig_ptr: _12" + EFFECT_MANGLED),  # address cut short
        ]
        for callback in refused:
            with self.subTest(doc=callback.__doc__):
                self.assertRaisesText(TypeError, text, self.plain, callback)

    def test_user_data_is_none_or_a_pointer_object(self):
        function = EffectFunction(lambda *args: None)
        callback = builtin_with_doc(encoded(ctypes.cast(function, ctypes.c_void_p).value, EFFECT_MANGLED))
        for user_data in (None, self.env, self.fluent, self.fluent.this):
            with self.subTest(user_data=user_data):
                self.assertEqual(m.velko_simulated_effect_is_error(self.plain(callback, user_data)), 0)
        self.assertRaisesText(TypeError, "in method '_velko_simulated_effect_new', argument 5 of type 'void *'",
                              self.plain, callback, 5)


if __name__ == "__main__":
    unittest.main()
