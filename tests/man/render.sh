#!/bin/sh
# render.sh GROFF PAGE: the page renders as man renders it, with every
# warning on, and groff says nothing; its NAME and SYNOPSIS are there.
set -eu
groff=$1 page=$2
warnings=$(LC_ALL=C.UTF-8 "$groff" -ww -b -man -Tutf8 -z "$page" 2>&1)
if [ -n "$warnings" ]; then
  printf '%s: groff warns:\n%s\n' "$page" "$warnings"
  exit 1
fi
text=$(LC_ALL=C.UTF-8 "$groff" -man -Tascii -P-c "$page" 2>/dev/null | sed 's/.\x08//g')
for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" "SEE ALSO"; do
  printf '%s\n' "$text" | grep -q "^$section" || { echo "$page: no $section section"; exit 1; }
done
# An unknown macro or a stray escape shows up as text in the rendering.
if printf '%s\n' "$text" | grep -nE '\\[-(f]|^[[:space:]]*[.][a-zA-Z]{1,3}( |$)' ; then
  echo "$page: an escape or a request shows as text"
  exit 1
fi
echo "$page renders cleanly"
