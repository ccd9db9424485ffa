#!/bin/bash
# tileview's deep view on 1, 2, 3 and 15 processors, headless: each view's
# frames must be the same bytes. With a second program (a build of another
# commit), its one-processor frames must be the same bytes as well.
#   deep_frames.sh MODE PROGRAM [OTHER_PROGRAM]   (MODE 1, 2 or 3)
set -u
mode=$1 program=$2 other=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/shell.sh"
need_tools python3
mode_size "$mode"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A window 2^-e wide at 4:3 around a centre, its bounds in exact decimals.
window() {
  python3 - "$@" <<'EOF'
import sys
from decimal import Decimal, getcontext
getcontext().prec = 1200
re, im, e = Decimal(sys.argv[1]), Decimal(sys.argv[2]), int(sys.argv[3])
half = Decimal(1) / (Decimal(2) ** (e + 1))
print(f"{re - half:f} {re + half:f} {im - half * 3 / 4:f} {im + half * 3 / 4:f}")
EOF
}

# Each view: its options, its clicks (after the first frame) and a name.
names=("the switch from the default view" "c = i at 2^-98" "c = i at 2^-998"
       "seahorse at 2^-50, -i 20000" "inside a period-3 minibrot at 2^-96")
options=("" "-i 3000 -- $(window 0 1 98)" "-i 5000 -- $(window 0 1 998)"
         "-i 20000 -- $(window -0.743643887037151 0.131825904205330 50)"
         "-i 5000 -- $(window -1.754877666246692760049508896358528692 0 96)")
# The default view passes the switch on its fifth zoom.
clicks=(5 1 1 0 1)
failed=0
for k in "${!names[@]}"; do
  : >"$work/tour.$k"
  for ((c = 0; c < clicks[k]; c++)); do
    if [ "$k" -eq 0 ]; then echo "left $((w / 2)) $((h / 2))"; else echo "left $((w / 3)) $((h / 3 + c))"; fi
  done >>"$work/tour.$k"
  frames=$((clicks[k] + 1))
  runs=(1 2 3 15)
  [ -n "$other" ] && runs+=(other)
  for run in "${runs[@]}"; do
    prog=$program cpus=$run
    [ "$run" = other ] && prog=$other cpus=1
    # shellcheck disable=SC2086
    VPC_CPUS=$cpus "$here/../e2e/run_headless.sh" -f "$frames" -k "$work/$k.$run" "$work/tour.$k" -- \
      "$prog" -m "$mode" ${options[$k]} >"$work/$k.$run.log" 2>&1 || {
      cat "$work/$k.$run.log"; failed=1; }
  done
  for run in "${runs[@]:1}"; do
    for f in "$work/$k.1"/*.png; do
      cmp -s "$f" "$work/$k.$run/${f##*/}" ||
        { echo "FAIL: ${names[$k]}: ${f##*/} differs on $run" >&2; failed=1; }
    done
  done
done
[ $failed -eq 0 ] && echo "mode $mode: ${#names[@]} deep views alike on 1, 2, 3 and 15 processors${other:+ and in $other}"
exit $failed
