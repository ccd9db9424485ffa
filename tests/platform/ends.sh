#!/bin/bash
# How a headless run ends when the world is hostile: names planted where the
# frames are written, and signals in the middle of a tour. No planted thing
# may be followed or removed, and no end may leave a .part or half a picture.
#   ends.sh DEMO
set -u
demo=$(realpath "$1")
name=$(basename "$demo")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $1" >&2; [ -f "$work/err" ] && tail -n 5 "$work/err" >&2; failures=$((failures + 1)); }
# The last picture is whole: PNG's last chunk (IEND and its CRC) is there.
last_picture_whole() {
  local last
  last=$(ls "$1" | grep '\.png$' | sort | tail -n 1)
  [ -z "$last" ] || [ "$(tail -c 8 "$1/$last" | head -c 4)" = IEND ]
}
no_part() { [ -z "$(find "$1" -name '*.part' -newer "$work/start")" ]; }

printf 'left 5 5\nmove 5 5\nright 9 9\nmove 9 9\n' >"$work/two_clicks"
for i in $(seq 4000); do printf 'left 5 5\nmove 5 5\n'; done >"$work/tour"

# A link to a file of the user's, a FIFO and a folder at the temporary names.
frames=$work/planted
mkdir -p "$frames/$name-002.png.part"
echo precious >"$work/precious"
echo mine >"$frames/$name-002.png.part/inside"
ln -s "$work/precious" "$frames/$name-000.png.part"
mkfifo "$frames/$name-001.png.part"
touch "$work/start"
(cd "$work" && env -u DISPLAY VPC_DISPLAY=headless VPC_MOUSE="$work/two_clicks" VPC_FRAMES="$frames" \
  timeout 20 "$demo" >/dev/null 2>"$work/err")
status=$?
[ $status -eq 0 ] || fail "planted names: status $status"
[ "$(cat "$work/precious")" = precious ] || fail "the link's target was written"
[ -p "$frames/$name-001.png.part" ] || fail "the FIFO is gone"
[ "$(cat "$frames/$name-002.png.part/inside")" = mine ] || fail "the folder was emptied"
[ "$(grep -c 'is in the way' "$work/err")" -eq 3 ] || fail "expected one line for each planted name"
for n in 000 001 002; do
  [ "$(head -c 4 "$frames/$name-$n.png" | tail -c 3)" = PNG ] || fail "frame $n was not written beside the planted name"
done
[ "$(ls "$frames" | grep -c '\.part$')" -eq 3 ] || fail "a temporary of the run's own was left: $(ls "$frames")"

# Signals at many moments of a tour that writes frames back to back. Run
# with the signals at their default, as a shell's background job is not.
run=0
for sig in TERM INT HUP; do
  for delay in 0 0.05 0.1 0.15 0.2 0.3; do
    run=$((run + 1))
    frames=$work/tour-$run
    mkdir "$frames"
    touch "$work/start"
    env -u DISPLAY --default-signal=TERM,INT,HUP VPC_DISPLAY=headless VPC_MOUSE="$work/tour" \
      VPC_FRAMES="$frames" "$demo" >/dev/null 2>"$work/err" &
    pid=$!
    # From the first frame on: a signal before main() cannot be taken.
    n=500
    while [ ! -e "$frames/$name-000.png" ] && kill -0 $pid 2>/dev/null && [ $n -gt 0 ]; do
      sleep 0.02
      n=$((n - 1))
    done
    sleep $delay
    kill -$sig $pid
    { wait $pid; } 2>/dev/null
    status=$?
    want=$((128 + $(kill -l $sig)))
    [ $status -eq $want ] || fail "SIG$sig after $delay s: status $status, not $want"
    [ "$(grep -c '^vpc: stopped' "$work/err")" -eq 1 ] && grep -qx "vpc: stopped by SIG$sig" "$work/err" ||
      fail "SIG$sig after $delay s: not one line saying so"
    no_part "$frames" || fail "SIG$sig after $delay s left $(cd "$frames" && ls *.part)"
    last_picture_whole "$frames" || fail "SIG$sig after $delay s left half a picture"
    # A frame on disk was announced, and an announced frame is on disk.
    for f in "$frames"/*.png; do
      [ -e "$f" ] && ! grep -qxF "vpc: frame $f" "$work/err" && fail "SIG$sig after $delay s: ${f##*/} written, never announced"
    done
    sed -n 's/^vpc: frame //p' "$work/err" | while read -r f; do
      [ -s "$f" ] || echo "$f"
    done | grep -q . && fail "SIG$sig after $delay s: a frame announced is missing"
  done
done

# An ignored signal stays ignored (nohup), and the run goes on.
frames=$work/ignored
mkdir "$frames"
env -u DISPLAY --ignore-signal=HUP --default-signal=TERM VPC_DISPLAY=headless VPC_MOUSE="$work/tour" \
  VPC_FRAMES="$frames" "$demo" >/dev/null 2>"$work/err" &
pid=$!
sleep 0.1
kill -HUP $pid
sleep 0.2
kill -0 $pid 2>/dev/null || fail "an ignored SIGHUP ended the run"
kill -TERM $pid
{ wait $pid; } 2>/dev/null
[ $? -eq 143 ] || fail "SIGTERM after an ignored SIGHUP"

[ $failures -eq 0 ] && echo "planted names left alone; $run signalled runs ended whole, each with one line"
exit $((failures > 0))
