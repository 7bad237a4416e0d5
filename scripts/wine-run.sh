#!/usr/bin/env bash
# Runs a Windows program of build-win/ under Wine (CTest's emulator for the
# cross build). Uses $WINEPREFIX when set (scripts/test.sh makes one per run,
# shared by every test); otherwise a temporary prefix made and removed here.
set -euo pipefail
WINE=${VALDRUNE_WINE:-/usr/lib/wine/wine64}
export WINEDEBUG=${WINEDEBUG:--all}
# Wine must not pop up its own dialogs (crash reports, Mono or Gecko installers).
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml=;winemenubuilder.exe=d"}
if [ -z "${WINEPREFIX:-}" ]; then
  WINEPREFIX="$(mktemp -d)"
  export WINEPREFIX
  trap 'rm -rf "$WINEPREFIX"' EXIT
  "$WINE" "$@"
  exit $?
fi
exec "$WINE" "$@"
