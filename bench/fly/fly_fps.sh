#!/usr/bin/env bash
# Flies over a fixed world and reports the game's own frame rate.
#   bench/fly/fly_fps.sh [GAME] [SIZE_SWITCH] [SECONDS] [EXTRA GAME ARGS...]
#     GAME         default build/bin/game
#     SIZE_SWITCH  -720 (1280 x 720, default) or -360 (640 x 360)
#     SECONDS      flight time, default 30
# Runs the game under its own Xvfb (1280 x 720) with "-seed 12345", holds W
# and pans the mouse slowly with xdotool, and reads the "fps: N" lines that
# VALDRUNE_LOG_FPS makes the game log once a second (with PASSES=1 in the
# environment also the per-pass times of VALDRUNE_LOG_GPU_PASSES). Prints
# the mean, median and lowest second after the first two seconds of flight,
# plus the machine's load.
set -uo pipefail
cd "$(dirname "$0")/../.."

GAME="${1:-build/bin/game}"
SIZE="${2:--720}"
SECONDS_TO_FLY="${3:-30}"
shift $(( $# < 3 ? $# : 3 ))

if [ -z "${VALDRUNE_FLY_INNER:-}" ]; then
  export VALDRUNE_FLY_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x720x24" "$0" "$GAME" "$SIZE" "$SECONDS_TO_FLY" "$@"
fi

work="$(mktemp -d)"
cleanup() {
  [ -n "${GAME_PID:-}" ] && kill -0 "$GAME_PID" 2>/dev/null && kill "$GAME_PID" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config" VALDRUNE_NO_MESSAGEBOX=1 VALDRUNE_LOG_FPS=1
# The per-pass timing waits for the device between passes, which costs frame
# rate: ask for it with PASSES=1, and take frame rates from runs without it.
if [ -n "${PASSES:-}" ]; then export VALDRUNE_LOG_GPU_PASSES=1; else unset VALDRUNE_LOG_GPU_PASSES; fi

"$GAME" -seed 12345 -win -novs "$SIZE" "$@" >"$work/out" 2>"$work/err" &
GAME_PID=$!
for _ in $(seq 600); do
  grep -q "total start-up time" "$work/out" 2>/dev/null && break
  kill -0 "$GAME_PID" 2>/dev/null || { echo "game ended at start-up"; cat "$work/err"; exit 1; }
  sleep 0.1
done
WINDOW=""
for _ in $(seq 100); do
  WINDOW="$(xdotool search --onlyvisible --pid "$GAME_PID" 2>/dev/null | head -1)"
  [ -n "$WINDOW" ] && break
  sleep 0.1
done
[ -n "$WINDOW" ] || { echo "no game window"; exit 1; }
xdotool windowfocus "$WINDOW" 2>/dev/null
# The cursor starts at the window's centre, where the game's mouse look rests,
# so the flight starts level whatever the window's size.
eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
xdotool mousemove --window "$WINDOW" $((WIDTH / 2)) $((HEIGHT / 2))
sleep 1
start_line=$(wc -l <"$work/out")

xdotool keydown w
end=$(( $(date +%s) + SECONDS_TO_FLY ))
while [ "$(date +%s)" -lt "$end" ]; do
  xdotool mousemove_relative -- 4 0
  sleep 0.25
done
xdotool keyup w
kill "$GAME_PID" 2>/dev/null
wait "$GAME_PID" 2>/dev/null

tail -n +"$((start_line + 1))" "$work/out" >"$work/flight"
echo "game: $GAME $SIZE $* (seed 12345, $SECONDS_TO_FLY s of flight)"
sed -n 's/^fps: \([0-9]*\)$/\1/p' "$work/flight" | tail -n +3 | sort -n | awk '
  { v[NR] = $1; s += $1 }
  END { if (NR == 0) { print "no fps lines"; exit 1 }
        printf "fps: mean %.1f  median %d  lowest %d  (%d seconds)\n", s / NR, v[int((NR + 1) / 2)], v[1], NR }'
# The per-pass tables: the mean of each pass over the logged seconds.
for kind in gpu pass; do
  grep "^$kind ms:" "$work/flight" | tail -n +3 | awk -v kind="$kind" '
    { for (i = 3; i <= NF; i++) { split($i, kv, "="); if (!(kv[1] in sum)) order[++n] = kv[1]; sum[kv[1]] += kv[2] }
      lines++ }
    END { if (lines == 0) exit 0
          printf "%s ms per frame (mean of %d seconds):", kind, lines
          for (i = 1; i <= n; i++) printf " %s=%.2f", order[i], sum[order[i]] / lines
          printf "\n" }'
done
echo "load: $(uptime | sed 's/.*load average: //')"
