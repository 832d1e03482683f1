#!/bin/bash
# Builds the `fuzz` preset and runs the fuzzers for FUZZ_SECONDS together (60 by default):
# two thirds for the archive reader, starting from archives of our own writer, one third
# for the LZMA2 decoder against liblzma's, starting from liblzma's streams. Exit status 0
# when nothing was found.
set -euo pipefail
cd "$(dirname "$0")/../.."

# The fuzz preset builds with clang 16: clang 14 cannot compile libstdc++ 12's std::expected
# (the preset declares the concepts feature level it needs).
scripts/setup
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j2 --target archive_reader_fuzz archive_fuzz_seeds lzma2_decoder_fuzz lzma2_fuzz_seeds

total=${FUZZ_SECONDS:-60}
reader_seconds=$((total * 2 / 3))
decoder_seconds=$((total - reader_seconds))
bin=build/fuzz/tests/fuzz
seeds=build/fuzz/fuzz_seeds
corpus=build/fuzz/fuzz_corpus
rm -rf "$seeds"
mkdir -p "$seeds" "$corpus"
"$bin/archive_fuzz_seeds" "$seeds"
"$bin/archive_reader_fuzz" -max_total_time="$reader_seconds" -max_len=65536 -timeout=30 \
    -rss_limit_mb=2048 -print_final_stats=1 "$corpus" "$seeds"

lzma2_seeds=build/fuzz/lzma2_seeds
lzma2_corpus=build/fuzz/lzma2_corpus
rm -rf "$lzma2_seeds"
mkdir -p "$lzma2_seeds" "$lzma2_corpus"
"$bin/lzma2_fuzz_seeds" "$lzma2_seeds"
"$bin/lzma2_decoder_fuzz" -max_total_time="$decoder_seconds" -max_len=65536 -timeout=30 \
    -rss_limit_mb=2048 -print_final_stats=1 "$lzma2_corpus" "$lzma2_seeds"
