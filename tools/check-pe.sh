#!/bin/sh
# Static checks of a setup program: PE32 for i386, GUI subsystem, only system DLLs imported,
# and a manifest that requests administrator rights. Wine runs everything elevated, so the
# elevation request is checked here rather than at run time.
set -eu
exe=$1
fail() { echo "check-pe: $*" >&2; exit 1; }
objdump=i686-w64-mingw32-objdump
info=$($objdump -p "$exe")
echo "$info" | grep -q "^Magic[[:space:]]*010b" || fail "not PE32"
$objdump -f "$exe" | grep -q "architecture: i386" || fail "not i386"
echo "$info" | grep -q "Subsystem[[:space:]]*00000002" || fail "not a GUI program"
# Only DLLs that Windows loads from its KnownDLLs list: the loader resolves static imports
# before the program can restrict the search, so any other DLL could be planted beside it.
allowed="kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll ole32.dll oleaut32.dll msvcrt.dll \
comdlg32.dll shlwapi.dll"
for dll in $(echo "$info" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z'); do
    case " $allowed " in *" $dll "*) ;; *) fail "imports $dll, which is not a system DLL" ;; esac
done
# The manifest resource (type 24) must carry requireAdministrator.
grep -q 'requireAdministrator' "$exe" || fail "no requireAdministrator in the manifest"
echo "check-pe: $exe is PE32 i386 GUI, imports only system DLLs, requests administrator rights"
