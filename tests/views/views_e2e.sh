#!/usr/bin/env bash
# End to end: the view set of one seed renders under the test display, every
# picture is written, and in the high view the land's far edge meets the sky
# (view_set exits with 2 when the mean difference passes its limit).
#   views_e2e.sh VIEW_SET_BINARY SEED
set -uo pipefail
[ -n "${DISPLAY:-}" ] || { echo "no X display: skipped"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export VALDRUNE_NO_MESSAGEBOX=1
"$1" --seed "$2" --out "$work" --size 640 360 >"$work/log" 2>&1
status=$?
cat "$work/log" | grep -E "edge difference|wrote|landed"
[ $status -eq 0 ] || { echo "FAIL: view_set exited with $status"; tail -20 "$work/log"; exit 1; }
for view in start scorch globe_0.5s globe_2s globe_6s high high_flooded sunset; do
  f="$work/seed$2_$view.png"
  [ -s "$f" ] || { echo "FAIL: $f is missing"; exit 1; }
done
grep -q "edge difference: mean" "$work/log" || { echo "FAIL: no edge measurement"; exit 1; }
echo "ok"
