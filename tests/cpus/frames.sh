#!/bin/bash
# tileview on 1, 2, 3 and 15 processors, headless: each tour's frames must be
# the same bytes. The tours zoom in and out of four windows: the default
# view, the whole set at 10000 iterations, a boundary view and a view mostly
# inside, so that inside regions and the kernel's hint change between tiles.
#   frames.sh MODE PROGRAM   (MODE 1, 2 or 3)
set -u
mode=$1 program=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/shell.sh"
mode_size "$mode"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{
  echo "left $((w / 3)) $((h / 3))"
  echo "left $((w / 2)) $((h / 2))"
  echo "right $((w / 4)) $((h * 3 / 4))"
  echo "right $((w - 1)) 0"
} >"$work/tour"
windows=("" "-i 10000 -- -2.5 1.0 -1.3125 1.3125" "-i 2000 -- -0.7485 -0.7385 0.1055 0.1130"
         "-- -0.6 0.2 -0.3 0.3")
failed=0
for k in "${!windows[@]}"; do
  # shellcheck disable=SC2086
  for cpus in 1 2 3 15; do
    VPC_CPUS=$cpus "$here/../e2e/run_headless.sh" -f 5 -k "$work/$k.$cpus" "$work/tour" -- \
      "$program" -m "$mode" ${windows[$k]} >"$work/$k.$cpus.log" 2>&1 || {
      cat "$work/$k.$cpus.log"; failed=1; }
  done
  for cpus in 2 3 15; do
    for f in "$work/$k.1"/*.png; do
      cmp -s "$f" "$work/$k.$cpus/${f##*/}" ||
        { echo "FAIL: window ${windows[$k]:-default}: ${f##*/} differs on $cpus processors" >&2; failed=1; }
    done
  done
done
[ $failed -eq 0 ] && echo "mode $mode: 4 tours of 5 frames alike on 1, 2, 3 and 15 processors"
exit $failed
