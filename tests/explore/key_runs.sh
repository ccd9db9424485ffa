#!/bin/bash
# Runs of one key in a mouse script (`key NAME N`), headless: every press is
# taken, in the script's order and before its end, each key the programs
# render for giving its own frame; the recording holds the presses as they
# were taken, replays to the same frames, and viewof gives the same line on
# the recording as on the script itself (and as the last P printed).
#   key_runs.sh VIEWOF -- PROGRAM ARGS...
set -u
viewof=$1; shift
. "$(dirname "$0")/../support/tour.sh"
failures=0
fail() {
  echo "FAIL: $name: $what: $*" >&2
  [ -s "$work/stderr" ] && tail -n 5 "$work/stderr" >&2
  failures=$((failures + 1))
}

# what | the script's lines | the recording's lines | frames (the first included)
cases=(
  "a run of + then P|key plus 3;key place|key plus;key plus;key plus;key place|4"
  "clicks around a run|left 100 100;key plus 3;left 300 200;key place|left 100 100;key plus;key plus;key plus;left 300 200;key place|6"
  "a run at the script's end|left 320 240;key minus 2|left 320 240;key minus;key minus|4"
  "two runs of one key|key plus 2;key plus 2;key minus|key plus;key plus;key plus;key plus;key minus|6"
  "Backspace's run is one step of three|left 320 240;left 100 100;left 500 400;key backspace 3;key home 2|left 320 240;left 100 100;left 500 400;key backspace 3;key home;key home|7"
  "C's run, no render for it|key colours 3;left 320 240;key place|key colours;key colours;key colours;left 320 240;key place|2"
  "a stop after a run stops the last press's render|key plus 2;stop;left 320 240|key plus;key plus;stop;left 320 240|3"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r what script recorded frames <<<"$entry"
  rm -rf "$work/run" "$work/replay"
  mkdir -p "$work/run" "$work/replay"
  tr ';' '\n' <<<"$script" >"$work/script"
  VPC_RECORD=$work/recording VPC_DISPLAY=headless VPC_MOUSE=$work/script VPC_FRAMES=$work/run \
    "$program" "$@" >"$work/stdout" 2>"$work/stderr" || fail "the run ended with status $?"
  grep -q "not taken\|before taking" "$work/stderr" && fail "presses were lost"
  [ "$(frames_in "$work/run")" = "$frames" ] || fail "$(frames_in "$work/run") frames, not $frames"
  diff <(grep -v '^#' "$work/recording") <(tr ';' '\n' <<<"$recorded") >&2 ||
    fail "the recording is not the presses in order"
  VPC_DISPLAY=headless VPC_MOUSE=$work/recording VPC_FRAMES=$work/replay "$program" "$@" \
    >/dev/null 2>"$work/stderr" || fail "the replay ended with status $?"
  for f in "$work/run"/*.png; do
    cmp -s "$f" "$work/replay/$(basename "$f")" || fail "replayed $(basename "$f") differs"
  done
  # viewof reads the script as a recording: the command line first.
  { head -n 1 "$work/recording"; cat "$work/script"; echo "# end of the recording"; } >"$work/as_recorded"
  line=$("$viewof" "$work/recording" 2>"$work/stderr") || fail "viewof ended with status $?"
  [ "$("$viewof" "$work/as_recorded" 2>/dev/null)" = "$line" ] || fail "viewof reads the script otherwise"
  if [[ $script == *place ]]; then
    [ "$(grep -v '^Using\|^Vesa' "$work/stdout" | tail -n 1)" = "$line" ] || fail "P printed another line than viewof's"
  fi
  echo "$name $*: $what: $frames frames, the recording and viewof agree ($line)"
done
exit $((failures > 0))
