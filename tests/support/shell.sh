# Helpers the shell tests share; source it after setting `pid` (and `name`
# for find_window).

# mode_size MODE: sets w and h to the screen of VBE mode 1, 2 or 3.
mode_size() {
  case $1 in
    1) w=640 h=480 ;;
    2) w=800 h=600 ;;
    3) w=1024 h=768 ;;
    *) echo "bad mode $1" >&2; exit 2 ;;
  esac
}
# Polls every 20 ms, up to $1 seconds, while the program lives.
wait_for() {
  local n=$(($1 * 50)); shift
  while [ $n -gt 0 ]; do
    "$@" && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.02
    n=$((n - 1))
  done
  return 1
}
find_window() { win=$(xdotool search --name "^$name " 2>/dev/null | head -1); [ -n "$win" ]; }
