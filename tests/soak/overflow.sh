#!/bin/bash
# Zooms out until the window's bounds overflow to infinity (about 1030
# doublings from the default views), then in again: every render must still
# end, with status 0 at the end of the script.
#   overflow.sh PROGRAM ARGS...
set -u
here=$(cd "$(dirname "$0")" && pwd)
script=$(mktemp)
trap 'rm -f "$script"' EXIT
{
  for _ in $(seq 1040); do echo "right 320 240"; done
  for _ in $(seq 20); do echo "left 100 100"; done
} >"$script"
"$here/../e2e/run_headless.sh" -f none -t "${SOAK_TIMEOUT:-900}" "$script" -- "$@"
