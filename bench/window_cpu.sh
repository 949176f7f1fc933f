#!/bin/bash
# The emulator window's cost when nobody touches it, under a private Xvfb:
#  - start-up: from launching the program to the window being mapped, and to
#    its first frame being on screen (the read-out boxes painted and the
#    LCD box black or grey);
#  - idle CPU: user + system time of the whole process over 10 s with the
#    window open and idle on the main page, as a percentage of one core;
#  - for scale, the same measure of a bare program that does nothing but
#    take a timer signal on its main thread: every 1 ms (what a tick on
#    every millisecond would cost at least) and every 5 ms (the floor of the
#    real tick, which comes only when a deadline is due: with the window idle
#    that is the mixer's, every 5 ms).
# Usage: bench/window_cpu.sh PATH-TO-ZUVO10 [SECONDS]
set -euo pipefail

ZUVO=$(realpath "${1:?usage: $0 PATH-TO-ZUVO10 [SECONDS]}")
SECONDS_IDLE=${2:-10}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/zuvo-bench.XXXXXX")
XVFB_PID=
EMU_PID=
cleanup() {
    [ -n "$EMU_PID" ] && kill "$EMU_PID" 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

for tool in Xvfb xdotool xwininfo import convert; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# CPU time of a process in clock ticks (utime + stime; fields 14 and 15,
# counted after the command name, which may hold spaces).
cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{print $12 + $13}'; }

# Percentage of one core a process uses over $2 seconds.
cpu_percent() {
    local a b hz
    hz=$(getconf CLK_TCK)
    a=$(cpu_ticks "$1")
    sleep "$2"
    b=$(cpu_ticks "$1")
    awk -v d=$((b - a)) -v hz="$hz" -v s="$2" 'BEGIN {printf "%.2f", 100 * d / hz / s}'
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$WORK/display" 2>/dev/null &
XVFB_PID=$!
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
[ -s "$WORK/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$WORK/display")"

mkdir -p "$WORK/run/filesystem"
SRC=$(cd "$(dirname "$0")/.." && pwd)
if [ -d "$SRC/filesystem/zuvo10" ]; then
    cp -R "$SRC/filesystem/zuvo10" "$WORK/run/filesystem/"
else
    mkdir -p "$WORK/run/filesystem/zuvo10"
fi

# The idle window shows the main page: no splash, and a fixed id so that the
# model does not bind (and show its dialog) at start.
data="$WORK/run/filesystem/zuvo10"
if [ -f "$data/tx.ini" ]; then
    sed -i 's/^splash_delay=.*/splash_delay=0/' "$data/tx.ini"
    model=$(sed -n 's/^current_model=//p' "$data/tx.ini")
    [ -f "$data/models/model${model:-1}.ini" ] &&
        sed -i 's/^\[radio\]$/[radio]\nfixed_id=123456/' "$data/models/model${model:-1}.ini"
fi

start=$(now_ms)
(exec "$ZUVO" -C "$WORK/run" >"$WORK/console.log" 2>&1) &
EMU_PID=$!

WIN=
mapped=
for _ in $(seq 2000); do
    kill -0 "$EMU_PID" 2>/dev/null || { echo "the emulator ended at start" >&2; cat "$WORK/console.log" >&2; exit 1; }
    WIN=$(xdotool search --name '^ZUVO 10$' 2>/dev/null | head -n 1 || true)
    if [ -n "$WIN" ] && [[ $(xwininfo -id "$WIN" 2>/dev/null) == *"Map State: IsViewable"* ]]; then
        mapped=$(now_ms)
        break
    fi
    sleep 0.005
done
[ -n "$mapped" ] || { echo "no window" >&2; exit 1; }

# First frame: the first input read-out's box is white and the LCD box holds
# only LCD colours. Each look takes a capture, so this is coarse (tens of ms).
drawn=
for _ in $(seq 500); do
    readout=$(import -window "$WIN" -crop 1x1+352+12 -depth 8 txt:- 2>/dev/null | grep -o '#[0-9A-F]\{6\}' | head -n 1 || true)
    lcd=$(import -window "$WIN" -crop 1x1+10+100 -depth 8 txt:- 2>/dev/null | grep -o '#[0-9A-F]\{6\}' | head -n 1 || true)
    if [ "$readout" = "#FFFFFF" ] && { [ "$lcd" = "#000000" ] || [ "$lcd" = "#AAAAAA" ]; }; then
        drawn=$(now_ms)
        break
    fi
    sleep 0.005
done

sleep 2  # past start-up: the main loop is idle
idle=$(cpu_percent "$EMU_PID" "$SECONDS_IDLE")
kill -0 "$EMU_PID" 2>/dev/null || { echo "the emulator ended early" >&2; cat "$WORK/console.log" >&2; exit 1; }
xdotool key apostrophe
for _ in $(seq 50); do kill -0 "$EMU_PID" 2>/dev/null || break; sleep 0.1; done
EMU_PID=

floor=n/a
floor5=n/a
cc=$(command -v cc || command -v gcc || true)
if [ -n "$cc" ] && "$cc" -O2 -x c -o "$WORK/tick-floor" - 2>/dev/null <<'C'
#define _GNU_SOURCE
#include <signal.h>
#include <time.h>
#include <unistd.h>
#include <stdlib.h>
static void on_tick(int s) { (void)s; }
int main(int argc, char **argv)
{
    long period_ns = argc > 1 ? atol(argv[1]) * 1000 : 1000000;
    struct sigaction sa = {0};
    sa.sa_handler = on_tick;
    sa.sa_flags = SA_RESTART;
    sigaction(SIGRTMIN, &sa, 0);
    struct sigevent ev = {0};
    ev.sigev_notify = SIGEV_THREAD_ID;
    ev.sigev_signo = SIGRTMIN;
    ev._sigev_un._tid = gettid();
    timer_t t;
    if (timer_create(CLOCK_MONOTONIC, &ev, &t))
        return 1;
    struct itimerspec its = {{0, period_ns}, {0, period_ns}};
    timer_settime(t, 0, &its, 0);
    for (;;)
        pause();
}
C
then
    # $1: period in microseconds.
    floor_of() {
        local pid percent
        "$WORK/tick-floor" "$1" &
        pid=$!
        sleep 0.5
        percent=$(cpu_percent "$pid" "$SECONDS_IDLE")
        kill "$pid"
        echo "$percent"
    }
    floor=$(floor_of 1000)
    floor5=$(floor_of 5000)
fi

echo "window mapped after:        $((mapped - start)) ms"
if [ -n "$drawn" ]; then
    echo "first frame on screen:      $((drawn - start)) ms"
else
    echo "first frame on screen:      not seen"
fi
echo "idle CPU, window open:      $idle % of one core over ${SECONDS_IDLE} s"
echo "bare 1 ms timer signal:     $floor % of one core (the floor of a tick on every millisecond here)"
echo "bare 5 ms timer signal:     $floor5 % of one core (the floor of the idle window's mixer ticks)"
