# Shared by the end-to-end tests (sourced, not run): a private X server, a
# data directory, the emulator window and pictures of it, and the headless
# run to compare with.
#
# A test script is run as: SCRIPT PATH-TO-ZUVO10 SOURCE-DIR
set -euo pipefail

ZUVO=$(realpath "$1")
SRC=$(realpath "$2")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/zuvo-e2e.XXXXXX")
XVFB_PID=
EMU_PID=
WIN=

# Where the window puts its widgets.
LCD_CROP=256x128+0+89
INPUT_W=60
CHANNEL_W=50
READOUT_H=15
WINDOW_SIZE=576x447
# The stick pads' travel (inside the pad's border): its top left corner and
# size; +100 % at the right and at the top.
LEFT_PAD_X=15
RIGHT_PAD_X=452
PAD_Y=322
PAD_TRAVEL=109

fail() {
    echo "FAIL: $*" >&2
    if [ -s "$WORK/poll.log" ]; then
        echo "--- last look:" >&2
        cat "$WORK/poll.log" >&2
    fi
    if [ -s "$WORK/console.log" ]; then
        echo "--- emulator console:" >&2
        tail -n 40 "$WORK/console.log" >&2
    fi
    exit 1
}

cleanup() {
    if [ -n "$EMU_PID" ] && kill -0 "$EMU_PID" 2>/dev/null; then
        kill "$EMU_PID" 2>/dev/null || true
        wait "$EMU_PID" 2>/dev/null || true
    fi
    if [ -n "$XVFB_PID" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
    fi
    if [ -n "${KEEP_E2E:-}" ]; then
        echo "kept $WORK" >&2
    else
        rm -rf "$WORK"
    fi
}
trap cleanup EXIT

# Polls for a condition: runs COMMAND... every 0.1 s until it succeeds, for
# at most SECONDS; fails naming WHAT when time is up, or at once should the
# emulator end while something else is awaited. A command may say in
# $WORK/poll.log why it did not succeed yet.
# Usage: wait_until SECONDS WHAT COMMAND...
wait_until() {
    local seconds=$1 what=$2
    shift 2
    local deadline=$((${EPOCHREALTIME/./} + seconds * 1000000))
    : >"$WORK/poll.log"
    while ! "$@"; do
        if [ -n "$EMU_PID" ] && ! kill -0 "$EMU_PID" 2>/dev/null; then
            fail "the emulator ended while waiting for $what"
        fi
        [ "${EPOCHREALTIME/./}" -lt "$deadline" ] || fail "$what: not within $seconds s"
        sleep 0.1
    done
    : >"$WORK/poll.log"
}

emulator_ended() {
    ! kill -0 "$EMU_PID" 2>/dev/null
}

# $1: window id. The window is on screen.
viewable() {
    [[ $(xwininfo -id "$1" 2>/dev/null) == *"Map State: IsViewable"* ]]
}

# $1: window id. Something is drawn in it: a capture has more than one
# colour.
drawn() {
    local colours
    colours=$(import -window "$1" png:- 2>/dev/null | convert - -format %k info: 2>/dev/null || echo 0)
    echo "window $1 shows $colours colours" >"$WORK/poll.log"
    [ "$colours" -gt 1 ]
}

need_tools() {
    local tool
    for tool in Xvfb xdotool xwininfo import convert; do
        command -v "$tool" >/dev/null || fail "$tool is not installed"
    done
}

# A private X server on a free display; sets DISPLAY. Without -noreset the
# server resets whenever its last client leaves, and a client connecting
# just then is refused: the probes below come and go all the time.
start_x() {
    need_tools
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$WORK/display" 2>"$WORK/xvfb.log" &
    XVFB_PID=$!
    wait_until 10 "a display number from Xvfb" x_started
    export DISPLAY=":$(head -n 1 "$WORK/display")"
}

x_started() {
    [ -s "$WORK/display" ] && return
    kill -0 "$XVFB_PID" 2>/dev/null || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
    return 1
}

# $1: a directory made to be started from, with the repository's data
# directory copied into it.
# $1: a run directory. Power-on goes straight to the main page: no splash,
# and model 1 has a fixed id, so it does not bind by itself and no binding
# dialog (whose seconds would differ between a real-time and a headless
# run) takes the keys.
straight_to_main_page() {
    sed -i 's/^splash_delay=.*/splash_delay=0/' "$1/filesystem/zuvo10/tx.ini"
    sed -i 's/^\[radio\]$/[radio]\nfixed_id=123456/' "$1/filesystem/zuvo10/models/model1.ini"
}

make_run_dir() {
    mkdir -p "$1/filesystem"
    if [ -d "$SRC/filesystem/zuvo10" ]; then
        cp -R "$SRC/filesystem/zuvo10" "$1/filesystem/"
    else
        mkdir -p "$1/filesystem/zuvo10"
    fi
}

# $1: run directory. Starts the window and waits until it is on screen;
# sets EMU_PID and WIN.
start_window() {
    (exec "$ZUVO" -C "$1" >"$WORK/console.log" 2>&1) &
    EMU_PID=$!
    wait_until 10 "the emulator window on screen" main_window_mapped
    xdotool windowfocus "$WIN"
}

main_window_mapped() {
    WIN=$(xdotool search --name '^ZUVO 10$' 2>/dev/null | head -n 1 || true)
    [ -n "$WIN" ] && viewable "$WIN"
}

# Waits up to 10 s for a console line (a fixed string).
wait_console() {
    wait_until 10 "the console line '$1'" grep -qF -- "$1" "$WORK/console.log"
}

# Waits up to 10 s for the main loop: the firmware draws its first screen
# just before entering it, so the LCD shows something.
wait_main_screen() {
    wait_until 10 "the first screen on the LCD" lcd_shows_something
}

lcd_shows_something() {
    capture "$WORK/poll.png" 2>/dev/null || return 1
    local set
    set=$(convert "$WORK/poll.png" -crop "$LCD_CROP" +repage -fill white +opaque '#000000' -format '%[fx:int(w*h*(1-mean)+0.5)]' info:)
    echo "the LCD shows $set black screen pixels" >"$WORK/poll.log"
    [ "$set" -gt 0 ]
}

# $1: expected status. The emulator must end within 5 s.
expect_exit() {
    local pid=$EMU_PID status=0
    wait_until 5 "the end of the emulator" emulator_ended
    EMU_PID=
    wait "$pid" || status=$?
    [ "$status" -eq "$1" ] || fail "the emulator ended with status $status, not $1"
}

check_window_size() {
    local geometry
    geometry=$(xwininfo -id "$WIN" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}')
    [ "$geometry" = "$WINDOW_SIZE" ] || fail "window is $geometry, not $WINDOW_SIZE"
}

# $1: output PNG of the whole window.
capture() {
    import -window "$WIN" "$1"
}

# Raw RGB bytes of an area of a picture, as a checksum: equal pictures have
# equal sums.
area_sum() {
    convert "$1" -crop "$2" +repage -depth 8 rgb:- | md5sum | cut -d' ' -f1
}

# The LCD box of a window capture: only black and grey, each LCD pixel a
# 2x2 block.
check_lcd_box() {
    local colours
    colours=$(convert "$1" -crop "$LCD_CROP" +repage -depth 8 -unique-colors txt:- |
        grep -o '#[0-9A-F]\{6\}' | grep -v -e '#000000' -e '#AAAAAA' || true)
    [ -z "$colours" ] || fail "LCD box of $1 has colours other than black and grey: $colours"
    [ "$(convert "$1" -crop "$LCD_CROP" +repage -depth 8 rgb:- | md5sum)" = \
      "$(convert "$1" -crop "$LCD_CROP" +repage -sample 128x64 -sample 256x128 -depth 8 rgb:- | md5sum)" ] ||
        fail "LCD box of $1 is not made of 2x2 blocks"
}

# $1: window capture, $2: output PBM of the 128x64 LCD (1 = set).
lcd_from_capture() {
    convert "$1" -crop "$LCD_CROP" +repage -sample 128x64 -colorspace gray -threshold 50% "$2"
}

# A PBM as a text picture: '#' set, '.' clear.
lcd_picture() {
    convert "$1" -compress none pbm:- | tail -n +3 | tr -d ' \n' | fold -w 128 | tr 01 '.#'
    echo
}

# $1, $2: PBM files that must show the same LCD.
same_lcd() {
    if ! diff <(lcd_picture "$1") <(lcd_picture "$2") >"$WORK/lcd.diff"; then
        cat "$WORK/lcd.diff" >&2
        fail "the window's LCD ($1) differs from the headless one ($2)"
    fi
}

# $1: capture to take, $2: headless PBM. The window's LCD shows it now.
lcd_shows() {
    capture "$1" 2>/dev/null || return 1
    lcd_from_capture "$1" "$WORK/poll.pbm"
    diff <(lcd_picture "$WORK/poll.pbm") <(lcd_picture "$2") >"$WORK/poll.log"
}

# $1: run directory, $2: script file. Runs the headless face; its console
# goes to stdout.
run_headless() {
    "$ZUVO" -C "$1" --headless --script "$2"
}

# Read-out areas (WxH+X+Y) of input 1...20 and channel 1...12.
input_area() {
    local i=$(($1 - 1))
    if [ "$i" -lt 10 ]; then
        echo "${INPUT_W}x${READOUT_H}+346+$((5 + 20 * i))"
    else
        echo "${INPUT_W}x${READOUT_H}+486+$((5 + 20 * (i - 10)))"
    fi
}

channel_area() {
    local i=$(($1 - 1)) x
    case $((i / 4)) in
        0) x=306 ;;
        1) x=406 ;;
        *) x=516 ;;
    esac
    echo "${CHANNEL_W}x${READOUT_H}+$x+$((221 + 20 * (i % 4)))"
}

# Text can't be read back from a picture, but two read-outs of the same size
# show the same picture exactly when they show the same text. So the window
# agrees with the headless values when, for every pair of read-outs, equal
# values go with equal pictures and different values with different ones.
# $1: capture, $2: "input" or "channel", $3: the values, space-separated.
# Says in $WORK/poll.log which pair disagrees.
readouts_agree() {
    local capture=$1 kind=$2
    local -a values sums
    read -r -a values <<<"$3"
    local n=${#values[@]} i j
    for ((i = 0; i < n; i++)); do
        sums[i]=$(area_sum "$capture" "$("${kind}_area" $((i + 1)))")
    done
    for ((i = 0; i < n; i++)); do
        for ((j = i + 1; j < n; j++)); do
            if [ "${values[i]}" = "${values[j]}" ] && [ "${sums[i]}" != "${sums[j]}" ]; then
                echo "$kind $((i + 1)) and $((j + 1)) both read ${values[i]} but look different in $capture" >"$WORK/poll.log"
                return 1
            fi
            if [ "${values[i]}" != "${values[j]}" ] && [ "${sums[i]}" = "${sums[j]}" ]; then
                echo "$kind $((i + 1)) reads ${values[i]} and $((j + 1)) ${values[j]}, but they look the same in $capture" >"$WORK/poll.log"
                return 1
            fi
        done
    done
}

# The number of different values in a space-separated list.
distinct_values() {
    tr ' ' '\n' <<<"$1" | sort -u | wc -l
}
