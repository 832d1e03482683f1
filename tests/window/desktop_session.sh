#!/usr/bin/env bash
# The tray icon and the notifications against stand-ins for the desktop's session services
# on a private session bus and a virtual X server (the menu is GTK's): the UI test program's
# DesktopSession tests drive the program's desktop side and read what the services recorded.
#   desktop_session.sh <program> <build folder> [plain|sanitized]
set -euo pipefail

build_dir=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ui_tests="$build_dir/tests/ostrivo_ui_tests"
[ -x "$ui_tests" ] || { echo "skipped: no $ui_tests"; exit 77; }
# GLib's D-Bus thread hands memory to ours under locks the thread sanitizer cannot see (GLib is
# not built with it), so under it every message shows as a race.
if ldd "$ui_tests" | grep libtsan >/dev/null; then echo "skipped: GLib is not built for the thread sanitizer"; exit 77; fi
command -v dbus-run-session >/dev/null || { echo "skipped: no dbus-run-session"; exit 77; }
# The system's Python, which has the D-Bus bindings (python3-dbus, python3-gi).
python=/usr/bin/python3
"$python" -c 'import dbus, gi' 2>/dev/null || { echo "skipped: no python3-dbus"; exit 77; }
source "$here/xvfb.bash"

export OSTRIVO_DESKTOP_RECORD="$work/record.jsonl"
# GTK's accessibility bridge would start a bus of its own for nothing.
export NO_AT_BRIDGE=1
# shellcheck disable=SC2016
dbus-run-session -- bash -c '
    "$1" "$2" "$OSTRIVO_DESKTOP_RECORD" 2>"$4/services.log" &
    services=$!
    for _ in $(seq 100); do grep -q ready "$OSTRIVO_DESKTOP_RECORD" 2>/dev/null && break; sleep 0.1; done
    status=0
    "$3" --gtest_filter="DesktopSession.*" >"$4/tests.log" 2>&1 || status=$?
    kill "$services"
    exit "$status"
' _ "$python" "$here/desktop_services.py" "$ui_tests" "$work" 2>"$work/bus.log" ||
    fail "the desktop session tests failed"
grep -q '\[  PASSED  \] 1 test' "$work/tests.log" || fail "the desktop session tests did not run"
echo "desktop session test passed"
