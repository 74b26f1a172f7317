"""The SMT planner through the module: a plan of the caller's problem, no
plan without an error, and a refusal as the client's error."""

import os
import unittest

import _didudiz as m
import didudiz
from didudiz import VelkoError

from support import DEREF_ERROR, HERE, EnvTestCase, walk

DATA = os.path.join(HERE, "..", "..", "data", "anml")


class SmtPlanningTest(EnvTestCase):
    def read(self, name):
        return m.velko_parse_anml(self.env, os.path.join(DATA, name))

    def test_plan_of_the_callers_problem(self):
        problem = self.read("smt_rooms.anml")
        plan = m.velko_do_smt_planning(problem, 6)
        self.assertEqual(m.velko_ttplan_is_error(plan), 0)
        steps = walk(m._velko_ttplan_get_steps(plan), "ttplan_step")
        self.assertEqual(sorted(m.velko_action_get_name(m.velko_ttplan_step_get_action(s)) for s in steps),
                         ["switch_on", "switch_on"])
        text = m.velko_ttplan_get_string(plan)
        self.assertIn("switch_on(hall)", text)
        self.assertIn("switch_on(kitchen)", text)

    def test_no_plan_is_no_error(self):
        for name, horizon in (("smt_rooms.anml", 2), ("smt_rooms_dark.anml", 6)):
            with self.subTest(name=name, horizon=horizon):
                plan = m.velko_do_smt_planning(self.read(name), horizon)
                self.assertEqual(m.velko_ttplan_is_error(plan), 1)

    def test_simulated_effects_are_refused(self):
        # The encoding cannot run the callable: it planned as if the effect
        # did not exist, here finding no plan where the forward planner
        # finds one.
        env = self.env
        done = m._velko_fluent_new(env, "done", m.velko_boolean_type(env), [], 0, [], 0)
        reference = m._velko_expr_make_fluent_reference(env, done)

        def compute(state, interpretation, arguments, results):
            m.velko_vector_add_expr(results, m.velko_expr_make_true(env))

        def at(anchor, e):
            return m.velko_expr_make_temporal_expression(env, m.velko_expr_make_point_interval(env, anchor), e)

        end = m.velko_expr_make_end_anchor(env)
        effect = m.py_velko_simulated_effect_new(m.velko_expr_make_point_interval(env, end), [reference], 1, compute)
        go = m._velko_action_new(env, "go", [], 0, [], 0, [
            m.velko_expr_make_assign(env, m.velko_expr_make_duration_anchor(env),
                                     m.velko_expr_make_integer_constant(env, 1))], 1, [effect], 1)
        statements = [at(m.velko_expr_make_start_anchor(env),
                         m.velko_expr_make_assign(env, reference, m.velko_expr_make_false(env))),
                      at(end, reference)]
        problem = m._velko_problem_new(env, [go], 1, [done], 1, [], 0, [], 0, [], 0, statements, 2)
        self.assertEqual(m.velko_ttplan_get_size(m._velko_do_ftp_planning(problem)), 1)
        with self.assertRaises(VelkoError) as raised:
            m.velko_do_smt_planning(problem, 6)
        self.assertEqual(str(raised.exception), "InternalError: Simulated effects are not supported!")

    def test_empty_problem_handle(self):
        with self.assertRaises(VelkoError) as raised:
            m.velko_do_smt_planning(didudiz.velko_problem(), 6)
        self.assertEqual(str(raised.exception), DEREF_ERROR)


if __name__ == "__main__":
    unittest.main()
