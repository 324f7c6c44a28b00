#!/bin/sh
# Runs a Windows program in one of the build's private Wine prefixes.
# usage: wine-run.sh PREFIX-DIR win64|win32 PROGRAM [ARGUMENTS...]
set -eu
prefix=$1 arch=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
[ -f "$prefix/.ready" ] || "$here/wine-prefix.sh" up "$prefix" "$arch" </dev/null >/dev/null 2>&1
export WINEPREFIX="$prefix" WINEARCH="$arch" WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d"
# The program writes to files that are passed on when it has ended. A program may start Wine's
# system processes again (when they have gone), and they keep the program's output open for as
# long as they live: on a pipe, they would hold whoever reads it (ctest) until then.
out=$(mktemp) err=$(mktemp)
trap 'cat "$out"; cat "$err" >&2; rm -f "$out" "$err"' EXIT
trap 'exit 143' TERM INT
status=0
wine "$@" >"$out" 2>"$err" || status=$?
exit "$status"
