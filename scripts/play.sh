#!/usr/bin/env bash
# Sets up, builds and starts Valdrune (the launcher; the game itself is build/bin/game).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
if [ -x build/bin/launcher ]; then
  exec build/bin/launcher "$@"
fi
exec build/bin/game "$@"
