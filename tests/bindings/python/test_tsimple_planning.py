"""Planning with the tsimple and IW planners from Python: partial-order
plans, Python callables and C function pointers as tsimple heuristics."""

import ctypes
import sys
import unittest

import _didudiz as m
import didudiz
from didudiz import VelkoError

from support import DEREF_ERROR, HEURISTIC_MANGLED, builtin_with_doc, encoded, walk
from test_planning import HEURISTIC_TYPE, HeuristicFunction, PlanningTestCase


def plan_lines(plan):
    """One line per step, "<action>(<arguments>) [<duration>]", with the
    steps it follows after " after "; step numbers carry no order."""
    def describe(step):
        action = m.velko_action_get_name(m.velko_potplan_step_get_action(step))
        arguments = [m.velko_expr_get_anml(m.velko_potplan_step_get_parameter(step, i))
                     for i in range(m.velko_potplan_step_get_num_parameters(step))]
        return "%s(%s) [%s]" % (action, ", ".join(arguments), m.velko_potplan_step_get_duration(step))

    lines = set()
    for step in walk(m.velko_potplan_get_steps(plan), "potplan_step"):
        before = [describe(b) for b in walk(m.velko_potplan_get_predecessors(plan, step), "potplan_step")]
        lines.add(" after ".join([describe(step)] + before))
    return lines


class TSimplePlanningTest(PlanningTestCase):
    def assertLampsPlan(self, plan):
        self.assertIsInstance(plan, didudiz.velko_potplan)
        self.assertEqual(m.velko_potplan_is_error(plan), 0)
        self.assertEqual(m.velko_potplan_get_size(plan), 2)
        hall, kitchen = "switch_on(hall) [3]", "switch_on(kitchen) [3]"
        # Both write lit: one follows the other, in either order.
        self.assertIn(plan_lines(plan), [{hall, kitchen + " after " + hall}, {kitchen, hall + " after " + kitchen}])
        self.assertIn("switch_on(hall) with duration 3", m.velko_potplan_get_string(plan))

    def test_anml_in_plan_out(self):
        problem = self.read("lamps.anml")
        unpowered = self.read("lamps_unpowered.anml")
        for entry in (m._velko_do_tsimple_planning, m.velko_do_iw_planning):
            with self.subTest(entry=entry.__name__):
                self.assertLampsPlan(entry(problem))
                plan = entry(unpowered)
                self.assertIsInstance(plan, didudiz.velko_potplan)
                self.assertEqual(m.velko_potplan_is_error(plan), 1)

    def test_heuristic_option_and_refusals(self):
        problem = self.read("lamps.anml")
        m.velko_env_set_string_option(self.env, "tsimple-heuristic", "hff")
        self.assertLampsPlan(m._velko_do_tsimple_planning(problem))
        m.velko_env_set_string_option(self.env, "tsimple-heuristic", "HMAX")
        for entry in (m._velko_do_tsimple_planning, m.velko_do_iw_planning):
            with self.subTest(entry=entry.__name__):
                self.assertRaisesText(VelkoError, "InvalidParameterError: Unknown heuristic 'HMAX' in option "
                                      "tsimple-heuristic (known: blind, hadd, hff, hlandmarks, hmax)", entry, problem)
                # The option is refused before the problem is looked at.
                m.velko_env_set_string_option(self.env, "tsimple-heuristic", "hmax")
                self.assertRaisesText(VelkoError, "InternalError: Processes are not supported!", entry,
                                      self.read("heater_process.anml"))
                m.velko_env_set_string_option(self.env, "tsimple-heuristic", "HMAX")
                self.assertRaisesText(ValueError, "invalid null reference in method '%s', argument 1 of type "
                                      "'velko_problem'" % entry.__name__, entry, None)
                self.assertRaisesText(VelkoError, DEREF_ERROR, entry, m.new_velko_problem())

    def test_python_callable_as_heuristic(self):
        problem = self.read("lamps.anml")
        hall = self.lit(problem, "hall")
        seen = set()

        def h(state, interpretation):
            self.assertIsInstance(state, didudiz.velko_classical_state)
            self.assertIsInstance(interpretation, didudiz.velko_interpretation)
            seen.add(m.velko_expr_get_anml(m.velko_state_get_value(state, interpretation, hall)))
            return 1

        before = sys.getrefcount(h)
        self.assertLampsPlan(m.py_velko_do_tsimple_planning_with_custom_heuristic(problem, h))
        self.assertEqual(sys.getrefcount(h), before + 1)
        self.assertEqual(seen, {"false", "true"})

        # Below 0 drops every successor; the initial state is rated, kept
        # and expanded, and no plan is found.
        calls = []
        plan = m.py_velko_do_tsimple_planning_with_custom_heuristic(
            problem, lambda state, interpretation: calls.append(1) or -0.5)
        self.assertEqual(m.velko_potplan_is_error(plan), 1)
        self.assertEqual(len(calls), 3)

    def test_callable_errors_and_refusals_raise(self):
        problem = self.read("lamps.anml")
        entry = m.py_velko_do_tsimple_planning_with_custom_heuristic

        def failing(state, interpretation):
            raise ArithmeticError("no rating")

        self.assertRaisesText(ArithmeticError, "no rating", entry, problem, failing)
        calls = []

        def h(state, interpretation):
            calls.append(1)
            return 0

        for name, text in [
                ("lamps_scoped.anml", "InternalError: Custom heuristic is not supported in non-flat problems!"),
                ("lamps_set.anml", "InternalError: Custom heuristic is not supported in problems with sets!")]:
            with self.subTest(problem=name):
                before = sys.getrefcount(h)
                self.assertRaisesText(VelkoError, text, entry, self.read(name), h)
                self.assertEqual(sys.getrefcount(h), before + 1)
        self.assertEqual(calls, [])
        self.assertRaisesText(TypeError, "py_velko_do_tsimple_planning_with_custom_heuristic expected 2 arguments, "
                              "got 1", entry, problem)

    def test_plain_wrapper_takes_c_function_pointers_only(self):
        problem = self.read("lamps.anml")
        plain = "velko_do_tsimple_planning_with_custom_heuristic"
        self.assertRaisesText(TypeError, "in method '%s', argument 2 of type '%s'" % (plain, HEURISTIC_TYPE),
                              getattr(m, plain), problem, lambda state, interpretation: 0, None)
        self.assertRaisesText(VelkoError, "InvalidParameterError: A function was expected as heuristic, got a "
                              "null pointer", getattr(m, plain), problem, None, None)
        seen = []
        function = HeuristicFunction(lambda state, interpretation, user_data: seen.append(user_data) or 0.0)
        callback = builtin_with_doc(encoded(ctypes.cast(function, ctypes.c_void_p).value, HEURISTIC_MANGLED))
        self.assertLampsPlan(getattr(m, plain)(problem, callback, problem))
        self.assertGreater(len(seen), 0)
        self.assertEqual(len(set(seen)), 1)


if __name__ == "__main__":
    unittest.main()
