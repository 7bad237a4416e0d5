#!/usr/bin/env bash
# The Windows build makes the same worlds as the Linux build: worldgen.exe
# (under Wine) and the native worldgen write identical files, raw arrays,
# previews and summary, for every case given: a seed, optionally followed by
# more worldgen options (water, simulation steps, erosion).
#   worldgen_matches_linux.sh LINUX_WORLDGEN WINDOWS_WORLDGEN "SEED [OPTIONS]"...
set -euo pipefail
linux=$1 windows=$2
shift 2
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

status=0
for case in "$@"; do
  read -r seed options <<<"$case"
  # shellcheck disable=SC2086 # the options are separate words
  "$linux" --seed "$seed" $options --out "$work/linux-$seed" >"$work/linux-$seed.log"
  # shellcheck disable=SC2086
  "$here/../../scripts/wine-run.sh" "$windows" --seed "$seed" $options --out "$work/windows-$seed" >"$work/windows-$seed.log"
  for f in height.f32 target_height.f32 water.f32x4 layers.bin surface.bin height.png colour.png world.txt; do
    if ! cmp -s "$work/linux-$seed/$f" "$work/windows-$seed/$f"; then
      echo "seed $seed: $f differs between the Linux and the Windows build"
      status=1
    fi
  done
  # The log's height range line too (CR LF from the Windows program).
  lrange=$(grep '^ht range' "$work/linux-$seed.log")
  wrange=$(tr -d '\r' <"$work/windows-$seed.log" | grep '^ht range')
  if [ "$lrange" != "$wrange" ]; then
    echo "seed $seed: '$lrange' (Linux) but '$wrange' (Windows)"
    status=1
  fi
  [ $status -eq 0 ] && echo "seed $seed${options:+ $options}: identical ($lrange, height.f32 $(sha256sum "$work/linux-$seed/height.f32" | cut -c1-16))"
done
exit $status
