#!/bin/bash
# The window backend and SDL2 load only when a window may open: a headless
# run loads neither, and still renders where SDL2's library is hidden (bound
# over by an empty file in a mount namespace of its own), while a window run
# there stops with one line and status 4.
#   no_sdl.sh PROGRAM
set -u
program=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'left 320 240\n' >"$work/tour"
failures=0
fail() { echo "FAIL: $*" >&2; cat "$work/err" >&2; failures=$((failures + 1)); }

# Loaded libraries, as the dynamic loader reports them.
loads() { env -u WAYLAND_DISPLAY "$@" LD_DEBUG=files VPC_MOUSE="$work/tour" VPC_FRAMES=none \
  timeout 30 "$program" >/dev/null 2>"$work/err"; }
loads VPC_DISPLAY=headless DISPLAY=:99
{ [ $? -eq 0 ] && ! grep -q 'libSDL2\|libvpc_window' "$work/err"; } || fail "VPC_DISPLAY=headless loaded SDL2"
loads -u DISPLAY
{ [ $? -eq 0 ] && ! grep -q 'libSDL2\|libvpc_window' "$work/err"; } || fail "no DISPLAY loaded SDL2"

sdl=$(ldconfig -p | awk '/libSDL2-2.0.so.0 /{print $NF; exit}')
[ -n "$sdl" ] || { echo "FAIL: libSDL2-2.0.so.0 not found by ldconfig" >&2; exit 1; }
# Root needs no user namespace; others map themselves to root in one.
userns=-r
[ "$(id -u)" -eq 0 ] && userns=
if ! unshare $userns -m true 2>/dev/null; then
  echo "SKIP: no mount namespace here (unshare $userns -m)"; exit 77
fi
# hidden STATUS PATTERN ENV...: one run with SDL2's library hidden.
hidden() {
  local want=$1 pattern=$2; shift 2
  (cd "$work" && env -u WAYLAND_DISPLAY "$@" VPC_MOUSE="$work/tour" VPC_FRAMES="$work" \
    unshare $userns -m sh -c 'mount --bind /dev/null "$0" && exec timeout 30 "$1"' "$sdl" "$program" \
    >"$work/out" 2>"$work/err")
  local got=$?
  { [ $got -eq "$want" ] && grep -qE "$pattern" "$work/err" && [ "$(grep -vc '^vpc: frame ' "$work/err")" -le 1 ]; } ||
    fail "SDL2 hidden, $*: status $got"
}
hidden 0 '^vpc: frame .*-000[.]png$' VPC_DISPLAY=headless DISPLAY=:99
hidden 0 '^vpc: no display .*; running headless$' -u DISPLAY
hidden 4 '^vpc: cannot load the window backend: .*libSDL2' VPC_DISPLAY=window DISPLAY=:99
hidden 4 '^vpc: cannot load the window backend: .*libSDL2' DISPLAY=:99
[ $failures -eq 0 ] && echo "SDL2 loads only for a window; hidden, headless runs render and windows refuse in one line"
exit $failures
