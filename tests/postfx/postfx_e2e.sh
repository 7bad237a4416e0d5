#!/usr/bin/env bash
# The post-effect and anti-aliasing switches end to end under the test
# display (Xvfb, 1280 x 720): the game starts with the post-effect on and the
# anti-aliasing off (no setting stored, "-noaa"); F6 and F5 are pressed in
# turn in game mode and in dev mode, with a screenshot of the same view after
# each press.
#   postfx_e2e.sh GAME_BINARY SHOT_STATS_BINARY
# With KEEP_SHOTS=DIR the screenshots are copied there. Exit code 77 means
# "skipped" (no display or no xdotool).
set -uo pipefail

GAME="$1"
STATS="$2"
RUN_LIMIT=300
SHOTS_DIR="$(dirname "$GAME")/shots"

. "$(dirname "$0")/../e2e_play/e2e_lib.sh"

[ -n "${DISPLAY:-}" ] || { echo "no X display: skipped"; exit 77; }
command -v xdotool >/dev/null || { echo "xdotool is missing: skipped"; exit 77; }

e2e_setup
unset VALDRUNE_TEST_FATAL VALDRUNE_TEST_PROGRESS_HOLD_MS

# Presses a key and waits until the game has drawn a frame with the new
# switch state (the chain logs each change). A frame is shown at the start of
# the next render turn, which may come after more update steps, so one
# screenshot is taken and dropped: the step that takes it comes after the
# logged frame, and the frame is shown before any later step.
press() {
  local before
  before="$(log_count "postfx: ")"
  xdotool key --clearmodifiers "$1"
  wait_log "postfx: " 60 $((before + 1))
  shot settle
}

# Presses Print Screen and waits for the PNG; copies it to $work/NAME.png.
shot() {
  local before name
  before="$(log_count "screenshot captured to")"
  sleep 1.1  # one file name per second
  xdotool key --clearmodifiers Print
  wait_log "screenshot captured to" 30 $((before + 1))
  name="$(grep -- "screenshot captured to" "$work/out" | tail -1 | sed -n "s/.*captured to '\([^']*\)'.*/\1/p")"
  [ -f "$(dirname "$GAME")/$name" ] || fail "screenshot file $name is missing"
  written+=("$(dirname "$GAME")/$name")
  cp "$(dirname "$GAME")/$name" "$work/$1.png"
  [ -n "${KEEP_SHOTS:-}" ] && mkdir -p "$KEEP_SHOTS" && cp "$work/$1.png" "$KEEP_SHOTS/$1.png"
}

stat_of() { "$STATS" "$1" | sed -n "s/.*$2=\([0-9.]*\).*/\1/p"; }

timeout -s KILL "$RUN_LIMIT" "$GAME" -seed 1234 -noaa >"$work/out" 2>"$work/err" &
GAME_PID=$!
wait_log "total start-up time" 90
for s in postfx_art1.sh postfx_glow.sh postfx_main.sh postfx_none.sh mlaa_edge.sh mlaa_search.sh mlaa_combine.sh; do
  grep -q "loaded shader '$s' from cache" "$work/out" || fail "shader $s was not loaded"
done

find_game_window
xdotool mousemove --window "$WINDOW" 640 360
wait_log "postfx: post-effect on, anti-aliasing off" 30
shot settle

shot game_post_noaa
press F6
grep -q "postfx: post-effect on, anti-aliasing on" "$work/out" || fail "F6 did not switch the anti-aliasing on"
shot game_post_aa
press F5
grep -q "postfx: post-effect off, anti-aliasing on" "$work/out" || fail "F5 did not switch the post-effect off"
shot game_plain_aa
press F6
shot game_plain_noaa

# Dev mode: the same keys.
xdotool key --clearmodifiers F9
sleep 0.5
press F5
grep -q "postfx: post-effect on, anti-aliasing off" "$work/out" || fail "F5 in dev mode"
press F6
grep -q "postfx: post-effect on, anti-aliasing on" "$work/out" || fail "F6 in dev mode"
shot dev_post_aa

for s in game_post_noaa game_post_aa game_plain_aa game_plain_noaa dev_post_aa; do
  expect "$(stat_of "$work/$s.png" opaque)" "==" 1 "opaque share of $s"
  expect "$(stat_of "$work/$s.png" sky)" ">" 0.3 "sky share of $s"
done
# The player stands still in a fixed world: the anti-aliasing changes the
# pixels along the ridges and the shore only, the look nearly all of them.
if command -v compare >/dev/null; then
  pixels=$((1280 * 720))
  differ() { compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 | sed 's/[^0-9].*//'; }
  aa="$(differ game_plain_noaa game_plain_aa)"
  look="$(differ game_plain_noaa game_post_noaa)"
  expect "$aa" ">" 100 "pixels changed by the anti-aliasing"
  expect "$aa" "<" $((pixels / 20)) "pixels changed by the anti-aliasing"
  expect "$look" ">" $((pixels / 2)) "pixels changed by the post-effect"
else
  echo "note: ImageMagick compare missing, the pictures are not compared"
fi

quit_game
