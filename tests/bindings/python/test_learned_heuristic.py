"""The learned heuristics from Python: a model file that the test writes
(base64 float32 weights of its own choosing) rates the simulator's steps, and
a model file that fails its own test case raises VelkoError with the
loader's text."""

import base64
import json
import os
import struct
import tempfile
import unittest

import _didudiz as m
from didudiz import VelkoError

from support import HERE, EnvTestCase

DATA = os.path.join(HERE, "..", "..", "data", "anml")
TURN_UP = 3  # a ground action of sim_lamps.anml, by its index
FLUENT_SLOTS = 5


def floats(values):
    return [base64.b64encode(struct.pack("<%df" % len(values), *values)).decode("ascii")]


def linear_unit(weights, bias, tests=()):
    """One dense unit without activation: weights . x + bias."""
    return {
        "architecture": {"class_name": "Model", "config": {"layers": [
            {"class_name": "InputLayer", "name": "in", "config": {}, "inbound_nodes": []},
            {"class_name": "Dense", "name": "v", "config": {"units": 1, "activation": "linear"},
             "inbound_nodes": [[["in", 0, 0, {}]]]}]}},
        "input_shapes": [[None, len(weights)]],
        "output_shapes": [[None, 1]],
        "trainable_params": {"v": {"weights": floats(weights), "bias": floats([bias])}},
        "tests": [{"inputs": [{"shape": [len(x)], "values": floats(x)}],
                   "outputs": [{"shape": [1], "values": [y]}]} for x, y in tests],
    }


class LearnedHeuristicTest(EnvTestCase):
    def setUp(self):
        super().setUp()
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.path = os.path.join(folder.name, "model.json")
        self.problem = m.velko_parse_anml(self.env, os.path.join(DATA, "sim_lamps.anml"))
        # The fluent part of the vector only; plan size limit 50.
        self.sim = m.velko_new_simulator(self.env, self.problem, 50, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16)
        self.assertEqual(m.velko_get_state_size(self.sim), FLUENT_SLOTS)
        m.velko_env_set_float_option(self.env, "weight", 1.0)

    def use(self, mode, model):
        with open(self.path, "w") as out:
            json.dump(model, out)
        self.assertEqual(m._velko_env_set_vector_string_option(self.env, "ftp-heuristic", [mode], 1), 0)
        self.assertEqual(m.velko_env_set_string_option(self.env, "rlftp-model", self.path), 0)

    def rated_step(self):
        """The successor of the initial state by turn_up, with its f value."""
        state = m.velko_do_step(self.sim, m.velko_get_initial_state(self.sim), TURN_UP, 1)
        self.assertEqual(m.velko_state_is_error(state), 0)
        return state, m.velko_get_heuristic_value(self.sim, state)

    def test_value_mode_rates_the_state_vector(self):
        weights = [0.5, -0.25, 0.125, 1.0, 0.75]
        self.use("rlvalue", linear_unit(weights, 0.25))
        state, value = self.rated_step()
        vector = m.velko_get_state_values(self.sim, state, FLUENT_SLOTS)
        self.assertAlmostEqual(value, 2.0 - (sum(w * v for w, v in zip(weights, vector)) + 0.25), places=5)

    def test_distance_mode_reads_discounted_distances(self):
        for prediction, distance in ((0.99 ** 3, 3.0), (0.0, 50.0), (-1.0, 100.0)):
            with self.subTest(prediction=prediction):
                self.use("rldistance", linear_unit([0.0] * FLUENT_SLOTS, prediction))
                self.assertAlmostEqual(self.rated_step()[1], distance, places=3)

    def test_a_model_that_fails_its_test_case_is_refused(self):
        self.use("rlvalue", linear_unit([0.0] * FLUENT_SLOTS, 0.5, [([1.0] * FLUENT_SLOTS, 0.25)]))
        self.assertRaisesText(VelkoError,
                              "InvalidParameterError: Model file '%s' fails its test 0: output 0 is 0.5, expected 0.25" % self.path,
                              m.velko_get_initial_state, self.sim)


if __name__ == "__main__":
    unittest.main()
