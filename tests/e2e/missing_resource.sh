#!/bin/sh
# A setup program that lacks a resource must not hang in a silent run: it ends with exit
# code 1 (setup could not start) and leaves no work directory behind. Other tests of the same
# prefix make work directories of their own meanwhile; ours is the one that holds the
# configuration file written before the missing resource is asked for.
set -u
runner=$1 prefix=$2 kind=$3 exe=$4
temp="$prefix/drive_c/users/$(id -un)/AppData/Local/Temp"
[ -d "$temp" ] || temp="$prefix/drive_c/users/$(id -un)/Temp"
timeout 60 "$runner" "$prefix" "$kind" "$exe" -verysilent
code=$?
left=$(ls "$temp"/zv_*/Config.ini 2>/dev/null | wc -l)
[ "$code" -eq 1 ] || { echo "exit code $code, expected 1"; exit 1; }
[ "$left" -eq 0 ] || { echo "a work directory was left behind in $temp"; exit 1; }
echo "silent run without the language resource ended with exit code 1 and left nothing behind"
