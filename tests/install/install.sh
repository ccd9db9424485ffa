#!/bin/bash
# An installed copy, run as a person runs it: cmake --install into a staged
# tree (DESTDIR) under a prefix that does not exist here, then the installed
# programs from another folder. `tree`: the files where they belong, and
# headless runs whose -c and C key read the installed maps (the installed
# bands.map is made fire's, so that only the installed folder gives fire's
# colours), frame for frame against the build's program with fire.map.
# `window` (under xvfb-run): the installed program opens its window through
# the installed backend.
#   install.sh tree|window BUILD SOURCE TILEVIEW TRACEVIEW WINDOW_LIBRARY|none
set -u
mode=$1 build=$2 source=$3 built_tileview=$4 built_traceview=$5 window_library=$6
pid=""
. "$source/tests/support/shell.sh"
[ "$mode" = window ] && need_display

work=$(mktemp -d)
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/err" ] && tail -n 20 "$work/err" >&2
  failures=$((failures + 1))
}

package=mandelbrot-viewers
prefix=/opt/$package-test-$$
root=$work/root
tree=$root$prefix
maps=$tree/share/$package/maps
DESTDIR=$root cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; echo "FAIL: cmake --install" >&2; exit 1; }
[ -e "$prefix" ] && fail "the install wrote $prefix, outside DESTDIR"

if [ "$mode" = tree ]; then
  for program in tileview traceview viewof batchview; do
    [ -x "$tree/bin/$program" ] || fail "no $program in bin/"
    [ -s "$tree/share/man/man1/$program.1.gz" ] || fail "no manual page for $program"
  done
  if [ "$window_library" != none ]; then
    [ -f "$tree/lib/$package/libvpc_window.so" ] || fail "no window backend in lib/$package/"
  fi
  for map in "$source"/maps/*.map; do
    cmp -s "$map" "$maps/$(basename "$map")" || fail "$(basename "$map") is not installed as shipped"
  done
  [ -f "$tree/share/doc/$package/design.md" ] || fail "no design.md in share/doc/$package/"
fi

cp "$maps/fire.map" "$maps/bands.map"
mkdir "$work/elsewhere"
cd "$work/elsewhere" || exit 1
printf 'left 320 240\n' >click
printf 'key colours\nleft 320 240\n' >key

# run FOLDER PROGRAM ARGS...: a headless run of one click into FOLDER.
run() {
  local folder=$1 program=$2; shift 2
  mkdir -p "$folder"
  VPC_DISPLAY=headless VPC_MOUSE=${script:-click} VPC_FRAMES="$folder" timeout 120 "$program" "$@" \
    >/dev/null 2>"$work/err"
}
# same A B FRAMES...: the frames of two runs are the same bytes.
same() {
  local a=$1 b=$2 n; shift 2
  for n in "$@"; do
    cmp -s "$a"-$n.png "$b"-$n.png || return 1
  done
}

for program in tileview traceview; do
  built=$built_tileview
  [ $program = traceview ] && built=$built_traceview
  run "$work/built-$program" "$built" -c "$source/maps/fire.map" || fail "$program: the build's run"
  reference=$work/built-$program/$program
  if [ "$mode" = tree ]; then
    run "$work/$program-named" "$tree/bin/$program" -c bands || fail "$program -c bands: status $?"
    same "$reference" "$work/$program-named/$program" 000 001 ||
      fail "$program -c bands did not load the installed map"
    script=key run "$work/$program-key" "$tree/bin/$program" || fail "$program, C key: status $?"
    same "$reference" "$work/$program-key/$program" 001 ||
      fail "$program's C key did not load the installed maps"
    same "$reference" "$work/$program-key/$program" 000 && fail "$program: the palette before the C key is fire's"
  else
    LD_DEBUG=files VPC_DISPLAY=window VPC_MOUSE=click VPC_FRAMES="$work/elsewhere" \
      "$tree/bin/$program" -c fire >/dev/null 2>"$work/err" &
    pid=$!
    written() { [ -s "$work/elsewhere/$program-001.png" ]; }
    wait_for 120 written || fail "$program: no frame in a window"
    kill -TERM "$pid" 2>/dev/null
    wait "$pid"
    status=$?
    pid=""
    [ $status -eq 143 ] || fail "$program: status $status after SIGTERM in a window"
    grep -qE "file=$tree/(bin/[.][.]/)?lib/$package/libvpc_window[.]so " "$work/err" ||
      fail "$program did not load the installed window backend"
    same "$reference" "$work/elsewhere/$program" 000 001 || fail "$program: the window's frames differ"
  fi
done
[ $failures -eq 0 ] && echo "installed under $prefix (DESTDIR), run from another folder: $mode as built"
exit $failures
