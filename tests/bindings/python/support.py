"""Shared helpers of the module's tests."""

import gc
import os
import subprocess
import sys
import tempfile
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


def walk(iterator, kind):
    """Every element an iterator of the kind ("action", "param", ...) hands
    out, in order, up to the end handle."""
    step = getattr(m, "velko_%s_iter_next" % kind)
    at_end = getattr(m, "velko_%s_is_error" % kind)
    items = []
    while True:
        item = step(iterator)
        if at_end(item):
            return items
        items.append(item)


class ProblemFileTestCase(EnvTestCase):
    """Writes the class's ANML text PROBLEM to a temporary file, `path`, once
    for all its tests."""

    PROBLEM = ""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.path = os.path.join(cls.folder.name, "problem.anml")
        with open(cls.path, "w") as f:
            f.write(cls.PROBLEM)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()
