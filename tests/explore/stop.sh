#!/bin/bash
# Renders stopped, headless: a "stop" line stops the render that the click
# before it started, as a session's record keeps a render a person stopped.
# A Backspace then gives the picture before back as it was kept, byte for
# byte; a click zooms from the stopped render's window. No frame is made of
# a stopped render, the recording keeps the stops and replays to the same
# frames, and viewof's line is the one of the same clicks unstopped.
#   stop.sh VIEWOF MOST_DIFFERING -- PROGRAM ARGS...
set -u
viewof=$1 most=$2; shift 2
. "$(dirname "$0")/../support/tour.sh"
run() { # run NAME SCRIPT [ENV...]: the tour headless, its frames into $work/NAME
  local dir=$1 script=$2; shift 2
  mkdir -p "$work/$dir"
  env VPC_DISPLAY=headless VPC_MOUSE="$script" VPC_FRAMES="$work/$dir" "$@" "$program" "${args[@]}" \
    >/dev/null 2>"$work/stderr" || fail "$dir ended with status $?"
}
args=("$@")
printf 'left 281 219\nstop\nkey backspace\nleft 200 150\nstop\nleft 320 240\n' >"$work/stopped.txt"
printf 'left 281 219\nkey backspace\nleft 200 150\nleft 320 240\n' >"$work/plain.txt"
run stopped "$work/stopped.txt" VPC_RECORD="$work/recording"
run plain "$work/plain.txt"
count=$(frames_in "$work/stopped")
[ "$count" = 3 ] || fail "$count frames: the start, Back and the last click (no frame of a stopped render)"
cmp -s "$(frame "$work/stopped" 0)" "$(frame "$work/stopped" 1)" || fail "Back after a stop is not the kept picture"
n=$(pixels "$(frame "$work/stopped" 2)" "$(frame "$work/plain" 4)")
[ "$n" -le "$most" ] || fail "the click after a stop renders $n pixels unlike the same two clicks"
[ "$(pixels "$(frame "$work/stopped" 2)" "$(frame "$work/stopped" 0)")" -gt 1000 ] || fail "the last click changed nothing"
diff <(grep -v '^#' "$work/recording") "$work/stopped.txt" >&2 || fail "the recording does not keep the stops"
replays_to "$work/stopped" "${args[@]}"
a=$("$viewof" "$work/recording" 2>"$work/stderr") || fail "viewof ended with status $?"
printf '# %s\n' "$(head -n 1 "$work/recording" | cut -c3-)" >"$work/plain.rec"
cat "$work/plain.txt" >>"$work/plain.rec"
echo "# end of the recording" >>"$work/plain.rec"
b=$("$viewof" "$work/plain.rec" 2>"$work/stderr") || fail "viewof ended with status $?"
[ "$a" = "$b" ] || fail "viewof's lines differ: $a / $b"
echo "$name: Back after a stopped render is the picture before; a click after one lands $n pixels from the same clicks unstopped; the recording replays to the same frames; viewof: $a"
