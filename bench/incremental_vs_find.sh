#!/usr/bin/env bash
# An incremental run with nothing changed against a bare stat walk of the same tree, by CPU
# seconds (user + system, the least of ROUNDS runs): on a shared machine wall times mostly
# measure waiting for a core.
#   bench/incremental_vs_find.sh BUILD_DIR TREE [ROUNDS]
# TREE is any folder; `bench/incremental_vs_find.sh --make-tiny DIR [FILES]` first fills DIR
# with FILES (default 100,000) tiny files, a thousand to a folder.
set -euo pipefail
export LC_ALL=C

if [ "${1:-}" = "--make-tiny" ]; then
    dir=${2:?usage: incremental_vs_find.sh --make-tiny DIR [FILES]}
    files=${3:-100000}
    mkdir -p "$dir"
    for ((i = 0; i < files; i += 1000)); do
        sub=$(printf '%s/d%05d' "$dir" $((i / 1000)))
        mkdir -p "$sub"
        (cd "$sub" && for ((j = 0; j < 1000 && i + j < files; ++j)); do printf '%d\n' $((i + j)) > "f$j.txt"; done)
    done
    exit 0
fi

build=$(cd "${1:?usage: incremental_vs_find.sh BUILD_DIR TREE [ROUNDS]}" && pwd)
tree=$(cd "${2:?the tree to walk}" && pwd)
rounds=${3:-5}
cli="$build/ostrivo-cli"
work=$(mktemp -d "${TMPDIR:-/tmp}/incremental_vs_find.XXXXXX")
trap 'rm -rf "$work"' EXIT

# cpu CMD...: prints the user + system seconds of one run.
cpu() {
    /usr/bin/time -f '%U %S' -o "$work/time.out" "$@" > /dev/null 2>&1 || {
        local status=$?
        [ "$status" -eq 3 ] || { echo "failed ($status): $*" >&2; exit 1; }
    }
    awk '{ printf "%.2f\n", $1 + $2 }' "$work/time.out"
}
least() { sort -g | head -1; }

echo "load before: $(cut -d ' ' -f 1-3 /proc/loadavg)"
"$cli" backup "$tree" "$work/out" > /dev/null 2>&1 || [ $? -eq 3 ]
full_run=$(ls "$work/out")
: > "$work/ours"; : > "$work/find"
for ((r = 0; r < rounds; ++r)); do
    cpu "$cli" backup "$tree" "$work/out" --incremental >> "$work/ours"
    # Keep the full run's sidecar as the newest, so every round compares against it.
    for f in "$work"/out/*; do
        grep -qxF "$(basename "$f")" <<< "$full_run" || rm -f "$f"
    done
    cpu find "$tree" -printf '%s %T@\n' >> "$work/find"
done
ours=$(least < "$work/ours")
peer=$(least < "$work/find")
echo "load after: $(cut -d ' ' -f 1-3 /proc/loadavg)"
printf '| %s | %s files | %s | %s | %s |\n' "$tree" "$(find "$tree" -type f | wc -l)" "$ours" "$peer" \
    "$(awk -v a="$ours" -v b="$peer" 'BEGIN { printf "%.2f", a / b }')"
