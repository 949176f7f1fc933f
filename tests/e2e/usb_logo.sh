#!/bin/bash
# Without a data directory the window shows the USB logo, exactly as the
# headless run draws it, and then reacts only to the power switch.
source "$(dirname "$0")/lib.bash"

start_x
mkdir -p "$WORK/win" "$WORK/headless"

{
    echo "wait 500"
    echo "lcd $WORK/headless.pbm"
} >"$WORK/usb.zs"
run_headless "$WORK/headless" "$WORK/usb.zs" >"$WORK/headless.log" ||
    fail "headless run failed: $(cat "$WORK/headless.log")"
set_pixels=$(lcd_picture "$WORK/headless.pbm" | tr -cd '#' | wc -c)
[ "$set_pixels" -gt 200 ] && [ "$set_pixels" -lt 4000 ] ||
    fail "the headless LCD does not look like a logo ($set_pixels pixels set)"

start_window "$WORK/win"
check_window_size
sleep 1
# Shown by the firmware's own LCD update, before any key redraws the window.
capture "$WORK/usb.png"
check_lcd_box "$WORK/usb.png"
lcd_from_capture "$WORK/usb.png" "$WORK/window.pbm"
same_lcd "$WORK/window.pbm" "$WORK/headless.pbm"

# Keys that would move sticks or press buttons leave the logo alone.
xdotool key --delay 50 q Return Escape shift+q
sleep 0.5
capture "$WORK/keys.png"
lcd_from_capture "$WORK/keys.png" "$WORK/window-keys.pbm"
same_lcd "$WORK/window-keys.pbm" "$WORK/headless.pbm"
kill -0 "$EMU_PID" 2>/dev/null || fail "the emulator ended on a key other than the power switch"

xdotool key backslash
expect_exit 0
echo "PASS"
