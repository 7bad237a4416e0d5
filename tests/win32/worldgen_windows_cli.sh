#!/usr/bin/env bash
# worldgen.exe under Wine: argument errors, an unusable output folder, and a
# second world replacing the first in place (Windows has no atomic folder
# swap: the platform layer renames three times), keeping other programs'
# files as TARGET.old-XXXXXX.
#   worldgen_windows_cli.sh WORLDGEN_EXE
set -uo pipefail
exe=$1
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; fi; }
run() { "$here/../../scripts/wine-run.sh" "$exe" "$@" >"$work/out.txt" 2>"$work/err.txt"; echo $?; }

code=$(run --seed abc --out "$work/never")
check "bad seed exits 2 with the usage" '[ "$code" = 2 ] && grep -q "usage: worldgen" "$work/err.txt"'
check "bad arguments write nothing" '[ ! -e "$work/never" ]'

echo x >"$work/plainfile"
code=$(run --seed 1 --out "$work/plainfile")
check "a file in the folder's place exits 1 with a message" '[ "$code" = 1 ] && grep -q "worldgen: " "$work/err.txt"'

code=$(run --seed 1 --out "$work/w")
check "first world written" '[ "$code" = 0 ] && grep -q "^seed=1" "$work/w/world.txt"'
code=$(run --seed 2 --out "$work/w")
check "second world replaces the first" '[ "$code" = 0 ] && grep -q "^seed=2" "$work/w/world.txt"'
check "nothing left beside it" '[ "$(ls "$work" | grep -v "^out.txt$\|^err.txt$\|^plainfile$")" = w ]'

echo mine >"$work/w/notes.txt"
code=$(run --seed 3 --out "$work/w")
check "third world written" '[ "$code" = 0 ] && grep -q "^seed=3" "$work/w/world.txt" && [ ! -e "$work/w/notes.txt" ]'
check "the old world with the foreign file is kept" 'ls -d "$work"/w.old-* >/dev/null 2>&1 && [ "$(cat "$work"/w.old-*/notes.txt)" = mine ]'
check "the run says where it kept it" 'grep -q "kept as" "$work/out.txt"'
[ $fail -eq 0 ] && echo "worldgen.exe: arguments, errors and replacing a world in place all as on Linux"
exit $fail
