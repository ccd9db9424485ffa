#!/bin/bash
# One program in a real X window (run under xvfb-run), used as a person uses
# it: clicks held for 0.1 s, a held button, a recorded session replayed
# headless, F12 in two runs, a resized window, the zoom depth in the title.
#   person.sh CASE PROGRAM ARGS...
# CASE: click, hold, record, screens, resize, full (F11 and Alt+Enter under
# a window manager), small (a desktop smaller than the mode, e.g. 800 x 600
# with -m 3), title, keys, dives (Shift+click, the wheel, P, C, R, A), startup,
# cursor, busy and typing (clicks or keys during a slow render), stop (a
# render stopped by Backspace and by a click) and screen_busy (F12 during a
# render); give options that make a render last a
# while: about 1 s for cursor and screen_busy, 2 s or more for busy, typing
# and stop.
set -u
case_name=$1 program=$2; shift 2
name=$(basename "$program")
pid="" wm="" watcher=""
. "$(dirname "$0")/../support/shell.sh"
need_tools xdotool import convert compare
need_display

work=$(mktemp -d)
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; [ -n "$wm" ] && kill "$wm" 2>/dev/null; rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $name $case_name: $1" >&2
  for f in "$work"/*.err; do [ -f "$f" ] && { echo "--- $f" >&2; tail -n 15 "$f" >&2; }; done
  exit 1
}
frames() { ls "$work/win" | grep -c "^$name-[0-9]*\.png$"; }
has_frame() { [ -s "$work/win/$name-$1.png" ]; }
# Waits until no frame has come for 1.5 s: the program waits for a click.
settle() {
  local count=-1 same=0
  while [ $same -lt 30 ]; do
    local now; now=$(frames)
    if [ "$now" = "$count" ]; then same=$((same + 1)); else same=0; count=$now; fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.05
  done
}
# launch [ENV=VALUE...]: the program in a window, frames into $work/win.
launch() {
  mkdir -p "$work/win"
  env VPC_DISPLAY=window VPC_FRAMES="$work/win" "$@" "$program" "${args[@]}" \
    >>"$work/window.out" 2>>"$work/window.err" &
  pid=$!
  wait_for 30 find_window || fail "no window appeared"
}
# start [ENV=VALUE...]: launched, first picture done, waiting for a click.
start() {
  launch "$@"
  wait_for 120 has_frame 000 || fail "no first frame"
  settle || fail "the program ended"
  xdotool windowfocus --sync "$win" 2>/dev/null
}
# press BUTTON SECONDS X Y: a person's press at window pixel (X, Y).
press() {
  xdotool mousemove --window "$win" "$3" "$4"
  xdotool mousedown "$1"; sleep "$2"; xdotool mouseup "$1"
  settle || fail "the program ended"
}
stop() {
  xdotool key --window "$win" Escape 2>/dev/null
  for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$pid" 2>/dev/null && fail "Escape did not end the program"
  # The window can go before xdotool's release: a key left down would repeat
  # into the next run's window on this server (it does not reset).
  xdotool keyup Escape 2>/dev/null
  wait "$pid"; local status=$?; pid=""
  [ "$status" -eq 0 ] || fail "exit status $status after Escape"
}
# headless SCRIPT DIR: the same program replaying a mouse script.
headless() {
  mkdir -p "$2"
  VPC_DISPLAY=headless VPC_MOUSE="$1" VPC_FRAMES="$2" timeout 300 "$program" "${args[@]}" \
    >"$work/headless.out" 2>"$work/headless.err" || fail "headless run of $1 failed"
}
same_frames() {
  local a b
  a=$(cd "$1" && ls | grep "^$name-[0-9]*\.png$") b=$(cd "$2" && ls | grep "^$name-[0-9]*\.png$")
  [ "$a" = "$b" ] || fail "frames differ in number: $(echo $a | wc -w) and $(echo $b | wc -w)"
  for f in $a; do cmp -s "$1/$f" "$2/$f" || fail "$f differs between $1 and $2"; done
}
# shown PNG X Y W H: PNG in RGB with a W x H rectangle at (X, Y) blacked out.
masked() {
  convert "$1" -type TrueColor -fill black -draw "rectangle $2,$3 $(($2 + $4 - 1)),$(($3 + $5 - 1))" \
    "PNG24:$6"
}
cursor() { python3 "$(dirname "$0")/cursor.py"; }
# watch_cursor FRAME: one sampler of the desktop's cursor over the window
# until frame FRAME is done, already looking when this returns; seen_cursor
# waits for it and sets $seen to what it saw.
watch_cursor() {
  rm -f "$work/cursor.ready"
  python3 "$(dirname "$0")/cursor.py" "$work/win/$name-$1.png" "$work/cursor.ready" "$pid" \
    >"$work/cursor.seen" &
  watcher=$!
  wait_for 30 test -e "$work/cursor.ready" || fail "the cursor sampler did not start"
}
seen_cursor() {
  wait "$watcher" || fail "the program ended"
  seen=$(cat "$work/cursor.seen")
}
# doubled_on_black SCREEN SHOT SIZE: the screenshot is the saved screen (the
# program's pointer included) at twice its size, centred on black.
doubled_on_black() {
  convert "$work/win/$name-$1.png" -scale 200% -background black -gravity center -extent "$3" \
    -type TrueColor "PNG24:$work/want.png"
  convert "$2" -type TrueColor "PNG24:$work/shown.png"
  local size diff
  size=$(identify -format %wx%h "$work/shown.png")
  [ "$size" = "$3" ] || fail "the window shows $size, not $3"
  diff=$(compare -metric AE "$work/want.png" "$work/shown.png" null: 2>&1)
  [ "$diff" = 0 ] || fail "$diff pixels of the window differ from the screen doubled on black"
}
title_is() { [ "$(xdotool getwindowname "$win")" = "$1" ]; }
title_like() { [[ $(xdotool getwindowname "$win") =~ $1 ]]; }
geometry_is() { [ "$(xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: //p')" = "$1" ]; }

args=("$@")
case $case_name in
click)
  start VPC_SCALE=1
  press 1 0.1 400 300
  [ "$(frames)" = 2 ] || fail "a 0.1 s left press gave $(($(frames) - 1)) zooms"
  press 3 0.1 100 80
  [ "$(frames)" = 3 ] || fail "a 0.1 s right press gave $(($(frames) - 2)) zooms"
  stop
  printf 'left 400 300\nright 100 80\n' >"$work/clicks"
  headless "$work/clicks" "$work/replay"
  same_frames "$work/win" "$work/replay"
  echo "$name: one 0.1 s press, one zoom, for each button"
  ;;
hold)
  start VPC_SCALE=1
  press 1 1.5 320 240
  zooms=$(($(frames) - 1))
  [ $zooms -ge 2 ] && [ $zooms -le 6 ] || fail "a 1.5 s hold gave $zooms zooms"
  stop
  echo "$name: a 1.5 s hold zoomed $zooms times"
  ;;
record)
  start VPC_SCALE=1 VPC_LFB=0 VPC_RECORD="$work/session.txt"
  press 1 0.1 400 300
  press 1 1.2 200 100
  press 3 0.1 10 470
  stop
  first=$(head -n 1 "$work/session.txt")
  want="# VPC_LFB=0 $program${args[*]:+ ${args[*]}}"
  [ "$first" = "$want" ] || fail "first line is \"$first\", not \"$want\""
  [ "$(tail -n 1 "$work/session.txt")" = "# end of the recording" ] || fail "Escape left no closing line"
  clicks=$(grep -vc '^#' "$work/session.txt")
  [ "$((clicks + 1))" = "$(frames)" ] || fail "$clicks clicks recorded for $(frames) frames"
  VPC_LFB=0 headless "$work/session.txt" "$work/replay"
  same_frames "$work/win" "$work/replay"
  echo "$name: $clicks recorded clicks replay headless to the same $(frames) frames"
  ;;
screens)
  for run in 1 2; do
    start VPC_SCALE=1 VPC_FRAMES="$work/win"
    press 1 0.1 $((300 + run * 20)) 200
    xdotool key --window "$win" F12
    wait_for 30 has_frame screen-00$((run - 1)) || fail "F12 saved no screen in run $run"
    [ $run = 1 ] && cp "$work/win/$name-screen-000.png" "$work/first.png"
    stop
  done
  cmp -s "$work/first.png" "$work/win/$name-screen-000.png" || fail "the second run overwrote the first screen"
  saved=$(ls "$work/win" | grep -c "^$name-screen-00[01]\.\(png\|clicks\)$")
  [ "$saved" = 4 ] || fail "$saved screen files, not two screens with their clicks"
  # The second screen again from its clicks: the last frame, but for the pointer.
  headless "$work/win/$name-screen-001.clicks" "$work/replay"
  last=$(ls "$work/replay" | grep "^$name-[0-9]*\.png$" | tail -n 1)
  masked "$work/replay/$last" 340 200 12 16 "$work/a.png"
  masked "$work/win/$name-screen-001.png" 340 200 12 16 "$work/b.png"
  diff=$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1)
  [ "$diff" = 0 ] || fail "the screen and its clicks' frame differ in $diff pixels"
  echo "$name: F12 in two runs kept two screens; each renders again from its clicks"
  ;;
screen_busy)
  # F12 during a render: said at once, saved when the render is finished, so
  # the screen is that render's picture and its clicks replay to it.
  start VPC_SCALE=1
  xdotool mousemove --window "$win" 400 300 click 1
  sleep 0.1
  xdotool key --window "$win" F12
  ack="vpc: F12 during a render: the screen is saved when the render is finished"
  acked() { grep -qx "$ack" "$work/window.err"; }
  wait_for 5 acked || fail "F12 during the render was not acknowledged"
  has_frame 001 && fail "the render ended before F12 was acknowledged: give options that make it last"
  wait_for 120 has_frame screen-000 || fail "F12 saved no screen"
  settle || fail "the program ended"
  stop
  [ "$(grep -c '^vpc: F12' "$work/window.err")" = 1 ] || fail "not one acknowledgement"
  [ "$(frames)" = 2 ] || fail "$(frames) frames, not two"
  pixels() { compare -metric AE "$1" "$2" null: 2>&1; }
  diff=$(pixels "$work/win/$name-001.png" "$work/win/$name-screen-000.png")
  [ "$diff" = 0 ] || fail "the screen differs from the finished render in $diff pixels"
  printf '%s\nleft 400 300\n# end of the recording\n' "$(head -n 1 "$work/win/$name-screen-000.clicks")" |
    cmp -s - "$work/win/$name-screen-000.clicks" || fail "the screen's clicks are not the one click"
  headless "$work/win/$name-screen-000.clicks" "$work/replay"
  diff=$(pixels "$work/replay/$name-001.png" "$work/win/$name-screen-000.png")
  [ "$diff" = 0 ] || fail "the screen differs from its clicks' last frame in $diff pixels"
  echo "$name: F12 mid-render acknowledged at once, saved the finished render, which its clicks replay to"
  ;;
resize)
  start VPC_SCALE=1
  xdotool windowmove "$win" 0 0   # all of it on the screen, for the screenshot
  xdotool windowsize --sync "$win" 1280 960 2>/dev/null || xdotool windowsize "$win" 1280 960
  sleep 0.5
  press 1 0.1 640 480
  [ "$(frames)" = 2 ] || fail "$(($(frames) - 1)) zooms after the click"
  xdotool key --window "$win" F12
  wait_for 30 has_frame screen-000 || fail "F12 saved no screen"
  import -window "$win" "$work/shot.png" || fail "no screenshot"
  stop
  printf 'left 320 240\n' >"$work/clicks"
  headless "$work/clicks" "$work/replay"
  same_frames "$work/win" "$work/replay"
  doubled_on_black screen-000 "$work/shot.png" 1280x960
  echo "$name: the window at twice its size shows the frame doubled and clicks at its pixels"
  ;;
full)
  # Full screen is the window manager's to grant: Xvfb alone has none.
  need_tools openbox
  openbox --sm-disable >"$work/wm.err" 2>&1 &
  wm=$!
  sleep 0.5
  start VPC_SCALE=1 VPC_RECORD="$work/session.txt"
  xdotool key --window "$win" F11
  wait_for 5 geometry_is 1280x1024 || fail "F11 did not fill the screen"
  # A person aims after the switch; a click with the pointer still at rest
  # can land where it was while the window manager is still moving the window.
  xdotool mousemove 100 100
  sleep 0.3
  press 1 0.1 640 512                 # the picture is doubled between bands of 32 rows
  clicked=$(tail -n 1 "$work/session.txt")
  [ "$clicked" = "left 320 240" ] || fail "the click at the centre reached the program as \"$clicked\""
  xdotool key --window "$win" F12
  wait_for 30 has_frame screen-000 || fail "F12 saved no screen"
  import -window root "$work/shot.png" || fail "no screenshot"
  xdotool key --window "$win" F11
  wait_for 5 geometry_is 640x480 || fail "F11 again did not give the window back"
  xdotool key --window "$win" alt+Return
  wait_for 5 geometry_is 1280x1024 || fail "Alt+Enter did not fill the screen"
  stop
  printf 'left 320 240\n' >"$work/clicks"
  headless "$work/clicks" "$work/replay"
  same_frames "$work/win" "$work/replay"
  doubled_on_black screen-000 "$work/shot.png" 1280x1024
  echo "$name: F11 and Alt+Enter go full screen and back; the picture doubles, centred; clicks map"
  ;;
small)
  start
  geometry_is 800x600 || fail "window is $(xdotool getwindowgeometry "$win") on an 800 x 600 desktop"
  press 1 0.1 400 300
  stop
  printf 'left 512 384\n' >"$work/clicks"
  headless "$work/clicks" "$work/replay"
  same_frames "$work/win" "$work/replay"
  echo "$name: the 1024 x 768 mode fits an 800 x 600 desktop and clicks at its pixels"
  ;;
title)
  printf 'left 320 240\nleft 100 100\nright 500 400\n' >"$work/tour"
  start VPC_SCALE=1 VPC_MOUSE="$work/tour" VPC_RECORD="$work/session.txt"
  [ "$(frames)" = 4 ] || fail "$(frames) frames after the tour"
  where="centre -?[0-9.]+ [-+] [0-9.]+i"
  wait_for 5 title_like "^$name - zoom 2\^1 - $where - limit [0-9]+$" ||
    fail "title is \"$(xdotool getwindowname "$win")\""
  limit=$(xdotool getwindowname "$win" | sed 's/.* limit //')
  press 3 0.1 320 240
  press 3 0.1 320 240
  xdotool key --window "$win" plus
  settle || fail "the program ended"
  wait_for 5 title_like "^$name - zoom 2\^-1 - $where - limit $((limit * 2))$" ||
    fail "title is \"$(xdotool getwindowname "$win")\" after two right clicks and +"
  last=$(xdotool getwindowname "$win")
  stop
  # viewof's line opens the same place: the same depth, centre and limit.
  line=$("$(dirname "$program")/viewof" "$work/session.txt") || fail "viewof failed"
  (cd "$work" && eval "VPC_DISPLAY=window VPC_SCALE=1 VPC_FRAMES='$work/win' exec $line") \
    >>"$work/window.out" 2>>"$work/window.err" &
  pid=$!
  wait_for 30 find_window || fail "no window for viewof's line"
  wait_for 10 title_is "$last" || fail "reopened, the title is \"$(xdotool getwindowname "$win")\", not \"$last\""
  stop
  echo "$name: the title follows depth and limit ($last), and says the same when reopened"
  ;;
keys)
  start VPC_SCALE=1 VPC_RECORD="$work/session.txt"
  press 1 0.1 400 300
  # Each key is one render: the frame of the View it returns to.
  for key in BackSpace shift+BackSpace Home plus minus; do
    xdotool key --window "$win" "$key"
    settle || fail "the program ended"
  done
  # The mouse's back and forward buttons (X buttons 8 and 9).
  press 8 0.1 10 10
  press 9 0.1 10 10
  [ "$(frames)" = 9 ] || fail "$(frames) frames for one click, five keys and two buttons"
  stop
  want=$'left 400 300\nkey backspace\nkey shift+backspace\nkey home\nkey plus\nkey minus\nkey backspace\nkey shift+backspace'
  [ "$(grep -v '^#' "$work/session.txt")" = "$want" ] || fail "recorded: $(cat "$work/session.txt")"
  for pair in 2:0 3:1 4:0 6:4 7:1 8:4; do
    cmp -s "$work/win/$name-00${pair%:*}.png" "$work/win/$name-00${pair#*:}.png" ||
      fail "frame ${pair%:*} is not frame ${pair#*:}"
  done
  headless "$work/session.txt" "$work/replay"
  same_frames "$work/win" "$work/replay"
  echo "$name: Backspace, Shift+Backspace, Home, +, - and the back and forward buttons, recorded and replayed"
  ;;
dives)
  start VPC_SCALE=1 VPC_RECORD="$work/session.txt"
  xdotool mousemove --window "$win" 400 300 keydown shift click 1 keyup shift
  settle || fail "the program ended"
  xdotool mousemove --window "$win" 200 150 click 4
  settle || fail "the program ended"
  xdotool mousemove --window "$win" 500 400 click 5
  settle || fail "the program ended"
  # The place and the colours render nothing; A renders with the title's auto.
  for key in p c r r a; do
    xdotool key --window "$win" "$key"
    settle || fail "the program ended"
  done
  [ "$(frames)" = 5 ] || fail "$(frames) frames for a Shift+click, two notches and A"
  title_like ' auto$' || fail "the title does not say auto: $(xdotool getwindowname "$win")"
  stop
  want=$'shift+left 400 300\nwheel up 200 150\nwheel down 500 400\nkey place\nkey colours\nkey cycle\nkey cycle\nkey auto'
  [ "$(grep -v '^#' "$work/session.txt")" = "$want" ] || fail "recorded: $(cat "$work/session.txt")"
  grep -q "^vpc: the exact place is on standard output and on the clipboard$" "$work/window.err" ||
    fail "the place key was not acknowledged"
  line=$(grep -v -e '^Using ' -e '^Vesa mode ' "$work/window.out")
  [[ $line == *" -- "* ]] || fail "no place line on standard output: $line"
  # The frames before C and R show the palette of their moment: compare the
  # replay's up to there, whose palettes are the start's.
  headless "$work/session.txt" "$work/replay"
  for k in 0 1 2 3; do
    cmp -s "$work/win/$name-00$k.png" "$work/replay/$name-00$k.png" || fail "replayed frame $k differs"
  done
  echo "$name: Shift+click, the wheel, P, C, R and A in a window, recorded and replayed: $line"
  ;;
busy)
  # Clicks during a slow first render: the first lands where its button went
  # down, though the pointer moved on before the release; the others drop.
  launch VPC_SCALE=1 VPC_RECORD="$work/session.txt"
  xdotool mousemove --window "$win" 200 150 mousedown 1 mousemove --window "$win" 500 400 mouseup 1
  xdotool mousemove --window "$win" 100 400 click 1 click 3
  has_frame 000 && fail "the first render ended before the clicks; give a slower one"
  wait_for 120 has_frame 001 || fail "no frame after the clicks"
  settle || fail "the program ended"
  [ "$(frames)" = 2 ] || fail "$(frames) frames: three presses during a render gave $(($(frames) - 1)) zooms"
  clicked=$(grep -v '^#' "$work/session.txt")
  [ "$clicked" = "left 200 150" ] || fail "the click reached the program as \"$clicked\""
  stop
  printf 'left 200 150\n' >"$work/clicks"
  headless "$work/clicks" "$work/replay"
  same_frames "$work/win" "$work/replay"
  echo "$name: of three clicks during a render, the first zoomed, centred where it was pressed"
  ;;
stop)
  # Renders stopped: a Backspace a second into a slow render gives the
  # picture before back at once, as it was; a click a second into one
  # abandons it for its own zoom. No frame is made of a stopped render; the
  # session's record keeps the stops and replays to the same frames.
  start VPC_SCALE=1 VPC_RECORD="$work/session.txt"
  xdotool mousemove --window "$win" 200 150 click 1
  sleep 1
  has_frame 001 && fail "the render ended within a second; give a slower one"
  xdotool key --window "$win" BackSpace
  wait_for 5 has_frame 001 || fail "Backspace during the render did not give the picture back at once"
  settle || fail "the program ended"
  cmp -s "$work/win/$name-000.png" "$work/win/$name-001.png" || fail "Backspace gave another picture back"
  xdotool mousemove --window "$win" 200 150 click 1
  sleep 1
  has_frame 002 && fail "the render ended within a second; give a slower one"
  xdotool mousemove --window "$win" 320 240 click 1
  wait_for 120 has_frame 002 || fail "no frame after the click that stopped the render"
  settle || fail "the program ended"
  stop
  [ "$(frames)" = 3 ] || fail "$(frames) frames, not the start, Back and the last click"
  taken=$(grep -v '^#' "$work/session.txt" | tr '\n' ' ')
  [ "$taken" = "left 200 150 stop key backspace left 200 150 stop left 320 240 " ] ||
    fail "the session was recorded as \"$taken\""
  headless "$work/session.txt" "$work/replay"
  same_frames "$work/win" "$work/replay"
  echo "$name: Backspace and a click stopped renders a second in; the recording replays to the same frames"
  ;;
typing)
  # 200 Backspaces typed during a slow first render, far more than the
  # keyboard's 15 entries: none is lost, and all are taken as one run, one
  # render (nothing is behind the first View, so it stays).
  launch VPC_SCALE=1 VPC_RECORD="$work/session.txt"
  xdotool windowfocus --sync "$win" 2>/dev/null
  sleep 0.3
  # 250 a second: presses 1 ms apart share X's millisecond timestamps, and
  # SDL takes a release and a press at the same time for a key's repeat.
  xdotool key --delay 4 --repeat 200 BackSpace
  has_frame 000 && fail "the first render ended before the keys; give a slower one"
  wait_for 120 has_frame 001 || fail "no frame after the keys"
  settle || fail "the program ended"
  [ "$(frames)" = 2 ] || fail "$(frames) frames: 200 Backspaces during a render gave $(($(frames) - 1)) renders"
  taken=$(grep -v '^#' "$work/session.txt")
  [ "$taken" = "key backspace 200" ] || fail "the keys reached the program as \"$taken\""
  stop
  echo "$name: 200 Backspaces during a render were taken as one run of 200"
  ;;
startup)
  # The window shows the first picture at once: the mode set's wait of the
  # real hardware costs nothing unless VPC_WAITS=real asks for it.
  for waits in none real; do
    rm -rf "$work/win"
    begin=$(date +%s%N)
    launch VPC_SCALE=1 VPC_WAITS=$waits
    wait_for 30 has_frame 000 || fail "no first frame"
    ms=$((($(date +%s%N) - begin) / 1000000))
    echo "$name: first picture $ms ms after the launch with VPC_WAITS=$waits"
    stop
    if [ $waits = none ]; then
      [ $ms -lt 1200 ] || fail "the first picture took $ms ms: the screen-open wait is still there"
    else
      [ $ms -ge 1500 ] || fail "VPC_WAITS=real showed the first picture after $ms ms, within the 1.5 s wait"
    fi
  done
  ;;
cursor)
  launch VPC_SCALE=1
  xdotool mousemove --window "$win" 100 100
  watch_cursor 000
  seen_cursor
  [[ $seen == *shown* ]] || fail "no cursor over the window before the first picture:$seen"
  settle || fail "the program ended"
  sleep 0.2
  [ "$(cursor)" = hidden ] || fail "the desktop's cursor shows beside the program's own"
  xdotool mousemove --window "$win" 320 240
  watch_cursor 001
  xdotool mousedown 1 sleep 0.1 mouseup 1
  seen_cursor
  [[ $seen == *shown* ]] || fail "no cursor over the window during the render:$seen"
  settle || fail "the program ended"
  sleep 0.2
  [ "$(cursor)" = hidden ] || fail "the desktop's cursor stays after the render"
  stop
  echo "$name: the desktop's cursor shows while the program renders, and only then"
  ;;
*) echo "unknown case $case_name" >&2; exit 2 ;;
esac
