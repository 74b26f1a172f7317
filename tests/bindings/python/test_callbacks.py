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
        self.at_start = m.velko_expr_make_point_interval(env, self.start)

    def tearDown(self):
        del self.fluent, self.reference, self.start, self.at_start
        super().tearDown()


class PythonEffectTest(EffectTestCase):
    def test_callable_becomes_an_effect_and_is_kept(self):
        def compute(state, interpretation, arguments, results):
            pass

        before = sys.getrefcount(compute)
        effect = m.py_velko_simulated_effect_new(self.at_start, [self.reference], 1, compute)
        self.assertIsInstance(effect, didudiz.velko_simulated_effect)
        self.assertEqual(m.velko_simulated_effect_is_error(effect), 0)
        # The effect may call it for as long as the process lives.
        self.assertEqual(sys.getrefcount(compute), before + 1)
        action = m._velko_action_new(self.env, "refill", [], 0, [], 0, [], 0, [effect], 1)
        self.assertEqual(m.velko_action_is_error(action), 0)

    def test_anything_is_taken_as_the_callable(self):
        for callable_ in (None, 42, "not callable"):
            with self.subTest(callable_=callable_):
                effect = m.py_velko_simulated_effect_new(self.at_start, [self.reference], 1, callable_)
                self.assertEqual(m.velko_simulated_effect_is_error(effect), 0)

    def test_argument_errors_come_first_and_keep_no_reference(self):
        def compute(*args):
            pass

        entry = "py_velko_simulated_effect_new"
        cases = [
            (TypeError, entry + " expected 4 arguments, got 3", (self.at_start, [self.reference], 1)),
            (ValueError, "invalid null reference in method '%s', argument 1 of type 'velko_expr'" % entry,
             (None, [self.reference], 1, compute)),
            (TypeError, "Sequence object required", (self.at_start, {self.reference}, 1, compute)),
            (TypeError, "Invalid type for argument, velko_expr object expected",
             (self.at_start, [self.fluent], 1, compute)),
            (TypeError, "in method '%s', argument 3 of type 'int'" % entry,
             (self.at_start, [self.reference], 1.0, compute)),
            (ValueError, "in method '%s', argument 3 exceeds the length of argument 2" % entry,
             (self.at_start, [self.reference], 2, compute)),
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

    def test_a_timing_that_is_no_point_of_the_action_is_refused_by_name(self):
        # A bare anchor was taken here, and the planners, the validator and
        # the simulator then read a child it did not have (SIGSEGV).
        env = self.env
        end = m.velko_expr_make_end_anchor(env)
        head = ("InvalidParameterError: A simulated effect is timed by a point interval at start, end, "
                "start + c, end - c or c, with c a number not below 0, got '%s'")
        cases = [
            (self.start, "start"),
            (end, "end"),
            (m.velko_expr_make_true(env), "true"),
            (m.velko_expr_make_integer_constant(env, 1), "1"),
            (self.reference, "level"),
            (m.velko_expr_make_closed_interval(env, self.start, end), "[all]"),
            (m.velko_expr_make_point_interval(env, m.velko_expr_make_duration_anchor(env)), "[duration]"),
        ]
        for timing, shown in cases:
            with self.subTest(shown=shown):
                self.assertRaisesText(VelkoError, head % shown, m.py_velko_simulated_effect_new, timing,
                                      [self.reference], 1, lambda *a: None)

    def test_references_that_are_no_fluent_references_are_refused_by_name(self):
        env = self.env
        room = m.velko_user_type_new(env, "Room")
        hall = m.velko_instance_new(env, "hall", room)
        cases = [
            (m.velko_expr_make_integer_constant(env, 3), "3"),
            (m.velko_expr_make_instance_reference(env, hall), "hall"),
            (self.start, "start"),
            (m.velko_expr_make_plus(env, self.reference, m.velko_expr_make_integer_constant(env, 1)),
             "(level + 1)"),
        ]
        for reference, shown in cases:
            with self.subTest(shown=shown):
                self.assertRaisesText(
                    VelkoError, "InvalidParameterError: A simulated effect assigns fluent references, got '%s'" % shown,
                    m.py_velko_simulated_effect_new, self.at_start, [self.reference, reference], 2, lambda *a: None)


class LentHandlesTest(EffectTestCase):
    """An effect run by a planning call, whose callable keeps what it is
    lent: after the call those objects are empty and refused."""

    def plan_with(self, compute):
        env = self.env
        boolean = m.velko_boolean_type(env)
        done = m._velko_fluent_new(env, "done", boolean, [], 0, [], 0)
        done_reference = m._velko_expr_make_fluent_reference(env, done)
        end = m.velko_expr_make_end_anchor(env)

        def at(anchor, e):
            return m.velko_expr_make_temporal_expression(env, m.velko_expr_make_point_interval(env, anchor), e)

        effect = m.py_velko_simulated_effect_new(m.velko_expr_make_point_interval(env, end), [self.reference], 1,
                                                 compute)
        action = m._velko_action_new(env, "finish", [], 0, [], 0, [
            m.velko_expr_make_assign(env, m.velko_expr_make_duration_anchor(env),
                                     m.velko_expr_make_integer_constant(env, 2)),
            at(end, m.velko_expr_make_assign(env, done_reference, m.velko_expr_make_true(env)))], 2, [effect], 1)
        initial = [at(self.start, m.velko_expr_make_assign(env, reference, value))
                   for reference, value in ((done_reference, m.velko_expr_make_false(env)),
                                            (self.reference, m.velko_expr_make_integer_constant(env, 0)))]
        problem = m._velko_problem_new(env, [action], 1, [done, self.fluent], 2, [], 0, [], 0, [], 0,
                                       initial + [at(end, done_reference)], 3)
        return m._velko_do_ftp_planning(problem)

    def test_kept_handles_are_refused_after_the_call(self):
        kept = []

        def compute(state, interpretation, arguments, results):
            kept.append((state, interpretation, arguments, results))
            m.velko_vector_add_expr(results, m.velko_expr_make_integer_constant(self.env, 1))

        plan = self.plan_with(compute)
        self.assertEqual(m.velko_ttplan_get_size(plan), 1)
        self.assertGreater(len(kept), 0)
        state, interpretation, arguments, results = kept[-1]
        null = "invalid null reference in method '%s', argument %d of type '%s'"
        one = m.velko_expr_make_integer_constant(self.env, 1)
        cases = [
            (null % ("velko_vector_add_expr", 1, "velko_vector_expr"), m.velko_vector_add_expr, (results, one)),
            (null % ("velko_vector_get_expr", 1, "velko_vector_expr"), m.velko_vector_get_expr, (arguments, 0)),
            (null % ("velko_state_get_value", 1, "velko_classical_state"), m.velko_state_get_value,
             (state, m.new_velko_interpretation(), self.reference)),
            (null % ("velko_state_get_value", 2, "velko_interpretation"), m.velko_state_get_value,
             (m.new_velko_classical_state(), interpretation, self.reference)),
        ]
        for text, fn, args in cases:
            with self.subTest(fn=fn.__name__, text=text):
                self.assertRaisesText(ValueError, text, fn, *args)
        # Empty as a deleted object is: no repr to read, nothing to delete.
        for kind, lent in zip(("classical_state", "interpretation", "vector_expr", "vector_expr"), kept[-1]):
            with self.subTest(kind=kind):
                self.assertIsNone(lent.repr)
                self.assertIsNone(getattr(m, "delete_velko_" + kind)(lent))

    def test_a_lent_repr_is_not_taken_into_another_object(self):
        def compute(state, interpretation, arguments, results):
            didudiz.velko_vector_expr().repr = results.repr

        self.assertRaisesText(ValueError, "in method 'velko_vector_expr_repr_set', argument 2 cannot be taken "
                              "over: it was lent to a callable for one call", self.plan_with, compute)


class EffectObjectsTest(EnvTestCase):
    """An effect that gives a fluent an object the problem does not list,
    made in the same environment, fails every call that runs it, as one of
    another environment does, and so does an object of another type than
    the fluent's; an object the problem lists is planned."""

    def test_an_unlisted_object_is_refused_where_the_effect_runs(self):
        env = self.env
        room = m.velko_user_type_new(env, "Room")
        robot = m.velko_user_type_new(env, "Robot")
        r1 = m.velko_instance_new(env, "r1", robot)
        hall, den, attic = (m.velko_instance_new(env, n, room) for n in ("hall", "den", "attic"))
        focus = m._velko_fluent_new(env, "focus", room, [], 0, [], 0)
        reference = m._velko_expr_make_fluent_reference(env, focus)
        given = []

        def compute(state, interpretation, arguments, results):
            m.velko_vector_add_expr(results, m.velko_expr_make_instance_reference(env, given[0]))

        def at(anchor, e):
            return m.velko_expr_make_temporal_expression(env, m.velko_expr_make_point_interval(env, anchor), e)

        end = m.velko_expr_make_end_anchor(env)
        effect = m.py_velko_simulated_effect_new(m.velko_expr_make_point_interval(env, end), [reference], 1, compute)
        go = m._velko_action_new(env, "go", [], 0, [], 0, [
            m.velko_expr_make_assign(env, m.velko_expr_make_duration_anchor(env),
                                     m.velko_expr_make_integer_constant(env, 1))], 1, [effect], 1)
        at_hall = m.velko_expr_make_equals(env, reference, m.velko_expr_make_instance_reference(env, hall))
        statements = [
            at(m.velko_expr_make_start_anchor(env),
               m.velko_expr_make_assign(env, reference, m.velko_expr_make_instance_reference(env, hall))),
            at(end, m.velko_expr_make_not(env, at_hall))]
        problem = m._velko_problem_new(env, [go], 1, [focus], 1, [], 0, [hall, den, r1], 3, [room, robot], 2,
                                       statements, 2)
        def validated(plan):
            self.assertEqual(m.velko_ttplan_validate(problem, plan), 1)
            return m.velko_ttplan_get_size(plan)

        runs = {
            "ftp": lambda: validated(m._velko_do_ftp_planning(problem)),
            "tsimple": lambda: validated(m.velko_ttplan_from_potplan(m._velko_do_tsimple_planning(problem))),
            "iw": lambda: validated(m.velko_ttplan_from_potplan(m.velko_do_iw_planning(problem))),
        }
        for name, run in runs.items():
            with self.subTest(planner=name):
                given[:] = [den]
                self.assertEqual(run(), 1)
                given[:] = [attic]
                self.assertRaisesText(VelkoError,
                                      "InvalidParameterError: The value 'attic' is an object the problem does not "
                                      "list", run)
                given[:] = [r1]
                self.assertRaisesText(VelkoError,
                                      "InvalidParameterError: The value 'r1', an object of the type 'Robot', given "
                                      "to the fluent 'focus' is not of its type 'Room'", run)


class CallbackPointerTest(EffectTestCase):
    def plain(self, callback, user_data=None):
        return m._velko_simulated_effect_new(self.at_start, [self.reference], 1, callback, user_data)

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
