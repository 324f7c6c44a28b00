#!/usr/bin/env python3
"""Writes one of the benchmark's payloads, the same bytes on every run. Half of the bytes (by
file) are compressible text, half incompressible.

  large  648 files, 200 MiB in nested folders: a few of 8 MiB, many of 1 KB to 400 KB
  small  20 files, about 6 MiB
  many   20,000 files of 4 KiB, 100 to a folder (200 folders in 20 groups)
  programs  real program files: the 32-bit Windows libraries and programs that Debian's Wine
            ships (compressible machine code, as a product's own files are)

usage: make_payload.py large|small|many|programs OUTPUT-FOLDER
"""
import os
import random
import shutil
import sys

# Where Debian's Wine keeps its Windows builds: the 32-bit ones first.
WINE_WINDOWS_BUILDS = ["/usr/lib/i386-linux-gnu/wine/i386-windows", "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows"]

kind, out = sys.argv[1], sys.argv[2]
shutil.rmtree(out, ignore_errors=True)
rng = random.Random({"large": 20240611, "small": 20240612, "many": 20240613}.get(kind, 20240614))

vocabulary = ["".join(rng.choices("abcdefghijklmnopqrstuvwxyz", k=rng.randint(2, 11))) for _ in range(6000)]
separators = [" "] * 14 + [", ", ". ", "\r\n"]


def text(size):
    words = rng.choices(vocabulary, k=size // 6 + 16)
    gaps = rng.choices(separators, k=len(words))
    data = "".join(w + g for w, g in zip(words, gaps)).encode("ascii")
    return data[:size]


def noise(size):
    return rng.randbytes(size)


def write(relative, index, size):
    path = os.path.join(out, *relative.split("/"))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(text(size) if index % 2 == 0 else noise(size))
    return size


def nested_folders(tops):
    folders = [""]
    for top in tops:
        folders.append(top)
        for sub in range(rng.randint(2, 5)):
            middle = f"{top}/{top[:3]}{sub:02d}"
            folders.append(middle)
            for leaf in range(rng.randint(0, 3)):
                folders.append(f"{middle}/part{leaf}")
    return folders


def scaled_files(sizes, total_bytes, folders):
    scale = total_bytes / sum(sizes)
    total = 0
    for index, size in enumerate(sizes):
        folder = rng.choice(folders)
        name = f"file{index:04d}" + (".txt" if index % 2 == 0 else ".bin")
        total += write(f"{folder}/{name}" if folder else name, index, int(size * scale))
    return len(sizes), total


if kind == "large":
    folders = nested_folders(("bin", "data", "res", "plugins", "skins", "locale"))
    sizes = [8 << 20] * 8 + [rng.randint(200_000, 400_000) for _ in range(200)]
    sizes += [rng.randint(1_000, 200_000) for _ in range(440)]
    count, total = scaled_files(sizes, 200 << 20, folders)
elif kind == "small":
    folders = ["", "bin", "res", "res/skin"]
    sizes = [1 << 20] * 3 + [rng.randint(20_000, 400_000) for _ in range(17)]
    count, total = scaled_files(sizes, 6 << 20, folders)
elif kind == "many":
    count = total = 0
    for index in range(20_000):
        folder = f"lib{index // 1000:02d}/mod{index // 100 % 10}"
        total += write(f"{folder}/f{index:05d}.dat", index, 4096)
        count += 1
elif kind == "programs":
    source = next((folder for folder in WINE_WINDOWS_BUILDS if os.path.isdir(folder)), None)
    if source is None:
        sys.exit("no Windows builds of Wine's libraries found: " + ", ".join(WINE_WINDOWS_BUILDS))
    count = total = 0
    for parent, _, names in os.walk(source):
        for name in sorted(names):
            relative = os.path.relpath(os.path.join(parent, name), source)
            target = os.path.join(out, "bin", relative)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copyfile(os.path.join(parent, name), target)
            count += 1
            total += os.path.getsize(target)
else:
    sys.exit(f"unknown payload {kind}")
print(f"{kind}: {count} files, {total} bytes")
