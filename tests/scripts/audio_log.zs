# What the transmitter makes heard (audio_log.audio): the welcome clip after
# the first slow pass, "Binding complete" once the model's bind phase is
# over, and at power-off the goodbye clip, which the program waits for.
wait 3000
power off
wait 2000
