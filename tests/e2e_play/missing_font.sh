#!/usr/bin/env bash
# The game without font.tga beside it ends at start-up through the fatal
# path: exit code 100 and "can't load font.tga" on standard error.
#   missing_font.sh GAME_BINARY
set -uo pipefail
GAME="$1"
[ -n "${DISPLAY:-}" ] || { echo "no X display: skipped"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" VALDRUNE_NO_MESSAGEBOX=1
mkdir "$work/bin"
cp "$GAME" "$work/bin/game"
timeout -s KILL 60 "$work/bin/game" -360 >"$work/out" 2>"$work/err"
rc=$?
[ "$rc" = 100 ] || { cat "$work/out" "$work/err" >&2; echo "FAIL: exit code $rc, expected 100" >&2; exit 1; }
grep -q "can't load font.tga" "$work/err" || { cat "$work/err" >&2; echo "FAIL: no font message" >&2; exit 1; }
grep -q "closed all systems" "$work/out" || { echo "FAIL: the shutdown did not run" >&2; exit 1; }
echo PASS
