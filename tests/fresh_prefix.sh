#!/bin/sh
# Replaces a Wine prefix with a new one of its kind and starts its server. Making a prefix takes
# wineboot 15 to 20 seconds; a copy of one made once per build tree beside it ("pristine-KIND",
# never started again after it was made) takes a second or two and is the same new Windows.
# usage: fresh_prefix.sh WINE-PREFIX-TOOL PREFIX-DIR win64|win32
set -eu
tool=$1 prefix=$2 kind=$3
pristine=$(dirname "$prefix")/pristine-$kind
"$tool" down "$prefix" "$kind"
rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
# Both test programs that need a new prefix of a kind may come here at once on a first run.
(
    flock 9
    if [ ! -f "$pristine/.ready" ]; then
        "$tool" up "$pristine" "$kind"
        "$tool" down "$pristine" "$kind"
        WINEPREFIX="$pristine" wineserver -w 2>/dev/null || true
    fi
) 9>"$pristine.lock"
cp -a "$pristine" "$prefix"
"$tool" up "$prefix" "$kind"
