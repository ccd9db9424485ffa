#!/bin/bash
# Runs every libFuzzer target of a fuzz build for SECONDS each, growing a
# corpus kept in the build folder from the seeds in the source tree. Any crash,
# hang or sanitizer report fails the run; its input is left in
# BUILD/tests/fuzz/artifacts to become a fixture in regressions/.
#   run.sh BUILD SECONDS
set -u
build=$1 seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
bin=$build/tests/fuzz
mkdir -p "$bin/artifacts"
failed=0
ran=0
for fuzzer in "$bin"/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  name=${fuzzer##*/fuzz_}
  corpus=$bin/corpus-$name
  mkdir -p "$corpus"
  log=$bin/fuzz-$name.log
  seeds=()
  for d in "$here/corpus/$name" "$here/regressions/$name"; do
    [ -d "$d" ] && seeds+=("$d")
  done
  "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -close_fd_mask=3 -print_final_stats=1 \
    -artifact_prefix="$bin/artifacts/$name-" \
    "$corpus" "${seeds[@]}" >"$log" 2>&1
  status=$?
  ran=$((ran + 1))
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$')
  cov=$(grep -oE 'DONE[[:space:]]+cov: [0-9]+' "$log" | grep -oE '[0-9]+$')
  files=$(ls "$corpus" | wc -l)
  if [ $status -ne 0 ]; then
    failed=1
    echo "fuzz $name: FAILED (status $status) after ${runs:-?} runs; see $log" >&2
    grep -E "ERROR|SUMMARY|Test unit written|runtime error" "$log" | head -20 >&2
  else
    echo "fuzz $name: ${seconds}s, ${runs:-?} runs (${rate:-?}/s), coverage ${cov:-?}, corpus $files inputs, no crash"
  fi
done
[ $ran -gt 0 ] || { echo "no fuzz targets in $bin" >&2; exit 1; }
exit $failed
