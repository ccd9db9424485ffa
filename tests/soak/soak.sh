#!/bin/bash
# A long zoom tour, headless: 60 zooms in at one point (far past the
# resolution of doubles), 60 out again, then the four corners and the centre.
#   soak.sh MODE PROGRAM ARGS...   (MODE 1, 2 or 3; VPC_LFB passes through)
set -u
mode=$1; shift
case $mode in
  1) w=640 h=480 ;;
  2) w=800 h=600 ;;
  3) w=1024 h=768 ;;
  *) echo "bad mode $mode" >&2; exit 2 ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
script=$(mktemp)
trap 'rm -f "$script"' EXIT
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
# 125 clicks: the first frame and one after each.
exec "$here/../e2e/run_headless.sh" -f 126 -t "${SOAK_TIMEOUT:-900}" "$script" -- "$@" -m "$mode"
