# Sourced by the window tests: a temporary working folder, cleanup on exit, fail() that shows
# the logs, and an own X server on a display number the server picks, so that neither a
# desktop session nor a running copy of the program gets in the way.
# Sets: work, xvfb_pid, app_pid (the caller stores the program's pid there), DISPLAY.
# XVFB_SCREEN gives the screen size (default 1024x768x24).

work=$(mktemp -d)
xvfb_pid=""
app_pid=""

cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    for log in "$work"/*.log; do [ -s "$log" ] && { echo "--- $log" >&2; cat "$log" >&2; }; done
    exit 1
}

# -noreset keeps the root window's properties (Xft.dpi) while no client is connected.
Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1024x768x24}" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")"

# In sanitized builds: the GL driver leaves allocations behind at exit that are not ours
# (it is unloaded before the report, so they cannot be told apart); our own code's leaks
# are checked by the unit tests.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}detect_leaks=0"
# Likewise the software GL driver's worker threads synchronise in ways the thread
# sanitizer cannot see; races in it are not ours.
cat >"$work/tsan.supp" <<'SUPP'
race:swrast_dri.so
race:libgallium
SUPP
export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}suppressions=$work/tsan.supp"

window_tests=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# close_and_expect_exit WINDOW TENTHS: asks the window to close as a window manager would
# (WM_DELETE_WINDOW through WM_PROTOCOLS) and expects the program (app_pid) to end with
# status 0 within TENTHS tenths of a second.
close_and_expect_exit() {
    python3 "$window_tests/close_window.py" "$1" || fail "close request not sent"
    local status=""
    for _ in $(seq "$2"); do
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
}

# expect_error_without_display COMMAND...: without a display no window can be made, so the
# program writes "Error: ..." to its standard error stream and ends with status 1.
expect_error_without_display() {
    local status=0
    env -u DISPLAY "$@" >"$work/nodisplay.out" 2>"$work/nodisplay.log" || status=$?
    [ "$status" -eq 1 ] || fail "without a display the status is $status, not 1"
    grep -q '^Error: ' "$work/nodisplay.log" || fail "without a display no 'Error:' line"
}

# expect_full_size_icon WINDOW: the embedded picture is the window's icon, handed to X at its
# full 1024 x 1024 (it may arrive a moment after the window).
expect_full_size_icon() {
    local icon=""
    for _ in $(seq 50); do
        icon=$(xprop -id "$1" -notype 32c _NET_WM_ICON 2>/dev/null | head -c 40 || true)
        case "$icon" in *"= 1024, 1024"*) return 0 ;; esac
        sleep 0.1
    done
    fail "no 1024 x 1024 icon: $icon"
}
