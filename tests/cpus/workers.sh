#!/bin/bash
# tileview's processors under hostile limits, on 15 processors: OpenMP's
# settings (a 16K OMP_STACKSIZE crashed the tile recursion once) change
# nothing but a note; workers that cannot start (a small address space, a
# process limit as an unprivileged user) are named in one line and the run
# renders on those that did. Every tour's frames are those of the plain run.
#   workers.sh MODE PROGRAM   (MODE 1, 2 or 3)
set -u
mode=$1 program=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/shell.sh"
mode_size "$mode"
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
# A copy that the unprivileged user below can run wherever the build tree is.
cp "$program" "$work/program" && chmod 755 "$work/program"
program=$work/program
{
  echo "left $((w / 3)) $((h / 3))"
  echo "right $((w / 4)) $((h * 3 / 4))"
  echo "left $((w / 2)) $((h / 2))"
} >"$work/tour"
chmod 644 "$work/tour"
failed=0
# tour NAME STATUS STDERR-PATTERN [PREFIX...]: runs the tour into $work/NAME.
tour() {
  local name=$1 want=$2 pattern=$3; shift 3
  mkdir -p "$work/$name" && chmod 777 "$work/$name"
  (cd "$work/$name" && timeout 120 "$@" env VPC_DISPLAY=headless VPC_CPUS=15 VPC_MOUSE="$work/tour" \
    VPC_FRAMES="$work/$name" "$program" -m "$mode" -i 2000 >/dev/null 2>"$work/$name.err")
  local got=$?
  if [ $got -ne "$want" ] || ! grep -qE "$pattern" "$work/$name.err"; then
    echo "FAIL: $name: status $got, stderr:" >&2; cat "$work/$name.err" >&2; failed=1; return
  fi
  [ "$name" = plain ] && return
  for f in "$work/plain"/*.png; do
    cmp -s "$f" "$work/$name/${f##*/}" || { echo "FAIL: $name: ${f##*/} differs" >&2; failed=1; }
  done
}
tour plain 0 'frame .*-003[.]png'
tour stack16k 0 '^vpc: OMP_STACKSIZE not used: VPC_CPUS sets the processors' env OMP_STACKSIZE=16K
tour threads 0 '^vpc: OMP_NUM_THREADS not used' env OMP_NUM_THREADS=3
# An address space too small for fifteen workers' stacks.
tour address 0 '^vpc: [0-9]+ of 15 processors could start \(.*\); rendering on [0-9]+$' \
  prlimit --as=$((60 << 20))
# Two threads for an unprivileged user: the program and the one that takes
# signals, no worker: the serial render. The limit counts every thread of
# the user, so each mode runs as a user of its own beside the others.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  user=$((65534 - mode))
  tour nproc 0 '^vpc: 1 of 15 processors could start \(.*\); rendering on 1$' \
    prlimit --nproc=2 setpriv --reuid=$user --regid=$user --clear-groups
fi
[ $failed -eq 0 ] && echo "mode $mode: OpenMP settings and failed workers change no frame"
exit $failed
