(define (domain tiny)
  (:predicates (p))
  (:durative-action a :parameters () :duration (= ?duration 1)
    :condition (at start (p)) :effect (at end (not (p)))))
; no newline after this comment