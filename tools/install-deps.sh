#!/bin/bash
# Installs the Debian packages that building (run) or testing (test) needs and
# that this machine lacks.
set -euo pipefail
# GoogleTest is in both lists: every configure of the project looks for it.
want=(cmake g++ make pkg-config libsdl2-dev libx11-dev libdeflate-dev libpng-dev libgtest-dev libmpfr-dev)
if [ "${1:-run}" = test ]; then
  want+=(python3 time xvfb xauth xdotool imagemagick openbox clang clang-format libclang-rt-14-dev libomp-14-dev)
  # batchview's movies and its one-node Slurm cluster.
  want+=(ffmpeg munge slurmctld slurmd slurm-client)
  # The manual pages' rendering and the Debian package's check.
  want+=(groff-base lintian)
fi
missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
echo "installing: ${missing[*]}" >&2
# apt and dpkg report every package they unpack: kept in a log that is shown
# only when the install fails.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
$sudo apt-get update -qq >"$log" 2>&1 || true
if ! DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >>"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
