#!/bin/bash
# The demo in a real X window (run under xvfb-run): two clicks with xdotool
# must reach the program with their pixel and button, the frames must equal
# the headless run of the same clicks, F12 must save the screen, and Escape
# must end it with status 0.
#   window_demo.sh DEMO
set -u
demo=$1
name=$(basename "$demo")
work=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $1" >&2
  tail -n 20 "$work"/*.err "$work"/*.out >&2 2>/dev/null
  exit 1
}
. "$(dirname "$0")/../support/shell.sh"
need_tools xdotool
need_display
has_frame() { [ -s "$work/win/$name-$1.png" ]; }
said() { grep -qx "$1" "$work/window.out"; }

mkdir -p "$work/win" "$work/headless"
VPC_DISPLAY=window VPC_SCALE=1 VPC_FRAMES="$work/win" "$demo" >"$work/window.out" 2>"$work/window.err" &
pid=$!
wait_for 30 find_window || fail "no window appeared"
wait_for 30 has_frame 000 || fail "no first frame"
xdotool mousemove --window "$win" 100 80 click 1
wait_for 30 said "click 1 100 80" || fail "the left click did not reach the program"
wait_for 30 has_frame 001 || fail "no frame after the left click"
xdotool mousemove --window "$win" 200 150 click 3
wait_for 30 said "click 2 200 150" || fail "the right click did not reach the program"
wait_for 30 has_frame 002 || fail "no frame after the right click"
# F12 saves what the screen shows: here the last frame, unchanged since.
xdotool key --window "$win" F12
wait_for 30 has_frame screen-000 || fail "F12 saved no screen"
cmp -s "$work/win/$name-screen-000.png" "$work/win/$name-002.png" || fail "the saved screen is not the last frame"
xdotool key --window "$win" Escape 2>/dev/null
for _ in $(seq 250); do kill -0 "$pid" 2>/dev/null || break; sleep 0.02; done
kill -0 "$pid" 2>/dev/null && fail "Escape did not end the program"
wait "$pid"; status=$?; pid=""
[ "$status" -eq 0 ] || fail "status $status after Escape"

printf 'left 100 80\nmove 100 80\nright 200 150\nmove 200 150\n' >"$work/clicks"
VPC_DISPLAY=headless VPC_MOUSE="$work/clicks" VPC_FRAMES="$work/headless" \
  timeout 60 "$demo" >"$work/headless.out" 2>"$work/headless.err" || fail "headless run failed"
for n in 000 001 002; do
  cmp -s "$work/win/$name-$n.png" "$work/headless/$name-$n.png" || fail "frame $n differs from the headless run"
done
echo "clicks reached the program; 3 frames equal headless; Escape gave 0"
