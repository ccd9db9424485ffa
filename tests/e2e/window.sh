#!/bin/bash
# One program in a real X window (run under xvfb-run): a left click and then
# a right click with xdotool; each captured frame must equal the headless run
# of the same clicks byte for byte, a screenshot of the window must show the
# last frame through the palette, and Escape must end the program with 0.
#   window.sh X1 Y1 X2 Y2 PROGRAM ARGS...   (environment passes through, e.g. VPC_LFB)
set -u
x1=$1 y1=$2 x2=$3 y2=$4; shift 4
program=$1; shift
name=$(basename "$program")
pid=""
. "$(dirname "$0")/../support/shell.sh"
need_tools xdotool import convert compare
need_display

work=$(mktemp -d)
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $name: $1" >&2
  for f in "$work"/*.err; do [ -f "$f" ] && { echo "--- $f" >&2; tail -n 20 "$f" >&2; }; done
  exit 1
}
frame_written() { [ -s "$work/win/$name-$1.png" ]; }

mkdir -p "$work/win" "$work/headless"
VPC_DISPLAY=window VPC_SCALE=1 VPC_FRAMES="$work/win" "$program" "$@" \
  >"$work/window.out" 2>"$work/window.err" &
pid=$!
wait_for 30 find_window || fail "no window appeared"
wait_for 120 frame_written 000 || fail "no first frame"
xdotool windowfocus --sync "$win" 2>/dev/null
xdotool mousemove --window "$win" "$x1" "$y1" click 1
wait_for 120 frame_written 001 || fail "no frame after the left click"
xdotool mousemove --window "$win" "$x2" "$y2" click 3
wait_for 120 frame_written 002 || fail "no frame after the right click"
# The pointer is drawn over the finished frame; give the display a moment.
sleep 0.5
import -window "$win" "$work/shot.png" || fail "no screenshot"
xdotool windowfocus "$win" 2>/dev/null
xdotool key Escape
status=""
for _ in $(seq 200); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
kill -0 "$pid" 2>/dev/null && fail "Escape did not end the program"
wait "$pid"; status=$?; pid=""
[ "$status" -eq 0 ] || fail "exit status $status after Escape"

printf 'left %s %s\nright %s %s\n' "$x1" "$y1" "$x2" "$y2" >"$work/clicks"
VPC_DISPLAY=headless VPC_MOUSE="$work/clicks" VPC_FRAMES="$work/headless" \
  timeout 300 "$program" "$@" >"$work/headless.out" 2>"$work/headless.err" ||
  fail "headless run failed"
for n in 000 001 002; do
  cmp -s "$work/win/$name-$n.png" "$work/headless/$name-$n.png" ||
    fail "frame $n differs between the window and the headless run"
done

# The window shows video memory through the palette: compare with the last
# frame, both in RGB, masking the pointer's 12 x 16 rectangle at the click.
mask="rectangle $x2,$y2 $((x2 + 11)),$((y2 + 15))"
convert "$work/win/$name-002.png" -type TrueColor -fill black -draw "$mask" "PNG24:$work/frame.png"
convert "$work/shot.png" -type TrueColor -fill black -draw "$mask" "PNG24:$work/shown.png"
size_frame=$(identify -format %wx%h "$work/frame.png")
size_shown=$(identify -format %wx%h "$work/shown.png")
[ "$size_frame" = "$size_shown" ] || fail "window is $size_shown, frame is $size_frame"
colours=$(identify -format %k "$work/frame.png")
[ "$colours" -ge 2 ] || fail "the frame has a single colour; nothing to compare"
diff=$(compare -metric AE "$work/frame.png" "$work/shown.png" null: 2>&1)
[ "$diff" = 0 ] || fail "$diff pixels of the screenshot differ from the frame"
echo "$name $*: window and headless agree on 3 frames; screenshot matches ($colours colours)"
