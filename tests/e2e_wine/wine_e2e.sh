#!/usr/bin/env bash
# End-to-end checks of the Windows build under Wine, on the X display the test
# runner provides (Xvfb), driven with xdotool:
#   game            game.exe -360 -seed 12345 starts, logs the same height
#                   range as the native worldgen for that seed, Print Screen
#                   writes a PNG, Alt+F4 ends it with exit code 0;
#   alt_enter       Alt+Enter to fullscreen and back ends at the windowed size;
#   launcher_quit   launcher.exe shows its window; a toggle and Quit write
#                   "flags" into the registry;
#   launcher_start  Start writes "flags" and starts game.exe.
#   wine_e2e.sh BIN_DIR HOST_WORLDGEN CASE
# Every step waits for what it needs (a log line, a window, a file, an exit);
# every run is bounded by `timeout`. Exit code 77: skipped (no display or no
# Wine). Uses $WINEPREFIX when set, else a prefix of its own.
set -uo pipefail

BIN_DIR="$(cd "$1" && pwd)"
HOST_WORLDGEN="$2"
CASE="$3"
WINE="${VALDRUNE_WINE:-/usr/lib/wine/wine64}"
RUN_LIMIT="${VALDRUNE_E2E_RUN_LIMIT:-180}"  # seconds a program may run (Wine starts slowly under load)
GAME_TITLE="Valdrune 0.02 Tech DEMO"
LAUNCHER_TITLE="Valdrune Launcher"
REG_KEY='HKCU\SOFTWARE\Tollwick Studio\Valdrune'

[ -n "${DISPLAY:-}" ] || { echo "no X display: skipped"; exit 77; }
[ -x "$WINE" ] || { echo "no Wine at $WINE: skipped"; exit 77; }
command -v xdotool >/dev/null || { echo "FAIL: xdotool is missing (scripts/setup.sh installs it)" >&2; exit 1; }

SHOTS_DIR="$BIN_DIR/shots"
source "$(dirname "$0")/../e2e_play/e2e_lib.sh"
e2e_setup
export WINEDEBUG=-all
# No dialogs of Wine's own (installers, crash reports) and no menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [ -z "${WINEPREFIX:-}" ]; then
  export WINEPREFIX="$work/prefix"
  # Made on this display: the prefix's desktop process keeps the display it
  # started with.
  timeout -s KILL "$RUN_LIMIT" "$WINE" wineboot -i >/dev/null 2>&1 || fail "wineboot failed"
fi

STARTED_GAME=""  # a game.exe started by the launcher (its Unix process id)
wine_cleanup() {
  [ -n "$STARTED_GAME" ] && kill -KILL "$STARTED_GAME" 2>/dev/null
  e2e_cleanup
}
trap wine_cleanup EXIT

# Starts a program of BIN_DIR under Wine; sets GAME_PID (the timeout process).
start_program() {
  (cd "$BIN_DIR" && exec timeout -s KILL "$RUN_LIMIT" "$WINE" "$@") >"$work/out" 2>"$work/err" &
  GAME_PID=$!
}

# Sets WINDOW to the visible window titled $1 once it exists, and focuses it.
find_window() {
  WINDOW=""
  for _ in $(seq $((RUN_LIMIT * 10))); do
    WINDOW="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)"
    [ -n "$WINDOW" ] && break
    [ -z "${GAME_PID:-}" ] || kill -0 "$GAME_PID" 2>/dev/null || fail "the program ended before its window showed"
    sleep 0.1
  done
  [ -n "$WINDOW" ] || fail "no window '$1'"
  xdotool windowfocus --sync "$WINDOW" 2>/dev/null || xdotool windowfocus "$WINDOW"
}

# The registry's "flags" value as 8 hex digits ("" when absent).
registry_flags() {
  local value
  value="$("$WINE" reg query "$REG_KEY" /v flags 2>/dev/null | tr -d '\r' | awk '$1 == "flags" && $2 == "REG_DWORD" { print $3 }')"
  [ -n "$value" ] && printf '%08x\n' "$((value))"
}

# Waits for the launcher to end; fails unless its exit code is 0.
wait_launcher_exit() {
  wait "$GAME_PID"
  local rc=$?
  GAME_PID=""
  [ "$rc" = 0 ] || fail "the launcher ended with exit code $rc"
}

click() { xdotool mousemove --window "$WINDOW" "$1" "$2" click 1; }

# Centres of the launcher's buttons in its 640 x 480 client area.
ANTI_ALIASING_XY=(320 225)
QUIT_XY=(105 407)
START_XY=(535 407)

case "$CASE" in
  game)
    [ -x "$HOST_WORLDGEN" ] || fail "no native worldgen at $HOST_WORLDGEN"
    expected="$("$HOST_WORLDGEN" --seed 12345 | grep '^ht range')"
    [ -n "$expected" ] || fail "the native worldgen printed no height range"
    export VALDRUNE_TEST_TRACE=1
    start_program game.exe -360 -seed 12345
    wait_log "total start-up time" "$RUN_LIMIT"
    got="$(grep '^ht range' "$work/out" | head -1 | tr -d '\r')"
    [ "$got" = "$expected" ] || fail "height range '$got', the native build's is '$expected'"
    find_window "$GAME_TITLE"
    wait_log "^trace: frame drawn" "$RUN_LIMIT"
    xdotool key --clearmodifiers Print
    wait_log "screenshot captured to" "$RUN_LIMIT"
    shot="$(sed -n "s/^screenshot captured to '\(.*\)' in .*/\1/p" "$work/out" | tr -d '\r' | head -1)"
    written+=("$shot")
    [ -f "$BIN_DIR/$shot" ] || fail "no file '$shot' beside game.exe"
    [ "$(head -c 8 "$BIN_DIR/$shot" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "'$shot' is no PNG"
    quit_game
    ;;

  alt_enter)
    # Fullscreen and back: the window and the display end at the windowed
    # size, and stay there.
    export VALDRUNE_TEST_TRACE=1
    start_program game.exe -360 -seed 12345
    find_window "$GAME_TITLE"
    wait_log "^trace: frame drawn" "$RUN_LIMIT"
    xdotool key --clearmodifiers alt+Return
    wait_log "^resized d3d to 1280x720 fullscreen" "$RUN_LIMIT"
    wait_frames "resized d3d to 1280x720 fullscreen" "$RUN_LIMIT" 2
    xdotool windowfocus --sync "$WINDOW" 2>/dev/null || xdotool windowfocus "$WINDOW"
    xdotool key --clearmodifiers alt+Return
    wait_log "^resized d3d to 640x360 windowed" "$RUN_LIMIT"
    wait_frames "resized d3d to 640x360 windowed" "$RUN_LIMIT" 5
    resets="$(log_count "^=== resizing d3d")"
    [ "$resets" = 2 ] || fail "$resets display resets for two switches"
    size="$(xdotool getwindowgeometry "$WINDOW" | sed -n 's/ *Geometry: //p')"
    [ "$size" = 640x360 ] || fail "the window is $size after switching back"
    quit_game
    ;;

  launcher_quit)
    "$WINE" reg delete "$REG_KEY" /f >/dev/null 2>&1
    start_program launcher.exe
    wait_log "resized screen buffer to 640x480" "$RUN_LIMIT"
    find_window "$LAUNCHER_TITLE"
    grep -q '^labels: In window, Anti-aliasing: off, VSync: on' "$work/out" || fail "first-start labels"
    click "${ANTI_ALIASING_XY[@]}"
    wait_log '^labels:' "$RUN_LIMIT" 2
    grep -q '^labels: In window, Anti-aliasing: on, VSync: on' "$work/out" || fail "the toggle did not switch anti-aliasing on"
    click "${QUIT_XY[@]}"
    wait_launcher_exit
    flags="$(registry_flags)"
    [ "$flags" = 00000006 ] || fail "Quit wrote flags '$flags', expected 00000006"
    echo PASS
    ;;

  launcher_start)
    "$WINE" reg delete "$REG_KEY" /f >/dev/null 2>&1
    start_program launcher.exe
    wait_log "resized screen buffer to 640x480" "$RUN_LIMIT"
    find_window "$LAUNCHER_TITLE"
    click "${START_XY[@]}"
    wait_launcher_exit
    flags="$(registry_flags)"
    [ "$flags" = 00000004 ] || fail "Start wrote flags '$flags', expected 00000004"
    # The game, started without waiting, opens its own window.
    find_window "$GAME_TITLE"
    STARTED_GAME="$(xdotool getwindowpid "$WINDOW" 2>/dev/null)"
    xdotool key --clearmodifiers alt+F4
    for _ in $(seq $((RUN_LIMIT * 10))); do
      xdotool search --onlyvisible --name "^$GAME_TITLE\$" >/dev/null 2>&1 || break
      sleep 0.1
    done
    xdotool search --onlyvisible --name "^$GAME_TITLE\$" >/dev/null 2>&1 && fail "the started game did not close on Alt+F4"
    echo PASS
    ;;

  *)
    fail "unknown case $CASE"
    ;;
esac
