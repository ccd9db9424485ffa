#!/bin/bash
# Runs one program headless with a scripted mouse and checks that it ends
# with status 0 in time, with no sanitizer report, after the expected number
# of frames.
#   run_headless.sh [-f FRAMES] [-t SECONDS] [-k KEEPDIR] SCRIPT -- PROGRAM ARGS...
# FRAMES: expected number of captures (default: not checked; "none" writes none).
set -u
frames="" limit=300 keep=""
while getopts "f:t:k:" o; do
  case $o in
    f) frames=$OPTARG ;;
    t) limit=$OPTARG ;;
    k) keep=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
script=$1; shift
[ "$1" = "--" ] && shift
program=$1; shift
name=$(basename "$program")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=${keep:-$work/frames}
mkdir -p "$out"
frames_setting=$out
[ "$frames" = none ] && frames_setting=none

fail() {
  echo "FAIL: $name $*: $1" >&2
  echo "--- stderr (last lines)" >&2
  tail -n 30 "$work/stderr" >&2
  exit 1
}

start=$(date +%s.%N)
VPC_DISPLAY=headless VPC_MOUSE=$script VPC_FRAMES=$frames_setting \
  timeout -k 5 "$limit" "$program" "$@" >"$work/stdout" 2>"$work/stderr"
status=$?
end=$(date +%s.%N)

[ $status -eq 124 ] || [ $status -eq 137 ] && fail "no end within $limit s (hang)"
grep -qE "AddressSanitizer|LeakSanitizer|ThreadSanitizer|runtime error:|UndefinedBehaviorSanitizer" "$work/stderr" &&
  fail "sanitizer report"
[ $status -eq 0 ] || fail "exit status $status"
if [ -n "$frames" ] && [ "$frames" != none ]; then
  got=$(find "$out" -name "$name-*.png" | wc -l)
  [ "$got" -eq "$frames" ] || fail "$got frames captured, $frames expected"
fi
awk -v a="$start" -v b="$end" -v n="$name $*" 'BEGIN { printf "%s: status 0 in %.1f s\n", n, b - a }'
