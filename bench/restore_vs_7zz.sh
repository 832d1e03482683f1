#!/usr/bin/env bash
# Restore against `7zz x` of the same archive, side by side in one run: a single large file
# and many small files, each into a fresh folder and over a folder that holds the same files
# already (where we write each file under a temporary name and rename it over the old one,
# and 7zz truncates and rewrites it). Each round restores with both tools, alternating; the
# medians of the wall times and their ratio ours / 7zz are printed, then the same for the CPU
# seconds (user + system), which other work on the machine disturbs less, with the machine's
# load (2 shared cores: read the ratios with it).
#   bench/restore_vs_7zz.sh BUILD_DIR [ROUNDS] [LARGE_MB] [SMALL_FILES]
set -euo pipefail
build=$(cd "${1:?usage: restore_vs_7zz.sh BUILD_DIR [ROUNDS] [LARGE_MB] [SMALL_FILES]}" && pwd)
rounds=${2:-5}
large_mb=${3:-400}
small=${4:-100000}
cli="$build/ostrivo-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
# cpu_of FILE: user + system seconds from a /usr/bin/time -f '%U %S' output.
cpu_of() { tail -n 1 "$1" | awk '{ print $1 + $2 }'; }
. "$(dirname "$0")/stats.sh"

# prepare MODE ARCHIVE: an empty target (fresh) or one holding the archive's files (over).
prepare() {
    if [ "$1" = fresh ] || [ ! -d "$work/out" ]; then
        rm -rf "$work/out"
        if [ "$1" = over ]; then 7zz x -y -o"$work/out" "$2" > /dev/null; fi
    fi
    sync
}

# compare NAME BACKUP_FOLDER MODE: restores the folder's archive ROUNDS times with each tool.
compare() {
    local name=$1 backups=$2 mode=$3 archive ours="" peer="" ratios="" start t_ours t_peer
    local cpu_ours="" cpu_peer="" cpu_ratios="" c_ours c_peer
    archive=$(ls "$backups"/*.7z)
    for ((r = 0; r < rounds; ++r)); do
        prepare "$mode" "$archive"
        start=$(now)
        /usr/bin/time -f '%U %S' -o "$work/cpu" "$cli" restore "$backups" "$work/out" > /dev/null
        t_ours=$(echo "$(now) - $start" | bc -l)
        c_ours=$(cpu_of "$work/cpu")
        prepare "$mode" "$archive"
        start=$(now)
        /usr/bin/time -f '%U %S' -o "$work/cpu" 7zz x -y -o"$work/out" "$archive" > /dev/null
        t_peer=$(echo "$(now) - $start" | bc -l)
        c_peer=$(cpu_of "$work/cpu")
        ours+="$t_ours"$'\n' peer+="$t_peer"$'\n' ratios+="$(echo "$t_ours / $t_peer" | bc -l)"$'\n'
        cpu_ours+="$c_ours"$'\n' cpu_peer+="$c_peer"$'\n' cpu_ratios+="$(echo "$c_ours / $c_peer" | bc -l)"$'\n'
    done
    rm -rf "$work/out"
    printf '%s, %s: ours %.2f s, 7zz x %.2f s (medians of %d), ratio %.2f (median of the rounds), load %s\n' \
        "$name" "$([ "$mode" = fresh ] && echo "fresh target" || echo "over an existing copy")" \
        "$(median <<< "$ours")" "$(median <<< "$peer")" "$rounds" "$(median <<< "$ratios")" \
        "$(cut -d ' ' -f 1-3 /proc/loadavg)"
    printf '    CPU (user + system): ours %.2f s, 7zz x %.2f s, ratio %.2f\n' \
        "$(median <<< "$cpu_ours")" "$(median <<< "$cpu_peer")" "$(median <<< "$cpu_ratios")"
}

echo "machine: $(nproc) cores, load $(cut -d ' ' -f 1-3 /proc/loadavg)"

# One large file of text and code, as a header tree would give it, repeated to the size.
mkdir -p "$work/large"
while [ "$(stat -c %s "$work/large/big.txt" 2> /dev/null || echo 0)" -lt $((large_mb * 1048576)) ]; do
    find /usr/include -type f -name '*.h' -print0 | sort -z | xargs -0 cat >> "$work/large/big.txt"
done
truncate -s $((large_mb * 1048576)) "$work/large/big.txt"
"$cli" backup "$work/large" "$work/large-dest" > /dev/null
rm -rf "$work/large"
compare "large file ($large_mb MB)" "$work/large-dest" fresh
compare "large file ($large_mb MB)" "$work/large-dest" over

# Many small files, a thousand to a folder.
for d in $(seq 1 $((small / 1000))); do
    mkdir -p "$work/small/d$d"
    (cd "$work/small/d$d" && for f in $(seq 1 1000); do echo "$d $f" > "f$f.txt"; done)
done
"$cli" backup "$work/small" "$work/small-dest" > /dev/null
rm -rf "$work/small"
compare "small files ($small)" "$work/small-dest" fresh
compare "small files ($small)" "$work/small-dest" over
