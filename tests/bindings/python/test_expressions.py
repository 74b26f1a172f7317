"""Wrappers of the expression makers, tests and readers."""

import unittest

import _didudiz as m
import didudiz
from didudiz import VelkoError

from support import DEREF_ERROR, EnvTestCase

KIND_TESTS = [
    "or", "and", "not", "imply", "iff", "equals", "lt", "le", "gt", "ge", "times",
    "plus", "div", "minus", "assign", "in_assign", "open_interval",
    "closed_interval", "left_open_interval", "right_open_interval",
    "point_interval", "temporal_expression", "start_anchor", "end_anchor",
    "duration_anchor", "boolean_constant", "rational_constant",
    "integer_constant", "fluent_reference", "constant_reference",
    "parameter_reference", "instance_reference", "contains",
]


class ExpressionTest(EnvTestCase):
    def setUp(self):
        super().setUp()
        env = self.env
        self.t = m.velko_expr_make_true(env)
        self.f = m.velko_expr_make_false(env)
        self.one = m.velko_expr_make_integer_constant(env, 1)
        self.two = m.velko_expr_make_integer_constant(env, 2)

    def tearDown(self):
        del self.t, self.f, self.one, self.two
        super().tearDown()

    def kinds(self, e):
        answers = {k: getattr(m, "velko_expr_is_" + k)(self.env, e) for k in KIND_TESTS}
        self.assertTrue(all(type(v) is int for v in answers.values()))
        return sorted(k for k, v in answers.items() if v == 1)

    def test_makers_give_nodes_of_their_kind(self):
        env, t, f, one, two = self.env, self.t, self.f, self.one, self.two
        point = m.velko_expr_make_point_interval(env, one)
        cases = [
            (m.velko_expr_make_or(env, t, f), ["or"], "(true or false)"),
            (m.velko_expr_make_and(env, t, f), ["and"], "(true and false)"),
            (m.velko_expr_make_not(env, t), ["not"], "(not true)"),
            (m.velko_expr_make_imply(env, t, f), ["imply"], "(true implies false)"),
            (m.velko_expr_make_iff(env, t, f), ["iff"], None),
            (m.velko_expr_make_equals(env, one, two), ["equals"], "(1 == 2)"),
            (m.velko_expr_make_lt(env, one, two), ["lt"], "(1 < 2)"),
            (m.velko_expr_make_le(env, one, two), ["le"], "(1 <= 2)"),
            (m.velko_expr_make_gt(env, one, two), ["gt"], "(1 > 2)"),
            (m.velko_expr_make_ge(env, one, two), ["ge"], "(1 >= 2)"),
            (m.velko_expr_make_times(env, one, two), ["times"], "(1 * 2)"),
            (m.velko_expr_make_plus(env, one, two), ["plus"], "(1 + 2)"),
            (m.velko_expr_make_div(env, one, two), ["div"], "(1 / 2)"),
            (m.velko_expr_make_minus(env, one, two), ["minus"], "(1 - 2)"),
            (m.velko_expr_make_open_interval(env, one, two), ["open_interval"], None),
            (m.velko_expr_make_closed_interval(env, one, two), ["closed_interval"], None),
            (m.velko_expr_make_left_open_interval(env, one, two), ["left_open_interval"], None),
            (m.velko_expr_make_right_open_interval(env, one, two), ["right_open_interval"], None),
            (point, ["closed_interval", "point_interval"], None),
            (m.velko_expr_make_temporal_expression(env, point, t), ["temporal_expression"], None),
            (m.velko_expr_make_contains(env, point), ["contains"], None),
            (m.velko_expr_make_contains_with_label(env, point, "l1"), ["contains"], None),
            (m.velko_expr_make_contains_with_duration(env, point, one), ["contains"], None),
            (m.velko_expr_make_start_anchor(env), ["start_anchor"], None),
            (m.velko_expr_make_end_anchor(env), ["end_anchor"], None),
            (m.velko_expr_make_duration_anchor(env), ["duration_anchor"], None),
            (t, ["boolean_constant"], "true"),
            (one, ["integer_constant"], "1"),
            (m.velko_expr_make_rational_constant(env, 1, 2), ["rational_constant"], None),
            (m.velko_expr_make_rational_constant_from_float(env, 0.25), ["rational_constant"], None),
        ]
        for e, kinds, text in cases:
            with self.subTest(kinds=kinds, text=text):
                self.assertIsInstance(e, didudiz.velko_expr)
                self.assertEqual(m.velko_expr_is_error(e), 0)
                self.assertEqual(self.kinds(e), kinds)
                anml = m.velko_expr_get_anml(e)
                self.assertIs(type(anml), str)
                if text is not None:
                    self.assertEqual(anml, text)

    def test_assignments_and_scoping(self):
        env = self.env
        d = m.velko_expr_make_duration_anchor(env)
        closed = m.velko_expr_make_closed_interval(env, self.one, self.two)
        self.assertEqual(self.kinds(m.velko_expr_make_in_assign(env, d, closed)), ["in_assign"])
        right_open = m.velko_expr_make_right_open_interval(env, self.one, self.two)
        with self.assertRaises(VelkoError) as caught:
            m.velko_expr_make_in_assign(env, d, right_open)
        self.assertTrue(str(caught.exception).startswith(
            "InternalError: Found an :in assign having non-compatible operands: "))
        self.assertEqual(m.velko_expr_is_error(m.velko_expr_make_scoping(env, self.t, self.f)), 0)

    def test_interning_identity_and_hash(self):
        env = self.env
        a = m.velko_expr_make_and(env, self.t, self.f)
        b = m.velko_expr_make_and(env, self.t, self.f)
        c = m.velko_expr_make_and(env, self.f, self.t)
        self.assertIsNot(a, b)
        self.assertEqual(a.repr, b.repr)
        self.assertEqual(m.velko_expr_equality(a, b), 1)
        self.assertEqual(m.velko_expr_equality(a, c), 0)
        h = m.velko_expr_get_hash(a)
        self.assertEqual(h, m.velko_expr_get_hash(b))
        self.assertTrue(0 <= h <= 0xFFFFFFFF)
        half = m.velko_expr_make_rational_constant(env, 2, 4)
        self.assertEqual(m.velko_expr_equality(half, m.velko_expr_make_rational_constant_from_float(env, 0.5)), 1)
        self.assertEqual(m.velko_expr_equality(m.velko_expr_make_rational_constant_from_float(env, 0.1),
                                               m.velko_expr_make_rational_constant(env, 1, 10)), 0)

    def test_children(self):
        env = self.env
        plus = m.velko_expr_make_plus(env, self.one, self.two)
        self.assertEqual(m.velko_expr_get_arity(plus), 2)
        self.assertEqual(m.velko_expr_get_arity(self.one), 0)
        self.assertEqual(m.velko_expr_equality(m.velko_expr_get_child(plus, 0), self.one), 1)
        self.assertEqual(m.velko_expr_equality(m.velko_expr_get_child(plus, 1), self.two), 1)
        self.assertRaisesText(OverflowError, "in method 'velko_expr_get_child', argument 2 of type 'unsigned int'",
                              m.velko_expr_get_child, plus, -1)

    def test_constant_readers(self):
        env = self.env
        self.assertEqual(m.velko_expr_get_boolean_constant(env, self.t), 1)
        self.assertEqual(m.velko_expr_get_boolean_constant(env, self.f), 0)
        self.assertEqual(m._velko_expr_get_integer_constant(env, self.two), [0, 2])
        cases = [
            ((2, -4), [0, -1, 2]),
            ((6, 4), [0, 3, 2]),
            ((3, 1), [0, 3, 1]),
        ]
        for args, expected in cases:
            e = m.velko_expr_make_rational_constant(env, *args)
            self.assertEqual(m._velko_expr_get_rational_constant(env, e), expected)
        big = m.velko_expr_make_integer_constant(env, 2**63 - 1)
        self.assertEqual(m._velko_expr_get_integer_constant(env, big), [0, 2**63 - 1])

    def test_reader_failures(self):
        env, t, one = self.env, self.t, self.one
        cases = [
            (m.velko_expr_get_boolean_constant, (env, one), "InvalidParameterError: A boolean constant was expected"),
            (m._velko_expr_get_integer_constant, (env, m.velko_expr_make_rational_constant(env, 1, 3)),
             "InvalidParameterError: An integer constant was expected"),
            (m._velko_expr_get_rational_constant, (env, one),
             "InvalidParameterError: A rational constant was expected, got 1"),
            (m.velko_expr_get_fluent, (env, t), "InvalidParameterError: A fluent reference was expected"),
            (m.velko_expr_get_constant, (env, t), "InvalidParameterError: A constant reference was expected"),
            (m.velko_expr_get_parameter, (env, t), "InvalidParameterError: A parameter reference was expected"),
            (m.velko_expr_get_instance, (env, t), "InvalidParameterError: An instance reference was expected"),
            (m.velko_expr_is_and, (env, didudiz.velko_expr()), DEREF_ERROR),
            (m.velko_expr_get_arity, (didudiz.velko_expr(),), DEREF_ERROR),
        ]
        for fn, args, text in cases:
            with self.subTest(text=text):
                self.assertRaisesText(VelkoError, text, fn, *args)

    def test_maker_failures(self):
        env = self.env
        cases = [
            (m.velko_expr_make_and, (env, self.t, self.one),
             "TypeCheckingError: Found an and having a non-boolean operand: (true and 1)"),
            (m.velko_expr_make_rational_constant, (env, 3, 0),
             "InvalidParameterError: The rational constant 3/0 has a zero denominator"),
            (m.velko_expr_make_rational_constant_from_float, (env, float("inf")),
             "InvalidParameterError: The rational constant inf is not a finite number"),
            (m.velko_expr_make_rational_constant_from_float, (env, float("nan")),
             "InvalidParameterError: The rational constant nan is not a finite number"),
            (m.velko_expr_make_parameter_reference, (env, didudiz.velko_param()), DEREF_ERROR),
            (m.velko_expr_make_instance_reference, (env, didudiz.velko_instance()), DEREF_ERROR),
            (m.velko_expr_make_not, (env, didudiz.velko_expr()), DEREF_ERROR),
        ]
        for fn, args, text in cases:
            with self.subTest(text=text):
                self.assertRaisesText(VelkoError, text, fn, *args)

    def test_labels_make_distinct_windows(self):
        env = self.env
        point = m.velko_expr_make_point_interval(env, self.one)
        plain = m.velko_expr_make_contains(env, point)
        self.assertEqual(m.velko_expr_equality(plain, m.velko_expr_make_contains_with_label(env, point, "")), 1)
        self.assertEqual(m.velko_expr_equality(plain, m.velko_expr_make_contains_with_label(env, point, "x")), 0)
        self.assertRaisesText(
            TypeError, "in method 'velko_expr_make_contains_with_label', argument 3 of type 'char const *'",
            m.velko_expr_make_contains_with_label, env, point, None)


if __name__ == "__main__":
    unittest.main()
