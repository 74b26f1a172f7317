; Names ANML cannot carry as they are: '-' in every kind of name, a name
; that differs from another one only there (at-curb, at_curb), and ANML
; keywords (type, in). The reader renames them.
(define (domain names)
 (:requirements :strips :typing :durative-actions)
 (:types car-kind type)
 (:predicates
    (at-curb ?car - car-kind)
    (at_curb ?car - car-kind)
    (in ?car - car-kind ?where - type)
    (done))
 (:durative-action move-car
    :parameters (?front-car - car-kind ?where - type)
    :duration (= ?duration 1)
    :condition (and (at start (at-curb ?front-car)) (at start (in ?front-car ?where)))
    :effect (and (at end (at_curb ?front-car)) (at end (done)))))
