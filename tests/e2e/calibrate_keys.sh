#!/bin/bash
# The stick calibration runs its own loop: typed into the real window, its
# keys still reach it and its screens show what the headless run of the
# same keys shows; EXIT leaves the calibration as it was.
source "$(dirname "$0")/lib.bash"

start_x
for dir in "$WORK/win" "$WORK/headless"; do
    make_run_dir "$dir"
    straight_to_main_page "$dir"
done

# Main menu, transmitter menu, its configuration, the Calibrate row; the
# throttle centred; the centres taken; ENTER again without moving: refused.
{
    echo "wait 1000"
    for b in Enter Down Enter Enter Down Down Enter; do echo "tap $b"; done
    for _ in 1 2 3 4 5; do echo "key q"; done
    echo "tap Enter"
    echo "tap Enter"
    echo "wait 500"
    echo "print page"
    echo "lcd $WORK/refused.pbm"
    echo "tap Exit"
    echo "wait 500"
    echo "print page"
    echo "lcd $WORK/back.pbm"
} >"$WORK/calibrate.zs"
run_headless "$WORK/headless" "$WORK/calibrate.zs" >"$WORK/headless.log" ||
    fail "headless run failed: $(cat "$WORK/headless.log")"
grep -qx '38' "$WORK/headless.log" || fail "the headless run is not in the calibration: $(cat "$WORK/headless.log")"
grep -qx '27 Transmitter config' "$WORK/headless.log" ||
    fail "the headless run did not come back: $(cat "$WORK/headless.log")"

refused_shown() { lcd_shows "$WORK/refused.png" "$WORK/refused.pbm"; }
back_shown() { lcd_shows "$WORK/back.png" "$WORK/back.pbm"; }

start_window "$WORK/win"
wait_console "Contrast:"
wait_main_screen
xdotool key --delay 300 Return Down Return Return Down Down Return q q q q q Return Return
wait_until 10 "the refused calibration on the LCD" refused_shown
xdotool key --delay 300 Escape
wait_until 10 "the configuration page on the LCD" back_shown

xdotool key apostrophe
expect_exit 0
grep -qzF $'[calibrate1]\n  max=0\n  min=0\n  zero=0\n' "$WORK/win/filesystem/zuvo10/tx.ini" ||
    fail "the calibration changed: $(cat "$WORK/win/filesystem/zuvo10/tx.ini")"
echo "PASS"
