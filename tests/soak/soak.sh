#!/bin/bash
# A long zoom tour, headless: 60 zooms in at one point (far past the
# resolution of doubles), 60 out again, then the four corners and the centre.
# The tour runs linear and banked side by side, and every frame of the two
# must be the same.
#   soak.sh MODE PROGRAM ARGS...   (MODE 1, 2 or 3)
set -u
mode=$1; shift
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/shell.sh"
mode_size "$mode"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
script=$work/tour
# An off-centre point, so that every zoom moves the window.
px=$((w / 3)) py=$((h / 3))
{
  for _ in $(seq 60); do echo "left $px $py"; done
  for _ in $(seq 60); do echo "right $px $py"; done
  echo "left 0 0"
  echo "right $((w - 1)) 0"
  echo "left 0 $((h - 1))"
  echo "right $((w - 1)) $((h - 1))"
  echo "both $((w / 2)) $((h / 2))"
} >"$script"
# 125 clicks: the first frame and one after each. The linear frame renders
# on several processors, the banked one on one.
for lfb in 1 0; do
  cpus=1
  [ $lfb -eq 1 ] && cpus=${SOAK_CPUS:-3}
  VPC_CPUS=$cpus VPC_LFB=$lfb "$here/../e2e/run_headless.sh" -f 126 -t "${SOAK_TIMEOUT:-900}" -k "$work/lfb$lfb" \
    "$script" -- "$@" -m "$mode" >"$work/lfb$lfb.log" 2>&1 &
done
failed=0
for job in $(jobs -p); do
  wait "$job" || failed=1
done
cat "$work/lfb1.log" "$work/lfb0.log"
[ $failed -eq 0 ] || exit 1
for f in "$work/lfb1"/*.png; do
  cmp -s "$f" "$work/lfb0/${f##*/}" || { echo "FAIL: ${f##*/} differs between linear and banked" >&2; exit 1; }
done
echo "126 frames alike, linear and banked"
