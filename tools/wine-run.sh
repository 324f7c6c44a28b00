#!/bin/sh
# Runs a Windows program in one of the build's private Wine prefixes.
# usage: wine-run.sh PREFIX-DIR win64|win32 PROGRAM [ARGUMENTS...]
set -eu
prefix=$1 arch=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
[ -f "$prefix/.ready" ] || "$here/wine-prefix.sh" up "$prefix" "$arch" </dev/null >/dev/null 2>&1
export WINEPREFIX="$prefix" WINEARCH="$arch" WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d"
exec wine "$@"
