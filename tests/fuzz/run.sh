#!/bin/bash
# Builds the `fuzz` preset and runs the fuzzers for FUZZ_SECONDS together (60 by default):
# half for the archive reader, starting from archives of our own writer, a quarter for the
# LZMA2 decoder against liblzma's, starting from liblzma's streams, and a quarter for our
# coder of repeated data, round trip. Exit status 0 when nothing was found.
set -euo pipefail
cd "$(dirname "$0")/../.."

# The fuzz preset builds with clang 16: clang 14 cannot compile libstdc++ 12's std::expected
# (the preset declares the concepts feature level it needs).
scripts/setup
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j2 --target archive_reader_fuzz archive_fuzz_seeds lzma2_decoder_fuzz lzma2_fuzz_seeds \
    repeat_coder_fuzz

total=${FUZZ_SECONDS:-60}
reader_seconds=$((total / 2))
decoder_seconds=$((total / 4))
repeat_seconds=$((total - reader_seconds - decoder_seconds))
bin=build/fuzz/tests/fuzz

# fuzz TARGET SEEDER NAME SECONDS: fresh seeds from SEEDER (- for none), a corpus kept
# between runs.
fuzz() {
    local seeds=build/fuzz/$3_seeds corpus=build/fuzz/$3_corpus
    rm -rf "$seeds"
    mkdir -p "$seeds" "$corpus"
    [ "$2" = - ] || "$bin/$2" "$seeds"
    "$bin/$1" -max_total_time="$4" -max_len=65536 -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
        "$corpus" "$seeds"
}

fuzz archive_reader_fuzz archive_fuzz_seeds fuzz "$reader_seconds"
fuzz lzma2_decoder_fuzz lzma2_fuzz_seeds lzma2 "$decoder_seconds"
fuzz repeat_coder_fuzz - repeat "$repeat_seconds"
