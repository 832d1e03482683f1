#!/bin/bash
# Side-by-side of our 7z writer and reader against 7zz on one corpus (bench/make_corpus.sh).
# Writer: wall time, CPU time and peak memory of `bench_archive_tool pack` against
# `7zz a -t7z -m0=lzma2 -md=8m -mx=5 -mmt=on -mf=off` (the same format: LZMA2 only), and
# the archive sizes. Reader: extraction of our archive to disk by `bench_archive_tool
# unpack` against `7zz x` (of the same archive, and of 7zz's own). The tools alternate
# within each round; figures are ratios ours/7zz, with the machine's load beside them
# (2 shared cores: read wall ratios with it).
# Usage: bench/archive_writer.sh CORPUS_DIR [WORK_DIR] [ROUNDS]
set -euo pipefail
. "$(dirname "$0")/stats.sh"
corpus=$(cd "${1:?usage: archive_writer.sh CORPUS_DIR [WORK_DIR] [ROUNDS]}" && pwd)
work=${2:-/tmp/ostrivo_archive_bench}
rounds=${3:-1}
tool=${BENCH_TOOL:-$(dirname "$0")/../build/default/bench/bench_archive_tool}
tool=$(cd "$(dirname "$tool")" && pwd)/$(basename "$tool")
mkdir -p "$work"
cd "$work"

# measure NAME CMD...: runs CMD, appends "NAME wall user+sys maxrss_kb" to results.
measure() {
    local name=$1
    shift
    /usr/bin/time -f "%e %U %S %M" -o time.out "$@" >/dev/null 2>run.err || { cat run.err >&2; exit 1; }
    read -r wall user sys rss < time.out
    echo "$name $wall $(echo "$user + $sys" | bc) $rss" >> results
}
warm() { tar cf - -C "$corpus" . | cat > /dev/null; }

rm -f results
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((r = 0; r < rounds; ++r)); do
    warm
    rm -f ours.7z
    measure pack_ours "$tool" pack "$corpus" ours.7z
    warm
    rm -f peer.7z
    measure pack_7zz 7zz a -t7z -m0=lzma2 -md=8m -mx=5 -mmt=on -mf=off peer.7z "$corpus/."
    7zz t ours.7z > /dev/null || { echo "7zz t failed on our archive" >&2; exit 1; }
    for who in ours 7zz; do
        rm -rf "x_$who" && mkdir "x_$who" && sync
        if [ $who = ours ]; then
            measure unpack_ours "$tool" unpack ours.7z "x_ours"
        else
            measure unpack_7zz 7zz x -y -o"x_7zz" ours.7z
        fi
    done
    rm -rf x_peer && mkdir x_peer && sync
    measure unpack_7zz_own 7zz x -y -ox_peer peer.7z
    diff -r "$corpus" x_ours > /dev/null || { echo "our extraction differs from the corpus" >&2; exit 1; }
done
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"

input=$(du -sb "$corpus" | cut -f1)
avg() { awk -v n="$1" -v f="$2" '$1 == n { s += $f; c++ } END { printf "%.3f", s / c }' results; }
echo "corpus: $((input / 1048576)) MB"
printf "%-26s %10s %10s %10s\n" "" "wall s" "cpu s" "peak MB"
for n in pack_ours pack_7zz unpack_ours unpack_7zz unpack_7zz_own; do
    printf "%-26s %10s %10s %10.0f\n" "$n" "$(avg $n 2)" "$(avg $n 3)" "$(echo "$(avg $n 4) / 1024" | bc -l)"
done
ours_size=$(stat -c %s ours.7z)
peer_size=$(stat -c %s peer.7z)
echo "archive size: ours $ours_size ($(ratio $ours_size $input) of input), 7zz $peer_size"
echo "writer: wall ratio $(ratio "$(avg pack_ours 2)" "$(avg pack_7zz 2)"), cpu ratio $(ratio "$(avg pack_ours 3)" "$(avg pack_7zz 3)"), size ratio $(ratio $ours_size $peer_size), memory ratio $(ratio "$(avg pack_ours 4)" "$(avg pack_7zz 4)")"
echo "reader (our archive): wall ratio $(ratio "$(avg unpack_ours 2)" "$(avg unpack_7zz 2)"), cpu ratio $(ratio "$(avg unpack_ours 3)" "$(avg unpack_7zz 3)")"
echo "reader (ours on ours vs 7zz on its own): wall ratio $(ratio "$(avg unpack_ours 2)" "$(avg unpack_7zz_own 2)")"
