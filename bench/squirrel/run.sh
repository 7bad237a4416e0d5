#!/usr/bin/env bash
# Runs the Squirrel benchmark scripts with the sq interpreter and prints the wall time of each.
#   bench/squirrel/run.sh [path to sq]   (default: build/bin/sq)
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
SQ="${1:-$HERE/../../build/bin/sq}"
[ -x "$SQ" ] || { echo "run.sh: no sq interpreter at $SQ (build the target sq first)" >&2; exit 1; }
status=0
for script in fib table_loop array_loop method_calls string_build; do
  start=$(date +%s%N)
  if out=$("$SQ" "$HERE/$script.nut" 2>&1); then result="${out//$'\n'/ }"; else result="FAILED: ${out//$'\n'/ }"; status=1; fi
  end=$(date +%s%N)
  printf '%-14s %8.3f s   %s\n' "$script" "$(( (end - start) / 1000000 ))e-3" "$result"
done
exit $status
