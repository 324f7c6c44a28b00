#!/usr/bin/env python3
"""A work directory made in advance by someone else is never used.

usage: workdir_attack.py WINE-RUN PREFIX KIND SETUP-EXE

The setup asks the system for a unique temporary name (which creates an empty file), deletes
that file and makes its work directory under the name. An inotify watcher (a Linux process:
creating a directory needs no sharing rule to be broken) waits for that deletion and at once
makes a directory under the same name whose "ExtractFile" is a link to a folder of its own.
Had the setup adopted the directory, the payload would be unpacked through the link into that
folder. Passes when the setup ends with 0 and nothing reached the attacker's folder.

Then the same watcher waits for the setup's own work directory and its "ExtractFile" and puts
a link to its folder under the name of a payload folder ("Docs") before the unpacking gets
there. Passes when nothing reached the attacker's folder (the setup may stop on the link).
"""
import ctypes
import os
import shutil
import struct
import subprocess
import sys
import threading

IN_DELETE = 0x200
IN_CREATE = 0x100


def listing(folder):
    try:
        return os.listdir(folder)
    except FileNotFoundError:
        return []


def temp_folder(prefix):
    user = os.environ.get("USER") or subprocess.run(["id", "-un"], capture_output=True, text=True).stdout.strip()
    for sub in ("AppData/Local/Temp", "Temp"):
        path = os.path.join(prefix, "drive_c/users", user, sub)
        if os.path.isdir(path):
            return path
    sys.exit("no temporary folder in " + prefix)


def watch(temp, target, stop, raced, reached, nested):
    libc = ctypes.CDLL("libc.so.6", use_errno=True)
    fd = libc.inotify_init1(os.O_NONBLOCK)
    if fd < 0 or libc.inotify_add_watch(fd, temp.encode(), IN_DELETE | IN_CREATE) < 0:
        sys.exit("inotify is not available")
    watched = {}
    try:
        while not stop.is_set():
            # What reaches the folder counts even if the setup's final clean-up deletes it through
            # the link.
            reached.update(listing(target))
            try:
                data = os.read(fd, 65536)
            except BlockingIOError:
                stop.wait(0.0005)
                continue
            offset = 0
            while offset < len(data):
                wd, mask, _, length = struct.unpack_from("iIII", data, offset)
                name = data[offset + 16:offset + 16 + length].rstrip(b"\0").decode()
                offset += 16 + length
                if nested:
                    plant_nested(libc, fd, temp, target, watched, wd, mask, name, raced)
                    continue
                if mask & IN_DELETE and name.lower().startswith("zv_") and name.lower().endswith(".tmp"):
                    path = os.path.join(temp, name)
                    try:
                        os.mkdir(path)
                        os.symlink(target, os.path.join(path, "ExtractFile"))
                        raced.append(name)
                    except OSError:
                        pass  # the setup was quicker
    finally:
        os.close(fd)


def plant_nested(libc, fd, temp, target, watched, wd, mask, name, raced):
    """The setup's work directory, then its ExtractFile: a link goes in as "Docs"."""
    if not mask & IN_CREATE:
        return
    if wd not in watched and name.lower().startswith("zv_"):
        work = os.path.join(temp, name)
        if os.path.isdir(work):
            watched[libc.inotify_add_watch(fd, work.encode(), IN_CREATE)] = work
            if os.path.isdir(os.path.join(work, "ExtractFile")):
                name, wd = "ExtractFile", next(w for w, p in watched.items() if p == work)
    if watched.get(wd) and name == "ExtractFile":
        try:
            os.symlink(target, os.path.join(watched[wd], "ExtractFile", "Docs"))
            raced.append(os.path.join(os.path.basename(watched[wd]), "ExtractFile", "Docs"))
        except OSError:
            pass


def main():
    runner, prefix, kind, setup = sys.argv[1:5]
    temp = temp_folder(prefix)
    target = os.path.join(prefix, "drive_c", "attacker_folder")
    shutil.rmtree(target, ignore_errors=True)
    failures = []
    raced = []
    runs = 3
    for run in range(runs + 1):
        nested = run == runs
        os.makedirs(target, exist_ok=True)
        stop = threading.Event()
        reached = set()
        watcher = threading.Thread(target=watch, args=(temp, target, stop, raced, reached, nested))
        watcher.start()
        try:
            code = subprocess.run([runner, prefix, kind, setup, "-verysilent"], timeout=300).returncode
        finally:
            stop.set()
            watcher.join()
        reached.update(listing(target))
        if code != 0 and not nested:
            failures.append(f"run {run + 1}: exit code {code}, expected 0")
        if reached:
            failures.append(f"run {run + 1}: the payload was unpacked through the link: {sorted(reached)[:5]}")
    for name in raced:
        path = os.path.join(temp, name)
        if os.path.islink(path):
            os.remove(path)
        elif os.path.islink(os.path.join(path, "ExtractFile")):
            os.remove(os.path.join(path, "ExtractFile"))
        if os.path.isdir(path) and not os.path.islink(path):
            os.rmdir(path)
    for leftover in {os.path.join(temp, n.split(os.sep)[0]) for n in raced if os.sep in n}:
        subprocess.run(["rm", "-rf", leftover])
    shutil.rmtree(target, ignore_errors=True)
    print(f"{runs} runs and one with a nested link; the watcher planted {len(raced)}: {raced}")
    if failures:
        print("\n".join(failures))
        return 1
    print("no run used a directory made in advance")
    return 0


if __name__ == "__main__":
    sys.exit(main())
