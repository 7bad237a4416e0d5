#!/usr/bin/env bash
# Runs the Squirrel benchmark scripts with the sq interpreter and prints, for each, the wall time and the
# CPU time (user + system; the fairer figure on a busy machine) and the script's own result line.
#   bench/squirrel/run.sh [path to sq]   (default: build/bin/sq)
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
SQ="${1:-$HERE/../../build/bin/sq}"
[ -x "$SQ" ] || { echo "run.sh: no sq interpreter at $SQ (build the target sq first)" >&2; exit 1; }
status=0
printf '%-14s %9s %9s   %s\n' script wall cpu result
for script in fib table_loop array_loop method_calls string_build; do
  TIMEFORMAT='%R %U %S'
  if timing=$( { time "$SQ" "$HERE/$script.nut" > "/tmp/sqbench.$$" 2>&1; } 2>&1 ); then rc=0; else rc=$?; fi
  out="$(tr '\n' ' ' < "/tmp/sqbench.$$")"
  rm -f "/tmp/sqbench.$$"
  read -r wall user sys <<< "$timing"
  cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.3f", u + s }')
  if [ "$rc" -ne 0 ]; then out="FAILED (exit $rc): $out"; status=1; fi
  printf '%-14s %8.3fs %8.3fs   %s\n' "$script" "$wall" "$cpu" "$out"
done
exit $status
