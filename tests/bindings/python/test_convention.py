"""The wrapper convention: argument counts and conversions with their
messages, the last-error protocol and VelkoError."""

import math
import os
import tempfile
import unittest

import _didudiz as m
import didudiz
from didudiz import VelkoError

from support import DEREF_ERROR, MODULE_DIR, EnvTestCase, run_python


class ArgumentCountTest(EnvTestCase):
    def test_count_messages(self):
        cases = [
            (m.velko_env_set_string_option, (self.env, "output"),
             "velko_env_set_string_option expected 3 arguments, got 2"),
            (m.velko_expr_make_or, (self.env, m.velko_expr_make_true(self.env)),
             "velko_expr_make_or expected 3 arguments, got 2"),
            (m._velko_expr_make_fluent_reference, (self.env,),
             "_velko_expr_make_fluent_reference expected at least 2 arguments, got 1"),
            (m.velko_expr_make_constant_reference, (self.env, None, [], 0, 1),
             "velko_expr_make_constant_reference expected at most 4 arguments, got 5"),
            (m._velko_env_set_vector_string_option, (),
             "_velko_env_set_vector_string_option expected 4 arguments, got 0"),
        ]
        for fn, args, text in cases:
            with self.subTest(text=text):
                self.assertRaisesText(TypeError, text, fn, *args)


class ArgumentConversionTest(EnvTestCase):
    def test_handle_arguments(self):
        self.assertEqual(m.velko_env_is_error(self.env), 0)
        self.assertEqual(m.velko_env_is_error(m.new_velko_env()), 1)
        self.assertRaisesText(
            ValueError, "invalid null reference in method 'velko_env_is_error', argument 1 of type 'velko_env'",
            m.velko_env_is_error, None)
        for wrong in (m.new_velko_problem(), didudiz.velko_problem(), 3, "env", object()):
            with self.subTest(wrong=wrong):
                self.assertRaisesText(TypeError, "in method 'velko_env_is_error', argument 1 of type 'velko_env'",
                                      m.velko_env_is_error, wrong)
        a = m.velko_expr_make_true(self.env)
        self.assertRaisesText(
            ValueError, "invalid null reference in method 'velko_expr_make_or', argument 3 of type 'velko_expr'",
            m.velko_expr_make_or, self.env, a, None)

    def test_numeric_arguments(self):
        env = self.env
        name = "in method '%s', argument %d of type '%s'"
        cases = [
            (OverflowError, m.velko_set_logging_level, (2**31,), ("velko_set_logging_level", 1, "int")),
            (OverflowError, m.velko_set_logging_level, (2**70,), ("velko_set_logging_level", 1, "int")),
            (OverflowError, m.velko_set_logging_level, (-2**31 - 1,), ("velko_set_logging_level", 1, "int")),
            (TypeError, m.velko_set_logging_level, ("3",), ("velko_set_logging_level", 1, "int")),
            (TypeError, m.velko_set_logging_level, (1.0,), ("velko_set_logging_level", 1, "int")),
            (OverflowError, m.velko_env_set_float_option, (env, "weight", 1e39),
             ("velko_env_set_float_option", 3, "float")),
            (OverflowError, m.velko_rational_type_lb, (env, -1e39), ("velko_rational_type_lb", 2, "float")),
            (TypeError, m.velko_rational_type_lub, (env, 0, "1"), ("velko_rational_type_lub", 3, "float")),
            (OverflowError, m.velko_integer_type_lb, (env, 2**31), ("velko_integer_type_lb", 2, "int")),
            (OverflowError, m.velko_env_get_warning, (env, -1), ("velko_env_get_warning", 2, "unsigned int")),
            (OverflowError, m.velko_env_get_warning, (env, 2**32), ("velko_env_get_warning", 2, "unsigned int")),
            (OverflowError, m.velko_expr_make_integer_constant, (env, 2**63),
             ("velko_expr_make_integer_constant", 2, "long")),
            (TypeError, m.velko_expr_make_rational_constant_from_float, (env, 10**400),
             ("velko_expr_make_rational_constant_from_float", 2, "double")),
            (TypeError, m.velko_expr_make_rational_constant_from_float, (env, "0.5"),
             ("velko_expr_make_rational_constant_from_float", 2, "double")),
        ]
        for exc, fn, args, parts in cases:
            with self.subTest(args=parts):
                self.assertRaisesText(exc, name % parts, fn, *args)

    def test_numbers_in_range_pass(self):
        env = self.env
        self.assertIs(type(m.velko_set_logging_level(True)), int)
        self.assertEqual(m.velko_set_logging_level(True), 0)
        self.assertEqual(m.velko_set_logging_level(1), 0)
        self.assertEqual(m.velko_env_set_float_option(env, "weight", 3), 0)
        self.assertEqual(m.velko_env_set_float_option(env, "weight", float("inf")), 0)
        self.assertEqual(m.velko_env_set_float_option(env, "weight", float("nan")), 0)
        e = m.velko_expr_make_integer_constant(env, 2**40)
        self.assertEqual(m._velko_expr_get_integer_constant(env, e), [0, 2**40])
        e = m.velko_expr_make_integer_constant(env, -2**63)
        self.assertEqual(m._velko_expr_get_integer_constant(env, e), [0, -2**63])
        e = m.velko_expr_make_rational_constant_from_float(env, 3)
        self.assertEqual(m._velko_expr_get_rational_constant(env, e), [0, 3, 1])
        t = m.velko_integer_type_lub(env, -2**31, 2**31 - 1)
        self.assertEqual(m._velko_type_get_integer_lower_bound(t), [0, -2**31])
        self.assertEqual(m.velko_env_get_warnings_num(env), 0)

    def test_floats_are_rounded_to_single_precision(self):
        t = m.velko_rational_type_lb(self.env, 0.1)
        # 0.1 reaches the C function as 0.10000000149011612 = 13421773/2**27
        self.assertEqual(m._velko_type_get_rational_lower_bound(t), [0, 13421773, 134217728])
        t = m.velko_rational_type_ub(self.env, 16777217)
        self.assertEqual(m._velko_type_get_rational_upper_bound(t), [0, 16777216, 1])
        # Infinities are passed on: the C function refuses them itself.
        self.assertRaisesText(VelkoError,
                              "InvalidParameterError: The rational type's lower bound inf is not a finite number",
                              m.velko_rational_type_lb, self.env, math.inf)

    def test_text_arguments(self):
        env = self.env
        t = m.velko_user_type_new(env, "rover")
        self.assertEqual(m.velko_type_get_name(t), "rover")
        # A str reaches the C function as UTF-8: a name ANML cannot read is
        # refused, its bytes shown.
        self.assertRaisesText(VelkoError, "InvalidParameterError: The user type name 'r\\xC3\\xB6ver' is refused: "
                              "it holds '\\xC3', and a name holds only letters, digits and '_'",
                              m.velko_user_type_new, env, "r\u00f6ver")
        for wrong in (None, b"bytes", 3, "lone \udcff surrogate"):
            with self.subTest(wrong=wrong):
                self.assertRaisesText(TypeError, "in method 'velko_user_type_new', argument 2 of type 'char const *'",
                                      m.velko_user_type_new, env, wrong)

    def test_bool_subclass_counts_as_int(self):
        self.assertEqual(m.velko_env_set_boolean_option(self.env, "debug", False), 0)
        self.assertEqual(m.velko_env_set_integer_option(self.env, "ftp-diamond", True), 0)


class LastErrorTest(EnvTestCase):
    def test_failure_raises_velko_error_and_success_follows(self):
        self.assertRaisesText(VelkoError, "InvalidParameterError: Undefined option nothing",
                              m.velko_env_set_boolean_option, self.env, "nothing", 1)
        # The old message is cleared before the next call.
        self.assertEqual(m.velko_env_set_boolean_option(self.env, "debug", 1), 0)
        self.assertIsInstance(m.velko_boolean_type(self.env), didudiz.velko_type)

    def test_empty_handle_reaches_the_c_function(self):
        self.assertRaisesText(VelkoError, DEREF_ERROR, m.velko_env_get_warnings_num, m.new_velko_env())
        self.assertRaisesText(VelkoError, DEREF_ERROR, m.velko_boolean_type, didudiz.velko_env())

    def test_error_class_is_looked_up_on_every_error(self):
        original = didudiz.VelkoError

        class Replacement(Exception):
            pass

        didudiz.VelkoError = Replacement
        try:
            with self.assertRaises(Replacement):
                m.velko_env_set_boolean_option(self.env, "nothing", 1)
        finally:
            didudiz.VelkoError = original
        with self.assertRaises(original):
            m.velko_env_set_boolean_option(self.env, "nothing", 1)

    def test_missing_package_or_class_gives_runtime_error(self):
        code = "\n".join([
            "import _didudiz as m",
            "env = m.velko_env_new()",
            "try:",
            "    m.velko_env_set_boolean_option(env, 'nothing', 1)",
            "except RuntimeError as e:",
            "    print(type(e).__name__, e)",
            "m.delete_velko_env(env)",
        ])
        expected = "RuntimeError InvalidParameterError: Undefined option nothing"
        status, out, err = run_python(code, path=(MODULE_DIR,))
        self.assertEqual((status, out.strip()), (0, expected), err)
        with tempfile.TemporaryDirectory() as folder:
            os.mkdir(os.path.join(folder, "didudiz"))
            with open(os.path.join(folder, "didudiz", "__init__.py"), "w") as f:
                f.write("VelkoError = 'not a class'\n")
            status, out, err = run_python(code, path=(MODULE_DIR, folder))
            self.assertEqual((status, out.strip()), (0, expected), err)


class StringListTest(EnvTestCase):
    entry = "_velko_env_set_vector_string_option"

    def test_lists_of_str_are_accepted(self):
        f = getattr(m, self.entry)
        self.assertEqual(f(self.env, "ftp-heuristic", ["hadd", "hmax"], 2), 0)
        self.assertEqual(f(self.env, "ftp-heuristic", [], 0), 0)
        self.assertEqual(f(self.env, "transformer", ["a", "b"], 1), 0)
        self.assertEqual(f(self.env, "transformer", ["a"], -4), 0)
        self.assertRaisesText(VelkoError, "InvalidParameterError: Undefined option weight",
                              f, self.env, "weight", ["a"], 1)

    def test_refused_lists(self):
        f = getattr(m, self.entry)
        cases = [
            (("a", "b"), 2, TypeError, "not a list"),
            ("ab", 2, TypeError, "not a list"),
            (["a", b"b"], 2, TypeError, "list must contain strings"),
            (["a", None], 2, TypeError, "list must contain strings"),
            # More values than given would be read past the array.
            (["a"], 2, ValueError, "in method '%s', argument 4 exceeds the length of argument 3" % self.entry),
            (["a"], "1", TypeError, "in method '%s', argument 4 of type 'int'" % self.entry),
        ]
        for values, count, exc, text in cases:
            with self.subTest(values=values, count=count):
                self.assertRaisesText(exc, text, f, self.env, "ftp-heuristic", values, count)
        with self.assertRaises(UnicodeEncodeError):
            f(self.env, "ftp-heuristic", ["\udcff"], 1)


class HandleSequenceTest(EnvTestCase):
    def setUp(self):
        super().setUp()
        self.a = m.velko_expr_make_true(self.env)
        self.b = m.velko_expr_make_false(self.env)
        self.fluent = didudiz.velko_fluent()  # an empty box: the C call fails on it

    def tearDown(self):
        del self.a, self.b, self.fluent
        super().tearDown()

    def test_valid_sequences_reach_the_c_function(self):
        make = m._velko_expr_make_fluent_reference
        for args in [(), ([],), ([self.a, self.b],), ((self.a,),), ("",), ([self.a, self.b], 0),
                     ([self.a, self.b], 2), ([self.a], 1)]:
            with self.subTest(args=args):
                self.assertRaisesText(VelkoError, DEREF_ERROR, make, self.env, self.fluent, *args)

    def test_refused_sequences(self):
        entry = "velko_expr_make_constant_reference"
        make = getattr(m, entry)
        expected = "Invalid type for argument, velko_expr object expected"
        cases = [
            ({}, None, TypeError, "Sequence object required"),
            ({self.a}, None, TypeError, "Sequence object required"),
            (iter([self.a]), None, TypeError, "Sequence object required"),
            (None, None, TypeError, "Sequence object required"),
            ("ab", None, TypeError, expected),
            ([self.a, 1], None, TypeError, expected),
            ([self.a, None], None, TypeError, expected),
            ([self.a, didudiz.velko_fluent()], None, TypeError, expected),
            ([self.a], -1, OverflowError, "in method '%s', argument 4 of type 'unsigned int'" % entry),
            ([self.a], 2, ValueError, "in method '%s', argument 4 exceeds the length of argument 3" % entry),
        ]
        for seq, count, exc, text in cases:
            with self.subTest(seq=seq, count=count):
                args = (seq,) if count is None else (seq, count)
                self.assertRaisesText(exc, text, make, self.env, didudiz.velko_constant(), *args)

    def test_leftmost_error_wins(self):
        self.assertRaisesText(
            TypeError, "in method '_velko_expr_make_fluent_reference', argument 2 of type 'velko_fluent'",
            m._velko_expr_make_fluent_reference, self.env, self.a, [1], -1)


if __name__ == "__main__":
    unittest.main()
