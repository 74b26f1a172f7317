"""Shared helpers of the module's tests."""

import ctypes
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

HEURISTIC_MANGLED = "_p_f_velko_classical_state_velko_interpretation_p_void__double"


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


class PyMethodDef(ctypes.Structure):
    _fields_ = [("ml_name", ctypes.c_char_p), ("ml_meth", ctypes.c_void_p),
                ("ml_flags", ctypes.c_int), ("ml_doc", ctypes.c_char_p)]


_keep_alive = []


def builtin_with_doc(doc):
    """A built-in function object whose documentation is `doc`, as another
    module on the same runtime would hand out a C function pointer."""
    definition = PyMethodDef(b"pointer", ctypes.cast(ctypes.pythonapi.Py_IncRef, ctypes.c_void_p),
                             0x0004, doc.encode())  # METH_NOARGS; never called
    _keep_alive.append(definition)
    make = ctypes.pythonapi.PyCFunction_NewEx
    make.restype = ctypes.py_object
    make.argtypes = [ctypes.c_void_p, ctypes.py_object, ctypes.py_object]
    return make(ctypes.addressof(definition), None, None)


def encoded(address, mangled):
    return "swig_ptr: _" + address.to_bytes(ctypes.sizeof(ctypes.c_void_p), sys.byteorder).hex() + mangled
