# A failing supply, then the backlight dimmer with the default settings.
wait 300
battery 7400       # below the critical level: saved once, writes barred
wait 1000
battery 9000       # well above it again
wait 19000         # 20 s after start-up without a press: dimmed
tap Enter          # the press restores the light
wait 1000
power off
wait 100
