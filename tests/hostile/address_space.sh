#!/bin/bash
# Address-space limits from 80 to 200 MB in steps of 10, on one processor and
# on fifteen, a window on doubles and a deep one, frames written and the
# session recorded: whichever allocation fails first (a worker's arena, the
# frame writer's buffers, the count buffer, the reference orbit, MPFR's
# numbers), every run ends with status 0 or 4, a 4 said in one line beside
# the notices a run gives anyway (a refused window among them), and the
# recording closed.
#   address_space.sh PROGRAM
set -u
program=$(realpath "$1")
name=$(basename "$program")
# The sanitizers reserve far more address space than any limit here.
grep -q AddressSanitizer "$program" && { echo "$name: not under a sanitizer"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'left 320 240\nleft 100 100\n' >"$work/clicks"
end_line="# end of the recording"
failures=0 runs=0 ended=0 refused=0
fail() {
  echo "FAIL: $name $1" >&2
  sed 's/^/    /' "$work/err" >&2
  failures=$((failures + 1))
}

for view in doubles deep; do
  args=()
  [ $view = deep ] && args=(-i 3000 -- -0.75 -0.7499999999999999965 0.1 0.10000000000000000026)
  for cpus in 1 15; do
    for mb in $(seq 80 10 200); do
      what="$view, VPC_CPUS=$cpus, --as=${mb}MB"
      rm -rf "$work/frames" "$work/record"
      mkdir "$work/frames"
      env -u DISPLAY VPC_DISPLAY=headless VPC_FRAMES="$work/frames" VPC_MOUSE="$work/clicks" \
        VPC_CPUS=$cpus VPC_RECORD="$work/record" prlimit --as=$((mb * 1000000)) \
        timeout 120 "$program" "${args[@]}" >/dev/null 2>"$work/err"
      status=$?
      runs=$((runs + 1))
      # Besides the notices, a window or zoom whose reference orbit would
      # not fit is refused in one line, and the run goes on.
      said=$(grep -v -e '^vpc: frame ' -e '^vpc: [0-9]* of [0-9]* processors could start' \
        -e ': the reference orbit would need [0-9]* MiB more, and this process may take [0-9]* MiB' "$work/err")
      case $status in
      0)
        ended=$((ended + 1))
        [ -z "$said" ] || fail "$what: status 0, yet it said: $said"
        ;;
      4)
        refused=$((refused + 1))
        [ "$(printf '%s\n' "$said" | wc -l)" = 1 ] && [[ $said == *"ut of memory"* ]] ||
          fail "$what: status 4 without one line of what ran out"
        ;;
      *) fail "$what: status $status" ;;
      esac
      [ "$(tail -n 1 "$work/record" 2>/dev/null)" = "$end_line" ] ||
        fail "$what: the recording has no closing line"
    done
  done
done
echo "$name: $runs runs, $ended with status 0, $refused out of memory in one line"
exit $((failures > 0))
