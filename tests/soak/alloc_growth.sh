#!/bin/bash
# Renders allocate nothing: a run with 21 clicks makes exactly as many heap
# allocations as a run with one click (counted by an LD_PRELOAD hook). Both
# scripts hold 21 events, so that loading them costs the same; the short run
# ends its one click with 20 moves.
#   alloc_growth.sh HOOK.so PROGRAM ARGS...
set -u
hook=$1; shift
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
count() {
  local clicks=$1; shift
  for i in $(seq 21); do
    if [ "$i" -gt "$clicks" ]; then echo "move 10 10"
    elif [ $((i % 2)) -eq 1 ]; then echo "left 300 200"
    else echo "right 100 400"; fi
  done >"$work/script$clicks"
  ALLOC_COUNT_FILE=$work/count$clicks LD_PRELOAD=$hook VPC_DISPLAY=headless \
    VPC_MOUSE=$work/script$clicks VPC_FRAMES=none timeout 600 "$@" \
    >/dev/null 2>"$work/err$clicks" || { echo "FAIL: run with $clicks clicks" >&2; tail "$work/err$clicks" >&2; exit 1; }
  od -An -tu8 "$work/count$clicks" | tr -d ' '
}
one=$(count 1 "$@")
many=$(count 21 "$@")
echo "$(basename "$program"): $one heap allocations with 1 click, $many with 21"
[ "$one" -gt 0 ] || { echo "FAIL: the hook counted nothing" >&2; exit 1; }
[ "$one" -eq "$many" ] || { echo "FAIL: allocations grow with the renders" >&2; exit 1; }
