#!/usr/bin/env python3
"""How the payload archive is packed, in one place for the packager, the build's own payloads
and the benchmark: 7zz's level 5 (LZMA2) in solid blocks of a quarter of the payload, at least
32 MiB each, so that the setup program can unpack several blocks at once, each with a decoder of
its own; with a 24 MiB dictionary instead of level 5's 32 MiB, so that two decoders take little
more than one took before; and with BCJ2 for programs instead of BCJ, which wins back what the
blocks and the smaller dictionary cost (bench/RESULTS.md: the choice and its figures). A payload
of up to 32 MiB stays one block, as 7zz packs it by default.

usage: payload_packing.py 7ZZ FOLDER ARCHIVE
"""
import os
import subprocess
import sys

MIN_BLOCK = 32 << 20
BLOCKS = 4
DICTIONARY = 24 << 20


def folder_bytes(folder):
    return sum(os.path.getsize(os.path.join(parent, name)) for parent, _, names in os.walk(folder) for name in names)


def pack_options(folder):
    """7zz's switches for packing the folder's files."""
    total = folder_bytes(folder)
    block = max(MIN_BLOCK, -(-total // BLOCKS))
    mebibytes = -(-block // (1 << 20))
    return ["-t7z", "-mx=5", f"-ms={mebibytes}m", f"-md={DICTIONARY >> 20}m", "-mf=BCJ2"]


def pack(sevenzip, folder, archive, **kwargs):
    """Packs the folder's contents into a new archive; the finished process (output captured)."""
    if os.path.exists(archive):
        os.remove(archive)
    command = [sevenzip, "a", *pack_options(folder), "-bso0", "-bsp0", os.path.abspath(archive), "."]
    return subprocess.run(command, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, **kwargs)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    result = pack(sys.argv[1], sys.argv[2], sys.argv[3])
    if result.returncode != 0:
        sys.stderr.write(result.stdout.decode("utf-8", "replace"))
    sys.exit(result.returncode)
