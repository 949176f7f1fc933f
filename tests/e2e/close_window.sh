#!/bin/bash
# Closing the window from the window manager asks what to do: "Exit" ends
# the program with status 0 and writes nothing; "Save & Exit" ends it with
# status 0 too.
source "$(dirname "$0")/lib.bash"

# Xvfb has no window manager: send its close request ourselves.
compile_close_request() {
    local cc
    cc=$(command -v cc || command -v gcc || command -v c++ || true)
    [ -n "$cc" ] || fail "no C compiler for the close-request helper"
    "$cc" -x c -o "$WORK/close-request" - -lX11 <<'C'
#include <X11/Xlib.h>
#include <stdlib.h>
int main(int argc, char **argv)
{
    Display *d = XOpenDisplay(NULL);
    if (!d || argc != 2)
        return 1;
    XEvent e = {0};
    e.xclient.type = ClientMessage;
    e.xclient.window = strtoul(argv[1], NULL, 0);
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = XInternAtom(d, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, e.xclient.window, False, NoEventMask, &e);
    XCloseDisplay(d);
    return 0;
}
C
}

# Sets DIALOG to the choice dialog once it is on screen and drawn: a second
# top-level window of ours.
wait_dialog() {
    wait_until 5 "the choice dialog after the close request" dialog_mapped
    wait_until 5 "the choice dialog drawn" drawn "$DIALOG"
}

dialog_mapped() {
    DIALOG=$(xwininfo -root -children | awk '/\("FLTK" "FLTK"\)/ && !/"ZUVO 10"/ {print $1; exit}')
    [ -n "$DIALOG" ] && viewable "$DIALOG"
}

snapshot() {
    (cd "$1" && find . -type f -exec md5sum {} + | sort)
}

start_x
compile_close_request

# "Exit", the default button, taken with Return.
make_run_dir "$WORK/exit"
start_window "$WORK/exit"
wait_main_screen
snapshot "$WORK/exit" >"$WORK/before"
"$WORK/close-request" "$WIN"
wait_dialog
kill -0 "$EMU_PID" 2>/dev/null || fail "the emulator ended before the choice"
xdotool windowfocus "$DIALOG"
xdotool key Return
expect_exit 0
snapshot "$WORK/exit" >"$WORK/after"
diff "$WORK/before" "$WORK/after" >&2 || fail "Exit wrote to the data directory"

# "Save & Exit", the other button, clicked. The buttons sit at the dialog's
# bottom right, "Save & Exit" rightmost.
make_run_dir "$WORK/save"
start_window "$WORK/save"
wait_main_screen
"$WORK/close-request" "$WIN"
wait_dialog
read -r dx dy dw dh < <(xwininfo -id "$DIALOG" |
    awk '/Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4}
         /Width:/ {w = $2} /Height:/ {h = $2} END {print x, y, w, h}')
xdotool mousemove $((dx + dw - 60)) $((dy + dh - 24)) click 1
expect_exit 0
echo "PASS"
