#!/bin/bash
# Crash safety of the saves: runs the headless program on a scratch data
# directory with a script that changes a model and the settings and powers
# off, and kills it (SIGKILL) at every file call of the saves (counted by
# the preloaded kill_at library) and at random moments. After each kill
# every file must hold its old or its new content, --check must pass on
# them, and the next start must remove what the save left and run.
# Usage: kill_saves.sh ZUVO10 KILL_AT_LIBRARY SOURCE_DIR [RANDOM_TRIES]
set -u
zuvo10=$(realpath "$1")
preload=$(realpath "$2")
srcdir=$(realpath "$3")
random_tries=${4:-12}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# An ASan build's runtime must come first; the preload stands before it.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0:detect_leaks=0

cat >"$work/change.zs" <<'SCRIPT'
wait 1000
tap TRIMLV+
tap TRIMLV+
tap Enter
tap Down
tap Enter
tap Enter
tap Down
tap Right
tap Exit
tap Exit
tap Exit
power off
wait 3000
SCRIPT
printf 'wait 500\n' >"$work/restart.zs"

# The data as before the run: straight to the main page, and a fixed id so
# that no binding dialog takes the keys.
mkdir -p "$work/old/filesystem"
cp -r "$srcdir/filesystem/zuvo10" "$work/old/filesystem/"
old="$work/old/filesystem/zuvo10"
sed -i 's/^splash_delay=.*/splash_delay=0/' "$old/tx.ini"
sed -i 's/^\[radio\]$/[radio]\nfixed_id=123456/' "$old/models/model1.ini"

fresh() {
    rm -rf "$work/run"
    cp -r "$work/old" "$work/run"
}

# The run that is not interrupted: the new contents and the number of calls.
fresh
if ! ZUVO_CALL_COUNT="$work/count" LD_PRELOAD="$preload" \
    "$zuvo10" -C "$work/run" --headless --quiet --script "$work/change.zs" >/dev/null 2>"$work/err"; then
    echo "the uninterrupted run failed:"; cat "$work/err"; exit 1
fi
mv "$work/run" "$work/new"
new="$work/new/filesystem/zuvo10"
calls=$(cat "$work/count")
for f in tx.ini models/model1.ini; do
    if cmp -s "$old/$f" "$new/$f"; then
        echo "the script did not change $f: nothing would be tested"; exit 1
    fi
done
if [ "${calls:-0}" -lt 4 ]; then
    echo "only ${calls:-0} file calls counted: the preload library is not at work"; exit 1
fi
files=$(cd "$old" && find . -type f | sort)

# One try in its own copy of the data: killed at file call N ("call N") or
# after N microseconds ("after N"); its faults, if any, go to its report.
run_try() {
    local idx=$1 kind=$2 n=$3 run="$work/run.$1" report="$work/report.$1"
    local data="$run/filesystem/zuvo10" f status
    rm -rf "$run"
    cp -r "$work/old" "$run"
    : >"$report"
    fault() { echo "try $idx ($kind $n): $1" >>"$report"; }
    if [ "$kind" = call ]; then
        status=$( { ZUVO_KILL_AT=$n LD_PRELOAD="$preload" \
            "$zuvo10" -C "$run" --headless --quiet --script "$work/change.zs" >/dev/null 2>&1; echo $?; } 2>/dev/null)
    else
        status=$( {
            "$zuvo10" -C "$run" --headless --quiet --script "$work/change.zs" >/dev/null 2>&1 &
            pid=$!
            sleep "$(awk -v us="$n" 'BEGIN { printf "%.6f", us / 1e6 }')"
            kill -KILL "$pid" 2>/dev/null
            wait "$pid"; echo $?; } 2>/dev/null)
    fi
    [ "$status" -eq 137 ] && echo killed >"$work/killed.$idx"
    # Every file old or new, and nothing else but the saves' temporaries.
    for f in $files; do
        cmp -s "$data/$f" "$old/$f" || cmp -s "$data/$f" "$new/$f" || fault "$f is neither old nor new"
    done
    local extra temps
    extra=$(cd "$data" && find . -type f | sort | comm -13 <(echo "$files") - | grep -v '\.tmp$')
    [ -z "$extra" ] || fault "unexpected files: $extra"
    temps=$(cd "$data" && find . -name '*.tmp')
    if ! (cd "$data" && "$zuvo10" --check tx.ini hardware.ini models/*.ini) >"$run.check" 2>&1; then
        fault "--check failed: $(cat "$run.check")"
    fi
    # The next start removes the temporaries, says so, and runs.
    if ! "$zuvo10" -C "$run" --headless --script "$work/restart.zs" >"$run.restart" 2>&1; then
        fault "the next start failed: $(tail -n 3 "$run.restart")"
    fi
    [ -z "$(cd "$data" && find . -name '*.tmp')" ] || fault "the next start left a temporary"
    if [ -n "$temps" ] && ! grep -q "left by an interrupted save" "$run.restart"; then
        fault "the next start removed $temps without a word"
    fi
    for f in $files; do
        cmp -s "$data/$f" "$old/$f" || cmp -s "$data/$f" "$new/$f" || fault "$f changed by the next start"
    done
    rm -rf "$run" "$run.check" "$run.restart"
}

# The random moments spread over the run and a little past its end (those
# after it count as tries, not as kills).
start=$(date +%s%N)
rm -rf "$work/timing"; cp -r "$work/old" "$work/timing"
"$zuvo10" -C "$work/timing" --headless --quiet --script "$work/change.zs" >/dev/null 2>&1
run_us=$(( ($(date +%s%N) - start) / 1000 ))
plan=$(seq 1 "$calls" | sed 's/^/call /'
       for i in $(seq 1 "$random_tries"); do echo "after $(( RANDOM * RANDOM % (run_us + run_us / 5 + 1) ))"; done)

# A few tries at a time.
lanes=${ZUVO_KILL_LANES:-4}
idx=0
while read -r kind n; do
    idx=$((idx + 1))
    run_try "$idx" "$kind" "$n" &
    [ $((idx % lanes)) -eq 0 ] && wait
done <<<"$plan"
wait
tries=$idx
killed=$(ls "$work" | grep -c '^killed\.' || true)
survivors=0
for i in $(seq 1 "$tries"); do
    if [ -s "$work/report.$i" ]; then cat "$work/report.$i"; else survivors=$((survivors + 1)); fi
done

echo "crash safety: $tries tries ($calls at file calls, $random_tries at random moments), $killed killed, $survivors survivors"
[ "$survivors" -eq "$tries" ]
