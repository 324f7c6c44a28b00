#!/usr/bin/env python3
"""Writes the benchmark's large payload: about 650 files and 200 MB in nested folders, half of
the bytes compressible text and half incompressible, the same bytes on every run.

usage: make_large_payload.py OUTPUT-FOLDER
"""
import os
import random
import shutil
import sys

out = sys.argv[1]
shutil.rmtree(out, ignore_errors=True)
rng = random.Random(20240611)

vocabulary = ["".join(rng.choices("abcdefghijklmnopqrstuvwxyz", k=rng.randint(2, 11))) for _ in range(6000)]
separators = [" "] * 14 + [", ", ". ", "\r\n"]


def text(size):
    words = rng.choices(vocabulary, k=size // 6 + 16)
    gaps = rng.choices(separators, k=len(words))
    data = "".join(w + g for w, g in zip(words, gaps)).encode("ascii")
    return data[:size]


def noise(size):
    return rng.randbytes(size)


folders = [""]
for top in ("bin", "data", "res", "plugins", "skins", "locale"):
    folders.append(top)
    for sub in range(rng.randint(2, 5)):
        middle = f"{top}/{top[:3]}{sub:02d}"
        folders.append(middle)
        for leaf in range(rng.randint(0, 3)):
            folders.append(f"{middle}/part{leaf}")

# A few large files, then many small and middle-sized ones.
sizes = [8 << 20] * 8 + [rng.randint(200_000, 400_000) for _ in range(200)]
sizes += [rng.randint(1_000, 200_000) for _ in range(440)]
scale = (200 << 20) / sum(sizes)
total = 0
for index, size in enumerate(sizes):
    size = int(size * scale)
    folder = rng.choice(folders)
    kind = index % 2
    name = f"file{index:04d}" + (".txt" if kind == 0 else ".bin")
    path = os.path.join(out, *folder.split("/"), name) if folder else os.path.join(out, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(text(size) if kind == 0 else noise(size))
    total += size
print(f"{len(sizes)} files, {total} bytes")
