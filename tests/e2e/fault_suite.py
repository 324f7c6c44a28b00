#!/usr/bin/env python3
"""The fault suite: real silent runs of setup programs in a fresh Wine prefix, each over an
existing installation that holds user files and older product files, each against one fault.

After every run it compares what the run may touch with what was there before: the installation
folder, the desktop and the shortcut group byte for byte, the registry keys the run writes (as
"reg export" gives them), and the work directories left. The cases are one table; faults are made
from the Linux side (tmpfs volumes, immutable flags, a file in a folder's place) or by a helper
program inside the prefix (a file held open without sharing, a slow legacy uninstaller), and are
always undone, whatever happens.

Runs as root (mount, chattr)."""
import argparse
import contextlib
import os
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

UNINSTALL = r"HKLM\SoftWare\Microsoft\Windows\CurrentVersion\Uninstall"
KEYS = [UNINSTALL + r"\Sonexa Tonvia", r"HKLM\Software\Kelvane\Tonvia", r"HKCU\SoftWare\Brightmoor\7.0"]
LEGACY_KEY = UNINSTALL + r"\{5E1C7A20-94B3-4F6D-8A2E-C03D71B96F48}_is1"
SHELL_EXTENSIONS = {"fernodat.dll", "fernodat64.dll", "fernovid.dll", "fernovid64.dll"}


class Prefix:
    def __init__(self, args):
        self.args = args
        self.path = Path(args.prefix)
        self.kind = args.kind
        self.c = self.path / "drive_c"
        program_files = "Program Files (x86)" if self.kind == "win64" else "Program Files"
        self.install = self.c / program_files / "Sonexa" / "Tonvia"
        self.desktop = self.c / "users" / "root" / "Desktop"
        self.group = self.c / "ProgramData" / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Sonexa"
        self.kept = self.c / "ProgramData" / "Setup Rollback"
        self.extra_temp = []   # a temporary folder that a case moved elsewhere
        self.background = None  # what a case does while its setup runs

    def tool(self, action):
        subprocess.run([self.args.prefix_tool, action, str(self.path), self.kind], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)

    def wine(self, *arguments, timeout=120):
        try:
            return subprocess.run([self.args.runner, str(self.path), self.kind, *arguments],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  timeout=timeout).returncode
        except subprocess.TimeoutExpired:
            self.restart()
            return "a hang (stopped after %d s)" % timeout

    def restart(self):
        """Ends every process of the prefix (a hung run) and starts its server again."""
        self.tool("down")
        self.tool("up")

    def start(self, *arguments):
        return subprocess.Popen([self.args.runner, str(self.path), self.kind, *arguments], stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def reg(self, *arguments):
        return self.wine("reg", *arguments, "/reg:32")

    def temp_folders(self):
        return [self.c / "users" / "root" / "AppData" / "Local" / "Temp", self.c / "users" / "root" / "Temp",
                self.c] + self.extra_temp


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


def tree(root):
    """Relative path -> bytes for every file below root (a folder is "path/" -> None)."""
    root = Path(root)
    entries = {}
    if not root.exists():
        return entries
    for folder, folders, files in os.walk(root):
        for name in folders:
            entries[os.path.relpath(os.path.join(folder, name), root) + "/"] = None
        for name in files:
            path = os.path.join(folder, name)
            entries[os.path.relpath(path, root)] = Path(path).read_bytes()
    return entries


def work_directories(prefix):
    found = []
    for folder in prefix.temp_folders():
        if folder.is_dir():
            found += [str(p) for p in folder.iterdir() if p.name.lower().startswith("zv_")]
    return sorted(found)


def snapshot(prefix, scratch):
    registry = {}
    for key in KEYS:
        out = scratch / "export.reg"
        out.unlink(missing_ok=True)
        code = prefix.reg("export", key, windows_path(out), "/y")
        registry[key] = out.read_bytes() if code == 0 and out.exists() else None
    return {
        "installation folder": tree(prefix.install),
        "desktop": tree(prefix.desktop),
        "shortcut group": tree(prefix.group),
        "registry": registry,
        "work directories": work_directories(prefix),
        "kept backups": tree(prefix.kept),
    }


def with_user_ssi_written(state):
    """What a run that started its installation leaves in the vendor key: UserSSI written as 0,
    which no rollback undoes, and everything else as before."""
    key = KEYS[2]
    exported = state["registry"][key]
    assert exported is not None, "the vendor key was not there before the run"
    text = exported.decode("utf-16")
    assert '"UserSSI"=dword:00000005' in text, "the user's own UserSSI was not there before the run"
    registry = dict(state["registry"])
    registry[key] = text.replace('"UserSSI"=dword:00000005', '"UserSSI"=dword:00000000').encode("utf-16")
    return dict(state, registry=registry)


def differences(before, after):
    lines = []
    for part in before:
        old, new = before[part], after[part]
        if old == new:
            continue
        if isinstance(old, dict):
            for name in sorted(set(old) | set(new), key=str):
                if old.get(name, "<absent>") != new.get(name, "<absent>"):
                    state = "added" if name not in old else "removed" if name not in new else "changed"
                    lines.append(f"{part}: {name} {state}")
        else:
            lines.append(f"{part}: {old} -> {new}")
    return lines


# Faults. Each is a context manager given the prefix and the case's scratch folder.

@contextlib.contextmanager
def no_fault(prefix, scratch):
    yield


def fill_to(folder, leave_bytes, name="filler"):
    """Fills the volume of `folder` until `leave_bytes` remain free."""
    stat = os.statvfs(folder)
    free = stat.f_bavail * stat.f_frsize
    if free > leave_bytes:
        with open(os.path.join(folder, name), "wb") as filler:
            os.posix_fallocate(filler.fileno(), 0, free - leave_bytes)


def allocated(root):
    total = 0
    for folder, _, files in os.walk(root):
        for name in files:
            total += (os.path.getsize(os.path.join(folder, name)) + 4095) // 4096 * 4096 + 4096
        total += 4096
    return total


@contextlib.contextmanager
def mounted(path, size):
    path.mkdir(parents=True, exist_ok=True)
    subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", str(path)], check=True)
    try:
        yield path
    finally:
        subprocess.run(["umount", "-l", str(path)], check=False)


@contextlib.contextmanager
def target_volume_with_free(prefix, scratch, free_bytes):
    """The installation folder moved onto a small volume of its own, mounted behind a link."""
    volume = scratch / "target-volume"
    install = prefix.install
    size = allocated(install) + free_bytes + 64 * 4096
    with mounted(volume, size):
        shutil.copytree(install, volume / "Tonvia", symlinks=True)
        moved = scratch / "installation-folder"
        install.rename(moved)
        try:
            install.symlink_to(volume / "Tonvia", target_is_directory=True)
            fill_to(volume, free_bytes)  # the filler lies beside the folder, not in it
            yield
        finally:
            install.unlink(missing_ok=True)
            moved.rename(install)


def target_volume_full(free_bytes):
    return lambda prefix, scratch: target_volume_with_free(prefix, scratch, free_bytes)


@contextlib.contextmanager
def legacy_uninstaller(prefix, scratch, while_running=None):
    """A legacy installation whose uninstaller waits until it is released; `while_running` runs
    while it waits (the setup has made its work directory and waits for the uninstaller)."""
    folder = prefix.c / "legacy"
    folder.mkdir(exist_ok=True)
    program = folder / "unins000.exe"
    shutil.copy(prefix.args.helper, program)
    started, release = Path(str(program) + ".started"), Path(str(program) + ".release")
    started.unlink(missing_ok=True)
    release.unlink(missing_ok=True)
    prefix.reg("add", LEGACY_KEY, "/v", "UninstallString", "/d", r"C:\legacy\unins000.exe", "/f")
    prefix.reg("add", LEGACY_KEY, "/v", "DisplayName", "/d", "Tonvia Legacy", "/f")

    def when_started():
        for _ in range(3000):
            if started.exists():
                return True
            time.sleep(0.02)
        return False

    try:
        yield when_started, lambda: release.touch()
    finally:
        release.touch()
        prefix.reg("delete", LEGACY_KEY, "/f")


@contextlib.contextmanager
def work_volume_full(prefix, scratch, leave_bytes):
    """The temporary folder on a volume of its own (T:), filled while the setup waits for the
    legacy uninstaller, after it chose and made its work directory there."""
    volume = scratch / "work-volume"
    drive = prefix.path / "dosdevices" / "t:"
    env_backup = scratch / "environment.reg"
    prefix.wine("reg", "export", r"HKCU\Environment", windows_path(env_backup), "/y")
    with mounted(volume, "400m"):
        (volume / "temp").mkdir()
        drive.unlink(missing_ok=True)
        drive.symlink_to(volume)
        prefix.wine("reg", "add", r"HKCU\Environment", "/v", "TEMP", "/d", r"T:\temp", "/f")
        prefix.wine("reg", "add", r"HKCU\Environment", "/v", "TMP", "/d", r"T:\temp", "/f")
        prefix.extra_temp = [volume / "temp"]
        try:
            with legacy_uninstaller(prefix, scratch) as (when_started, release):
                def fill():
                    if when_started():
                        fill_to(volume, leave_bytes(prefix))
                    release()
                prefix.background = fill
                yield
        finally:
            prefix.background = None
            prefix.extra_temp = []
            prefix.wine("reg", "delete", r"HKCU\Environment", "/v", "TEMP", "/f")
            prefix.wine("reg", "delete", r"HKCU\Environment", "/v", "TMP", "/f")
            if env_backup.exists():
                prefix.wine("reg", "import", windows_path(env_backup))
            drive.unlink(missing_ok=True)


def work_volume_filled(leave_bytes):
    return lambda prefix, scratch: work_volume_full(prefix, scratch, leave_bytes)


@contextlib.contextmanager
def held_without_sharing(prefix, scratch):
    marker = scratch / "held"
    marker.unlink(missing_ok=True)
    holder = prefix.start(prefix.args.helper, "hold", windows_path(prefix.install / "Tonvia.exe"),
                          windows_path(marker))
    try:
        for _ in range(1500):
            if marker.exists() or holder.poll() is not None:
                break
            time.sleep(0.02)
        assert marker.exists(), "the helper did not open the file"
        yield
    finally:
        marker.unlink(missing_ok=True)
        try:
            holder.wait(timeout=30)
        except subprocess.TimeoutExpired:
            holder.kill()


def immutable_file(relative):
    @contextlib.contextmanager
    def fault(prefix, scratch):
        path = prefix.install / relative
        subprocess.run(["chattr", "+i", str(path)], check=True)
        try:
            yield
        finally:
            subprocess.run(["chattr", "-i", str(path)], check=False)
    return fault


@contextlib.contextmanager
def folder_blocked_by_file(prefix, scratch):
    # The user's own file where the product's "Skin" folder belongs. It stays afterwards: it is
    # part of what was there before the run.
    skin = prefix.install / "Skin"
    if skin.is_dir():
        shutil.rmtree(skin)
    skin.write_bytes(b"the user's file named Skin")
    try:
        yield
    finally:
        skin.unlink(missing_ok=True)
        shutil.copytree(Path(prefix.args.payload) / "Skin", skin)


def unpacked(prefix):
    """Room for the unpacked files, as the volume allocates them (the archive is read in place)."""
    return allocated(prefix.args.payload)


# The table. expect: the exit code; unchanged: everything the run may touch is as before.
CASES = [
    # name, setup, fault, exit code
    ("target volume short of the space asked for (a mounted folder)", "setup", target_volume_full(3 << 20), 3),
    ("target volume full during the copy", "small_size", target_volume_full(3 << 20), 4),
    ("work volume full before unpacking", "setup", work_volume_filled(lambda p: 256 << 10), 4),
    ("work volume without room for the backups", "setup", work_volume_filled(lambda p: unpacked(p) + (1 << 20)), 4),
    ("target file held open without sharing by another process", "setup", held_without_sharing, 4),
    ("target file that cannot be written (immutable)", "setup", immutable_file("Tonvia.exe"), 4),
    ("folder blocked by a file of its name", "setup", folder_blocked_by_file, 4),
    ("completion step after the finish page fails", "setup", immutable_file("Uninstaller.exe"), 4),
    ("over-long DisplayName", "long_name", no_fault, 1),
]


def setup_program(args, which):
    return {"setup": args.setup, "small_size": args.small_size, "long_name": args.long_name,
            "no_lang": args.no_lang}[which]


def run_setup(prefix, program):
    background = getattr(prefix, "background", None)
    if background is None:
        return prefix.wine(program, "-verysilent")
    process = prefix.start(program, "-verysilent")
    background()
    try:
        return process.wait(timeout=120)
    except subprocess.TimeoutExpired:
        process.kill()
        prefix.restart()
        return "a hang (stopped after 120 s)"


def prepare_existing_installation(prefix):
    """The baseline: a completed installation, then the user's files and older product files."""
    code = prefix.wine(prefix.args.setup, "-verysilent")
    assert code == 0, f"the baseline installation ended with {code}"
    add_user_files_and_older_product_files(prefix)


def add_user_files_and_older_product_files(prefix):
    """Made again before every case, so that a case sees them even after a run that failed to
    put them back."""
    install = prefix.install
    (install / "user notes.txt").write_bytes(b"the user's own notes\r\n")
    (install / "Docs" / "mine").mkdir(parents=True, exist_ok=True)
    (install / "Docs" / "mine" / "big.dat").write_bytes(bytes(range(256)) * (3 << 12))
    # An older readme large enough that its backup needs room of its own on the work volume.
    (install / "Docs" / "readme.txt").write_bytes(b"the readme of the older version\r\n" * 70000)
    # Older, smaller product programs, so that the new ones need room the volume may lack.
    for path in install.iterdir():
        if path.is_file() and path.suffix.lower() in (".exe", ".dll", ".ocx") and path.name != "Uninstaller.exe":
            path.write_bytes(b"an older " + path.name.encode())
    (prefix.group / "Tonvia").mkdir(parents=True, exist_ok=True)
    (prefix.group / "Tonvia" / "my own link.lnk").write_bytes(b"a link the user added")
    # A vendor value of the user's that a failed run overwrites for good (the vendor counts
    # started installations by it); a run refused before it starts leaves it alone.
    prefix.wine("reg", "add", r"HKCU\SoftWare\Brightmoor\7.0", "/v", "UserSSI", "/t", "REG_DWORD", "/d", "5",
                "/f", "/reg:32")


def main():
    parser = argparse.ArgumentParser()
    for option in ("runner", "prefix-tool", "fresh-prefix", "prefix", "kind", "setup", "small-size", "long-name",
                   "no-lang", "helper", "payload", "scratch"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--only", help="run only the cases whose name contains this text")
    args = parser.parse_args()
    if os.geteuid() != 0:
        print("the fault suite mounts volumes and sets immutable flags: it needs root")
        return 1
    # A ctest timeout sends SIGTERM: the faults must still be undone.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(3))

    prefix = Prefix(args)
    scratch_root = Path(args.scratch)
    shutil.rmtree(scratch_root, ignore_errors=True)
    scratch_root.mkdir(parents=True)
    failed = passed = 0
    try:
        subprocess.run([args.fresh_prefix, args.prefix_tool, str(prefix.path), prefix.kind], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        prepare_existing_installation(prefix)
        for number, (name, which, fault, expected) in enumerate(CASES):
            if args.only and args.only not in name:
                continue
            scratch = scratch_root / f"case{number}"
            scratch.mkdir()
            prefix.background = None
            add_user_files_and_older_product_files(prefix)
            problems = []
            with fault(prefix, scratch):
                before = snapshot(prefix, scratch)
                code = run_setup(prefix, setup_program(args, which))
                after = snapshot(prefix, scratch)
            if code != expected:
                problems.append(f"exit code {code}, expected {expected}")
            if expected in (4, 5, 6):
                before = with_user_ssi_written(before)
            problems += differences(before, after)
            if problems:
                failed += 1
                print(f"FAILED  {name}")
                for line in problems[:20]:
                    print("        " + line)
            else:
                passed += 1
                print(f"ok      {name}")
            sys.stdout.flush()

        if not args.only or "Lang" in args.only:
            failed, passed = check_no_lang_folder(prefix, args, failed, passed)
        if not args.only or "two setups" in args.only:
            failed, passed = check_two_setups(prefix, args, scratch_root, failed, passed)
    finally:
        prefix.tool("down")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


def expect_completed(prefix, args):
    """What a completed installation holds: the payload's files, the installer's copies, the
    user's files, the entry and the links."""
    problems = []
    installed = tree(prefix.install)
    for name, content in tree(args.payload).items():
        if name.lower() in SHELL_EXTENSIONS or name in ("setting.ini", "downsource.ini"):
            continue
        if installed.get(name, "<absent>") != content:
            problems.append(f"installation folder: {name} is not the payload's")
    for name in ("Uninstaller.exe", "Setup.dat", "Lang/install.ini", "user notes.txt", "Docs/mine/big.dat"):
        if name not in installed:
            problems.append(f"installation folder: {name} missing")
    if not (prefix.desktop / "Sonexa Tonvia 7.0.lnk").exists():
        problems.append("desktop link missing")
    if not (prefix.group / "Tonvia" / "Uninstall Sonexa Tonvia 7.0.lnk").exists():
        problems.append("uninstall link missing")
    if prefix.reg("query", KEYS[0], "/v", "UninstallString") != 0:
        problems.append("uninstall entry missing")
    return problems + leftover_work_directories(prefix)


def leftover_work_directories(prefix):
    """A problem line for each work directory still there, with what it holds."""
    problems = []
    for folder in work_directories(prefix):
        problems.append(f"work directory left: {folder}")
        problems += ["  holding " + str(p.relative_to(folder)) for p in Path(folder).rglob("*")]
    return problems


def report(name, problems, failed, passed):
    if problems:
        print(f"FAILED  {name}")
        for line in problems[:20]:
            print("        " + line)
        return failed + 1, passed
    print(f"ok      {name}")
    return failed, passed + 1


def check_no_lang_folder(prefix, args, failed, passed):
    """A payload without the "Lang" folder: the completion makes it for "Lang\\install.ini"."""
    shutil.rmtree(prefix.install / "Lang", ignore_errors=True)
    code = prefix.wine(args.no_lang, "-verysilent")
    problems = [] if code == 0 else [f"exit code {code}, expected 0"]
    if not (prefix.install / "Lang" / "install.ini").is_file():
        problems.append("Lang\\install.ini was not written")
    if prefix.reg("query", KEYS[0], "/v", "UninstallString") != 0:
        problems.append("uninstall entry missing")
    problems += leftover_work_directories(prefix)
    return report("payload without the Lang folder completes", problems, failed, passed)


def check_two_setups(prefix, args, scratch_root, failed, passed):
    """A second setup of the product while the first one runs (held in its legacy removal) does
    not start; the first then completes."""
    scratch = scratch_root / "two-setups"
    scratch.mkdir()
    problems = []
    with legacy_uninstaller(prefix, scratch) as (when_started, release):
        first = prefix.start(args.setup, "-verysilent")
        if not when_started():
            problems.append("the first setup did not reach its legacy removal")
        before = snapshot(prefix, scratch)
        second = prefix.wine(args.setup, "-verysilent", timeout=60)
        after = snapshot(prefix, scratch)
        release()
        try:
            first_code = first.wait(timeout=240)
        except subprocess.TimeoutExpired:
            first.kill()
            first_code = -2
    if second != 7:
        problems.append(f"the second setup ended with {second}, expected 7")
    problems += [line for line in differences(before, after) if not line.startswith("work directories")]
    if first_code != 0:
        problems.append(f"the first setup ended with {first_code}, expected 0")
    problems += expect_completed(prefix, args)
    return report("two setups at once: the second does not start", problems, failed, passed)


if __name__ == "__main__":
    sys.exit(main())
