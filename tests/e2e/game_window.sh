#!/usr/bin/env bash
# End-to-end checks of the game program's window, start-up log, settings and
# exit codes, under the X display the test runner provides (Xvfb).
#   game_window.sh GAME_BINARY CASE
# Every run of the game is bounded by `timeout`, so no case can hang.
# Exit code 77 means "skipped" (no display).
set -uo pipefail

GAME="$1"
CASE="$2"
RUN_LIMIT="${VALDRUNE_E2E_RUN_LIMIT:-30}"  # seconds any single run of the game may take

fail() { echo "FAIL: $*" >&2; exit 1; }

work="$(mktemp -d)"
cleanup() {
  # GAME_PID is the timeout wrapper: end the game under it, then the wrapper.
  if [ -n "${GAME_PID:-}" ] && kill -0 "$GAME_PID" 2>/dev/null; then
    pkill -KILL -P "$GAME_PID" 2>/dev/null
    kill -KILL "$GAME_PID" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_CONFIG_HOME="$work/config"
export VALDRUNE_NO_MESSAGEBOX=1
export VALDRUNE_TEST_TRACE=1  # the loop reports each of its seconds (game/testTrace.h)
unset VALDRUNE_TEST_FATAL

need_display() {
  [ -n "${DISPLAY:-}" ] || { echo "no X display: skipped"; exit 77; }
  command -v xdotool >/dev/null || fail "xdotool is missing (scripts/setup.sh installs it)"
}

store_flags() {
  mkdir -p "$XDG_CONFIG_HOME/Tollwick Studio/Valdrune"
  printf 'flags=dword:%08x\n' "$1" > "$XDG_CONFIG_HOME/Tollwick Studio/Valdrune/settings"
}

# Starts the game in the background; sets GAME_PID and WINDOW.
start_game() {
  timeout -s KILL "$RUN_LIMIT" "$GAME" "$@" >"$work/out" 2>"$work/err" &
  GAME_PID=$!
  WINDOW=""
  for _ in $(seq $((RUN_LIMIT * 10))); do
    # timeout runs the game as its child: search by the game's own pid.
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
  sleep 0.3  # let the window settle (mapping, fullscreen)
}

geometry() {
  xdotool getwindowgeometry "$WINDOW" | sed -n 's/.*Geometry: \([0-9]*x[0-9]*\).*/\1/p'
}

screen_size() { xdotool getdisplaygeometry | tr ' ' 'x'; }

# Waits up to 5 s for the window to reach the size; fails with the reason.
expect_geometry() {
  local want="$1" why="$2" got=""
  for _ in $(seq 50); do
    got="$(geometry)"
    [ "$got" = "$want" ] && return 0
    sleep 0.1
  done
  fail "$why: window $got, expected $want"
}

# Waits for the game to end; sets rc to its exit code.
wait_exit() {
  wait "$GAME_PID"
  rc=$?
  GAME_PID=""
}

# Checks that the game still runs after its main loop has reported N more
# seconds (counted by the game, so a busy machine only makes it slower).
expect_running() {
  local until=$(( $(grep -c '^trace: camera ' "$work/out") + $1 ))
  for _ in $(seq $((RUN_LIMIT * 20))); do
    [ "$(grep -c '^trace: camera ' "$work/out")" -ge "$until" ] && return 0
    kill -0 "$GAME_PID" 2>/dev/null || break
    sleep 0.05
  done
  cat "$work/out" "$work/err" >&2
  fail "the game stopped on its own"
}

expect_log() {
  grep -qxF -- "$1" "$work/out" || { cat "$work/out" >&2; fail "missing log line: $1"; }
}

# Waits (up to the run limit) for a line of the game's log matching the
# extended regular expression.
wait_log() {
  for _ in $(seq $((RUN_LIMIT * 10))); do
    grep -qE -- "$1" "$work/out" && return 0
    kill -0 "$GAME_PID" 2>/dev/null || break
    sleep 0.1
  done
  cat "$work/out" "$work/err" >&2
  fail "no log line matching $1"
}

close_with_alt_f4() {
  xdotool windowfocus --sync "$WINDOW" 2>/dev/null || true
  xdotool key --clearmodifiers alt+F4
}

case "$CASE" in
  start_and_close)
    # -360: the log names the program's directory, the client area is
    # 640 x 360, the loop keeps running, and Alt+F4 ends it with code 0.
    need_display
    start_game -360
    expect_geometry 640x360 "-360"
    expect_running 1
    close_with_alt_f4
    wait_exit
    [ "$rc" = 0 ] || { cat "$work/out" "$work/err" >&2; fail "exit code $rc after Alt+F4"; }
    dir="$(cd "$(dirname "$GAME")" && pwd -P)/"
    expect_log "app path: '$dir'"
    grep -qE '^total start-up time: [0-9]+ ms$' "$work/out" || fail "no start-up time logged"
    expect_log "closing..."
    expect_log "closed all systems"
    ;;
  close_by_system)
    # The session asking the program to end (SIGTERM) closes the window the
    # same way: normal shutdown and exit code 0.
    need_display
    start_game -360
    expect_running 1
    kill -TERM "$(pgrep -P "$GAME_PID" | head -1)"
    wait_exit
    [ "$rc" = 0 ] || fail "exit code $rc after SIGTERM"
    expect_log "closed all systems"
    ;;
  close_cycles)
    # Start and close many times in a row: every run must end with code 0
    # soon after Alt+F4 (the GL context, the window and the display are
    # closed in an order that cannot leave the driver waiting on itself).
    need_display
    cycles="${VALDRUNE_E2E_CYCLES:-50}"
    exit_limit="${VALDRUNE_E2E_EXIT_LIMIT:-5}"
    for cycle in $(seq "$cycles"); do
      start_game -360
      for _ in $(seq $((RUN_LIMIT * 10))); do
        grep -q "total start-up time" "$work/out" && break
        kill -0 "$GAME_PID" 2>/dev/null || break
        sleep 0.1
      done
      grep -q "total start-up time" "$work/out" || { cat "$work/out" "$work/err" >&2; fail "cycle $cycle: no start-up"; }
      close_with_alt_f4
      for _ in $(seq $((exit_limit * 10))); do
        kill -0 "$GAME_PID" 2>/dev/null || break
        sleep 0.1
      done
      if kill -0 "$GAME_PID" 2>/dev/null; then
        tail -5 "$work/out" >&2
        fail "cycle $cycle: still running $exit_limit s after Alt+F4"
      fi
      wait_exit
      [ "$rc" = 0 ] || { tail -5 "$work/out" "$work/err" >&2; fail "cycle $cycle: exit code $rc"; }
      expect_log "closed all systems"
    done
    echo "$cycles cycles, every one closed with code 0 within $exit_limit s"
    ;;
  stored_fullscreen)
    # A store holding flags 5 starts fullscreen (the whole screen, whatever
    # size was asked for); "-win" overrides it.
    need_display
    store_flags 5
    start_game -360
    screen="$(screen_size)"
    expect_geometry "$screen" "flags 5 (fullscreen)"
    close_with_alt_f4
    wait_exit
    [ "$rc" = 0 ] || fail "exit code $rc"
    start_game -360 -win
    expect_geometry 640x360 "flags 5 with -win"
    close_with_alt_f4
    wait_exit
    [ "$rc" = 0 ] || fail "exit code $rc"
    ;;
  alt_enter)
    # Alt+Enter switches to desktop fullscreen and back to the windowed size.
    need_display
    start_game -360
    screen="$(screen_size)"
    xdotool windowfocus --sync "$WINDOW" 2>/dev/null || true
    xdotool key --clearmodifiers alt+Return
    expect_geometry "$screen" "after Alt+Enter"
    xdotool key --clearmodifiers alt+Return
    expect_geometry 640x360 "after the second Alt+Enter"
    close_with_alt_f4
    wait_exit
    [ "$rc" = 0 ] || fail "exit code $rc"
    ;;
  fatal)
    # The hidden switch ends the game through the fatal path after start-up:
    # message on standard error, the shutdown sequence, exit code 100, and no
    # message box to wait for.
    need_display
    VALDRUNE_TEST_FATAL=1 timeout -s KILL "$RUN_LIMIT" "$GAME" -360 >"$work/out" 2>"$work/err"
    rc=$?
    [ "$rc" = 100 ] || { cat "$work/out" "$work/err" >&2; fail "exit code $rc, expected 100"; }
    grep -qF "test fatal error requested by VALDRUNE_TEST_FATAL" "$work/err" || fail "message not on standard error"
    expect_log "ERROR: test fatal error requested by VALDRUNE_TEST_FATAL"
    expect_log "closing..."
    expect_log "closed all systems"
    ;;
  display_lost)
    # The X server dropping the game's connection (here: xkill, as a window
    # manager's "force close" does) is a normal end: the game logs why, shuts
    # down what needs no display and exits with code 0 instead of dying in
    # the display library's exit path or in static destructors.
    need_display
    command -v xkill >/dev/null || fail "xkill is missing (scripts/setup.sh installs x11-utils)"
    start_game -360
    wait_log '^total start-up time: [0-9]+ ms$'
    xkill -id "$WINDOW" >/dev/null
    wait_exit
    [ "$rc" = 0 ] || { cat "$work/out" "$work/err" >&2; fail "exit code $rc after the display connection was closed"; }
    expect_log "display connection lost"
    expect_log "closed all systems"
    ;;
  no_display)
    # Without any display the game cannot run: a fatal error with the reason,
    # exit code 100, even without VALDRUNE_NO_MESSAGEBOX (no box can show).
    env -u DISPLAY -u WAYLAND_DISPLAY -u VALDRUNE_NO_MESSAGEBOX -u SDL_VIDEODRIVER \
      timeout -s KILL "$RUN_LIMIT" "$GAME" -360 >"$work/out" 2>"$work/err"
    rc=$?
    [ "$rc" = 100 ] || { cat "$work/out" "$work/err" >&2; fail "exit code $rc, expected 100"; }
    grep -qF "can't open a window" "$work/err" || fail "no reason on standard error"
    expect_log "closed all systems"
    ;;
  *)
    fail "unknown case $CASE"
    ;;
esac
echo "ok: $CASE"
