"""Wrappers that read problems and model objects, walk iterators, and build,
read and convert time-triggered and partial-order plans."""

import gc
import os
import unittest

import _didudiz as m
import didudiz
from didudiz import VelkoError

from support import DEREF_ERROR, HERE, ProblemFileTestCase, walk

WAREHOUSE = os.path.join(HERE, "..", "..", "data", "anml", "warehouse_robots.anml")

# Names are declared out of order so that walks by name show their order;
# Truck derives from Vehicle for the walk over the instances of a type.
FIXTURE = """\
type Place;
type Vehicle;
type Truck < Vehicle;
instance Place shop, home;
instance Truck zed, amy;
instance Vehicle bike;

constant integer speed := 2;
constant integer distance(Place from, Place to);
distance(*) := 3;

fluent boolean ready;
fluent Place at(Truck t);

action wait() {
    duration := 1;
};

action drive(Truck t, Place from, Place to) {
    duration :in [2, 4];
    [start] at(t) == from;
    [end] at(t) := to;
};

action board(Vehicle v) {
    duration := 1;
    [start] ready;
};

[start] ready := true;
[start] at(zed) := home;
goal [end] at(zed) == shop;
"""

# The element kind each iterator kind hands out: the iterator kind without
# its "_iter".
ITERATOR_KINDS = ["action", "fluent", "constant", "instance", "param", "expr", "ttplan_step", "potplan_step"]


def step_of(kind):
    return getattr(m, "velko_%s_iter_next" % kind)


def is_end(kind, item):
    return getattr(m, "velko_%s_is_error" % kind)(item) == 1


class FixtureTestCase(ProblemFileTestCase):
    """Reads the fixture problem into each test's environment and keeps its
    actions, instances and instance references at hand by name."""

    PROBLEM = FIXTURE

    def setUp(self):
        super().setUp()
        env = self.env
        self.problem = m.velko_parse_anml(env, self.path)
        self.actions = {m.velko_action_get_name(a): a
                        for a in walk(m._velko_problem_get_actions(self.problem), "action")}
        self.instances = {m.velko_instance_get_name(i): i
                          for i in walk(m._velko_problem_get_instances(self.problem), "instance")}
        self.refs = {name: m.velko_expr_make_instance_reference(env, i) for name, i in self.instances.items()}
        self.true = m.velko_expr_make_true(env)

    def tearDown(self):
        del self.problem, self.actions, self.instances, self.refs, self.true
        super().tearDown()

    def write_file(self, name, text):
        path = os.path.join(self.folder.name, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def tt_step(self, start, action, args=(), duration="1", instance=None):
        refs = [self.refs[a] for a in args]
        if instance is None:
            return m._velko_ttplan_step_new(start, self.actions[action], refs, len(refs), duration, self.true)
        return m._velko_ttplan_step_new_object_action(start, self.actions[action], refs, len(refs), duration,
                                                      self.true, self.instances[instance])

    def pot_step(self, plan, delay, action, args=(), duration="1", instance=None):
        refs = [self.refs[a] for a in args]
        if instance is None:
            return m._velko_potplan_add_step(plan, delay, self.actions[action], refs, len(refs), duration, self.true)
        return m._velko_potplan_add_step_object_action(plan, delay, self.actions[action], refs, len(refs), duration,
                                                       self.true, self.instances[instance])

    def tt_line(self, step):
        return "%s %s" % (m.velko_ttplan_step_get_start_time(step),
                          m.velko_action_get_name(m.velko_ttplan_step_get_action(step)))


class IteratorTest(FixtureTestCase):
    def test_every_getter_walks_its_elements_then_a_repeating_end(self):
        env, p, a = self.env, self.problem, self.actions
        truck = m.velko_instance_get_type(self.instances["zed"])
        vehicle = m.velko_instance_get_type(self.instances["bike"])
        fluents = {m.velko_fluent_get_name(f): f for f in walk(m._velko_problem_get_fluents(p), "fluent")}
        constants = {m.velko_constant_get_name(c): c for c in walk(m._velko_problem_get_constants(p), "constant")}
        plan = m.velko_ttplan_new(env)
        for start, action in [("3", "wait"), ("1/2", "board"), ("1/2", "wait"), ("0", "drive")]:
            m.velko_ttplan_add_step(plan, self.tt_step(start, action))
        pot = m.velko_potplan_new(env)
        last = [self.pot_step(pot, delay, "wait") for delay in ("0", "1", "2")][-1]

        name = {
            "action": m.velko_action_get_name,
            "fluent": m.velko_fluent_get_name,
            "constant": m.velko_constant_get_name,
            "instance": m.velko_instance_get_name,
            "param": m.velko_param_get_name,
            "expr": m.velko_expr_get_anml,
            "ttplan_step": self.tt_line,
            "potplan_step": m.velko_potplan_step_get_id,
        }
        # getter, its arguments, iterator kind, the elements' names in order
        cases = [
            (m._velko_problem_get_actions, (p,), "action", ["board", "drive", "wait"]),
            (m._velko_problem_get_fluents, (p,), "fluent", ["at", "ready"]),
            (m._velko_problem_get_constants, (p,), "constant", ["distance", "speed"]),
            (m._velko_problem_get_instances, (p,), "instance", ["amy", "bike", "home", "shop", "zed"]),
            (m._velko_problem_get_user_type_instances, (p, truck), "instance", ["amy", "zed"]),
            (m._velko_problem_get_user_type_instances, (p, vehicle), "instance", ["amy", "bike", "zed"]),
            (m._velko_problem_get_expressions, (p,), "expr",
             ["[start] (ready := true)", "[start] (at(zed) := home)", "[end] (at(zed) == shop)"]),
            (m._velko_action_get_parameters, (a["drive"],), "param", ["t", "from", "to"]),
            (m._velko_action_get_parameters, (a["wait"],), "param", []),
            (m._velko_action_get_expressions, (a["board"],), "expr", ["(duration := 1)", "[start] ready"]),
            (m._velko_fluent_get_parameters, (fluents["at"],), "param", ["t"]),
            (m._velko_constant_get_parameters, (constants["distance"],), "param", ["from", "to"]),
            (m._velko_ttplan_get_steps, (plan,), "ttplan_step", ["0 drive", "1/2 board", "1/2 wait", "3 wait"]),
            (m._velko_ttplan_get_steps, (m.velko_ttplan_new(env),), "ttplan_step", []),
            (m.velko_potplan_get_steps, (pot,), "potplan_step", [1, 2, 3]),
            (m.velko_potplan_get_predecessors, (pot, last), "potplan_step", []),
        ]
        for getter, args, kind, expected in cases:
            with self.subTest(getter=getter.__name__, expected=expected):
                iterator = getter(*args)
                self.assertIsInstance(iterator, getattr(didudiz, "velko_%s_iter" % kind))
                self.assertEqual(getattr(m, "velko_%s_iter_is_error" % kind)(iterator), 0)
                got = []
                for _ in expected:
                    item = step_of(kind)(iterator)
                    self.assertIsInstance(item, getattr(didudiz, "velko_" + kind))
                    self.assertFalse(is_end(kind, item))
                    got.append(name[kind](item))
                if kind == "potplan_step":
                    got.sort()  # a hash set: no order is promised
                self.assertEqual(got, expected)
                # The end is a new handle object each time, never an
                # exception: the C function leaves no message.
                end = step_of(kind)(iterator)
                again = step_of(kind)(iterator)
                self.assertIsInstance(end, getattr(didudiz, "velko_" + kind))
                self.assertIsNot(again, end)
                self.assertTrue(is_end(kind, end))
                self.assertTrue(is_end(kind, again))

    def test_a_walk_does_not_see_steps_added_after_its_iterator_was_made(self):
        plan = m.velko_ttplan_new(self.env)
        m.velko_ttplan_add_step(plan, self.tt_step("0", "wait"))
        pot = m.velko_potplan_new(self.env)
        self.pot_step(pot, "0", "wait")
        walks = [("ttplan_step", m._velko_ttplan_get_steps(plan)), ("ttplan_step", m._velko_ttplan_get_steps(plan)),
                 ("potplan_step", m.velko_potplan_get_steps(pot))]
        step_of("ttplan_step")(walks[1][1])
        # At the time being walked: its list of steps grows and moves.
        for _ in range(4):
            m.velko_ttplan_add_step(plan, self.tt_step("0", "board", ["amy"]))
            self.pot_step(pot, "1", "board", ["amy"])
        line = {"ttplan_step": self.tt_line, "potplan_step": m.velko_potplan_step_get_id}
        for (kind, iterator), expected in zip(walks, (["0 wait"], [], [1])):
            with self.subTest(kind=kind, expected=expected):
                self.assertEqual([line[kind](s) for s in walk(iterator, kind)], expected)
        self.assertEqual(len(walk(m._velko_ttplan_get_steps(plan), "ttplan_step")), 5)
        self.assertEqual(len(walk(m.velko_potplan_get_steps(pot), "potplan_step")), 5)

    def test_expressions_come_in_the_order_given(self):
        env = self.env
        # A fluent of its own: nodes over the fixture's fluents exist already.
        lit = m._velko_fluent_new(env, "lit", m.velko_boolean_type(env), [], 0, [], 0)
        ref = m._velko_expr_make_fluent_reference(env, lit)
        goal = m.velko_expr_make_temporal_expression(
            env, m.velko_expr_make_point_interval(env, m.velko_expr_make_end_anchor(env)), ref)
        init = m.velko_expr_make_temporal_expression(
            env, m.velko_expr_make_point_interval(env, m.velko_expr_make_start_anchor(env)),
            m.velko_expr_make_assign(env, ref, self.true))
        p = m._velko_problem_new(env, [], 0, [lit], 1, [], 0, [], 0, [], 0, [init, goal], 2)
        walked = walk(m._velko_problem_get_expressions(p), "expr")
        # The goal's node was made first; the order given is kept.
        self.assertEqual([m.velko_expr_equality(e, f) for e, f in zip(walked, [init, goal])], [1, 1])
        self.assertEqual(len(walked), 2)

    def test_elements_outlive_their_iterator(self):
        env = self.env
        iterator = m._velko_problem_get_actions(self.problem)
        first = step_of("action")(iterator)
        m.delete_velko_action_iter(iterator)
        del iterator
        gc.collect()
        self.assertEqual(m.velko_action_get_name(first), "board")
        self.assertEqual(len(walk(m._velko_action_get_parameters(first), "param")), 1)

        iterator = m._velko_problem_get_expressions(self.problem)
        e = step_of("expr")(iterator)
        del iterator
        gc.collect()
        self.assertEqual(m.velko_expr_get_anml(e), "[start] (ready := true)")

        # A step handle keeps its step after both the iterator and the plan
        # are gone.
        plan = m.velko_ttplan_new(env)
        m.velko_ttplan_add_step(plan, self.tt_step("5/2", "drive", ("zed", "home", "shop"), "3"))
        iterator = m._velko_ttplan_get_steps(plan)
        step = step_of("ttplan_step")(iterator)
        del iterator, plan
        gc.collect()
        self.assertEqual(m.velko_ttplan_step_get_start_time(step), "5/2")
        self.assertEqual(m.velko_ttplan_step_get_num_parameters(step), 3)

        pot = m.velko_potplan_new(env)
        self.pot_step(pot, "1", "wait")
        iterator = m.velko_potplan_get_steps(pot)
        pot_step = step_of("potplan_step")(iterator)
        del iterator, pot
        gc.collect()
        self.assertEqual(m.velko_potplan_step_get_id(pot_step), 1)
        self.assertEqual(m.velko_potplan_step_get_delay_time(pot_step), "1")

    def test_getter_argument_errors(self):
        p = self.problem
        cases = [
            (TypeError, m._velko_problem_get_actions, (p, p),
             "_didudiz._velko_problem_get_actions() takes exactly one argument (2 given)"),
            (TypeError, m._velko_problem_get_actions, (),
             "_didudiz._velko_problem_get_actions() takes exactly one argument (0 given)"),
            (ValueError, m._velko_problem_get_actions, (None,),
             "invalid null reference in method '_velko_problem_get_actions', argument 1 of type 'velko_problem'"),
            (TypeError, m._velko_problem_get_actions, (self.env,),
             "in method '_velko_problem_get_actions', argument 1 of type 'velko_problem'"),
            (TypeError, m._velko_problem_get_user_type_instances, (p,),
             "_velko_problem_get_user_type_instances expected 2 arguments, got 1"),
            (TypeError, m._velko_problem_get_user_type_instances, (p, self.instances["zed"]),
             "in method '_velko_problem_get_user_type_instances', argument 2 of type 'velko_type'"),
            (ValueError, m.velko_potplan_get_predecessors, (m.velko_potplan_new(self.env), None),
             "invalid null reference in method 'velko_potplan_get_predecessors', argument 2 of type "
             "'velko_potplan_step'"),
            (TypeError, m.velko_fluent_iter_next, (m._velko_problem_get_actions(p),),
             "in method 'velko_fluent_iter_next', argument 1 of type 'velko_fluent_iter'"),
        ]
        for exc, fn, args, text in cases:
            with self.subTest(text=text):
                self.assertRaisesText(exc, text, fn, *args)

    def test_empty_boxes_fail_in_the_c_function(self):
        cases = [(m._velko_problem_get_fluents, didudiz.velko_problem()),
                 (m._velko_action_get_parameters, didudiz.velko_action()),
                 (m._velko_ttplan_get_steps, didudiz.velko_ttplan())]
        cases += [(step_of(kind), getattr(didudiz, "velko_%s_iter" % kind)()) for kind in ITERATOR_KINDS]
        for fn, empty in cases:
            with self.subTest(entry=fn.__name__):
                self.assertRaisesText(VelkoError, DEREF_ERROR, fn, empty)


class ModelObjectQueryTest(FixtureTestCase):
    def test_anml_texts_and_arities(self):
        p = self.problem
        cases = [(f, m.velko_fluent_get_anml, m.velko_fluent_get_arity)
                 for f in walk(m._velko_problem_get_fluents(p), "fluent")]
        cases += [(c, m.velko_constant_get_anml, m.velko_constant_get_arity)
                  for c in walk(m._velko_problem_get_constants(p), "constant")]
        expected = [("at(Truck t)", 1), ("ready", 0), ("distance(Place from, Place to)", 2), ("speed", 0)]
        self.assertEqual(len(cases), len(expected))
        for (obj, anml, arity), (text, n) in zip(cases, expected):
            with self.subTest(text=text):
                first, second = anml(obj), anml(obj)
                self.assertIs(type(first), str)
                self.assertEqual(first, text)
                self.assertEqual(second, first)
                self.assertIsNot(second, first)
                self.assertEqual(arity(obj), n)
        self.assertRaisesText(VelkoError, DEREF_ERROR, m.velko_fluent_get_anml, didudiz.velko_fluent())
        self.assertRaisesText(VelkoError, DEREF_ERROR, m.velko_constant_get_anml, didudiz.velko_constant())

    def test_temporal_uncertainty_of_actions(self):
        env, a = self.env, self.actions
        self.assertEqual([m.velko_action_is_temporally_uncertain(a[n]) for n in ("board", "drive", "wait")],
                         [0, 1, 0])
        # An uncertain duration inside a temporal expression counts too.
        one, two = m.velko_expr_make_integer_constant(env, 1), m.velko_expr_make_integer_constant(env, 2)
        uncertain = m.velko_expr_make_in_assign(env, m.velko_expr_make_duration_anchor(env),
                                                m.velko_expr_make_closed_interval(env, one, two))
        at_start = m.velko_expr_make_point_interval(env, m.velko_expr_make_start_anchor(env))
        timed = m.velko_expr_make_temporal_expression(env, at_start, uncertain)
        action = m._velko_action_new(env, "hesitate", [], 0, [], 0, [timed], 1, [], 0)
        self.assertEqual(m.velko_action_is_temporally_uncertain(action), 1)
        self.assertRaisesText(VelkoError, DEREF_ERROR, m.velko_action_is_temporally_uncertain,
                              didudiz.velko_action())

    def test_flatness(self):
        self.assertEqual(m.velko_problem_is_flat(self.problem), 1)
        nested = m.velko_parse_anml(self.env, WAREHOUSE)
        self.assertEqual(m.velko_problem_is_flat(nested), 0)
        self.assertEqual(m.velko_problem_is_flat(m.velko_problem_flatten(nested)), 1)
        self.assertRaisesText(VelkoError, DEREF_ERROR, m.velko_problem_is_flat, didudiz.velko_problem())


class TimeTriggeredPlanTest(FixtureTestCase):
    def test_read_a_plan_file(self):
        path = self.write_file("plan.txt", "\n".join([
            "; a comment and a blank line are skipped",
            "",
            "2.5: wait() [1]",
            "0: drive(zed, home, shop) [3]",
            "0: board(bike) [1/2]",
        ]) + "\n")
        plan = m.velko_parse_ttplan(self.problem, path)
        self.assertIsInstance(plan, didudiz.velko_ttplan)
        self.assertEqual(m.velko_ttplan_get_size(plan), 3)
        self.assertEqual(m.velko_ttplan_get_string(plan),
                         "0: drive(zed, home, shop) [3]\n0: board(bike) [0.5]\n2.5: wait() [1]\n")
        steps = walk(m._velko_ttplan_get_steps(plan), "ttplan_step")
        self.assertEqual([m.velko_ttplan_step_get_start_time(s) for s in steps], ["0", "0", "5/2"])
        self.assertEqual([m.velko_ttplan_step_get_duration(s) for s in steps], ["3", "1/2", "1"])
        drive = steps[0]
        self.assertEqual(m.velko_action_equality(m.velko_ttplan_step_get_action(drive), self.actions["drive"]), 1)
        self.assertEqual([m.velko_expr_equality(m.velko_ttplan_step_get_parameter(drive, i), self.refs[name])
                          for i, name in enumerate(["zed", "home", "shop"])], [1, 1, 1])
        # A plan read from text has no post-conditions: a null handle, no error.
        self.assertEqual(m.velko_expr_is_error(m.velko_ttplan_step_get_post_condition(drive)), 1)

    def test_read_failures(self):
        missing = os.path.join(self.folder.name, "no such plan.txt")
        self.assertRaisesText(VelkoError, "InvalidParameterError: File '%s' does not exist!" % missing,
                              m.velko_parse_ttplan, self.problem, missing)
        cases = [
            ("0: wait() [1]\n0: fly() [1]\n", "ParserError: Action not found: fly at line 2"),
            ("0: nobody.wait() [1]\n", "ParserError: Object not found: nobody at line 1"),
        ]
        for text, message in cases:
            with self.subTest(message=message):
                self.assertRaisesText(VelkoError, message, m.velko_parse_ttplan, self.problem,
                                      self.write_file("bad.txt", text))
        self.assertRaisesText(TypeError, "velko_parse_ttplan expected 2 arguments, got 1",
                              m.velko_parse_ttplan, self.problem)
        self.assertRaisesText(TypeError, "in method 'velko_parse_ttplan', argument 2 of type 'char const *'",
                              m.velko_parse_ttplan, self.problem, None)

    def test_validate(self):
        cases = [
            ("0: drive(zed, home, shop) [4]\n", 1),
            ("0: drive(zed, home, shop) [4]\n1: board(bike) [1]\n", 1),
            # An uncertain duration is compiled to its longest: plans commit to it.
            ("0: drive(zed, home, shop) [3]\n", 0),
            ("", 0),  # the goal is not reached
            ("0: drive(zed, shop, home) [3]\n", 0),  # zed is not at shop
            ("0: drive(zed, home, shop) [5]\n", 0),  # longer than the action may last
        ]
        for text, valid in cases:
            with self.subTest(plan=text):
                plan = m.velko_parse_ttplan(self.problem, self.write_file("plan.txt", text))
                result = m.velko_ttplan_validate(self.problem, plan)
                self.assertIs(type(result), int)
                self.assertEqual(result, valid)
        self.assertRaisesText(VelkoError, DEREF_ERROR, m.velko_ttplan_validate, self.problem, didudiz.velko_ttplan())

    def test_empty_plan(self):
        plan = m.velko_ttplan_new(self.env)
        self.assertIsInstance(plan, didudiz.velko_ttplan)
        self.assertEqual(m.velko_ttplan_get_size(plan), 0)
        self.assertEqual(m.velko_ttplan_get_string(plan), "")
        self.assertEqual(walk(m._velko_ttplan_get_steps(plan), "ttplan_step"), [])
        self.assertRaisesText(VelkoError, DEREF_ERROR, m.velko_ttplan_new, didudiz.velko_env())

    def test_build_a_plan_step_by_step(self):
        plan = m.velko_ttplan_new(self.env)
        steps = [self.tt_step("3", "wait"), self.tt_step("1/2", "board", ["bike"]),
                 self.tt_step("1/2", "board", ["amy"]), self.tt_step("0", "drive", ["zed", "home", "shop"], "4/2")]
        for n, step in enumerate(steps, 1):
            self.assertEqual(m.velko_ttplan_add_step(plan, step), 0)
            self.assertEqual(m.velko_ttplan_get_size(plan), n)
        walked = walk(m._velko_ttplan_get_steps(plan), "ttplan_step")
        self.assertEqual([m.velko_ttplan_step_get_start_time(s) for s in walked], ["0", "1/2", "1/2", "3"])
        self.assertEqual([m.velko_expr_get_anml(m.velko_ttplan_step_get_parameter(s, 0)) for s in walked[1:3]],
                         ["bike", "amy"])
        first, second = m.velko_ttplan_get_string(plan), m.velko_ttplan_get_string(plan)
        self.assertEqual(first, "0: drive(zed, home, shop) [2]\n0.5: board(bike) [1]\n0.5: board(amy) [1]\n"
                                "3: wait() [1]\n")
        self.assertEqual(second, first)
        self.assertIsNot(second, first)
        # One step added twice is held twice.
        twice = self.tt_step("9", "wait")
        m.velko_ttplan_add_step(plan, twice)
        m.velko_ttplan_add_step(plan, twice)
        self.assertEqual(m.velko_ttplan_get_size(plan), 6)
        self.assertEqual([self.tt_line(s) for s in walk(m._velko_ttplan_get_steps(plan), "ttplan_step")][-2:],
                         ["9 wait", "9 wait"])

    def test_plan_text_rounds_times_unless_asked_not_to(self):
        plan = m.velko_ttplan_new(self.env)
        step = self.tt_step("1/3", "wait", duration="2/3")
        m.velko_ttplan_add_step(plan, step)
        self.assertEqual(m.velko_ttplan_get_string(plan), "0.33: wait() [0.67]\n")
        # The step readers never round.
        self.assertEqual(m.velko_ttplan_step_get_start_time(step), "1/3")
        self.assertEqual(m.velko_ttplan_step_get_duration(step), "2/3")
        m.velko_env_set_boolean_option(self.env, "rational-precision", 1)
        self.assertEqual(m.velko_ttplan_get_string(plan), "1/3: wait() [2/3]\n")

    def test_step_readers(self):
        env = self.env
        post = m.velko_expr_make_not(env, m._velko_expr_make_fluent_reference(
            env, walk(m._velko_problem_get_fluents(self.problem), "fluent")[1]))
        refs = [self.refs[n] for n in ("zed", "home", "shop")]
        step = m._velko_ttplan_step_new("3/2", self.actions["drive"], refs, 3, "8/4", post)
        self.assertIsInstance(step, didudiz.velko_ttplan_step)
        texts = [m.velko_ttplan_step_get_start_time(step), m.velko_ttplan_step_get_duration(step)]
        self.assertEqual(texts, ["3/2", "2"])
        self.assertEqual([type(t) for t in texts], [str, str])
        self.assertIsNot(m.velko_ttplan_step_get_start_time(step), texts[0])
        action = m.velko_ttplan_step_get_action(step)
        self.assertIsInstance(action, didudiz.velko_action)
        self.assertEqual(m.velko_action_equality(action, self.actions["drive"]), 1)
        self.assertEqual(m.velko_ttplan_step_get_num_parameters(step), 3)
        for i, ref in enumerate(refs):
            self.assertEqual(m.velko_expr_equality(m.velko_ttplan_step_get_parameter(step, i), ref), 1)
        self.assertEqual(m.velko_expr_equality(m.velko_ttplan_step_get_post_condition(step), post), 1)
        # No instance: a handle object all the same, whose box holds nothing.
        nobody = m.velko_ttplan_step_get_instance(step)
        self.assertIsInstance(nobody, didudiz.velko_instance)
        self.assertEqual(m.velko_instance_is_error(nobody), 0)
        self.assertRaisesText(VelkoError, DEREF_ERROR, m.velko_instance_get_name, nobody)

        bound = self.tt_step("0", "wait", instance="bike")
        self.assertEqual(m.velko_instance_equality(m.velko_ttplan_step_get_instance(bound),
                                                   self.instances["bike"]), 1)
        plan = m.velko_ttplan_new(env)
        m.velko_ttplan_add_step(plan, bound)
        self.assertEqual(m.velko_ttplan_get_string(plan), "0: bike.wait() [1]\n")

    def test_parameter_index(self):
        step = self.tt_step("0", "drive", ["zed", "home", "shop"])
        text = "in method 'velko_ttplan_step_get_parameter', argument 2 of type 'unsigned int'"
        self.assertRaisesText(OverflowError, text, m.velko_ttplan_step_get_parameter, step, 4294967296)
        self.assertRaisesText(OverflowError, text, m.velko_ttplan_step_get_parameter, step, -1)
        self.assertRaisesText(TypeError, text, m.velko_ttplan_step_get_parameter, step, 1.0)
        self.assertRaisesText(TypeError, "velko_ttplan_step_get_parameter expected 2 arguments, got 1",
                              m.velko_ttplan_step_get_parameter, step)
        self.assertEqual(m.velko_expr_get_anml(m.velko_ttplan_step_get_parameter(step, 2)), "shop")
        # Past the last argument the C function refuses instead of reading on.
        with self.assertRaises(VelkoError):
            m.velko_ttplan_step_get_parameter(step, 3)

    def test_step_failures(self):
        wait = self.actions["wait"]
        cases = [
            (("1.5", wait, [], 0, "1", self.true),
             "InvalidParameterError: The start time '1.5' is not an integer or a fraction"),
            # Read as the plan reader reads the times of a line.
            (("-1", wait, [], 0, "1", self.true), "InvalidParameterError: The start time -1 is negative"),
            (("0x10", wait, [], 0, "1", self.true),
             "InvalidParameterError: The start time '0x10' is not a number written as digits, optionally followed by '.' or '/' and digits"),
            (("0", wait, [], 0, "soon", self.true),
             "InvalidParameterError: The duration 'soon' is not a number written as digits, optionally followed by '.' or '/' and digits"),
            (("1/0", wait, [], 0, "1", self.true),
             "InvalidParameterError: The start time 1/0 has a zero denominator"),
            (("0", wait, [], 0, "1", didudiz.velko_expr()), DEREF_ERROR),
            (("0", didudiz.velko_action(), [], 0, "1", self.true), DEREF_ERROR),
        ]
        for args, text in cases:
            with self.subTest(text=text):
                self.assertRaisesText(VelkoError, text, m._velko_ttplan_step_new, *args)
        self.assertRaisesText(VelkoError, DEREF_ERROR, m._velko_ttplan_step_new_object_action,
                              "0", wait, [], 0, "1", self.true, didudiz.velko_instance())
        self.assertRaisesText(
            ValueError, "invalid null reference in method '_velko_ttplan_step_new', argument 6 of type 'velko_expr'",
            m._velko_ttplan_step_new, "0", wait, [], 0, "1", None)
        plan = m.velko_ttplan_new(self.env)
        self.assertRaisesText(VelkoError, DEREF_ERROR, m.velko_ttplan_add_step, plan, didudiz.velko_ttplan_step())
        self.assertEqual(m.velko_ttplan_get_size(plan), 0)


class PartialOrderPlanTest(FixtureTestCase):
    def test_empty_plan(self):
        plan = m.velko_potplan_new(self.env)
        self.assertIsInstance(plan, didudiz.velko_potplan)
        self.assertEqual(m.velko_potplan_get_size(plan), 0)
        self.assertEqual(m.velko_potplan_get_string(plan), "Steps to execute:\nSubject to:\n")
        self.assertEqual(walk(m.velko_potplan_get_steps(plan), "potplan_step"), [])

    def test_add_and_read_steps(self):
        env = self.env
        plan = m.velko_potplan_new(env)
        steps = [self.pot_step(plan, "0", "drive", ["zed", "home", "shop"], "3"),
                 self.pot_step(plan, "5/2", "board", ["amy"]),
                 self.pot_step(plan, "1", "wait", instance="bike", duration="6/4")]
        self.assertEqual([m.velko_potplan_step_get_id(s) for s in steps], [1, 2, 3])
        self.assertEqual(m.velko_potplan_get_size(plan), 3)
        first, second = m.velko_potplan_get_string(plan), m.velko_potplan_get_string(plan)
        self.assertEqual(first, "Steps to execute:\n"
                                " 1) drive(zed, home, shop) with duration 3\n"
                                " 2) board(amy) with delay 5/2 with duration 1\n"
                                " 3) bike.wait() with delay 1 with duration 3/2\n"
                                "Subject to:\n")
        self.assertEqual(second, first)
        self.assertIsNot(second, first)

        # The steps of a walk share their steps with the plan.
        by_id = {m.velko_potplan_step_get_id(s): s for s in walk(m.velko_potplan_get_steps(plan), "potplan_step")}
        self.assertEqual(sorted(by_id), [1, 2, 3])
        for step in by_id.values():
            self.assertEqual(walk(m.velko_potplan_get_predecessors(plan, step), "potplan_step"), [])
        board, bound = by_id[2], by_id[3]
        self.assertEqual(m.velko_potplan_step_get_delay_time(board), "5/2")
        self.assertEqual(m.velko_potplan_step_get_duration(bound), "3/2")
        self.assertEqual(m.velko_action_equality(m.velko_potplan_step_get_action(board), self.actions["board"]), 1)
        self.assertEqual(m.velko_potplan_step_get_num_parameters(board), 1)
        self.assertEqual(m.velko_expr_equality(m.velko_potplan_step_get_parameter(board, 0), self.refs["amy"]), 1)
        self.assertEqual(m.velko_expr_equality(m.velko_potplan_step_get_post_condition(board), self.true), 1)
        self.assertEqual(m.velko_instance_equality(m.velko_potplan_step_get_instance(bound),
                                                   self.instances["bike"]), 1)
        nobody = m.velko_potplan_step_get_instance(board)
        self.assertEqual(m.velko_instance_is_error(nobody), 0)
        self.assertRaisesText(VelkoError, DEREF_ERROR, m.velko_instance_get_name, nobody)
        self.assertRaisesText(
            OverflowError, "in method 'velko_potplan_step_get_parameter', argument 2 of type 'unsigned int'",
            m.velko_potplan_step_get_parameter, board, -1)

    def test_failed_additions_leave_the_plan_unchanged(self):
        plan = m.velko_potplan_new(self.env)
        wait = self.actions["wait"]
        cases = [
            (("1.5", wait, [], 0, "1", self.true),
             "InvalidParameterError: The delay '1.5' is not an integer or a fraction"),
            (("-1", wait, [], 0, "1", self.true), "InvalidParameterError: The delay -1 is negative"),
            (("3/-2", wait, [], 0, "1", self.true),
             "InvalidParameterError: The delay '3/-2' is not a number written as digits, optionally followed by '.' or '/' and digits"),
            (("0", wait, [], 0, "1/0", self.true), "InvalidParameterError: The duration 1/0 has a zero denominator"),
            (("0", wait, [], 0, "1", didudiz.velko_expr()), DEREF_ERROR),
        ]
        for args, text in cases:
            with self.subTest(text=text):
                self.assertRaisesText(VelkoError, text, m._velko_potplan_add_step, plan, *args)
        self.assertRaisesText(VelkoError, DEREF_ERROR, m._velko_potplan_add_step_object_action,
                              plan, "0", wait, [], 0, "1", self.true, didudiz.velko_instance())
        self.assertEqual(m.velko_potplan_get_size(plan), 0)
        # Ids count only the steps that were added.
        self.assertEqual(m.velko_potplan_step_get_id(self.pot_step(plan, "0", "wait")), 1)

    def test_predecessors_of_a_step_of_another_plan(self):
        plan, other = m.velko_potplan_new(self.env), m.velko_potplan_new(self.env)
        self.pot_step(plan, "0", "wait")
        stranger = self.pot_step(other, "0", "wait")
        self.assertRaisesText(VelkoError, "InternalError: Trying to access precedences of a non-existing step!",
                              m.velko_potplan_get_predecessors, plan, stranger)


class ConversionTest(FixtureTestCase):
    def test_time_triggered_to_partial_order(self):
        tt = m.velko_ttplan_new(self.env)
        for step in [self.tt_step("2", "drive", ["zed", "home", "shop"], "3"),
                     self.tt_step("0", "wait", instance="bike"),
                     self.tt_step("1/2", "board", ["amy"])]:
            m.velko_ttplan_add_step(tt, step)
        pot = m.velko_potplan_from_ttplan(tt)
        self.assertIsInstance(pot, didudiz.velko_potplan)
        self.assertEqual(m.velko_potplan_get_size(pot), 3)
        # Ids follow the start times, which become the delays.
        self.assertEqual(m.velko_potplan_get_string(pot), "Steps to execute:\n"
                                                          " 1) bike.wait() with duration 1\n"
                                                          " 2) board(amy) with delay 1/2 with duration 1\n"
                                                          " 3) drive(zed, home, shop) with delay 2 with duration 3\n"
                                                          "Subject to:\n")
        steps = walk(m.velko_potplan_get_steps(pot), "potplan_step")
        delays = sorted((m.velko_potplan_step_get_id(s), m.velko_potplan_step_get_delay_time(s)) for s in steps)
        self.assertEqual(delays, [(1, "0"), (2, "1/2"), (3, "2")])
        for s in steps:
            self.assertEqual(walk(m.velko_potplan_get_predecessors(pot, s), "potplan_step"), [])
        first = next(s for s in steps if m.velko_potplan_step_get_id(s) == 1)
        self.assertEqual(m.velko_instance_equality(m.velko_potplan_step_get_instance(first),
                                                   self.instances["bike"]), 1)
        # The source plan is left as it was.
        self.assertEqual(m.velko_ttplan_get_size(tt), 3)

    def test_partial_order_to_time_triggered_and_back(self):
        pot = m.velko_potplan_new(self.env)
        self.pot_step(pot, "5/2", "wait")
        self.pot_step(pot, "0", "board", ["bike"], "2")
        tt = m.velko_ttplan_from_potplan(pot)
        self.assertIsInstance(tt, didudiz.velko_ttplan)
        self.assertEqual(m.velko_ttplan_get_string(tt), "0: board(bike) [2]\n2.5: wait() [1]\n")
        starts = [m.velko_ttplan_step_get_start_time(s) for s in walk(m._velko_ttplan_get_steps(tt), "ttplan_step")]
        self.assertEqual(starts, ["0", "5/2"])
        again = m.velko_ttplan_from_potplan(m.velko_potplan_from_ttplan(tt))
        self.assertEqual(m.velko_ttplan_get_string(again), m.velko_ttplan_get_string(tt))

    def test_conversion_argument_errors(self):
        cases = [
            (VelkoError, m.velko_potplan_from_ttplan, didudiz.velko_ttplan(), DEREF_ERROR),
            (VelkoError, m.velko_ttplan_from_potplan, didudiz.velko_potplan(), DEREF_ERROR),
            (TypeError, m.velko_potplan_from_ttplan, m.velko_potplan_new(self.env),
             "in method 'velko_potplan_from_ttplan', argument 1 of type 'velko_ttplan'"),
            (ValueError, m.velko_ttplan_from_potplan, None,
             "invalid null reference in method 'velko_ttplan_from_potplan', argument 1 of type 'velko_potplan'"),
        ]
        for exc, fn, arg, text in cases:
            with self.subTest(text=text):
                self.assertRaisesText(exc, text, fn, arg)


if __name__ == "__main__":
    unittest.main()
