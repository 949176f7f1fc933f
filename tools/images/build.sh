#!/bin/sh
# Regenerates every shipped image from its drawing:
#   tools/images/build.sh BUILD_DIR
# tools/images/DIR/NAME.txt becomes filesystem/zuvo10/DIR/NAME.bmp.
set -eu
[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
tool="$1/txt2bmp"
cd "$(dirname "$0")"
for drawing in */*.txt; do
    mkdir -p "../../filesystem/zuvo10/${drawing%/*}"
    "$tool" "$drawing" "../../filesystem/zuvo10/${drawing%.txt}.bmp"
done
