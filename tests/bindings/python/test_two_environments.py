"""Objects of two environments are refused wherever they would meet, a plan
keeps what it needs once its problem is dropped, and seeded random
sequences of making, using, deleting and dropping objects of two
environments end without a crash."""

import gc
import os
import random
import unittest

import _didudiz as m
import didudiz
from didudiz import VelkoError

from support import HERE, run_python

DATA = os.path.join(HERE, "..", "..", "data", "anml")
LAMPS = os.path.join(DATA, "lamps.anml")
SIM_LAMPS = os.path.join(DATA, "sim_lamps.anml")
FERRY = os.path.join(DATA, "ferry.anml")


def refused(what):
    return "InvalidParameterError: The %s belongs to another environment" % what


class TwoEnvironmentsTest(unittest.TestCase):
    def test_crash_cases_end_cleanly_in_a_fresh_interpreter(self):
        # Before, each of these read freed memory once b was gone.
        cases = [
            ("expression with a child of another environment", [
                "inner = m.velko_expr_make_false(b)",
                "r = None",
                "try:",
                "    r = m.velko_expr_make_or(a, m.velko_expr_make_true(a), inner)",
                "except didudiz.VelkoError as error:",
                "    print(error)",
                "del inner, b",
                "gc.collect()",
                "if r is not None:",
                "    print(m.velko_expr_get_anml(r))",
                "print(m.velko_expr_get_anml(m.velko_expr_make_or(a, m.velko_expr_make_true(a),"
                " m.velko_expr_make_false(a))))",
            ], [refused("second operand"), "(true or false)"]),
            ("simulator over a problem of another environment", [
                "p = m.velko_parse_anml(b, %r)" % SIM_LAMPS,
                "sim = None",
                "try:",
                "    sim = m.velko_new_simulator(a, p, 30)",
                "except didudiz.VelkoError as error:",
                "    print(error)",
                "del p, b",
                "gc.collect()",
                "if sim is not None:",
                "    m.velko_do_step(sim, m.velko_get_initial_state(sim), 0, 1)",
                "print('done')",
            ], [refused("problem"), "done"]),
            ("validation of a plan of another environment", [
                "pa = m.velko_parse_anml(a, %r)" % LAMPS,
                "pb = m.velko_parse_anml(b, %r)" % LAMPS,
                "plan = m._velko_do_ftp_planning(pb)",
                "try:",
                "    m.velko_ttplan_validate(pa, plan)",
                "except didudiz.VelkoError as error:",
                "    print(error)",
                "print(m.velko_ttplan_validate(pb, plan))",
            ], [refused("plan"), "1"]),
        ]
        for name, lines, expected in cases:
            with self.subTest(name):
                code = "\n".join(["import gc, _didudiz as m, didudiz",
                                  "a = m.velko_env_new()", "b = m.velko_env_new()"] + lines)
                status, out, err = run_python(code)
                self.assertEqual((status, out.splitlines()), (0, expected), err)

    def test_validation_refuses_a_plan_of_another_problems_actions(self):
        env = m.velko_env_new()
        lamps = m.velko_parse_anml(env, LAMPS)
        load = m.velko_action_iter_next(m._velko_problem_get_actions(m.velko_parse_anml(env, FERRY)))
        plan = m.velko_ttplan_new(env)
        m.velko_ttplan_add_step(plan, m._velko_ttplan_step_new("0", load, [], 0, "3", m.velko_expr_make_true(env)))
        with self.assertRaises(VelkoError) as caught:
            m.velko_ttplan_validate(lamps, plan)
        self.assertEqual(str(caught.exception), "InvalidParameterError: The step at 0 applies the action 'load', "
                         "which is not an action of the problem")


def step_lines(plan):
    """Action name and printed arguments of every step of a plan."""
    lines = []
    steps = m._velko_ttplan_get_steps(plan)
    while True:
        step = m.velko_ttplan_step_iter_next(steps)
        if m.velko_ttplan_step_is_error(step):
            return lines
        args = [m.velko_expr_get_anml(m.velko_ttplan_step_get_parameter(step, i))
                for i in range(m.velko_ttplan_step_get_num_parameters(step))]
        lines.append(" ".join([m.velko_action_get_name(m.velko_ttplan_step_get_action(step))] + args))


class PlanKeepsItsProblemTest(unittest.TestCase):
    def test_plan_of_a_dropped_problem_reads_as_before(self):
        env = m.velko_env_new()
        held = m.velko_parse_anml(env, LAMPS)
        expected_text = m.velko_ttplan_get_string(m._velko_do_ftp_planning(held))
        expected_steps = step_lines(m._velko_do_ftp_planning(held))
        del held

        plan = m._velko_do_ftp_planning(m.velko_parse_anml(env, LAMPS))
        gc.collect()
        self.assertEqual(m.velko_ttplan_get_string(plan), expected_text)
        self.assertEqual(step_lines(plan), expected_steps)
        self.assertEqual(len(expected_steps), 2)

        # A step outlives its plan and iterator, and its argument reads.
        step = m.velko_ttplan_step_iter_next(m._velko_ttplan_get_steps(plan))
        del plan
        gc.collect()
        self.assertEqual("switch_on " + m.velko_expr_get_anml(m.velko_ttplan_step_get_parameter(step, 0)),
                         expected_steps[0])

        # And an argument outlives its step.
        arg = m.velko_ttplan_step_get_parameter(step, 0)
        del step
        gc.collect()
        self.assertEqual("switch_on " + m.velko_expr_get_anml(arg), expected_steps[0])

        partial = m._velko_do_tsimple_planning(m.velko_parse_anml(env, LAMPS))
        gc.collect()
        self.assertIn("switch_on", m.velko_potplan_get_string(partial))


# ---- random sequences ----

SEED = 20261214
SEQUENCES = 250
STEPS = 28


class Pool:
    """The objects a sequence holds, by kind; each entry is (object, env id)."""

    def __init__(self, rng):
        self.rng = rng
        self.items = {}
        self.next_env = 0

    def add(self, kind, obj, env_id, **extra):
        self.items.setdefault(kind, []).append(dict(obj=obj, env=env_id, **extra))

    def pick(self, kind):
        items = self.items.get(kind)
        return self.rng.choice(items) if items else None

    def remove(self, kind, item):
        self.items[kind].remove(item)

    def kinds(self):
        return [k for k, v in self.items.items() if v]


DELETERS = {
    "env": m.delete_velko_env,
    "expr": m.delete_velko_expr,
    "problem": m.delete_velko_problem,
    "plan": m.delete_velko_ttplan,
    "potplan": m.delete_velko_potplan,
    "step": m.delete_velko_ttplan_step,
    "simulator": m.delete_velko_simulator,
    "state": m.delete_velko_state,
    "action_iter": m.delete_velko_action_iter,
    "step_iter": m.delete_velko_ttplan_step_iter,
    "table": m.delete_velko_function_value,
    "constant": m.delete_velko_constant,
}


def effect_simulator(env, compute):
    """A simulator over one action, go, whose end sets the fluent done
    through a simulated effect running compute."""
    done = m._velko_fluent_new(env, "done", m.velko_boolean_type(env), [], 0, [], 0)
    ref = m._velko_expr_make_fluent_reference(env, done)
    end = m.velko_expr_make_point_interval(env, m.velko_expr_make_end_anchor(env))
    effect = m.py_velko_simulated_effect_new(end, [ref], 1, compute)
    duration = m.velko_expr_make_assign(env, m.velko_expr_make_duration_anchor(env),
                                        m.velko_expr_make_integer_constant(env, 1))
    go = m._velko_action_new(env, "go", [], 0, [], 0, [duration], 1, [effect], 1)
    start = m.velko_expr_make_point_interval(env, m.velko_expr_make_start_anchor(env))
    initially = m.velko_expr_make_temporal_expression(env, start,
                                                      m.velko_expr_make_assign(env, ref, m.velko_expr_make_false(env)))
    problem = m._velko_problem_new(env, [go], 1, [done], 1, [], 0, [], 0, [], 0, [initially], 1)
    return m.velko_new_simulator(env, problem, 10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4)


class RandomSequenceTest(unittest.TestCase):
    """Every call either succeeds or raises VelkoError; a call given objects
    of two environments raises it with the refusal text."""

    def expect(self, envs, call, *args):
        """Runs call; when the objects came from more than one environment it
        must be refused. Returns the result, or None when it raised."""
        mixed = len(set(envs)) > 1
        try:
            result = call(*args)
        except VelkoError as error:
            if mixed:
                self.assertIn("belongs to another environment", str(error))
            return None
        self.assertFalse(mixed, "%s accepted objects of two environments" % call.__name__)
        return result

    def op_env(self, pool):
        if len(pool.items.get("env", [])) < 2:
            pool.add("env", m.velko_env_new(), pool.next_env)
            pool.next_env += 1

    def op_problem(self, pool):
        e = pool.pick("env")
        if e is not None:
            path = pool.rng.choice([LAMPS, SIM_LAMPS])
            pool.add("problem", m.velko_parse_anml(e["obj"], path), e["env"], path=path)

    def op_expr(self, pool):
        e = pool.pick("env")
        if e is None:
            return
        maker = pool.rng.choice([m.velko_expr_make_true, m.velko_expr_make_false,
                                 lambda env: m.velko_expr_make_integer_constant(env, pool.rng.randrange(5))])
        pool.add("expr", maker(e["obj"]), e["env"])

    def op_combine(self, pool):
        e, x, y = pool.pick("env"), pool.pick("expr"), pool.pick("expr")
        if e is None or x is None or y is None:
            return
        maker = pool.rng.choice([m.velko_expr_make_and, m.velko_expr_make_or, m.velko_expr_make_plus])
        r = self.expect([e["env"], x["env"], y["env"]], maker, e["obj"], x["obj"], y["obj"])
        if r is not None:
            pool.add("expr", r, e["env"])

    def op_print(self, pool):
        x = pool.pick("expr")
        if x is not None:
            self.assertIsInstance(m.velko_expr_get_anml(x["obj"]), str)

    def op_plan(self, pool):
        p = pool.pick("problem")
        if p is None or p["path"] != LAMPS:
            return
        if pool.rng.random() < 0.7:
            plan = m._velko_do_ftp_planning(p["obj"])
            self.assertIn("switch_on", m.velko_ttplan_get_string(plan))
            pool.add("plan", plan, p["env"], path=p["path"])
        else:
            plan = m._velko_do_tsimple_planning(p["obj"])
            self.assertIn("switch_on", m.velko_potplan_get_string(plan))
            pool.add("potplan", plan, p["env"])

    def op_validate(self, pool):
        p, plan = pool.pick("problem"), pool.pick("plan")
        if p is None or plan is None:
            return
        mixed = p["env"] != plan["env"]
        try:
            valid = m.velko_ttplan_validate(p["obj"], plan["obj"])
        except VelkoError as error:
            text = str(error)
            self.assertTrue("belongs to another environment" in text if mixed
                            else "not an action of the problem" in text, text)
            return
        self.assertFalse(mixed)
        if p["path"] == plan["path"]:
            self.assertEqual(valid, 1)

    def op_simulator(self, pool):
        e, p = pool.pick("env"), pool.pick("problem")
        if e is None or p is None or p["path"] != SIM_LAMPS:
            return
        sim = self.expect([e["env"], p["env"]], m.velko_new_simulator, e["obj"], p["obj"], 10)
        if sim is not None:
            pool.add("simulator", sim, e["env"], actions=m.velko_get_action_number(sim) - 1)

    def op_state(self, pool):
        sim = pool.pick("simulator")
        if sim is None:
            return
        state = pool.pick("state")
        if state is None or pool.rng.random() < 0.3:
            pool.add("state", m.velko_get_initial_state(sim["obj"]), sim["env"], sim=sim["obj"])
            return
        index = pool.rng.randrange(max(sim["actions"], 1) + 1)
        try:
            nxt = m.velko_do_step(sim["obj"], state["obj"], index, 1)
        except VelkoError:
            return  # a state of another simulator, or an index out of range
        if not m.velko_state_is_error(nxt):
            pool.add("state", nxt, sim["env"], sim=sim["obj"])

    def op_table(self, pool):
        x = pool.pick("expr")
        if x is not None:
            # What the table holds, shared by every handle of it: the
            # environments of its default and of its other entries, and that
            # of the constant that holds it.
            table = dict(default=x["env"], entries=set(), holder=None)
            pool.add("table", m.velko_function_value_new_default_value(x["obj"]), x["env"], table=table)

    def op_fill_table(self, pool):
        self.fill(pool, pool.pick("table"))

    def fill(self, pool, t):
        x = pool.pick("expr")
        if t is None or x is None:
            return
        table = t["table"]
        envs = [x["env"]] + ([table["holder"]] if table["holder"] is not None else [])
        if pool.rng.random() < 0.5:
            if self.expect(envs, m.velko_function_value_set_default_value, t["obj"], x["obj"]) is not None:
                table["default"] = x["env"]
        elif self.expect(envs, m._velko_function_value_add_assignment, t["obj"], [x["obj"]], 1, x["obj"]) is not None:
            table["entries"].add(x["env"])

    def op_constant(self, pool):
        e, t = pool.pick("env"), pool.pick("table")
        if e is None or t is None:
            return
        table = t["table"]
        envs = [e["env"], table["default"]] + list(table["entries"])
        envs += [table["holder"]] if table["holder"] is not None else []
        c = self.expect(envs, m._velko_constant_new, e["obj"], "c", m.velko_boolean_type(e["obj"]), [], 0, [], 0,
                        t["obj"])
        if c is not None:
            table["holder"] = e["env"]
            pool.add("constant", c, e["env"])
            # The constant's table through a handle of its own.
            pool.add("table", m.velko_constant_get_value(c), e["env"], table=table)
            self.fill(pool, pool.items["table"][-1])
            self.assertIsInstance(m.velko_constant_get_anml(c), str)

    def op_print_constant(self, pool):
        c = pool.pick("constant")
        if c is not None:
            self.assertIsInstance(m.velko_constant_get_anml(c["obj"]), str)

    def op_effect(self, pool):
        e, v = pool.pick("env"), pool.pick("env")
        if e is None:
            return
        # The callable holds its value for one call only: afterwards only
        # the state may hold it.
        values = [m.velko_expr_make_true(v["obj"])]

        def compute(state, interpretation, arguments, results):
            if values:
                m.velko_vector_add_expr(results, values.pop())

        sim = effect_simulator(e["obj"], compute)
        opened = m.velko_do_step(sim, m.velko_get_initial_state(sim), 0, 0)
        ended = self.expect([e["env"], v["env"]], m.velko_do_step, sim, opened, 1, 0)
        if ended is not None:
            pool.add("effect_state", ended, e["env"], sim=sim)

    def op_effect_values(self, pool):
        s = pool.pick("effect_state")
        if s is not None:
            self.assertEqual(m.velko_get_state_values(s["sim"], s["obj"], 1), [1.0])

    def op_iterator(self, pool):
        if pool.rng.random() < 0.5:
            p = pool.pick("problem")
            if p is not None:
                pool.add("action_iter", m._velko_problem_get_actions(p["obj"]), p["env"])
        else:
            plan = pool.pick("plan")
            if plan is not None:
                pool.add("step_iter", m._velko_ttplan_get_steps(plan["obj"]), plan["env"])

    def op_next(self, pool):
        if pool.rng.random() < 0.5:
            it = pool.pick("action_iter")
            if it is not None:
                a = m.velko_action_iter_next(it["obj"])
                if not m.velko_action_is_error(a):
                    self.assertIsInstance(m.velko_action_get_name(a), str)
        else:
            it = pool.pick("step_iter")
            if it is not None:
                step = m.velko_ttplan_step_iter_next(it["obj"])
                if not m.velko_ttplan_step_is_error(step):
                    pool.add("step", step, it["env"])
                    if m.velko_ttplan_step_get_num_parameters(step) > 0:
                        arg = m.velko_ttplan_step_get_parameter(step, 0)
                        self.assertIn(m.velko_expr_get_anml(arg), ("hall", "kitchen"))

    def op_build_plan(self, pool):
        # Steps go only into plans made here, which no iterator walks.
        e, step = pool.pick("env"), pool.pick("step")
        if step is None:
            source = pool.pick("plan")
            if source is None:
                return
            step = dict(obj=m.velko_ttplan_step_iter_next(m._velko_ttplan_get_steps(source["obj"])),
                        env=source["env"])
            pool.add("step", step["obj"], step["env"])
        if e is None:
            return
        plan = m.velko_ttplan_new(e["obj"])
        if self.expect([e["env"], step["env"]], m.velko_ttplan_add_step, plan, step["obj"]) is not None:
            self.assertIn("switch_on", m.velko_ttplan_get_string(plan))

    def op_delete(self, pool):
        kinds = [k for k in pool.kinds() if k in DELETERS]
        if not kinds:
            return
        kind = pool.rng.choice(kinds)
        item = pool.pick(kind)
        pool.remove(kind, item)
        self.assertIsNone(DELETERS[kind](item["obj"]))

    def op_drop(self, pool):
        kinds = pool.kinds()
        if kinds:
            kind = pool.rng.choice(kinds)
            pool.remove(kind, pool.pick(kind))
            if pool.rng.random() < 0.2:
                gc.collect()

    OPERATIONS = [
        (op_env, 3), (op_problem, 4), (op_expr, 4), (op_combine, 5), (op_print, 2), (op_plan, 3),
        (op_validate, 2), (op_simulator, 3), (op_state, 4), (op_iterator, 3), (op_next, 6),
        (op_build_plan, 2), (op_table, 3), (op_fill_table, 3), (op_constant, 3), (op_print_constant, 1),
        (op_effect, 1), (op_effect_values, 1), (op_delete, 3), (op_drop, 4),
    ]

    def test_random_sequences_over_two_environments(self):
        rng = random.Random(SEED)
        ops = [op for op, _ in self.OPERATIONS]
        weights = [w for _, w in self.OPERATIONS]
        for sequence in range(SEQUENCES):
            pool = Pool(rng)
            self.op_env(pool)
            self.op_env(pool)
            names = []
            try:
                for op in rng.choices(ops, weights, k=STEPS):
                    names.append(op.__name__)
                    op(self, pool)
            except Exception as error:
                raise AssertionError("sequence %d: %s" % (sequence, " ".join(names))) from error
            del pool
            gc.collect()


if __name__ == "__main__":
    unittest.main()
