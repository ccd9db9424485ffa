#!/bin/bash
# The Debian package as make deb builds it: every file where it belongs and
# nothing else, owned by root; the dependencies it declares cover every
# library its programs load (SDL2 only recommended, for the window backend);
# the unpacked programs run, also in a root that holds nothing but the
# package and its dependencies; and lintian finds no error where installed.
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

# A clean machine: a root that holds the package and its dependencies alone
# (with theirs, as apt would install them); the programs run there headless,
# their maps found by name.
userns=-r
[ "$(id -u)" -eq 0 ] && userns=
if command -v apt-cache >/dev/null && unshare $userns -m -p -f true 2>/dev/null; then
  clean=$work/clean
  mkdir -p "$clean"/usr/lib "$clean"/usr/lib64 "$clean"/usr/bin "$clean"/dev "$clean"/proc "$clean"/tmp
  for link in lib lib64 bin; do ln -s usr/$link "$clean/$link"; done
  names=$(printf '%s\n' "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//')
  # shellcheck disable=SC2086
  packages=$(apt-cache depends --recurse --important --no-recommends --no-suggests $names 2>/dev/null |
    grep -v '^ ' | grep -v '<' | sed 's/:.*//' | sort -u)
  for p in $packages; do dpkg -L "$p" 2>/dev/null; done | sort -u |
    while read -r f; do [ -f "$f" ] || [ -L "$f" ] && printf '%s\n' "$f"; done >"$work/files"
  tar -cf - -T "$work/files" 2>/dev/null | tar -xf - -C "$clean" 2>/dev/null
  dpkg-deb -x "$deb" "$clean"
  printf 'left 320 240\n' >"$clean/tmp/click"
  for program in tileview traceview; do
    VPC_DISPLAY=headless VPC_MOUSE=/tmp/click VPC_FRAMES=/tmp timeout 120 unshare $userns -m -p -f sh -c \
      'mount --bind /dev "$0/dev" && mount -t proc proc "$0/proc" && exec chroot "$0" /usr/bin/"$1" -c fire' \
      "$clean" $program >/dev/null 2>"$work/err" || { fail "$program on a clean machine: status $?"; cat "$work/err" >&2; }
    [ -s "$clean/tmp/$program-001.png" ] || fail "$program on a clean machine wrote no frames"
  done
else
  echo "no mount namespace or apt-cache here: the clean machine's run left out"
fi

if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" >"$work/lintian" 2>&1 || { fail "lintian:"; cat "$work/lintian" >&2; }
  cat "$work/lintian"
else
  echo "lintian is not installed: its check left out"
fi
[ $failures -eq 0 ] && echo "$(basename "$deb"): $(wc -l <"$work/want") files where they belong, its dependencies whole"
exit $failures
