wait 200
print inputs
input THR 120
print inputs
