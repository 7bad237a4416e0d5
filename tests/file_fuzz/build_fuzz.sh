#!/usr/bin/env bash
# Builds the libFuzzer targets of the file readers with clang, ASan and UBSan:
#   tga_fuzz, dds_fuzz, shader_cache_fuzz, settings_fuzz
#   tests/file_fuzz/build_fuzz.sh [output folder]   (default: build-fuzz)
# Run one, for example, for ten minutes on its seeds:
#   build-fuzz/dds_fuzz -max_total_time=600 -timeout=10 -rss_limit_mb=2048 build-fuzz/corpus_dds tests/file_fuzz/corpus_dds
# and keep what it found, minimised, with -merge=1 into tests/file_fuzz/corpus_dds (crash inputs into
# tests/file_fuzz/crashes as READER-NAME, e.g. crashes/dds-mips; the replay test runs both in CTest).
set -euo pipefail
cd "$(dirname "$0")/../.."
OUT="${1:-build-fuzz}"
if ! command -v clang++ >/dev/null; then
  echo "build_fuzz: clang++ is not installed (scripts/setup.sh installs clang and libclang-rt-14-dev)" >&2
  exit 1
fi
mkdir -p "$OUT"
FLAGS=(-std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined
       -Ilibs/inc -Ikiln)
SRCS=(tests/file_fuzz/fuzz_files.cpp libs/src/log.cpp libs/src/streams.cpp libs/src/tga.cpp libs/src/utils.cpp
      kiln/render/ddsFile.cpp kiln/render/shaderCacheFile.cpp kiln/platform/settingsStore.cpp)
build() {
  local name="$1" define="$2"
  clang++ "${FLAGS[@]}" -fsanitize=fuzzer "-D$define" "${SRCS[@]}" -o "$OUT/$name"
  mkdir -p "$OUT/${name%_fuzz}_found"
}
# Two compilers at a time: the machine has two cores.
build tga_fuzz FUZZ_TGA & build dds_fuzz FUZZ_DDS & wait
build shader_cache_fuzz FUZZ_SHADER_CACHE & build settings_fuzz FUZZ_SETTINGS & wait
for t in tga dds shader_cache settings; do [ -x "$OUT/${t}_fuzz" ] || { echo "build_fuzz: ${t}_fuzz failed" >&2; exit 1; }; done
echo "build_fuzz: $OUT/{tga,dds,shader_cache,settings}_fuzz"
