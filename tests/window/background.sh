#!/usr/bin/env bash
# Keeping running in the background: with the setting on and a profile started, closing the
# window hides it while its backup goes on to the end; a second start brings the window back;
# with nothing started, closing ends the program even with the setting on.
#   background.sh <program> <build folder> [plain|sanitized]
set -euo pipefail

program=$1
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.bash"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
cd "$work"

# Where the start button lies in the 800 x 600 window (as in screenshots.sh).
start_x=30
start_y=491

# Text that takes the coder some seconds, so that the run is still writing when the window
# closes (incompressible data is stored too fast for that).
mkdir -p Quelle Ziel
head -c 15000000 /dev/urandom | base64 >Quelle/daten.txt
cat >config.json <<JSON
{
  "backups": [
    {
      "name": "Daten",
      "source_path": "$work/Quelle",
      "destination_path": "$work/Ziel",
      "destination_path_alt": "",
      "exceptions": "",
      "interval_value": "0",
      "interval_unit": "Minutes",
      "use_gitignore": true,
      "backup_mode": "Full"
    }
  ],
  "settings": {
    "language": "German",
    "autostart": false,
    "theme": "System",
    "keep_running": true
  }
}
JSON

visible_windows() { xdotool search --onlyvisible --name '^Ostrivo$' 2>/dev/null | wc -l; }

"$program" >"$work/first.log" 2>&1 &
app_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Ostrivo$' | head -n 1) || fail "no window titled Ostrivo"
sleep 1
for _ in $(seq 12); do
    xdotool mousemove --window "$window" "$start_x" "$start_y" click 1
    for _ in $(seq 50); do compgen -G "Ziel/Quelle_*" >/dev/null && break 2; sleep 0.1; done
done
compgen -G "Ziel/Quelle_*" >/dev/null || fail "the run did not begin; did the click miss the start button?"
compgen -G "Ziel/*.json" >/dev/null && echo "note: the run ended before the window closed"

python3 "$window_tests/close_window.py" "$window" || fail "close request not sent"
for _ in $(seq 50); do [ "$(visible_windows)" -eq 0 ] && break; sleep 0.1; done
[ "$(visible_windows)" -eq 0 ] || fail "the window did not hide"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended instead of hiding"

# The run goes on to its archive and sidecar while nothing is shown.
for _ in $(seq 1200); do compgen -G "Ziel/*.FULL.json" >/dev/null && break; sleep 0.1; done
compgen -G "Ziel/*.FULL.json" >/dev/null || fail "the backup did not complete while hidden"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended while hidden"

# A second start ends at once with 0 and brings the hidden window back.
status=0
timeout 5 "$program" >"$work/second.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "second start ended with $status"
for _ in $(seq 50); do [ "$(visible_windows)" -eq 1 ] && break; sleep 0.1; done
[ "$(visible_windows)" -eq 1 ] || fail "the second start did not show the window"

# The run has ended, nothing is started: closing now ends the program.
window=$(xdotool search --onlyvisible --name '^Ostrivo$' | head -n 1)
close_and_expect_exit "$window" 100
echo "background test passed"
