#!/bin/bash
# The deep views within the 80-bit range, this tree's build beside the commit
# before the zoom past 2^-16000 (4de97e4, after the deep lanes), each run of
# bench_eighty taken in turns, ROUNDS times, in one session: the machine is
# shared, so the figure is the best of each beside the other's best.
#   bench/deep/against.sh BUILD [ROUNDS] [BASE_COMMIT]
# The base is checked out and built once, in BUILD/against (a worktree).
set -eu
build=$(realpath "$1") rounds=${2:-5} base=${3:-4de97e4}
root=$(cd "$(dirname "$0")/../.." && pwd)
cmake --build "$build" --target bench_eighty >/dev/null
tree="$build/against"
if [ ! -d "$tree" ]; then
  git -C "$root" worktree add --detach "$tree" "$base" >/dev/null
  cat >>"$tree/bench/deep/CMakeLists.txt" <<'END'
add_executable(bench_eighty EXCLUDE_FROM_ALL bench_eighty.cpp)
target_include_directories(bench_eighty PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(bench_eighty PRIVATE tile trace shell vpc)
END
fi
# The same source of the bench, which uses nothing newer than the base.
cp "$root/bench/deep/bench_eighty.cpp" "$tree/bench/deep/"
cmake -S "$tree" -B "$tree/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$tree/build" -j "${JOBS:-6}" --target bench_eighty >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for r in $(seq "$rounds"); do
  "$tree/build/bench/deep/bench_eighty" >>"$out/base"
  "$build/bench/deep/bench_eighty" >>"$out/now"
done
echo "views within the 80-bit range, best of $rounds runs each in turns, on $(nproc) processors"
echo "(load $(cut -d' ' -f1-3 /proc/loadavg)); this tree against $base:"
awk -F'|' '
  FNR == 1 { file++ }
  { key = $1 "|" $2; if (!(key in seen)) { seen[key] = 1; order[++n] = key }
    for (k = 3; k <= 6; k++) { v = $k + 0; i = key SUBSEP file SUBSEP k
      if (!(i in best) || v < best[i]) best[i] = v } }
  END { for (j = 1; j <= n; j++) { split(order[j], p, "|")
      printf "  %-40s %-9s reference, series, steps %7.1f ms (%.2f times; the orbit %.1f ms, %.2f times), render %7.1f ms on all (%.2f times), %8.1f ms on one (%.2f times)\n",
        p[1], p[2], best[order[j], 2, 3], best[order[j], 2, 3] / best[order[j], 1, 3],
        best[order[j], 2, 6], best[order[j], 2, 6] / best[order[j], 1, 6],
        best[order[j], 2, 4], best[order[j], 2, 4] / best[order[j], 1, 4],
        best[order[j], 2, 5], best[order[j], 2, 5] / best[order[j], 1, 5] } }
' "$out/base" "$out/now"
