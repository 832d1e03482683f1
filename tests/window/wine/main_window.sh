#!/usr/bin/env bash
# The Windows program under Wine on a virtual X server: the window titled Ostrivo comes up
# with its 800 x 600 client area and its icon, a second start ends at once with status 0
# while the first keeps running, a screenshot goes to the build folder, closing the window
# ends the program with status 0, and without a display it reports the error and ends with 1.
#   main_window.sh <program.exe> <build folder>
# Runs with the Wine prefix and server of the test run (WINEPREFIX from the environment).
set -euo pipefail

program=$1
build_dir=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$here/xvfb.bash"
cd "$work"

wine "$program" >"$work/first.log" 2>&1 &
app_pid=$!
# Wine's first window of a session takes a few seconds more than a native one.
window=$(timeout 60 xdotool search --sync --name '^Ostrivo$' | head -n 1) || fail "no window titled Ostrivo"
[ "$(xdotool getwindowname "$window")" = "Ostrivo" ] || fail "title is not Ostrivo"
size=""
for _ in $(seq 50); do
    size=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
    [ "$size" = "800x600" ] && break
    sleep 0.1
done
[ "$size" = "800x600" ] || fail "client size is $size, not 800x600"
# The embedded picture is the window's icon; Wine hands it to X at its full size.
icon=""
for _ in $(seq 50); do
    icon=$(xprop -id "$window" -notype 32c _NET_WM_ICON 2>/dev/null | head -c 40 || true)
    case "$icon" in *"= 1024, 1024"*) break ;; esac
    sleep 0.1
done
case "$icon" in *"= 1024, 1024"*) ;; *) fail "no 1024 x 1024 icon: $icon" ;; esac

# A second start ends with status 0 and opens nothing.
status=0
timeout 30 wine "$program" >"$work/second.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "second start ended with $status"
kill -0 "$app_pid" 2>/dev/null || fail "first instance ended"
[ "$(xdotool search --name '^Ostrivo$' | wc -l)" -eq 1 ] || fail "more than one window"

# The first frames are slow under Wine's software GL and the panels settle over a few of
# them: the screenshot is taken once two pictures a second apart are the same.
shot="$build_dir/wine_main_window.png"
import -window "$window" "$work/previous.png" || fail "no screenshot"
settled=""
for _ in $(seq 60); do
    sleep 1
    import -window "$window" "$shot" || fail "no screenshot"
    if [ "$(compare -metric AE "$work/previous.png" "$shot" null: 2>&1 || true)" = 0 ]; then
        settled=1
        break
    fi
    cp "$shot" "$work/previous.png"
done
[ -n "$settled" ] || fail "the window did not settle"

python3 "$here/close_window.py" "$window" || fail "close request not sent"
status=""
for _ in $(seq 200); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
        status=0
        wait "$app_pid" || status=$?
        break
    fi
    sleep 0.1
done
[ -n "$status" ] || fail "window did not close"
app_pid=""
[ "$status" -eq 0 ] || fail "closing the window ended with $status"

# Without a display no window can be made: "Error: ..." on the standard error stream (the
# windowed program has no console, but its redirected streams work) and status 1.
status=0
env -u DISPLAY timeout 60 wine "$program" >"$work/nodisplay.out" 2>"$work/nodisplay.log" || status=$?
[ "$status" -eq 1 ] || fail "without a display the status is $status, not 1"
grep -q '^Error: ' "$work/nodisplay.log" || fail "without a display no 'Error:' line"

echo "window test passed; screenshot in $build_dir/wine_main_window.png"
