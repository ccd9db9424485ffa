#!/bin/bash
# Checks that every C and C++ source the repository tracks is laid out as
# .clang-format says; lists the files that are not and ends with status 1.
#   check-format.sh [FILE...]   (default: every tracked source)
set -u
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null ||
  { echo "clang-format is missing (make test-deps installs it)" >&2; exit 2; }
if [ $# -eq 0 ]; then
  mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
else
  files=("$@")
fi
bad=0
for f in "${files[@]}"; do
  if ! clang-format --style=file --dry-run --Werror "$f" >/dev/null 2>&1; then
    changed=$(clang-format --style=file "$f" | diff "$f" - | grep -c '^[<>]')
    echo "$f: $changed lines differ" >&2
    bad=1
  fi
done
[ $bad -eq 0 ] && echo "format: ${#files[@]} files as .clang-format lays them out"
exit $bad
