#!/bin/bash
# The window under a real X server: its size, the LCD box, the read-outs
# after keys moved sticks and switches and pressed a trim button, all
# compared with a headless run of the same keys; the apostrophe key ends the
# program through the power-off path.
source "$(dirname "$0")/lib.bash"

# Eleven q's take the left-hand vertical stick to its end and past it; the
# others move a stick, step two switches and press a trim button (Shift).
WINDOW_KEYS=(q q q q q q q q q q q r z b b shift+q)
SCRIPT_KEYS=(q q q q q q q q q q q r z b b Q)

start_x
make_run_dir "$WORK/win"
make_run_dir "$WORK/headless"
# No start-up screen (it would take the trim key in one run and not in the
# other, whichever came first) and no binding dialog; the throttle starts no
# timer, whose seconds would run on in real time in one run only.
for dir in "$WORK/win" "$WORK/headless"; do
    straight_to_main_page "$dir"
    model="$dir/filesystem/zuvo10/models/model1.ini"
    awk '/^\[/ { timer = /^\[timer[0-9]\]$/ } !(timer && /^src=/)' "$model" >"$model.new" && mv "$model.new" "$model"
done

{
    echo "wait 1000"
    for k in "${SCRIPT_KEYS[@]}"; do echo "key $k"; done
    echo "wait 500"
    echo "print inputs"
    echo "print channels"
    echo "lcd $WORK/headless.pbm"
} >"$WORK/keys.zs"
run_headless "$WORK/headless" "$WORK/keys.zs" >"$WORK/headless.log" ||
    fail "headless run failed: $(cat "$WORK/headless.log")"
inputs=$(awk 'NF == 20 && /^-?[0-9 -]+$/' "$WORK/headless.log" | tail -n 1)
channels=$(awk 'NF == 16 && /^-?[0-9 -]+$/' "$WORK/headless.log" | tail -n 1 | cut -d' ' -f1-12)
[ -n "$inputs" ] && [ -n "$channels" ] || fail "no values from the headless run: $(cat "$WORK/headless.log")"
[ "$(distinct_values "$inputs")" -ge 4 ] || fail "the keys moved too little to tell read-outs apart: $inputs"

{
    echo "wait 1000"
    echo "print inputs"
} >"$WORK/start.zs"
start_inputs=$(run_headless "$WORK/headless" "$WORK/start.zs" | awk 'NF == 20 && /^-?[0-9 -]+$/' | tail -n 1)
[ "$start_inputs" != "$inputs" ] || fail "the keys changed no input in the headless run"

# The read-outs show the sticks at their start places.
start_shown() {
    capture "$WORK/start.png" && readouts_agree "$WORK/start.png" input "$start_inputs"
}

# The read-outs and the LCD show what the keys did in the headless run.
keys_shown() {
    capture "$WORK/keys.png" &&
        readouts_agree "$WORK/keys.png" input "$inputs" &&
        readouts_agree "$WORK/keys.png" channel "$channels" &&
        lcd_from_capture "$WORK/keys.png" "$WORK/window.pbm" &&
        diff <(lcd_picture "$WORK/window.pbm") <(lcd_picture "$WORK/headless.pbm") >"$WORK/poll.log"
}

start_window "$WORK/win"
check_window_size
wait_console "Contrast:"
wait_until 10 "the start positions on the read-outs" start_shown
check_lcd_box "$WORK/start.png"

xdotool key --delay 100 "${WINDOW_KEYS[@]}"
wait_until 10 "the keys' effect on the read-outs and the LCD" keys_shown
check_lcd_box "$WORK/keys.png"

xdotool key apostrophe
expect_exit 0
grep -q '^Start$' "$WORK/console.log" || fail "no Start line on the console"
echo "PASS"
