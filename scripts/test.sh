#!/usr/bin/env bash
# Sets up, builds and runs every test through CTest. Tests that need a window
# get one from Xvfb; none of them may block on a message box.
#   scripts/test.sh [--sanitize] [ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_ARGS=()
BUILD_DIR=build
if [ "${1:-}" = "--sanitize" ]; then
  BUILD_ARGS+=(--sanitize); BUILD_DIR=build-sanitize; shift
fi

scripts/setup.sh
scripts/build.sh "${BUILD_ARGS[@]}"

export VALDRUNE_NO_MESSAGEBOX=1
# Sanitizer builds: leaks inside system libraries are not ours to fix.
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
XDG_CONFIG_HOME="$(mktemp -d)"
export XDG_CONFIG_HOME
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT

cd "$BUILD_DIR"
xvfb-run -a -s "-screen 0 1280x720x24" \
  ctest --output-on-failure -j "$(nproc)" "$@"
