# Enter held at power-on: the USB logo, and only the power switch acts.
press Enter
wait 300
release Enter
tap Exit
key e
print lcd
power off
wait 100
