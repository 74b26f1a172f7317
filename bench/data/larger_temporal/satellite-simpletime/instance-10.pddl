(define (problem strips-sat-x-10)
(:domain satellite)
(:objects
	satellite0 - satellite
	satellite1 - satellite
	satellite2 - satellite
	instrument0 - instrument
	instrument1 - instrument
	instrument2 - instrument
	instrument3 - instrument
	instrument4 - instrument
	instrument5 - instrument
	instrument6 - instrument
	instrument7 - instrument
	instrument8 - instrument
	instrument9 - instrument
	instrument10 - instrument
	thermograph0 - mode
	image1 - mode
	spectrograph2 - mode
	GroundStation0 - direction
	GroundStation1 - direction
	GroundStation2 - direction
	Phenomenon3 - direction
	Phenomenon4 - direction
	Phenomenon5 - direction
	Phenomenon6 - direction
	Star7 - direction
	Star8 - direction
	Planet9 - direction
	Phenomenon10 - direction
	Phenomenon11 - direction
)
(:init
	(supports instrument0 spectrograph2)
	(supports instrument0 image1)
	(supports instrument0 thermograph0)
	(calibration_target instrument0 GroundStation1)
	(on_board instrument0 satellite0)
	(supports instrument1 spectrograph2)
	(supports instrument1 thermograph0)
	(supports instrument1 image1)
	(calibration_target instrument1 GroundStation1)
	(on_board instrument1 satellite1)
	(supports instrument2 thermograph0)
	(supports instrument2 spectrograph2)
	(calibration_target instrument2 GroundStation1)
	(on_board instrument2 satellite2)
	(supports instrument3 image1)
	(calibration_target instrument3 GroundStation0)
	(on_board instrument3 satellite0)
	(supports instrument4 spectrograph2)
	(supports instrument4 image1)
	(calibration_target instrument4 GroundStation0)
	(on_board instrument4 satellite1)
	(supports instrument5 image1)
	(calibration_target instrument5 GroundStation2)
	(on_board instrument5 satellite2)
	(supports instrument6 thermograph0)
	(supports instrument6 image1)
	(calibration_target instrument6 GroundStation1)
	(on_board instrument6 satellite0)
	(supports instrument7 image1)
	(supports instrument7 spectrograph2)
	(supports instrument7 thermograph0)
	(calibration_target instrument7 GroundStation0)
	(on_board instrument7 satellite1)
	(supports instrument8 thermograph0)
	(supports instrument8 image1)
	(supports instrument8 spectrograph2)
	(calibration_target instrument8 GroundStation0)
	(on_board instrument8 satellite2)
	(supports instrument9 thermograph0)
	(calibration_target instrument9 GroundStation2)
	(on_board instrument9 satellite0)
	(supports instrument10 thermograph0)
	(supports instrument10 spectrograph2)
	(supports instrument10 image1)
	(calibration_target instrument10 GroundStation1)
	(on_board instrument10 satellite1)
	(power_avail satellite0)
	(pointing satellite0 Phenomenon11)
	(power_avail satellite1)
	(pointing satellite1 Star7)
	(power_avail satellite2)
	(pointing satellite2 GroundStation2)
)
(:goal (and
	(pointing satellite2 GroundStation1)
	(pointing satellite0 Planet9)
	(have_image Star8 thermograph0)
	(have_image Planet9 spectrograph2)
	(have_image Phenomenon4 spectrograph2)
	(have_image Planet9 image1)
	(have_image Star8 image1)
	(have_image Phenomenon6 thermograph0)
	(have_image Phenomenon10 spectrograph2)
	(have_image Phenomenon3 image1)
	(have_image Phenomenon4 thermograph0)
	(have_image Phenomenon5 image1)
))
(:metric minimize (total-time))
)
