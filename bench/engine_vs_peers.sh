#!/usr/bin/env bash
# Side-by-side of the backup and restore engine against the tools a user would otherwise
# reach for, measured in one run on the same machine; prints one table of ratios
# (ours / peer) and the peak memories.
#   bench/engine_vs_peers.sh BUILD_DIR CORPORA_DIR [ROUNDS]
# CORPORA_DIR: made by bench/make_corpora.sh (text, exe, packed, small, zeros, home).
# ROUNDS (default 3): runs of each side, alternating ours, peer, ours, peer...; times are
# medians, a time ratio is the median of the ratios pair by pair (the machine's speed may
# drift during the run), peak memory is the largest resident size /usr/bin/time -v reports.
# MANY_FILES (default 1000000): the file count of the memory check on a tree of tiny files;
# 0 leaves it out.
# The peer of a backup is 7-Zip writing the same format (LZMA2 only, no filters):
#   7zz a -t7z -m0=lzma2 -md=8m -mx=5 -mmt=on -mf=off
set -euo pipefail
build=$(cd "${1:?usage: engine_vs_peers.sh BUILD_DIR CORPORA_DIR [ROUNDS]}" && pwd)
corpora=$(cd "${2:?corpora folder (bench/make_corpora.sh)}" && pwd)
rounds=${3:-3}
many=${MANY_FILES:-1000000}
cli="$build/ostrivo-cli"
peer_backup=(7zz a -t7z -m0=lzma2 -md=8m -mx=5 -mmt=on -mf=off)
work=$(mktemp -d "${TMPDIR:-/tmp}/engine_vs_peers.XXXXXX")
trap 'rm -rf "$work"' EXIT
export LC_ALL=C

# measure CMD...: runs CMD once under /usr/bin/time -v; prints "wall_seconds peak_kb".
measure() {
    /usr/bin/time -v -o "$work/time.out" "$@" > /dev/null 2> "$work/run.err" || {
        # ostrivo-cli exits 3 when it skipped entries; that is still a finished backup.
        local status=$?
        [ "$status" -eq 3 ] || { echo "failed ($status): $*" >&2; cat "$work/run.err" >&2; exit 1; }
    }
    awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i] }
                /Maximum resident set size/ { kb = $2 }
                END { printf "%.3f %d\n", s, kb }' "$work/time.out"
}
. "$(dirname "$0")/stats.sh"
mb() { awk -v k="$1" 'BEGIN { printf "%.0f", k / 1024 }'; }
row() { printf '| %-34s | %8s | %8s | %6s | %6s | %9s | %9s |\n' "$@"; }

echo "machine: $(nproc) cores, $(awk '/MemTotal/ { printf "%.0f GB", $2 / 1048576 }' /proc/meminfo), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "load before: $(cut -d ' ' -f 1-3 /proc/loadavg)"
echo "peer: ${peer_backup[*]}; $rounds rounds each, alternating"
echo
row "" "ours s" "peer s" "time" "size" "ours MB" "peer MB"
row "----------------------------------" "--------" "--------" "------" "------" "---------" "---------"

# backup_row NAME SOURCE: full backups of SOURCE by both; keeps our backup folder in
# $work/NAME-ours for the restore rows.
backup_row() {
    local name=$1 src=$2 r t_ours t_peer m_ours=0 m_peer=0
    : > "$work/ratios"; : > "$work/ours"; : > "$work/peer"
    for ((r = 0; r < rounds; ++r)); do
        rm -rf "$work/$name-ours" "$work/$name-peer.7z"
        read -r t_ours kb < <(measure "$cli" backup "$src" "$work/$name-ours")
        echo "$t_ours" >> "$work/ours"
        ((kb > m_ours)) && m_ours=$kb
        read -r t_peer kb < <(measure "${peer_backup[@]}" "$work/$name-peer.7z" "$src")
        echo "$t_peer" >> "$work/peer"
        ((kb > m_peer)) && m_peer=$kb
        ratio "$t_ours" "$t_peer" >> "$work/ratios"
        echo >> "$work/ratios"
    done
    local archive
    archive=$(ls "$work/$name-ours"/*.7z)
    7zz t "$archive" > /dev/null || { echo "7zz t failed on our archive of $name" >&2; exit 1; }
    row "backup $name ($(du -sm --apparent-size "$src" | cut -f1) MB)" "$(median < "$work/ours")" \
        "$(median < "$work/peer")" "$(median < "$work/ratios")" \
        "$(ratio "$(stat -c %s "$archive")" "$(stat -c %s "$work/$name-peer.7z")")" "$(mb "$m_ours")" "$(mb "$m_peer")"
    rm -f "$work/$name-peer.7z"
}

# restore_row NAME: restores our backup of NAME, and 7zz extracts the same archive.
restore_row() {
    local name=$1 r t kb m_ours=0 m_peer=0
    : > "$work/ratios"; : > "$work/ours"; : > "$work/peer"
    for ((r = 0; r < rounds; ++r)); do
        rm -rf "$work/x-ours" "$work/x-peer"
        sync
        read -r t kb < <(measure "$cli" restore "$work/$name-ours" "$work/x-ours")
        echo "$t" >> "$work/ours"
        ((kb > m_ours)) && m_ours=$kb
        sync
        read -r t2 kb < <(measure 7zz x -y -o"$work/x-peer" "$work/$name-ours"/*.7z)
        echo "$t2" >> "$work/peer"
        ((kb > m_peer)) && m_peer=$kb
        ratio "$t" "$t2" >> "$work/ratios"
        echo >> "$work/ratios"
    done
    diff -rq "$work/x-ours" "$work/x-peer" > /dev/null || { echo "restore of $name differs from 7zz x" >&2; exit 1; }
    rm -rf "$work/x-ours" "$work/x-peer"
    row "restore $name (vs 7zz x)" "$(median < "$work/ours")" "$(median < "$work/peer")" \
        "$(median < "$work/ratios")" "" "$(mb "$m_ours")" "$(mb "$m_peer")"
}

for name in text exe packed small zeros home; do
    [ -d "$corpora/$name" ] && backup_row "$name" "$corpora/$name"
done

# Incremental run with nothing changed against a bare stat walk over the small files.
if [ -d "$work/small-ours" ]; then
    : > "$work/ratios"; : > "$work/ours"; : > "$work/peer"
    full_run=$(ls "$work/small-ours")
    for ((r = 0; r < rounds; ++r)); do
        read -r t kb < <(measure "$cli" backup "$corpora/small" "$work/small-ours" --incremental)
        # Keep the full run's sidecar as the newest, so every round compares against it.
        for f in "$work"/small-ours/*; do
            grep -qxF "$(basename "$f")" <<< "$full_run" || rm -f "$f"
        done
        echo "$t" >> "$work/ours"
        read -r t2 kb2 < <(measure find "$corpora/small" -printf '%s %T@\n')
        echo "$t2" >> "$work/peer"
        ratio "$t" "$t2" >> "$work/ratios"
        echo >> "$work/ratios"
    done
    row "incremental small (vs find walk)" "$(median < "$work/ours")" "$(median < "$work/peer")" \
        "$(median < "$work/ratios")" "" "$(mb "$kb")" ""
fi

for name in small text; do
    [ -d "$work/$name-ours" ] && restore_row "$name"
done

# Verification of our text backup (every CRC, the sidecar) against 7-Zip testing the same
# archive.
if [ -d "$work/text-ours" ]; then
    : > "$work/ratios"; : > "$work/ours"; : > "$work/peer"
    for ((r = 0; r < rounds; ++r)); do
        read -r t kb < <(measure "$cli" verify "$work/text-ours")
        echo "$t" >> "$work/ours"
        read -r t2 kb2 < <(measure 7zz t "$work"/text-ours/*.7z)
        echo "$t2" >> "$work/peer"
        ratio "$t" "$t2" >> "$work/ratios"
        echo >> "$work/ratios"
    done
    row "verify text (vs 7zz t)" "$(median < "$work/ours")" "$(median < "$work/peer")" \
        "$(median < "$work/ratios")" "" "$(mb "$kb")" "$(mb "$kb2")"
fi

# Peak memory on a tree of many tiny files: both must stay bounded by the file count.
if [ "$many" -gt 0 ]; then
    tree="$work/many"
    for ((d = 0; d < many / 1000; ++d)); do
        mkdir -p "$tree/d$d"
        (cd "$tree/d$d" && seq 1000 | split -l 1 -a 3 -d - f)
    done
    read -r t_ours kb_ours < <(measure "$cli" backup "$tree" "$work/many-ours")
    read -r t_peer kb_peer < <(measure "${peer_backup[@]}" "$work/many-peer.7z" "$tree")
    row "backup $many tiny files (1 round)" "$t_ours" "$t_peer" "$(ratio "$t_ours" "$t_peer")" \
        "$(ratio "$(stat -c %s "$work"/many-ours/*.7z)" "$(stat -c %s "$work/many-peer.7z")")" \
        "$(mb "$kb_ours")" "$(mb "$kb_peer")"
    rm -rf "$tree" "$work/many-ours" "$work/many-peer.7z"
fi
echo
echo "load after: $(cut -d ' ' -f 1-3 /proc/loadavg)"
