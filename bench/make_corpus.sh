#!/bin/bash
# Builds the archive benchmark corpus in the folder given as argument: about 150 MB of text
# and code (headers, Python and Perl sources, documentation) and about 150 MB of files that
# are already compressed (packages, gzip'd manuals and documents, images, Java archives),
# in equal thirds. The choice is reproducible on a given machine: sorted file lists, taken
# in order until each budget is met.
# Usage: bench/make_corpus.sh OUT_DIR [TEXT_MB] [PACKED_MB]
set -eu
out=${1:?usage: make_corpus.sh OUT_DIR [TEXT_MB] [PACKED_MB]}
text_mb=${2:-150}
packed_mb=${3:-150}
export LC_ALL=C
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# take NAME BUDGET_BYTES FIND_ARGS...: copies the sorted matches into OUT_DIR/NAME until
# their sizes reach the budget.
take() {
    local name=$1 budget=$2
    shift 2
    find "$@" -type f -size +0 -readable -printf '%s\t%p\n' 2>/dev/null | sort -t $'\t' -k2 > "$work/all"
    awk -F '\t' -v budget="$budget" '{ print $2; total += $1; if (total >= budget) exit }' "$work/all" > "$work/list"
    mkdir -p "$out/$name"
    tar -cf - --no-recursion -P -T "$work/list" 2>/dev/null | tar -xf - -C "$out/$name" 2>/dev/null || true
    echo "$name: $(du -sm "$out/$name" | cut -f1) MB, $(wc -l < "$work/list") files" >&2
}

mkdir -p "$out"
take text $((text_mb * 1048576)) /usr/include /usr/lib/python3.11 /usr/share/perl \
    \( -name '*.h' -o -name '*.hpp' -o -name '*.py' -o -name '*.pm' -o -name '*.pl' \)
third=$((packed_mb * 1048576 / 3))
take packages $third /var/cache/apt/archives -name '*.deb' -size -8M
take manuals $third /usr/share/man /usr/share/doc -name '*.gz'
take images $third /usr/share /usr/lib -size -8M \( -name '*.png' -o -name '*.jpg' -o -name '*.jar' \)
du -sh "$out"
