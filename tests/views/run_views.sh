#!/usr/bin/env bash
# Renders the fixed views of seeds 12345 and 10 (game mode at the start,
# scorch marks close up, a water globe 0.5 s, 2 s and 6 s after landing, the
# dev camera high above, a sunset) into PNG files, under Xvfb when there is
# no display.
#   tests/views/run_views.sh [OUT_DIR] [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-views}"
build="${2:-$here/../../build}"
bin="$build/bin/view_set"
[ -x "$bin" ] || { echo "build view_set first (scripts/build.sh)" >&2; exit 1; }
mkdir -p "$out"
export VALDRUNE_NO_MESSAGEBOX=1
run() {
  if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1280x720x24" "$@"; fi
}
status=0
for seed in 12345 10; do
  run "$bin" --seed "$seed" --out "$out" || status=$?
done
exit $status
