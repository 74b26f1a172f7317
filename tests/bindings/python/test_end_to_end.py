"""A client's session from start to end: read a problem, look at what it
declares, write a plan for it and print the plan in both forms."""

import os
import unittest

import _didudiz as m

from support import HERE, EnvTestCase, walk

DELIVERY = os.path.join(HERE, "..", "..", "data", "anml", "delivery.anml")


class DeliveryTest(EnvTestCase):
    def test_read_inspect_plan_print_convert(self):
        env = self.env
        problem = m.velko_parse_anml(env, DELIVERY)

        # The actions, each with its parameters and their types.
        actions = {}
        signatures = []
        for action in walk(m._velko_problem_get_actions(problem), "action"):
            name = m.velko_action_get_name(action)
            actions[name] = action
            parameters = [(m.velko_param_get_name(p), m.velko_type_get_name(m.velko_param_get_type(p)))
                          for p in walk(m._velko_action_get_parameters(action), "param")]
            signatures.append((name, parameters))
        self.assertEqual(signatures, [
            ("drive", [("t", "Truck"), ("a", "Location"), ("b", "Location")]),
            ("load", [("t", "Truck"), ("p", "Parcel"), ("l", "Location")]),
            ("unload", [("t", "Truck"), ("p", "Parcel"), ("l", "Location")]),
        ])

        # The fluents, with their arities and their ANML texts.
        fluents = [(m.velko_fluent_get_name(f), m.velko_fluent_get_arity(f), m.velko_fluent_get_anml(f))
                   for f in walk(m._velko_problem_get_fluents(problem), "fluent")]
        self.assertEqual(fluents, [
            ("at", 1, "at(Truck t)"),
            ("loaded", 2, "loaded(Parcel p, Truck t)"),
            ("open", 2, "open(Location a, Location b)"),
            ("parcel_at", 1, "parcel_at(Parcel p)"),
        ])

        # Step arguments are references to the problem's objects.
        objects = {m.velko_instance_get_name(i): m.velko_expr_make_instance_reference(env, i)
                   for i in walk(m._velko_problem_get_instances(problem), "instance")}

        # Truck t1 takes parcel p1 to the market while t2 drives home.
        schedule = [
            ("0", "load", ["t1", "p1", "depot"], "2"),
            ("2", "drive", ["t1", "depot", "market"], "10"),
            ("12", "unload", ["t1", "p1", "market"], "2"),
            ("0", "drive", ["t2", "farm", "depot"], "7"),
        ]
        plan = m.velko_ttplan_new(env)
        nothing_more = m.velko_expr_make_true(env)
        for start, name, arguments, duration in schedule:
            step = m._velko_ttplan_step_new(start, actions[name], [objects[a] for a in arguments], len(arguments),
                                            duration, nothing_more)
            self.assertEqual(m.velko_ttplan_add_step(plan, step), 0)
        self.assertEqual(m.velko_ttplan_get_size(plan), 4)
        time_triggered = m.velko_ttplan_get_string(plan)
        self.assertEqual(time_triggered, "0: load(t1, p1, depot) [2]\n"
                                         "0: drive(t2, farm, depot) [7]\n"
                                         "2: drive(t1, depot, market) [10]\n"
                                         "12: unload(t1, p1, market) [2]\n")

        partial_order = m.velko_potplan_from_ttplan(plan)
        self.assertEqual(m.velko_potplan_get_size(partial_order), 4)
        self.assertEqual(m.velko_potplan_get_string(partial_order),
                         "Steps to execute:\n"
                         " 1) load(t1, p1, depot) with duration 2\n"
                         " 2) drive(t2, farm, depot) with duration 7\n"
                         " 3) drive(t1, depot, market) with delay 2 with duration 10\n"
                         " 4) unload(t1, p1, market) with delay 12 with duration 2\n"
                         "Subject to:\n")

        # Without orderings every step starts after its own delay, so the
        # schedule comes back unchanged.
        back = m.velko_ttplan_from_potplan(partial_order)
        self.assertEqual(m.velko_ttplan_get_string(back), time_triggered)


if __name__ == "__main__":
    unittest.main()
