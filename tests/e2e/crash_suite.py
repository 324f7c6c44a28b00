#!/usr/bin/env python3
"""The crash suite: a silent setup over an existing installation (user files, older product
files, the user's UserSSI) is ended abruptly at a chosen moment, as a power cut ends it (kill -9
of its process, then wineserver -k) or as Windows ends a process (TerminateProcess from a Windows
program, then the prefix is stopped too). The prefix is then started again, which runs what
Windows runs after a restart, and started once more (the recovery program's own file goes at
that restart). Afterwards every pre-existing file must be back byte for byte, the registry keys
the run touches as before (UserSSI as a cancelled run leaves it), the links as before and no
work directory left; a silent re-run then ends 0 with a complete installation.

Two more cases end the setup's process alone (the machine keeps running): the next setup, or
the uninstaller of the installation, must first undo the interrupted run.

A setup ended before its journal began (nothing changed yet, no mark) leaves only its work
directory: the next setup, the uninstaller, or the recovery of another interrupted run at the
next start removes it, while the work directory of a setup that still runs (of another product)
is left alone. An upgrade ended right after it wrote its uninstall entry is undone before the
next setup's downgrade check, which then compares with what is installed after the undo.

Shares the fault suite's prefix, snapshot and comparison. Runs as root (like the fault suite)."""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(ROOT / "tools"))
import fault_suite as fs  # noqa: E402
import setup_inputs  # noqa: E402

LOG = "crash.log"  # in drive C:, written by the setup with /LOG=
MARK_KEY = r"HKLM\Software\ZvSetup\Interrupted"


def log_text(prefix):
    try:
        return (prefix.c / LOG).read_text(encoding="utf-8", errors="replace")
    except OSError:
        return ""


def after_log(pattern):
    """A moment: as soon as the setup's log matches `pattern` (the log lags a little behind the
    run, so the run is ended at that step or a little after it)."""
    expression = re.compile(pattern)
    return lambda prefix: expression.search(log_text(prefix)) is not None


def after_file(relative):
    """A moment: as soon as `relative` exists in the installation folder."""
    return lambda prefix: (prefix.install / relative).exists()


def setup_processes(prefix, program=b"setup.exe"):
    """The Linux processes of the setup in this prefix (never another prefix's)."""
    found = []
    needle = b"WINEPREFIX=" + str(prefix.path).encode() + b"\0"
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            environment = Path(f"/proc/{entry}/environ").read_bytes() + b"\0"
            command = Path(f"/proc/{entry}/cmdline").read_bytes().lower()
        except OSError:
            continue
        if needle in environment and program in command and b"wine-run" not in command:
            found.append(int(entry))
    return found


def signal_all(pids, number):
    """Sends the signal to each process that is still there (one may end between its listing and
    the signal: at the last steps the run is that close to its end)."""
    for pid in pids:
        try:
            os.kill(pid, number)
        except ProcessLookupError:
            pass


def power_cut(prefix):
    pids = setup_processes(prefix)
    signal_all(pids, signal.SIGKILL)
    prefix.tool("down")  # wineserver -k: nothing of the prefix survives
    return [] if pids else ["no setup process to end"]


def terminate_process(prefix):
    # Held still while the Windows helper starts, then ended by TerminateProcess.
    pids = setup_processes(prefix)
    signal_all(pids, signal.SIGSTOP)
    code = prefix.wine(prefix.args.helper, "kill", "setup.exe")
    signal_all(pids, signal.SIGCONT)
    time.sleep(0.5)
    prefix.tool("down")
    return [] if code == 0 else ["TerminateProcess found no setup process to end"]


def process_killed(prefix):
    signal_all(setup_processes(prefix), signal.SIGKILL)
    time.sleep(0.5)


def restart(prefix):
    """The next start of Windows, twice: the first runs the recovery, the second carries out the
    deletions it left for a restart."""
    prefix.tool("down")
    prefix.tool("up")
    for _ in range(300):
        if prefix.reg("query", MARK_KEY) != 0:
            break
        time.sleep(0.2)
    prefix.tool("down")
    prefix.tool("up")


def use_file(relative):
    """A product file held open by a Windows program as a running program holds its file."""
    def start(prefix, scratch):
        marker = scratch / "in use"
        holder = prefix.start(prefix.args.helper, "use", fs.windows_path(prefix.install / relative),
                              fs.windows_path(marker))
        for _ in range(1500):
            if marker.exists() or holder.poll() is not None:
                break
            time.sleep(0.02)
        return lambda: marker.unlink(missing_ok=True)
    return start


def remove_file(relative):
    """Makes a payload file new to the run: the existing installation lacks it."""
    def start(prefix, scratch):
        (prefix.install / relative).unlink(missing_ok=True)
        return lambda: None
    return start


def nothing(prefix, scratch):
    return lambda: None


class LogLines:
    """The setup's log lines as regular expressions, in the words of the language file it was
    built with (the built-in texts for keys the file lacks)."""

    def __init__(self, lang_path):
        self.text = setup_inputs.lang_file_text(lang_path)

    def line(self, key):
        return setup_inputs.log_line_pattern(self.text, "install", key, ROOT)

    def placing(self, name):
        """The line of a file placed whose path ends in `name` (a regular expression)."""
        before, after = self.placing_words()
        return re.escape(before) + r"[^\n]*\\" + name + re.escape(after) + r"\n"

    def next_placing(self):
        """The start of the next file's line, once it is written."""
        return r"[^\n]*" + re.escape(self.placing_words()[0])

    def placing_words(self):
        return setup_inputs.log_text(self.text, "install", "logPlacing", ROOT).split("%s", 1)


def moments(lines):
    """name, what stands in the way first, the moment"""
    return [
        ("during unpacking", nothing, after_log(lines.line("logStepWorker"))),
        ("during the placement, after a replaced file", nothing, after_log(lines.placing(r"Sub\.exe"))),
        ("during the placement, after a new file", remove_file("Skin/Default/skin.ini"),
         after_log(lines.placing(r"skin\.ini") + lines.next_placing())),
        ("during the placement, after a file moved aside", use_file("Sub2.exe"), after_file("Sub2.exe.~0")),
        ("at the shortcuts", nothing, after_log(lines.line("logStepShortcuts"))),
        ("at the installed copies", nothing, after_log(lines.line("logStepCopies"))),
        ("at the application-path key", nothing, after_log(lines.line("logStepAppPath"))),
        ("at the component registration", nothing, after_log(lines.line("logStepComponents"))),
        ("at the uninstall entry", nothing, after_log(lines.line("logStepEntry"))),
        ("at the last steps (the vendor value, the install record)", nothing,
         after_log(lines.line("logStepReportIUN"))),
    ]
ENDINGS = [("power cut", power_cut), ("TerminateProcess", terminate_process)]


def run_until(prefix, program, moment, timeout=60):
    """Starts the setup with its log; returns once `moment` has come (True), the setup then held
    still (SIGSTOP) for the ending, or once the run has ended by itself (False). The setup's
    processes are looked up once its log is there: a look-up reads every process of the machine,
    and the last steps end within milliseconds of their log line."""
    (prefix.c / LOG).unlink(missing_ok=True)
    process = prefix.start(program, "/VERYSILENT", "/LOG=C:\\" + LOG)
    deadline = time.time() + timeout
    pids = []
    while time.time() < deadline:
        if not pids and (prefix.c / LOG).exists():
            pids = setup_processes(prefix)
        if moment(prefix):
            signal_all(pids, signal.SIGSTOP)
            return process, True
        if process.poll() is not None:
            return process, False
        time.sleep(0.001)
    return process, False


def expected_after_recovery(before):
    return fs.with_user_ssi_written(before)


def crash_case(prefix, args, scratch, moment, obstacle, ending):
    problems = []
    fs.add_user_files_and_older_product_files(prefix)
    release = obstacle(prefix, scratch)
    before = fs.snapshot(prefix, scratch)
    process, reached = run_until(prefix, args.setup, moment)
    if not reached:
        problems.append("the run ended before the moment came: " + (log_text(prefix).splitlines() or [""])[-1])
    problems += ending(prefix)
    release()
    try:
        process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        process.kill()
    # A run that reached its end deleted its plan before it discarded the backups: it stays
    # installed. Every other one is undone.
    completed = not any((Path(folder) / "Plan.dat").exists() for folder in fs.work_directories(prefix))
    restart(prefix)
    after = fs.snapshot(prefix, scratch)
    if completed:
        # Ended in its last instants: its mark outlives its work directory, so the next start of
        # Windows removes what is left of it.
        problems += fs.expect_completed(prefix, args)
    else:
        problems += fs.differences(expected_after_recovery(before), after)
    code = prefix.wine(args.setup, "-verysilent")
    if code != 0:
        problems.append(f"the re-run ended with {code}, expected 0")
    problems += fs.expect_completed(prefix, args)
    return problems


def without_restart_case(prefix, args, scratch, then):
    """The setup's process ends during the placement and Windows keeps running; `then` is the
    next program of the product."""
    problems = []
    user_files = {"user notes.txt", "Docs/mine/big.dat"}
    if then == "setup":
        fs.add_user_files_and_older_product_files(prefix)
    else:
        # The product's files as the record describes them (the uninstaller checks each one
        # against the record's digest before it runs or unregisters it), and the user's own.
        (prefix.install / "user notes.txt").write_bytes(b"the user's own notes\r\n")
        (prefix.install / "Docs" / "mine").mkdir(parents=True, exist_ok=True)
        (prefix.install / "Docs" / "mine" / "big.dat").write_bytes(b"the user's own data")
    process, reached = run_until(prefix, args.setup, after_log(args.lines.placing(r"Sub\.exe")))
    if not reached:
        problems.append("the run ended before the placement")
    process_killed(prefix)
    try:
        process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        process.kill()
    if then == "setup":
        code = prefix.wine(args.setup, "-verysilent")
        if code != 0:
            problems.append(f"the next setup ended with {code}, expected 0")
        problems += fs.expect_completed(prefix, args)
        return problems
    code = prefix.wine(str(prefix.install / "Uninstaller.exe"), "/VERYSILENT", "/LOG=C:\\uninstall.log")
    time.sleep(2)  # the uninstaller's second phase finishes after the first has returned
    if code not in (0, 4):
        problems.append(f"the uninstaller ended with {code}, expected 0 (or 4: files in use go at restart)")
    left = {name for name, content in fs.tree(prefix.install).items() if content is not None}
    if code == 4:  # what was in use lies aside, marked for deletion at the restart
        left = {name for name in left if not re.search(r"\.~del\d+$", name)}
    problems += [f"left after the removal: {name}" for name in sorted(left - user_files)]
    problems += [f"the user's file is gone: {name}" for name in sorted(user_files - left)]
    if prefix.reg("query", fs.KEYS[0]) == 0:
        problems.append("the uninstall entry is left")
    if (prefix.desktop / "Sonexa Tonvia 7.0.lnk").exists():
        problems.append("the desktop link is left")
    problems += fs.leftover_work_directories(prefix)
    # Back to a complete installation for the cases that follow.
    if prefix.wine(args.setup, "-verysilent") != 0:
        problems.append("the installation after the removal failed")
    return problems


def uninstall(prefix, folder=None):
    code = prefix.wine(str((folder or prefix.install) / "Uninstaller.exe"), "/VERYSILENT")
    time.sleep(2)  # the uninstaller's second phase finishes after the first has returned
    return code


def ended_before_the_journal(prefix, args, scratch, problems):
    """A silent setup ended by TerminateProcess the moment its work directory exists (a few
    milliseconds before it marks its run), then the machine goes off; the work directory it left.
    A run that was marked all the same (the helper came late on a busy machine) is undone by the
    next start, and the setup is ended once more (a machine busy with other tests may need several
    tries)."""
    for attempt in range(8):
        before = set(fs.work_directories(prefix))
        ready = scratch / f"killer ready {attempt}"
        killer = prefix.start(args.helper, "kill-at-workdir", "setup.exe", fs.windows_path(ready))
        for _ in range(1500):
            if ready.exists() or killer.poll() is not None:
                break
            time.sleep(0.02)
        (prefix.c / LOG).unlink(missing_ok=True)
        prefix.wine(args.setup, "/VERYSILENT", "/LOG=C:\\" + LOG)
        ended = killer.wait(timeout=60) == 0
        prefix.tool("down")
        if prefix.reg("query", MARK_KEY) == 0:
            restart(prefix)
            continue
        if not ended:
            problems.append("the helper ended no setup")
        left = sorted(set(fs.work_directories(prefix)) - before)
        if len(left) != 1:
            problems.append(f"expected the one work directory of the ended run, found {left}")
        return left
    problems.append("the setup was ended only after it had marked its run, eight times")
    return []


def stale_work_directory_case(prefix, args, scratch, then):
    """A setup ended before its journal began; then `then` must remove its work directory."""
    problems = []
    ended_before_the_journal(prefix, args, scratch, problems)
    if then == "setup":
        restart(prefix)  # nothing was marked: nothing runs at the start
        code = prefix.wine(args.setup, "-verysilent")
        if code != 0:
            problems.append(f"the next setup ended with {code}, expected 0")
        return problems + fs.expect_completed(prefix, args)
    if then == "uninstaller":
        code = uninstall(prefix)
        if code != 0:
            problems.append(f"the uninstaller ended with {code}, expected 0")
        problems += fs.leftover_work_directories(prefix)
    else:  # another run, cut off during its placement: the recovery at the next start
        process, reached = run_until(prefix, args.setup, after_log(args.lines.placing(r"Sub\.exe")))
        if not reached:
            problems.append("the second run ended before the placement")
        problems += power_cut(prefix)
        process.wait(timeout=30)
        restart(prefix)
        problems += fs.leftover_work_directories(prefix)
    if prefix.wine(args.setup, "-verysilent") != 0:
        problems.append("the installation afterwards failed")
    return problems


def signal_if_there(pid, number):
    try:
        os.kill(pid, number)
    except ProcessLookupError:  # one of the setup's Wine processes ended meanwhile
        pass


def live_work_directory_case(prefix, args, scratch):
    """Another product's setup, held still the moment its work directory exists, while this
    product's uninstaller and setup run: its directory stays, and it then completes."""
    problems = []
    before = set(fs.work_directories(prefix))
    other = prefix.start(args.other, "-verysilent")
    live = []
    for _ in range(30000):
        live = sorted(set(fs.work_directories(prefix)) - before)
        if live or other.poll() is not None:
            break
        time.sleep(0.001)
    pids = setup_processes(prefix, b"setup_other.exe")
    for pid in pids:
        signal_if_there(pid, signal.SIGSTOP)
    if not live or not pids:
        problems.append("the other product's setup was not caught with its work directory")
    code = uninstall(prefix)
    if code != 0:
        problems.append(f"the uninstaller ended with {code}, expected 0")
    code = prefix.wine(args.setup, "-verysilent")
    if code != 0:
        problems.append(f"the setup ended with {code}, expected 0")
    problems += [f"a running setup's work directory was removed: {folder}" for folder in live
                 if not Path(folder).is_dir()]
    for pid in pids:
        signal_if_there(pid, signal.SIGCONT)
    code = other.wait(timeout=120)
    if code != 0:
        problems.append(f"the other product's setup ended with {code}, expected 0")
    if uninstall(prefix, prefix.install.parent.parent / "Other" / "Tonvia") != 0:
        problems.append("the other product's removal failed")
    return problems + fs.leftover_work_directories(prefix)


def downgrade_after_interrupted_upgrade_case(prefix, args, scratch):
    """With nothing installed, an upgrade to 7.1 is ended by TerminateProcess the moment its
    uninstall entry names 7.1; then 6.9, which refuses downgrades, undoes that run first and then
    finds nothing newer installed: it installs (0), not refuses (8)."""
    problems = []
    # The last steps after the entry take milliseconds: on a busy machine the helper may come
    # after them, and the upgrade is then removed and tried again.
    for attempt in range(3):
        if uninstall(prefix) != 0:
            problems.append("the removal of the installation failed")
        killer = prefix.start(args.helper, "kill-at-value", fs.KEYS[0].split("\\", 1)[1], "DisplayVersion",
                              "7.1", "setup_newer.exe")
        time.sleep(1)  # the helper is up
        prefix.wine(args.newer, "-verysilent")
        if killer.wait(timeout=60) != 0:
            problems.append("the helper ended no setup")
        if any((Path(folder) / "Plan.dat").exists() for folder in fs.work_directories(prefix)):
            break
    else:
        problems.append("the upgrade was not ended before it completed, three times")
    (prefix.c / LOG).unlink(missing_ok=True)
    code = prefix.wine(args.downgrade, "/VERYSILENT", "/LOG=C:\\" + LOG)
    if code != 0:
        problems.append(f"the older setup ended with {code}, expected 0")
    if "An interrupted installation was undone." not in log_text(prefix):
        problems.append("the older setup did not undo the interrupted upgrade")
    if uninstall(prefix) != 0:
        problems.append("the removal of the older version failed")
    if prefix.wine(args.setup, "-verysilent") != 0:
        problems.append("the installation afterwards failed")
    return problems + fs.leftover_work_directories(prefix)


def main():
    parser = argparse.ArgumentParser()
    for option in ("runner", "prefix-tool", "fresh-prefix", "prefix", "kind", "setup", "helper", "newer",
                   "downgrade", "other", "payload", "scratch"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--lang", required=True, help="the language file the setups were built with")
    parser.add_argument("--only", help="run only the cases whose name contains this text")
    args = parser.parse_args()
    args.lines = LogLines(args.lang)
    if os.geteuid() != 0:
        print("the crash suite stops processes of its prefix by signal: it runs as root")
        return 1
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(3))
    prefix = fs.Prefix(args)
    scratch_root = Path(args.scratch)
    shutil.rmtree(scratch_root, ignore_errors=True)
    scratch_root.mkdir(parents=True)
    failed = passed = 0
    try:
        subprocess.run([args.fresh_prefix, args.prefix_tool, str(prefix.path), prefix.kind], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        code = prefix.wine(args.setup, "-verysilent")
        assert code == 0, f"the baseline installation ended with {code}"
        number = 0
        for ending_name, ending in ENDINGS:
            for moment_name, obstacle, moment in moments(args.lines):
                name = f"{ending_name} {moment_name}"
                number += 1
                if args.only and args.only not in name:
                    continue
                scratch = scratch_root / f"case{number}"
                scratch.mkdir()
                failed, passed = fs.report(name, crash_case(prefix, args, scratch, moment, obstacle, ending),
                                           failed, passed)
                sys.stdout.flush()
        for then in ("setup", "uninstaller"):
            name = f"process ended during the placement, then the {then}"
            if args.only and args.only not in name:
                continue
            scratch = scratch_root / then
            scratch.mkdir()
            failed, passed = fs.report(name, without_restart_case(prefix, args, scratch, then), failed, passed)
            sys.stdout.flush()
        cases = [(f"ended before its journal began, then the {then}",
                  lambda scratch, then=then: stale_work_directory_case(prefix, args, scratch, then))
                 for then in ("setup", "uninstaller", "recovery of a run cut off during its placement")]
        cases += [("another product's running setup keeps its work directory",
                   lambda scratch: live_work_directory_case(prefix, args, scratch)),
                  ("an upgrade ended after its uninstall entry, then an older setup that refuses downgrades",
                   lambda scratch: downgrade_after_interrupted_upgrade_case(prefix, args, scratch))]
        for number, (name, case) in enumerate(cases):
            if args.only and args.only not in name:
                continue
            scratch = scratch_root / f"more{number}"
            scratch.mkdir()
            failed, passed = fs.report(name, case(scratch), failed, passed)
            sys.stdout.flush()
    finally:
        prefix.tool("down")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
