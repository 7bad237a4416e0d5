#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, ASan and UBSan: squirrel_fuzz (compiler, VM and libraries from
# script text) and squirrel_rex_fuzz (the regular-expression engine: pattern and text).
#   tests/squirrel_fuzz/build_fuzz.sh [output folder]   (default: build-fuzz)
# Run it, for example, for ten minutes with the conformance scripts as seeds:
#   build-fuzz/squirrel_fuzz -max_total_time=600 -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
#       build-fuzz/corpus tests/squirrel/fuzz_corpus tests/squirrel/scripts
# and keep what it found, minimised, with -merge=1 into tests/squirrel/fuzz_corpus (fuzz_corpus_rex for
# squirrel_rex_fuzz).
set -euo pipefail
cd "$(dirname "$0")/../.."
OUT="${1:-build-fuzz}"
if ! command -v clang++ >/dev/null; then
  echo "build_fuzz: clang++ is not installed (scripts/setup.sh installs clang and libclang-rt-14-dev)" >&2
  exit 1
fi
rm -rf "$OUT/obj"
mkdir -p "$OUT/obj" "$OUT/corpus"
FLAGS=(-std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined
       -Ilibs/squirrel/include -Ilibs/squirrel/src -Ilibs/squirrel/stdlib)
srcs=(libs/squirrel/src/*.cpp libs/squirrel/stdlib/*.cpp)
objs=()
for src in "${srcs[@]}"; do objs+=("$OUT/obj/$(basename "${src%.cpp}").o"); done
# Two compilers at a time: the machine has two cores.
for i in "${!srcs[@]}"; do
  echo "clang++ ${FLAGS[*]} -fsanitize=fuzzer-no-link -c ${srcs[$i]} -o ${objs[$i]}"
done | xargs -P 2 -I{} sh -c '{}'
for obj in "${objs[@]}"; do
  [ -f "$obj" ] || { echo "build_fuzz: compiling $obj failed" >&2; exit 1; }
done
clang++ "${FLAGS[@]}" -fsanitize=fuzzer -DSQ_FUZZ_LIBFUZZER tests/squirrel_fuzz/fuzz_squirrel.cpp "${objs[@]}" -o "$OUT/squirrel_fuzz"
clang++ "${FLAGS[@]}" -fsanitize=fuzzer -DSQ_FUZZ_LIBFUZZER tests/squirrel_fuzz/fuzz_rex.cpp "$OUT/obj/sqstdrex.o" -o "$OUT/squirrel_rex_fuzz"
echo "build_fuzz: $OUT/squirrel_fuzz $OUT/squirrel_rex_fuzz"
