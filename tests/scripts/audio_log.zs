# What the transmitter makes heard (audio_log.audio): the rising start-up
# tune after the first slow pass, the falling shut-down tune at power-off,
# which the program waits for. The voice player takes neither clip yet, so
# both play on the buzzer.
wait 1000
power off
wait 2000
