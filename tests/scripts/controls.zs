# Sticks follow the stick mode; switches and keys move what the window moves.
wait 300
input THR 100      # mode 2: the left vertical stick
input AIL -40
input RIGHT_V 60   # a stick named directly
input AUX5 -100
switch GEAR 1
switch FMODE 2
switch AIL_DR 1
wait 10
print inputs
key q              # plain q: the left vertical stick one step down... up
key a
key a
key z              # gear back to 0
key b              # mix to 1
key Q              # Shift+Q: a trim button, moves nothing
print inputs
input THR 37       # the exact value: 3700
input ELE -50      # halfway between two key positions: -5000
wait 1
print inputs
key q              # a key steps from the nearest key position: 40 % to 60 %
key d              # -50 % is halfway, taken as -40 %: one down is -60 %
print inputs
wait 10            # the next mixer pass
print raw          # inputs in logical order: AIL ELE THR RUD ...
