(define (problem tiny-1) (:domain tiny)
  (:init (p))
  (:goal (not (p))))
