#!/usr/bin/env bash
# The game's render device under the X display the test runner provides:
# creation at the client size, free memory in the log, the resize lines of
# Alt+Enter both ways, and the close at shutdown.
#   game_device.sh GAME_BINARY CASE
# Exit code 77 means "skipped" (no display).
set -uo pipefail

GAME="$1"
CASE="$2"
RUN_LIMIT=30

fail() { echo "FAIL: $*" >&2; exit 1; }

work="$(mktemp -d)"
cleanup() {
  if [ -n "${GAME_PID:-}" ] && kill -0 "$GAME_PID" 2>/dev/null; then kill -KILL "$GAME_PID" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config"
export VALDRUNE_NO_MESSAGEBOX=1
export VALDRUNE_TEST_TRACE=1  # the loop reports each of its seconds (game/testTrace.h)

[ -n "${DISPLAY:-}" ] || { echo "no X display: skipped"; exit 77; }
command -v xdotool >/dev/null || fail "xdotool is missing"

start_game() {
  timeout -s KILL "$RUN_LIMIT" "$GAME" "$@" >"$work/out" 2>"$work/err" &
  GAME_PID=$!
  WINDOW=""
  for _ in $(seq 100); do
    local pid
    pid="$(pgrep -P "$GAME_PID" | head -1)"
    if [ -n "$pid" ]; then
      WINDOW="$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1)"
      [ -n "$WINDOW" ] && break
    fi
    kill -0 "$GAME_PID" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$WINDOW" ] || { cat "$work/out" "$work/err" >&2; fail "no window appeared"; }
}

# Waits up to 10 s for a log line.
wait_log() {
  for _ in $(seq 100); do
    grep -qxF -- "$1" "$work/out" && return 0
    sleep 0.1
  done
  cat "$work/out" "$work/err" >&2
  fail "missing log line: $1"
}

wait_log_re() {
  for _ in $(seq 100); do
    grep -qE -- "$1" "$work/out" && return 0
    sleep 0.1
  done
  cat "$work/out" "$work/err" >&2
  fail "no log line matching $1"
}

close_game() {
  xdotool windowfocus --sync "$WINDOW" 2>/dev/null || true
  xdotool key --clearmodifiers alt+F4
  wait "$GAME_PID"
  rc=$?
  GAME_PID=""
  [ "$rc" = 0 ] || { cat "$work/out" "$work/err" >&2; fail "exit code $rc"; }
  grep -qxF "close d3d" "$work/out" || fail "no close d3d"
  # The device closes after the game world and before the end of shutdown.
  order="$(grep -nxE 'closing...|close d3d|closed all systems' "$work/out" | cut -d: -f2 | tr '\n' '|')"
  [ "$order" = "closing...|close d3d|closed all systems|" ] || fail "shutdown order: $order"
}

case "$CASE" in
  start)
    start_game -360
    wait_log "init d3d ok (640x360)"
    wait_log_re '^free video memory: [1-9][0-9]* MB$'
    wait_log_re '^trace: camera '  # the main loop ran a second
    kill -0 "$GAME_PID" 2>/dev/null || fail "the game stopped on its own"
    close_game
    ;;
  alt_enter)
    start_game -360
    wait_log "init d3d ok (640x360)"
    screen="$(xdotool getdisplaygeometry | tr ' ' 'x')"
    xdotool windowfocus --sync "$WINDOW" 2>/dev/null || true
    xdotool key --clearmodifiers alt+Return
    wait_log "=== resizing d3d to 640x360 fullscreen"
    wait_log "resized d3d to $screen fullscreen"
    xdotool key --clearmodifiers alt+Return
    wait_log "=== resizing d3d to 640x360 windowed"
    wait_log "resized d3d to 640x360 windowed"
    close_game
    ;;
  *)
    fail "unknown case $CASE"
    ;;
esac
echo "ok: $CASE"
