#!/usr/bin/env bash
# Side-by-side timings of the backup and restore engine against the tools a user would
# otherwise reach for, measured in one run on the same machine; prints ratios.
#   bench/engine_vs_peers.sh BUILD_DIR CORPUS_DIR [SMALL_FILES]
# CORPUS_DIR: a tree of real files (bench/make_corpus.sh makes one).
# SMALL_FILES: how many small files the stat-walk comparison uses (default 100000).
set -euo pipefail
build=$(cd "${1:?usage: engine_vs_peers.sh BUILD_DIR CORPUS_DIR [SMALL_FILES]}" && pwd)
corpus=$(cd "${2:?corpus folder}" && pwd)
small=${3:-100000}
cli="$build/ostrivo-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
# seconds COMMAND...: wall time of one run, output discarded.
seconds() {
    local start end
    start=$(now)
    "$@" > /dev/null 2>&1
    end=$(now)
    echo "$end - $start" | bc -l
}
ratio() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }
peak_mb() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1 | awk '{ printf "%.0f", $1 / 1024 }'; }

echo "machine: $(nproc) cores, load $(cut -d ' ' -f 1-3 /proc/loadavg)"

# 1. Incremental run with nothing changed against a bare stat walk, over many small files.
tree="$work/small"
for d in $(seq 1 $((small / 1000))); do
    mkdir -p "$tree/d$d"
    (cd "$tree/d$d" && for f in $(seq 1 1000); do echo "$d $f" > "f$f.txt"; done)
done
"$cli" backup "$tree" "$work/small-dest" > /dev/null
sync
inc_total=0 find_total=0
for round in 1 2 3; do
    t=$(seconds "$cli" backup "$tree" "$work/small-dest" --incremental)
    # Keep the full run's sidecar as the newest, so every round compares against it.
    rm -f "$work"/small-dest/*INCR*
    inc_total=$(echo "$inc_total + $t" | bc -l)
    t=$(seconds find "$tree" -printf '%s %T@\n')
    find_total=$(echo "$find_total + $t" | bc -l)
done
echo "incremental, nothing changed ($small files): $(printf '%.2f' "$inc_total") s vs find stat walk $(printf '%.2f' "$find_total") s over 3 rounds: ratio $(ratio "$inc_total" "$find_total")"

# 2. Full backup of the corpus against 7-Zip with the archive settings of the writer.
ours=$(seconds "$cli" backup "$corpus" "$work/full-ours")
peer=$(seconds 7zz a -t7z -m0=lzma2 -md=8m -mx=5 -mmt=on "$work/peer.7z" "$corpus")
ours_size=$(stat -c %s "$work"/full-ours/*.7z)
peer_size=$(stat -c %s "$work/peer.7z")
echo "full backup: $(printf '%.1f' "$ours") s vs 7zz a $(printf '%.1f' "$peer") s: time ratio $(ratio "$ours" "$peer"), size ratio $(ratio "$ours_size" "$peer_size")"

# 3. Restore of that backup folder against 7-Zip extracting the same archive.
sync
ours=$(seconds "$cli" restore "$work/full-ours" "$work/restore-ours")
peer=$(seconds 7zz x -y -o"$work/restore-peer" "$work"/full-ours/*.7z)
diff -rq "$work/restore-ours" "$work/restore-peer" > /dev/null && same=identical || same=DIFFERENT
echo "restore: $(printf '%.1f' "$ours") s vs 7zz x $(printf '%.1f' "$peer") s: ratio $(ratio "$ours" "$peer") (trees $same)"
rm -rf "$work/restore-ours" "$work/restore-peer"
echo "peak memory: restore ours $(peak_mb "$cli" restore "$work/full-ours" "$work/restore-ours") MB, 7zz x $(peak_mb 7zz x -y -o"$work/restore-peer" "$work"/full-ours/*.7z) MB"

# 4. Verification of that backup folder (every CRC, the sidecar) against 7-Zip testing the
# same archive.
ours=$(seconds "$cli" verify "$work/full-ours")
peer=$(seconds 7zz t "$work"/full-ours/*.7z)
echo "verify: $(printf '%.1f' "$ours") s vs 7zz t $(printf '%.1f' "$peer") s: ratio $(ratio "$ours" "$peer")"
