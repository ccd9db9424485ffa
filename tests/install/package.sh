#!/bin/bash
# The Debian package as make deb builds it: every file where it belongs and
# nothing else, owned by root; the dependencies it declares cover every
# library its programs load (SDL2 only recommended, for the window backend);
# the unpacked programs run; and lintian finds no error where it is installed.
#   package.sh BUILD SOURCE CPACK
set -u
build=$1 source=$2 cpack=$3
pid=""
. "$source/tests/support/shell.sh"
need_tools dpkg-deb dpkg readelf

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; echo "FAIL: cpack" >&2; exit 1; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: cpack made ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}

package=mandelbrot-viewers
{
  for p in batchview tileview traceview viewof; do
    echo "./usr/bin/$p"
    echo "./usr/share/man/man1/$p.1.gz"
  done
  echo "./usr/lib/$package/libvpc_window.so"
  for f in README.md benchmarks.md changelog.gz copyright design.md testing.md; do
    echo "./usr/share/doc/$package/$f"
  done
  for map in "$source"/maps/*.map; do echo "./usr/share/$package/maps/$(basename "$map")"; done
} | sort >"$work/want"
dpkg-deb -c "$deb" >"$work/listing"
awk '/^-/ {print $6}' "$work/listing" | sort >"$work/got"
diff "$work/want" "$work/got" >"$work/diff" || { fail "the package's files are not where they belong:"; cat "$work/diff" >&2; }
awk '$2 != "root/root"' "$work/listing" | grep . && fail "files not owned by root"
awk '/^-/ && $6 ~ /^[.]\/usr\/bin\// && $1 != "-rwxr-xr-x"' "$work/listing" | grep . && fail "programs not 0755"

# Every library that a program or the window backend needs comes from a
# package that the package depends on (or, for the window, recommends).
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
dpkg-deb -x "$deb" "$work/x"
declared() { printf '%s\n' "$1" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qx "$2"; }
for elf in "$work"/x/usr/bin/* "$work/x/usr/lib/$package/libvpc_window.so"; do
  for needed in $(readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(ldd "$elf" | awk -v n="$needed" '$1 == n {print $3}')
    owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(realpath "$path")" 2>/dev/null)
    owner=${owner%%:*}
    [ -n "$owner" ] || { fail "$(basename "$elf") needs $needed, which no package here holds"; continue; }
    if declared "$depends" "$owner"; then
      [[ $needed = libSDL2* ]] && fail "SDL2 is a dependency, not a recommendation"
    elif ! { [[ $elf = *libvpc_window.so ]] && declared "$recommends" "$owner"; }; then
      fail "$(basename "$elf") needs $needed from $owner, which the package does not declare"
    fi
  done
done
declared "$recommends" libsdl2-2.0-0 || fail "SDL2 is not recommended: $recommends"

# The unpacked programs run headless from their own tree, maps included.
mkdir "$work/run"
(cd "$work/run" && printf 'left 320 240\n' >click &&
  VPC_DISPLAY=headless VPC_MOUSE=click timeout 120 "$work/x/usr/bin/traceview" -c fire >/dev/null 2>"$work/err") ||
  { fail "the unpacked traceview -c fire: status $?"; cat "$work/err" >&2; }
[ -s "$work/run/traceview-001.png" ] || fail "the unpacked traceview wrote no frames"

if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" >"$work/lintian" 2>&1 || { fail "lintian:"; cat "$work/lintian" >&2; }
  cat "$work/lintian"
else
  echo "lintian is not installed: its check left out"
fi
[ $failures -eq 0 ] && echo "$(basename "$deb"): $(wc -l <"$work/want") files where they belong, its dependencies whole"
exit $failures
