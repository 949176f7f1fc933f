#!/bin/bash
# Without a data directory the window shows the USB logo, exactly as the
# headless run draws it, and then reacts only to the power switch.
source "$(dirname "$0")/lib.bash"

# The pictures of all input read-outs of a capture, as one checksum.
input_readouts() {
    local i
    for i in $(seq 20); do area_sum "$1" "$(input_area "$i")"; done | md5sum
}

readouts_moved() {
    capture "$WORK/keys.png" && [ "$(input_readouts "$WORK/keys.png")" != "$readouts_before" ]
}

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
# Shown by the firmware's own LCD update, before any key redraws the window.
wait_until 10 "the USB logo on the window's LCD" lcd_shows "$WORK/usb.png" "$WORK/headless.pbm"
check_lcd_box "$WORK/usb.png"

# Keys that would move sticks or press buttons leave the logo alone. The
# read-outs follow the sticks even now, and q comes last: once they have
# moved, every key has been handled.
readouts_before=$(input_readouts "$WORK/usb.png")
xdotool key --delay 50 Return Escape shift+q q
wait_until 10 "the read-outs after the keys" readouts_moved
lcd_from_capture "$WORK/keys.png" "$WORK/window-keys.pbm"
same_lcd "$WORK/window-keys.pbm" "$WORK/headless.pbm"
kill -0 "$EMU_PID" 2>/dev/null || fail "the emulator ended on a key other than the power switch"

xdotool key backslash
expect_exit 0
echo "PASS"
