#!/bin/bash
# Counts the pixels in which a fresh start differs from a running viewer at
# the same View: for each frame of a headless tour of random clicks, viewof
# turns the clicks so far into a command line, which renders afresh; the two
# frames are compared. Prints one line a tour and the sum.
#   tools/hint-pixels.sh BUILD [TOURS] [CLICKS]
set -eu
build=${1:-build} tours=${2:-4} clicks=${3:-40}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sum=0 frames=0
for program in traceview tileview; do
  for mode in 1 2 3; do
    read -r width height <<<"$(echo "640 480 800 600 1024 768" | cut -d' ' -f$((2 * mode - 1))-$((2 * mode)))"
    for tour in $(seq 1 "$tours"); do
      dir=$work/$program-$mode-$tour
      mkdir -p "$dir/tour"
      awk -v seed=$((mode * 100 + tour)) -v n="$clicks" -v w="$width" -v h="$height" 'BEGIN {
        srand(seed)
        for (k = 0; k < n; k++)
          printf "%s %d %d\n", rand() < 0.75 ? "left" : "right", int(rand() * w), int(rand() * h)
      }' >"$dir/clicks"
      VPC_DISPLAY=headless VPC_MOUSE=$dir/clicks VPC_FRAMES=$dir/tour \
        "$build/programs/$program" -m "$mode" >/dev/null 2>&1
      differ=0
      for k in $(seq 0 "$clicks"); do
        { echo "# $build/programs/$program -m $mode"; head -n "$k" "$dir/clicks"; } >"$dir/recording"
        line=$("$build/programs/viewof" "$dir/recording")
        mkdir -p "$dir/fresh-$k"
        eval "VPC_DISPLAY=headless VPC_MOUSE=/dev/null VPC_FRAMES='$dir/fresh-$k' $line" >/dev/null 2>&1
        n=$(compare -metric AE "$dir/tour/$program-$(printf %03d "$k").png" \
              "$dir/fresh-$k/$program-000.png" null: 2>&1 | cut -d' ' -f1)
        [[ $n =~ ^[0-9]+$ ]] || { echo "hint-pixels: $program -m $mode frame $k: $n" >&2; exit 1; }
        differ=$((differ + n))
      done
      echo "$program -m $mode, tour $tour: $differ pixels differ in $((clicks + 1)) frames"
      sum=$((sum + differ)) frames=$((frames + clicks + 1))
    done
  done
done
echo "in all: $sum pixels differ in $frames frames"
