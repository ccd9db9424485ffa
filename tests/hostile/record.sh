#!/bin/bash
# VPC_RECORD, signals and descriptors as a hostile world hands them over, one
# table a case, run headless with traceview and read back with viewof:
#   same_file     the recording named as the mouse script, by any name
#   two_sessions  two runs at once with one exported VPC_RECORD
#   full_disk     a small tmpfs that fills up (in a mount namespace of its own)
#   newline       arguments with newlines and control bytes, one a click
#   pipes         standard output, standard error and the recording into
#                 pipes whose readers are gone
#   file_size     a file-size limit below the video memory
#   fifo          a FIFO without a reader, and one with
#   ends          a run ended by a signal it takes, and one killed outright
#   orbit_memory  an address-space limit that a deep view's reference orbit
#                 does not fit under: the window and the zooms refused
#   record.sh CASE TRACEVIEW VIEWOF
set -u
# Each run's guard against a hang: long tours under the sanitizers, beside a
# whole suite on every processor, take a good part of a minute.
guard=240
case_name=$1 program=$(realpath "$2") viewof=$(realpath "$3")
name=$(basename "$program")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $case_name: $1" >&2
  [ -s "$work/err" ] && tail -n 5 "$work/err" >&2
  failures=$((failures + 1))
}
end_line="# end of the recording"

# A tour that comes back to where it started every two clicks.
for i in $(seq 60); do printf 'left 320 240\nright 320 240\n'; done >"$work/tour"
printf 'left 100 100\nleft 320 240\nright 5 470\n' >"$work/three"
# run SCRIPT [ENV=VALUE...] -- ARGS...: headless, frames nowhere, stderr in $work/err.
run() {
  local script=$1; shift
  local envs=()
  while [ "$1" != -- ]; do envs+=("$1"); shift; done
  shift
  env -u DISPLAY VPC_DISPLAY=headless VPC_FRAMES=none VPC_MOUSE="$script" "${envs[@]}" \
    timeout $guard "$program" "$@" >/dev/null 2>"$work/err"
}
# reader_waits PID: until the reader started in the background is in its
# open of the FIFO (a loaded machine may start the run first, whose open
# then finds no reader), for ten seconds at most. A reader blocked there
# already counts as one; its descriptor shows only once a writer comes.
reader_waits() {
  local n=500
  until [ "$(cat "/proc/$1/wchan" 2>/dev/null)" = wait_for_partner ] || [ $n -eq 0 ]; do
    sleep 0.02
    n=$((n - 1))
  done
}
# expect_refusal STATUS LINE: status 4 and stderr that one line.
expect_refusal() {
  [ "$1" -eq 4 ] || fail "$3: status $1, not 4"
  [ "$(cat "$work/err")" = "$2" ] || fail "$3: stderr is not the one line \"$2\""
}
# The tour's clicks as a recording holds them, with its first and last line.
recording_of() { printf '%s\n' "$1"; cat "$2"; printf '%s\n' "$end_line"; }

case $case_name in
same_file)
  cp "$work/tour" "$work/script"
  ln -s "$work/script" "$work/symbolic"
  ln "$work/script" "$work/hard"
  for record in script symbolic hard; do
    run "$work/script" VPC_RECORD="$work/$record" -- -i 300
    expect_refusal $? "vpc: VPC_RECORD: $work/$record: it is the mouse script (VPC_MOUSE); the recording would destroy it" \
      "VPC_RECORD as the script's $record"
    cmp -s "$work/script" "$work/tour" || fail "VPC_RECORD as the script's $record changed the script"
  done
  # A copy is another file: it is recorded into as a shell's > would.
  cp "$work/tour" "$work/copy"
  run "$work/copy" VPC_RECORD="$work/script" -- -i 300 || fail "a copy of the script as VPC_MOUSE: status $?"
  recording_of "# $program -i 300" "$work/tour" | cmp -s - "$work/script" || fail "the copy's recording is not the tour"
  ;;
two_sessions)
  # The first session takes a while: 120 clicks of the whole set at -i 2000.
  export VPC_RECORD=$work/shared
  run "$work/tour" -- -i 2000 &
  first=$!
  n=500
  until [ "$(cat "$work/shared" 2>/dev/null | grep -c '^left')" -gt 2 ] || [ $n -eq 0 ]; do sleep 0.02; n=$((n - 1)); done
  kill -0 $first 2>/dev/null || fail "the first session ended before the second began"
  env -u DISPLAY VPC_DISPLAY=headless VPC_FRAMES=none VPC_MOUSE="$work/three" timeout $guard "$program" \
    >/dev/null 2>"$work/second.err"
  status=$?
  kill -0 $first 2>/dev/null || fail "the first session ended before the second was refused"
  [ $status -eq 4 ] || fail "the second session: status $status, not 4"
  [ "$(cat "$work/second.err")" = "vpc: VPC_RECORD: $work/shared: another session is recording into it" ] ||
    fail "the second session did not say why: $(cat "$work/second.err")"
  wait $first || fail "the first session: status $?"
  recording_of "# $program -i 2000" "$work/tour" | cmp -s - "$work/shared" || fail "the first session's recording was changed"
  "$viewof" "$work/shared" >"$work/line" 2>"$work/err" || fail "viewof refused the recording: $(cat "$work/err")"
  [ -s "$work/err" ] && fail "viewof: $(cat "$work/err")"
  # Once the first has ended, the next session records over it.
  run "$work/three" -- || fail "a session after the first: status $?"
  recording_of "# $program" "$work/three" | cmp -s - "$work/shared" || fail "the later session's recording is wrong"
  unset VPC_RECORD
  ;;
full_disk)
  # Mounting needs a mount namespace: as root, or as a user where the kernel
  # lets users have one. Otherwise the in-process file-size test stands in.
  if [ -z "${RECORD_IN_NAMESPACE:-}" ]; then
    if ! unshare --user --map-root-user --mount true 2>/dev/null && ! unshare --mount true 2>/dev/null; then
      echo "SKIP: no mount namespace here for a small tmpfs (the file-size unit test covers the cut-back)"
      exit 77
    fi
    flags="--mount"
    unshare --user --map-root-user --mount true 2>/dev/null && flags="--user --map-root-user --mount"
    RECORD_IN_NAMESPACE=1 exec unshare $flags "$0" "$@"
  fi
  mkdir "$work/roomy"
  printf '' >"$work/none"
  run "$work/none" VPC_RECORD="$work/roomy/first" -- -i 300 || fail "a session without clicks: status $?"
  first_line=$(head -n 1 "$work/roomy/first")
  # Each case: a tour and how many of its clicks the disk should hold; "all"
  # leaves room for every click but not for the closing line.
  mount_disk() {
    mkdir -p "$work/disk"
    umount "$work/disk" 2>/dev/null
    mount -t tmpfs -o size=8k tmpfs "$work/disk" || { fail "cannot mount a tmpfs"; return 1; }
    # What it holds: file data in whole pages, measured rather than assumed.
    cat /dev/zero >"$work/disk/probe" 2>/dev/null
    capacity=$(stat -c %s "$work/disk/probe")
    rm "$work/disk/probe"
  }
  for tour in long_lines short_lines all_but_the_end; do
    mount_disk || break
    case $tour in
      long_lines) for i in $(seq 400); do printf 'left 320 240\nright 320 240\n'; done >"$work/clicks" ;;
      short_lines) for i in $(seq 600); do printf 'left 5 5\nright 5 5\n'; done >"$work/clicks" ;;
      all_but_the_end)
        n=$(((capacity - ${#first_line} - 1) / 13))
        for i in $(seq $n); do echo "left 320 240"; done >"$work/clicks" ;;
    esac
    record=$work/disk/rec
    run "$work/clicks" VPC_RECORD="$record" -- -i 300
    status=$?
    [ $status -eq 4 ] || fail "$tour: status $status on a full disk, not 4"
    [ "$(cat "$work/err")" = "vpc: VPC_RECORD: $record: No space left on device" ] ||
      fail "$tour: not the one line with the system's reason"
    size=$(stat -c %s "$record")
    lines=$(wc -l <"$record")
    # Whole lines only, and exactly the first of the session's.
    { printf '%s\n' "$first_line"; cat "$work/clicks"; } | head -c "$size" | cmp -s - "$record" ||
      fail "$tour: the recording is not the session's first $lines lines"
    [ "$(tail -c 1 "$record" | od -An -c | tr -d ' ')" = '\n' ] || fail "$tour: the last line is cut"
    grep -qx "$end_line" "$record" && fail "$tour: a full disk left a closing line"
    [ $tour = all_but_the_end ] && [ $lines -ne $((n + 1)) ] && fail "$tour: $lines lines, not all $n clicks"
    echo "$tour: $size of $capacity bytes hold $((lines - 1)) whole clicks"
    # viewof says it ended early and gives the view after the last whole click.
    out=$("$viewof" "$record" 2>"$work/viewof.err") || fail "$tour: viewof: status $?"
    { cat "$record"; echo "$end_line"; } >"$work/closed"
    [ "$out" = "$("$viewof" "$work/closed" 2>/dev/null)" ] || fail "$tour: viewof gives another view: $out"
    [ "$(cat "$work/viewof.err")" = "viewof: $record: the recording ended early (it has no closing line); this is the view after its last whole click or key (line $lines)" ] ||
      fail "$tour: viewof said: $(cat "$work/viewof.err")"
  done
  umount "$work/disk" 2>/dev/null
  ;;
newline)
  # A program path, a colour map and a crafted option with newlines, a tab, an
  # escape and a trailing newline; the last -c wins, so the map is read.
  bin="$work/bin
dir"
  map="$work/fire	map's
$(printf '\033').map
"
  mkdir "$bin" "$work/tour-frames" "$work/again"
  ln -s "$program" "$bin/$name"
  cp "$(dirname "$0")/../../maps/fire.map" "$map"
  args=(-i 300 -c "x
left 1 1" -c "$map")
  env -u DISPLAY VPC_DISPLAY=headless VPC_FRAMES="$work/tour-frames" VPC_MOUSE="$work/three" VPC_RECORD="$work/rec" \
    timeout $guard "$bin/$name" "${args[@]}" >/dev/null 2>"$work/err" || fail "the tour: status $?"
  [ "$(wc -l <"$work/rec")" -eq 5 ] || fail "the recording has $(wc -l <"$work/rec") lines, not 1 + 3 clicks + 1"
  [ "$(grep -vc '^#' "$work/rec")" -eq 3 ] || fail "the recording does not hold exactly the three clicks"
  first=$(head -n 1 "$work/rec")
  # /bin/sh reads the first line back to the same words...
  /bin/sh -c "printf '%s\\0' ${first#\# }" >"$work/words"
  printf '%s\0' "$bin/$name" "${args[@]}" | cmp -s - "$work/words" || fail "/bin/sh reads other words from: $first"
  # ...and running it replays the session exactly: the same frames, and a
  # second recording the same as the first, the injected click nowhere.
  (export VPC_DISPLAY=headless VPC_FRAMES="$work/again" VPC_MOUSE="$work/rec" VPC_RECORD="$work/rec2"
   cd "$work" && env -u DISPLAY timeout $guard /bin/sh -c "${first#\# }" >/dev/null 2>"$work/err") ||
    fail "the first line run by /bin/sh: status $?"
  cmp -s "$work/rec" "$work/rec2" || fail "the replay recorded another session"
  [ "$(ls "$work/again" | wc -l)" -eq 4 ] || fail "the replay made $(ls "$work/again" | wc -l) frames, not 4"
  for f in "$work"/tour-frames/*.png; do
    cmp -s "$f" "$work/again/$(basename "$f")" || fail "$(basename "$f") differs in the replay"
  done
  # viewof prints a line that /bin/sh reads as the same options and runs.
  line=$("$viewof" "$work/rec" 2>"$work/err") || fail "viewof: status $?"
  [ -s "$work/err" ] && fail "viewof: $(cat "$work/err")"
  /bin/sh -c "printf '%s\\0' $line" | head -zn $((${#args[@]} + 1)) >"$work/words"
  printf '%s\0' "$bin/$name" "${args[@]}" | cmp -s - "$work/words" || fail "viewof's line holds other options: $line"
  mkdir "$work/fresh"
  (export VPC_DISPLAY=headless VPC_FRAMES="$work/fresh" VPC_MOUSE=/dev/null
   env -u DISPLAY timeout $guard /bin/sh -c "$line" >/dev/null 2>"$work/err") || fail "viewof's line in /bin/sh: status $?"
  [ -s "$work/fresh/$name-000.png" ] || fail "viewof's line rendered nothing"
  ;;
pipes)
  # closed FD COMMAND...: COMMAND with descriptor FD a pipe whose reader has
  # already gone, so that every write there fails with EPIPE.
  closed() {
    python3 -c 'import os, sys
r, w = os.pipe(); os.close(r); os.dup2(w, int(sys.argv[1])); os.close(w)
os.execvp(sys.argv[2], sys.argv[2:])' "$@"
  }
  mkdir "$work/plain"
  env -u DISPLAY VPC_DISPLAY=headless VPC_FRAMES="$work/plain" VPC_MOUSE="$work/three" \
    timeout $guard "$program" -i 300 >/dev/null 2>&1 || fail "a plain run: status $?"
  for fd in 1 2; do
    mkdir "$work/closed-$fd"
    redirect=$([ $fd = 1 ] && echo "2>$work/err" || echo ">$work/out")
    eval "closed $fd env -u DISPLAY VPC_DISPLAY=headless VPC_FRAMES='$work/closed-$fd' VPC_MOUSE='$work/three' \
      timeout $guard '$program' -i 300 $redirect"
    status=$?
    [ $status -eq 0 ] || fail "descriptor $fd a pipe without a reader: status $status, not 0"
    for f in "$work"/plain/*.png; do
      cmp -s "$f" "$work/closed-$fd/$(basename "$f")" || fail "descriptor $fd closed: $(basename "$f") differs"
    done
    [ "$(ls "$work/closed-$fd" | wc -l)" -eq 4 ] || fail "descriptor $fd closed: not all four frames"
  done
  # A recording into a pipe whose reader leaves after the first line: a
  # later click cannot be recorded, and the run ends on it.
  mkfifo "$work/fifo"
  head -n 1 "$work/fifo" >"$work/got" &
  reader=$!
  reader_waits $reader
  run "$work/tour" VPC_RECORD="$work/fifo" -- -i 5000
  status=$?
  wait $reader
  [ $status -eq 4 ] || fail "the recording's reader left: status $status, not 4"
  [ "$(cat "$work/err")" = "vpc: VPC_RECORD: $work/fifo: Broken pipe" ] || fail "the recording's reader left: not one line"
  [ "$(cat "$work/got")" = "# $program -i 5000" ] || fail "the reader got: $(cat "$work/got")"
  ;;
file_size)
  # Below 2 MiB the video memory cannot be made; SIGXFSZ does not end it.
  # Standard error goes into a pipe, which the limit does not cut.
  for limit in 0 4096 1048576 2097151; do
    printf '' >"$work/none"
    env -u DISPLAY VPC_DISPLAY=headless VPC_FRAMES=none VPC_MOUSE="$work/none" \
      prlimit --fsize=$limit timeout $guard "$program" 2>&1 >/dev/null | cat >"$work/err"
    expect_refusal "${PIPESTATUS[0]}" "vpc: cannot create video memory: File too large" "a file size limit of $limit bytes"
  done
  # At 2 MiB the run goes on; a frame is well below it.
  mkdir "$work/frames"
  env -u DISPLAY VPC_DISPLAY=headless VPC_FRAMES="$work/frames" VPC_MOUSE="$work/three" \
    prlimit --fsize=2097152 timeout $guard "$program" -i 300 >/dev/null 2>"$work/err" ||
    fail "a file size limit of 2 MiB: status $?"
  ;;
fifo)
  mkfifo "$work/fifo"
  start=$(date +%s%N)
  run "$work/three" VPC_RECORD="$work/fifo" --
  status=$? took=$((($(date +%s%N) - start) / 1000000))
  expect_refusal $status "vpc: VPC_RECORD: $work/fifo: No such device or address (no process reads the FIFO)" \
    "a FIFO without a reader"
  echo "a FIFO without a reader: refused after $took ms"
  cat "$work/fifo" >"$work/got" &
  reader=$!
  reader_waits $reader
  run "$work/three" VPC_RECORD="$work/fifo" -- || fail "a FIFO with a reader: status $?"
  wait $reader
  recording_of "# $program" "$work/three" | cmp -s - "$work/got" || fail "the FIFO's reader got another recording"
  ;;
ends)
  # SIGTERM is the run's own end: the recording is closed. SIGKILL is not:
  # its lines are whole, and viewof says that it ended early.
  for sig in TERM KILL; do
    record=$work/$sig
    env -u DISPLAY --default-signal=TERM VPC_DISPLAY=headless VPC_FRAMES=none VPC_MOUSE="$work/tour" \
      VPC_RECORD="$record" "$program" -i 3000 >/dev/null 2>"$work/err" &
    pid=$!
    n=500
    until [ "$(cat "$record" 2>/dev/null | grep -c '^left')" -gt 2 ] || [ $n -eq 0 ]; do sleep 0.02; n=$((n - 1)); done
    kill -$sig $pid
    { wait $pid; } 2>/dev/null
    status=$?
    [ $status -eq $((128 + $(kill -l $sig))) ] || fail "SIG$sig: status $status"
    lines=$(wc -l <"$record")
    { printf '# %s -i 3000\n' "$program"; cat "$work/tour"; } >"$work/all"
    if [ $sig = TERM ]; then
      { head -n $((lines - 1)) "$work/all"; echo "$end_line"; } >"$work/want"
    else
      head -n $lines "$work/all" >"$work/want"
    fi
    cmp -s "$work/want" "$record" || fail "SIG$sig: the recording is not the session's whole lines$([ $sig = TERM ] && echo ' and its closing line')"
    "$viewof" "$record" >/dev/null 2>"$work/viewof.err" || fail "SIG$sig: viewof: status $?"
    if [ $sig = TERM ]; then
      [ -s "$work/viewof.err" ] && fail "SIG$sig: viewof said: $(cat "$work/viewof.err")"
    else
      grep -q 'the recording ended early' "$work/viewof.err" || fail "SIG$sig: viewof did not say it ended early"
    fi
    echo "SIG$sig after $(grep -vc '^#' "$record") clicks: status $status, last line \"$(tail -n 1 "$record")\""
  done
  ;;
orbit_memory)
  # The sanitizers reserve far more address space than any limit here.
  grep -q AddressSanitizer "$program" && { echo "orbit_memory: not under a sanitizer"; exit 77; }
  deep=(-- -0.75 -0.7499999999999999965 0.1 0.10000000000000000026)
  limited() {
    local as=$1; shift
    env -u DISPLAY VPC_DISPLAY=headless VPC_FRAMES=none VPC_MOUSE="$work/three" VPC_CPUS=1 \
      VPC_RECORD="$work/record" prlimit --as="$as" timeout $guard "$program" "$@" >/dev/null 2>"$work/err"
  }
  # The lowest of these limits under which a deep view at 2^-60 runs at
  # -i 300; at -i 3000000 its orbit asks for some 250 MiB more.
  limit=
  for mb in 60 70 80 90 100 120 140; do
    if limited $((mb << 20)) -i 300 "${deep[@]}"; then limit=$((mb << 20)); break; fi
  done
  [ -n "$limit" ] || { echo "orbit_memory: no limit up to 140 MiB runs a deep view"; exit 77; }
  [ -s "$work/err" ] && fail "-i 300 under --as=$limit said something"
  # The window is refused in one line and drawn on doubles.
  limited $limit -i 3000000 "${deep[@]}"
  status=$?
  [ $status -eq 0 ] || fail "-i 3000000 under --as=$limit: status $status, not 0"
  said=$(cat "$work/err")
  [[ $said == "$name: the window is refused: the reference orbit would need "*" MiB more, and this process may take "*" MiB; it is drawn on doubles" ]] ||
    fail "the window's refusal is not its one line"
  [ "$(sed -n 2p "$work/record")" = "# memory refused zoom 0" ] || fail "the record does not note the window's refusal"
  [[ $("$viewof" "$work/record" 2>/dev/null) == *" -- -0.75 -0.75 0.10000000000000001 0.10000000000000001" ]] ||
    fail "viewof does not give the window on doubles"
  # A window 2^-40 wide, still on doubles: the clicks into the deep view are
  # refused, one line each, the picture kept; the zoom out goes on. The
  # record notes the refusals, so that viewof gives the window the session
  # ended on; without the notes its replay goes deep.
  limited $limit -i 3000000 -- -0.75 -0.749999999999090505 0.1 0.1000000000006821
  status=$?
  [ $status -eq 0 ] || fail "the zooms under --as=$limit: status $status, not 0"
  [ "$(grep -c '^zoom in refused: the reference orbit would need [0-9]* MiB more, and this process may take [0-9]* MiB$' "$work/err")" = 2 ] &&
    [ "$(grep -c . "$work/err")" = 2 ] || fail "not the two zooms' refusals alone"
  [ "$(grep -c '^# memory refused zoom [12]$' "$work/record")" = 2 ] || fail "the record notes not both refusals"
  [ "$(tail -n 1 "$work/record")" = "$end_line" ] || fail "the recording has no closing line"
  printed=$("$viewof" "$work/record")
  grep -v '^# memory refused' "$work/record" >"$work/unnoted"
  unnoted=$("$viewof" "$work/unnoted")
  [ ${#printed} -lt 200 ] && [ ${#unnoted} -gt 200 ] || fail "viewof: $printed, unnoted: $unnoted"
  echo "orbit_memory: under --as=$limit: $(head -n 1 "$work/err")"
  ;;
*)
  echo "unknown case $case_name" >&2
  exit 2
  ;;
esac
[ $failures -eq 0 ] && echo "$case_name: as it should be"
exit $((failures > 0))
