#!/usr/bin/env bash
# The Windows program under Wine on a virtual X server: the window titled Ostrivo comes up
# with its 800 x 600 client area and its icon, a second start ends at once with status 0
# while the first keeps running, a screenshot goes to the build folder, closing the window
# ends the program with status 0, with the display at 144 DPI the window is 1200 x 900 pixels,
# and without a display it reports the error and ends with 1.
#   main_window.sh <program.exe> <build folder>
set -euo pipefail

program=$1
build_dir=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Room for the window at 144 DPI.
export XVFB_SCREEN=1600x1200x24
source "$here/xvfb.bash"
cd "$work"

# A Wine prefix and server of this test's own, begun on this test's X server: a session whose
# desktop process was started without a display (as the other tests' is) cannot open windows.
export WINEPREFIX="$build_dir/wine-window"
mkdir -p "$WINEPREFIX"
trap 'wineserver -k >/dev/null 2>&1 || true; cleanup' EXIT
wineboot -i >/dev/null 2>&1 || fail "wineboot failed"
# The display at the usual 96 DPI, whatever an earlier run left.
wine reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1 || true
fonts="$WINEPREFIX/drive_c/windows/Fonts"
if [ -f /usr/share/wine/fonts/tahoma.ttf ] && [ ! -e "$fonts/tahoma.ttf" ]; then
    mkdir -p "$fonts" && cp /usr/share/wine/fonts/tahoma.ttf "$fonts/"
fi

# Wine's first window of a session takes a few seconds more than a native one. Now and then,
# on a busy machine, Wine refuses the very first window of a fresh session (the program then
# ends at once with "Failed to create helper window"); that start is tried once more.
window=""
for attempt in 1 2; do
    wine "$program" >"$work/first.log" 2>&1 &
    app_pid=$!
    for _ in $(seq 600); do
        window=$(xdotool search --name '^Ostrivo$' 2>/dev/null | head -n 1 || true)
        [ -n "$window" ] && break
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null && fail "no window titled Ostrivo"
    grep -q 'Failed to create helper window' "$work/first.log" || fail "the program ended without a window"
    echo "attempt $attempt: Wine refused the first window: $(cat "$work/first.log")" >&2
done
[ -n "$window" ] || fail "no window titled Ostrivo"
[ "$(xdotool getwindowname "$window")" = "Ostrivo" ] || fail "title is not Ostrivo"
size=""
for _ in $(seq 50); do
    size=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
    [ "$size" = "800x600" ] && break
    sleep 0.1
done
[ "$size" = "800x600" ] || fail "client size is $size, not 800x600"
expect_full_size_icon "$window"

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

close_and_expect_exit "$window" 200

# The display at 144 DPI, as Wine's configuration sets it: 800 x 600 points are 1200 x 900
# pixels, the text drawn at that size.
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1 ||
    fail "cannot set the DPI"
wineserver -w
wine "$program" >"$work/scaled.log" 2>&1 &
app_pid=$!
window=""
for _ in $(seq 600); do
    window=$(xdotool search --name '^Ostrivo$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || fail "no window at 144 DPI"
for _ in $(seq 50); do
    size=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
    [ "$size" = "1200x900" ] && break
    sleep 0.1
done
[ "$size" = "1200x900" ] || fail "at 144 DPI the client size is $size, not 1200x900"
# The picture once two taken a second apart agree; the window may still be mapping at first.
shot="$build_dir/wine_main_window_144dpi.png"
rm -f "$work/previous.png"
for _ in $(seq 60); do
    sleep 1
    import -window "$window" "$shot" 2>/dev/null || continue
    [ -f "$work/previous.png" ] && [ "$(compare -metric AE "$work/previous.png" "$shot" null: 2>&1 || true)" = 0 ] && break
    cp "$shot" "$work/previous.png"
done
[ -f "$shot" ] || fail "no screenshot at 144 DPI"
close_and_expect_exit "$window" 200
wine reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1 || true

# Without a display no window can be made: "Error: ..." on the standard error stream (the
# windowed program has no console, but its redirected streams work) and status 1.
expect_error_without_display timeout 60 wine "$program"

echo "window test passed; screenshot in $build_dir/wine_main_window.png"
