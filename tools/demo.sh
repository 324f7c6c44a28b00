#!/bin/sh
# The main job: runs the built setup program silently in a fresh demo Wine prefix and shows
# what it did.
set -eu
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
prefix="$build/demo-prefix"
"$here/wine-prefix.sh" down "$prefix" win64
rm -rf "$prefix"
echo "demo: making a fresh Windows (64-bit Wine prefix) in $prefix"
"$here/wine-prefix.sh" up "$prefix" win64
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d"
echo "demo: running setup.exe -verysilent"
set +e
wine "$build/resources/setup.exe" -verysilent
code=$?
set -e
echo "demo: setup.exe ended with exit code $code"
temp="$prefix/drive_c/users/$(id -un)/AppData/Local/Temp"
if ls -d "$temp"/zv_* >/dev/null 2>&1; then
    echo "demo: a work directory was left behind:"; ls -d "$temp"/zv_*
else
    echo "demo: the work directory was made and removed again"
fi
"$here/wine-prefix.sh" down "$prefix" win64
exit "$code"
