#!/usr/bin/env bash
# End-to-end checks of the scripted sky in the running game, under the X
# display the test runner provides (Xvfb). The game runs from a copy of its
# folder, so the test can rewrite that copy's sky.nut.
#   e2e_sky.sh GAME_BINARY CASE
# Exit code 77 means "skipped" (no display).
set -uo pipefail

GAME="$1"
CASE="$2"
RUN_LIMIT=120    # seconds any single run of the game may take
# The game looks for edited scripts once a second of its loop: an edit must
# show by the time the loop has reported two more seconds (its "trace:
# camera" lines). Counted in the game's seconds, not the clock's, so a busy
# machine only makes the test slower.
RELOAD_TICKS=2

fail() { echo "FAIL: $*" >&2; exit 1; }

work="$(mktemp -d)"
cleanup() {
  if [ -n "${GAME_PID:-}" ] && kill -0 "$GAME_PID" 2>/dev/null; then kill -KILL "$GAME_PID" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_CONFIG_HOME="$work/config"
export VALDRUNE_NO_MESSAGEBOX=1
export VALDRUNE_TEST_TRACE=1  # "trace: " lines (frames drawn, the camera) to wait on
unset VALDRUNE_TEST_FATAL

[ -n "${DISPLAY:-}" ] || { echo "no X display: skipped"; exit 77; }

# The program with its data files (not the test programs beside it).
src="$(dirname "$GAME")"
bin="$work/bin"
mkdir -p "$bin"
cp "$GAME" "$bin/"
for f in "$src"/*.nut "$src"/*.tga "$src"/*.dds; do [ -e "$f" ] && cp "$f" "$bin/"; done
[ -d "$src/cache" ] && cp -r "$src/cache" "$bin/"
[ -e "$bin/sky.nut" ] || fail "no sky.nut beside the game"
game="$bin/$(basename "$GAME")"
dir="$(cd "$bin" && pwd -P)"

# Replaces sky.nut the way an editor's save does, in one step.
write_sky() {
  printf '%b' "$1" > "$bin/sky.nut.tmp"
  mv "$bin/sky.nut.tmp" "$bin/sky.nut"
  WRITTEN_TICKS="$(ticks)"
}

start_game() {
  timeout -s KILL "$RUN_LIMIT" "$game" -360 "$@" >"$work/out" 2>"$work/err" &
  GAME_PID=$!
  for _ in $(seq 150); do
    grep -q "^total start-up time" "$work/out" && return 0
    kill -0 "$GAME_PID" 2>/dev/null || break
    sleep 0.1
  done
  cat "$work/out" "$work/err" >&2
  fail "the game did not start"
}

# Seconds of its loop the game has reported so far.
ticks() {
  local n
  n="$(grep -c -- "^trace: camera " "$work/out" 2>/dev/null)"
  echo "${n:-0}"
}

# True while the game has not yet reported RELOAD_TICKS seconds since the
# last write_sky (and still runs).
reload_pending() {
  kill -0 "$GAME_PID" 2>/dev/null || { cat "$work/out" "$work/err" >&2; fail "the game stopped"; }
  [ "$(ticks)" -lt $((WRITTEN_TICKS + RELOAD_TICKS)) ]
}

# Waits until a log line holds the text; fails when the game reports two
# seconds after the last write_sky without it.
expect_soon() {
  while reload_pending; do
    grep -qF -- "$1" "$work/out" && return 0
    sleep 0.05
  done
  grep -qF -- "$1" "$work/out" && return 0
  cat "$work/out" >&2
  fail "not in the log within two seconds of the game: $1"
}

# Checks that the game still runs after its loop has reported N more seconds.
expect_running() {
  local until=$(($(ticks) + $1))
  while [ "$(ticks)" -lt "$until" ]; do
    kill -0 "$GAME_PID" 2>/dev/null || { cat "$work/out" "$work/err" >&2; fail "the game stopped"; }
    sleep 0.05
  done
}

stop_game() {
  kill -TERM "$(pgrep -P "$GAME_PID" | head -1)" 2>/dev/null
  wait "$GAME_PID"
  rc=$?
  GAME_PID=""
  [ "$rc" = 0 ] || { cat "$work/out" "$work/err" >&2; fail "exit code $rc at the end"; }
}

# A sky of one colour (zenith, horizons, below, haze) without sun glow.
flat_sky() {
  local c="[$1, $2, $3]"
  printf 'function get_sky_colors(a) {\n  return [[1, 1, 1], [0.3, 0.3, 0.3], [0.1, 0.1, 0.1], %s, %s,\n    [0, 0, 0], [0, 0, 0], %s, [0.3, 0.6, 8], %s]\n}\n' "$c" "$c" "$c" "$c"
}

# The average colour (0..255 each) of the game window's top 20 rows, taken
# from the screen (capturing the window itself is several times slower).
top_strip_color() {
  local X=0 Y=0 WIDTH=0 HEIGHT=0 SCREEN=0
  eval "$(xdotool getwindowgeometry --shell "$window")"
  import -window root -crop "${WIDTH}x20+${X}+${Y}" +repage "$work/shot.png" 2>/dev/null || { echo "0 0 0"; return; }
  convert "$work/shot.png" -scale '1x1!' -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]\n' info:
}

colors() { printf 'local c = []\n  for (local i = 0; i < 10; i++) c.append([%s, %s, %s])\n  return c' "$1" "$1" "$1"; }

case "$CASE" in
  broken_at_start)
    # A sky.nut that does not compile ends the game at start: the compile
    # error in the log, the fatal message, exit code 100.
    write_sky 'local a = 1\nlocal b = 2\nb =;\n'
    timeout -s KILL "$RUN_LIMIT" "$game" -360 >"$work/out" 2>"$work/err"
    rc=$?
    [ "$rc" = 100 ] || { cat "$work/out" "$work/err" >&2; fail "exit code $rc, expected 100"; }
    grep -qxF "bin/$dir/sky.nut(3,5): error: expression expected" "$work/out" ||
      { cat "$work/out" >&2; fail "no compile-error line"; }
    grep -qF "error in sky script" "$work/err" || fail "no fatal message on standard error"
    grep -qxF "closed all systems" "$work/out" || fail "no shutdown"
    ;;
  live_reload)
    # Saving a new sky.nut while the game runs takes effect within two
    # seconds; a broken save prints its error and the game goes on with the
    # last good script; a fixed save takes effect again.
    start_game
    expect_running 1
    write_sky "function get_sky_colors(a) {\n  print(\"sky v2 at \" + a.tointeger() + \"\\\\n\")\n  $(colors 0.5)\n}\n"
    expect_soon "sky v2 at 71"
    expect_running 1

    write_sky 'function get_sky_colors(a) {\n  return [\n'
    expect_soon "bin/$dir/sky.nut(3,"
    expect_running 2
    grep -qF "Error in sky script" "$work/out" && fail "a compile error must not show the error box"

    write_sky "function get_sky_colors(a) { throw \"v3 fails\" }\n"
    expect_soon "ERROR: Error in sky script:"
    grep -qF "ERROR: v3 fails (in get_sky_colors())" "$work/out" || { cat "$work/out" >&2; fail "no call stack"; }
    expect_running 1

    write_sky "function get_sky_colors(a) {\n  print(\"sky v4\\\\n\")\n  $(colors 1)\n}\n"
    expect_soon "sky v4"
    expect_running 1
    stop_game
    ;;
  memory_hungry)
    # A sky script that allocates without bound, in a game limited to 3 GB of
    # address space: the script fails with "out of memory" (shown like any
    # script error) and the game runs on; a fixed save takes effect again.
    # Sanitizer builds reserve far more address space than that: skipped.
    if [ -n "${ASAN_OPTIONS+x}" ] && ldd "$game" | grep -q libasan; then echo "sanitizer build: skipped"; exit 77; fi
    ulimit -v 3000000
    start_game
    expect_running 1
    write_sky 'hoard <- []\nfunction get_sky_colors(a) {\n  while (true) hoard.append(array(100000, a))\n}\n'
    expect_soon "ERROR: Error in sky script:"
    grep -qF "out of memory" "$work/out" || { cat "$work/out" >&2; fail "no out of memory error"; }
    expect_running 2
    write_sky "hoard <- null\nfunction get_sky_colors(a) {\n  print(\"sky v5\\\\n\")\n  $(colors 1)\n}\n"
    expect_soon "sky v5"
    expect_running 1
    stop_game
    ;;
  screenshot)
    # The sky on screen follows an edit of sky.nut within two seconds: a red
    # sky, then a blue one, judged by the average colour of the window's top
    # strip (sky in the start view of this seed); a broken edit keeps it.
    command -v import >/dev/null || fail "ImageMagick's import is missing"
    command -v xdotool >/dev/null || fail "xdotool is missing"
    write_sky "$(flat_sky 0.8 0.1 0.1)"
    start_game -seed 12345
    # Two frames drawn: the first has been presented (a slow machine may take
    # seconds for its first frames).
    for _ in $(seq 600); do
      [ "$(grep -c '^trace: frame drawn$' "$work/out")" -ge 2 ] && break
      kill -0 "$GAME_PID" 2>/dev/null || fail "the game stopped"
      sleep 0.05
    done
    window="$(xdotool search --onlyvisible --pid "$(pgrep -P "$GAME_PID" | head -1)" 2>/dev/null | head -1)"
    [ -n "$window" ] || fail "no game window"
    # The first frames of the world may come a while after the start-up line
    # on a busy machine (the progress screen stays up until then).
    for _ in $(seq 60); do
      read -r r g b < <(top_strip_color)
      [ "$r" -gt $((b + 60)) ] && break
      expect_running 0.5
    done
    [ "$r" -gt $((b + 60)) ] || fail "the sky is not red at start: average $r $g $b"
    write_sky "$(flat_sky 0.1 0.1 0.8)"
    # The last screenshot must start within two seconds of the game.
    while :; do
      reload_pending || fail "the sky did not turn blue within two seconds of the game: average $r $g $b"
      read -r r g b < <(top_strip_color)
      [ "$b" -gt $((r + 60)) ] && break
      sleep 0.05
    done
    echo "blue in a screenshot taken $(( $(ticks) - WRITTEN_TICKS )) game seconds after the edit"
    # A save that does not compile leaves the last good sky on screen.
    write_sky 'function get_sky_colors(a) {\n  return [\n'
    expect_soon "bin/$dir/sky.nut(3,"
    expect_running 1
    read -r r g b < <(top_strip_color)
    [ "$b" -gt $((r + 60)) ] || fail "the sky changed after a broken save: average $r $g $b"
    stop_game
    ;;
  *)
    fail "unknown case $CASE"
    ;;
esac
echo "ok: $CASE"
