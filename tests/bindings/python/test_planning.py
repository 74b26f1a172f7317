"""Planning with the forward temporal planner from Python: ANML in, plan out,
with Python callables and C function pointers as heuristics."""

import ctypes
import os
import sys
import unittest

import _didudiz as m
import didudiz
from didudiz import VelkoError

from support import DEREF_ERROR, HEURISTIC_MANGLED, HERE, EnvTestCase, builtin_with_doc, encoded, walk

DATA = os.path.join(HERE, "..", "..", "data", "anml")

HEURISTIC_TYPE = "double (*)(velko_classical_state,velko_interpretation,void *)"
HeuristicFunction = ctypes.CFUNCTYPE(ctypes.c_double, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p)

LAMPS_STEPS = ["switch_on(hall) [3]", "switch_on(kitchen) [3]"]


def printed_steps(plan):
    """One line per step, from the step getters alone:
    "<start>: <action>(<arguments>) [<duration>]"."""
    lines = []
    for step in walk(m._velko_ttplan_get_steps(plan), "ttplan_step"):
        action = m.velko_action_get_name(m.velko_ttplan_step_get_action(step))
        arguments = [m.velko_expr_get_anml(m.velko_ttplan_step_get_parameter(step, i))
                     for i in range(m.velko_ttplan_step_get_num_parameters(step))]
        lines.append("%s: %s(%s) [%s]" % (m.velko_ttplan_step_get_start_time(step), action, ", ".join(arguments),
                                          m.velko_ttplan_step_get_duration(step)))
    return lines


class PlanningTestCase(EnvTestCase):
    def read(self, name):
        problem = m.velko_parse_anml(self.env, os.path.join(DATA, name))
        self.assertEqual(m.velko_problem_is_error(problem), 0)
        return problem

    def lit(self, problem, room):
        """The ground reference lit(<room>) of the lamps problem."""
        fluent, = [f for f in walk(m._velko_problem_get_fluents(problem), "fluent")
                   if m.velko_fluent_get_name(f) == "lit"]
        instance, = [i for i in walk(m._velko_problem_get_instances(problem), "instance")
                     if m.velko_instance_get_name(i) == room]
        argument = m.velko_expr_make_instance_reference(self.env, instance)
        return m._velko_expr_make_fluent_reference(self.env, fluent, [argument], 1)

    def assertLampsPlan(self, plan):
        self.assertIsInstance(plan, didudiz.velko_ttplan)
        self.assertEqual(m.velko_ttplan_is_error(plan), 0)
        self.assertEqual(m.velko_ttplan_get_size(plan), 2)
        lines = printed_steps(plan)
        self.assertEqual(sorted(line.split(": ", 1)[1] for line in lines), LAMPS_STEPS)
        text = m.velko_ttplan_get_string(plan)
        for step in LAMPS_STEPS:
            self.assertIn(step, text)
        return lines


class FtpPlanningTest(PlanningTestCase):
    def test_anml_in_plan_out(self):
        # The problem stays held: its objects hold their user type weakly.
        problem = self.read("lamps.anml")
        plan = m._velko_do_ftp_planning(problem)
        lines = self.assertLampsPlan(plan)
        # Exact times: the first step starts at 0, the other after it.
        self.assertEqual(lines[0].split(": ")[0], "0")

    def test_unsolvable_problem_gives_a_null_plan_without_exception(self):
        problem = self.read("lamps_unpowered.anml")
        plan = m._velko_do_ftp_planning(problem)
        self.assertIsInstance(plan, didudiz.velko_ttplan)
        self.assertEqual(m.velko_ttplan_is_error(plan), 1)
        plan = m.py_velko_do_ftp_planning_with_custom_heuristic(problem, lambda state, interpretation: 0)
        self.assertEqual(m.velko_ttplan_is_error(plan), 1)

    def test_argument_errors(self):
        problem = self.read("lamps.anml")
        plain = "velko_do_ftp_planning_with_custom_heuristic"
        py = "py_velko_do_ftp_planning_with_custom_heuristic"
        cases = [
            (ValueError, "invalid null reference in method '_velko_do_ftp_planning', argument 1 of type "
             "'velko_problem'", m._velko_do_ftp_planning, (None,)),
            (TypeError, "in method '%s', argument 2 of type '%s'" % (plain, HEURISTIC_TYPE),
             getattr(m, plain), (problem, lambda state, interpretation: 0, None)),
            (TypeError, "in method '%s', argument 3 of type 'void *'" % plain, getattr(m, plain),
             (problem, None, 5)),
            (TypeError, py + " expected 2 arguments, got 1", getattr(m, py), (problem,)),
            (ValueError, "invalid null reference in method '%s', argument 1 of type 'velko_problem'" % py,
             getattr(m, py), (None, len)),
        ]
        for exc_class, text, fn, args in cases:
            with self.subTest(text=text):
                self.assertRaisesText(exc_class, text, fn, *args)

    def test_refusals_raise_velko_error(self):
        calls = []

        def h(state, interpretation):
            calls.append(state)
            return 0

        entry = m.py_velko_do_ftp_planning_with_custom_heuristic
        cases = [
            ("lamps_scoped.anml", "InternalError: Custom heuristic is not supported in non-flat problems!"),
            ("lamps_set.anml", "InternalError: Custom heuristic is not supported in problems with sets!"),
        ]
        for name, text in cases:
            with self.subTest(problem=name):
                before = sys.getrefcount(h)
                self.assertRaisesText(VelkoError, text, entry, self.read(name), h)
                # Kept although the call failed, as for every call of the entry.
                self.assertEqual(sys.getrefcount(h), before + 1)
        self.assertEqual(calls, [])
        self.assertRaisesText(VelkoError, DEREF_ERROR, entry, m.new_velko_problem(), h)
        self.assertRaisesText(VelkoError, "InvalidParameterError: A function was expected as heuristic, got a "
                              "null pointer", m.velko_do_ftp_planning_with_custom_heuristic,
                              self.read("lamps.anml"), None, None)


    def test_options_that_cannot_guide_the_search_are_refused(self):
        problem = self.read("lamps.anml")
        env = self.env
        known = " in option ftp-heuristic (known: blind, hadd, hff, hlandmarks, hmax, hsize, rldistance, rlvalue)"
        weight = "InvalidParameterError: Option weight must be a finite number not below 0, got "
        learned = "' in option ftp-heuristic needs a model file in option rlftp-model, which is empty"
        # option setter, option, value, message
        cases = [
            (m._velko_env_set_vector_string_option, "ftp-heuristic", ["zzz"],
             "InvalidParameterError: Unknown heuristic 'zzz'" + known),
            (m._velko_env_set_vector_string_option, "ftp-heuristic", [""],
             "InvalidParameterError: Unknown heuristic ''" + known),
            (m._velko_env_set_vector_string_option, "ftp-heuristic", [],
             "InvalidParameterError: Option ftp-heuristic names no heuristic the forward planner searches with, "
             "got [] (blind searches without one)"),
            (m._velko_env_set_vector_string_option, "ftp-heuristic", ["rlvalue"],
             "InvalidParameterError: Heuristic 'rlvalue" + learned),
            (m._velko_env_set_vector_string_option, "ftp-heuristic", ["hadd", "rldistance"],
             "InvalidParameterError: Heuristic 'rldistance" + learned),
            (m.velko_env_set_float_option, "weight", float("nan"), weight + "nan"),
            (m.velko_env_set_float_option, "weight", float("-inf"), weight + "-inf"),
            (m.velko_env_set_float_option, "weight", -0.5, weight + "-0.5"),
            (m.velko_env_set_string_option, "plan-epsilon", "-1",
             "InvalidParameterError: Option plan-epsilon must be a number not below 0, got '-1'"),
        ]
        defaults = {"ftp-heuristic": ["hadd"], "weight": 0.5, "plan-epsilon": "0.01"}
        for setter, option, value, text in cases:
            with self.subTest(option=option, value=value):
                if isinstance(value, list):
                    setter(env, option, value, len(value))
                else:
                    setter(env, option, value)
                self.assertRaisesText(VelkoError, text, m._velko_do_ftp_planning, problem)
                default = defaults[option]
                if isinstance(default, list):
                    setter(env, option, default, len(default))
                else:
                    setter(env, option, default)
        # A heuristic of the caller's own needs none from the option.
        m._velko_env_set_vector_string_option(env, "ftp-heuristic", [], 0)
        self.assertLampsPlan(m.py_velko_do_ftp_planning_with_custom_heuristic(problem, lambda state, i: 0))


class PythonHeuristicTest(PlanningTestCase):
    def setUp(self):
        super().setUp()
        self.problem = self.read("lamps.anml")
        self.lamps = [self.lit(self.problem, "hall"), self.lit(self.problem, "kitchen")]

    def tearDown(self):
        del self.problem, self.lamps
        super().tearDown()

    def plan(self, heuristic):
        return m.py_velko_do_ftp_planning_with_custom_heuristic(self.problem, heuristic)

    def test_callable_reads_states_through_lent_handles(self):
        seen = {"types": set(), "values": set()}

        def h(state, interpretation):
            seen["types"].add((type(state), type(interpretation)))
            for reference in self.lamps:
                value = m.velko_state_get_value(state, interpretation, reference)
                seen["values"].add(m.velko_expr_get_anml(value))
            # Lent, not owned: deleting them releases nothing of the core's.
            m.delete_velko_classical_state(state)
            m.delete_velko_interpretation(interpretation)
            return 0

        self.assertLampsPlan(self.plan(h))
        self.assertEqual(seen["types"], {(didudiz.velko_classical_state, didudiz.velko_interpretation)})
        self.assertEqual(seen["values"], {"false", "true"})

    def test_numbers_are_heuristic_values_and_minus_one_discards(self):
        class Half:
            def __float__(self):
                return 0.5

        for value in (3, 2.5, -0.5, True, Half()):
            with self.subTest(value=value):
                self.assertLampsPlan(self.plan(lambda state, interpretation: value))
        calls = []

        def dead_end(state, interpretation):
            calls.append(1)
            return -1

        plan = self.plan(dead_end)
        self.assertEqual(m.velko_ttplan_is_error(plan), 1)
        self.assertGreater(len(calls), 0)

    def test_callable_is_kept(self):
        def h(state, interpretation):
            return 0

        before = sys.getrefcount(h)
        self.assertLampsPlan(self.plan(h))
        self.assertEqual(sys.getrefcount(h), before + 1)

    def test_exception_is_raised_from_the_planning_call_and_later_calls_skipped(self):
        calls = []

        def h(state, interpretation):
            calls.append(1)
            if len(calls) == 3:
                raise ArithmeticError("third state")
            return 0

        self.assertRaisesText(ArithmeticError, "third state", self.plan, h)
        self.assertEqual(len(calls), 3)
        # The error was raised once: the next call plans normally.
        self.assertLampsPlan(self.plan(lambda state, interpretation: 0))

    def test_non_number_raises_type_error(self):
        for result in ("1", None, [1.0]):
            with self.subTest(result=result):
                calls = []

                def h(state, interpretation):
                    calls.append(1)
                    return result

                with self.assertRaises(TypeError) as caught:
                    self.plan(h)
                self.assertIn(type(result).__name__, str(caught.exception))
                self.assertEqual(len(calls), 1)

    def test_not_callable_raises_when_called(self):
        with self.assertRaises(TypeError) as caught:
            self.plan(42)
        self.assertIn("'int' object is not callable", str(caught.exception))

    def test_failing_wrapper_inside_the_callable(self):
        elsewhere = m._velko_fluent_new(self.env, "elsewhere", m.velko_boolean_type(self.env), [], 0, [], 0)
        reference = m._velko_expr_make_fluent_reference(self.env, elsewhere)
        text = "InternalError: Found an unexpected fluent: elsewhere"

        def uncaught(state, interpretation):
            m.velko_state_get_value(state, interpretation, reference)
            return 0

        self.assertRaisesText(VelkoError, text, self.plan, uncaught)

        def caught(state, interpretation):
            try:
                m.velko_state_get_value(state, interpretation, reference)
            except VelkoError:
                pass
            return 0

        # The last inner call failed and the planning call itself set no
        # message: its message is raised, plan or no plan.
        self.assertRaisesText(VelkoError, text, self.plan, caught)

    def test_kept_state_and_map_are_refused_after_the_call(self):
        entries = [m.py_velko_do_ftp_planning_with_custom_heuristic,
                   m.py_velko_do_tsimple_planning_with_custom_heuristic]
        for entry in entries:
            with self.subTest(entry=entry.__name__):
                kept = []

                def h(state, interpretation):
                    kept.append((state, interpretation))
                    return 0

                self.assertIsNotNone(entry(self.problem, h))
                state, interpretation = kept[-1]
                text = "invalid null reference in method 'velko_state_get_value', argument %d of type '%s'"
                self.assertRaisesText(ValueError, text % (1, "velko_classical_state"), m.velko_state_get_value,
                                      state, m.new_velko_interpretation(), self.lamps[0])
                self.assertRaisesText(ValueError, text % (2, "velko_interpretation"), m.velko_state_get_value,
                                      m.new_velko_classical_state(), interpretation, self.lamps[0])
                self.assertIsNone(state.repr)
                self.assertIsNone(interpretation.repr)

    def test_state_get_value_argument_errors(self):
        entry = "velko_state_get_value"
        self.assertRaisesText(TypeError, entry + " expected 3 arguments, got 2", m.velko_state_get_value, None, None)
        self.assertRaisesText(ValueError, "invalid null reference in method '%s', argument 1 of type "
                              "'velko_classical_state'" % entry, m.velko_state_get_value, None, None, self.lamps[0])
        self.assertRaisesText(TypeError, "in method '%s', argument 3 of type 'velko_expr'" % entry,
                              m.velko_state_get_value, m.new_velko_classical_state(),
                              m.new_velko_interpretation(), self.problem)
        # Handle objects made empty outside a callback are refused, not read.
        self.assertRaisesText(VelkoError, DEREF_ERROR, m.velko_state_get_value, m.new_velko_classical_state(),
                              m.new_velko_interpretation(), self.lamps[0])
        self.assertRaisesText(VelkoError, DEREF_ERROR, m.velko_vector_get_expr, m.new_velko_vector_expr(), 0)


class FunctionPointerHeuristicTest(PlanningTestCase):
    def test_c_function_pointer_and_user_data(self):
        problem = self.read("lamps.anml")
        seen = []
        function = HeuristicFunction(lambda state, interpretation, user_data: seen.append(user_data) or 0.0)
        address = ctypes.cast(function, ctypes.c_void_p).value
        callback = builtin_with_doc(encoded(address, HEURISTIC_MANGLED))
        for user_data in (None, self.env, problem):
            with self.subTest(user_data=user_data):
                seen.clear()
                plan = m.velko_do_ftp_planning_with_custom_heuristic(problem, callback, user_data)
                self.assertLampsPlan(plan)
                self.assertGreater(len(seen), 0)
                # The same pointer in every call: a handle object passes its box.
                self.assertEqual(len(set(seen)), 1)
                self.assertEqual(seen[0] is None, user_data is None)


if __name__ == "__main__":
    unittest.main()
