#!/usr/bin/env bash
# End-to-end checks of the launcher under the X display the test runner
# provides (Xvfb), driven with xdotool: its labels, the toggles, Start, Quit,
# closing, resizing and the fatal path of a missing font.
#   launcher_e2e.sh LAUNCHER_BINARY CASE
# Every step waits for what it needs (a log line, a window, an exit); every
# run is bounded by `timeout`. Exit code 77 means "skipped" (no display).
set -uo pipefail

LAUNCHER="$1"
CASE="$2"
BIN_DIR="$(cd "$(dirname "$LAUNCHER")" && pwd)"
RUN_LIMIT="${VALDRUNE_E2E_RUN_LIMIT:-60}"  # seconds a run of either program may take

fail() {
  echo "--- launcher log:" >&2
  cat "$work/out" >&2 2>/dev/null
  echo "FAIL: $*" >&2
  exit 1
}

work="$(mktemp -d)"
PID=""
GAME_PATH="$BIN_DIR/game"
cleanup() {
  [ -n "$PID" ] && kill -KILL "$PID" 2>/dev/null
  # A game started by the launcher: its command line is its own path alone.
  pkill -KILL -f -x "$GAME_PATH" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_CONFIG_HOME="$work/config"
export VALDRUNE_NO_MESSAGEBOX=1
STORE="$XDG_CONFIG_HOME/Tollwick Studio/Valdrune/settings"

if [ "$CASE" = links_no_gl ]; then
  # The launcher draws in software: no graphics library among its direct needs.
  needed="$(readelf -d "$LAUNCHER" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p')"
  [ -n "$needed" ] || fail "readelf listed no libraries"
  if echo "$needed" | grep -Eq '^lib(GL|EGL|OpenGL|GLX|epoxy)[.-]'; then fail "links $(echo $needed)"; fi
  echo PASS
  exit 0
fi

[ -n "${DISPLAY:-}" ] || { echo "no X display: skipped"; exit 77; }
command -v xdotool >/dev/null || fail "xdotool is missing (scripts/setup.sh installs it)"
command -v xprop >/dev/null || fail "xprop is missing (scripts/setup.sh installs it)"

store_flags() {
  mkdir -p "$(dirname "$STORE")"
  printf 'flags=dword:%08x\n' "$1" >"$STORE"
}
stored_flags() { sed -n 's/^flags=dword:\([0-9a-f]*\)$/\1/p' "$STORE" 2>/dev/null; }

# Waits until the log holds at least N lines matching the pattern (default 1).
wait_log() {
  local pattern="$1" count="${2:-1}"
  for _ in $(seq $((RUN_LIMIT * 10))); do
    [ "$(grep -c -- "$pattern" "$work/out")" -ge "$count" ] && return 0
    kill -0 "$PID" 2>/dev/null || { grep -q -- "$pattern" "$work/out" && return 0; fail "ended while waiting for '$pattern'"; }
    sleep 0.1
  done
  fail "no '$pattern' in the log"
}

# Starts the launcher; sets PID and WINDOW once its first paint is logged.
start_launcher() {
  timeout -s KILL "$RUN_LIMIT" "$LAUNCHER" >"$work/out" 2>"$work/err" &
  PID=$!
  wait_log "resized screen buffer to"
  WINDOW=""
  for _ in $(seq $((RUN_LIMIT * 10))); do
    local pid
    pid="$(pgrep -P "$PID" | head -1)"
    [ -n "$pid" ] && WINDOW="$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1)"
    [ -n "$WINDOW" ] && return 0
    sleep 0.1
  done
  fail "no launcher window"
}

# Waits for the launcher to end; sets rc.
wait_exit() {
  wait "$PID"
  rc=$?
  PID=""
}

# Alt+F4 closes the window as the system would.
close_window() {
  xdotool windowfocus --sync "$WINDOW" 2>/dev/null || true
  xdotool key --clearmodifiers alt+F4
}

labels_count() { grep -c '^labels:' "$work/out"; }

# Clicks at client pixel (x, y) and waits for the labels line the click must
# produce (the number of labels lines grows by one).
click() { xdotool mousemove --window "$WINDOW" "$1" "$2" click 1; }
toggle() {
  local before
  before="$(labels_count)"
  click "$1" "$2"
  wait_log '^labels:' $((before + 1))
}

# Centres of the buttons in the 640 x 480 window (scale 1, 16-pixel units).
FULLSCREEN_XY=(320 169)
ANTI_ALIASING_XY=(320 225)
VSYNC_XY=(320 289)
START_XY=(535 407)
QUIT_XY=(105 407)

case "$CASE" in
  first_start)
    start_launcher
    grep -q '^labels: In window, Anti-aliasing: off, VSync: on$' "$work/out" || fail "first-start labels"
    for line in "app path: '$BIN_DIR/'" "wr: " "total start-up time: "; do
      grep -q -- "$line" "$work/out" || fail "no '$line' log line"
    done
    grep -q "resized screen buffer to 640x480" "$work/out" || fail "client area is not 640x480"
    [ "$(xdotool getwindowname "$WINDOW")" = "Valdrune Launcher" ] || fail "window title '$(xdotool getwindowname "$WINDOW")'"
    # The icon may reach the window system just after the window shows.
    icon=""
    for _ in $(seq $((RUN_LIMIT * 10))); do
      xprop -id "$WINDOW" _NET_WM_ICON 2>/dev/null | grep -q "Icon (64 x 64)" && { icon=1; break; }
      sleep 0.1
    done
    [ -n "$icon" ] || fail "the window has no icon"
    close_window
    wait_exit
    [ "$rc" = 0 ] || fail "exit code $rc after closing"
    grep -q "closed all systems" "$work/out" || fail "no shutdown log"
    ;;

  toggle_twice_quit)
    store_flags 6  # anti-aliasing and vsync on
    start_launcher
    grep -q '^labels: In window, Anti-aliasing: on, VSync: on$' "$work/out" || fail "stored labels"
    toggle "${ANTI_ALIASING_XY[@]}"
    grep -q 'Anti-aliasing: off' "$work/out" || fail "first toggle"
    toggle "${ANTI_ALIASING_XY[@]}"
    click "${QUIT_XY[@]}"
    wait_exit
    [ "$rc" = 0 ] || fail "Quit: exit code $rc"
    [ "$(stored_flags)" = 00000006 ] || fail "Quit wrote flags '$(stored_flags)', expected 00000006"
    ;;

  start_game)
    [ -x "$GAME_PATH" ] || { echo "no game beside the launcher: skipped"; exit 77; }
    start_launcher
    toggle "${FULLSCREEN_XY[@]}"
    grep -q '^labels: Fullscreen, Anti-aliasing: off, VSync: on$' "$work/out" || fail "fullscreen toggle"
    click "${START_XY[@]}"
    wait_exit
    [ "$rc" = 0 ] || fail "Start: exit code $rc"
    [ "$(stored_flags)" = 00000005 ] || fail "Start wrote flags '$(stored_flags)', expected 00000005"
    # The game writes to the same log; it reads the settings first thing.
    for _ in $(seq $((RUN_LIMIT * 10))); do
      grep -q '^settings: fullscreen, anti-aliasing off, vsync on$' "$work/out" && break
      sleep 0.1
    done
    grep -q '^settings: fullscreen, anti-aliasing off, vsync on$' "$work/out" || fail "the game did not start with the settings"
    pgrep -f -x "$GAME_PATH" >/dev/null || fail "the game is not running"
    pkill -TERM -f -x "$GAME_PATH"
    ;;

  close_writes_nothing)
    start_launcher
    toggle "${VSYNC_XY[@]}"
    # The session asking the program to end closes the window the same way.
    kill -TERM "$(pgrep -P "$PID" | head -1)"
    wait_exit
    [ "$rc" = 0 ] || fail "exit code $rc after closing"
    [ ! -e "$STORE" ] || fail "closing the window wrote the settings"
    ;;

  resize)
    start_launcher
    xdotool windowsize "$WINDOW" 1280 960
    wait_log "resized screen buffer to 1280x960"
    [ "$(grep -c 'resized screen buffer to 1280x960' "$work/out")" = 1 ] || fail "one size logged more than once"
    # At scale 2 the anti-aliasing toggle spans x 238..1042, y 400..500; at
    # scale 1 (centred in the larger window) it would start at x 439.
    toggle 300 420
    grep -q 'Anti-aliasing: on' "$work/out" || fail "the toggle did not move with the scale"
    close_window
    wait_exit
    [ "$rc" = 0 ] || fail "exit code $rc after closing"
    ;;

  release_outside)
    start_launcher
    xdotool mousemove --window "$WINDOW" "${ANTI_ALIASING_XY[@]}" mousedown 1 \
      mousemove --window "$WINDOW" 320 40 mouseup 1
    # Quit is processed after the release: had the release clicked, the
    # labels and the stored value would show it.
    click "${QUIT_XY[@]}"
    wait_exit
    [ "$rc" = 0 ] || fail "Quit: exit code $rc"
    [ "$(labels_count)" = 1 ] || fail "a release outside the button changed a setting"
    [ "$(stored_flags)" = 00000004 ] || fail "flags '$(stored_flags)', expected 00000004"
    ;;

  missing_font)
    mkdir "$work/bin"
    cp "$LAUNCHER" "$work/bin/launcher"
    timeout -s KILL "$RUN_LIMIT" "$work/bin/launcher" >"$work/out" 2>"$work/err"
    rc=$?
    [ "$rc" = 100 ] || fail "exit code $rc, expected 100"
    grep -q "can't load font from font.tga" "$work/err" || fail "no font message: $(cat "$work/err")"
    grep -q "closed all systems" "$work/out" || fail "the shutdown did not run"
    ;;

  *)
    fail "unknown case $CASE"
    ;;
esac
echo PASS
