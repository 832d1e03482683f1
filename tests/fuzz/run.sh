#!/bin/bash
# Builds the `fuzz` preset and runs the archive reader's fuzzer for FUZZ_SECONDS (60 by
# default), starting from archives of our own writer. Exit status 0 when nothing was found.
set -euo pipefail
cd "$(dirname "$0")/../.."

# libstdc++ 12's std::expected needs clang 16 (with its concepts feature level declared);
# clang 14, the default, cannot compile it.
if ! command -v clang++-16 >/dev/null; then
    apt-get install -y -qq clang-16 libclang-rt-16-dev >/dev/null
fi
flags="-fsanitize=address,fuzzer-no-link -O1 -g -Wno-macro-redefined -D__cpp_concepts=202002L"
cmake --preset fuzz -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="-fsanitize=address,fuzzer-no-link -O1 -g" >/dev/null
cmake --build --preset fuzz -j2 --target archive_reader_fuzz archive_fuzz_seeds

bin=build/fuzz/tests/fuzz
seeds=build/fuzz/fuzz_seeds
corpus=build/fuzz/fuzz_corpus
rm -rf "$seeds"
mkdir -p "$seeds" "$corpus"
"$bin/archive_fuzz_seeds" "$seeds"
"$bin/archive_reader_fuzz" -max_total_time="${FUZZ_SECONDS:-60}" -max_len=65536 -timeout=30 \
    -rss_limit_mb=2048 -print_final_stats=1 "$corpus" "$seeds"
