#!/usr/bin/env bash
# Plays the game end to end under the X display of the test runner (Xvfb,
# 1280 x 720): the start-up progress screen, the world with land and sky,
# screenshots with Print Screen, flying with W and the mouse, a fireball and
# a water globe, water everywhere (Ctrl+H), the dev camera (F9) and a new
# world with its progress screen (G).
#   play_e2e.sh GAME_BINARY SHOT_STATS_BINARY
# The test waits for what the game reports (its "trace: " lines, see
# game/testTrace.h, and its own log), never for a fixed time, and checks the
# reported state rather than how much of a picture changed, so a loaded
# machine only makes it slower. Every wait is bounded; the game itself runs
# under `timeout`.
# Exit code 77 means "skipped" (no display). With KEEP_SHOTS=DIR the
# screenshots are copied there.
set -uo pipefail

GAME="$1"
STATS="$2"
RUN_LIMIT=600  # a safety net against a hung game; a loaded machine needs minutes
SHOTS_DIR="$(dirname "$GAME")/shots"

. "$(dirname "$0")/e2e_lib.sh"

[ -n "${DISPLAY:-}" ] || { echo "no X display: skipped"; exit 77; }
command -v xdotool >/dev/null || { echo "xdotool is missing: skipped"; exit 77; }
[ -d "$SHOTS_DIR" ] || fail "the build ships no shots folder beside the game"

e2e_setup
# Each progress frame stays up a while, so the grabs below see the progress
# screen however fast this machine builds a world.
export VALDRUNE_TEST_PROGRESS_HOLD_MS=400
export VALDRUNE_TEST_TRACE=1
unset VALDRUNE_TEST_FATAL

# Waits until the game has reported its camera $1 more times (once a second
# of its own loop): keys pressed before are then surely taken by a step.
wait_ticks() {
  local now
  now="$(log_count "^trace: camera ")"
  wait_log "^trace: camera " 60 $((now + $1))
}

# The last camera position reported: "X Y Z".
camera_now() { grep -- "^trace: camera " "$work/out" | tail -1 | awk '{ print $3, $4, $5 }'; }
# Distance between two "X Y Z" positions.
distance() { awk -v a="$1" -v b="$2" 'BEGIN { split(a, p); split(b, q); print sqrt((p[1]-q[1])^2 + (p[2]-q[2])^2 + (p[3]-q[3])^2) }'; }

# Grabs the window with ImageMagick's import while the log has fewer than
# $2 lines matching $1; prints the largest share of progress-screen pixels
# seen (0 without import).
watch_progress() {
  local pattern="$1" below="$2" best="0" i=0
  if ! command -v import >/dev/null; then echo 0; return; fi
  while [ "$(log_count "$pattern")" -lt "$below" ] && [ $i -lt 200 ]; do
    kill -0 "$GAME_PID" 2>/dev/null || break
    if import -window root -silent "png:$work/grab$i.png" 2>/dev/null; then
      local p
      p="$("$STATS" "$work/grab$i.png" | sed -n 's/.*progress=\([0-9.]*\).*/\1/p')"
      best="$(awk -v a="$best" -v b="${p:-0}" 'BEGIN { print (b > a) ? b : a }')"
    fi
    i=$((i + 1))
    # import grabs the X server while it reads the screen; back-to-back
    # grabs could starve the game's own requests.
    sleep 0.3
  done
  echo "$best"
}

# Presses Print Screen and waits for the PNG; sets SHOT to its path.
shot() {
  local before
  before="$(log_count "screenshot captured to")"
  # Screenshot names count seconds: wait for the clock to pass the last one.
  local second
  second="$(date +%s)"
  while [ "$(date +%s)" = "$second" ]; do sleep 0.05; done
  xdotool key --clearmodifiers Print
  wait_log "screenshot captured to" 20 $((before + 1))
  local name
  name="$(grep -- "screenshot captured to" "$work/out" | tail -1 | sed -n "s/.*captured to '\([^']*\)'.*/\1/p")"
  SHOT="$(dirname "$GAME")/$name"
  [ -f "$SHOT" ] || fail "screenshot file $SHOT is missing"
  written+=("$SHOT")
  cp "$SHOT" "$work/$1.png"
  [ -n "${KEEP_SHOTS:-}" ] && mkdir -p "$KEEP_SHOTS" && cp "$SHOT" "$KEEP_SHOTS/$1.png"
  SHOT="$work/$1.png"
}

stat_of() { "$STATS" "$1" | sed -n "s/.*$2=\([0-9.]*\).*/\1/p"; }
changed() { "$STATS" "$1" "$2" | sed -n 's/changed=//p'; }

# ---- start-up ---------------------------------------------------------------------
timeout -s KILL "$RUN_LIMIT" "$GAME" -seed 1234 >"$work/out" 2>"$work/err" &
GAME_PID=$!
progress="$(watch_progress "total start-up time" 1)"
wait_log "total start-up time" 60
grep -q "font scale: 1" "$work/out" || fail "no font scale line for a 720-pixel window"
if command -v import >/dev/null; then
  expect "$progress" ">" 0.5 "share of the progress screen seen at start-up"
else
  echo "note: ImageMagick import missing, the start-up progress screen is not checked"
fi

find_game_window
xdotool mousemove --window "$WINDOW" 640 360
wait_ticks 1

# ---- the world -------------------------------------------------------------------
shot start
size="$("$STATS" "$SHOT" | sed -n 's/^size=\([0-9x]*\).*/\1/p')"
[ "$size" = "1280x720" ] || fail "screenshot is $size, expected 1280x720"
expect "$(stat_of "$SHOT" opaque)" "==" 1 "opaque share of the screenshot"
expect "$(stat_of "$SHOT" sky)" ">" 0.3 "sky share of the top rows"
expect "$(stat_of "$SHOT" ground)" ">" 0.5 "land share of the lower half"

# ---- water everywhere ------------------------------------------------------------
blue_before="$(stat_of "$work/start.png" blue)"
# Ctrl is read as "held now" when the step runs: it stays down until the step
# has added the water. The picture is taken soon after the first frame
# without the spell panel: a metre of water everywhere soon drains off the
# slopes in view into valleys that may lie out of sight.
xdotool keydown ctrl
wait_log "spell panel shown" 60
xdotool key h
wait_log "^trace: water everywhere" 60
hidden="$(log_count "spell panel hidden")"
xdotool keyup ctrl
# A metre on each of the 65536 cells.
added="$(grep -- "^trace: water everywhere" "$work/out" | tail -1 | awk '{ print $7 - $5 }')"
expect "$added" ">" 65000 "water volume added by Ctrl+H"
wait_log "spell panel hidden" 60 $((hidden + 1))
wait_frames "spell panel hidden" 60 1
shot water
expect "$(stat_of "$SHOT" blue)" ">" "$blue_before" "water share of the lower half after Ctrl+H"

# ---- flying: W and the mouse -----------------------------------------------------
from="$(camera_now)"
xdotool keydown w; wait_ticks 2; xdotool keyup w
wait_ticks 1
expect "$(distance "$from" "$(camera_now)")" ">" 1 "metres flown with W held for two seconds of the game"
for _ in 1 2 3; do xdotool mousemove_relative -- 60 0; done
wait_ticks 1
shot flown
expect "$(changed "$work/water.png" "$SHOT")" ">" 0 "share of the picture changed by flying"

# ---- spells: look down, fireball (left), water globe (right) ---------------------
for _ in 1 2 3 4; do xdotool mousemove_relative -- 0 60; done
wait_ticks 1
shot aim
fire="$(log_count "^trace: fireball hit")"
water="$(log_count "^trace: water globe hit")"
xdotool click 1; wait_log "^trace: fireball hit" 60 $((fire + 1))
xdotool click 3; wait_log "^trace: water globe hit" 60 $((water + 1))
wait_ticks 1
shot spells
grep -q "failed to save" "$work/out" && fail "a screenshot failed"
expect "$(changed "$work/aim.png" "$SHOT")" ">" 0 "share of the picture changed by the spells"

# ---- dev camera: rise and look down ------------------------------------------------
xdotool key --clearmodifiers F9
wait_log "^trace: dev mode on" 60
from="$(camera_now)"
xdotool keydown shift keydown q; wait_ticks 2; xdotool keyup q keyup shift
wait_ticks 1
rise="$(awk -v a="$from" -v b="$(camera_now)" 'BEGIN { split(a, p); split(b, q); print q[2] - p[2] }')"
expect "$rise" ">" 1 "metres the dev camera rose with Shift+Q"
for _ in 1 2 3 4 5; do xdotool mousemove_relative -- 0 80; done
wait_ticks 1
shot dev
xdotool key --clearmodifiers F1
wait_log "^trace: help on" 60
shot devhelp
xdotool key --clearmodifiers F1
wait_log "^trace: help off" 60

# ---- a new world ------------------------------------------------------------------
# The step takes the key a moment later; the generation then blocks the game
# (and its drawing) for a second or more, showing only the progress frames.
# A grab that starts while the game still renders is slow and may miss the
# whole generation, so a missed one is tried again with another world.
seen=0
for attempt in 1 2 3; do
  hmaps="$(log_count "generated hmap")"
  xdotool key --clearmodifiers g
  progress="$(watch_progress "generated hmap" $((hmaps + 1)))"
  wait_log "generated hmap" 90 $((hmaps + 1))
  wait_log "^trace: new world" 90 "$attempt"
  command -v import >/dev/null || break
  if awk -v p="$progress" 'BEGIN { exit !(p > 0.5) }'; then seen=1; break; fi
  echo "note: progress screen not caught on attempt $attempt ($progress)"
done
if command -v import >/dev/null; then
  [ "$seen" = 1 ] || fail "the progress screen was not seen during G"
fi
wait_ticks 1
shot newworld
expect "$(changed "$work/dev.png" "$SHOT")" ">" 0 "share of the picture changed by the new world"

# ---- quit -----------------------------------------------------------------------------
quit_game
