"""The memory of a simulator's search run from Python: the text the C
function hands over, its limits, and the argument and handle errors."""

import os
import unittest

import _didudiz as m
import didudiz
from didudiz import VelkoError

from support import DEREF_ERROR, HERE, EnvTestCase

DATA = os.path.join(HERE, "..", "..", "data", "anml")


class SimulatorMemoryTest(EnvTestCase):
    def setUp(self):
        super().setUp()
        problem = m.velko_parse_anml(self.env, os.path.join(DATA, "sim_press.anml"))
        self.assertEqual(m.velko_problem_is_error(problem), 0)
        # The fluent part of the state vector only: one float, the lamp.
        self.sim = m.velko_new_simulator(self.env, problem, 50, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16)
        self.assertEqual(m.velko_simulator_is_error(self.sim), 0)

    def tearDown(self):
        del self.sim
        super().tearDown()

    def test_text_of_a_run(self):
        cases = [
            ((0, 1), "[1];1:[1];0:[1];\n[0];0:[1];\n[0];0:[0];\n|"),
            ((3, 1), "|[0];0:[0];\n[0];0:[1];\n"),
            ((0, 0), "|"),
        ]
        for limits, text in cases:
            with self.subTest(limits=limits):
                self.assertEqual(m.velko_simulator_get_memory_from_a_ftp_run(self.sim, *limits), text)

    def test_arguments_and_handles(self):
        self.assertRaisesText(TypeError, "in method 'velko_simulator_get_memory_from_a_ftp_run', "
                              "argument 2 of type 'size_t'",
                              m.velko_simulator_get_memory_from_a_ftp_run, self.sim, "1", 1)
        self.assertRaisesText(OverflowError, "in method 'velko_simulator_get_memory_from_a_ftp_run', "
                              "argument 3 of type 'size_t'",
                              m.velko_simulator_get_memory_from_a_ftp_run, self.sim, 1, -1)
        self.assertRaisesText(VelkoError, DEREF_ERROR, m.velko_simulator_get_memory_from_a_ftp_run,
                              didudiz.velko_simulator(), 0, 1)


if __name__ == "__main__":
    unittest.main()
