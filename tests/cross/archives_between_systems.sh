#!/usr/bin/env bash
# Archives cross between the systems: one written by the Windows program (under Wine) passes
# Linux 7zz's test and extracts to the source tree; one written by the Linux program restores
# under Wine to the source tree. Exit 77 (skipped) without the Linux program.
#   archives_between_systems.sh WINDOWS_CLI LINUX_CLI
set -euo pipefail

windows_cli=$1
linux_cli=${2:-}
if [ -z "$linux_cli" ] || [ ! -x "$linux_cli" ]; then
    echo "no Linux ostrivo-cli given (OSTRIVO_LINUX_CLI); skipped"
    exit 77
fi
command -v 7zz >/dev/null || { echo "7zz is not installed; skipped"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Wine sees the build machine's file system as drive Z:.
win() { echo "Z:${1//\//\\}"; }
cli_windows() { wine "$windows_cli" "$@" >"$work/wine.out" 2>&1 || { tr -d '\r' <"$work/wine.out"; return 1; }; }

# A tree with nested folders, an empty file and folder, names in several scripts, and data
# that does and does not compress.
src="$work/Quelle äöü"
mkdir -p "$src/Dokumente/日本語" "$src/leer" "$src/a/b/c"
printf 'Sehr geehrte Damen und Herren\n' >"$src/Dokumente/Brief an Müller.txt"
printf 'memo\n' >"$src/Dokumente/日本語/メモ.txt"
: >"$src/Dokumente/leer.txt"
seq 1 200000 >"$src/a/b/c/zahlen.txt"
head -c 300000 /dev/urandom >"$src/a/zufall.bin"
printf 'ß€😀\n' >"$src/한국어 ß.txt"

same_tree() {  # same_tree A B: equal files and folders, byte for byte
    diff -r "$1" "$2" >"$work/diff.out" 2>&1 || { echo "trees differ:"; cat "$work/diff.out"; return 1; }
    [ "$(cd "$1" && find . | sort)" = "$(cd "$2" && find . -mindepth 0 | sort)" ] ||
        { echo "entry lists differ"; return 1; }
}

# Windows writes, Linux 7zz tests and extracts. Empty folders are not packed.
cli_windows backup "$(win "$src")" "$(win "$work/von windows")"
archive=$(ls "$work/von windows"/*.7z)
7zz t "$archive" >"$work/7zz.out" || { cat "$work/7zz.out"; exit 1; }
7zz x -y -o"$work/7zz out" "$archive" >"$work/7zz.out" || { cat "$work/7zz.out"; exit 1; }
rmdir "$src/leer"
same_tree "$src" "$work/7zz out"
echo "Windows archive: 7zz test and extraction agree"

# Linux writes, Windows restores.
"$linux_cli" backup "$src" "$work/von linux" >"$work/linux.out" 2>&1 || { cat "$work/linux.out"; exit 1; }
cli_windows restore "$(win "$work/von linux")" "$(win "$work/unter windows")"
same_tree "$src" "$work/unter windows"
echo "Linux archive: restored under Wine to the same tree"
