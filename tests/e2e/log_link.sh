#!/bin/sh
# A link planted at the /LOG= path: the setup (elevated) must not write through it, not even
# into an empty file (which it would take as a new log) nor create the missing file a dangling
# link names. The links are real ones of the file system (Wine shows them to Windows as reparse
# points): to an empty file beside it, to a file outside Windows, and to no file.
# usage: log_link.sh WINE-RUN PREFIX KIND SETUP.exe   (a setup that ends at its space check)
set -u
run=$1 prefix=$2 kind=$3 setup=$4
temp="$prefix/drive_c/users/$(id -un)/Temp"
dir="$temp/log-link-$$"
outside=$(mktemp)
trap 'rm -rf "$dir" "$outside"' EXIT
mkdir -p "$dir"
: > "$dir/empty.ini"
ln -s empty.ini "$dir/relative.log"
ln -s "$outside" "$dir/absolute.log"
ln -s missing.ini "$dir/dangling.log"
status=0
for name in relative absolute dangling; do
    "$run" "$prefix" "$kind" "$setup" -verysilent "/LOG=C:\\users\\$(id -un)\\Temp\\log-link-$$\\$name.log" </dev/null >/dev/null 2>&1
    code=$?
    [ "$code" = 3 ] || { echo "FAIL $name: exit code $code, expected 3 (the run goes on without its log)"; status=1; }
    [ -L "$dir/$name.log" ] || { echo "FAIL $name: the link was replaced"; status=1; }
done
[ ! -s "$dir/empty.ini" ] || { echo "FAIL the empty file the link names was written"; status=1; }
[ ! -s "$outside" ] || { echo "FAIL the file outside Windows was written"; status=1; }
[ ! -e "$dir/missing.ini" ] || { echo "FAIL the dangling link's file was created"; status=1; }
[ $status = 0 ] && echo "PASS no log written through a link"
exit $status
