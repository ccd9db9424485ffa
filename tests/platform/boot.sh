#!/bin/bash
# The boot's settings, through the demo: each bad setting is refused with one
# line on stderr and status 4; good ones run headless to the end with 0.
#   boot.sh DEMO window|nowindow   (whether the build has the window backend)
set -u
demo=$(realpath "$1")
backend=${2:-window}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {   # check STATUS STDERR-PATTERN ENV...
  local want=$1 pattern=$2; shift 2
  (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY "$@" timeout 30 "$demo" >"$work/out" 2>"$work/err")
  local got=$?
  if [ "$got" -ne "$want" ] || ! grep -qE "$pattern" "$work/err"; then
    echo "FAIL: $* -> status $got, stderr:" >&2; cat "$work/err" >&2
    failures=$((failures + 1))
  fi
}
printf 'left 5 5\n\n  # comment\nbogus 1 2\n' >"$work/bad_script"
printf 'left 5 5\nmove 5 5\nright 9 9\nmove 9 9' >"$work/good_script"   # no final newline
mkdir "$work/locked" && chmod 500 "$work/locked"

check 4 '^vpc: VPC_DISPLAY must be window or headless, not "vga"$' VPC_DISPLAY=vga
check 4 '^vpc: VPC_SCALE must be' VPC_DISPLAY=headless VPC_SCALE=0
check 4 '^vpc: VPC_SCALE must be' VPC_DISPLAY=headless VPC_SCALE=2x
check 4 '^vpc: VPC_LFB must be 0 or 1' VPC_LFB=yes
# VPC_CPUS reads its number as VPC_SCALE does: no blank, sign or leading zero.
for cpus in 0 257 -3 2x " 3" "3 " $'\t3' +3 010 00; do
  check 4 "^vpc: VPC_CPUS must be a whole number from 1 to 256, not \"${cpus//+/\\+}\"\$" VPC_DISPLAY=headless "VPC_CPUS=$cpus"
done
check 4 '^vpc: VPC_SCALE must be.*"03"' VPC_DISPLAY=headless VPC_SCALE=03
# OpenMP's settings do not reach the machine's own threads, and say so.
check 0 '^vpc: OMP_NUM_THREADS, OMP_STACKSIZE not used: VPC_CPUS sets the processors' VPC_DISPLAY=headless \
  OMP_NUM_THREADS=2 OMP_STACKSIZE=16K VPC_CPUS=4 VPC_MOUSE=$work/good_script VPC_FRAMES=$work
check 0 'frame ' VPC_DISPLAY=headless VPC_CPUS=256 VPC_MOUSE=$work/good_script VPC_FRAMES=$work
check 4 '^vpc: VPC_FRAMES: cannot write frames into "/nonexistent"$' VPC_DISPLAY=headless VPC_FRAMES=/nonexistent
check 4 "^$work/bad_script:4: unknown event" VPC_DISPLAY=headless VPC_MOUSE=$work/bad_script
check 4 '^vpc: VPC_MOUSE: /nonexistent: No such file' VPC_DISPLAY=headless VPC_MOUSE=/nonexistent
check 4 "^vpc: VPC_MOUSE: $work: Is a directory\$" VPC_DISPLAY=headless VPC_MOUSE=$work
# Blanks around a number are refused on either side alike.
check 4 '^vpc: VPC_SCALE must be.*" 3"' VPC_DISPLAY=headless VPC_SCALE=" 3"
check 4 '^vpc: VPC_SCALE must be.*"3 "' VPC_DISPLAY=headless VPC_SCALE="3 "
# Endless or huge scripts are refused at boot, not read into memory: a sparse
# file past the limit without reading it, /dev/urandom at its first bad line,
# /dev/zero (one endless line) at the limit, in bounded memory.
truncate -s 65M "$work/huge_script"
check 4 "^vpc: VPC_MOUSE: $work/huge_script: longer than 64 MiB" VPC_DISPLAY=headless VPC_MOUSE=$work/huge_script
check 4 '^/dev/urandom:1: ' VPC_DISPLAY=headless VPC_MOUSE=/dev/urandom
start=$(date +%s%N)
(cd "$work" && env -u DISPLAY VPC_DISPLAY=headless VPC_MOUSE=/dev/zero \
  /usr/bin/time -f %M -o "$work/rss" timeout 10 "$demo" >"$work/out" 2>"$work/err")
got=$? took=$((($(date +%s%N) - start) / 1000000)) rss=$(tail -n 1 "$work/rss")
echo "/dev/zero as the script: status $got after $took ms, at most $((rss / 1024)) MiB"
if [ $got -ne 4 ] || [ "$(grep -c . "$work/err")" -ne 1 ] || [ "$rss" -gt 400000 ] ||
   ! grep -q '^vpc: VPC_MOUSE: /dev/zero: longer than 64 MiB' "$work/err"; then
  echo "FAIL: /dev/zero as the script, stderr:" >&2; cat "$work/err" >&2
  failures=$((failures + 1))
fi
# Root writes into any folder; the locked folder only refuses others.
[ "$(id -u)" -ne 0 ] && check 4 'cannot write frames' VPC_DISPLAY=headless VPC_FRAMES=$work/locked
# Asked for a window where there is none: the mode set fails and says why.
if [ "$backend" = window ]; then
  check 3 "^vpc: cannot open a window: " VPC_DISPLAY=window
else
  check 4 "^vpc: VPC_DISPLAY=window, but this build has no window backend$" VPC_DISPLAY=window
fi
# No display: headless by itself, saying so, frames in the current folder.
check 0 '^vpc: no (display|window backend).*; running headless$' VPC_MOUSE=$work/good_script
[ -s "$work/vpc_demo-002.png" ] && [ ! -e "$work/vpc_demo-003.png" ] ||
  { echo "FAIL: expected frames 000 to 002 in the current folder" >&2; failures=$((failures + 1)); }
grep -qx 'click 2 9 9' "$work/out" || { echo "FAIL: the script's last click is missing" >&2; failures=$((failures + 1)); }
check 0 'frame .*/vpc_demo-000.png' VPC_DISPLAY=headless VPC_LFB=0 VPC_FRAMES=$work
grep -qx 'banked frame at 0x200000' "$work/out" || { echo "FAIL: VPC_LFB=0 did not bank" >&2; failures=$((failures + 1)); }
[ $failures -eq 0 ] && echo "boot settings: all refused or honoured as expected"
exit $((failures > 0))
