# With no transceiver, a DSMX model with telemetry on hears a made-up
# receiver after each receive window: flight log, voltages, now and then GPS.
wait 10000
print telem
