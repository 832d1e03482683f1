#!/usr/bin/env bash
# Every screenshot of docs/, taken from the real program driven through its real window on a
# virtual X server: the main window after a real backup (German, Arabic, the light look),
# the restore dialog after a real restore, Settings, About, Manual, and the window at 144 DPI.
#   screenshots.sh <program> <output folder> [plain|sanitized]
# `make screenshots` writes them into docs/; as a test it writes them into the build folder.
# The user's files lie in /home/anna: the script runs in a mount namespace of its own in which
# /home is an empty temporary file system, so no path of the machine shows in the pictures.
# Skipped (77) for a sanitized build, whose first frames are too slow to click through.
set -euo pipefail

if [ "${3:-plain}" = sanitized ]; then
    echo "skipped in a sanitized build"
    exit 77
fi

if [ -z "${OSTRIVO_SHOTS_STAGE:-}" ]; then
    program=$(realpath "$1")
    out=$(realpath -m "$2")
    # The program and the pictures stay outside /home, which the namespace covers.
    stage=$(mktemp -d)
    trap 'rm -rf "$stage"' EXIT
    cp "$program" "$stage/ostrivo"
    mkdir "$stage/shots"
    script=$(realpath "${BASH_SOURCE[0]}")
    cp -r "$(dirname "$script")" "$stage/window"
    if unshare --user --map-root-user --mount true 2>/dev/null; then
        OSTRIVO_SHOTS_STAGE=$stage unshare --user --map-root-user --mount bash "$stage/window/screenshots.sh"
    else
        echo "no user namespace here: the pictures show a temporary home folder" >&2
        OSTRIVO_SHOTS_STAGE=$stage OSTRIVO_SHOTS_HOME=$stage/home bash "$stage/window/screenshots.sh"
    fi
    mkdir -p "$out"
    cp "$stage"/shots/*.png "$out/"
    echo "screenshots in $out"
    exit 0
fi

stage=$OSTRIVO_SHOTS_STAGE
program=$stage/ostrivo
shots=$stage/shots
# Room for the window at 144 DPI (1200 x 900).
export XVFB_SCREEN=1600x1200x24
source "$stage/window/xvfb.bash"

if [ -z "${OSTRIVO_SHOTS_HOME:-}" ]; then
    mount -t tmpfs tmpfs /home
    export HOME=/home/anna
else
    export HOME=$OSTRIVO_SHOTS_HOME
fi
mkdir -p "$HOME/.run"
chmod 700 "$HOME/.run"
export XDG_RUNTIME_DIR=$HOME/.run XDG_CONFIG_HOME=$HOME/.config

# A small folder of documents, and the profiles: one that backs it up every minute, one
# still empty.
docs=$HOME/Dokumente
mkdir -p "$docs/Briefe" "$docs/Rechnungen" "$docs/Fotos" "$HOME/Sicherungen"
printf 'Sehr geehrte Damen und Herren,\n' >"$docs/Briefe/Bewerbung.txt"
printf 'Kündigung zum Monatsende\n' >"$docs/Briefe/Kündigung.txt"
printf 'Einkaufsliste\n' >"$docs/Notizen.md"
head -c 180000 /dev/urandom >"$docs/Rechnungen/2026-03.pdf"
head -c 250000 /dev/urandom >"$docs/Fotos/Urlaub.jpg"
write_config() {  # write_config LANGUAGE THEME
    cat >"$HOME/config.json" <<EOF
{
  "backups": [
    {
      "name": "Dokumente",
      "source_path": "$docs",
      "destination_path": "$HOME/Sicherungen",
      "destination_path_alt": "",
      "exceptions": "*.tmp, cache",
      "interval_value": "1",
      "interval_unit": "Minutes",
      "use_gitignore": true,
      "backup_mode": "Full"
    },
    {
      "name": "Projekte",
      "source_path": "$HOME/Projekte",
      "destination_path": "$HOME/Sicherungen/Projekte",
      "destination_path_alt": "",
      "exceptions": "build, *.o",
      "interval_value": "2",
      "interval_unit": "Hours",
      "use_gitignore": true,
      "backup_mode": "Incremental"
    }
  ],
  "settings": {
    "language": "$1",
    "autostart": false,
    "theme": "$2"
  }
}
EOF
}

window=""
scale=1
# at X Y: a click at a point given in points of the 800 x 600 window.
at() {
    xdotool mousemove --window "$window" "$(echo "$1 * $scale / 1" | bc)" "$(echo "$2 * $scale / 1" | bc)" click 1
    sleep 0.5
}
# The window's picture once two taken half a second apart agree (the panels settle over a
# few frames), with the mouse off the widgets.
shoot() {
    xdotool mousemove --window "$window" "$(echo "795 * $scale / 1" | bc)" "$(echo "595 * $scale / 1" | bc)"
    import -window "$window" "$work/previous.png"
    for _ in $(seq 20); do
        sleep 0.5
        import -window "$window" "$shots/$1"
        [ "$(compare -metric AE "$work/previous.png" "$shots/$1" null: 2>&1 || true)" = 0 ] && return 0
        cp "$shots/$1" "$work/previous.png"
    done
    fail "$1: the window did not settle"
}
start_program() {
    (cd "$HOME" && exec "$program") >"$work/program.log" 2>&1 &
    app_pid=$!
    window=$(timeout 30 xdotool search --sync --name '^Ostrivo$' | head -n 1) || fail "no window titled Ostrivo"
    sleep 1
}
stop_program() {
    kill "$app_pid"
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
}
# Starts the first profile's backup and waits until the run has written its sidecar; with an
# interval of one minute the profile then waits, showing the running status and the log.
backup_once() {
    local before
    before=$(find "$HOME/Sicherungen" -name '*.json' | wc -l)
    for _ in $(seq 12); do
        at 40 493
        for _ in $(seq 50); do
            [ "$(find "$HOME/Sicherungen" -name '*.json' | wc -l)" -gt "$before" ] && break 2
            sleep 0.1
        done
    done
    [ "$(find "$HOME/Sicherungen" -name '*.json' | wc -l)" -gt "$before" ] ||
        fail "no backup ran; did the click miss the start button?"
    sleep 1
    # The page scrolled down, so that the control and the log are in view.
    xdotool mousemove --window "$window" "$(echo "400 * $scale / 1" | bc)" "$(echo "300 * $scale / 1" | bc)"
    for _ in $(seq 8); do xdotool click 5; sleep 0.05; done
}

# German: the main window, a restore through the dialog, and the three windows of the header.
write_config German System
start_program
backup_once
shoot main-window-de.png

# The backup folder typed into the first field, Tab on to the second.
at 645 18  # ↩ Wiederherstellen
sleep 1
# Held for a few frames (ImGui sees a key only when it is down at the start of a frame), but
# shorter than the key repeat delay.
key() { xdotool keydown "$1"; sleep 0.15; xdotool keyup "$1"; sleep 0.5; }
at 380 259  # Backup-Ordner, while the dialog lists nothing yet
xdotool type --delay 30 "$HOME/Sicherungen"
sleep 0.5
key Tab
xdotool type --delay 30 "$HOME/Wiederhergestellt"
sleep 0.5
key Return
sleep 1
import -window "$window" "$work/restore-before.png"
at 165 427  # the dialog's ↩ Wiederherstellen, below the one archive found and the closed file section
restored=""
for _ in $(seq 300); do
    cmp -s "$docs/Fotos/Urlaub.jpg" "$HOME/Wiederhergestellt/Fotos/Urlaub.jpg" 2>/dev/null && restored=1 && break
    sleep 0.1
done
[ -n "$restored" ] || fail "the restore did not run"
shoot restore-dialog.png
key Escape

at 726 18  # ⚙
shoot settings.png
key Escape
at 787 18  # ?
shoot about.png
key Escape
at 758 18  # 📖
shoot manual.png
key Escape
stop_program

# Arabic and the light look, each after a backup.
write_config Arabic System
start_program
backup_once
shoot main-window-ar.png
stop_program

write_config German Light
start_program
backup_once
shoot main-window-light.png
stop_program

# At 144 DPI (Xft.dpi, as desktops set it for 150 %) the window is 1200 x 900 pixels.
xprop -root -format RESOURCE_MANAGER 8s -set RESOURCE_MANAGER 'Xft.dpi: 144'
write_config German System
start_program
scale=1.5
size=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[ "$size" = "1200x900" ] || fail "at 144 DPI the window is $size, not 1200x900"
backup_once
shoot main-window-144dpi.png
stop_program
