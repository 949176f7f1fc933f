#!/bin/bash
# The way from the main page into the transmitter menu, typed into the real
# window, shows on its LCD what the headless run of the same buttons shows.
source "$(dirname "$0")/lib.bash"

start_x
make_run_dir "$WORK/win"
make_run_dir "$WORK/headless"
straight_to_main_page "$WORK/win"
straight_to_main_page "$WORK/headless"

{
    echo "wait 1000"
    echo "lcd $WORK/main.pbm"
    echo "tap Enter"
    echo "tap Down"
    echo "tap Enter"
    echo "tap Down"
    echo "wait 500"
    echo "print page"
    echo "lcd $WORK/headless.pbm"
} >"$WORK/menu.zs"
run_headless "$WORK/headless" "$WORK/menu.zs" >"$WORK/headless.log" ||
    fail "headless run failed: $(cat "$WORK/headless.log")"
grep -qx '4 Transmitter menu' "$WORK/headless.log" || fail "the headless run is not in the transmitter menu: $(cat "$WORK/headless.log")"

main_shown() {
    capture "$WORK/start.png" &&
        lcd_from_capture "$WORK/start.png" "$WORK/window.pbm" &&
        diff <(lcd_picture "$WORK/window.pbm") <(lcd_picture "$WORK/main.pbm") >"$WORK/poll.log"
}
menu_shown() {
    capture "$WORK/menu.png" &&
        lcd_from_capture "$WORK/menu.png" "$WORK/window.pbm" &&
        diff <(lcd_picture "$WORK/window.pbm") <(lcd_picture "$WORK/headless.pbm") >"$WORK/poll.log"
}

start_window "$WORK/win"
wait_console "Contrast:"
wait_until 10 "the main page on the LCD" main_shown
xdotool key --delay 300 Return Down Return Down
wait_until 10 "the transmitter menu on the LCD" menu_shown

xdotool key apostrophe
expect_exit 0
echo "PASS"
