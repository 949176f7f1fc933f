# The four timers as TIMER_SetString writes them. Model 1 has a countdown of
# five minutes and a stopwatch, both started by the throttle channel.
wait 300
print timers    # stopped: the countdown at its start
input THR 100
wait 6100
print timers    # six seconds of flight
input THR -100
wait 2000
print timers    # stopped by the throttle: unchanged
input THR 100
wait 298000
print timers    # the countdown past zero, the stopwatch over five minutes
