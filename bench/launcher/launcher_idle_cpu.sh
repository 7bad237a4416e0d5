#!/usr/bin/env bash
# The launcher's CPU use while the player only looks at it: starts the
# launcher on the current X display (run under xvfb-run without one), waits
# for its first paint, then reads its CPU time from /proc over a few
# seconds, several times, and prints each figure and the best.
#   launcher_idle_cpu.sh [LAUNCHER_BINARY] [SECONDS] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
LAUNCHER="${1:-$here/../../build/bin/launcher}"
SECONDS_PER_RUN="${2:-5}"
RUNS="${3:-3}"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x720x24" "$0" "$@"
fi

work="$(mktemp -d)"
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config" VALDRUNE_NO_MESSAGEBOX=1

"$LAUNCHER" >"$work/out" 2>&1 &
pid=$!
until grep -q "resized screen buffer" "$work/out"; do
  kill -0 "$pid" 2>/dev/null || { cat "$work/out"; echo "launcher ended early" >&2; exit 1; }
  sleep 0.1
done

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
best=""
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
for run in $(seq "$RUNS"); do
  t0=$(cpu_ticks); w0=$(date +%s.%N)
  sleep "$SECONDS_PER_RUN"
  t1=$(cpu_ticks); w1=$(date +%s.%N)
  pct=$(awk -v a="$t0" -v b="$t1" -v s="$w0" -v e="$w1" -v hz="$ticks" 'BEGIN { printf "%.2f", (b - a) / hz / (e - s) * 100 }')
  echo "run $run: ${pct} % of a core over ${SECONDS_PER_RUN} s"
  if [ -z "$best" ] || awk -v p="$pct" -v b="$best" 'BEGIN { exit !(p < b) }'; then best="$pct"; fi
done
echo "launcher idle CPU (best of $RUNS): ${best} % of a core"
