#!/bin/bash
# The demo in a real X window (run under xvfb-run) when the world is hostile:
# standard descriptors closed, the window closed by the window manager or
# destroyed by another client, SIGTERM, and the X server killed, each
# in the middle of a tour that writes frames back to back. Every end must be
# prompt, with its status and at most one line, and leave no .part behind.
#   window_ends.sh DEMO WM_CLOSE
set -u
demo=$1 wm_close=$2
name=$(basename "$demo")
work=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $1" >&2
  [ -f "$work/err" ] && tail -n 5 "$work/err" >&2
  failures=$((failures + 1))
}
. "$(dirname "$0")/../support/shell.sh"
need_tools xdotool
need_display
has_file() { [ -s "$1" ]; }
# Waits up to 10 s for the end; the status lands in $status.
ended() {
  local n=500
  status=""
  while kill -0 "$pid" 2>/dev/null && [ $n -gt 0 ]; do sleep 0.02; n=$((n - 1)); done
  if kill -0 "$pid" 2>/dev/null; then
    status=hung
    kill -9 "$pid"
  fi
  { wait "$pid"; } 2>/dev/null
  local got=$?
  [ "$status" = hung ] || status=$got
  pid=""
  # The server may not have seen the client go yet: the next run must not
  # find this run's window.
  n=250
  while find_window && [ $n -gt 0 ]; do sleep 0.02; n=$((n - 1)); done
}
# A key sent the moment the window maps can come before SDL takes the focus:
# press Escape again, as a person would, until the run ends.
escape() {
  local n=30
  while kill -0 "$pid" 2>/dev/null && [ $n -gt 0 ]; do
    xdotool key --window "$win" Escape 2>/dev/null
    sleep 0.3
    n=$((n - 1))
  done
  ended
  # xdotool's release can fail once the window is gone, leaving the key down
  # and repeating into the next window.
  xdotool keyup Escape 2>/dev/null
}
last_picture_whole() {
  local last
  last=$(ls "$1" | grep '\.png$' | sort | tail -n 1)
  [ -z "$last" ] || [ "$(tail -c 8 "$1/$last" | head -c 4)" = IEND ]
}
# Checks a tour's end: status, its lines on stderr, no temporary, a whole last picture.
check_end() {   # check_end WHAT STATUS LINE-PATTERN (empty: no vpc line but frames)
  local what=$1 want=$2 pattern=$3
  [ "$status" = "$want" ] || fail "$what: status $status, not $want"
  local lines
  lines=$(grep -v '^vpc: frame ' "$work/err")
  if [ -z "$pattern" ]; then
    [ -z "$lines" ] || fail "$what: said more than its frames: $lines"
  else
    [ "$(echo "$lines" | grep -c .)" -eq 1 ] && echo "$lines" | grep -qE "$pattern" ||
      fail "$what: expected one line like '$pattern', got: $lines"
  fi
  [ -z "$(ls "$frames" | grep '\.part$')" ] || fail "$what left $(ls "$frames" | grep '\.part$')"
  last_picture_whole "$frames" || fail "$what left half a picture"
}
for i in $(seq 4000); do printf 'left 5 5\nmove 5 5\n'; done >"$work/tour"
start_tour() {   # start_tour CASE: the demo in a window, touring
  frames=$work/$1
  mkdir "$frames"
  env --default-signal=TERM VPC_DISPLAY=window VPC_SCALE=1 VPC_MOUSE="$work/tour" VPC_FRAMES="$frames" \
    "$demo" >/dev/null 2>"$work/err" &
  pid=$!
  wait_for 30 find_window || fail "$1: no window appeared"
  wait_for 30 has_file "$frames/$name-005.png" || fail "$1: no frames"
}

# Descriptor 2 closed: F12 and Escape must still work. Without VPC_DISPLAY
# the display is looked for first, so the X connection would take the number.
mkdir "$work/no_stderr"
VPC_SCALE=1 VPC_FRAMES="$work/no_stderr" "$demo" >/dev/null 2>&- &
pid=$!
if wait_for 30 find_window && wait_for 30 has_file "$work/no_stderr/$name-000.png"; then
  xdotool key --window "$win" F12
  wait_for 10 has_file "$work/no_stderr/$name-screen-000.png" || fail "stderr closed: F12 saved no screen"
  escape
  [ "$status" = 0 ] || fail "stderr closed: status $status after Escape"
else
  fail "stderr closed: no window or no frame"
  ended
fi
# Descriptor 1 closed: the window must still open.
VPC_SCALE=1 "$demo" >&- 2>"$work/err" &
pid=$!
if wait_for 30 find_window; then
  escape
  [ "$status" = 0 ] || fail "stdout closed: status $status after Escape"
else
  fail "stdout closed: no window appeared"
  ended
fi

for delay in 0 0.05 0.1 0.2; do
  start_tour wm_close_$delay
  sleep $delay
  "$wm_close" "$win"
  ended
  check_end "closed by the window manager after $delay s" 0 ""
done
for delay in 0 0.1; do
  start_tour sigterm_$delay
  sleep $delay
  kill -TERM "$pid"
  ended
  check_end "SIGTERM in a window after $delay s" 143 '^vpc: stopped by SIGTERM$'
done
start_tour destroyed
xdotool windowclose "$win"
ended
check_end "window destroyed by another client" 5 '^vpc: lost the window on :[0-9]+: '

# The X server killed in the middle of a tour: a server of this test's own,
# so that no other is touched (xvfb-run's would fail its cleanup).
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.err" &
xvfb=$!
n=500
while [ ! -s "$work/display" ] && kill -0 $xvfb 2>/dev/null && [ $n -gt 0 ]; do sleep 0.02; n=$((n - 1)); done
if [ -s "$work/display" ]; then
  export DISPLAY=:$(cat "$work/display")
  start_tour server_killed
  kill -9 $xvfb
  ended
  check_end "X server killed" 5 "^vpc: lost the display $DISPLAY: "
  { wait $xvfb; } 2>/dev/null
  rm -f "/tmp/.X${DISPLAY#:}-lock" "/tmp/.X11-unix/X${DISPLAY#:}"   # what a killed server leaves
else
  kill -9 $xvfb 2>/dev/null
  fail "a second Xvfb did not start: $(cat "$work/xvfb.err")"
fi

[ $failures -eq 0 ] && echo "closed descriptors, WM close, SIGTERM, a destroyed window and a killed server all ended in order"
exit $((failures > 0))
