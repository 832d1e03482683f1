#!/usr/bin/env bash
# The Windows tray icon under Wine on a virtual X server: the UI test program's DesktopShell
# test adds the icon to Wine's tray, changes it, shows a balloon and removes it again.
#   tray.sh <program.exe> <build folder>
set -euo pipefail

build_dir=$2
ui_tests="$build_dir/tests/ostrivo_ui_tests.exe"
[ -f "$ui_tests" ] || { echo "skipped: no $ui_tests"; exit 77; }
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$here/xvfb.bash"
cd "$work"

# A prefix and server of this test's own, begun on this test's X server, where Wine's
# desktop process (which holds the tray) can open its windows.
export WINEPREFIX="$build_dir/wine-tray"
mkdir -p "$WINEPREFIX"
trap 'wineserver -k >/dev/null 2>&1 || true; cleanup' EXIT
wineboot -i >/dev/null 2>&1 || fail "wineboot failed"

OSTRIVO_TRAY_TEST=1 wine "$ui_tests" --gtest_filter='DesktopShell.*' >"$work/tests.log" 2>&1 ||
    fail "the tray test failed"
grep -q '\[  PASSED  \] 1 test' "$work/tests.log" || fail "the tray test did not run"
echo "tray test passed"
