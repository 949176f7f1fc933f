wait 100
battery 70000
