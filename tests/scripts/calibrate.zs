# The stick calibration owns the main loop; the script still moves the
# sticks and presses the buttons while it runs.
wait 1000
tap Enter         # the main menu
tap Down
tap Enter         # the transmitter menu
tap Enter         # its configuration
print page
tap Down
tap Down
input THR 0       # every stick and knob centred
tap Enter         # Calibrate
print page
print screen
tap Enter         # the centres taken
print screen
input AIL 100
input ELE 100
input THR 100
input RUD 100
input AUX4 100
input AUX5 100
wait 100
input AIL -100
input ELE -100
input THR -100
input RUD -100
input AUX4 -100
input AUX5 0      # never below its centre
wait 100
input AIL 0
input ELE 0
input THR 0
input RUD 0
input AUX4 0
wait 100
tap Enter         # refused: AUX5 has no range below its centre
print screen
input AUX5 -60
wait 100
input AUX5 0
wait 100
tap Enter
print screen
tap Enter         # done: back on the Calibrate row
print page
print screen
tap Enter
print page
tap Exit          # cancelled
print page
