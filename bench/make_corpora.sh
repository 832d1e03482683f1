#!/bin/bash
# Builds the corpora that bench/engine_vs_peers.sh compares on, one folder each below OUT_DIR,
# from real files of this machine. The choice is reproducible on a given machine: sorted
# file lists, taken in order until each budget is met.
#   text     source code and text: headers, Python and Perl sources, documentation
#   exe      executables and libraries of both systems: ELF programs and shared libraries,
#            and PE DLLs and programs (those that Wine and MinGW install: Debian packages
#            wine64 and mingw-w64, which `scripts/setup --windows` installs)
#   packed   already compressed data: Debian packages, images, Java archives, gzip'd
#            manuals, PDFs, office documents and other zip-based containers
#   small    100,000 small files (below 8 KiB) from /usr and /etc, in their own folders
#   zeros    long runs of one byte: a 1 GiB sparse file, as a disk image is
#   home     a mixed tree shaped like a user's home folder: documents, pictures, a source
#            checkout, downloads with packages and programs, configuration files
# Usage: bench/make_corpora.sh OUT_DIR [SCALE_PERCENT]
# SCALE_PERCENT shrinks every budget and file count (100: the sizes above; the tables in
# bench/README.md use 100).
set -eu
out=${1:?usage: make_corpora.sh OUT_DIR [SCALE_PERCENT]}
scale=${2:-100}
export LC_ALL=C
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mib() { echo $(($1 * 1048576 * scale / 100)); }

# take DEST BUDGET_BYTES FIND_ARGS...: copies the sorted matches into DEST, keeping their
# paths, until their sizes reach the budget (0: no budget, every match).
take() {
    local dest=$1 budget=$2
    shift 2
    find "$@" -type f -size +0 -readable -printf '%s\t%p\n' 2>/dev/null | sort -t $'\t' -k2 > "$work/all"
    awk -F '\t' -v budget="$budget" '{ print $2; total += $1; if (budget > 0 && total >= budget) exit }' \
        "$work/all" > "$work/list"
    mkdir -p "$dest"
    tar -cf - --no-recursion -P -T "$work/list" 2>/dev/null | tar -xf - -C "$dest" 2>/dev/null || true
}
report() { echo "$1: $(du -sm --apparent-size "$out/$1" | cut -f1) MB, $(find "$out/$1" -type f | wc -l) files" >&2; }

mkdir -p "$out"

take "$out/text" "$(mib 160)" /usr/include /usr/lib/python3* /usr/share/perl /usr/share/doc \
    \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.py' -o -name '*.pm' -o -name '*.pl' \
       -o -name '*.txt' -o -name '*.html' -o -name '*.md' \)
report text

# ELF: shared libraries and programs (the file's magic decides, not its name).
find /usr/lib/x86_64-linux-gnu /usr/bin /usr/sbin /usr/libexec -xdev -type f -size +4k -readable 2>/dev/null \
    | sort > "$work/candidates"
: > "$work/elf"
while IFS= read -r f; do
    [ "$(head -c 4 "$f" | od -An -c | tr -d ' ')" = '177ELF' ] && printf '%s\n' "$f"
done < "$work/candidates" > "$work/elf"
awk -v budget="$(mib 80)" '{ cmd = "stat -c %s \"" $0 "\""; cmd | getline s; close(cmd); print; total += s; if (total >= budget) exit }' \
    "$work/elf" > "$work/list"
mkdir -p "$out/exe"
tar -cf - --no-recursion -P -T "$work/list" 2>/dev/null | tar -xf - -C "$out/exe" 2>/dev/null || true
take "$out/exe" "$(mib 60)" /usr/lib/x86_64-linux-gnu/wine /usr/lib/wine /usr/x86_64-w64-mingw32 \
    /usr/i686-w64-mingw32 /usr/lib/gcc/x86_64-w64-mingw32 \( -iname '*.dll' -o -iname '*.exe' \)
report exe

take "$out/packed/packages" "$(mib 40)" /var/cache/apt/archives -name '*.deb' -size -8M
take "$out/packed/images" "$(mib 25)" /usr/share /usr/lib -size -8M \( -name '*.png' -o -name '*.jpg' -o -name '*.jpeg' \)
take "$out/packed/archives" "$(mib 20)" /usr/share /usr/lib -size -8M \
    \( -name '*.jar' -o -name '*.zip' -o -name '*.xz' -o -name '*.bz2' -o -name '*.gz' \)
take "$out/packed/documents" 0 /usr/share /usr/lib \
    \( -name '*.pdf' -o -name '*.odt' -o -name '*.ods' -o -name '*.odp' -o -name '*.docx' -o -name '*.xlsx' \
       -o -name '*.pptx' -o -name '*.epub' \)
report packed

# Small files: the first 100,000 below 8 KiB, in sorted order.
count=$((100000 * scale / 100))
find /usr /etc -xdev -type f -size -8k -size +0 -readable 2>/dev/null | sort | head -n "$count" > "$work/list"
mkdir -p "$out/small"
tar -cf - --no-recursion -P -T "$work/list" 2>/dev/null | tar -xf - -C "$out/small" 2>/dev/null || true
report small

mkdir -p "$out/zeros"
truncate -s "$(mib 1024)" "$out/zeros/disk.img"
report zeros

home=$out/home
take "$home/Documents" "$(mib 15)" /usr/share/doc \( -name '*.txt' -o -name '*.html' -o -name '*.pdf' -o -name 'README*' \)
take "$home/Pictures" "$(mib 20)" /usr/share/icons /usr/share/backgrounds /usr/share/pixmaps \
    \( -name '*.png' -o -name '*.jpg' -o -name '*.svg' \)
take "$home/src" "$(mib 30)" /usr/share/perl /usr/lib/python3* \( -name '*.py' -o -name '*.pm' -o -name '*.pod' \)
take "$home/Downloads" "$(mib 20)" /var/cache/apt/archives -name 'lib*.deb' -size -4M
take "$home/bin" "$(mib 15)" /usr/bin -size +16k -size -4M
take "$home/.config" "$(mib 5)" /etc \( -name '*.conf' -o -name '*.cfg' -o -name '*rc' \)
truncate -s "$(mib 64)" "$home/vm.img"
report home
du -sh --apparent-size "$out"
