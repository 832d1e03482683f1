#!/usr/bin/env bash
# The real window on a virtual X server: title, client size and icon, a second start that
# ends at once while the first keeps running, a screenshot, closing through the window
# manager's close request, the window at 144 DPI, and the error exit without a display; in a
# plain build also the folder dialog, which opens as a dialog of the window.
#   main_window.sh <program> <build folder> [plain|sanitized]
set -euo pipefail

program=$1
build_dir=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# Room for the window at 144 DPI.
export XVFB_SCREEN=1600x1200x24
source "$here/xvfb.bash"
# Its own runtime folder, so a running copy of the program elsewhere does not get in the way.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
cd "$work"

"$program" >"$work/first.log" 2>&1 &
app_pid=$!
window=$(timeout 30 xdotool search --sync --name '^Ostrivo$' | head -n 1) || fail "no window titled Ostrivo"
[ "$(xdotool getwindowname "$window")" = "Ostrivo" ] || fail "title is not Ostrivo"

size=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[ "$size" = "800x600" ] || fail "client size is $size, not 800x600"
xprop -id "$window" WM_CLASS | grep -q '"Ostrivo", "Ostrivo"' || fail "application name is not Ostrivo"
expect_full_size_icon "$window"

# A second start ends within a second with status 0 and opens nothing. Sanitized builds
# start several times slower, more so on a busy machine: they get five.
limit=1
if grep -qa -e __asan_init -e __tsan_init "$program"; then limit=5; fi
status=0
timeout "$limit" "$program" >"$work/second.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "second start ended with $status"
[ ! -s "$work/second.log" ] || fail "second start printed something"
kill -0 "$app_pid" 2>/dev/null || fail "first instance ended"
[ "$(xdotool search --name '^Ostrivo$' | wc -l)" -eq 1 ] || fail "more than one window"

sleep 1
import -window root "$build_dir/main_window.png" || fail "no screenshot"

# The folder dialog of the source path's button is transient for the window (the window
# manager keeps it above the window and treats it as the window's dialog). The button is held
# for a moment, so that a slow frame still sees the click. GTK under the sanitizers is left out.
if [ "${3:-plain}" = plain ]; then
    xdotool mousemove --window "$window" 620 145
    sleep 0.3
    xdotool mousedown 1
    sleep 0.3
    xdotool mouseup 1
    main_hex=$(printf '0x%x' "$window")
    dialog=""
    for _ in $(seq 300); do
        for id in $(xdotool search --name '' 2>/dev/null); do
            case "$(xprop -id "$id" WM_TRANSIENT_FOR 2>/dev/null)" in
                *"window id # $main_hex") dialog=$id ;;
            esac
        done
        [ -n "$dialog" ] && break
        sleep 0.1
    done
    [ -n "$dialog" ] || fail "no folder dialog transient for the window"
    python3 "$window_tests/close_window.py" "$dialog" || fail "close request to the dialog not sent"
    for _ in $(seq 100); do
        xwininfo -id "$dialog" 2>/dev/null | grep -q IsViewable || break
        sleep 0.1
    done
fi

# Close it as a window manager would: WM_DELETE_WINDOW through WM_PROTOCOLS.
close_and_expect_exit "$window" 100

# At 144 DPI (Xft.dpi, as desktops set it for 150 %) the 800 x 600 points are 1200 x 900
# pixels.
xprop -root -format RESOURCE_MANAGER 8s -set RESOURCE_MANAGER 'Xft.dpi: 144'
"$program" >"$work/scaled.log" 2>&1 &
app_pid=$!
window=$(timeout 30 xdotool search --sync --name '^Ostrivo$' | head -n 1) || fail "no window at 144 DPI"
size=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[ "$size" = "1200x900" ] || fail "at 144 DPI the client size is $size, not 1200x900"
sleep 1
import -window "$window" "$build_dir/main_window_144dpi.png" || fail "no screenshot at 144 DPI"
close_and_expect_exit "$window" 100

# Without a display: "Error: ..." on stderr and status 1.
expect_error_without_display "$program"

echo "window test passed; screenshot in $build_dir/main_window.png"
