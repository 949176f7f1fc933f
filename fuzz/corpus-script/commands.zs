# Every command once: the seed the fuzzer starts its mutations from.
press ENTER
input AIL 50
switch GEAR 1
wait 500
tap ENTER
hold DOWN 300
key a
release ENTER
print lcd
print screen
print page
print channels
print inputs
print raw
print telem
print timers
lcd shot.pgm 2
telem volt1 120
battery 7000
bind
wait 200
power off
wait 2000
