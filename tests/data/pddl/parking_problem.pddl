; A small parking problem of our own: car_0 stands behind car_2 at curb_0
; and the two swap places, with curb_2 free to move through.
(define (problem parking-small)
  (:domain parking)
  (:objects car_0 car_1 car_2 - car curb_0 curb_1 curb_2 - curb)
  (:init
    (at-curb-num car_2 curb_0) (at-curb car_2) (behind-car car_0 car_2) (car-clear car_0)
    (at-curb-num car_1 curb_1) (at-curb car_1) (car-clear car_1)
    (curb-clear curb_2))
  (:goal (and (at-curb-num car_0 curb_0) (behind-car car_2 car_0) (at-curb-num car_1 curb_1)))
)
