# What the headless tours share. Source it where "$@" is "[--] PROGRAM
# ARGS...": it takes the program off (ARGS stay in "$@") and sets `program`,
# `name` and a `work` folder removed at the end.
[ "$1" = "--" ] && shift
program=$1
shift
name=$(basename "$program")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# fail WHAT: says what failed with the end of the last run's standard error
# ($work/stderr), and ends the test.
fail() {
  echo "FAIL: $name: $*" >&2
  [ -s "$work/stderr" ] && tail -n 20 "$work/stderr" >&2
  exit 1
}
# frame DIR K: the path of frame K that a run wrote into DIR.
frame() { printf '%s/%s-%03d.png' "$1" "$name" "$2"; }
# frames_in DIR: how many frames a run wrote into DIR.
frames_in() { ls "$1" | grep -c "^$name-[0-9]*\.png$"; }
# pixels A B: how many pixels two frames differ in.
pixels() {
  local n
  n=$(compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1)
  [[ $n =~ ^[0-9]+$ ]] || fail "compare $1 $2: $n"
  echo "$n"
}
# run_line LINE DIR: a printed command line run headless from $work, its
# first frame into DIR (made afresh).
run_line() {
  rm -rf "$2" && mkdir -p "$2"
  (cd "$work" && eval "VPC_DISPLAY=headless VPC_MOUSE=/dev/null VPC_FRAMES='$2' $1") \
    >/dev/null 2>"$work/stderr" || fail "the printed line ended with status $?: $1"
}
# replays_to FRAMES ARGS...: $work/recording replayed headless gives every
# frame in FRAMES again, byte for byte, and no other.
replays_to() {
  local frames=$1 f
  shift
  rm -rf "$work/replay" && mkdir -p "$work/replay"
  VPC_DISPLAY=headless VPC_MOUSE=$work/recording VPC_FRAMES=$work/replay "$program" "$@" \
    >/dev/null 2>"$work/stderr" || fail "the replay ended with status $?"
  [ "$(frames_in "$work/replay")" = "$(frames_in "$frames")" ] ||
    fail "the replay gave $(frames_in "$work/replay") frames, not $(frames_in "$frames")"
  for f in "$frames"/*.png; do
    cmp -s "$f" "$work/replay/${f##*/}" || fail "replayed ${f##*/} differs"
  done
}
