#!/usr/bin/env bash
# Plays the game end to end under the X display of the test runner (Xvfb,
# 1280 x 720): the start-up progress screen, the world with land and sky,
# screenshots with Print Screen, flying with W and the mouse, a fireball and
# a water globe, water everywhere (Ctrl+H), the dev camera (F9) and a new
# world with its progress screen (G).
#   play_e2e.sh GAME_BINARY SHOT_STATS_BINARY
# Every wait is bounded; the game itself runs under `timeout`.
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
unset VALDRUNE_TEST_FATAL
# Log lines of frames and of the world keys, to wait on.
export VALDRUNE_TEST_EVENT_LOG=1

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
  sleep 1.1  # one file name per second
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
sleep 1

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
wait_log "spell panel shown" 30
xdotool key h
wait_log "water added everywhere" 30
hidden="$(log_count "spell panel hidden")"
xdotool keyup ctrl
wait_log "spell panel hidden" 30 $((hidden + 1))
wait_frames "spell panel hidden" 30 1
shot water
blue_after="$(stat_of "$SHOT" blue)"
expect "$blue_after" ">" "$blue_before" "water share of the lower half after Ctrl+H"
expect "$blue_after" ">" 0.02 "water share of the lower half after Ctrl+H"

# ---- flying: W and the mouse -----------------------------------------------------
xdotool keydown w; sleep 1.5; xdotool keyup w
for _ in 1 2 3; do xdotool mousemove_relative -- 60 0; sleep 0.1; done
sleep 0.5
shot flown
expect "$(changed "$work/water.png" "$SHOT")" ">" 0.03 "share of the picture changed by flying"

# ---- spells: look down, fireball (left), water globe (right) ---------------------
for _ in 1 2 3 4; do xdotool mousemove_relative -- 0 60; sleep 0.1; done
sleep 0.8
shot aim
xdotool click 1; sleep 0.6; xdotool click 1; sleep 0.6
xdotool click 3; sleep 0.6; xdotool click 3
sleep 2.5
shot spells
grep -q "failed to save" "$work/out" && fail "a screenshot failed"
expect "$(changed "$work/aim.png" "$SHOT")" ">" 0.002 "share of the picture changed by the spells"

# ---- dev camera: rise and look down ------------------------------------------------
xdotool key --clearmodifiers F9
sleep 0.3
xdotool keydown shift keydown q; sleep 3; xdotool keyup q keyup shift
for _ in 1 2 3 4 5; do xdotool mousemove_relative -- 0 80; sleep 0.1; done
sleep 0.8
shot dev
expect "$(changed "$work/spells.png" "$SHOT")" ">" 0.05 "share of the picture changed by the dev camera"
xdotool key --clearmodifiers F1
sleep 0.5
shot devhelp
xdotool key --clearmodifiers F1

# ---- a new world ------------------------------------------------------------------
# The step takes the key a moment later; the generation then blocks the game
# (and its drawing) for a second or more, showing only the progress frames.
# A grab that starts while the game still renders is slow and may miss the
# whole generation, so a missed one is tried again with another world.
seen=0
for attempt in 1 2 3; do
  hmaps="$(log_count "generated hmap")"
  xdotool key --clearmodifiers g
  sleep 0.8
  progress="$(watch_progress "generated hmap" $((hmaps + 1)))"
  wait_log "generated hmap" 90 $((hmaps + 1))
  command -v import >/dev/null || break
  if awk -v p="$progress" 'BEGIN { exit !(p > 0.5) }'; then seen=1; break; fi
  echo "note: progress screen not caught on attempt $attempt ($progress)"
  sleep 1
done
if command -v import >/dev/null; then
  [ "$seen" = 1 ] || fail "the progress screen was not seen during G"
fi
sleep 1
shot newworld
expect "$(changed "$work/dev.png" "$SHOT")" ">" 0.1 "share of the picture changed by the new world"

# ---- quit -----------------------------------------------------------------------------
quit_game
