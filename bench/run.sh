#!/bin/sh
# The whole-program benchmark (bench/bench.py): builds the benchmark's setup programs and
# driver, starts the benchmark's own Wine prefix and runs every job on every payload. NSIS's
# makensis is a benchmark-only dependency: installed here when it is missing.
# JOBS (default: every CPU) bounds the build of the benchmark targets.
# usage: bench/run.sh BUILD-DIR [bench.py options: --payloads large,small,many --cpus all,2 --rounds N --jobs ...]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
[ $# -gt 0 ] && shift

if ! command -v makensis >/dev/null 2>&1; then
    echo "installing Debian's nsis (makensis) for the benchmark"
    apt-get install -y --no-install-recommends nsis >/dev/null || {
        apt-get update >/dev/null && apt-get install -y --no-install-recommends nsis >/dev/null
    }
fi
cmake --build "$build" --target bench_all -j"${JOBS:-$(nproc)}" >/dev/null

# A prefix of its own: the setup program's records and the tests' never meet.
prefix=$build/wine/bench
"$root/tools/wine-prefix.sh" up "$prefix" win64 </dev/null >/dev/null 2>&1
trap '"$root/tools/wine-prefix.sh" down "$prefix" win64' EXIT
python3 "$root/bench/bench.py" --build "$build" --prefix "$prefix" "$@"
