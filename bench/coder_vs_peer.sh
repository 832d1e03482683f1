#!/usr/bin/env bash
# The LZMA coders alone, without the writer around them: each corpus as one tar stream
# (files in name order, as the writer packs them) coded by liblzma on one thread at the
# writer's two search settings, and by the peer's coder on one thread and on all cores.
# Prints CPU seconds, wall seconds and sizes, and each CPU figure against the peer's on
# all cores: what the writer's chunks on every core have to make up for.
#   bench/coder_vs_peer.sh CORPORA_DIR [ROUNDS]
# CORPORA_DIR: made by bench/make_corpora.sh; `zeros` is left out (the writer does not
# give a run of one byte to liblzma). ROUNDS (default 2): figures are medians.
set -euo pipefail
corpora=$(cd "${1:?usage: coder_vs_peer.sh CORPORA_DIR [ROUNDS]}" && pwd)
rounds=${2:-2}
work=$(mktemp -d "${TMPDIR:-/tmp}/coder_vs_peer.XXXXXX")
trap 'rm -rf "$work"' EXIT
export LC_ALL=C

# The writer's settings: a dictionary of 8 MiB, binary trees of 4-byte hashes, the
# optimal parse; nice length 32 (search depth 32) for machine code and other mixed
# data, 96 (depth 64) for text.
coders=(
    "liblzma, nice 32|xz -T1 -c --format=raw --lzma2=preset=6,nice=32,dict=8MiB"
    "liblzma, nice 96|xz -T1 -c --format=raw --lzma2=preset=6,nice=96,dict=8MiB"
    "peer, one thread|7zz a -t7z -m0=lzma2 -md=8m -mx=5 -mmt=1 -mf=off"
    "peer, all cores|7zz a -t7z -m0=lzma2 -md=8m -mx=5 -mmt=on -mf=off"
)

. "$(dirname "$0")/stats.sh"
row() { printf '| %-8s | %-18s | %7s | %7s | %11s | %8s |\n' "$@"; }

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); $rounds rounds"
echo
row corpus coder "CPU s" "wall s" bytes "CPU / peer all cores"
row -------- ------------------ ------- ------- ----------- --------

for corpus in text exe packed small home; do
    [ -d "$corpora/$corpus" ] || continue
    tar --sort=name -cf "$work/in.tar" -C "$corpora" "$corpus"
    for ((r = 0; r < rounds; ++r)); do
        for i in "${!coders[@]}"; do
            read -ra cmd <<< "${coders[$i]#*|}"
            rm -f "$work/out.7z"
            if [ "${cmd[0]}" = 7zz ]; then
                /usr/bin/time -f '%U %S %e' -o "$work/t" "${cmd[@]}" "$work/out.7z" "$work/in.tar" > /dev/null
            else
                /usr/bin/time -f '%U %S %e' -o "$work/t" "${cmd[@]}" "$work/in.tar" > "$work/out.7z"
            fi
            awk '{ print $1 + $2 }' "$work/t" >> "$work/cpu.$i"
            awk '{ print $3 }' "$work/t" >> "$work/wall.$i"
            stat -c %s "$work/out.7z" > "$work/size.$i"
        done
    done
    last=$((${#coders[@]} - 1))
    peer_cpu=$(median < "$work/cpu.$last")
    for i in "${!coders[@]}"; do
        cpu=$(median < "$work/cpu.$i")
        row "$corpus" "${coders[$i]%%|*}" "$cpu" "$(median < "$work/wall.$i")" "$(cat "$work/size.$i")" \
            "$(ratio "$cpu" "$peer_cpu")"
        rm -f "$work/cpu.$i" "$work/wall.$i"
    done
done
