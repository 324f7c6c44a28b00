#!/bin/sh
# The main job: runs the built setup program in a fresh demo Wine prefix and shows what it did.
# usage: demo.sh BUILD-DIR [--window]
#   without --window: a silent installation (setup.exe -verysilent);
#   with --window: the wizard on $DISPLAY, to be clicked through by hand.
set -eu
build=$(cd "${1:-build}" && pwd)
mode=${2:-silent}
here=$(cd "$(dirname "$0")" && pwd)
prefix="$build/demo-prefix"
"$here/wine-prefix.sh" down "$prefix" win64
rm -rf "$prefix"
echo "demo: making a fresh Windows (64-bit Wine prefix) in $prefix"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d"
set +e
if [ "$mode" = "--window" ]; then
    [ -n "${DISPLAY:-}" ] || { echo "demo: no DISPLAY; run it under xvfb-run or on a desktop" >&2; exit 2; }
    "$here/wine-prefix.sh" up "$prefix" win64 display
    echo "demo: running setup.exe with its window"
    wine "$build/resources/setup.exe"
else
    "$here/wine-prefix.sh" up "$prefix" win64
    echo "demo: running setup.exe -verysilent"
    wine "$build/resources/setup.exe" -verysilent
fi
code=$?
set -e
echo "demo: setup.exe ended with exit code $code"
echo "demo: what the installation left behind, read inside Windows:"
wine "$build/tools/report/install_report.exe" | sed 's/^/  /'
temp="$prefix/drive_c/users/$(id -un)/AppData/Local/Temp"
if ls -d "$temp"/zv_* >/dev/null 2>&1; then
    echo "demo: a work directory was left behind:"; ls -d "$temp"/zv_*
else
    echo "demo: the work directory was made and removed again"
fi
"$here/wine-prefix.sh" down "$prefix" win64
exit "$code"
