"""The SMV model of a problem through the module: the text as a str, and
the encoder's refusals as the client's error."""

import os
import unittest

import _didudiz as m
import didudiz
from didudiz import VelkoError

from support import DEREF_ERROR, HERE, EnvTestCase

DATA = os.path.join(HERE, "..", "..", "data")


class LtlExportTest(EnvTestCase):
    def read(self, *path):
        return m.velko_parse_anml(self.env, os.path.join(DATA, *path))

    def test_model_text(self):
        with open(os.path.join(DATA, "ltl", "one_action.smv"), encoding="utf-8") as f:
            expected = f.read()
        text = m.velko_problem_get_ltl(self.read("ltl", "one_action.anml"))
        self.assertIsInstance(text, str)
        self.assertEqual(text, expected)

    def test_refusals(self):
        cases = [
            (didudiz.velko_problem(), DEREF_ERROR),
            (self.read("anml", "heater_process.anml"), "InternalError: Processes are not supported!"),
            (self.read("anml", "numeric.anml"),
             "LtlEncoderError: Increase and decrease effects are not supported, as the SMV model states each "
             "effect as the value its fluent takes: (level :-= 20)"),
        ]
        for problem, message in cases:
            with self.subTest(message=message):
                with self.assertRaises(VelkoError) as raised:
                    m.velko_problem_get_ltl(problem)
                self.assertEqual(str(raised.exception), message)


if __name__ == "__main__":
    unittest.main()
