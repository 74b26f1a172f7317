"""Wrappers of the type functions, their bound read-outs as lists, hashes and
equality."""

import unittest

import _didudiz as m
import didudiz
from didudiz import VelkoError

from support import DEREF_ERROR, EnvTestCase

PREDICATES = ["is_boolean", "is_integer", "is_rational", "is_user",
              "is_finite_domain", "has_lower_bound", "has_upper_bound"]


class TypeTest(EnvTestCase):
    def test_makers_names_and_predicates(self):
        env = self.env
        # maker, arguments, name, then the seven predicates in PREDICATES order
        cases = [
            (m.velko_boolean_type, (), "boolean", (1, 0, 0, 0, 1, 0, 0)),
            (m.velko_integer_type, (), "integer", (0, 1, 0, 0, 0, 0, 0)),
            (m.velko_integer_type_lb, (3,), "integer [3, infinity]", (0, 1, 0, 0, 0, 1, 0)),
            (m.velko_integer_type_ub, (0,), "integer [-infinity, 0]", (0, 1, 0, 0, 0, 0, 1)),
            (m.velko_integer_type_lub, (0, 10), "integer [0, 10]", (0, 1, 0, 0, 1, 1, 1)),
            (m.velko_integer_type_lub, (5, 1), "integer [5, 1]", (0, 1, 0, 0, 1, 1, 1)),
            (m.velko_rational_type, (), "float", (0, 0, 1, 0, 0, 0, 0)),
            (m.velko_rational_type_lub, (0.5, 2.0), "float [1/2, 2]", (0, 0, 1, 0, 0, 1, 1)),
            (m.velko_rational_type_lub, (2, 2), "float [2, 2]", (0, 0, 1, 0, 1, 1, 1)),
            (m.velko_user_type_new, ("robot",), "robot", (0, 0, 0, 1, 1, 0, 0)),
        ]
        for maker, args, name, answers in cases:
            with self.subTest(name=name):
                t = maker(env, *args)
                self.assertIsInstance(t, didudiz.velko_type)
                self.assertEqual(m.velko_type_get_name(t), name)
                got = tuple(getattr(m, "velko_type_" + p)(t) for p in PREDICATES)
                self.assertEqual(got, answers)
                self.assertTrue(all(type(x) is int for x in got))

    def test_bounds_are_lists_with_the_status_first(self):
        env = self.env
        self.assertEqual(m._velko_type_get_integer_lower_bound(m.velko_integer_type_lb(env, -5)), [0, -5])
        t = m.velko_integer_type_lub(env, 0, 10)
        self.assertEqual(m._velko_type_get_integer_upper_bound(t), [0, 10])
        t = m.velko_rational_type_ub(env, 3.5)
        self.assertEqual(m._velko_type_get_rational_upper_bound(t), [0, 7, 2])
        self.assertEqual(m._velko_type_get_rational_lower_bound(m.velko_rational_type_lub(env, 0.5, 2.0)),
                         [0, 1, 2])

    def test_bound_failures(self):
        env = self.env
        cases = [
            (m._velko_type_get_integer_lower_bound, m.velko_rational_type(env),
             "InvalidParameterError: The given type is not an integer!"),
            (m._velko_type_get_rational_lower_bound, m.velko_integer_type(env),
             "InvalidParameterError: The given type is not an rational!"),
            (m._velko_type_get_integer_upper_bound, m.velko_integer_type_lb(env, 3),
             "InvalidParameterError: No upper bound exists."),
            (m._velko_type_get_rational_lower_bound, m.velko_rational_type_ub(env, 1),
             "InvalidParameterError: No lower bound exists."),
            (m._velko_type_get_integer_lower_bound, didudiz.velko_type(), DEREF_ERROR),
        ]
        for getter, t, text in cases:
            with self.subTest(text=text):
                self.assertRaisesText(VelkoError, text, getter, t)
        self.assertRaisesText(TypeError, "_didudiz._velko_type_get_integer_lower_bound() takes exactly one argument (2 given)",
                              m._velko_type_get_integer_lower_bound, m.velko_integer_type(env), 1)
        self.assertRaisesText(
            TypeError, "in method '_velko_type_get_rational_upper_bound', argument 1 of type 'velko_type'",
            m._velko_type_get_rational_upper_bound, env)

    def test_equal_types_share_identity_and_hash(self):
        env = self.env
        pairs = [
            (m.velko_boolean_type(env), m.velko_boolean_type(env)),
            (m.velko_integer_type_lub(env, 1, 4), m.velko_integer_type_lub(env, 1, 4)),
            (m.velko_user_type_new(env, "box"), m.velko_user_type_new(env, "box")),
        ]
        for a, b in pairs:
            self.assertIsNot(a, b)
            self.assertEqual(m.velko_type_equality(a, b), 1)
            h = m.velko_type_get_hash(a)
            self.assertEqual(h, m.velko_type_get_hash(b))
            self.assertTrue(0 <= h <= 0xFFFFFFFF)
        self.assertEqual(m.velko_type_equality(m.velko_integer_type_lb(env, 1), m.velko_integer_type_lub(env, 1, 1)),
                         0)

    def test_user_type_scope_and_bases(self):
        env = self.env
        outer = m.velko_user_type_new(env, "vehicle")
        inner = m.velko_user_type_new(env, "wheel")
        self.assertEqual(m.velko_user_type_add_user_type(outer, inner), 0)
        self.assertRaisesText(VelkoError, "RedefinitionError: Name 'wheel' already defined in this scope",
                              m.velko_user_type_add_user_type, outer, inner)
        base = m.velko_user_type_new(env, "thing")
        self.assertEqual(m.velko_user_type_add_base_type(outer, base), 0)
        self.assertEqual(m.velko_user_type_add_base_type(outer, base), 0)
        # A base is named by its name alone in the ANML text: only a user
        # type's reads back there.
        for builtin in (m.velko_boolean_type(env), m.velko_integer_type_lub(env, 0, 3), m.velko_rational_type(env)):
            name = m.velko_type_get_name(builtin)
            with self.subTest(base=name):
                self.assertRaisesText(VelkoError, "InvalidParameterError: The type 'vehicle' cannot derive from the "
                                      "type '%s': a user type's base must be a user type" % name,
                                      m.velko_user_type_add_base_type, outer, builtin)
        for adder, empty in [(m.velko_user_type_add_action, didudiz.velko_action()),
                             (m.velko_user_type_add_fluent, didudiz.velko_fluent()),
                             (m.velko_user_type_add_constant, didudiz.velko_constant())]:
            self.assertRaisesText(VelkoError, DEREF_ERROR, adder, outer, empty)
        self.assertRaisesText(
            TypeError, "in method 'velko_user_type_add_fluent', argument 2 of type 'velko_fluent'",
            m.velko_user_type_add_fluent, outer, inner)


if __name__ == "__main__":
    unittest.main()
