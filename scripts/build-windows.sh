#!/usr/bin/env bash
# Cross-compiles the Windows build into build-win/ with mingw-w64: game.exe,
# launcher.exe, worldgen.exe and sq.exe in build-win/bin/ with their data
# files, a folder that runs as it is on Windows (C and C++ runtimes linked
# statically). The build-time tools (shader cache, textures, font, icon) run
# natively: their targets are built in the Linux build (build/) first and the
# files are copied beside the .exe files.
#   scripts/build-windows.sh          everything, tests included
#   scripts/build-windows.sh --player only the programs and their data files
set -euo pipefail
cd "$(dirname "$0")/.."

TARGETS=()
for arg in "$@"; do
  case "$arg" in
    --player) TARGETS+=(--target player) ;;
    *) echo "usage: scripts/build-windows.sh [--player]" >&2; exit 2 ;;
  esac
done

# The data files from the native tools.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target font_tga icon_tga dds_textures shader_cache worldgen

cmake -S . -B build-win -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DVALDRUNE_HOST_BIN_DIR="$PWD/build/bin" >/dev/null
cmake --build build-win -j "$(nproc)" "${TARGETS[@]}"
