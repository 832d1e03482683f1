#!/usr/bin/env bash
# The real window with a profile whose backup ran: a config.json and a small source folder in
# a temporary working directory, a click on the start button, then a screenshot showing the
# running status, the progress bar and the log. Once in German and once in Arabic.
#   backup_screenshots.sh <program> <build folder> [plain|sanitized]
# Writes <build folder>/main-window-de.png and main-window-ar.png. Skipped (77) for a
# sanitized build: the screenshots are of the plain build, and the window's behaviour under
# the sanitizers is checked by main_window.sh.
set -euo pipefail

program=$1
build_dir=$2
if [ "${3:-plain}" = sanitized ]; then
    echo "skipped in a sanitized build"
    exit 77
fi
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.bash"

# Where the start button lies in the 800 x 600 window: the profile page's layout is the same
# in every language, and the button's left part is clicked, which every label covers.
start_x=30
start_y=491

shoot() {
    local language=$1 shot=$2
    local dir="$work/$language"
    mkdir -p "$dir/Quelle/Bilder" "$dir/Ziel" "$dir/runtime"
    chmod 700 "$dir/runtime"
    printf 'Notizen\n' >"$dir/Quelle/notizen.txt"
    printf 'Übersicht\n' >"$dir/Quelle/übersicht.md"
    head -c 200000 /dev/urandom >"$dir/Quelle/Bilder/foto.jpg"
    cat >"$dir/config.json" <<EOF
{
  "backups": [
    {
      "name": "Dokumente",
      "source_path": "$dir/Quelle",
      "destination_path": "$dir/Ziel",
      "destination_path_alt": "",
      "exceptions": "*.tmp, cache",
      "interval_value": "1",
      "interval_unit": "Minutes",
      "use_gitignore": true,
      "backup_mode": "Full"
    },
    {
      "name": "Projekte",
      "source_path": "",
      "destination_path": "",
      "destination_path_alt": "",
      "exceptions": "",
      "interval_value": "0",
      "interval_unit": "Minutes",
      "use_gitignore": true,
      "backup_mode": "Incremental"
    }
  ],
  "settings": {
    "language": "$language",
    "autostart": false,
    "theme": "System"
  }
}
EOF
    (cd "$dir" && XDG_RUNTIME_DIR="$dir/runtime" exec "$program") >"$work/$language.log" 2>&1 &
    app_pid=$!
    local window
    window=$(timeout 30 xdotool search --sync --name '^Ostrivo$' | head -n 1) || fail "no window titled Ostrivo"
    # A slow (sanitized) build may still be building its first frame when the window maps:
    # click again until the run has begun writing its archive.
    sleep 1
    for _ in $(seq 12); do
        xdotool mousemove --window "$window" "$start_x" "$start_y" click 1
        for _ in $(seq 50); do compgen -G "$dir/Ziel/Quelle_*" >/dev/null && break 2; sleep 0.1; done
    done

    # The run writes its archive and then its sidecar; with an interval of one minute the
    # profile then waits, showing the running status and an empty progress bar.
    for _ in $(seq 600); do
        compgen -G "$dir/Ziel/*.json" >/dev/null && break
        sleep 0.1
    done
    compgen -G "$dir/Ziel/Quelle_*.7z" >/dev/null || fail "$language: no archive; did the click miss the start button?"
    compgen -G "$dir/Ziel/*.FULL.json" >/dev/null || fail "$language: no sidecar"
    sleep 1

    # Scroll the page so that the backup control and the log are in view, then move the
    # mouse off the widgets.
    xdotool mousemove --window "$window" 400 300
    for _ in $(seq 8); do xdotool click 5; sleep 0.05; done
    xdotool mousemove --window "$window" 790 590
    sleep 1
    import -window "$window" "$build_dir/$shot" || fail "no screenshot"
    kill -0 "$app_pid" 2>/dev/null || fail "$language: the program ended"
    kill "$app_pid"
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
}

shoot German main-window-de.png
shoot Arabic main-window-ar.png
echo "screenshots in $build_dir/main-window-de.png and $build_dir/main-window-ar.png"
