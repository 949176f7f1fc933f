wait 300
telem Volt1 50
telem g max  X 10    # the name is every word but the last
