"""Wrappers of the version, error-test, environment, option, warning and
logging functions."""

import unittest

import _didudiz as m
import didudiz
from didudiz import VelkoError

from support import DEREF_ERROR, EnvTestCase

ERROR_TEST_KINDS = [
    "env", "problem", "type", "fluent", "constant", "function_value", "action",
    "simulated_effect", "instance", "param", "expr", "ttplan", "ttplan_step",
    "potplan", "potplan_step", "state", "simulator", "fluent_iter",
    "constant_iter", "action_iter", "instance_iter", "param_iter", "expr_iter",
    "ttplan_step_iter", "potplan_step_iter",
]


class VersionAndErrorTests(unittest.TestCase):
    def test_version(self):
        self.assertEqual(m.velko_get_version(), "Velko v0.0.1")

    def test_every_error_test_reports_an_empty_box(self):
        for kind in ERROR_TEST_KINDS:
            with self.subTest(kind=kind):
                test = getattr(m, "velko_%s_is_error" % kind)
                result = test(getattr(didudiz, "velko_" + kind)())
                self.assertIs(type(result), int)
                self.assertEqual(result, 1)
                self.assertEqual(test(getattr(m, "new_velko_" + kind)()), 1)
                with self.assertRaises(ValueError):
                    test(None)

    def test_error_tests_of_full_handles(self):
        env = m.velko_env_new()
        self.assertEqual(m.velko_env_is_error(env), 0)
        self.assertEqual(m.velko_type_is_error(m.velko_boolean_type(env)), 0)
        self.assertEqual(m.velko_expr_is_error(m.velko_expr_make_true(env)), 0)
        m.delete_velko_env(env)


class OptionTest(EnvTestCase):
    def test_setters_by_kind(self):
        env = self.env
        accepted = [
            (m.velko_env_set_boolean_option, "simultaneity", 2),
            (m.velko_env_set_integer_option, "smt-max-horizon", 5),
            (m.velko_env_set_integer_option, "smt-max-horizon", -2**31),
            (m.velko_env_set_float_option, "weight", 0.5),
            (m.velko_env_set_string_option, "algorithm", "anything at all"),
            (m.velko_env_set_string_option, "output", ""),
        ]
        for setter, name, value in accepted:
            with self.subTest(name=name, value=value):
                result = setter(env, name, value)
                self.assertIs(type(result), int)
                self.assertEqual(result, 0)
        refused = [
            (m.velko_env_set_float_option, "smt-max-horizon", 5),
            (m.velko_env_set_boolean_option, "weight", 1),
            (m.velko_env_set_string_option, "transformer", "x"),
            (m.velko_env_set_integer_option, "no-such-option", 1),
        ]
        for setter, name, value in refused:
            with self.subTest(name=name):
                self.assertRaisesText(VelkoError, "InvalidParameterError: Undefined option " + name,
                                      setter, env, name, value)

    def test_setters_on_an_empty_environment(self):
        self.assertRaisesText(VelkoError, DEREF_ERROR, m.velko_env_set_string_option,
                              didudiz.velko_env(), "output", "x")


class WarningAndLoggingTest(EnvTestCase):
    def test_fresh_environment_has_no_warning(self):
        self.assertEqual(m.velko_env_get_warnings_num(self.env), 0)
        for index in (0, 1):
            self.assertIsNone(m.velko_env_get_warning(self.env, index))

    def test_logging_level_is_clamped_and_returns_zero(self):
        for level in (9, -3, 1):
            self.assertEqual(m.velko_set_logging_level(level), 0)


if __name__ == "__main__":
    unittest.main()
