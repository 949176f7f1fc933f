# Telemetry as a receiver would report it; with no protocol the ZOZE family.
wait 300
bind               # no protocol: nothing to bind
telem Volt1 50     # tenths of a volt
telem temp2 45     # any case; stored 20 above the reading
telem RPM1 1200
telem SatCount 7
print telem
