#!/usr/bin/env bash
# The in-game screens end to end under the test display (Xvfb, 1280 x 720):
# holding Ctrl shows the spell panel; a right click on "Fracture" binds it to
# the right button; after Ctrl is released a right click launches a fault
# missile and the land fractures; F1 shows the statistics graphs and panel.
#   spell_ui_e2e.sh GAME_BINARY SHOT_STATS_BINARY
# Every wait is for a log line (the game's hidden event log), a file or a
# picture, bounded; the game itself runs under `timeout`. Exit code 77 means
# "skipped" (no display). With KEEP_SHOTS=DIR the screenshots are copied there.
set -uo pipefail

GAME="$1"
STATS="$2"
RUN_LIMIT=300
SHOTS_DIR="$(dirname "$GAME")/shots"
W=1280 H=720
SU=16  # glyph unit x overlay text scale at 720 lines

. "$(dirname "$0")/e2e_lib.sh"

[ -n "${DISPLAY:-}" ] || { echo "no X display: skipped"; exit 77; }
command -v xdotool >/dev/null || { echo "xdotool is missing: skipped"; exit 77; }

e2e_setup
# A Ctrl left down by a failed run would hold every later test's Ctrl.
trap 'xdotool keyup ctrl 2>/dev/null; e2e_cleanup' EXIT
export VALDRUNE_TEST_TRACE=1

# Print Screen (with whatever modifiers are held) and the PNG it writes,
# copied to $work/$1.png. Screenshot names carry the second: a new second is
# awaited so that no shot overwrites the previous one.
last_second=""
shot() {
  local before name
  while [ "$(date +%s)" = "$last_second" ]; do sleep 0.05; done
  before="$(log_count "screenshot captured to")"
  xdotool key Print
  wait_log "screenshot captured to" 30 $((${before:-0} + 1))
  last_second="$(date +%s)"
  name="$(grep -- "screenshot captured to" "$work/out" | tail -1 | sed -n "s/.*captured to '\([^']*\)'.*/\1/p")"
  [ -f "$(dirname "$GAME")/$name" ] || fail "screenshot file $name is missing"
  written+=("$(dirname "$GAME")/$name")
  cp "$(dirname "$GAME")/$name" "$work/$1.png"
  [ -n "${KEEP_SHOTS:-}" ] && mkdir -p "$KEEP_SHOTS" && cp "$work/$1.png" "$KEEP_SHOTS/$1.png"
}

# changed A B [X0 Y0 X1 Y1]: share of the pixels (in the rectangle) that differ.
changed() { "$STATS" "$work/$1.png" "$work/$2.png" "${@:3}" | sed -n 's/changed=//p'; }
# meandiff A B [X0 Y0 X1 Y1]: mean difference of the colour channels (0..255).
meandiff() { "$STATS" "$work/$1.png" "$work/$2.png" "${@:3}" | sed -n 's/meandiff=//p'; }

# ---- start-up, the labels, the panel hidden without Ctrl -------------------------
timeout -s KILL "$RUN_LIMIT" "$GAME" -seed 1234 -win >"$work/out" 2>"$work/err" &
GAME_PID=$!
wait_log "total start-up time" 90
find_game_window
xdotool mousemove --window "$WINDOW" $((W / 2)) $((H / 2))
wait_log "spell panel hidden" 30
# A few frames first: the very first ones come before the player stands on
# the land.
wait_frames "spell panel hidden" 60 5

# ---- Ctrl: the panel -----------------------------------------------------------
xdotool keydown ctrl
wait_log "spell panel shown" 30
wait_frames "spell panel shown" 30 1
shot panel

# A right click on the third button, "Fracture" (row 0, column 2).
xdotool mousemove --window "$WINDOW" $((W / 2)) $((H - 6 * SU + 3 * SU / 2))
xdotool click 3
wait_log "bound 'Fracture' to the right button" 30
hidden="$(log_count "spell panel hidden")"
xdotool keyup ctrl
wait_log "spell panel hidden" 30 $((hidden + 1))
wait_frames "spell panel hidden" 30 1
[ "$(log_count "fault missile launched")" = 0 ] || fail "a missile was cast while Ctrl was held"
# The same view without the panel: mouse look stood still while Ctrl was held
# and does not turn in the first frame after.
shot aim
# The translucent panel covered the bottom six glyph rows; the rows above
# were the same.
expect "$(meandiff aim panel 0 $((H - 6 * SU)) $W $H)" ">" 8 "colour change of the panel's rows by Ctrl"
expect "$(meandiff aim panel 0 $((H / 4)) $W $((H - 6 * SU)))" "<" 3 "colour change above the panel by Ctrl"

# ---- the fault missile -----------------------------------------------------------
xdotool mousemove --window "$WINDOW" $((W / 2)) $((H / 2))
xdotool click 3
wait_log "fault missile launched" 30
wait_log "^trace: fault missile hit" 60
# The land eases into the fault step by step: shots until it shows (bounded).
for attempt in $(seq 20); do
  shot fractured
  c="$(changed aim fractured 0 $((H / 4)) $W $((H - 6 * SU)))"
  awk -v c="$c" 'BEGIN { exit !(c > 0.02) }' && break
  [ "$attempt" = 20 ] && fail "the land did not change after the fault line: $c"
done

# ---- F1: statistics ----------------------------------------------------------------
xdotool key --clearmodifiers F1
wait_log "statistics overlay drawn" 30
wait_frames "statistics overlay drawn" 30 1
shot overlay
# The figures panel at the top right and both graphs along the bottom.
expect "$(meandiff fractured overlay $((W - 12 * SU)) $((3 * SU)) $W $((14 * SU)))" ">" 8 "colour change of the figures panel"
expect "$(meandiff fractured overlay 0 $((H - H / 4)) 400 $H)" ">" 8 "colour change of the update graph"
expect "$(meandiff fractured overlay $((W - 600)) $((H - H / 4)) $W $H)" ">" 8 "colour change of the frame graph"
grep -q "texture memory: " "$work/out" || fail "no texture memory source line at start"

# ---- quit ------------------------------------------------------------------------------
quit_game
