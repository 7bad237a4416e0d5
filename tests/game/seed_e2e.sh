#!/usr/bin/env bash
# The game started with "-seed N" logs that seed, builds its first world from
# it (the same world as "worldgen --seed N": same "ht range" line) and keeps
# running until the session asks it to end.
#   seed_e2e.sh GAME_BINARY WORLDGEN_BINARY
# Every run is bounded by `timeout`. Exit code 77 means skipped (no display).
set -uo pipefail

GAME="$1"
WORLDGEN="$2"
SEED=12345
RUN_LIMIT=60  # seconds any run may take

fail() { echo "FAIL: $*" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "no X display: skipped"; exit 77; }

work="$(mktemp -d)"
GAME_PID=""
cleanup() {
  [ -n "$GAME_PID" ] && kill -KILL "$GAME_PID" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config"
export VALDRUNE_TEST_TRACE=1  # the loop reports each of its seconds (game/testTrace.h)
export VALDRUNE_NO_MESSAGEBOX=1
unset VALDRUNE_TEST_FATAL

"$GAME" -360 -seed "$SEED" >"$work/out" 2>"$work/err" &
GAME_PID=$!
# Wait (bounded) until the start-up is over, then let the loop run a while.
for _ in $(seq $((RUN_LIMIT * 10))); do
  grep -q '^total start-up time:' "$work/out" && break
  kill -0 "$GAME_PID" 2>/dev/null || break
  sleep 0.1
done
# A second of the main loop, as the game reports it.
for _ in $(seq $((RUN_LIMIT * 10))); do
  grep -q '^trace: camera ' "$work/out" && break
  kill -0 "$GAME_PID" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$GAME_PID" 2>/dev/null || { cat "$work/out" "$work/err" >&2; fail "the game stopped on its own"; }
grep -q '^trace: camera ' "$work/out" || fail "the main loop did not run a second"
kill -TERM "$GAME_PID"
for _ in $(seq $((RUN_LIMIT * 10))); do
  kill -0 "$GAME_PID" 2>/dev/null || break
  sleep 0.1
done
wait "$GAME_PID"
rc=$?
GAME_PID=""
[ "$rc" = 0 ] || { cat "$work/out" "$work/err" >&2; fail "exit code $rc"; }

out="$work/out"
grep -qxF "game_rnd_seed=$SEED;" "$out" || { cat "$out" >&2; fail "no seed line for $SEED"; }
grep -qE '^generated hmap in [0-9]+ ms$' "$out" || { cat "$out" >&2; fail "no generation time"; }
grep -qE '^computed +92160 erosion droplets in ' "$out" || { cat "$out" >&2; fail "no erosion line"; }
grep -qxF "array size 0M (256x256)" "$out" || { cat "$out" >&2; fail "no array size line"; }
# The seed line comes before the world's lines, the start-up time after them.
order="$(grep -nE '^(game_rnd_seed=|ht range |total start-up time:)' "$out" | cut -d: -f2 | cut -c1-8 | tr '\n' '|')"
[ "$order" = "game_rnd|ht range|total st|" ] || { cat "$out" >&2; fail "log order: $order"; }

game_range="$(grep '^ht range ' "$out")"
timeout -s KILL "$RUN_LIMIT" "$WORLDGEN" --seed "$SEED" --out "$work/world" >"$work/wg" 2>&1 ||
  { cat "$work/wg" >&2; fail "worldgen failed"; }
wg_range="$(grep '^ht range ' "$work/wg")"
[ -n "$game_range" ] && [ "$game_range" = "$wg_range" ] ||
  fail "game '$game_range' differs from worldgen '$wg_range'"
echo "ok: $game_range"
