(define (problem strips-sat-x-8)
(:domain satellite)
(:objects
	satellite0 - satellite
	satellite1 - satellite
	satellite2 - satellite
	satellite3 - satellite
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
	Planet4 - direction
	Phenomenon5 - direction
	Phenomenon6 - direction
	Planet7 - direction
	Star8 - direction
	Phenomenon9 - direction
	Star10 - direction
	Planet11 - direction
)
(:init
	(supports instrument0 spectrograph2)
	(supports instrument0 thermograph0)
	(calibration_target instrument0 GroundStation0)
	(on_board instrument0 satellite0)
	(supports instrument1 thermograph0)
	(supports instrument1 image1)
	(calibration_target instrument1 GroundStation2)
	(on_board instrument1 satellite1)
	(supports instrument2 spectrograph2)
	(calibration_target instrument2 GroundStation2)
	(on_board instrument2 satellite2)
	(supports instrument3 image1)
	(calibration_target instrument3 GroundStation0)
	(on_board instrument3 satellite3)
	(supports instrument4 spectrograph2)
	(calibration_target instrument4 GroundStation1)
	(on_board instrument4 satellite0)
	(supports instrument5 spectrograph2)
	(supports instrument5 image1)
	(supports instrument5 thermograph0)
	(calibration_target instrument5 GroundStation0)
	(on_board instrument5 satellite1)
	(supports instrument6 image1)
	(supports instrument6 spectrograph2)
	(calibration_target instrument6 GroundStation0)
	(on_board instrument6 satellite2)
	(supports instrument7 spectrograph2)
	(calibration_target instrument7 GroundStation1)
	(on_board instrument7 satellite3)
	(supports instrument8 thermograph0)
	(supports instrument8 spectrograph2)
	(supports instrument8 image1)
	(calibration_target instrument8 GroundStation2)
	(on_board instrument8 satellite0)
	(supports instrument9 image1)
	(calibration_target instrument9 GroundStation0)
	(on_board instrument9 satellite1)
	(supports instrument10 image1)
	(calibration_target instrument10 GroundStation2)
	(on_board instrument10 satellite2)
	(power_avail satellite0)
	(pointing satellite0 GroundStation2)
	(power_avail satellite1)
	(pointing satellite1 Planet11)
	(power_avail satellite2)
	(pointing satellite2 GroundStation2)
	(power_avail satellite3)
	(pointing satellite3 GroundStation0)
)
(:goal (and
	(pointing satellite1 GroundStation2)
	(pointing satellite2 Planet7)
	(pointing satellite0 Planet11)
	(have_image Phenomenon9 spectrograph2)
	(have_image Planet7 image1)
	(have_image Star8 image1)
	(have_image Star10 thermograph0)
	(have_image Phenomenon3 thermograph0)
	(have_image Phenomenon6 spectrograph2)
	(have_image Star8 thermograph0)
	(have_image Planet4 spectrograph2)
	(have_image Planet7 thermograph0)
))
(:metric minimize (total-time))
)
