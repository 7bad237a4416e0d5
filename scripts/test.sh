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

# The Windows build's tests run under Wine when the cross compiler and Wine
# are installed (not in sanitizer runs: the Windows build has no sanitizers).
WINE=/usr/lib/wine/wine64
WINDOWS=0
if [ ${#BUILD_ARGS[@]} -eq 0 ] && [ -x "$WINE" ] && command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  WINDOWS=1
  scripts/build-windows.sh
fi

status=0
(cd "$BUILD_DIR" && xvfb-run -a -s "-screen 0 1280x720x24" \
  ctest --output-on-failure -j "$(nproc)" "$@") || status=1

if [ $WINDOWS -eq 1 ]; then
  # One throw-away Wine prefix for the whole run, made before the tests start
  # so that parallel tests do not race to create it.
  WINEPREFIX="$(mktemp -d)"
  export WINEPREFIX WINEDEBUG=-all
  trap 'WINEPREFIX="$WINEPREFIX" /usr/lib/wine/wineserver64 -k 2>/dev/null || true; rm -rf "$XDG_CONFIG_HOME" "$WINEPREFIX"' EXIT
  echo "Windows build: tests under Wine (prefix $WINEPREFIX)"
  xvfb-run -a -s "-screen 0 1280x720x24" bash -c '
    scripts/wine-run.sh wineboot.exe --init >/dev/null 2>&1 || true
    # A crashing program must fail its test, not wait on Wine'\''s crash dialog.
    scripts/wine-run.sh reg.exe add "HKCU\\Software\\Wine\\WineDbg" /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 || true
    cd build-win && ctest --output-on-failure -j "$(nproc)" "$@"' windows-tests "$@" || status=1
fi
exit $status
