#!/bin/sh
# A setup program that lacks a resource must not hang in a silent run: it ends with exit
# code 1 (setup could not start) and leaves no work directory behind. Other tests of the same
# prefix make work directories of their own meanwhile, so the run's log names ours.
set -u
runner=$1 prefix=$2 kind=$3 exe=$4 root=$5
user=$(id -un)
log="missing-resource-$$.log"
timeout 60 "$runner" "$prefix" "$kind" "$exe" -verysilent "/LOG=C:\\users\\$user\\Temp\\$log" </dev/null
code=$?
log="$prefix/drive_c/users/$user/Temp/$log"
trap 'rm -f "$log"' EXIT
[ "$code" -eq 1 ] || { echo "exit code $code, expected 1"; exit 1; }
# Without its language resource the setup logs in its built-in words.
work=$(python3 "$root/tools/log_line.py" "$root" "" logWorkDirectory "$log" 2>/dev/null)
[ -n "$work" ] || { echo "the log names no work directory"; exit 1; }
# C:\users\NAME\...\zv_X.tmp\ as a path of the prefix; its parent, the temporary folder, is there.
work=$(printf '%s' "$work" | sed -e 's/^C:\\/drive_c\\/' -e 's/\\$//' | tr '\\' /)
[ -d "$prefix/$(dirname "$work")" ] || { echo "no temporary folder $(dirname "$work") in the prefix"; exit 1; }
[ ! -e "$prefix/$work" ] || { echo "the work directory $work was left behind"; exit 1; }
echo "silent run without the language resource ended with exit code 1 and left nothing behind"
