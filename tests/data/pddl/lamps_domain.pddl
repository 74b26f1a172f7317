; The two lamps of tests/data/anml/lamps.anml in PDDL.
(define (domain lamps)
  (:requirements :typing :durative-actions :negative-preconditions)
  (:types room)
  (:predicates (has_power) (lit ?r - room))
  (:durative-action switch_on
    :parameters (?r - room)
    :duration (= ?duration 3)
    :condition (and (over all (has_power)) (at start (not (lit ?r))))
    :effect (at end (lit ?r))))
