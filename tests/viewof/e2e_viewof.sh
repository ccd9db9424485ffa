#!/bin/bash
# A tour headless with VPC_RECORD, viewof on its recording, then the printed
# line rendered headless: that one frame must equal the tour's last frame
# but for pixels that the inside hint carried through the tour decides, and
# those must be few.
#   e2e_viewof.sh VIEWOF CLICKS MOST_DIFFERING -- PROGRAM ARGS...
# An argument @MAP@ stands for a copy of a shipped map whose path only a
# quoted command line carries.
set -u
viewof=$1 clicks=$2 most=$3; shift 3
. "$(dirname "$0")/../support/tour.sh"

mkdir -p "$work/my maps" "$work/tour"
odd="$work/my maps/fire's map.map"
cp "$(dirname "$0")/../../maps/fire.map" "$odd"
args=()
for a in "$@"; do
  if [ "$a" = @MAP@ ]; then args+=("$odd"); else args+=("$a"); fi
done
# The button-down polls that the clicks make, both buttons as left.
expected_clicks() { sed -nE 's/^both /left /; /^(left|right) /p' "$clicks"; }

recording=$work/recording
VPC_RECORD=$recording VPC_DISPLAY=headless VPC_MOUSE=$clicks VPC_FRAMES=$work/tour \
  "$program" "${args[@]}" >/dev/null 2>"$work/stderr" || fail "the tour ended with status $?"
[ -s "$recording" ] || fail "VPC_RECORD wrote no recording"
diff <(grep -v '^#' "$recording") <(expected_clicks) >&2 || fail "the recording's clicks are not the tour's"
if [ -n "${VPC_LFB:-}" ]; then
  head -n 1 "$recording" | grep -q "^# VPC_LFB=$VPC_LFB " || fail "the recording does not hold VPC_LFB"
fi

line=$("$viewof" "$recording" 2>"$work/stderr") || fail "viewof ended with status $?"
run_line "$line" "$work/fresh"

frames=("$work"/tour/"$name"-*.png)
count=$(expected_clicks | wc -l)
[ ${#frames[@]} -eq $((count + 1)) ] || fail "${#frames[@]} tour frames for $count clicks"
first=${frames[0]} last=${frames[-1]} fresh=$work/fresh/$name-000.png
[ -f "$fresh" ] || fail "the printed line rendered no frame: $line"
moved=$(pixels "$first" "$last")
differ=$(pixels "$last" "$fresh")
[[ $moved =~ ^[0-9]+$ && $differ =~ ^[0-9]+$ ]] || fail "compare: $moved / $differ"
[ "$moved" -gt 0 ] || fail "the tour's clicks changed nothing"
echo "$name: $line"
echo "$name: $differ pixels differ from the tour's last frame (at most $most allowed)"
[ "$differ" -le "$most" ] || fail "$differ pixels differ from the tour's last frame"
