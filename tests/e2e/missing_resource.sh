#!/bin/sh
# A setup program that lacks a resource must not hang in a silent run: it ends with exit
# code 1 (setup could not start) and leaves no work directory behind.
set -u
runner=$1 prefix=$2 kind=$3 exe=$4
temp="$prefix/drive_c/users/$(id -un)/AppData/Local/Temp"
[ -d "$temp" ] || temp="$prefix/drive_c/users/$(id -un)/Temp"
before=$(ls -d "$temp"/zv_* 2>/dev/null | wc -l)
timeout 60 "$runner" "$prefix" "$kind" "$exe" -verysilent
code=$?
after=$(ls -d "$temp"/zv_* 2>/dev/null | wc -l)
[ "$code" -eq 1 ] || { echo "exit code $code, expected 1"; exit 1; }
[ "$after" -eq "$before" ] || { echo "a work directory was left behind in $temp"; exit 1; }
echo "silent run without the language resource ended with exit code 1 and left nothing behind"
