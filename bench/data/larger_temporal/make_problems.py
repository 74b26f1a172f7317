"""Writes the larger problems of bench/data/larger_temporal: instances of
satellite-simpletime and parking-temporal with more objects and goals than
instance 5 of the shared benchmark, from a fixed seed (the same files every
time). usage: python3 make_problems.py  (from this folder)"""
import os
import random
import shutil

SHARED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "shared", "bench", "temporal")


def satellite(rng, number, satellites, instruments, modes, directions, images, pointings):
    """instruments per satellite given as a total, spread round the satellites;
    the first three directions are ground stations (calibration targets)."""
    sats = ["satellite%d" % i for i in range(satellites)]
    insts = ["instrument%d" % i for i in range(instruments)]
    mode_names = ["thermograph%d" % i if i % 3 == 0 else ("image%d" % i if i % 3 == 1 else "spectrograph%d" % i)
                  for i in range(modes)]
    stations = ["GroundStation%d" % i for i in range(3)]
    targets = ["%s%d" % (rng.choice(["Star", "Phenomenon", "Planet"]), i + 3) for i in range(directions - 3)]
    dirs = stations + targets
    init, supported = [], set()
    for k, inst in enumerate(insts):
        sat = sats[k % satellites]
        chosen = rng.sample(mode_names, rng.randint(1, len(mode_names)))
        supported.update(chosen)
        init += ["(supports %s %s)" % (inst, m) for m in chosen]
        init.append("(calibration_target %s %s)" % (inst, rng.choice(stations)))
        init.append("(on_board %s %s)" % (inst, sat))
    for sat in sats:
        init.append("(power_avail %s)" % sat)
        init.append("(pointing %s %s)" % (sat, rng.choice(dirs)))
    goals = ["(pointing %s %s)" % (s, rng.choice(dirs)) for s in rng.sample(sats, pointings)]
    pairs = [(d, m) for d in targets for m in sorted(supported)]
    goals += ["(have_image %s %s)" % p for p in rng.sample(pairs, images)]
    objects = ["%s - satellite" % s for s in sats] + ["%s - instrument" % i for i in insts]
    objects += ["%s - mode" % m for m in mode_names] + ["%s - direction" % d for d in dirs]
    return ("(define (problem strips-sat-x-%d)\n(:domain satellite)\n(:objects\n\t%s\n)\n(:init\n\t%s\n)\n"
            "(:goal (and\n\t%s\n))\n(:metric minimize (total-time))\n)\n") % (
                number, "\n\t".join(objects), "\n\t".join(init), "\n\t".join(goals))


def parking(arrangement_init, arrangement_goal, curbs):
    """The start and goal facts of two arrangements (curb -> its cars, the
    one at the curb first)."""
    car = lambda i: "car_%02d" % i
    curb = lambda i: "curb_%d" % i
    init = []
    for c in range(curbs):
        row = arrangement_init.get(c, [])
        if not row:
            init.append("(curb-clear %s)" % curb(c))
            continue
        init += ["(at-curb %s)" % car(row[0]), "(at-curb-num %s %s)" % (car(row[0]), curb(c))]
        if len(row) == 2:
            init.append("(behind-car %s %s)" % (car(row[1]), car(row[0])))
        init.append("(car-clear %s)" % car(row[-1]))
    goals = []
    for c in range(curbs):
        row = arrangement_goal.get(c, [])
        if row:
            goals.append("(at-curb-num %s %s)" % (car(row[0]), curb(c)))
        if len(row) == 2:
            goals.append("(behind-car %s %s)" % (car(row[1]), car(row[0])))
    return init, goals


def parking_problem(rng, curbs, cars):
    """cars at most two to a curb, in a random arrangement at the start and
    another as the goal, every car placed in the goal."""
    def arrangement():
        slots = [(c, 0) for c in range(curbs)] + [(c, 1) for c in range(curbs)]
        order = list(range(cars))
        rng.shuffle(order)
        at = {}
        for car_index, (c, _) in zip(order, slots):
            at.setdefault(c, []).append(car_index)
        return at
    init, goals = parking(arrangement(), arrangement(), curbs)
    return ("(define (problem parking)\n  (:domain parking)\n  (:objects\n     %s - car\n     %s - curb\n  )\n"
            "  (:init\n    %s\n  )\n  (:goal\n    (and\n      %s\n    )\n  )\n(:metric minimize (total-time))\n)\n") % (
                " ".join("car_%02d" % i for i in range(cars)), " ".join("curb_%d" % i for i in range(curbs)),
                "\n    ".join(init), "\n      ".join(goals))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    rng = random.Random(102)
    sat_dir = os.path.join(here, "satellite-simpletime")
    os.makedirs(sat_dir, exist_ok=True)
    shutil.copy(os.path.join(SHARED, "satellite-simpletime-2002", "domain.pddl"), sat_dir)
    # satellites, instruments, modes, directions, images, pointings (instance 5: 3, 9, 3, 10, 6, 2)
    for number, size in enumerate([(3, 10, 3, 11, 8, 2), (3, 10, 3, 12, 9, 2), (4, 11, 3, 12, 9, 3),
                                   (4, 12, 3, 13, 10, 3)], start=6):
        with open(os.path.join(sat_dir, "instance-%d.pddl" % number), "w") as f:
            f.write(satellite(rng, number, *size))
    park_dir = os.path.join(here, "parking-temporal")
    os.makedirs(park_dir, exist_ok=True)
    shutil.copy(os.path.join(SHARED, "parking-temporal-2011", "domain.pddl"), park_dir)
    # curbs, cars (instance 5: 8, 13)
    for number, size in enumerate([(8, 14), (9, 14), (9, 15), (9, 16)], start=6):
        with open(os.path.join(park_dir, "instance-%d.pddl" % number), "w") as f:
            f.write(parking_problem(rng, *size))
    # More of both, drawn after the first (which they leave as they were).
    for number, size in enumerate([(3, 11, 3, 12, 10, 2), (4, 12, 3, 12, 10, 2), (3, 12, 3, 13, 11, 3)], start=10):
        with open(os.path.join(sat_dir, "instance-%d.pddl" % number), "w") as f:
            f.write(satellite(rng, number, *size))
    for number, size in enumerate([(9, 14), (10, 15), (10, 16), (9, 14)], start=10):
        with open(os.path.join(park_dir, "instance-%d.pddl" % number), "w") as f:
            f.write(parking_problem(rng, *size))


if __name__ == "__main__":
    main()
