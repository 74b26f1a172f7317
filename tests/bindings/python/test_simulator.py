"""The reinforcement-learning simulator from Python: a tiny agent loop over
the lamps problem (reset, pick an applicable action, step, reward, done),
the state vector as a list, and the argument handling of the wrappers."""

import itertools
import os
import struct
import unittest

import _didudiz as m
from didudiz import VelkoError

from support import DEREF_ERROR, HERE, EnvTestCase

DATA = os.path.join(HERE, "..", "..", "data", "anml")

# Ground actions of sim_lamps.anml, by name: their indices.
BROKEN, SWITCH_ON_HALL, SWITCH_ON_KITCHEN, TURN_UP = range(4)
ACTIONS = 4
# 5 fluent slots, 5 action floats, 4 per action part, 3 constants, 5 goals,
# 12 temporal-network slots.
DEFAULT_SIZE = 5 + 5 + 4 + 4 + 4 + 3 + 5 + 12


class SimulatorTestCase(EnvTestCase):
    def setUp(self):
        super().setUp()
        self.problem = m.velko_parse_anml(self.env, os.path.join(DATA, "sim_lamps.anml"))
        self.assertEqual(m.velko_problem_is_error(self.problem), 0)

    def simulator(self, *args):
        sim = m.velko_new_simulator(self.env, self.problem, *args)
        self.assertEqual(m.velko_simulator_is_error(sim), 0)
        return sim

    def values(self, sim, state):
        return m.velko_get_state_values(sim, state, m.velko_get_state_size(sim))


class AgentLoopTest(SimulatorTestCase):
    def pick(self, sim, state):
        """The agent's policy: the next event of a pending list when one can
        happen, else the first applicable action that is not running yet.
        Gives the index and the successor."""
        index = ACTIONS
        while True:
            try:
                successor = m.velko_do_step(sim, state, index, 1)
            except VelkoError:
                break  # past the state's last pending list
            if not m.velko_state_is_error(successor):
                return index, successor
            index += 1
        for index in range(ACTIONS):
            if (m.velko_simulation_is_action_applicable(sim, state, index)
                    and not m.velko_simulation_is_action_running(sim, state, index)):
                successor = m.velko_do_step(sim, state, index, 1)
                if not m.velko_state_is_error(successor):
                    return index, successor
        self.fail("no index has a successor")

    def test_an_episode_reaches_the_goal(self):
        sim = self.simulator(30)
        for episode in range(2):
            self.assertEqual(m.velko_simulator_reset(sim), 0)
            state = m.velko_get_initial_state(sim)
            total = 0.0
            steps = 0
            while not m.velko_simulation_done(sim, state):
                index, successor = self.pick(sim, state)
                reward = m.velko_simulation_reward(sim, state, successor)
                self.assertIsInstance(reward, float)
                total += reward
                vector = self.values(sim, successor)
                self.assertEqual(len(vector), DEFAULT_SIZE)
                self.assertTrue(all(isinstance(x, float) for x in vector))
                state = successor
                steps += 1
            self.assertEqual(m.velko_state_goal_eval(state), 1)
            # Three goal equalities rewarded once each, then the goal.
            self.assertAlmostEqual(total, 1.0 + 1e-05, places=12)
            self.assertLess(steps, 30)

    def test_the_initial_vector(self):
        sim = self.simulator(30)
        state = m.velko_get_initial_state(sim)
        vector = self.values(sim, state)
        dial = m.velko_simulator_get_goal_index(sim, "dial")
        self.assertIsInstance(dial, int)
        # dial = 5 in [0, 10]; its goal 10 reads 1.0.
        self.assertEqual(vector[dial], 0.5)
        self.assertEqual(vector[5 + 5 + 4 + 4 + 4 + 3 + dial], 1.0)
        # The action part: the plan-level list, then nothing open.
        self.assertEqual(vector[5:10], [1.0, 0.0, 0.0, 0.0, 0.0])
        self.assertEqual(m.velko_simulator_get_constant_index(sim, "watts(kitchen)"), 1)
        self.assertEqual(m.velko_get_heuristic_value(sim, state), 0.0)


class ResultsTest(SimulatorTestCase):
    def test_defaults_of_the_switches(self):
        full = self.simulator(50)
        explicit = self.simulator(50, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0)
        self.assertEqual(m.velko_get_state_size(full), m.velko_get_state_size(explicit))
        self.assertEqual(m.velko_get_state_size(full), DEFAULT_SIZE)
        timing = self.simulator(50, 0, 0, 0, 0, 0, 0, 0, 0, 1, True)
        self.assertEqual(m.velko_get_state_size(timing), 2)
        # 2 is no 1: the switch is off.
        self.assertEqual(m.velko_get_fluent_number(self.simulator(50, 2)), 0)
        self.assertEqual(m.velko_get_fluent_number(full), 5)
        self.assertEqual(m.velko_get_action_number(full), 5)
        self.assertEqual(m.velko_get_tn_vec_size(full), 12)

    def test_argument_counts_of_new_simulator(self):
        self.assertRaisesText(TypeError, "velko_new_simulator expected at least 3 arguments, got 2",
                              m.velko_new_simulator, self.env, self.problem)
        self.assertRaisesText(TypeError, "velko_new_simulator expected at most 14 arguments, got 15",
                              m.velko_new_simulator, self.env, self.problem, *([1] * 13))
        self.assertRaisesText(TypeError, "in method 'velko_new_simulator', argument 5 of type 'int'",
                              m.velko_new_simulator, self.env, self.problem, 5, 1, "1")

    def test_state_values_length_comes_from_n(self):
        sim = self.simulator(50)
        state = m.velko_get_initial_state(sim)
        self.assertEqual(m.velko_get_state_values(sim, state, 0), [])
        self.assertEqual(len(m.velko_get_state_values(sim, state, 3)), 3)
        self.assertRaisesText(OverflowError, "in method 'velko_get_state_values', argument 3 of type 'size_t'",
                              m.velko_get_state_values, sim, state, -1)
        self.assertRaisesText(TypeError, "in method 'velko_get_state_values', argument 3 of type 'size_t'",
                              m.velko_get_state_values, sim, state, 2.0)
        # More floats than the vector has are never read.
        self.assertRaisesText(ValueError,
                              "in method 'velko_get_state_values', argument 3 exceeds the state size %d"
                              % DEFAULT_SIZE,
                              m.velko_get_state_values, sim, state, DEFAULT_SIZE + 1)

    def test_single_precision_floats(self):
        # The makespan after opening an action: a Python float that holds
        # a single-precision value.
        sim = self.simulator(50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1)
        state = m.velko_get_initial_state(sim)
        opened = m.velko_do_step(sim, state, TURN_UP, 1)
        (makespan,) = m.velko_get_state_values(sim, opened, 1)
        self.assertIsInstance(makespan, float)
        self.assertEqual(makespan, struct.unpack("f", struct.pack("f", makespan))[0])

    def test_answers_are_ints_and_errors_raise(self):
        sim = self.simulator(50)
        state = m.velko_get_initial_state(sim)
        self.assertIs(type(m.velko_simulation_is_action_applicable(sim, state, ACTIONS)), int)
        self.assertEqual(m.velko_simulation_is_action_applicable(sim, state, ACTIONS), 1)
        self.assertEqual(m.velko_simulation_is_action_never_applicable(sim, ACTIONS), 0)
        self.assertEqual(m.velko_simulation_is_action_never_applicable(sim, BROKEN), 1)
        self.assertEqual(m.velko_simulation_is_action_running(sim, state, SWITCH_ON_KITCHEN), 0)
        self.assertIs(type(m.velko_simulation_done(sim, state)), int)
        # No successor: a handle object that is an error, no exception.
        none = m.velko_do_step(sim, state, BROKEN, 1)
        self.assertEqual(m.velko_state_is_error(none), 1)
        self.assertRaisesText(VelkoError, "InternalError: Found an unknown fluent: lamp",
                              m.velko_simulator_get_goal_index, sim, "lamp")
        self.assertRaisesText(VelkoError, "InternalError: Found an unknown constant: volts",
                              m.velko_simulator_get_constant_index, sim, "volts")
        self.assertRaisesText(VelkoError, DEREF_ERROR, m.velko_simulation_reward, sim, state, none)
        self.assertRaisesText(OverflowError, "in method 'velko_do_step', argument 3 of type 'unsigned int'",
                              m.velko_do_step, sim, state, -1, 1)


FOREIGN_STATE = "InvalidParameterError: The state was not made by this simulator"


class ForeignStateTest(SimulatorTestCase):
    """States handed to a simulator that did not make them, also after that
    simulator and some states were deleted, in every order."""

    CALLS = [
        ("velko_do_step", lambda sim, s, own: m.velko_do_step(sim, s, SWITCH_ON_HALL, 1)),
        ("velko_get_heuristic_value", lambda sim, s, own: m.velko_get_heuristic_value(sim, s)),
        ("velko_simulation_done", lambda sim, s, own: m.velko_simulation_done(sim, s)),
        ("velko_get_state_values", lambda sim, s, own: m.velko_get_state_values(sim, s, 1)),
        ("velko_simulation_reward", lambda sim, s, own: m.velko_simulation_reward(sim, own, s)),
        ("velko_simulation_is_action_applicable",
         lambda sim, s, own: m.velko_simulation_is_action_applicable(sim, s, SWITCH_ON_HALL)),
        ("velko_simulation_is_action_running",
         lambda sim, s, own: m.velko_simulation_is_action_running(sim, s, SWITCH_ON_HALL)),
    ]

    def assertRefused(self, sim, state, own):
        for name, call in self.CALLS:
            with self.subTest(name):
                self.assertRaisesText(VelkoError, FOREIGN_STATE, call, sim, state, own)

    def test_states_of_another_simulator_are_refused(self):
        a, b = self.simulator(50), self.simulator(50)
        a0 = m.velko_get_initial_state(a)
        a1 = m.velko_do_step(a, a0, SWITCH_ON_HALL, 1)
        b0 = m.velko_get_initial_state(b)
        self.assertRefused(b, a0, b0)
        self.assertRefused(b, a1, b0)
        self.assertRefused(a, b0, a0)
        self.assertEqual(m.velko_simulation_done(a, a1), 0)
        self.assertEqual(m.velko_state_goal_eval(a1), 0)

    def test_deleted_simulator_and_states_in_every_order(self):
        for order in itertools.permutations(["simulator", "initial", "successor"]):
            with self.subTest(order=order):
                other = self.simulator(50)
                own = m.velko_get_initial_state(other)
                made = {"simulator": self.simulator(50, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 16)}
                made["initial"] = m.velko_get_initial_state(made["simulator"])
                made["successor"] = m.velko_do_step(made["simulator"], made["initial"], SWITCH_ON_HALL, 1)
                deleters = {"simulator": m.delete_velko_simulator, "initial": m.delete_velko_state,
                            "successor": m.delete_velko_state}
                for gone in order:
                    deleters[gone](made.pop(gone))
                    for key in ("initial", "successor"):
                        if key in made:
                            self.assertRefused(other, made[key], own)
                self.assertEqual(m.velko_state_is_error(m.velko_do_step(other, own, SWITCH_ON_HALL, 1)), 0)


if __name__ == "__main__":
    unittest.main()
