"""Wrappers of the model-building functions: warnings, problem files,
compilers, problems built from parts, types, model objects and function
values."""

import gc
import os
import tempfile
import unittest

import _didudiz as m
import didudiz
from didudiz import VelkoError

from support import DEREF_ERROR, HERE, EnvTestCase, walk

DATA = os.path.normpath(os.path.join(HERE, "..", "..", "data"))
ROVERS = os.path.normpath(os.path.join(HERE, "..", "..", "..", "examples", "problems", "rovers.anml"))

# Grounding the move action over two places gives four ground actions; the
# two that start and end in one place assign at(l) twice at the end and are
# dropped when pruning is on.
MOVES = """\
type Loc;
instance Loc l1, l2;
fluent boolean at(Loc l);
action move(Loc a, Loc b) {
    duration := 1;
    [start] at(a);
    [end] at(a) := false;
    [end] at(b) := true;
};
[start] at(l1) := true;
[start] at(l2) := false;
goal [end] at(l2);
"""

POSITION = """\
type Loc;
instance Loc l1, l2;
fluent Loc pos;
action go(Loc b) {
    duration := 1;
    [end] pos := b;
};
[start] pos := l1;
goal [end] pos == l2;
"""

# One effect three time units into a ten-unit action.
SPLIT = """\
fluent boolean q;
action a() {
    duration := 10;
    [start + 3] q := true;
};
[start] q := false;
"""

# The reader warns about the bounded fluent taking an unbounded value.
WARNS = """\
fluent integer [0, 100] level;
fluent integer raw;
[start] raw := 500;
[start] level := raw;
"""


def action_names(problem):
    return [m.velko_action_get_name(a) for a in walk(m._velko_problem_get_actions(problem), "action")]


def junction(problem):
    """The body of the action a_c in the problem's ANML text."""
    return m.velko_problem_get_anml(problem).split("action a_c() {\n")[1].split("};")[0]


def fluent_names(problem):
    return [m.velko_fluent_get_name(f) for f in walk(m._velko_problem_get_fluents(problem), "fluent")]


class FileTestCase(EnvTestCase):
    """Adds a scratch folder and the reading of ANML fixtures."""

    def setUp(self):
        super().setUp()
        self.scratch = tempfile.TemporaryDirectory()
        self.folder = self.scratch.name

    def tearDown(self):
        self.scratch.cleanup()
        super().tearDown()

    def write(self, name, text):
        path = os.path.join(self.folder, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def parse(self, text):
        return m.velko_parse_anml(self.env, self.write("fixture.anml", text))


class WarningTest(FileTestCase):
    def test_warnings_of_a_parse(self):
        env = self.env
        self.assertEqual(m.velko_env_get_warnings_num(env), 0)
        self.parse(WARNS)
        count = m.velko_env_get_warnings_num(env)
        self.assertIs(type(count), int)
        self.assertEqual(count, 1)
        text = m.velko_env_get_warning(env, 0)
        self.assertIs(type(text), str)
        self.assertEqual(text, "Assignment operands bounds not compatible: integer [0, 100] and integer")
        # No warning there: None, not an exception.
        for index in (1, 2**32 - 1):
            with self.subTest(index=index):
                self.assertIsNone(m.velko_env_get_warning(env, index))
        self.assertEqual(m.velko_env_get_warning(env, 0), text)


class ProblemFileTest(FileTestCase):
    def test_parse_anml_files(self):
        files = [os.path.join(DATA, "anml", name) for name in sorted(os.listdir(os.path.join(DATA, "anml")))]
        for path in files + [ROVERS]:
            with self.subTest(path=os.path.basename(path)):
                problem = m.velko_parse_anml(self.env, path)
                self.assertIsInstance(problem, didudiz.velko_problem)
                self.assertEqual(m.velko_problem_is_error(problem), 0)
                text = m.velko_problem_get_anml(problem)
                self.assertIs(type(text), str)
                self.assertTrue(text)

    def test_parse_anml_failures(self):
        missing = os.path.join(self.folder, "missing.anml")
        self.assertRaisesText(VelkoError, "InvalidParameterError: File '%s' does not exist!" % missing, m.velko_parse_anml, self.env, missing)
        self.assertRaisesText(VelkoError, "ParserError: syntax error at line 1", self.parse, "fluent boolean ;\n")
        self.assertRaisesText(TypeError, "in method 'velko_parse_anml', argument 2 of type 'char const *'",
                              m.velko_parse_anml, self.env, None)

    def test_bytes_that_are_no_utf8_are_shown_escaped(self):
        anml = os.path.join(self.folder, "latin1.anml")
        domain = os.path.join(self.folder, "latin1_domain.pddl")
        problem = os.path.join(self.folder, "latin1_problem.pddl")
        for path, text in ((anml, b"fluent boolean h\xe9;\n"),
                           (domain, b"(define (domain d\xe9) (:predicates (p)))\n"),
                           (problem, b"(define (problem p) (:domain d) (:init) (:goal (p)))\n")):
            with open(path, "wb") as f:
                f.write(text)
        cases = [(m.velko_parse_anml, (anml,)), (m.velko_parse_pddl, (domain, problem))]
        for fn, paths in cases:
            with self.subTest(fn=fn.__name__):
                with self.assertRaises(VelkoError) as caught:
                    fn(self.env, *paths)
                self.assertIn("Unknown character '\\xe9'", str(caught.exception))

    def test_parse_pddl(self):
        pddl = os.path.join(DATA, "pddl")
        domain = os.path.join(pddl, "transport_domain.pddl")
        problem = m.velko_parse_pddl(self.env, domain, os.path.join(pddl, "transport_problem.pddl"))
        self.assertEqual(action_names(problem), ["action_drive", "action_refuel"])
        self.assertEqual(fluent_names(problem), ["distance", "fuel", "located", "refuelled", "road"])
        # The refuelling has a duration the planner does not control.
        uncertain = m.velko_problem_has_temporal_uncertainty(problem)
        self.assertIs(type(uncertain), int)
        self.assertEqual(uncertain, 1)
        tiny = m.velko_parse_pddl(self.env, os.path.join(pddl, "comment_end_domain.pddl"),
                                  os.path.join(pddl, "comment_end_problem.pddl"))
        self.assertEqual(action_names(tiny), ["action_a"])
        self.assertEqual(m.velko_problem_has_temporal_uncertainty(tiny), 0)
        missing_domain = os.path.join(self.folder, "d.pddl")
        missing_problem = os.path.join(self.folder, "p.pddl")
        text = "InvalidParameterError: Input file '%s' does not exist!\n"
        self.assertRaisesText(VelkoError, text % missing_domain, m.velko_parse_pddl, self.env, missing_domain,
                              missing_problem)
        self.assertRaisesText(VelkoError, text % missing_problem, m.velko_parse_pddl, self.env, domain,
                              missing_problem)
        self.assertRaisesText(TypeError, "velko_parse_pddl expected 3 arguments, got 2", m.velko_parse_pddl,
                              self.env, domain)

    def test_dump_anml_writes_the_text_and_a_newline(self):
        problem = self.parse(MOVES)
        path = self.write("out.anml", "old contents that are longer than nothing\n" * 100)
        result = m.velko_dump_anml(problem, path)
        self.assertIs(type(result), int)
        self.assertEqual(result, 0)
        with open(path) as f:
            written = f.read()
        self.assertEqual(written, m.velko_problem_get_anml(problem) + "\n")
        # What was written reads back as the same problem.
        again = m.velko_parse_anml(self.env, path)
        self.assertEqual(sorted(filter(None, m.velko_problem_get_anml(again).splitlines())),
                         sorted(filter(None, written.splitlines())))

    def test_dump_anml_to_an_unwritable_path(self):
        problem = self.parse(MOVES)
        plain_file = self.write("plain", "kept\n")
        before = sorted(os.listdir(self.folder))
        for path in (os.path.join(plain_file, "out.anml"), self.folder,
                     os.path.join(self.folder, "no", "such", "folder.anml")):
            with self.subTest(path=path):
                self.assertRaisesText(VelkoError, "InvalidParameterError: Unable to open file '%s' for writing!" % path,
                                      m.velko_dump_anml, problem, path)
        self.assertEqual(sorted(os.listdir(self.folder)), before)
        with open(plain_file) as f:
            self.assertEqual(f.read(), "kept\n")

    def test_pddl_text_and_files_read_back(self):
        problem = m.velko_parse_anml(self.env, os.path.join(DATA, "anml", "robot_move.anml"))
        text = m.velko_problem_get_pddl(problem)
        self.assertIs(type(text), str)
        self.assertTrue(text.startswith("Domain:\n(define (domain pddldomain)\n"), text)
        domain = self.write("domain.pddl", "old domain\n" * 100)
        problem_file = self.write("problem.pddl", "old problem\n" * 100)
        result = m.velko_dump_pddl(problem, domain, problem_file)
        self.assertIs(type(result), int)
        self.assertEqual(result, 0)
        with open(domain) as d, open(problem_file) as p:
            self.assertEqual("Domain:\n" + d.read() + "\nProblem:\n" + p.read() + "\n", text)
        back = m.velko_parse_pddl(self.env, domain, problem_file)
        self.assertEqual(action_names(back), ["action_move"])

    def test_pddl_refusals_leave_the_files_as_they_were(self):
        refused = self.parse(POSITION)
        problem = self.parse(MOVES)
        domain = self.write("domain.pddl", "kept\n")
        problem_file = self.write("problem.pddl", "kept\n")
        message = "InternalError: The type of a fluent has to be boolean or rational only: 'pos' is Loc"
        self.assertRaisesText(VelkoError, message, m.velko_problem_get_pddl, refused)
        self.assertRaisesText(VelkoError, message, m.velko_dump_pddl, refused, domain, problem_file)
        bad = os.path.join(self.folder, "no", "such", "folder.pddl")
        self.assertRaisesText(VelkoError, "InvalidParameterError: Unable to open file '%s' for writing!" % bad, m.velko_dump_pddl,
                              problem, domain, bad)
        for path in (domain, problem_file):
            with open(path) as f:
                self.assertEqual(f.read(), "kept\n")
        self.assertRaisesText(TypeError, "velko_dump_pddl expected 3 arguments, got 2", m.velko_dump_pddl,
                              problem, domain)


class CompilerTest(FileTestCase):
    def test_ground_defaults(self):
        problem = self.parse(MOVES)

        def ground(*args):
            return m.velko_problem_get_anml(m.velko_problem_ground(problem, *args))

        lifted_pruned = ground()
        # Left out, the second argument is 0 and the third 1; a switch is on
        # only when it is exactly 1.
        for args in [(0,), (0, 1), (2, 1), (False, True), (-1, 1)]:
            with self.subTest(args=args):
                self.assertEqual(ground(*args), lifted_pruned)
        self.assertEqual(ground(0, 0), ground(0, 2))
        self.assertNotEqual(ground(0, 0), lifted_pruned)
        self.assertEqual(ground(1), ground(1, 1))
        self.assertEqual(ground(True), ground(1, 1))
        self.assertNotEqual(ground(1), lifted_pruned)

        cases = [
            ((), ["move_0", "move_1"], ["at"]),
            ((0, 0), ["move_0", "move_1", "move_2", "move_3"], ["at"]),
            ((1,), ["move_0", "move_1"], ["at_0", "at_1"]),
            ((1, 0), ["move_0", "move_1", "move_2", "move_3"], ["at_0", "at_1"]),
        ]
        for args, actions, fluents in cases:
            with self.subTest(args=args):
                grounded = m.velko_problem_ground(problem, *args)
                self.assertIsInstance(grounded, didudiz.velko_problem)
                self.assertEqual(action_names(grounded), actions)
                self.assertEqual(fluent_names(grounded), fluents)
        # The given problem is left as it was.
        self.assertEqual(action_names(problem), ["move"])

    def test_ground_argument_errors(self):
        problem = self.parse(MOVES)
        name = "in method 'velko_problem_ground', argument %d of type '%s'"
        cases = [
            (TypeError, "velko_problem_ground expected at least 1 arguments, got 0", ()),
            (TypeError, "velko_problem_ground expected at most 3 arguments, got 4", (problem, 0, 1, 1)),
            (TypeError, name % (1, "velko_problem"), (self.env,)),
            (ValueError, "invalid null reference in method 'velko_problem_ground', argument 1 of type "
             "'velko_problem'", (None,)),
            (TypeError, name % (2, "int"), (problem, "0")),
            (TypeError, name % (2, "int"), (problem, None, 1)),
            (TypeError, name % (3, "int"), (problem, 0, 1.0)),
            (OverflowError, name % (2, "int"), (problem, 2**31)),
            (OverflowError, name % (3, "int"), (problem, 0, -2**31 - 1)),
        ]
        for exc, text, args in cases:
            with self.subTest(args=len(args), text=text):
                self.assertRaisesText(exc, text, m.velko_problem_ground, *args)

    def test_flatten_then_ground(self):
        nested = m.velko_parse_anml(self.env, os.path.join(DATA, "anml", "costs.anml"))
        self.assertRaisesText(VelkoError, "InternalError: The grounding phase can be only applied to flattened "
                              "models!", m.velko_problem_ground, nested)
        flat = m.velko_problem_flatten(nested)
        self.assertIsInstance(flat, didudiz.velko_problem)
        self.assertEqual(m.velko_problem_is_flat(nested), 0)
        self.assertEqual(m.velko_problem_is_flat(flat), 1)
        self.assertEqual(action_names(flat), ["_Crane_lock", "stack", "unstack"])
        self.assertEqual(action_names(nested), ["stack", "unstack"])
        self.assertIsInstance(m.velko_problem_ground(flat), didudiz.velko_problem)

    def test_a_member_read_is_ground_once_flattened(self):
        # A type holding only constants keeps the problem flat, but a step
        # that reads one through an object would be left out: refused.
        head = "type U with { constant integer lo; };\ninstance U u1, u2;\nu1.lo := 2;\nu2.lo := 1;\n"
        tail = ("fluent boolean g(U x);\n[start] g(u1) := false;\n[start] g(u2) := false;\n"
                "goal [end] g(u1);\n")
        for condition in ("x.lo == 2", "u1.lo == 2"):
            with self.subTest(condition=condition):
                problem = self.parse(head + tail + "action a(U x) { duration := 3; [start] %s; [end] g(x) := "
                                     "true; };\n" % condition)
                self.assertEqual(m.velko_problem_is_flat(problem), 1)
                self.assertEqual(m.velko_ttplan_get_string(m._velko_do_ftp_planning(problem)), "0: a(u1) [3]\n")
                self.assertRaisesText(VelkoError, "InternalError: The grounding phase can be only applied to "
                                      "flattened models!", m.velko_problem_ground, problem)
                ground = m.velko_problem_ground(m.velko_problem_flatten(problem))
                plan = m._velko_do_ftp_planning(ground)
                self.assertEqual(m.velko_ttplan_get_string(plan), "0: a_0() [3]\n")
                self.assertEqual(m.velko_ttplan_validate(ground, plan), 1)

    def test_bound(self):
        problem = self.parse(MOVES)
        before = m.velko_problem_get_anml(problem)
        bounded = m.velko_problem_bound(problem, problem)
        text = m.velko_problem_get_anml(bounded)
        self.assertIn("constant boolean _is_active_Loc(Loc p);", text)
        self.assertIn("[start] _is_active_Loc(a);", text)
        self.assertEqual(m.velko_problem_get_anml(problem), before)
        nested = m.velko_parse_anml(self.env, os.path.join(DATA, "anml", "costs.anml"))
        self.assertRaisesText(VelkoError, "InternalError: The bounding phase can be only applied to flattened "
                              "models!", m.velko_problem_bound, nested, problem)
        self.assertRaisesText(TypeError, "in method 'velko_problem_bound', argument 2 of type 'velko_problem'",
                              m.velko_problem_bound, problem, self.env)
        self.assertRaisesText(TypeError, "velko_problem_bound expected 2 arguments, got 1",
                              m.velko_problem_bound, problem)

    def test_usertype_fluents_compiler(self):
        problem = self.parse(POSITION)
        self.assertRaisesText(VelkoError, "InternalError: UserTypeFluentsCompiler transformer only works with "
                              "ground actions!", m.velko_problem_usertype_fluents_compiler, problem)
        compiled = m.velko_problem_usertype_fluents_compiler(m.velko_problem_ground(problem))
        text = m.velko_problem_get_anml(compiled)
        self.assertIn("fluent boolean pos(Loc ut);", text)
        self.assertIn("[start] (pos(l1) := true);\n[start] (pos(l2) := false);", text)
        self.assertEqual(action_names(compiled), ["go_0", "go_1"])

    def test_intermediate_effects_compiler(self):
        problem = self.parse(SPLIT)
        before = m.velko_problem_get_anml(problem)
        compiled = m.velko_problem_intermediate_effects_compiler(problem)
        self.assertIsInstance(compiled, didudiz.velko_problem)
        self.assertEqual(action_names(compiled), ["a_c", "a_e", "a_s"])
        self.assertEqual(fluent_names(compiled), ["f_c", "f_e", "f_s", "q"])
        self.assertIn("(duration := 0.02);", junction(compiled))
        self.assertEqual(m.velko_problem_get_anml(problem), before)
        m.velko_env_set_string_option(self.env, "plan-epsilon", "1/2")
        self.assertIn("(duration := 1.0);", junction(m.velko_problem_intermediate_effects_compiler(problem)))
        m.velko_env_set_string_option(self.env, "plan-epsilon", "soon")
        self.assertRaisesText(VelkoError, "InvalidParameterError: Option plan-epsilon must be a decimal such as 0.01 or a "
                              "fraction such as 1/100, got 'soon'",
                              m.velko_problem_intermediate_effects_compiler, problem)
        m.velko_env_set_string_option(self.env, "plan-epsilon", "0.01")
        unbounded = self.parse("fluent boolean p;\naction a() {\n  [end - 1] p;\n};\n")
        self.assertRaisesText(VelkoError, "InternalError: The value of the bounds interval of an intermediate "
                              "condition must be a constant! In action a: [(end - 1)] p: the action has no fixed "
                              "length, so a time measured from its end has no fixed place",
                              m.velko_problem_intermediate_effects_compiler, unbounded)
        self.assertRaisesText(TypeError, "in method 'velko_problem_intermediate_effects_compiler', argument 1 of "
                              "type 'velko_problem'", m.velko_problem_intermediate_effects_compiler, self.env)


    def test_temporal_uncertainty_compiler(self):
        problem = m.velko_parse_anml(self.env, os.path.join(DATA, "compilers", "uncertain_durations.anml"))
        compiled = m.velko_problem_temporal_uncertainty_compiler(problem)
        self.assertEqual(m.velko_problem_has_temporal_uncertainty(compiled), 0)
        text = m.velko_problem_get_anml(compiled)
        self.assertIn("fluent integer [0, 2] loaded_sigma;", text)
        self.assertIn("((start + 2), end] (wet_sigma(i) == false);", text)
        self.assertEqual(action_names(compiled), ["dry", "fold"])
        nested = m.velko_parse_anml(self.env, os.path.join(DATA, "anml", "costs.anml"))
        self.assertRaisesText(VelkoError, "InternalError: The compile away uncertainty phase can be only applied to "
                              "flattened models!", m.velko_problem_temporal_uncertainty_compiler, nested)
        self.assertRaisesText(TypeError, "in method 'velko_problem_temporal_uncertainty_compiler', argument 1 of "
                              "type 'velko_problem'", m.velko_problem_temporal_uncertainty_compiler, self.env)


class ProblemFromPartsTest(EnvTestCase):
    def test_build_and_print(self):
        env = self.env
        boolean = m.velko_boolean_type(env)
        level = m.velko_integer_type_lub(env, 0, 10)
        robot = m.velko_user_type_new(env, "robot")
        r = m.velko_parameter_new("r", robot)
        r1 = m.velko_instance_new(env, "r1", robot)
        r2 = m.velko_instance_new(env, "r2", robot)
        ready = m._velko_fluent_new(env, "ready", boolean, [], 0, [r], 1)
        fuel = m._velko_fluent_new(env, "fuel", level, [], 0, [], 0)
        one = m.velko_function_value_new_default_value(m.velko_expr_make_integer_constant(env, 1))
        cost = m._velko_constant_new(env, "cost", level, [], 0, [r], 1, one)
        start = m.velko_expr_make_point_interval(env, m.velko_expr_make_start_anchor(env))
        end = m.velko_expr_make_point_interval(env, m.velko_expr_make_end_anchor(env))
        ready_r = m._velko_expr_make_fluent_reference(env, ready, [m.velko_expr_make_parameter_reference(env, r)], 1)
        fuel_ref = m._velko_expr_make_fluent_reference(env, fuel)

        def at(interval, e):
            return m.velko_expr_make_temporal_expression(env, interval, e)

        def assign(a, b):
            return m.velko_expr_make_assign(env, a, b)

        duration = assign(m.velko_expr_make_duration_anchor(env), m.velko_expr_make_integer_constant(env, 2))
        cost_r = m.velko_expr_make_constant_reference(env, cost, [m.velko_expr_make_parameter_reference(env, r)], 1)
        prepare = m._velko_action_new(env, "prepare", [], 0, [r], 1, [
            duration,
            at(start, m.velko_expr_make_not(env, ready_r)),
            at(end, assign(ready_r, m.velko_expr_make_true(env))),
            at(start, m.velko_expr_make_ge(env, fuel_ref, cost_r)),
        ], 4, [], 0)
        facts = [at(start, assign(m._velko_expr_make_fluent_reference(
            env, ready, [m.velko_expr_make_instance_reference(env, x)], 1), m.velko_expr_make_false(env)))
            for x in (r1, r2)]
        facts.append(at(start, assign(fuel_ref, m.velko_expr_make_integer_constant(env, 10))))
        goal = at(end, m._velko_expr_make_fluent_reference(env, ready, [m.velko_expr_make_instance_reference(env, r1)],
                                                           1))
        problem = m._velko_problem_new(env, [prepare], 1, [ready, fuel], 2, [cost], 1, [r2, r1], 2, [robot], 1,
                                       facts + [goal], 4)
        self.assertIsInstance(problem, didudiz.velko_problem)
        self.assertEqual(m.velko_problem_get_anml(problem), "\n".join([
            "constant integer [0, 10] cost(robot r);",
            "",
            "fluent integer [0, 10] fuel;",
            "fluent boolean ready(robot r);",
            "",
            "type robot;",
            "",
            "action prepare(robot r) {",
            "(duration := 2);",
            "[start] (not ready(r));",
            "[end] (ready(r) := true);",
            "[start] (fuel >= cost(r));",
            "};",
            "",
            "instance robot r1;",
            "instance robot r2;",
            "",
            "cost(*) := 1;",
            "",
            "[start] (ready(r1) := false);",
            "[start] (ready(r2) := false);",
            "[start] (fuel := 10);",
            "[end] ready(r1);",
            "",
        ]))
        self.assertEqual(m.velko_problem_has_temporal_uncertainty(problem), 0)
        self.assertEqual(m.velko_problem_is_flat(problem), 1)
        self.assertEqual(action_names(m.velko_problem_ground(problem)), ["prepare_0", "prepare_1"])

        # A duration taken from an interval is not under the planner's control.
        window = m.velko_expr_make_closed_interval(env, m.velko_expr_make_integer_constant(env, 1),
                                                   m.velko_expr_make_integer_constant(env, 3))
        uncertain = m._velko_action_new(env, "wait", [], 0, [], 0, [
            m.velko_expr_make_in_assign(env, m.velko_expr_make_duration_anchor(env), window)], 1, [], 0)
        problem = m._velko_problem_new(env, [prepare, uncertain], 2, [ready, fuel], 2, [cost], 1, [], 0, [robot], 1,
                                       [], 0)
        self.assertEqual(m.velko_problem_has_temporal_uncertainty(problem), 1)

    def test_problem_new_failures(self):
        env = self.env
        robot = m.velko_user_type_new(env, "robot")
        fluent = m._velko_fluent_new(env, "f", m.velko_boolean_type(env), [], 0, [], 0)
        other = m._velko_fluent_new(env, "f", m.velko_integer_type(env), [], 0, [], 0)
        self.assertRaisesText(VelkoError, "RedefinitionError: Name 'f' already defined in this scope",
                              m._velko_problem_new, env, [], 0, [fluent, other], 2, [], 0, [], 0, [robot], 1, [], 0)
        self.assertRaisesText(VelkoError, DEREF_ERROR, m._velko_problem_new, env, [], 0, [didudiz.velko_fluent()], 1,
                              [], 0, [], 0, [], 0, [], 0)
        self.assertRaisesText(TypeError, "_velko_problem_new expected 13 arguments, got 12", m._velko_problem_new,
                              env, [], 0, [], 0, [], 0, [], 0, [], 0, [])


    def test_a_fluent_named_like_the_parameter_that_writes_it(self):
        # Printed, `r(r) := true` would read back as the parameter assigned.
        env = self.env
        room = m.velko_user_type_new(env, "Room")
        x = m.velko_parameter_new("x", room)
        r = m.velko_parameter_new("r", room)
        fluent = m._velko_fluent_new(env, "r", m.velko_boolean_type(env), [], 0, [x], 1)
        end = m.velko_expr_make_point_interval(env, m.velko_expr_make_end_anchor(env))
        written = m.velko_expr_make_temporal_expression(env, end, m.velko_expr_make_assign(
            env, m._velko_expr_make_fluent_reference(env, fluent, [m.velko_expr_make_parameter_reference(env, r)], 1),
            m.velko_expr_make_true(env)))
        self.assertRaisesText(VelkoError, "InvalidParameterError: The action 'go' has a parameter named like the "
                              "fluent 'r' it uses: its ANML text would read the parameter there",
                              m._velko_action_new, env, "go", [], 0, [r], 1, [written], 1, [], 0)

    def test_a_problem_lists_what_its_actions_read(self):
        env = self.env
        p = m._velko_fluent_new(env, "p", m.velko_boolean_type(env), [], 0, [], 0)
        start = m.velko_expr_make_point_interval(env, m.velko_expr_make_start_anchor(env))
        reads = m.velko_expr_make_temporal_expression(env, start, m._velko_expr_make_fluent_reference(env, p))
        action = m._velko_action_new(env, "a", [], 0, [], 0, [reads], 1, [], 0)
        self.assertRaisesText(VelkoError, "InvalidParameterError: The action 'a' uses the fluent 'p', which the "
                              "problem does not list",
                              m._velko_problem_new, env, [action], 1, [], 0, [], 0, [], 0, [], 0, [], 0)
        problem = m._velko_problem_new(env, [action], 1, [p], 1, [], 0, [], 0, [], 0, [], 0)
        self.assertIn("fluent boolean p;", m.velko_problem_get_anml(problem))


    def test_start_values_are_read_in_the_order_given(self):
        # `loc := a` given before `f(loc) := true` gives f(a) its value;
        # given after it, loc has none there. The order the nodes were made
        # in changes nothing, and the printed text reads back alike.
        def plans(problem):
            out = [m._velko_do_ftp_planning(problem), m.velko_do_smt_planning(problem, 6)]
            for planner in (m._velko_do_tsimple_planning, m.velko_do_iw_planning):
                plan = planner(problem)
                self.assertFalse(m.velko_potplan_is_error(plan))
                out.append(m.velko_ttplan_from_potplan(plan))
            return out

        def planners_refuse(problem):
            for planner in (m._velko_do_ftp_planning, lambda p: m.velko_do_smt_planning(p, 6),
                            m._velko_do_tsimple_planning, m.velko_do_iw_planning):
                with self.assertRaises(VelkoError) as refused:
                    planner(problem)
                self.assertTrue("Found an uninitialized fluent: loc" in str(refused.exception),
                                str(refused.exception))

        for given_loc_first in (True, False):
            for made_loc_first in (True, False):
                with self.subTest(given_loc_first=given_loc_first, made_loc_first=made_loc_first):
                    env = m.velko_env_new()
                    boolean = m.velko_boolean_type(env)
                    place = m.velko_user_type_new(env, "L")
                    a = m.velko_instance_new(env, "a", place)
                    b = m.velko_instance_new(env, "b", place)
                    l = m.velko_parameter_new("l", place)
                    loc = m._velko_fluent_new(env, "loc", place, [], 0, [], 0)
                    f = m._velko_fluent_new(env, "f", boolean, [], 0, [l], 1)
                    g = m._velko_fluent_new(env, "g", boolean, [], 0, [], 0)
                    start = m.velko_expr_make_point_interval(env, m.velko_expr_make_start_anchor(env))
                    end = m.velko_expr_make_point_interval(env, m.velko_expr_make_end_anchor(env))

                    def at(interval, e):
                        return m.velko_expr_make_temporal_expression(env, interval, e)

                    def f_of(x):
                        return m._velko_expr_make_fluent_reference(env, f, [x], 1)

                    loc_ref = m._velko_expr_make_fluent_reference(env, loc)
                    g_ref = m._velko_expr_make_fluent_reference(env, g)
                    a_ref = m.velko_expr_make_instance_reference(env, a)
                    b_ref = m.velko_expr_make_instance_reference(env, b)
                    use = m._velko_action_new(env, "use", [], 0, [], 0, [
                        m.velko_expr_make_assign(env, m.velko_expr_make_duration_anchor(env),
                                                 m.velko_expr_make_integer_constant(env, 1)),
                        at(start, f_of(a_ref)),
                        at(end, m.velko_expr_make_assign(env, g_ref, m.velko_expr_make_true(env))),
                    ], 3, [], 0)
                    made = []
                    for first in ((True, False) if made_loc_first else (False, True)):
                        made.append(at(start, m.velko_expr_make_assign(env, loc_ref, a_ref)) if first else
                                    at(start, m.velko_expr_make_assign(env, f_of(loc_ref), m.velko_expr_make_true(env))))
                    set_loc, set_f = made if made_loc_first else made[::-1]
                    ordered = [set_loc, set_f] if given_loc_first else [set_f, set_loc]
                    rest = [at(start, m.velko_expr_make_assign(env, f_of(b_ref), m.velko_expr_make_false(env))),
                            at(start, m.velko_expr_make_assign(env, g_ref, m.velko_expr_make_false(env))),
                            at(end, g_ref)]
                    problem = m._velko_problem_new(env, [use], 1, [loc, f, g], 3, [], 0, [a, b], 2, [place], 1,
                                                   ordered + rest, 5)
                    walked = walk(m._velko_problem_get_expressions(problem), "expr")
                    self.assertEqual([m.velko_expr_equality(x, y) for x, y in zip(walked, ordered)], [1, 1])
                    text = m.velko_problem_get_anml(problem)
                    self.assertLess(text.index("loc := a") if given_loc_first else text.index("f(loc) := true"),
                                    text.index("f(loc) := true") if given_loc_first else text.index("loc := a"))
                    with tempfile.TemporaryDirectory() as folder:
                        path = os.path.join(folder, "p.anml")
                        with open(path, "w") as out:
                            out.write(text)
                        back = m.velko_parse_anml(env, path)
                    if given_loc_first:
                        for plan in plans(problem):
                            self.assertEqual(m.velko_ttplan_validate(problem, plan), 1)
                        for plan in plans(back):
                            self.assertEqual(m.velko_ttplan_validate(back, plan), 1)
                        self.assertIn("MODULE main", m.velko_problem_get_ltl(problem))
                    else:
                        planners_refuse(problem)
                        planners_refuse(back)
                        # The exporters refuse it in the planners' words.
                        for export in (m.velko_problem_get_ltl, m.velko_problem_get_pddl):
                            self.assertRaisesText(VelkoError, "InternalError: Found an uninitialized fluent: loc",
                                                  export, problem)


class UserTypeTest(EnvTestCase):
    def test_members_added_to_a_user_type(self):
        env = self.env
        robot = m.velko_user_type_new(env, "robot")
        rover = m.velko_instance_new(env, "rover", robot)
        busy = m._velko_fluent_new(env, "busy", m.velko_boolean_type(env), ["robot"], 1, [], 0)
        lock = m._velko_action_new(env, "lock", ["robot"], 1, [], 0, [m.velko_expr_make_true(env)], 1, [], 0)
        value = m.velko_function_value_new_default_value(m.velko_expr_make_integer_constant(env, 5))
        capacity = m._velko_constant_field_new(env, "capacity", m.velko_integer_type(env), ["robot"], 1, [], 0, [rover],
                                               value, 1)
        for add, member in [(m.velko_user_type_add_fluent, busy), (m.velko_user_type_add_action, lock),
                            (m.velko_user_type_add_constant, capacity)]:
            result = add(robot, member)
            self.assertIs(type(result), int)
            self.assertEqual(result, 0)
        self.assertRaisesText(VelkoError, "RedefinitionError: Name 'busy' already defined in this scope",
                              m.velko_user_type_add_fluent, robot, busy)
        self.assertRaisesText(TypeError, "in method 'velko_user_type_add_action', argument 2 of type 'velko_action'",
                              m.velko_user_type_add_action, robot, busy)
        problem = m._velko_problem_new(env, [], 0, [], 0, [], 0, [rover], 1, [robot], 1, [], 0)
        text = m.velko_problem_get_anml(problem)
        # Given without a time, the statement is held at the start.
        self.assertIn("type robot with {\nconstant integer capacity;\n\nfluent boolean busy;\n\naction lock() {\n"
                      "[start] true;\n};\n};\n", text)
        self.assertIn("rover.capacity := 5;", text)
        self.assertEqual(m.velko_problem_is_flat(problem), 0)
        flat = m.velko_problem_flatten(problem)
        self.assertEqual(m.velko_problem_is_flat(flat), 1)
        self.assertEqual(action_names(flat), ["_robot_lock"])
        self.assertEqual(fluent_names(flat), ["_robot_busy"])

    def test_members_added_after_the_problem_is_made(self):
        env = self.env
        robot = m.velko_user_type_new(env, "robot")
        boolean = m.velko_boolean_type(env)
        h = m._velko_fluent_new(env, "h", boolean, [], 0, [], 0)
        z = m._velko_fluent_new(env, "z", boolean, [], 0, [], 0)
        start = m.velko_expr_make_point_interval(env, m.velko_expr_make_start_anchor(env))
        reads = m.velko_expr_make_temporal_expression(env, start, m._velko_expr_make_fluent_reference(env, z))
        problem = m._velko_problem_new(env, [], 0, [h], 1, [], 0, [], 0, [robot], 1, [], 0)
        self.assertIn("type robot;", m.velko_problem_get_anml(problem))
        # Without the type in its scope path the action is refused.
        unscoped = m._velko_action_new(env, "go", [], 0, [], 0, [reads], 1, [], 0)
        self.assertRaisesText(VelkoError, "InvalidParameterError: The action 'go' is added to the type 'robot', but "
                              "its scope path is empty: make it with a scope path that ends with 'robot'",
                              m.velko_user_type_add_action, robot, unscoped)
        go = m._velko_action_new(env, "go", ["robot"], 1, [], 0, [reads], 1, [], 0)
        self.assertEqual(m.velko_user_type_add_action(robot, go), 0)
        # The problem is taken as it stands now: it uses z, which it does not
        # list.
        refusal = "InvalidParameterError: The action 'robot.go' uses the fluent 'z', which the problem does not list"
        for take in [m.velko_problem_get_anml, m._velko_do_ftp_planning, m.velko_problem_flatten]:
            with self.subTest(take=take.__name__):
                self.assertRaisesText(VelkoError, refusal, take, problem)
        listed = m._velko_problem_new(env, [], 0, [h, z], 2, [], 0, [], 0, [robot], 1, [], 0)
        self.assertIn("fluent boolean z;", m.velko_problem_get_anml(listed))


    def test_a_problem_refuses_paths_and_field_keys_its_text_cannot_carry(self):
        # A member's scope path names the types that declare it, and a field
        # keeps values only for objects the problem lists, of its own type
        # declared at the top: the module raises the library's text.
        env = self.env
        number = m.velko_integer_type(env)

        def field(owner, path, objects):
            three = m.velko_function_value_new_default_value(m.velko_expr_make_integer_constant(env, 3))
            cap = m._velko_constant_field_new(env, "cap", number, path, len(path), [], 0, objects, three,
                                              len(objects))
            self.assertEqual(m.velko_user_type_add_constant(owner, cap), 0)

        def inner_field(path):
            site, bay = m.velko_user_type_new(env, "Site"), m.velko_user_type_new(env, "Bay")
            field(bay, path, [m.velko_instance_new(env, "bay1", bay)])
            self.assertEqual(m.velko_user_type_add_user_type(site, bay), 0)
            return [], [site]

        def unlisted():
            room = m.velko_user_type_new(env, "Room")
            field(room, ["Room"], [m.velko_instance_new(env, "hall", room)])
            return [], [room]

        def path_of_no_type():
            room = m.velko_user_type_new(env, "Room")
            lit = m._velko_fluent_new(env, "lit", m.velko_boolean_type(env), ["X", "Room"], 2, [], 0)
            self.assertEqual(m.velko_user_type_add_fluent(room, lit), 0)
            return [], [room]

        cases = [
            ("inner type", lambda: inner_field(["Site", "Bay"]),
             "The constant 'Site.Bay.cap' keeps a value for the object 'bay1', but the type 'Bay' that declares it "
             "is declared in the type 'Site': the ANML text declares objects at the problem's top, where that type "
             "names nothing, so its value would not read back"),
            ("inner type, short path", lambda: inner_field(["Bay"]),
             "The constant 'Bay.cap' is declared in the type 'Bay', which is declared in the type 'Site', but its "
             "scope path is 'Bay': make it with the scope path 'Site.Bay' (the types it is declared in, outermost "
             "first)"),
            ("object not listed", unlisted,
             "The constant 'Room.cap' keeps a value for the object 'hall', which the problem does not list"),
            ("path of no type", path_of_no_type,
             "The fluent 'X.Room.lit' is declared in the type 'Room', which is declared at the problem's top, but "
             "its scope path is 'X.Room': make it with the scope path 'Room' (the types it is declared in, "
             "outermost first)"),
        ]
        for name, make, refusal in cases:
            with self.subTest(name):
                objects, types = make()
                self.assertRaisesText(VelkoError, "InvalidParameterError: " + refusal, m._velko_problem_new, env, [],
                                      0, [], 0, [], 0, objects, len(objects), types, len(types), [], 0)
                # The next case makes its types anew under the same names.
                del objects, types
                gc.collect()


class ModelObjectTest(EnvTestCase):
    def test_parameters_take_no_environment(self):
        env = self.env
        robot = m.velko_user_type_new(env, "robot")
        self.assertRaisesText(TypeError, "velko_parameter_new expected 2 arguments, got 3",
                              m.velko_parameter_new, env, "r", robot)
        self.assertRaisesText(TypeError, "in method 'velko_parameter_new', argument 1 of type 'char const *'",
                              m.velko_parameter_new, env, robot)
        first = m.velko_parameter_new("r", robot)
        second = m.velko_parameter_new("r", robot)
        self.assertEqual(m.velko_param_equality(first, second), 0)
        self.assertEqual(m.velko_param_equality(first, first), 1)
        self.assertEqual(m.velko_type_equality(m.velko_param_get_type(first), robot), 1)

    def test_getters_give_str_and_int(self):
        env = self.env
        boolean = m.velko_boolean_type(env)
        robot = m.velko_user_type_new(env, "robot")
        p = m.velko_parameter_new("pa", robot)
        q = m.velko_parameter_new("q", robot)
        fluent = m._velko_fluent_new(env, "at", boolean, [], 0, [p, q], 2)
        constant = m._velko_constant_new(env, "one", boolean, [], 0, [p], 1, m.velko_function_value_new())
        action = m._velko_action_new(env, "act", [], 0, [], 0, [], 0, [], 0)
        instance = m.velko_instance_new(env, "r1", robot)
        texts = [
            (m.velko_fluent_get_name(fluent), "at"),
            (m.velko_constant_get_name(constant), "one"),
            (m.velko_action_get_name(action), "act"),
            (m.velko_param_get_name(p), "pa"),
            (m.velko_instance_get_name(instance), "r1"),
            (m.velko_type_get_name(m.velko_instance_get_type(instance)), "robot"),
            (m.velko_type_get_name(m.velko_param_get_type(p)), "robot"),
            (m.velko_type_get_name(m.velko_fluent_get_type(fluent)), "boolean"),
            (m.velko_type_get_name(m.velko_constant_get_type(constant)), "boolean"),
        ]
        for got, expected in texts:
            with self.subTest(expected=expected):
                self.assertIs(type(got), str)
                self.assertEqual(got, expected)
        numbers = [
            (m.velko_fluent_get_arity(fluent), 2),
            (m.velko_constant_get_arity(constant), 1),
            (m.velko_fluent_get_arity(m._velko_fluent_new(env, "flag", boolean, [], 0, [], 0)), 0),
            (m.velko_type_is_boolean(m.velko_fluent_get_type(fluent)), 1),
            (m.velko_type_is_user(m.velko_instance_get_type(instance)), 1),
        ]
        for got, expected in numbers:
            self.assertIs(type(got), int)
            self.assertEqual(got, expected)

    def test_equal_makers_give_one_object(self):
        env = self.env
        boolean = m.velko_boolean_type(env)
        robot = m.velko_user_type_new(env, "robot")
        r = m.velko_parameter_new("r", robot)
        pairs = [
            (m.velko_fluent_equality, m.velko_fluent_get_hash,
             lambda: m._velko_fluent_new(env, "at", boolean, [], 0, [r], 1)),
            (m.velko_action_equality, m.velko_action_get_hash,
             lambda: m._velko_action_new(env, "go", [], 0, [r], 1, [], 0, [], 0)),
            (m.velko_instance_equality, m.velko_instance_get_hash,
             lambda: m.velko_instance_new(env, "r1", robot)),
        ]
        for equality, get_hash, make in pairs:
            with self.subTest(equality=equality.__name__):
                a, b = make(), make()
                self.assertIsNot(a, b)
                self.assertEqual(equality(a, b), 1)
                self.assertEqual(get_hash(a), get_hash(b))
        fresh = m._velko_fluent_new(env, "at", boolean, [], 0, [m.velko_parameter_new("r", robot)], 1)
        self.assertEqual(m.velko_fluent_equality(fresh, m._velko_fluent_new(env, "at", boolean, [], 0, [r], 1)), 0)

    def test_names_the_texts_cannot_carry_are_refused(self):
        env = self.env
        boolean = m.velko_boolean_type(env)
        robot = m.velko_user_type_new(env, "robot")
        makers = [
            ("user type", lambda n: m.velko_user_type_new(env, n)),
            ("object", lambda n: m.velko_instance_new(env, n, robot)),
            ("parameter", lambda n: m.velko_parameter_new(n, robot)),
            ("fluent", lambda n: m._velko_fluent_new(env, n, boolean, [], 0, [], 0)),
            ("constant", lambda n: m._velko_constant_new(env, n, boolean, [], 0, [], 0,
                                                         m.velko_function_value_new())),
            ("action", lambda n: m._velko_action_new(env, n, [], 0, [], 0, [], 0, [], 0)),
            ("scope path", lambda n: m._velko_action_new(env, "go", [n], 1, [], 0, [], 0, [], 0)),
        ]
        bad = [
            ("", "", "it is empty"),
            ("a b", "a b", "it holds ' ', and a name holds only letters, digits and '_'"),
            ("a\nb", "a\\nb", "it holds '\\n', and a name holds only letters, digits and '_'"),
            ("at-curb", "at-curb", "it holds '-', and a name holds only letters, digits and '_'"),
            ("1abc", "1abc", "it starts with a digit"),
            ("duration", "duration", "it is a keyword of ANML"),
        ]
        for kind, make in makers:
            for name, shown, why in bad:
                with self.subTest(kind=kind, name=name):
                    self.assertRaisesText(VelkoError, "InvalidParameterError: The %s name '%s' is refused: %s"
                                          % (kind, shown, why), make, name)
            with self.subTest(kind=kind):
                self.assertIsNotNone(make("startx_1"))

    def test_types_are_held_weakly(self):
        env = self.env
        car = m.velko_user_type_new(env, "car")
        position = m._velko_fluent_new(env, "position", car, [], 0, [], 0)
        self.assertEqual(m.velko_type_get_name(m.velko_fluent_get_type(position)), "car")
        # Dropping the last handle object of the type frees its box, and with
        # it the type.
        del car
        gc.collect()
        self.assertRaisesText(VelkoError, "InternalError: The type of the fluent 'position' no longer exists: "
                              "everything that held it was released", m.velko_fluent_get_type, position)
        self.assertEqual(m.velko_fluent_get_name(position), "position")

    def test_actions_keep_their_expressions_once_in_node_order(self):
        env = self.env
        start = m.velko_expr_make_point_interval(env, m.velko_expr_make_start_anchor(env))

        def at_start(e):
            return m.velko_expr_make_temporal_expression(env, start, e)
        t = at_start(m.velko_expr_make_true(env))
        f = at_start(m.velko_expr_make_false(env))
        # Made last, given first; a statement, as every expression of an
        # action is (written without a time, one is held at the start).
        made_last = at_start(m.velko_expr_make_not(env, m.velko_expr_make_true(env)))
        action = m._velko_action_new(env, "act", ["scope"], 1, [], 0, (made_last, f, t, f), 4, [], 0)
        expressions = [m.velko_expr_get_anml(e) for e in walk(m._velko_action_get_expressions(action), "expr")]
        self.assertEqual(expressions, ["[start] true", "[start] false", "[start] (not true)"])


class FunctionValueTest(EnvTestCase):
    def objects(self):
        """A user type, references to its instances a, b and c, and the
        instances, which the references do not keep alive."""
        robot = m.velko_user_type_new(self.env, "robot")
        instances = [m.velko_instance_new(self.env, n, robot) for n in "abc"]
        return [robot] + [m.velko_expr_make_instance_reference(self.env, i) for i in instances] + [instances]

    def anml(self, e):
        return None if m.velko_expr_is_error(e) else m.velko_expr_get_anml(e)

    def test_lookup(self):
        env = self.env
        robot, a, b, c, instances = self.objects()
        table = m.velko_function_value_new_default_value(m.velko_expr_make_integer_constant(env, 0))
        result = m._velko_function_value_add_assignment(table, [a, b], 2, m.velko_expr_make_integer_constant(env, 7))
        self.assertIs(type(result), int)
        self.assertEqual(result, 0)
        x = m.velko_expr_make_parameter_reference(env, m.velko_parameter_new("x", robot))
        cases = [
            ([a, b], "7"),
            ([a, c], "0"),
            ([a], "0"),
            ([], "0"),
            # Not every argument is a constant: no value, and no error.
            ([a, x], None),
        ]
        for arguments, expected in cases:
            with self.subTest(arguments=len(arguments), expected=expected):
                found = m.velko_function_value_get_assignment(table, arguments, len(arguments))
                self.assertIsInstance(found, didudiz.velko_expr)
                self.assertEqual(self.anml(found), expected)
        empty = m.velko_function_value_new()
        self.assertIsNone(self.anml(m.velko_function_value_get_assignment(empty, [a], 1)))
        self.assertIsNone(self.anml(m.velko_function_value_get_default_value(empty)))
        self.assertRaisesText(TypeError, "velko_function_value_get_assignment expected 3 arguments, got 2",
                              m.velko_function_value_get_assignment, table, [a])

    def test_later_values_replace_earlier_ones(self):
        env = self.env
        robot, a, _, _, instances = self.objects()
        one, two = (m.velko_expr_make_integer_constant(env, n) for n in (1, 2))
        table = m.velko_function_value_new()
        m._velko_function_value_add_assignment(table, [a], 1, one)
        m._velko_function_value_add_assignment(table, [a], 1, two)
        self.assertEqual(self.anml(m.velko_function_value_get_assignment(table, [a], 1)), "2")
        for value, expected in ((one, "1"), (two, "2")):
            result = m.velko_function_value_set_default_value(table, value)
            self.assertIs(type(result), int)
            self.assertEqual(result, 0)
            self.assertEqual(self.anml(m.velko_function_value_get_default_value(table)), expected)
        # A failed assignment leaves the table as it was.
        self.assertRaisesText(VelkoError, DEREF_ERROR, m._velko_function_value_add_assignment, table, [a], 1,
                              didudiz.velko_expr())
        self.assertRaisesText(
            ValueError, "invalid null reference in method '_velko_function_value_add_assignment', argument 4 of type "
            "'velko_expr'", m._velko_function_value_add_assignment, table, [a], 1, None)
        self.assertEqual(self.anml(m.velko_function_value_get_assignment(table, [a], 1)), "2")

    def test_walk_of_the_table(self):
        env = self.env
        robot, a, b, c, instances = self.objects()
        table = m.velko_function_value_new()
        true = m.velko_expr_make_true(env)
        m._velko_function_value_add_assignment(table, [a, b], 2, true)
        m._velko_function_value_add_assignment(table, [b, c], 2, true)
        read = m.velko_function_value_get_jth_param_of_ith_assignment
        entries = {tuple(self.anml(read(table, i, j)) for j in range(2)) for i in range(2)}
        self.assertEqual(entries, {("a", "b"), ("b", "c")})
        past = read(table, 2, 0)
        self.assertIsInstance(past, didudiz.velko_expr)
        self.assertEqual(m.velko_expr_is_error(past), 1)
        for args, argno in [((table, -1, 0), 2), ((table, 0, -1), 3), ((table, 2**32, 0), 2)]:
            with self.subTest(args=args[1:]):
                self.assertRaisesText(
                    OverflowError, "in method 'velko_function_value_get_jth_param_of_ith_assignment', argument %d of "
                    "type 'unsigned int'" % argno, read, *args)

    def test_makers_and_constants(self):
        env = self.env
        with self.assertRaises(TypeError) as caught:
            m.velko_function_value_new(None)
        self.assertEqual(str(caught.exception), "_didudiz.velko_function_value_new() takes no arguments (1 given)")
        self.assertIsInstance(m.velko_function_value_new(), didudiz.velko_function_value)
        seven = m.velko_expr_make_integer_constant(env, 7)
        value = m.velko_function_value_new_default_value(seven)
        constant = m._velko_constant_new(env, "seven", m.velko_integer_type(env), [], 0, [], 0, value)
        own = m.velko_constant_get_value(constant)
        self.assertIsInstance(own, didudiz.velko_function_value)
        self.assertEqual(m.velko_expr_equality(m.velko_function_value_get_default_value(own), seven), 1)
        self.assertEqual(m.velko_constant_get_anml(constant), "seven")
        self.assertRaisesText(TypeError, "in method '_velko_constant_new', argument 8 of type 'velko_function_value'",
                              m._velko_constant_new, env, "c", m.velko_integer_type(env), [], 0, [], 0, seven)


class NumberArgumentTest(EnvTestCase):
    def test_rational_bounds_arrive_in_single_precision(self):
        t = m.velko_rational_type_lub(self.env, 0.1, 0.2)
        self.assertEqual(m._velko_type_get_rational_lower_bound(t), [0, 13421773, 2**27])
        self.assertEqual(m._velko_type_get_rational_upper_bound(t), [0, 13421773, 2**26])
        self.assertEqual(m._velko_type_get_rational_upper_bound(m.velko_rational_type_ub(self.env, 0.1)),
                         [0, 13421773, 2**27])

    def test_rational_constants_from_floats_keep_double_precision(self):
        env = self.env
        cases = [
            (0.1, [0, 3602879701896397, 2**55]),
            (3, [0, 3, 1]),
            (-2**60, [0, -2**60, 1]),
        ]
        for value, expected in cases:
            with self.subTest(value=value):
                e = m.velko_expr_make_rational_constant_from_float(env, value)
                self.assertEqual(m._velko_expr_get_rational_constant(env, e), expected)
        e = m.velko_expr_make_rational_constant(env, 2**40, 3)
        self.assertEqual(m._velko_expr_get_rational_constant(env, e), [0, 2**40, 3])

    def test_numbers_out_of_range(self):
        env = self.env
        name = "in method '%s', argument %d of type '%s'"
        cases = [
            (OverflowError, m.velko_integer_type_ub, (env, 2**31), ("velko_integer_type_ub", 2, "int")),
            (OverflowError, m.velko_integer_type_lub, (env, 0, 2**31), ("velko_integer_type_lub", 3, "int")),
            (OverflowError, m.velko_integer_type_lub, (env, -2**31 - 1, 0), ("velko_integer_type_lub", 2, "int")),
            (TypeError, m.velko_integer_type_lb, (env, 1.0), ("velko_integer_type_lb", 2, "int")),
            (OverflowError, m.velko_rational_type_ub, (env, 1e39), ("velko_rational_type_ub", 2, "float")),
            (OverflowError, m.velko_rational_type_lub, (env, 1e39, 0), ("velko_rational_type_lub", 2, "float")),
            (OverflowError, m.velko_expr_make_rational_constant, (env, 1, 2**63),
             ("velko_expr_make_rational_constant", 3, "long")),
            (TypeError, m.velko_expr_make_integer_constant, (env, 1.0),
             ("velko_expr_make_integer_constant", 2, "long")),
            (TypeError, m.velko_expr_make_rational_constant_from_float, (env, 2**1024),
             ("velko_expr_make_rational_constant_from_float", 2, "double")),
        ]
        for exc, fn, args, parts in cases:
            with self.subTest(args=parts):
                self.assertRaisesText(exc, name % parts, fn, *args)


if __name__ == "__main__":
    unittest.main()
