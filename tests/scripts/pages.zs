# From power-on through the splash and the menus with the buttons alone.
wait 1000
print page
# The splash goes after its 3.5 s (the model's bind phase was over long
# before), and the main page follows.
wait 3000
print page
tap Enter
print page
print screen
tap Down
tap Enter
print page
tap Down
tap Enter
print page
# Released EXIT goes back one page, held EXIT to the main page.
tap Exit
print page
tap Enter
hold Exit 1200
print page
