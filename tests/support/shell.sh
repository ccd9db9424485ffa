# Helpers the shell tests share; source it after setting `pid` (and `name`
# for find_window).

# The status that CTest reads as a skip (SKIP_RETURN_CODE in tests/CMakeLists.txt).
skip_status=77
# need_tools TOOL...: skips the test, saying so, when a tool is missing.
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null ||
      { echo "SKIP: $tool is missing (make test installs it)"; exit $skip_status; }
  done
}
# need_display: skips the test, saying so, without an X display.
need_display() {
  [ -n "${DISPLAY:-}" ] || { echo "SKIP: no X display"; exit $skip_status; }
}

# mode_size MODE: sets w and h to the screen of VBE mode 1, 2 or 3.
mode_size() {
  case $1 in
    1) w=640 h=480 ;;
    2) w=800 h=600 ;;
    3) w=1024 h=768 ;;
    *) echo "bad mode $1" >&2; exit 2 ;;
  esac
}
# Polls every 20 ms, up to $1 seconds, while the program lives (if $pid is set).
wait_for() {
  local n=$(($1 * 50)); shift
  while [ $n -gt 0 ]; do
    "$@" && return 0
    if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then return 1; fi
    sleep 0.02
    n=$((n - 1))
  done
  return 1
}
find_window() { win=$(xdotool search --name "^$name " 2>/dev/null | head -1); [ -n "$win" ]; }
