#!/usr/bin/env bash
# Configures and builds Valdrune into build/ (Release, assertions on).
#   scripts/build.sh             Release build into build/
#   scripts/build.sh --sanitize  ASan + UBSan build into build-sanitize/
#   scripts/build.sh --player    only what a player needs: the two programs, the tools, the data files
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=build
EXTRA=()
TARGETS=()
for arg in "$@"; do
  case "$arg" in
    --sanitize) BUILD_DIR=build-sanitize; EXTRA+=(-DVALDRUNE_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    --player) TARGETS+=(--target player) ;;
    *) echo "usage: scripts/build.sh [--sanitize] [--player]" >&2; exit 2 ;;
  esac
done
[ ${#EXTRA[@]} -eq 0 ] && EXTRA+=(-DCMAKE_BUILD_TYPE=Release)

cmake -S . -B "$BUILD_DIR" "${EXTRA[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" "${TARGETS[@]}"
