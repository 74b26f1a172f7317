"""The six entries of each handle type, pointer objects and the lifetime of
handle objects."""

import gc
import os
import re
import unittest

import _didudiz as m
import didudiz

from support import HERE, EnvTestCase, run_python

DATA = os.path.join(HERE, "..", "..", "data")
POINTER_REPR = r"<Swig Object of type '%s' at 0x[0-9a-f]+>"


def bare(obj):
    """The pointer object a class instance carries."""
    return obj.this


class ReprEntriesTest(unittest.TestCase):
    def test_new_box_holds_null_repr(self):
        self.assertIsNone(m.velko_env_repr_get(m.new_velko_env()))
        self.assertEqual(m.velko_env_is_error(m.new_velko_env()), 1)

    def test_repr_set_moves_a_repr_between_boxes(self):
        f = m.velko_env_new()
        e = m.new_velko_env()
        r = m.velko_env_repr_get(f)
        self.assertIsNone(m.velko_env_repr_set(e, r))
        self.assertEqual(m.velko_env_repr_get(e), r)
        self.assertEqual(int(m.velko_env_repr_get(e)), int(r))
        self.assertEqual(m.velko_env_is_error(e), 0)
        # Only e's box releases the environment now: f's box was emptied.
        self.assertIsNone(m.velko_env_repr_get(f))
        self.assertEqual(m.velko_env_is_error(f), 1)
        m.delete_velko_env(f)
        self.assertEqual(m.velko_env_get_warnings_num(e), 0)
        m.delete_velko_env(e)

    def test_repr_get_gives_a_void_pointer_that_owns_nothing(self):
        f = m.velko_env_new()
        r = m.velko_env_repr_get(f)
        self.assertRegex(repr(r), POINTER_REPR % re.escape("void *"))
        self.assertFalse(r.own())
        m.delete_velko_env(f)

    def test_null_boxes_are_harmless(self):
        self.assertIsNone(m.velko_env_repr_set(None, None))
        self.assertIsNone(m.delete_velko_env(None))
        # Reading through no box gives None instead of a crash.
        self.assertIsNone(m.velko_env_repr_get(None))

    def test_repr_property_of_the_client_class(self):
        env = didudiz.velko_env()
        self.assertIsNone(env.repr)
        f = m.velko_env_new()
        r = f.repr
        env.repr = r
        self.assertEqual(env.repr, r)
        self.assertIsNone(f.repr)
        del f
        self.assertEqual(m.velko_env_is_error(env), 0)
        m.delete_velko_env(env)

    def test_wrong_objects_are_refused(self):
        cases = [
            (m.velko_env_repr_get, (m.new_velko_problem(),),
             "in method 'velko_env_repr_get', argument 1 of type 'velko_env *'"),
            (m.delete_velko_env, (m.new_velko_problem(),),
             "in method 'delete_velko_env', argument 1 of type 'velko_env *'"),
            (m.velko_env_repr_set, (5, None),
             "in method 'velko_env_repr_set', argument 1 of type 'velko_env *'"),
            (m.velko_env_repr_set, (m.new_velko_env(), 5),
             "in method 'velko_env_repr_set', argument 2 of type 'void *'"),
            (m.velko_env_repr_set, (m.new_velko_env(),),
             "velko_env_repr_set expected 2 arguments, got 1"),
            (m.velko_type_swiginit, (object(),),
             "swiginit expected 2 arguments, got 1"),
        ]
        for fn, args, text in cases:
            with self.subTest(text=text):
                with self.assertRaises(TypeError) as caught:
                    fn(*args)
                self.assertEqual(str(caught.exception), text)


class DeleteTest(unittest.TestCase):
    def test_delete_frees_an_empty_box_once(self):
        e = m.new_velko_env()
        self.assertTrue(e.own())
        self.assertIsNone(m.delete_velko_env(e))
        self.assertFalse(e.own())
        # A second delete finds nothing owned and does nothing.
        self.assertIsNone(m.delete_velko_env(e))

    def test_deleted_handle_is_refused_instead_of_read(self):
        env = m.velko_env_new()
        m.delete_velko_env(env)
        with self.assertRaises(ValueError) as caught:
            m.velko_env_is_error(env)
        self.assertEqual(str(caught.exception),
                         "invalid null reference in method 'velko_env_is_error', argument 1 of type 'velko_env'")
        self.assertIsNone(m.velko_env_repr_get(env))

    def test_delete_leaves_what_the_object_does_not_own(self):
        env = m.velko_env_new()
        e = m.new_velko_env()
        m.velko_env_repr_set(e, env.repr)
        e.disown()
        m.delete_velko_env(e)  # nothing owned: the environment stays
        self.assertEqual(m.velko_env_is_error(e), 0)
        self.assertEqual(m.velko_env_get_warnings_num(e), 0)
        e.acquire()
        m.delete_velko_env(e)

    def test_repr_set_refuses_pointer_objects_that_are_no_repr(self):
        # An owning pointer object would leave the box pointing at another
        # box; every kind refuses it, and the value keeps what it owns.
        for kind in didudiz.HANDLE_TYPES:
            with self.subTest(kind=kind):
                taker = getattr(m, "new_" + kind)()
                donor = getattr(m, "new_" + kind)()
                with self.assertRaises(ValueError) as caught:
                    getattr(m, kind + "_repr_set")(taker, donor)
                self.assertEqual(str(caught.exception),
                                 "in method '%s_repr_set', argument 2 cannot be taken over: it is no repr read "
                                 "with %s_repr_get" % (kind, kind))
                self.assertTrue(donor.own())
                self.assertIsNone(getattr(m, kind + "_repr_get")(taker))

    def test_delete_of_class_instance_disowns_its_pointer_object(self):
        env = m.velko_env_new()
        self.assertIsInstance(env, didudiz.velko_env)
        self.assertTrue(env.thisown)
        m.delete_velko_env(env)
        self.assertFalse(env.thisown)
        del env
        gc.collect()


class ReprOwnershipTest(EnvTestCase):
    """A repr written into another handle object through the repr property:
    the box written becomes its one owner."""

    def refused(self, kind, why):
        return "in method '%s_repr_set', argument 2 cannot be taken over: %s" % (kind, why)

    def test_a_repr_moves_to_the_object_written(self):
        env = self.env
        room = m.velko_user_type_new(env, "Room")
        cases = [
            ("velko_type", lambda: m.velko_user_type_new(env, "Hall"), m.velko_type_get_name, "Hall"),
            ("velko_fluent", lambda: m._velko_fluent_new(env, "lit", room, [], 0, [], 0),
             m.velko_fluent_get_name, "lit"),
            ("velko_instance", lambda: m.velko_instance_new(env, "kitchen", room), m.velko_instance_get_name,
             "kitchen"),
        ]
        for kind, make, name_of, name in cases:
            with self.subTest(kind=kind):
                made = make()
                taker = getattr(didudiz, kind)()
                taker.repr = made.repr
                # The object it came from releases nothing any more.
                self.assertIsNone(made.repr)
                del made
                gc.collect()
                self.assertEqual(name_of(taker), name)
                # Writing an object's own repr back changes nothing.
                taker.repr = taker.repr
                self.assertEqual(name_of(taker), name)

    def test_the_object_written_keeps_the_environment(self):
        env = m.velko_env_new()
        made = m.velko_user_type_new(env, "Room")
        expression = m.velko_expr_make_integer_constant(env, 7)
        taker = didudiz.velko_type()
        taker.repr = made.repr
        # An expression box owns nothing: its repr is copied, not moved.
        copy = didudiz.velko_expr()
        copy.repr = expression.repr
        self.assertEqual(copy.repr, expression.repr)
        del made, expression, env
        gc.collect()
        self.assertEqual(m.velko_type_get_name(taker), "Room")
        self.assertEqual(m.velko_expr_get_anml(copy), "7")

    def test_pointer_objects_of_made_and_lent_handles_are_refused(self):
        env = self.env
        problem = m.velko_parse_anml(env, os.path.join(DATA, "anml", "lamps.anml"))
        room = m.velko_user_type_new(env, "Room")
        takers = {}
        for kind, made in [("velko_problem", problem), ("velko_type", room)]:
            with self.subTest(kind=kind):
                taker = takers[kind] = getattr(didudiz, kind)()
                taker.repr = getattr(m, kind + "_repr_get")(made)
                with self.assertRaises(ValueError) as caught:
                    getattr(m, kind + "_repr_set")(taker, made.this)
                self.assertEqual(str(caught.exception),
                                 self.refused(kind, "it is no repr read with %s_repr_get" % kind))
                # Both objects go on working.
                self.assertEqual(getattr(m, kind + "_is_error")(taker), 0)
                self.assertEqual(getattr(m, kind + "_is_error")(made), 1)
        refusals = []

        def heuristic(state, interpretation):
            try:
                m.velko_classical_state_repr_set(m.new_velko_classical_state(), state.this)
            except ValueError as e:
                refusals.append(str(e))
            return 0

        m.py_velko_do_ftp_planning_with_custom_heuristic(takers["velko_problem"], heuristic)
        self.assertTrue(refusals)
        self.assertEqual(set(refusals),
                         {self.refused("velko_classical_state", "it is no repr read with velko_classical_state_repr_get")})

    def test_a_second_owner_is_refused(self):
        env = self.env
        other_env = m.velko_env_new()
        held = []

        def stale():
            made = m.velko_user_type_new(env, "Room")
            value = made.repr
            didudiz.velko_type().repr = value
            return didudiz.velko_type(), value, None

        def deleted():
            made = m.velko_user_type_new(env, "Room")
            value = made.repr
            m.delete_velko_type(made)
            return didudiz.velko_type(), value, None

        def other_kind():
            made = m.velko_user_type_new(env, "Room")
            return didudiz.velko_fluent(), made.repr, made

        def environment_in_use():
            made = m.velko_env_new()
            held.append(m.velko_boolean_type(made))
            return didudiz.velko_env(), made.repr, made

        def other_environment():
            taker = didudiz.velko_type()
            taker.repr = m.velko_user_type_new(env, "Room").repr
            made = m.velko_user_type_new(other_env, "Hall")
            return taker, made.repr, made

        cases = [
            (stale, "velko_type", "its box no longer holds it"),
            (deleted, "velko_type", "its box no longer holds it"),
            (other_kind, "velko_fluent", "it is the repr of another handle type"),
            (environment_in_use, "velko_env", "objects made from its environment still hold it"),
            (other_environment, "velko_type", "it belongs to another environment"),
        ]
        for setup, kind, why in cases:
            with self.subTest(case=setup.__name__):
                taker, value, source = setup()
                before = taker.repr
                with self.assertRaises(ValueError) as caught:
                    taker.repr = value
                self.assertEqual(str(caught.exception), self.refused(kind, why))
                self.assertEqual(taker.repr, before)
                if source is not None:
                    self.assertEqual(source.repr, value)
                del taker, value, source
                gc.collect()
        del held[:]
        m.delete_velko_env(other_env)


class PointerObjectTest(unittest.TestCase):
    def test_repr_names_the_type_and_follows_the_chain(self):
        e = m.new_velko_env()
        self.assertRegex(repr(e), "^" + POINTER_REPR % re.escape("velko_env *") + "$")
        e.append(m.new_velko_type())
        self.assertRegex(repr(e), "^" + POINTER_REPR % re.escape("velko_env *")
                         + POINTER_REPR % re.escape("velko_type *") + "$")

    def test_ownership_methods(self):
        e = m.new_velko_env()
        self.assertIs(e.own(), True)
        self.assertIsNone(e.disown())
        self.assertIs(e.own(), False)
        self.assertIsNone(e.acquire())
        self.assertIs(e.own(False), True)  # the flag before the change
        self.assertIs(e.own(), False)
        e.acquire()

    def test_chain(self):
        e = m.new_velko_env()
        self.assertIsNone(e.next())
        t = m.new_velko_type()
        self.assertIsNone(e.append(t))
        self.assertIs(e.next(), t)
        e.append(t)  # already in the chain: not linked twice
        self.assertIsNone(t.next())
        with self.assertRaises(TypeError) as caught:
            e.append(5)
        self.assertEqual(str(caught.exception), "Attempt to append a non SwigPyObject")

    def test_comparison_and_int(self):
        f = m.velko_env_new()
        a, b = m.velko_env_repr_get(f), m.velko_env_repr_get(f)
        self.assertTrue(a == b)
        self.assertFalse(a != b)
        self.assertTrue(a != m.new_velko_env())
        self.assertNotEqual(int(a), 0)
        with self.assertRaises(TypeError):
            a < b
        del f

    def test_chained_objects_supply_a_handle_of_the_expected_type(self):
        holder = didudiz.velko_type()
        env = m.velko_env_new()
        # swiginit on an instance that already carries a pointer object
        # appends to its chain.
        m.velko_type_swiginit(holder, env.this)
        self.assertIs(holder.this.next(), env.this)
        self.assertEqual(m.velko_env_is_error(holder), 0)
        with self.assertRaises(TypeError) as caught:
            m.velko_type_swiginit(holder, 3)
        self.assertEqual(str(caught.exception), "Attempt to append a non SwigPyObject")
        # An object that takes no attribute is a wrong argument.
        for wrong in (3, b"x"):
            with self.assertRaises(TypeError) as caught:
                m.velko_param_iter_swiginit(wrong, env.this)
            self.assertEqual(str(caught.exception),
                             "in method 'velko_param_iter_swiginit', argument 1 takes no attribute 'this': '%s' given"
                             % type(wrong).__name__)


class RegistrationTest(unittest.TestCase):
    def test_results_are_instances_of_the_registered_class(self):
        env = m.velko_env_new()
        self.assertIs(type(env), didudiz.velko_env)
        self.assertEqual(type(env.this).__name__, "SwigPyObject")
        self.assertTrue(env.this.own())
        self.assertIs(type(m.velko_boolean_type(env)), didudiz.velko_type)
        self.assertEqual(m.velko_env_is_error(didudiz.velko_env()), 1)
        # new_<h> always gives the bare pointer object.
        self.assertEqual(type(m.new_velko_env()).__name__, "SwigPyObject")
        gc.collect()
        m.delete_velko_env(env)

    def test_unregistered_results_are_bare_and_leak_when_collected(self):
        code = "\n".join([
            "import _didudiz as m",
            "env = m.velko_env_new()",
            "t = m.velko_boolean_type(env)",
            "print(type(t).__name__, t.own())",
            "del t",
            "m.delete_velko_env(env)",
        ])
        status, out, err = run_python(code)
        self.assertEqual(status, 0, err)
        self.assertEqual(out.splitlines(), [
            "SwigPyObject True",
            "swig/python detected a memory leak of type 'velko_type *', no destructor found.",
        ])

    def test_registration_affects_later_results_only(self):
        code = "\n".join([
            "import _didudiz as m",
            "env = m.velko_env_new()",
            "before = m.velko_boolean_type(env)",
            "class T:",
            "    __swig_destroy__ = m.delete_velko_type",
            "m.velko_type_swigregister(T)",
            "after = m.velko_boolean_type(env)",
            "print(type(before).__name__, type(after).__name__, after.this.own())",
            "print(m.velko_type_equality(before, after))",
            "m.delete_velko_type(before)",
            "del before, after",
            "m.delete_velko_env(env)",
        ])
        status, out, err = run_python(code)
        self.assertEqual(status, 0, err)
        self.assertEqual(out.splitlines(), ["SwigPyObject T True", "1"])

    def test_destroy_entries_of_both_calling_conventions(self):
        # A destroy entry that is no METH_O function gets a temporary
        # pointer object that owns nothing; an error it raises is reported
        # as unraisable and collection goes on.
        code = "\n".join([
            "import sys, _didudiz as m",
            "seen = []",
            "def destroy(p):",
            "    seen.append((int(p), p.own()))",
            "    raise RuntimeError('boom')",
            "sys.unraisablehook = lambda u: print('unraisable', u.exc_value)",
            "class P:",
            "    __swig_destroy__ = destroy",
            "m.velko_problem_swigregister(P)",
            "p = m.new_velko_problem()",
            "address = int(p)",
            "del p",
            "print(seen == [(address, False)])",
            "class E:",
            "    __swig_destroy__ = m.delete_velko_env",
            "m.velko_env_swigregister(E)",
            "e = m.new_velko_env()",
            "del e",
            "print('done')",
        ])
        status, out, err = run_python(code)
        self.assertEqual(status, 0, err)
        self.assertEqual(out.splitlines(), ["unraisable boom", "True", "done"])

    def test_registered_object_that_is_no_class(self):
        code = "\n".join([
            "import types, _didudiz as m",
            "class Maker:",
            "    pass",
            "proxy = types.SimpleNamespace(__swig_destroy__=m.delete_velko_env)",
            "proxy.__new__ = lambda registered: Maker() if registered is proxy else None",
            "m.velko_env_swigregister(proxy)",
            "env = m.velko_env_new()",
            "print(type(env).__name__, type(env.this).__name__)",
            "m.delete_velko_env(env)",
        ])
        status, out, err = run_python(code)
        self.assertEqual(status, 0, err)
        self.assertEqual(out.splitlines(), ["Maker SwigPyObject"])


if __name__ == "__main__":
    unittest.main()
