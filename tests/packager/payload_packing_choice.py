#!/usr/bin/env python3
"""The packager's choice of packing (tools/payload_packing.py) with the host's 7zz, on payloads
above a lowered size threshold: text, where the small chunks cost little, keeps them; a file
that repeats itself from far back, which only a long window finds, keeps the solid blocks; a payload
under the threshold is packed once. Each archive holds the folder's files unchanged, and no
trial archive is left behind.

usage: payload_packing_choice.py SOURCE-ROOT
"""
import filecmp
import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(sys.argv[1], "tools"))
import payload_packing as packing  # noqa: E402

SEVENZIP = shutil.which("7zz")
failures = []


def methods(archive):
    listing = subprocess.run([SEVENZIP, "l", "-slt", archive], stdout=subprocess.PIPE, check=True).stdout.decode()
    return {line.split("=", 1)[1].strip() for line in listing.splitlines() if line.startswith("Method = ")} - {""}


def same_files(folder, archive, work):
    out = os.path.join(work, "out")
    shutil.rmtree(out, ignore_errors=True)
    subprocess.run([SEVENZIP, "x", "-bso0", "-bsp0", "-o" + out, archive], check=True)
    compared = filecmp.dircmp(folder, out)
    return not (compared.left_only or compared.right_only or compared.diff_files)


def check(name, folder, archive, work, expect_chunks):
    result = packing.pack(SEVENZIP, folder, archive)
    if result.returncode != 0:
        failures.append(f"{name}: 7zz failed: {result.stdout.decode(errors='replace')}")
        return
    found = methods(archive)
    chunked = found == {"LZMA2:20"}
    if chunked != expect_chunks:
        failures.append(f"{name}: methods {sorted(found)}, expected {'small chunks' if expect_chunks else 'solid blocks'}")
    if not same_files(folder, archive, work):
        failures.append(f"{name}: the archive does not give the folder's files")
    if os.path.exists(archive + ".chunks"):
        failures.append(f"{name}: the trial archive was left behind")


with tempfile.TemporaryDirectory() as work:
    packing.CHUNKED_FROM = 1 << 20
    rng = random.Random(5)
    text = os.path.join(work, "text")
    os.makedirs(text)
    for index in range(6):
        words = " ".join("".join(rng.choices("abcdefghijklmnop", k=rng.randint(2, 9))) for _ in range(90000))
        with open(os.path.join(text, f"part{index}.txt"), "w") as f:
            f.write(words)
    check("text", text, os.path.join(work, "text.7z"), work, True)

    repeats = os.path.join(work, "repeats")
    os.makedirs(repeats)
    # A file is never split between blocks: its second half repeats the first, 1.5 MiB back.
    block = rng.randbytes(3 << 19)
    with open(os.path.join(repeats, "twice.bin"), "wb") as f:
        f.write(block + block)
    check("repeats", repeats, os.path.join(work, "repeats.7z"), work, False)

    packing.CHUNKED_FROM = 4 << 20
    check("text under the threshold", text, os.path.join(work, "small.7z"), work, False)

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
