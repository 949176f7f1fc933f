#!/bin/bash
# The mouse drags the left stick pad: while it is held the read-outs and the
# LCD show what a headless run with the same stick values shows; let go, the
# rudder springs back to the centre and the throttle (mode 2) stays.
source "$(dirname "$0")/lib.bash"

start_x
make_run_dir "$WORK/win"
make_run_dir "$WORK/headless"
# No binding dialog and no timer started by the throttle, whose seconds
# would run on in real time in one run only.
for dir in "$WORK/win" "$WORK/headless"; do
    straight_to_main_page "$dir"
    model="$dir/filesystem/zuvo10/models/model1.ini"
    awk '/^\[/ { timer = /^\[timer[0-9]\]$/ } !(timer && /^src=/)' "$model" >"$model.new" && mv "$model.new" "$model"
done

# $1: name, the rest: script lines after the start. Sets the name's inputs
# and channels from the headless run, and writes NAME.pbm.
headless_state() {
    local name=$1
    shift
    {
        echo "wait 1000"
        printf '%s\n' "$@"
        echo "wait 500"
        echo "print inputs"
        echo "print channels"
        echo "lcd $WORK/$name.pbm"
    } >"$WORK/$name.zs"
    run_headless "$WORK/headless" "$WORK/$name.zs" >"$WORK/$name.log" ||
        fail "headless run failed: $(cat "$WORK/$name.log")"
    printf -v "${name}_inputs" '%s' "$(awk 'NF == 20 && /^-?[0-9 -]+$/' "$WORK/$name.log" | tail -n 1)"
    printf -v "${name}_channels" '%s' "$(awk 'NF == 16 && /^-?[0-9 -]+$/' "$WORK/$name.log" | tail -n 1 | cut -d' ' -f1-12)"
}

headless_state held "input THR 50" "input RUD 50"
headless_state released "input THR 50"
[ "$held_inputs" != "$released_inputs" ] || fail "the rudder changed no input in the headless run"
[ "$held_channels" != "$released_channels" ] || fail "the rudder changed no channel in the headless run"

# The window shows what the headless run NAME shows.
shows() {
    local inputs=${1}_inputs channels=${1}_channels
    capture "$WORK/$1.png" &&
        readouts_agree "$WORK/$1.png" input "${!inputs}" &&
        readouts_agree "$WORK/$1.png" channel "${!channels}" &&
        lcd_from_capture "$WORK/$1.png" "$WORK/$1-window.pbm" &&
        diff <(lcd_picture "$WORK/$1-window.pbm") <(lcd_picture "$WORK/$1.pbm") >"$WORK/poll.log"
}

start_window "$WORK/win"
check_window_size
wait_console "Contrast:"
wait_main_screen

# The left pad's travel: PAD_TRAVEL pixels from its top left corner.
# Three quarters across and a quarter down is +50 % both ways.
x=$((LEFT_PAD_X + PAD_TRAVEL * 3 / 4))
y=$((PAD_Y + PAD_TRAVEL / 4))
xdotool mousemove --window "$WIN" $((LEFT_PAD_X + PAD_TRAVEL / 2)) $((PAD_Y + PAD_TRAVEL - 1)) mousedown 1
xdotool mousemove --window "$WIN" "$x" "$y"
wait_until 10 "the held pad on the read-outs and the LCD" shows held
xdotool mouseup 1
wait_until 10 "the let-go pad on the read-outs and the LCD" shows released

xdotool key apostrophe
expect_exit 0
echo "PASS"
