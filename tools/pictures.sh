#!/bin/bash
# Renders the README's pictures headless into docs/: both default views, a
# zoom sequence and the gallery, both default views through every shipped
# colour map (PICTURE_MAPS="fire ice" for fewer). The same bytes every time:
# no -v read-out, whose time changes from run to run, and no date chunks.
#   tools/pictures.sh BUILD
set -eu
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
docs=$root/docs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# render NAME SCRIPT PROGRAM ARGS...: every frame of one run into $work/NAME.
render() {
  local name=$1 script=$2 program=$3; shift 3
  mkdir -p "$work/$name"
  VPC_DISPLAY=headless VPC_MOUSE=$script VPC_FRAMES=$work/$name \
    "$build/programs/$program" "$@" >/dev/null 2>"$work/$name.err" ||
    { echo "pictures: $name failed" >&2; cat "$work/$name.err" >&2; exit 1; }
}
: >"$work/none.script"
render tileview "$work/none.script" tileview
render traceview "$work/none.script" traceview
cp "$work/tileview/tileview-000.png" "$docs/tileview.png"
cp "$work/traceview/traceview-000.png" "$docs/traceview.png"

# Into the valley between the main cardioid and the bulb at -1, towards
# -0.743643887 + 0.131825904i, by two each click (each click is the pixel
# nearest that point in the picture before it).
printf 'left %s\n' "281 219" "320 240" "320 240" "320 239" "320 241" "321 239" >"$work/zoom.script"
render zoom "$work/zoom.script" traceview -i 600
for n in 0 1 2 3 4 5 6; do
  cp "$work/zoom/traceview-00$n.png" "$docs/zoom-$n.png"
done

# keep FRAME NAME: into docs/, packed to the colours it uses when ImageMagick
# is there (the same pixels, a third smaller), without the time it was made.
keep() {
  if command -v convert >/dev/null; then
    convert "$1" -define png:compression-level=9 -define png:exclude-chunks=date,time "PNG8:$docs/$2"
  else
    cp "$1" "$docs/$2"
  fi
}

# The pointer is left on the picture, though frames are taken before it is
# drawn: the maps keep it visible by their contrast rule (maps/make-maps.py).
printf 'move 300 200\n' >"$work/pointer.script"
maps=${PICTURE_MAPS:-$(cd "$root/maps" && ls *.map | sed 's/\.map$//')}
for map in $maps; do
  file=$root/maps/$map.map
  [ -f "$file" ] || { echo "pictures: no map $file" >&2; exit 1; }
  render "tile-$map" "$work/pointer.script" tileview -c "$file"
  render "trace-$map" "$work/pointer.script" traceview -c "$file"
  keep "$work/tile-$map/tileview-000.png" "tileview-$map.png"
  keep "$work/trace-$map/traceview-000.png" "traceview-$map.png"
done
ls -l "$docs"/*.png
