#!/usr/bin/env python3
"""Makes the 7z archives of the engine tests with the host's 7zz, plus damaged variants.

usage: make_test_archives.py 7ZZ OUTPUT-FOLDER
"""
import os
import random
import shutil
import subprocess
import sys

sevenzip, out = sys.argv[1], sys.argv[2]
work = os.path.join(out, "trees")
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)


def write(root, relative, data):
    path = os.path.join(root, *relative.split("/"))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def pack(name, root, items=None, level="-mx=5", options=()):
    target = os.path.join(out, name)
    if os.path.exists(target):
        os.remove(target)
    arguments = [sevenzip, "a", "-t7z", level, *options, "-bso0", "-bsp0", target]
    arguments += items if items else ["."]
    # 7zz reads file names by the locale; non-ASCII names need a UTF-8 one.
    env = dict(os.environ, LC_ALL="C.UTF-8")
    subprocess.run(arguments, cwd=root, check=True, env=env)
    return target


# Folders only, nested and empty.
folders = os.path.join(work, "folders")
for relative in ("a/b/c", "d", "e/f"):
    os.makedirs(os.path.join(folders, *relative.split("/")))
pack("folders.7z", folders)

# The mixed archive: a root Service.exe and a sub-folder service.exe, an empty file,
# non-ASCII names, nested folders, an empty folder.
mixed = os.path.join(work, "mixed")
write(mixed, "Service.exe", b"new root service")
write(mixed, "bin/service.exe", b"new nested service")
write(mixed, "empty.dat", b"")
write(mixed, "数据/文件 一.txt", "中文内容".encode("utf-8"))
write(mixed, "Ünïcødé/naïve.txt", b"accented")
write(mixed, "deep/er/still/leaf.txt", b"leaf" * 1000)
os.makedirs(os.path.join(mixed, "hollow"))
pack("mixed.7z", mixed)

# A file whose folders are not items of the archive at all: 7zz always writes folder items
# before the files, so this is the nearest it comes to a file listed before its folder.
orphan = os.path.join(work, "orphan")
write(orphan, "x/y/z.txt", b"no folder items")
write(orphan, "top.txt", b"top")
pack("orphan.7z", orphan, ["x/y/z.txt", "top.txt"])

# Stored (no compression), so a flipped byte in the packed data is a CRC error of one item.
stored = os.path.join(work, "stored")
write(stored, "first.bin", bytes(range(256)) * 64)
write(stored, "second.bin", b"second" * 100)
stored_path = pack("stored.7z", stored, level="-mx=0")
with open(stored_path, "rb") as f:
    data = bytearray(f.read())
data[32 + 1000] ^= 0xFF  # inside first.bin's bytes, right after the signature header
with open(os.path.join(out, "flipped.7z"), "wb") as f:
    f.write(data)

# 300 files in 8 solid blocks of 40 files: more items than the progress bar has steps, and
# blocks that several decoders can share. The copy with a flipped byte in its last block's
# packed data has damaged items there only.
blocks = os.path.join(work, "blocks")
texts = random.Random(11)
for index in range(300):
    words = " ".join("".join(texts.choices("abcdefgh", k=texts.randint(2, 9))) for _ in range(300))
    write(blocks, f"part{index // 50}/item{index:03d}.txt", f"{index}: {words}".encode("ascii"))
blocks_path = pack("blocks.7z", blocks, options=["-ms=40f"])
with open(blocks_path, "rb") as f:
    data = bytearray(f.read())
# The packed blocks lie in order after the 32-byte signature header (the header is at the
# end): three quarters in is the sixth block's data.
data[int(len(data) * 0.75)] ^= 0xFF
with open(os.path.join(out, "blocks-damaged.7z"), "wb") as f:
    f.write(data)

# One tree of 3 MiB of text in the layouts a payload may come in: one solid block; several
# blocks (the packager's solid blocks); small LZMA2 chunks that 7z.dll's threads decode (the
# packager's small chunks: a 64 KiB dictionary reset every 256 KiB); and a vendor's own packing
# of another method (LZMA, which has no multithreaded decoding) in several blocks. The small
# chunks' copy with a flipped byte in its packed data has a damaged item.
layouts = os.path.join(work, "layouts")
for index in range(12):
    words = " ".join("".join(texts.choices("abcdefghijklmnop", k=texts.randint(2, 9))) for _ in range(45000))
    write(layouts, f"set{index % 3}/text{index:02d}.txt", words.encode("ascii")[: 256 << 10])
write(layouts, "empty.txt", b"")
pack("layout-solid.7z", layouts)
pack("layout-blocks.7z", layouts, options=["-ms=4f"])
chunks_path = pack("layout-chunks.7z", layouts, options=["-m0=LZMA2:d=64k:c=256k"])
pack("layout-vendor.7z", layouts, options=["-m0=LZMA:d=4m", "-ms=5f"])
with open(chunks_path, "rb") as f:
    data = bytearray(f.read())
data[int(len(data) * 0.5)] ^= 0xFF
with open(os.path.join(out, "layout-chunks-damaged.7z"), "wb") as f:
    f.write(data)

# The mixed archive cut in half, and bytes that are no archive at all.
with open(os.path.join(out, "mixed.7z"), "rb") as f:
    whole = f.read()
with open(os.path.join(out, "truncated.7z"), "wb") as f:
    f.write(whole[: len(whole) // 2])
with open(os.path.join(out, "random.7z"), "wb") as f:
    f.write(random.Random(7).randbytes(4096))

shutil.rmtree(work)
