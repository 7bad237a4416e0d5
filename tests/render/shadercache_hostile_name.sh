#!/usr/bin/env bash
# The shader-cache tool given source files whose names hold shell syntax: it
# must run the validator on them as plain names (no command in the name runs)
# and still build their caches.
#   shadercache_hostile_name.sh SHADERCACHE VALIDATOR GOOD_SOURCE
set -uo pipefail
TOOL="$1"
VALIDATOR="$2"
GOOD="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir src
for name in 'a$(touch ran_dollar).sh' 'b`touch ran_tick`.sh' 'c"; touch ran_quote; ".sh' "d' e.sh"; do
  cp "$GOOD" "src/$name"
  "$TOOL" "$VALIDATOR" "src/$name" cache work stamp || fail "the tool failed on '$name'"
  [ -s "cache/$name.cache" ] || fail "no cache written for '$name'"
done
found="$(find "$work" -name 'ran_*')"
[ -z "$found" ] || fail "a command in a file name ran: $found"
echo "ok"
