#!/bin/sh
# The committed docs/*.png are what tools/screenshots makes, picture for
# picture, none missing and none left over. Usage: screenshots_current.sh ZUVO10
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$src/tools/screenshots" "$1" "$out" >/dev/null
status=0
for name in $(cd "$src/docs" && ls *.png; cd "$out" && ls *.png); do
    [ -e "$out/$name.seen" ] && continue
    : >"$out/$name.seen"
    if ! cmp -s "$src/docs/$name" "$out/$name"; then
        echo "docs/$name is not what tools/screenshots makes: run it and commit the pictures" >&2
        status=1
    fi
done
exit $status
