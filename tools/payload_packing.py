#!/usr/bin/env python3
"""How the payload archive is packed, in one place for the packager, the build's own payloads
and the benchmark. A payload larger than one chunk (4 MiB) is packed two ways and the smaller
cost is kept:

- solid blocks: 7zz's level 5 (LZMA2) in solid blocks of a quarter of the payload, at least
  32 MiB each (so one block up to 32 MiB), so that the setup program can unpack several blocks
  at once, each with a decoder of its own; with a 24 MiB dictionary instead of level 5's
  32 MiB, so that two decoders take little more than one took before; and with BCJ2 for
  programs instead of BCJ, which wins back what the blocks and the smaller dictionary cost;
- small chunks: level 5 with a 1 MiB dictionary, reset every 4 MiB, in one solid block, so that
  7z.dll's own multithreaded decoding unpacks it with several threads of about 9 MiB each. Data
  that gains from a long window (programs) packs much larger this way, so it is kept only when
  the archive is at most 0.8 % larger than the solid blocks' one (that leaves the solid blocks'
  own up to 0.2 % over plain level 5 within 1 %).

A payload of up to 4 MiB, one chunk, is packed once, in one block: it would gain no thread
(bench/RESULTS.md: the choice and its figures).

usage: payload_packing.py 7ZZ FOLDER ARCHIVE
"""
import os
import subprocess
import sys

MIN_BLOCK = 32 << 20
# Beyond one chunk of the small chunks' packing: below, a payload gains no decoding thread.
CHUNKED_FROM = 4 << 20
BLOCKS = 4
DICTIONARY = 24 << 20
CHUNKED = ["-t7z", "-mx=5", "-m0=LZMA2:d=1m:c=4m"]
# The small chunks' archive is kept when at most this much larger than the solid blocks' one.
CHUNKED_ALLOWANCE = 1.008


def folder_bytes(folder):
    return sum(os.path.getsize(os.path.join(parent, name)) for parent, _, names in os.walk(folder) for name in names)


def pack_options(folder):
    """7zz's switches for packing the folder's files in solid blocks (one up to 32 MiB)."""
    total = folder_bytes(folder)
    block = max(MIN_BLOCK, -(-total // BLOCKS))
    mebibytes = -(-block // (1 << 20))
    return ["-t7z", "-mx=5", f"-ms={mebibytes}m", f"-md={DICTIONARY >> 20}m", "-mf=BCJ2"]


def run_7zz(sevenzip, options, folder, archive, **kwargs):
    if os.path.exists(archive):
        os.remove(archive)
    command = [sevenzip, "a", *options, "-bso0", "-bsp0", os.path.abspath(archive), "."]
    return subprocess.run(command, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, **kwargs)


def pack(sevenzip, folder, archive, **kwargs):
    """Packs the folder's contents into a new archive, the way that costs less as above; the
    finished process (output captured) of the packing kept. When the small chunks' packing
    fails, the solid blocks' archive is kept."""
    solid = run_7zz(sevenzip, pack_options(folder), folder, archive, **kwargs)
    if solid.returncode != 0 or folder_bytes(folder) <= CHUNKED_FROM:
        return solid
    trial = archive + ".chunks"
    chunked = run_7zz(sevenzip, CHUNKED, folder, trial, **kwargs)
    if chunked.returncode == 0 and os.path.getsize(trial) <= os.path.getsize(archive) * CHUNKED_ALLOWANCE:
        os.replace(trial, archive)
        return chunked
    if os.path.exists(trial):
        os.remove(trial)
    return solid


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    result = pack(sys.argv[1], sys.argv[2], sys.argv[3])
    if result.returncode != 0:
        sys.stderr.write(result.stdout.decode("utf-8", "replace"))
    sys.exit(result.returncode)
