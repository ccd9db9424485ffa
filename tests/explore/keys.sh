#!/bin/bash
# A headless tour with clicks and every key: each frame after Backspace,
# Shift+Backspace and Home is the frame of the View it returns to, + then -
# gives the limit back, the recording replays to the same frames and viewof
# follows the keys. Frames of one View rendered at different moments may
# differ only where the kernel's inside hint, carried from the render before,
# decides a pixel; those are counted and must be few.
#   keys.sh VIEWOF MOST_DIFFERING LAST_LIMIT -- PROGRAM ARGS...
# LAST_LIMIT: the limit after the tour (twice the program's); the
# environment passes through.
set -u
viewof=$1 most=$2 limit=$3; shift 3
. "$(dirname "$0")/../support/tour.sh"

# Frame numbers in the comments: the frame each line's render gives.
cat >"$work/tour" <<'TOUR'
left 281 219          # 1
left 320 240          # 2
right 100 400         # 3
left 500 100          # 4
key backspace         # 5 = 3
key backspace         # 6 = 2
key backspace         # 7 = 1
key backspace         # 8 = 0
key backspace         # 9 = 0: nothing further back
key shift+backspace   # 10 = 1
key shift+backspace   # 11 = 2
key home              # 12 = 0
key backspace         # 13 = 2: back from Home
left 320 240          # 14: a new step drops 3 and 4 from the forward side
key shift+backspace   # 15 = 14
key plus              # 16: the limit doubled
key minus             # 17 = 15
key plus              # 18 = 16
TOUR
same_as="5:3 6:2 7:1 8:0 9:0 10:1 11:2 12:0 13:2 15:14 17:15 18:16"

mkdir -p "$work/tour.frames"
VPC_RECORD=$work/recording VPC_DISPLAY=headless VPC_MOUSE=$work/tour VPC_FRAMES=$work/tour.frames \
  "$program" "$@" >/dev/null 2>"$work/stderr" || fail "the tour ended with status $?"
count=$(frames_in "$work/tour.frames")
[ "$count" = 19 ] || fail "$count frames for 18 clicks and keys"

sum=0 worst=0
for pair in $same_as; do
  k=${pair%:*} j=${pair#*:}
  n=$(pixels "$(frame "$work/tour.frames" "$k")" "$(frame "$work/tour.frames" "$j")")
  [ "$n" -le "$most" ] || fail "frame $k differs from frame $j in $n pixels"
  sum=$((sum + n)); [ "$n" -gt "$worst" ] && worst=$n
done
for pair in 1:0 2:1; do
  k=${pair%:*} j=${pair#*:}
  n=$(pixels "$(frame "$work/tour.frames" "$k")" "$(frame "$work/tour.frames" "$j")")
  [ "$n" -gt 1000 ] || fail "frame $k differs from frame $j in only $n pixels: the step changed nothing"
done
echo "$name $*: 12 returns to an earlier View, $sum pixels differ in all (at most $worst in a frame; $most allowed)"

# The recording: the tour's clicks and keys, which replay to the same frames.
diff <(grep -v '^#' "$work/recording") <(sed 's/ *#.*//' "$work/tour") >&2 ||
  fail "the recording is not the tour"
replays_to "$work/tour.frames" "$@"

# viewof follows the keys, the limit included, to the last View.
line=$("$viewof" "$work/recording" 2>"$work/stderr") || fail "viewof ended with status $?"
[[ $line == *" -i $limit -- "* ]] || fail "viewof's line does not end its options with -i $limit: $line"
run_line "$line" "$work/fresh"
n=$(pixels "$(frame "$work/tour.frames" 18)" "$(frame "$work/fresh" 0)")
[ "$n" -le "$most" ] || fail "viewof's line renders $n pixels unlike the tour's last frame: $line"
echo "$name: the recording replays to the same 19 frames; viewof's line ($line) renders the last one, $n pixels apart"
