#!/bin/bash
# The deeper dives and the exact place, headless: a tour of Shift+clicks,
# wheel notches, a run of Backspaces and the place key, optionally after
# DIVES Shift+clicks at the centre (2^(4 DIVES) deeper). Each place line the
# key prints reopens the picture of its moment, viewof's line is the last of
# them word for word, the recording replays to the same frames, and the run
# of three Backspaces is three steps back in one render. Frames of one View
# rendered at different moments may differ only where the kernel's inside
# hint decides a pixel; those are counted and must be few.
# AT is where the first Shift+click after them lands, on some detail.
#   dives.sh VIEWOF MOST_DIFFERING DIVES AT -- PROGRAM ARGS...
set -u
viewof=$1 most=$2 dives=$3 at=$4; shift 4
. "$(dirname "$0")/../support/tour.sh"

# Frame numbers in the comments count from the last centre dive (D).
{
  for _ in $(seq "$dives"); do echo "shift+left 320 240"; done
  echo "shift+left $at   # D+1"
  cat <<'TOUR'
wheel up 300 220     # D+2
wheel up 340 260     # D+3
wheel down 501 333   # D+4
key place            # no render: the place of D+4
left 320 240         # D+5
key backspace 3      # D+6 = D+2
key place            # the place of D+6
shift+left 322 238   # D+7
wheel down 0 479     # D+8
key place            # the place of D+8
TOUR
} >"$work/tour"
places="4 6 8"

mkdir -p "$work/tour.frames"
VPC_RECORD=$work/recording VPC_DISPLAY=headless VPC_MOUSE=$work/tour VPC_FRAMES=$work/tour.frames \
  "$program" "$@" >"$work/stdout" 2>"$work/stderr" || fail "the tour ended with status $?"
count=$(frames_in "$work/tour.frames")
[ "$count" = $((dives + 9)) ] || fail "$count frames for $((dives + 8)) renders"
[ "$(grep -c '^vpc: the exact place is on standard output$' "$work/stderr")" = 3 ] ||
  fail "the place key was not acknowledged three times on standard error"
mapfile -t lines < <(grep -v -e '^Using ' -e '^Vesa mode ' "$work/stdout")
[ ${#lines[@]} = 3 ] || fail "${#lines[@]} lines on standard output for three presses of the place key"

n=$(pixels "$(frame "$work/tour.frames" $((dives + 6)))" "$(frame "$work/tour.frames" $((dives + 2)))")
[ "$n" -le "$most" ] || fail "three Backspaces at once are not three steps back: $n pixels differ"
for k in 1 2 4 7 8; do
  n=$(pixels "$(frame "$work/tour.frames" $((dives + k)))" "$(frame "$work/tour.frames" $((dives + k - 1)))")
  [ "$n" -gt 1000 ] || fail "render D+$k differs from the one before in only $n pixels"
done

# Each place line opens its moment's picture afresh.
k=0 report=""
for at in $places; do
  line=${lines[$k]} k=$((k + 1))
  [[ $line == "$program "* ]] || fail "the place line does not start with the program: $line"
  run_line "$line" "$work/fresh"
  n=$(pixels "$(frame "$work/tour.frames" $((dives + at)))" "$(frame "$work/fresh" 0)")
  [ "$n" -le "$most" ] || fail "the place line of D+$at renders $n pixels unlike its frame: $line"
  report+=" $n"
done
echo "$name $*: three place lines (${#lines[2]} characters the last) reopen their pictures, pixels apart:$report"

diff <(grep -v '^#' "$work/recording") <(sed 's/ *#.*//' "$work/tour") >&2 ||
  fail "the recording is not the tour"
replays_to "$work/tour.frames" "$@"
viewed=$("$viewof" "$work/recording" 2>"$work/stderr") || fail "viewof ended with status $?"
[ "$viewed" = "${lines[2]}" ] || fail "viewof's line is not the last place line: $viewed"
echo "$name: the recording replays to the same $((dives + 9)) frames; viewof prints the last place line"
