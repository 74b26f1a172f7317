"""Objects made from an environment hold the environment's Python object:
dropping the last reference to the environment while a problem, plan,
simulator or expression made from it is still used leaves the environment
alive until the last of them goes, and an explicit delete of the
environment object then only empties that object."""

import os
import unittest

from support import HERE, run_python

DATA = os.path.join(HERE, "..", "..", "data", "anml")

# Each case runs in a fresh interpreter (a crash shows as its exit status):
# the problem's environment is dropped before the calls.
SETUP = "\n".join([
    "import gc, _didudiz as m, didudiz",
    "e = m.velko_env_new()",
    "p = m.velko_parse_anml(e, %r)",
    "del e",
    "gc.collect()",
])


class DroppedEnvironmentTest(unittest.TestCase):
    def run_after_drop(self, problem, lines):
        code = SETUP % os.path.join(DATA, problem) + "\n" + "\n".join(lines)
        status, out, err = run_python(code)
        self.assertEqual(status, 0, err)
        return out.splitlines()

    def test_entries_on_a_problem_whose_environment_was_dropped(self):
        cases = [
            ("ftp planning", ["print(m.velko_ttplan_is_error(m._velko_do_ftp_planning(p)))"], ["0"]),
            ("ftp planning with a callable",
             ["print(m.velko_ttplan_is_error("
              "m.py_velko_do_ftp_planning_with_custom_heuristic(p, lambda s, i: 0)))"], ["0"]),
            ("tsimple planning", ["print(m.velko_potplan_is_error(m._velko_do_tsimple_planning(p)))"], ["0"]),
            ("tsimple planning with a callable",
             ["print(m.velko_potplan_is_error("
              "m.py_velko_do_tsimple_planning_with_custom_heuristic(p, lambda s, i: 0)))"], ["0"]),
            ("IW planning", ["print(m.velko_potplan_is_error(m.velko_do_iw_planning(p)))"], ["0"]),
            ("LTL export", ["print(m.velko_problem_get_ltl(p).startswith('MODULE main'))"], ["True"]),
            ("PDDL export", ["print(m.velko_problem_get_pddl(p).count('(define'))"], ["2"]),
            ("validation",
             ["plan = m._velko_do_ftp_planning(p)", "print(m.velko_ttplan_validate(p, plan))"], ["1"]),
            ("plan outliving its problem",
             ["plan = m._velko_do_ftp_planning(p)", "del p", "gc.collect()",
              "print(m.velko_ttplan_step_iter_is_error(m._velko_ttplan_get_steps(plan)))"], ["0"]),
        ]
        for name, lines, expected in cases:
            with self.subTest(name):
                # The PDDL writer refuses the lamps' forall initialisation.
                problem = "lamps_scoped.anml" if name == "PDDL export" else "lamps.anml"
                self.assertEqual(self.run_after_drop(problem, lines), expected)

    def test_simulator_outlives_environment_and_problem(self):
        code = "\n".join([
            "import gc, _didudiz as m, didudiz",
            "e = m.velko_env_new()",
            "p = m.velko_parse_anml(e, %r)" % os.path.join(DATA, "sim_lamps.anml"),
            "sim = m.velko_new_simulator(e, p, 10)",
            "del e, p",
            "gc.collect()",
            "state = m.velko_get_initial_state(sim)",
            "print(m.velko_state_is_error(m.velko_do_step(sim, state, 1, 1)))",
        ])
        status, out, err = run_python(code)
        self.assertEqual((status, out.splitlines()), (0, ["0"]), err)

    def test_expression_outlives_its_environment_object(self):
        code = "\n".join([
            "import gc, _didudiz as m, didudiz",
            "e = m.velko_env_new()",
            "t = m.velko_expr_make_true(e)",
            "del e",
            "gc.collect()",
            "print(m.velko_expr_get_anml(t))",
        ])
        status, out, err = run_python(code)
        self.assertEqual((status, out.splitlines()), (0, ["true"]), err)

    def test_explicit_delete_while_objects_live_empties_only_the_object(self):
        code = "\n".join([
            "import gc, _didudiz as m, didudiz",
            "e = m.velko_env_new()",
            "p = m.velko_parse_anml(e, %r)" % os.path.join(DATA, "lamps.anml"),
            "print(m.delete_velko_env(e), e.thisown)",
            "try:",
            "    m.velko_env_is_error(e)",
            "except ValueError as error:",
            "    print(error)",
            "print(m.velko_ttplan_is_error(m._velko_do_ftp_planning(p)))",
            "print(m.delete_velko_env(e))",
            "del p, e",
            "gc.collect()",
            "print('done')",
        ])
        status, out, err = run_python(code)
        self.assertEqual(status, 0, err)
        self.assertEqual(out.splitlines(), [
            "None False",
            "invalid null reference in method 'velko_env_is_error', argument 1 of type 'velko_env'",
            "0",
            "None",
            "done",
        ])

    def test_table_made_empty_holds_the_environment_of_its_first_node(self):
        # The table is given a node of a, or a constant of a holds it; a is
        # then dropped and b fills the store a had. Before, the table held no
        # environment and read a freed node.
        give = {
            "default": ["m.velko_function_value_set_default_value(fv, m.velko_expr_make_integer_constant(a, 123456))"],
            "entry": ["m._velko_function_value_add_assignment(fv, [m.velko_expr_make_integer_constant(a, 1)], 1,"
                      " m.velko_expr_make_integer_constant(a, 123456))"],
            "constant": ["c = m._velko_constant_new(a, 'k', m.velko_integer_type(a), [], 0, [], 0, fv)",
                         "del c",
                         "gc.collect()",
                         "m.velko_function_value_set_default_value(fv, m.velko_expr_make_integer_constant(a, 123456))"],
        }
        for name, lines in give.items():
            with self.subTest(name):
                code = "\n".join([
                    "import gc, _didudiz as m, didudiz",
                    "fv = m.velko_function_value_new()",
                    "a = m.velko_env_new()",
                ] + lines + [
                    "del a",
                    "gc.collect()",
                    "b = m.velko_env_new()",
                    "kept = [m.velko_expr_make_integer_constant(b, i) for i in range(5000)]",
                    "print(m.velko_expr_get_anml(m.velko_function_value_get_default_value(fv)"
                    " if %r != 'entry' else m.velko_function_value_get_jth_param_of_ith_assignment(fv, 0, 0)))"
                    % name,
                    "try:",
                    "    m.velko_function_value_set_default_value(fv, kept[7])",
                    "except didudiz.VelkoError as error:",
                    "    print(error)",
                ])
                status, out, err = run_python(code)
                self.assertEqual(status, 0, err)
                self.assertEqual(out.splitlines(), [
                    "123456" if name != "entry" else "1",
                    "InvalidParameterError: The value belongs to another environment",
                ])


if __name__ == "__main__":
    unittest.main()
