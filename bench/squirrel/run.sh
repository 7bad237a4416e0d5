#!/usr/bin/env bash
# Runs every Squirrel benchmark script here with our sq interpreter and, when it is present, with the
# reference interpreter, interleaved (ours, reference, ours, ...) so that both see the same machine load.
# For each script it keeps the best of N runs of CPU time (user + system: steadier than wall time on a
# busy machine) and the smallest peak resident memory, and prints the ratio ours / reference (at or below
# 1.00 means ours is as fast or as small). "out" says whether both printed the same result.
#   bench/squirrel/run.sh [-n runs] [path to our sq] [path to the reference sq]
# Defaults: 5 runs, build/bin/sq, and $SQ_REFERENCE or ../shared/tools/squirrel-3.0.7/sq beside the checkout.
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
RUNS=5
if [ "${1:-}" = "-n" ]; then RUNS="$2"; shift 2; fi
OURS="${1:-$ROOT/build/bin/sq}"
REF="${2:-${SQ_REFERENCE:-}}"
if [ -z "$REF" ]; then
  for dir in "$ROOT/../shared" "$ROOT/../../shared"; do
    [ -x "$dir/tools/squirrel-3.0.7/sq" ] && { REF="$dir/tools/squirrel-3.0.7/sq"; break; }
  done
fi
[ -x "$OURS" ] || { echo "run.sh: no sq interpreter at $OURS (build the target sq first)" >&2; exit 1; }
[ -n "$REF" ] && [ ! -x "$REF" ] && { echo "run.sh: no reference interpreter at $REF" >&2; exit 1; }
TIME=/usr/bin/time
[ -x "$TIME" ] || TIME="" # without GNU time: CPU time from bash, no memory figures
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT

# run SQ SCRIPT OUTFILE: prints "cpu_seconds peak_kb exit_code". The CPU time is the subshell's children
# time from the shell's own `times` (milliseconds; GNU time prints only hundredths).
run() {
  local rc=0 kb=0
  (
    status=0
    if [ -n "$TIME" ]; then
      "$TIME" -f '%M' -o "$TMP/time" "$1" "$2" > "$3" 2>&1 || status=$?
    else
      "$1" "$2" > "$3" 2>&1 || status=$?
    fi
    echo "$status" > "$TMP/rc"
    times > "$TMP/times"
  )
  rc=$(cat "$TMP/rc")
  # GNU time reports a failed command on a line of its own before the figures
  [ -n "$TIME" ] && kb=$(tail -n 1 "$TMP/time")
  # second line of `times`: the children's user and system time, as 0m0.123s 0m0.004s
  tail -n 1 "$TMP/times" | awk -v kb="$kb" -v rc="$rc" '{
    split($1, u, /[ms]/); split($2, s, /[ms]/)
    printf "%.3f %s %s\n", u[1] * 60 + u[2] + s[1] * 60 + s[2], kb, rc }'
}

min() { awk -v a="$1" -v b="$2" 'BEGIN { print (b < a ? b : a) }'; }

echo "runs: best of $RUNS; load: $(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown)"
echo "ours: $OURS"
echo "reference: ${REF:-(not present)}"
if [ -n "$REF" ]; then
  printf '%-16s %9s %9s %6s   %9s %9s %6s   %s\n' script "ours cpu" "ref cpu" ratio "ours MB" "ref MB" ratio out
else
  printf '%-16s %9s %9s   %s\n' script "ours cpu" "ours MB" result
fi
status=0
for path in "$HERE"/*.nut; do
  script="$(basename "$path" .nut)"
  best_o=999999 mem_o=999999999 best_r=999999 mem_r=999999999 failed=""
  for ((i = 0; i < RUNS; i++)); do
    read -r cpu kb rc < <(run "$OURS" "$path" "$TMP/ours.out")
    [ "$rc" -ne 0 ] && failed="ours exit $rc"
    best_o=$(min "$best_o" "$cpu"); mem_o=$(min "$mem_o" "$kb")
    if [ -n "$REF" ]; then
      read -r cpu kb rc < <(run "$REF" "$path" "$TMP/ref.out")
      [ "$rc" -ne 0 ] && failed="reference exit $rc"
      best_r=$(min "$best_r" "$cpu"); mem_r=$(min "$mem_r" "$kb")
    fi
  done
  [ -n "$failed" ] && status=1
  if [ -n "$REF" ]; then
    same=same
    cmp -s "$TMP/ours.out" "$TMP/ref.out" || same=DIFFERENT
    [ -n "$failed" ] && same="FAILED ($failed)"
    awk -v s="$script" -v o="$best_o" -v r="$best_r" -v mo="$mem_o" -v mr="$mem_r" -v same="$same" 'BEGIN {
      printf "%-16s %8.3fs %8.3fs %6.2f   %9.1f %9.1f %6s   %s\n", s, o, r, (r > 0 ? o / r : 0),
        mo / 1024, mr / 1024, (mr > 0 ? sprintf("%.2f", mo / mr) : "-"), same }'
  else
    result="$(tr '\n' ' ' < "$TMP/ours.out")"
    [ -n "$failed" ] && result="FAILED ($failed): $result"
    awk -v s="$script" -v o="$best_o" -v mo="$mem_o" -v res="$result" 'BEGIN {
      printf "%-16s %8.3fs %9.1f   %s\n", s, o, mo / 1024, res }'
  fi
done
exit $status
