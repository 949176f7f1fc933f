#!/bin/bash
# How fast the headless face runs the transmitter with ZOZE at its real
# packet rate (one packet every 2.4 ms), on the shipped data directory:
#  - the ratio to real time of a 10-minute run (wall time), without and
#    with --rf-log;
#  - instructions per emulated millisecond (callgrind): the difference of a
#    60 s and a 10 s run divided by the 50 s between them, so the start-up
#    drops out.
# Usage: bench/headless_speed.sh PATH-TO-ZUVO10 [MINUTES]
set -euo pipefail

ZUVO=$(realpath "${1:?usage: $0 PATH-TO-ZUVO10 [MINUTES]}")
MINUTES=${2:-10}
SRC=$(cd "$(dirname "$0")/.." && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/zuvo-speed.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/filesystem"
cp -R "$SRC/filesystem/zuvo10" "$WORK/filesystem/"

script() { echo "wait $1" >"$WORK/run.zs"; }

# Wall seconds of one headless run of the script, with extra arguments.
wall() {
    local start end
    start=$(date +%s%N)
    "$ZUVO" -C "$WORK" "$@" --headless --quiet --script "$WORK/run.zs" >/dev/null
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}

emulated_ms=$((MINUTES * 60000))
script "$emulated_ms"
plain=$(wall)
logged=$(wall --rf-log "$WORK/rf.log")
packets=$(grep -c CYRF6936 "$WORK/rf.log" || true)
printf '%d emulated minutes: %d ms without --rf-log (%d x real time), %d ms with it (%d x, %d packets logged)\n' \
    "$MINUTES" "$plain" $((emulated_ms / (plain > 0 ? plain : 1))) "$logged" \
    $((emulated_ms / (logged > 0 ? logged : 1))) "$packets"

if command -v valgrind >/dev/null; then
    instructions() {
        script "$1"
        shift
        valgrind --tool=callgrind --callgrind-out-file="$WORK/cg" "$ZUVO" -C "$WORK" "$@" --headless --quiet \
            --script "$WORK/run.zs" >/dev/null 2>&1
        callgrind_annotate "$WORK/cg" | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}'
    }
    for log in "" "--rf-log $WORK/rf.log"; do
        # shellcheck disable=SC2086
        short=$(instructions 10000 $log)
        # shellcheck disable=SC2086
        long=$(instructions 60000 $log)
        printf 'instructions per emulated ms%s: %d\n' "${log:+ with --rf-log}" $(((long - short) / 50000))
    done
fi
