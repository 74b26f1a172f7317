"""Results that are no handles and no texts: out-parameter lists, hashes,
identity tests, integer answers and the ids of partial-order steps."""

import os
import unittest

import _didudiz as m
import didudiz
from didudiz import VelkoError

from support import HERE, EnvTestCase, ProblemFileTestCase, walk

DELIVERY = os.path.join(HERE, "..", "..", "data", "anml", "delivery.anml")

# At least two objects of every kind, for telling objects apart.
SMALL_PROBLEM = """\
type Place;
type Truck;
instance Place home, shop;
instance Truck zed;

constant integer distance(Place from, Place to);
distance(*) := 3;
constant integer speed := 2;

fluent Place at(Truck t);
fluent boolean ready;

action drive(Truck t, Place from, Place to) {
    duration := distance(from, to);
    [start] at(t) == from;
    [end] at(t) := to;
};

action wait() {
    duration := speed;
};

[start] ready := true;
[start] at(zed) := home;
goal [end] at(zed) == shop;
"""

INT64_MAX = 2**63 - 1
INT64_MIN = -2**63


class OutParameterTest(EnvTestCase):
    def assertPlainIntList(self, result, expected):
        # A 0 or 1 would compare equal as a bool too: check the item types.
        self.assertIs(type(result), list)
        self.assertEqual(result, expected)
        self.assertEqual([type(x) for x in result], [int] * len(expected))

    def test_each_entry_gives_a_fresh_list_of_ints(self):
        env = self.env
        ints = m.velko_integer_type_lub(env, -7, 1)
        rationals = m.velko_rational_type_lub(env, -0.75, 1)
        zero = m.velko_expr_make_integer_constant(env, 0)
        no_half = m.velko_expr_make_rational_constant(env, 0, 5)
        cases = [
            (m._velko_type_get_integer_lower_bound, (ints,), [0, -7]),
            (m._velko_type_get_integer_upper_bound, (ints,), [0, 1]),
            (m._velko_type_get_rational_lower_bound, (rationals,), [0, -3, 4]),
            (m._velko_type_get_rational_upper_bound, (rationals,), [0, 1, 1]),
            (m._velko_expr_get_integer_constant, (env, zero), [0, 0]),
            (m._velko_expr_get_rational_constant, (env, no_half), [0, 0, 1]),
        ]
        for fn, args, expected in cases:
            with self.subTest(entry=fn.__name__):
                first = fn(*args)
                self.assertPlainIntList(first, expected)
                second = fn(*args)
                self.assertEqual(second, first)
                self.assertIsNot(second, first)

    def test_outputs_carry_the_whole_signed_64_bit_range(self):
        env = self.env
        from_float = m.velko_expr_make_rational_constant_from_float
        cases = [
            # beyond 32 bits, exact
            (from_float(env, 2.0**40 + 0.5), [0, 2**41 + 1, 2]),
            (from_float(env, -2.0**-40), [0, -1, 2**40]),
            # beyond 64 bits: saturated, sign kept
            (from_float(env, 2.0**-80), [0, 1, INT64_MAX]),
            (from_float(env, -2.0**80), [0, INT64_MIN, 1]),
        ]
        for e, expected in cases:
            with self.subTest(expected=expected):
                self.assertPlainIntList(m._velko_expr_get_rational_constant(env, e), expected)
        wide = m.velko_rational_type_lub(env, -2.0**100, 2.0**70)
        self.assertPlainIntList(m._velko_type_get_rational_lower_bound(wide), [0, INT64_MIN, 1])
        self.assertPlainIntList(m._velko_type_get_rational_upper_bound(wide), [0, INT64_MAX, 1])

    def test_outputs_are_no_python_arguments(self):
        env = self.env
        e = m.velko_expr_make_integer_constant(env, 4)
        cases = [
            (TypeError, m._velko_expr_get_integer_constant, (env,),
             "_velko_expr_get_integer_constant expected 2 arguments, got 1"),
            (TypeError, m._velko_expr_get_integer_constant, (env, e, None),
             "_velko_expr_get_integer_constant expected 2 arguments, got 3"),
            (TypeError, m._velko_expr_get_rational_constant, (env, e, None, None),
             "_velko_expr_get_rational_constant expected 2 arguments, got 4"),
            (TypeError, m._velko_expr_get_integer_constant, (e, e),
             "in method '_velko_expr_get_integer_constant', argument 1 of type 'velko_env'"),
            (ValueError, m._velko_expr_get_rational_constant, (env, None),
             "invalid null reference in method '_velko_expr_get_rational_constant', argument 2 of type 'velko_expr'"),
            (TypeError, m._velko_type_get_integer_upper_bound, (),
             "_didudiz._velko_type_get_integer_upper_bound() takes exactly one argument (0 given)"),
        ]
        for exc, fn, args, text in cases:
            with self.subTest(text=text):
                self.assertRaisesText(exc, text, fn, *args)

    def test_missing_integer_lower_bound(self):
        self.assertRaisesText(VelkoError, "InvalidParameterError: No lower bound exists.",
                              m._velko_type_get_integer_lower_bound, m.velko_integer_type_ub(self.env, 3))


class HashAndEqualityTest(ProblemFileTestCase):
    """Two walks over one problem hand out distinct handle objects of the same
    model objects, which is what hashes and identity tests must see through."""

    PROBLEM = SMALL_PROBLEM

    def setUp(self):
        super().setUp()
        self.problem = m.velko_parse_anml(self.env, self.path)

    def tearDown(self):
        del self.problem
        super().tearDown()

    def objects(self, kind):
        """The problem's objects of one kind, as a fresh list of handles."""
        p, env = self.problem, self.env
        if kind in ("action", "fluent", "constant", "instance"):
            return walk(getattr(m, "_velko_problem_get_%ss" % kind)(p), kind)
        if kind == "expr":
            return walk(m._velko_problem_get_expressions(p), "expr")
        drive = walk(m._velko_problem_get_actions(p), "action")[0]
        params = walk(m._velko_action_get_parameters(drive), "param")
        if kind == "param":
            return params
        # drive(Truck t, Place from, Place to): two distinct types
        return [m.velko_param_get_type(params[0]), m.velko_param_get_type(params[1])]

    def test_every_kind(self):
        for kind in ["expr", "fluent", "constant", "action", "instance", "param", "type"]:
            with self.subTest(kind=kind):
                get_hash = getattr(m, "velko_%s_get_hash" % kind)
                equal = getattr(m, "velko_%s_equality" % kind)
                first, second = self.objects(kind), self.objects(kind)
                self.assertGreaterEqual(len(first), 2)
                self.assertEqual(len(first), len(second))
                hashes = [get_hash(x) for x in first]
                for h in hashes:
                    self.assertIs(type(h), int)
                    self.assertTrue(0 <= h <= 0xFFFFFFFF, h)
                self.assertEqual([get_hash(x) for x in first], hashes)
                self.assertEqual([get_hash(x) for x in second], hashes)
                # Live objects of one heap lie less than 4 GiB apart, so the
                # low 32 bits of their addresses tell them apart.
                self.assertEqual(len(set(hashes)), len(hashes))
                for i, a in enumerate(first):
                    for j, b in enumerate(second):
                        self.assertIsNot(a, b)
                        answer = equal(a, b)
                        self.assertIs(type(answer), int)
                        self.assertEqual(answer, 1 if i == j else 0)

    def test_expression_hash_is_the_low_half_of_the_node_address(self):
        # An expression handle is the node itself: the hash must be its
        # address's low 32 bits, zero-extended, never sign-extended.
        env = self.env
        for e in self.objects("expr") + [m.velko_expr_make_integer_constant(env, n) for n in range(50)]:
            self.assertEqual(m.velko_expr_get_hash(e), int(e.repr) & 0xFFFFFFFF)

    def test_new_handles_of_one_object(self):
        env = self.env
        at = self.objects("fluent")[0]
        zed = self.objects("instance")[-1]
        ref = m._velko_expr_make_fluent_reference(env, at, [m.velko_expr_make_instance_reference(env, zed)], 1)
        a, b = m.velko_expr_get_fluent(env, ref), m.velko_expr_get_fluent(env, ref)
        self.assertIsNot(a, b)
        self.assertNotEqual(int(a.this), int(b.this))
        self.assertEqual(m.velko_fluent_equality(a, b), 1)
        self.assertEqual(m.velko_fluent_equality(a, at), 1)
        self.assertEqual(m.velko_fluent_get_hash(a), m.velko_fluent_get_hash(at))

    def test_parameters_are_never_shared(self):
        t = m.velko_integer_type(self.env)
        x, y = m.velko_parameter_new("x", t), m.velko_parameter_new("x", t)
        self.assertEqual(m.velko_param_equality(x, y), 0)
        self.assertEqual(m.velko_param_equality(x, x), 1)
        self.assertNotEqual(m.velko_param_get_hash(x), m.velko_param_get_hash(y))

    def test_argument_errors(self):
        action = self.objects("action")[0]
        fluent = self.objects("fluent")[0]
        cases = [
            (TypeError, m.velko_fluent_equality, (fluent, action),
             "in method 'velko_fluent_equality', argument 2 of type 'velko_fluent'"),
            (ValueError, m.velko_action_equality, (None, action),
             "invalid null reference in method 'velko_action_equality', argument 1 of type 'velko_action'"),
            (TypeError, m.velko_instance_equality, (action,),
             "velko_instance_equality expected 2 arguments, got 1"),
            (TypeError, m.velko_constant_get_hash, (fluent,),
             "in method 'velko_constant_get_hash', argument 1 of type 'velko_constant'"),
            (ValueError, m.velko_param_get_hash, (None,),
             "invalid null reference in method 'velko_param_get_hash', argument 1 of type 'velko_param'"),
        ]
        for exc, fn, args, text in cases:
            with self.subTest(text=text):
                self.assertRaisesText(exc, text, fn, *args)


class IntegerResultTest(EnvTestCase):
    def test_answers_are_ints_never_bools(self):
        env = self.env
        p = m.velko_parse_anml(env, DELIVERY)
        drive, load, unload = walk(m._velko_problem_get_actions(p), "action")
        t = m.velko_expr_make_true(env)
        plan = m.velko_ttplan_new(env)
        step = m._velko_ttplan_step_new("0", load, [], 0, "2", t)
        pot = m.velko_potplan_new(env)
        pot_step = m._velko_potplan_add_step(pot, "0", unload, [], 0, "2", t)
        cases = [
            ("velko_problem_is_flat", lambda: m.velko_problem_is_flat(p), 1),
            ("velko_action_is_temporally_uncertain", lambda: m.velko_action_is_temporally_uncertain(drive), 0),
            ("velko_expr_get_boolean_constant", lambda: m.velko_expr_get_boolean_constant(env, t), 1),
            ("velko_expr_is_boolean_constant", lambda: m.velko_expr_is_boolean_constant(env, t), 1),
            ("velko_expr_get_arity", lambda: m.velko_expr_get_arity(t), 0),
            ("velko_action_equality", lambda: m.velko_action_equality(drive, drive), 1),
            ("velko_action_equality", lambda: m.velko_action_equality(drive, load), 0),
            ("velko_ttplan_get_size", lambda: m.velko_ttplan_get_size(plan), 0),
            ("velko_ttplan_add_step", lambda: m.velko_ttplan_add_step(plan, step), 0),
            ("velko_ttplan_get_size", lambda: m.velko_ttplan_get_size(plan), 1),
            ("velko_ttplan_step_get_num_parameters", lambda: m.velko_ttplan_step_get_num_parameters(step), 0),
            ("velko_potplan_get_size", lambda: m.velko_potplan_get_size(pot), 1),
            ("velko_potplan_step_get_num_parameters", lambda: m.velko_potplan_step_get_num_parameters(pot_step), 0),
            ("velko_ttplan_is_error", lambda: m.velko_ttplan_is_error(plan), 0),
        ]
        for name, call, expected in cases:
            with self.subTest(entry=name, expected=expected):
                result = call()
                self.assertIs(type(result), int)
                self.assertEqual(result, expected)


class StepIdTest(EnvTestCase):
    def test_ids_count_up_as_ints(self):
        env = self.env
        p = m.velko_parse_anml(env, DELIVERY)
        load = walk(m._velko_problem_get_actions(p), "action")[1]
        t = m.velko_expr_make_true(env)
        pot = m.velko_potplan_new(env)
        steps = [m._velko_potplan_add_step(pot, "0", load, [], 0, "2", t) for _ in range(3)]
        ids = [m.velko_potplan_step_get_id(s) for s in steps]
        self.assertEqual(ids, [1, 2, 3])
        self.assertEqual([type(i) for i in ids], [int] * 3)
        walked = sorted(m.velko_potplan_step_get_id(s) for s in walk(m.velko_potplan_get_steps(pot), "potplan_step"))
        self.assertEqual(walked, [1, 2, 3])

    def test_an_empty_box_gives_minus_one_without_an_error(self):
        self.assertEqual(m.velko_potplan_step_get_id(didudiz.velko_potplan_step()), -1)
        self.assertRaisesText(
            TypeError, "in method 'velko_potplan_step_get_id', argument 1 of type 'velko_potplan_step'",
            m.velko_potplan_step_get_id, didudiz.velko_ttplan_step())


if __name__ == "__main__":
    unittest.main()
