#!/bin/sh
# Creates (once) and starts a private Wine prefix for the build's tests and demos.
# usage: wine-prefix.sh up|down PREFIX-DIR win64|win32 [display]
# "display" leaves the graphics driver in place for runs under Xvfb; without it the prefix
# uses Wine's null driver, so no X server is needed.
set -eu
action=$1 prefix=$2 arch=$3 mode=${4:-headless}
export WINEPREFIX="$prefix" WINEARCH="$arch" WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d"

if [ "$action" = down ]; then
    [ -d "$prefix" ] && wineserver -k 2>/dev/null || true
    exit 0
fi

if [ ! -f "$prefix/.ready" ]; then
    [ -d "$prefix" ] && { wineserver -k 2>/dev/null || true; rm -rf "$prefix"; }
    mkdir -p "$prefix"
    wineboot -i </dev/null >/dev/null 2>&1
    wineserver -w
    mkdir -p "$prefix/drive_c/windows/Fonts"
    cp /usr/share/wine/fonts/*.ttf "$prefix/drive_c/windows/Fonts/" 2>/dev/null || true
    # The shell folders point at $HOME; a test must never write there.
    for d in "$prefix"/drive_c/users/*/; do
        for f in Desktop Documents Downloads Music Pictures Videos; do
            if [ -L "$d$f" ]; then rm -f "$d$f"; mkdir -p "$d$f"; fi
        done
    done
    reg="$prefix/setup.reg"
    {
        printf 'REGEDIT4\r\n\r\n'
        printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
        printf '"SimSun"="Noto Serif CJK SC"\r\n'
        printf '"\\xe5\\xae\\x8b\\xe4\\xbd\\x93"="Noto Serif CJK SC"\r\n'
        printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\r\n"ShowCrashDialog"=dword:00000000\r\n'
        if [ "$mode" != display ]; then
            printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Drivers]\r\n"Graphics"="null"\r\n'
        fi
    } > "$reg.tmp"
    # REGEDIT4 files are read in the ANSI code page; write the CJK face name as UTF-16 instead.
    python3 - "$reg.tmp" "$reg" <<'PY'
import sys
text = open(sys.argv[1], encoding="ascii").read().replace("REGEDIT4", "Windows Registry Editor Version 5.00")
text = text.replace('"\\xe5\\xae\\x8b\\xe4\\xbd\\x93"', '"\u5b8b\u4f53"')
open(sys.argv[2], "wb").write(b"\xff\xfe" + text.encode("utf-16-le"))
PY
    wine regedit /S "$(winepath -w "$reg")" </dev/null >/dev/null 2>&1
    # Wine links Tahoma to a CJK face for its regular weight only; bold Chinese text in Tahoma
    # (the exit dialog's question) needs its own link.
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v "Tahoma Bold" \
        /t REG_MULTI_SZ /d 'NotoSansCJK-Bold.ttc,Noto Sans CJK SC' /f </dev/null >/dev/null 2>&1
    wineserver -w
    touch "$prefix/.ready"
fi

# Keep one server up for the run; its first process starts Wine's system processes, which must
# not inherit anybody's pipes.
wineserver -p </dev/null >/dev/null 2>&1 || true
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
