#!/usr/bin/env bash
# Sets up, builds what a player needs (the launcher, the game, the tools and
# the data files; no tests or benchmarks) and starts the launcher. The game
# itself is build/bin/game.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh --player
exec build/bin/launcher
