"""Handle sequences and string lists with their counts: the forms the
wrappers take, their refusals with the texts, and which elements reach the
C functions."""

import types
import unittest

import _didudiz as m
import didudiz
from didudiz import VelkoError

from support import DEREF_ERROR, EnvTestCase, walk


def make_parts(env):
    """A few model objects of every element kind, made through the plain
    wrappers."""
    x = types.SimpleNamespace()
    x.boolean = m.velko_boolean_type(env)
    x.robot = m.velko_user_type_new(env, "robot")
    x.p1 = m.velko_parameter_new("p1", x.robot)
    x.p2 = m.velko_parameter_new("p2", x.robot)
    x.r1 = m.velko_instance_new(env, "r1", x.robot)
    x.r2 = m.velko_instance_new(env, "r2", x.robot)
    x.a1 = m.velko_expr_make_instance_reference(env, x.r1)
    x.a2 = m.velko_expr_make_instance_reference(env, x.r2)
    x.true = m.velko_expr_make_true(env)
    x.false = m.velko_expr_make_false(env)
    x.go = m._velko_action_new(env, "go", [], 0, [x.p1], 1, [], 0, [], 0)
    x.wait = m._velko_action_new(env, "wait", [], 0, [], 0, [], 0, [], 0)
    x.ready = m._velko_fluent_new(env, "ready", x.boolean, [], 0, [x.p1], 1)
    x.flag = m._velko_fluent_new(env, "flag", x.boolean, [], 0, [], 0)
    x.value = m.velko_function_value_new_default_value(x.true)
    x.const = m._velko_constant_new(env, "c", x.boolean, [], 0, [x.p1], 1, x.value)
    x.const0 = m._velko_constant_new(env, "c0", x.boolean, [], 0, [], 0, x.value)
    return x


def parameter_names(params):
    return [m.velko_param_get_name(p) for p in walk(params, "param")]


def action_names(problem):
    return [m.velko_action_get_name(a) for a in walk(m._velko_problem_get_actions(problem), "action")]


def empty_problem_args(env):
    return [env, [], 0, [], 0, [], 0, [], 0, [], 0, [], 0]


class Recording:
    """A sequence of the caller's own type that notes every item fetched."""

    def __init__(self, items):
        self.items = list(items)
        self.fetched = []

    def __len__(self):
        return len(self.items)

    def __getitem__(self, i):
        if not 0 <= i < len(self.items):
            raise IndexError(i)
        self.fetched.append(i)
        return self.items[i]


class StrList(list):
    pass


class Text(str):
    pass


class AcceptedFormsTest(EnvTestCase):
    def test_handle_sequences_of_every_form_reach_the_c_function(self):
        x = make_parts(self.env)
        cases = [
            ([x.p1, x.p2], 2, ["p1", "p2"]),
            ((x.p2, x.p1), 2, ["p2", "p1"]),
            (Recording([x.p1, x.p2]), 2, ["p1", "p2"]),
            ([], 0, []),
            ((), 0, []),
            ("", 0, []),
            (b"", 0, []),
            (range(0), 0, []),
        ]
        for params, count, names in cases:
            with self.subTest(params=type(params).__name__, names=names):
                fluent = m._velko_fluent_new(self.env, "f", x.boolean, [], 0, params, count)
                arity = m.velko_fluent_get_arity(fluent)
                self.assertIs(type(arity), int)
                self.assertEqual(arity, len(names))
                self.assertEqual(parameter_names(m._velko_fluent_get_parameters(fluent)), names)

    def test_each_item_is_fetched_once_in_index_order(self):
        x = make_parts(self.env)
        instances = Recording([x.r2, x.r1])
        args = empty_problem_args(self.env)
        args[7:11] = [instances, 2, [x.robot], 1]
        problem = m._velko_problem_new(*args)
        self.assertEqual(instances.fetched, [0, 1])
        self.assertIn("instance robot r1;\ninstance robot r2;", m.velko_problem_get_anml(problem))

    def test_string_lists_and_their_subclasses(self):
        x = make_parts(self.env)
        plain = m._velko_fluent_new(self.env, "g", x.boolean, ["a", "b"], 2, [], 0)
        derived = m._velko_fluent_new(self.env, "g", x.boolean, StrList([Text("a"), "b"]), 2, [], 0)
        other = m._velko_fluent_new(self.env, "g", x.boolean, ["a", "c"], 2, [], 0)
        # The scope path is part of a fluent's identity.
        self.assertEqual(m.velko_fluent_equality(plain, derived), 1)
        self.assertEqual(m.velko_fluent_equality(plain, other), 0)
        unscoped = m._velko_fluent_new(self.env, "g", x.boolean, [], 0, [], 0)
        self.assertEqual(m.velko_fluent_equality(plain, unscoped), 0)
        action = m._velko_action_new(self.env, "act", StrList(["a"]), 1, [], 0, [], 0, [], 0)
        self.assertEqual(m.velko_action_get_name(action), "act")
        self.assertEqual(m._velko_env_set_vector_string_option(self.env, "transformer", StrList([Text("x")]), 1), 0)


class RefusedSequencesTest(EnvTestCase):
    def test_objects_that_are_no_sequence(self):
        x = make_parts(self.env)
        calls = [
            lambda seq: m._velko_problem_new(self.env, seq, 0, [], 0, [], 0, [], 0, [], 0, [], 0),
            lambda seq: m._velko_fluent_new(self.env, "f", x.boolean, [], 0, seq, 0),
            lambda seq: m._velko_action_new(self.env, "a", [], 0, [], 0, [], 0, seq, 0),
            lambda seq: m._velko_constant_field_new(self.env, "c", x.boolean, [], 0, [], 0, seq, None, 0),
            lambda seq: m.velko_function_value_get_assignment(x.value, seq, 0),
            lambda seq: m._velko_ttplan_step_new("0", x.go, seq, 0, "1", x.true),
        ]
        refused = [{}, {x.p1: 1}, {x.p1}, iter([x.p1]), (p for p in [x.p1]), None, 0, x.p1, object()]
        for i, call in enumerate(calls):
            for seq in refused:
                with self.subTest(call=i, seq=type(seq).__name__):
                    self.assertRaisesText(TypeError, "Sequence object required", call, seq)

    def test_wrong_items_name_the_expected_kind(self):
        x = make_parts(self.env)
        env = self.env

        def problem(position, seq):
            args = empty_problem_args(env)
            args[position] = seq
            return lambda: m._velko_problem_new(*args)

        cases = [
            ("velko_action", problem(1, [x.go, x.flag])),
            ("velko_action", problem(1, "go")),
            ("velko_fluent", problem(3, [x.go])),
            ("velko_constant", problem(5, [x.const, None])),
            ("velko_instance", problem(7, [x.a1])),
            ("velko_type", problem(9, [x.robot, x.p1])),
            ("velko_expr", problem(11, [x.true, 1])),
            ("velko_param", lambda: m._velko_fluent_new(env, "f", x.boolean, [], 0, [x.robot], 0)),
            ("velko_param", lambda: m._velko_action_new(env, "a", [], 0, (x.p1, "p2"), 0, [], 0, [], 0)),
            ("velko_expr", lambda: m._velko_action_new(env, "a", [], 0, [], 0, [x.go], 0, [], 0)),
            ("velko_simulated_effect", lambda: m._velko_action_new(env, "a", [], 0, [], 0, [], 0, [x.true], 0)),
            ("velko_instance", lambda: m._velko_constant_field_new(env, "c", x.boolean, [], 0, [], 0, [x.value],
                                                                  x.value, 0)),
            ("velko_expr", lambda: m._velko_function_value_add_assignment(x.value, [x.r1], 1, x.true)),
            ("velko_expr", lambda: m.velko_function_value_get_assignment(x.value, [x.a1, x.ready], 2)),
            ("velko_expr", lambda: m._velko_ttplan_step_new("0", x.go, [x.r1], 1, "1", x.true)),
            ("velko_expr", lambda: m._velko_potplan_add_step(m.velko_potplan_new(env), "0", x.go, "x", 1, "1", x.true)),
            ("velko_expr", lambda: m._velko_expr_make_fluent_reference(env, x.ready, [x.r1])),
        ]
        for kind, call in cases:
            with self.subTest(kind=kind):
                self.assertRaisesText(TypeError, "Invalid type for argument, %s object expected" % kind, call)

    def test_refused_string_lists(self):
        x = make_parts(self.env)
        calls = [
            lambda names: m._velko_fluent_new(self.env, "f", x.boolean, names, 0, [], 0),
            lambda names: m._velko_constant_new(self.env, "c", x.boolean, names, 0, [], 0, x.value),
            lambda names: m._velko_action_new(self.env, "a", names, 0, [], 0, [], 0, [], 0),
        ]
        cases = [
            (("a",), "not a list"),
            ("a", "not a list"),
            (None, "not a list"),
            ({"a": 1}, "not a list"),
            ([b"a"], "list must contain strings"),
            (["a", 1], "list must contain strings"),
            (["a", None], "list must contain strings"),
        ]
        for i, call in enumerate(calls):
            for names, text in cases:
                with self.subTest(call=i, names=names):
                    self.assertRaisesText(TypeError, text, call, names)

    def test_count_conversions(self):
        x = make_parts(self.env)
        message = "in method '%s', argument %d of type '%s'"
        cases = [
            (TypeError, "_velko_fluent_new", 5, "int", (self.env, "f", x.boolean, ["a"], "1", [], 0)),
            (TypeError, "_velko_fluent_new", 7, "int", (self.env, "f", x.boolean, [], 0, [x.p1], 1.0)),
            (OverflowError, "_velko_fluent_new", 7, "int", (self.env, "f", x.boolean, [], 0, [], 2**31)),
            (OverflowError, "_velko_fluent_new", 7, "int", (self.env, "f", x.boolean, [], 0, [], -2**31 - 1)),
            (TypeError, "_velko_ttplan_step_new", 4, "unsigned int", ("0", x.go, [x.a1], None, "1", x.true)),
            (OverflowError, "_velko_ttplan_step_new", 4, "unsigned int", ("0", x.go, [x.a1], 2**32, "1", x.true)),
        ]
        for exc, entry, argno, type_text, args in cases:
            with self.subTest(entry=entry, args=args):
                self.assertRaisesText(exc, message % (entry, argno, type_text), getattr(m, entry), *args)


class CountTest(EnvTestCase):
    def test_count_below_the_length_passes_only_the_first_elements(self):
        env = self.env
        x = make_parts(env)
        fluent = m._velko_fluent_new(env, "f", x.boolean, [], 0, [x.p1, x.p2], 1)
        self.assertEqual(parameter_names(m._velko_fluent_get_parameters(fluent)), ["p1"])
        # Only the first scope name reaches the maker.
        cut = m._velko_fluent_new(env, "g", x.boolean, ["a", "b"], 1, [], 0)
        self.assertEqual(m.velko_fluent_equality(cut, m._velko_fluent_new(env, "g", x.boolean, ["a"], 1, [], 0)), 1)
        self.assertEqual(m.velko_fluent_equality(cut, m._velko_fluent_new(env, "g", x.boolean, ["a", "b"], 2, [], 0)),
                         0)
        args = empty_problem_args(env)
        args[1:3] = [[x.wait, x.go], 1]
        self.assertEqual(action_names(m._velko_problem_new(*args)), ["wait"])
        action = m._velko_action_new(env, "a", [], 0, [], 0, [x.true, x.false], 1, [], 0)
        expressions = [m.velko_expr_get_anml(e) for e in walk(m._velko_action_get_expressions(action), "expr")]
        # The one statement, given without a time, held at the start.
        self.assertEqual(expressions, ["[start] true"])
        step = m._velko_ttplan_step_new("0", x.go, [x.a1, x.a2], 1, "1", x.true)
        self.assertEqual(m.velko_ttplan_step_get_num_parameters(step), 1)
        self.assertEqual(m.velko_expr_equality(m.velko_ttplan_step_get_parameter(step, 0), x.a1), 1)
        table = m.velko_function_value_new()
        self.assertEqual(m._velko_function_value_add_assignment(table, [x.a1, x.a2], 1, x.false), 0)
        found = m.velko_function_value_get_assignment(table, [x.a1, x.a2], 1)
        self.assertEqual(m.velko_expr_equality(found, x.false), 1)
        self.assertEqual(m.velko_expr_is_error(m.velko_function_value_get_assignment(table, [], 0)), 1)

    def test_items_past_the_count_are_still_checked(self):
        x = make_parts(self.env)
        cases = [
            ("Invalid type for argument, velko_param object expected",
             m._velko_fluent_new, (self.env, "f", x.boolean, [], 0, [x.p1, 5], 1)),
            ("Invalid type for argument, velko_action object expected",
             m._velko_problem_new, (self.env, [x.go, x.flag], 0, [], 0, [], 0, [], 0, [], 0, [], 0)),
            ("list must contain strings", m._velko_fluent_new, (self.env, "f", x.boolean, ["a", 1], 1, [], 0)),
            ("Invalid type for argument, velko_expr object expected",
             m._velko_ttplan_step_new, ("0", x.go, [x.a1, None], 1, "1", x.true)),
        ]
        for text, fn, args in cases:
            with self.subTest(text=text):
                self.assertRaisesText(TypeError, text, fn, *args)

    def test_negative_int_counts_give_empty_arrays(self):
        env = self.env
        x = make_parts(env)
        empty = m.velko_problem_get_anml(m._velko_problem_new(*empty_problem_args(env)))
        problem = m._velko_problem_new(env, [x.go], -1, [x.flag], -1, [x.const0], -5, [x.r1], -1, [x.robot], -1,
                                       [x.true], -2**31)
        self.assertEqual(m.velko_problem_get_anml(problem), empty)
        self.assertEqual(m.velko_problem_is_flat(problem), 1)
        fluent = m._velko_fluent_new(env, "f", x.boolean, ["a"], -1, [x.p1], -1)
        self.assertEqual(m.velko_fluent_get_arity(fluent), 0)
        self.assertEqual(m.velko_fluent_equality(fluent, m._velko_fluent_new(env, "f", x.boolean, [], 0, [], 0)), 1)
        self.assertEqual(m._velko_env_set_vector_string_option(env, "ftp-heuristic", ["hadd"], -1), 0)

    def test_negative_unsigned_counts_overflow(self):
        env = self.env
        x = make_parts(env)
        plan = m.velko_potplan_new(env)
        cases = [
            ("_velko_ttplan_step_new", 4, ("0", x.go, [x.a1], -1, "1", x.true)),
            ("_velko_ttplan_step_new_object_action", 4, ("0", x.go, [x.a1], -1, "1", x.true, x.r1)),
            ("_velko_potplan_add_step", 5, (plan, "0", x.go, [x.a1], -1, "1", x.true)),
            ("_velko_potplan_add_step_object_action", 5, (plan, "0", x.go, [x.a1], -1, "1", x.true, x.r1)),
            ("_velko_expr_make_fluent_reference", 4, (env, x.ready, [x.a1], -1)),
            ("velko_expr_make_constant_reference", 4, (env, x.const, [], -1)),
        ]
        for entry, argno, args in cases:
            with self.subTest(entry=entry):
                self.assertRaisesText(OverflowError, "in method '%s', argument %d of type 'unsigned int'"
                                      % (entry, argno), getattr(m, entry), *args)
        self.assertEqual(m.velko_potplan_get_size(plan), 0)

    def test_count_above_the_length_is_refused_before_the_call(self):
        env = self.env
        x = make_parts(env)
        plan = m.velko_potplan_new(env)
        noop = m._velko_action_new(env, "noop", [], 0, [], 0, [], 0, [], 0)

        def problem(array_no, seq, count):
            args = empty_problem_args(env)
            args[array_no - 1:array_no + 1] = [seq, count]
            return tuple(args)

        cases = [
            ("_velko_problem_new", 3, 2, problem(2, [], 1)),
            ("_velko_problem_new", 5, 4, problem(4, [x.flag], 2)),
            ("_velko_problem_new", 13, 12, problem(12, (x.true,), 2**31 - 1)),
            ("_velko_fluent_new", 5, 4, (env, "f", x.boolean, ["a"], 2, [], 0)),
            ("_velko_fluent_new", 7, 6, (env, "f", x.boolean, [], 0, "", 1)),
            ("_velko_constant_new", 7, 6, (env, "c", x.boolean, [], 0, [x.p1], 2, x.value)),
            ("_velko_action_new", 4, 3, (env, "a", [], 1, [], 0, [], 0, [], 0)),
            ("_velko_action_new", 8, 7, (env, "a", [], 0, [], 0, [x.true], 2, [], 0)),
            ("_velko_action_new", 10, 9, (env, "a", [], 0, [], 0, [], 0, [], 1)),
            ("_velko_env_set_vector_string_option", 4, 3, (env, "transformer", [], 1)),
            ("_velko_function_value_add_assignment", 3, 2, (x.value, [x.a1], 2, x.true)),
            ("velko_function_value_get_assignment", 3, 2, (x.value, [], 1)),
            ("_velko_ttplan_step_new", 4, 3, ("0", x.go, [x.a1], 2, "1", x.true)),
            # Counts that fit an unsigned int but not an int are compared too.
            ("_velko_ttplan_step_new", 4, 3, ("0", x.go, [x.a1], 2**31, "1", x.true)),
            ("_velko_ttplan_step_new_object_action", 4, 3, ("0", x.go, [], 2**32 - 1, "1", x.true, x.r1)),
            ("_velko_potplan_add_step", 5, 4, (plan, "0", noop, [], 1, "1", x.true)),
            ("_velko_expr_make_fluent_reference", 4, 3, (env, x.ready, [x.a1], 2)),
            ("velko_expr_make_constant_reference", 4, 3, (env, x.const, [], 1)),
            ("_velko_simulated_effect_new", 3, 2, (x.true, [], 1, None, None)),
        ]
        for entry, count_no, array_no, args in cases:
            with self.subTest(entry=entry, count=count_no):
                self.assertRaisesText(ValueError, "in method '%s', argument %d exceeds the length of argument %d"
                                      % (entry, count_no, array_no), getattr(m, entry), *args)
        # The call that would have added a step never ran.
        self.assertEqual(m.velko_potplan_get_size(plan), 0)
        step = m._velko_potplan_add_step(plan, "0", noop, [], 0, "1", x.true)
        self.assertIsInstance(step, didudiz.velko_potplan_step)
        self.assertEqual(m.velko_potplan_get_size(plan), 1)

    def test_leftmost_bad_argument_wins(self):
        env = self.env
        x = make_parts(env)
        cases = [
            # a bad action item before a bad fluent count
            (TypeError, "Invalid type for argument, velko_action object expected",
             m._velko_problem_new, (env, [x.flag], 1, [], "x", [], 0, [], 0, [], 0, [], 0)),
            # a count above its length before a bad item further right
            (ValueError, "in method '_velko_problem_new', argument 3 exceeds the length of argument 2",
             m._velko_problem_new, (env, [], 1, [x.go], 1, [], 0, [], 0, [], 0, [], 0)),
            (TypeError, "in method '_velko_fluent_new', argument 1 of type 'velko_env'",
             m._velko_fluent_new, (x.robot, "f", x.boolean, ("a",), 0, [1], 3)),
            (TypeError, "not a list",
             m._velko_fluent_new, (env, "f", x.boolean, ("a",), 0, [1], 3)),
            (TypeError, "Invalid type for argument, velko_param object expected",
             m._velko_fluent_new, (env, "f", x.boolean, ["a"], 1, [1], 3)),
            (ValueError, "in method '_velko_action_new', argument 6 exceeds the length of argument 5",
             m._velko_action_new, (env, "a", ["s"], 1, [x.p1], 2, {}, 0, None, 0)),
            (TypeError, "Invalid type for argument, velko_instance object expected",
             m._velko_constant_field_new, (env, "c", x.boolean, [], 0, [], 0, [x.p1], [x.value], 1)),
            (TypeError, "in method '_velko_constant_field_new', argument 9 of type 'velko_function_value []'",
             m._velko_constant_field_new, (env, "c", x.boolean, [], 0, [], 0, [x.r1], [x.value], "x")),
            (TypeError, "in method '_velko_ttplan_step_new', argument 2 of type 'velko_action'",
             m._velko_ttplan_step_new, ("0", x.flag, [x.a1], -1, None, x.true)),
            (OverflowError, "in method '_velko_ttplan_step_new', argument 4 of type 'unsigned int'",
             m._velko_ttplan_step_new, ("0", x.go, [x.a1], -1, None, x.true)),
        ]
        for exc, text, fn, args in cases:
            with self.subTest(text=text):
                self.assertRaisesText(exc, text, fn, *args)


class ConstantFieldTest(EnvTestCase):
    entry = "_velko_constant_field_new"

    def field(self, x, name, objects, values, count, path=("robot",)):
        return m._velko_constant_field_new(self.env, name, x.boolean, list(path), len(path), [], 0, objects, values,
                                           count)

    def problem_text(self, x, *constants, in_type=True):
        # A field is declared in its objects' type; one without values may
        # stand at the top, which has no path.
        if in_type:
            for constant in constants:
                self.assertEqual(m.velko_user_type_add_constant(x.robot, constant), 0)
        args = empty_problem_args(self.env)
        if not in_type:
            args[5:7] = [list(constants), len(constants)]
        args[7:9] = [[x.r1, x.r2], 2]
        args[9:11] = [[x.robot], 1]
        return m.velko_problem_get_anml(m._velko_problem_new(*args))

    def test_one_object_with_its_value(self):
        x = make_parts(self.env)
        text = self.problem_text(x, self.field(x, "lit", [x.r1], x.value, 1),
                                 self.field(x, "first", [x.r2, x.r1], x.value, 1))
        values = sorted(line for line in text.splitlines() if ":=" in line)
        # Only the pairs within the count reach the C function.
        self.assertEqual(values, ["r1.lit := true;", "r2.first := true;"])
        # A count of 0 or below gives the constant no value, which no ANML
        # text can declare.
        for name, objects, values, count in (("bare", [x.r1], x.value, 0), ("none", [], None, 0),
                                             ("negative", [x.r1], None, -1)):
            with self.subTest(name=name):
                self.assertRaisesText(VelkoError, "InvalidParameterError: The constant '%s' has no value to print: "
                                      "the ANML reader refuses a constant declared without one" % name,
                                      lambda: self.problem_text(x, self.field(x, name, objects, values, count, ()),
                                                                in_type=False))

    def test_argument_9_is_a_single_function_value(self):
        x = make_parts(self.env)
        message = "in method '%s', argument 9 of type 'velko_function_value []'" % self.entry
        for wrong in ([x.value], (x.value,), [], x.r1, m.new_velko_instance(), 1, "v"):
            with self.subTest(wrong=wrong):
                self.assertRaisesText(TypeError, message, self.field, x, "c", [x.r1], wrong, 1)
        # An empty box is passed on and fails in the C function.
        self.assertRaisesText(VelkoError, DEREF_ERROR, self.field, x, "c", [x.r1], didudiz.velko_function_value(), 1)

    def test_count_above_the_objects_or_the_values(self):
        x = make_parts(self.env)
        text = "in method '%s', argument 10 exceeds the length of argument %d"
        cases = [
            ([], x.value, 1, 8),
            ([x.r1, x.r2], x.value, 2, 9),
            ([x.r1], None, 1, 9),
            ([], None, 1, 8),
        ]
        for objects, values, count, array_no in cases:
            with self.subTest(objects=len(objects), values=values, count=count):
                self.assertRaisesText(ValueError, text % (self.entry, array_no), self.field, x, "c", objects, values,
                                      count)


class ReferenceMakerTest(EnvTestCase):
    def test_two_three_and_four_arguments(self):
        env = self.env
        x = make_parts(env)
        makers = [
            ("_velko_expr_make_fluent_reference", x.ready, x.flag, "fluent"),
            ("velko_expr_make_constant_reference", x.const, x.const0, "constant"),
        ]
        for entry, unary, nullary, kind in makers:
            with self.subTest(entry=entry):
                make = getattr(m, entry)
                bare = make(env, nullary)
                self.assertEqual(m.velko_expr_get_arity(bare), 0)
                # With the count left out none of the arguments reaches the
                # maker, but they are still checked.
                self.assertEqual(m.velko_expr_equality(make(env, nullary, [x.a1, x.a2]), bare), 1)
                self.assertEqual(m.velko_expr_equality(make(env, nullary, [x.a1, x.a2], 0), bare), 1)
                self.assertRaisesText(TypeError, "Invalid type for argument, velko_expr object expected",
                                      make, env, nullary, [x.r1])
                self.assertRaisesText(TypeError, "Sequence object required", make, env, nullary, None)
                self.assertRaisesText(
                    VelkoError, "TypeCheckingError: Found a %s reference having wrong number of parameters" % kind,
                    make, env, unary, [x.a1])
                ref = make(env, unary, [x.a1, x.a2], 1)
                self.assertEqual(m.velko_expr_get_arity(ref), 1)
                self.assertEqual(m.velko_expr_equality(m.velko_expr_get_child(ref, 0), x.a1), 1)
                self.assertRaisesText(TypeError, "in method '%s', argument 4 of type 'unsigned int'" % entry,
                                      make, env, unary, [x.a1], "1")
                self.assertRaisesText(TypeError, "%s expected at most 4 arguments, got 5" % entry,
                                      make, env, unary, [x.a1], 1, 1)


if __name__ == "__main__":
    unittest.main()
