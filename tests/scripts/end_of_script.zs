# The end of a script ends the program at once, like the power switch
# turned off without the power-off sequence.
wait 250
print channels
