# Power-on in mode 2: the throttle stick (left vertical) starts down, the
# others centred, every switch in position 0.
wait 500
print inputs
print channels
power off
wait 200
print inputs   # never reached: the program has ended
