# The model's name typed on the on-screen keyboard with the buttons alone.
wait 1000
# The main menu, the model menu, the model setup page.
tap Enter
tap Enter
tap Enter
tap Down
tap Enter
print page
print screen
# From "q": down to "a", right to "s", typed; down twice to the bottom row,
# right to DONE.
tap Down
tap Right
tap Enter
tap Down
tap Down
tap Right
tap Enter
print page
print screen
