#!/bin/sh
# Runs a script headless in a scratch copy of the data directory and
# compares what it prints with NAME.out (and the exit status with NAME.status,
# 0 when absent). Usage: run_script.sh ZUVO10 SCRIPT
#
# NAME.setup, when present, is run by sh in the copied data directory first
# (to change a setting the script cannot reach); with NAME.audio the run
# writes an --audio-log, which must equal it.
#
# Scripts run with --quiet, so NAME.out holds only what the script checks;
# startup.zs, which checks the start-up lines themselves, runs without.
set -eu
zuvo10=$1
script=$2
base=${script%.zs}
srcdir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/filesystem"
cp -r "$srcdir/filesystem/zuvo10" "$work/filesystem/"
[ -f "$base.setup" ] && (cd "$work/filesystem/zuvo10" && sh "$base.setup")
quiet=--quiet
[ "$(basename "$base")" = startup ] && quiet=
audio=
[ -f "$base.audio" ] && audio="--audio-log $work/audio.log"
status=0
"$zuvo10" -C "$work" $audio --headless $quiet --script - <"$script" >"$work/out" 2>"$work/err" || status=$?
expected_status=0
[ -f "$base.status" ] && expected_status=$(cat "$base.status")
if ! diff -u "$base.out" "$work/out"; then
    echo "output differs" >&2
    cat "$work/err" >&2
    exit 1
fi
if [ "$status" != "$expected_status" ]; then
    echo "exit status $status, expected $expected_status" >&2
    cat "$work/err" >&2
    exit 1
fi
if [ -f "$base.err" ] && ! diff -u "$base.err" "$work/err"; then
    echo "error output differs" >&2
    exit 1
fi
if [ -f "$base.audio" ] && ! diff -u "$base.audio" "$work/audio.log"; then
    echo "audio log differs" >&2
    exit 1
fi
