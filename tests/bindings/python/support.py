"""Shared helpers of the module's tests."""

import gc
import os
import subprocess
import sys
import unittest

import _didudiz as m
import didudiz

HERE = os.path.dirname(os.path.abspath(__file__))
MODULE_DIR = os.path.dirname(os.path.abspath(m.__file__))

DEREF_ERROR = "InternalError: Error-object passed to deref function"


def run_python(code, path=(MODULE_DIR, HERE)):
    """Runs code in a fresh interpreter with only `path` importable; returns
    (exit status, stdout, stderr)."""
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(path)
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    # The working folder is importable too: run where no package lives.
    done = subprocess.run([sys.executable, "-c", code], env=env, cwd=MODULE_DIR,
                          capture_output=True, text=True)
    return done.returncode, done.stdout, done.stderr


class EnvTestCase(unittest.TestCase):
    """Gives each test a fresh environment, destroyed after every handle the
    test made from it is gone."""

    def setUp(self):
        self.env = m.velko_env_new()

    def tearDown(self):
        gc.collect()
        m.delete_velko_env(self.env)
        del self.env

    def assertRaisesText(self, exc_class, text, fn, *args):
        with self.assertRaises(exc_class) as caught:
            fn(*args)
        self.assertIs(type(caught.exception), exc_class)
        self.assertEqual(str(caught.exception), text)
