#!/bin/bash
# When the 1 ms timer cannot be made (here: no queued signals allowed), the
# program says so and ends with status 1 before anything else.
source "$(dirname "$0")/lib.bash"

start_x  # were the timer made after all, a window would open, not an error
make_run_dir "$WORK/run"
(
    ulimit -i 0
    exec "$ZUVO" -C "$WORK/run"
) >"$WORK/console.log" 2>&1 &
EMU_PID=$!
expect_exit 1
[ "$(cat "$WORK/console.log")" = "Couldn't start timer" ] ||
    fail "console: '$(cat "$WORK/console.log")', not just \"Couldn't start timer\""
echo "PASS"
