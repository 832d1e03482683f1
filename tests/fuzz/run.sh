#!/bin/bash
# Builds the `fuzz` preset and runs the archive reader's fuzzer for FUZZ_SECONDS (60 by
# default), starting from archives of our own writer. Exit status 0 when nothing was found.
set -euo pipefail
cd "$(dirname "$0")/../.."

# The fuzz preset builds with clang 16: clang 14 cannot compile libstdc++ 12's std::expected
# (the preset declares the concepts feature level it needs).
scripts/setup
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j2 --target archive_reader_fuzz archive_fuzz_seeds

bin=build/fuzz/tests/fuzz
seeds=build/fuzz/fuzz_seeds
corpus=build/fuzz/fuzz_corpus
rm -rf "$seeds"
mkdir -p "$seeds" "$corpus"
"$bin/archive_fuzz_seeds" "$seeds"
"$bin/archive_reader_fuzz" -max_total_time="${FUZZ_SECONDS:-60}" -max_len=65536 -timeout=30 \
    -rss_limit_mb=2048 -print_final_stats=1 "$corpus" "$seeds"
