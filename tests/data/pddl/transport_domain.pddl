; Trucks driving between locations: typed objects with a type hierarchy,
; a numeric fuel level, a controllable and an uncontrollable durative
; action.
(define (domain transport)
  (:requirements :typing :durative-actions :fluents :uncontrollable-durative-actions)
  (:types truck - vehicle vehicle location - object)
  (:predicates (located ?v - vehicle ?l - location)
               (road ?from ?to - location)
               (refuelled ?v - vehicle))
  (:functions (fuel ?v - vehicle)
              (distance ?from ?to - location))
  (:durative-action drive
    :parameters (?v - vehicle ?from ?to - location)
    :duration (= ?duration (distance ?from ?to))
    :condition (and (at start (located ?v ?from))
                    (over all (road ?from ?to))
                    (at start (>= (fuel ?v) (distance ?from ?to))))
    :effect (and (at start (not (located ?v ?from)))
                 (at end (located ?v ?to))
                 (at end (= (fuel ?v) (- (fuel ?v) (distance ?from ?to))))))
  (:uncontrollable-durative-action refuel
    :parameters (?v - vehicle ?l - location)
    :duration (and (>= ?duration 2) (<= ?duration 5))
    :condition (over all (located ?v ?l))
    :effect (and (at end (= (fuel ?v) 100)) (at end (refuelled ?v))))
)
