#!/usr/bin/env python3
"""The table of language setups on one locale's prefix (an English Windows, code page 1252, or a
Chinese one, 936): a setup of the English text set alone, one of the Chinese set alone, and one
of both sets. For each, the set that shows (the two-language setup: the interface language's):
the window's caption, its title and install button by pixels against the text drawn unclipped
at the size the windows' own fitting chooses; then every message box that the refusals and
failures show, each made by a fault of the fault suite (a second setup at once, a folder it
refuses, a folder too long for the system, a target volume short of space, a completion step
that fails, an over-long DisplayName, an older version over a newer one; a running program of
the product that may not be ended; the crash suite's run held still at a moment, while the
installation folder is made unchangeable so that its rollback cannot undo everything; and its
silent run ended abruptly, which the next setup undoes first, also with the folder unchangeable
so that the box adds where the backups are kept): its caption and its
text are the set's own (a message key the set lacks: the built-in text), every line is in the
set's language, and no text is cut by its control (measured inside Windows); last, the
uninstaller that the set's setup installed, in the set's language: its box while a setup of the
product runs, then its finish text, whole; and the uninstaller of the product without its process
plug-in, which names the program it may not end on its finish page.

usage: language_driver.py --locale en|zh --prefix-root DIR --build BUILD --tools TOOLS --source DIR --shots DIR
                          [--only CASE ...]
"""
import argparse
import os
import pwd
import re
import shutil
import signal
import subprocess
import sys
import time
import types

import locale_driver
import ui_driver
from locale_driver import rendered_ink, screen_ink, same_text
from ui_driver import check

LOCALES = {"en": ("en_US.UTF-8", 1252), "zh": ("zh_CN.UTF-8", 936)}
NAME = "Sonexa Tonvia 7.0"
LONG_NAME = "x" * 2047  # the fault suite's over-long DisplayName (tests/e2e/CMakeLists.txt)
UNINSTALL_KEY = r"HKLM\SoftWare\Microsoft\Windows\CurrentVersion\Uninstall\Sonexa Tonvia"
# The rows: the setup (its variants add "_long_name" and "_downgrade") and, by the prefix's
# interface language, the language file of the set it shows and that set's language.
ROWS = [
    ("English only", "setup_lang_en", lambda locale: ("resources/Lang-en.ini", "en")),
    ("Chinese only", "setup_lang_zh", lambda locale: ("resources/Lang-zh.ini", "zh")),
    ("both languages", "setup_two_languages",
     lambda locale: ("tests/fixtures/LangTwo%s.ini" % ("English" if locale == "en" else "Chinese"), locale)),
]
MAIN_SIZE = (618, 399)
# Window-relative boxes (x, y, width, height) around the fitted labels, a few pixels beyond
# their boxes so that a glyph cut at a box's edge shows as missing rows.
SETUP_TITLE_BOX = locale_driver.TITLE_BOX
INSTALL_CAPTION_BOX = locale_driver.BUTTON_BOX
FINISHED_BOX = (30 + 0, 40 + 215 - 5, 560, 26 + 9)
BLUE = "0091d3"  # the skin's blue, RGB (0, 145, 211): the uninstaller's finish text
UNINSTALL_OK = (30 + 167 + 47, 40 + 290 + 17)
UNINSTALL_FINISH = (30 + 198 + 81, 40 + 264 + 30)
UNINSTALL_FINISH_FACE = (UNINSTALL_FINISH[0] - 50, UNINSTALL_FINISH[1] - 18)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import setup_inputs  # noqa: E402  (the packager's reading of language files and built-in texts)


class TextSet:
    """The texts of one language file as the programs take them: a window text the file lacks
    is "???", a message it lacks keeps its built-in text."""

    def __init__(self, source, path, language):
        self.path = path
        self.language = language
        text, _ = setup_inputs.decode_lang(path, open(os.path.join(source, path), "rb").read())
        self.sections = setup_inputs.parse_profile(text)
        self.built_in = setup_inputs.built_in_texts(source)

    def window(self, key):
        return self.sections.get("install", {}).get(key.lower()) or "???"

    def message(self, key):
        return self.sections.get("install", {}).get(key.lower()) or self.built_in["install"][key]

    def uninstall(self, key):
        return self.sections.get("unistall", {}).get(key.lower()) or self.built_in["unistall"][key]

    def caption(self, name=NAME):
        return setup_inputs.format_one(self.window("lblTitle"), name)


def in_language(text, language):
    """Each line in the set's language: English lines are ASCII; Chinese ones hold Chinese."""
    lines = text.split("\n")
    if language == "en":
        return all(ord(c) < 0x80 for c in text)
    return all(re.search("[\u3000-\u303f\u4e00-\u9fff\uff00-\uffef]", line) for line in lines)


def hex_units(text):
    units = text.encode("utf-16-le")
    return "-".join("%x" % int.from_bytes(units[i:i + 2], "little") for i in range(0, len(units), 2))


def read_box(session, name):
    """(caption, [(fits, text)]) of the visible message box, read inside Windows."""
    out = os.path.join(session.args.shots, name)
    if os.path.exists(out):
        os.remove(out)
    session.wine_wait([os.path.join(session.build, "tests", "ui", "BoxText.exe"), "*",
                       "Z:" + out.replace("/", "\\")], check_exit=False)
    if not os.path.exists(out):
        return None
    lines = [line.split("\t", 1) for line in open(out, encoding="utf-8").read().splitlines()]
    unescape = lambda t: re.sub(r"\\(.)", lambda m: "\n" if m.group(1) == "n" else m.group(1), t)
    caption = unescape(lines[0][1]) if lines and lines[0][0] == "caption" else None
    return caption, [(state == "fits", unescape(text)) for state, text in lines[1:]]


def fitted(session, label, text, name):
    """(font height, text) of a fitted label as the windows' own fitting draws it here."""
    listing = os.path.join(session.args.shots, name)
    with open(listing, "w", encoding="utf-8") as f:
        f.write("%s\t%s\n" % (label, text))
    result = subprocess.run(["wine", os.path.join(session.build, "tools", "inputcheck", "setup_inputcheck.exe"),
                             "--fit", "Z:" + listing.replace("/", "\\")], env=session.env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
    answer = result.stdout.decode("utf-8", "replace").strip().split(" ", 3)
    look = {"SetupTitle": -20, "UninstallFinished": -22}[label]
    if answer[:2] == ["fits", label]:
        return look, text
    check(answer[1:2] == [label] and answer[0] in ("smaller", "shortened"), "no fit for %r: %s" % (text, answer))
    return -int(answer[2]), answer[3] if answer[0] == "shortened" else text


class Row:
    def __init__(self, session, locale, title, program, texts):
        self.s = session
        self.locale = locale
        self.title = title
        self.program = program
        self.texts = texts
        self.shown = []

    def path(self, variant=""):
        return os.path.join(self.s.build, "tests", "ui", self.program + variant + ".exe")

    def start(self, variant="", *arguments):
        return self.s.wine_start(self.path(variant), *arguments)

    def shot_name(self, what, ext="png"):
        return "%s-%s.%s" % (self.program, what, ext)

    def main_window(self, caption=None):
        caption = caption or self.texts.caption()
        found = self.s.wait_for(lambda: [w for w in self.s.windows(re.escape(caption)) if w[3:] == MAIN_SIZE], 30)
        check(found, "no window titled %r" % caption)
        window = found[0]
        check(self.s.wait_pixel(window, *ui_driver.INSTALL_FACE, ui_driver.is_blue), "install button not shown")
        return window

    def expect_box(self, what, expected, caption=None, process=None, code=None):
        """The message box in front: its caption and its text as expected, in the set's language,
        nothing cut; answered with Return. With `process`, that run then ends with `code`."""
        caption = self.texts.caption() if caption is None else caption
        pattern = re.escape(caption[:60]) + ".*" if caption else ""  # a box without a caption: no name
        boxes = self.s.wait_for(lambda: [w for w in self.s.windows(pattern) if w[3:] != MAIN_SIZE], 60)
        check(boxes, "%s: no message box" % what)
        if not caption:
            # Other windows of the prefix have no name either: the box is the newest window.
            boxes = [max(boxes, key=lambda w: int(w[0]))]
        read = self.s.wait_for(lambda: read_box(self.s, self.shot_name(what, "txt")), 10)
        check(read, "%s: the message box could not be read" % what)
        shown_caption, statics = read
        self.s.shot().save(os.path.join(self.s.args.shots, self.shot_name(what)), boxes[0][1:])
        text = "\n".join(t for _, t in statics)
        check(shown_caption == caption, "%s: the box's caption is %r, not %r" % (what, shown_caption[:80], caption[:80]))
        check(text == expected, "%s: the box says %r, not %r" % (what, text, expected))
        check(in_language(text, self.texts.language), "%s: a line of the box is not in the set's language: %r"
              % (what, text))
        check(all(fits for fits, _ in statics), "%s: the box's text does not fit its control: %r" % (what, statics))
        self.s.key(boxes[0], "Return")
        if process is not None:
            check(self.s.ended(process, 30), "%s: the run did not end after its message" % what)
            check(process.returncode == code, "%s: the run ended with %s, not %s" % (what, process.returncode, code))
        self.shown.append(what)

    def cancel_folder_dialog(self, window):
        dialog = self.s.other_window({window[0]})
        check(dialog, "no folder dialog after the message")
        self.s.key((dialog[0][0],), "Escape")
        check(self.s.wait_for(lambda: not self.s.other_window({window[0]}, 0), 10), "the folder dialog did not close")

    def close(self, window, process):
        self.s.click(window, *ui_driver.CLOSE_BUTTON)
        check(self.s.ended(process, 20), "the setup did not end on close")

    # ---- the cases

    def window_and_another_setup(self):
        """The set's caption, title and install button; a second start is refused (exit 7)."""
        process = self.start()
        window = self.main_window()
        screen = self.s.shot()
        screen.save(os.path.join(self.s.args.shots, self.shot_name("window")), window[1:])
        height, text = fitted(self.s, "SetupTitle", self.texts.window("lblGuid"), self.shot_name("title", "txt"))
        expected, _ = rendered_ink(self.s, "Tahoma", height, text, self.shot_name("title", "pgm"))
        results = [same_text(screen_ink(screen, window, SETUP_TITLE_BOX), expected, "title")]
        expected, _ = rendered_ink(self.s, "Tahoma", -22, self.texts.window("btnInstall"),
                                   self.shot_name("install", "pgm"))
        results.append(same_text(screen_ink(screen, window, INSTALL_CAPTION_BOX), expected, "install button"))
        second = self.start()
        self.expect_box("another setup", setup_inputs.format_one(self.texts.message("strAnotherSetup"), NAME),
                        process=second, code=7)
        self.close(window, process)
        return "; ".join(results)

    def refused_folders(self):
        """/DIR= of a folder for each reason the check gives (but the over-long path, which the
        start refuses first): refused at the install button, then the folder dialog."""
        with open(self.s.drive_c("blocker"), "wb") as blocker:
            blocker.write(b"a file where a folder of the path belongs")
        for folder, reason in (("C:\\", "strFolderDriveRoot"), ("C:\\Windows\\Product", "strFolderProtected"),
                               ("C:\\Apps\\a|b", "strFolderInvalidName"), ("Apps\\Product", "strFolderNotAbsolute"),
                               ("C:\\..\\Apps", "strFolderAboveRoot"), ("Q:\\Apps", "strFolderNoDrive"),
                               ("C:\\blocker\\Product", "strFolderFileInTheWay")):
            process = self.start("", "/DIR=" + folder)
            window = self.main_window()
            self.s.click(window, *ui_driver.INSTALL_BUTTON)
            self.expect_box("refused folder %s" % reason,
                            setup_inputs.format_one(self.texts.message("strFolderRefused"), folder) + "\n" +
                            self.texts.message(reason))
            self.cancel_folder_dialog(window)
            self.close(window, process)

    def folder_too_long(self):
        process = self.start("", "/DIR=C:\\" + "a" * 250)
        self.expect_box("folder too long", setup_inputs.format_one(self.texts.message("strFolderTooLong"), "/DIR="),
                        process=process, code=1)

    def not_enough_space(self):
        """The installation folder on a volume of 3 MB (the fault suite's mounted folder)."""
        volume = os.path.join(self.s.args.shots, "small-volume")
        os.makedirs(volume, exist_ok=True)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=3m", "tmpfs", volume], check=True)
        try:
            os.makedirs(os.path.dirname(self.s.install_dir()), exist_ok=True)
            os.symlink(volume, self.s.install_dir(), target_is_directory=True)
            process = self.start()
            window = self.main_window()
            self.s.click(window, *ui_driver.INSTALL_BUTTON)
            self.expect_box("not enough space", setup_inputs.format_one(self.texts.window("strNotEnoughSpace"), "C:"))
            self.cancel_folder_dialog(window)
            self.close(window, process)
        finally:
            if os.path.islink(self.s.install_dir()):
                os.remove(self.s.install_dir())
            subprocess.run(["umount", "-l", volume], check=False)

    def completion_fails(self):
        """The uninstaller's place cannot be written (immutable): the failure, rolled back (4)."""
        os.makedirs(self.s.install_dir())
        uninstaller = os.path.join(self.s.install_dir(), "Uninstaller.exe")
        with open(uninstaller, "wb") as old:
            old.write(b"an older uninstaller")
        subprocess.run(["chattr", "+i", uninstaller], check=True)
        try:
            process = self.start()
            window = self.main_window()
            self.s.click(window, *ui_driver.INSTALL_BUTTON)
            self.expect_box("installation failed", self.texts.message("strInstallFailed"), process=process, code=4)
        finally:
            subprocess.run(["chattr", "-i", uninstaller], check=False)

    def cannot_start(self):
        """The temporary folder cannot be written to (immutable): without a work directory the
        setup cannot start (1). Nothing of the product is read yet, so the box has no caption;
        its text is the chosen set's, from the program's own copy of it."""
        temp = self.s.drive_c("users", pwd.getpwuid(os.getuid()).pw_name, "Temp")
        os.makedirs(temp, exist_ok=True)
        subprocess.run(["chattr", "+i", temp], check=True)
        try:
            process = self.start()
            self.expect_box("cannot start", self.texts.message("strCannotStart"), caption="")
        finally:
            subprocess.run(["chattr", "-i", temp], check=False)
        # Answered by hand (outside this driver) the box ends the run with 1; the driver's key
        # does not reach this box, which has no window of the setup in front, so the run is ended.
        if not self.s.ended(process, 5):
            self.s.end_programs(os.path.basename(self.path()))
            self.s.ended(process, 30)

    def folder_not_created(self):
        """/DIR= of a folder inside one that cannot be written to (immutable): the folder check
        lets it pass, making it fails; nothing was installed (4)."""
        locked = self.s.drive_c("Locked")
        os.makedirs(locked, exist_ok=True)
        subprocess.run(["chattr", "+i", locked], check=True)
        try:
            folder = "C:\\Locked\\Product"
            process = self.start("", "/DIR=" + folder)
            window = self.main_window()
            self.s.click(window, *ui_driver.INSTALL_BUTTON)
            self.expect_box("folder not created",
                            setup_inputs.format_one(self.texts.message("strFolderNotCreated"), folder + "\\"),
                            process=process, code=4)
        finally:
            subprocess.run(["chattr", "-i", locked], check=False)

    def start_guarded_program(self):
        """A program of the product's main program's name (C:\\Running\\Tonvia.exe) whose process
        lets others only wait for it, as one of another account or a protected one does."""
        running = self.s.drive_c("Running")
        os.makedirs(running, exist_ok=True)
        program = os.path.join(running, "Tonvia.exe")
        shutil.copy(os.path.join(self.s.build, "tests", "engine", "closeable.exe"), program)
        guard = self.s.wine_start(program, "guarded")
        # Its window shows once its process is guarded.
        if not self.s.wait_for(lambda: self.s.windows("Closeable"), 30):
            kill_programs(self.s.prefix, "Tonvia.exe")
            check(False, "the guarded program did not start")
        return guard

    def program_not_closed(self):
        """A program of the product's name that the setup may not end (its process lets others
        only wait for it, as one of another account or a protected one does): asked whether to
        stop it, the product without its process plug-in cannot close it, rolls back before any
        file is placed and ends with 9, the program still running and the installation folder
        gone."""
        guard = self.start_guarded_program()
        try:
            process = self.start("_no_plugin")
            # Asked first, before the window shows, whether the running product may be stopped: yes.
            self.expect_box("the product runs", setup_inputs.format_one(self.texts.window("strTerminatExt"), NAME))
            window = self.main_window()
            self.s.click(window, *ui_driver.INSTALL_BUTTON)
            self.expect_box("program not closed", self.texts.message("strProgramRunning"), process=process, code=9)
            check(guard.poll() is None, "the program that may not be ended has ended")
            check(not os.path.exists(self.s.install_dir()), "the installation folder stays after the rollback")
            check(self.s.registry_key(UNINSTALL_KEY) is None, "an uninstall entry after the rollback")
        finally:
            kill_programs(self.s.prefix, "Tonvia.exe")
            self.s.ended(guard, 30)

    def uninstaller_program_not_closed(self):
        """The same program the uninstaller of an installation without the process plug-in may
        not end: asked whether to stop it, it removes nothing and says on its finish page which
        program still runs (3); every word of that text but the program's file name is the set's."""
        self.s.wine_wait([self.path("_no_plugin"), "/VERYSILENT"], timeout=120)
        guard = self.start_guarded_program()
        try:
            caption = setup_inputs.format_one(self.texts.uninstall("lblTitle"), NAME)
            process = self.s.wine_start(os.path.join(self.s.install_dir(), "Uninstaller.exe"))
            found = self.s.wait_for(lambda: [w for w in self.s.windows(re.escape(caption)) if w[3:] == MAIN_SIZE], 30)
            check(found, "no uninstaller window titled %r" % caption)
            window = found[0]
            self.s.click(window, *UNINSTALL_OK)
            self.expect_box("uninstaller: the program runs",
                            setup_inputs.format_one(self.texts.uninstall("strTerminatExt"), NAME), caption=caption)
            check(self.s.wait_pixel(window, *UNINSTALL_FINISH_FACE, ui_driver.is_blue, 60), "finish page not reached")
            self.s.move_pointer(window[1] + 300, window[2] + 100)
            self.s.shot().save(os.path.join(self.s.args.shots, self.shot_name("uninstall-still-runs")), window[1:])
            names = [c["name"] for c in self.s.accessible()]
            left = self.texts.uninstall("strLeft") + " "
            notes = [name for name in names if name.startswith(left)]
            check(len(notes) == 1, "no note of what stays on the finish page: %s" % names)
            # The program by its file name and process id.
            still = re.escape(self.texts.uninstall("strStillRuns")).replace("%s", r"Tonvia\.exe \(\d+\)")
            check(re.fullmatch(still, notes[0][len(left):]), "the finish page says %r, not %r"
                  % (notes[0], left + self.texts.uninstall("strStillRuns")))
            words = notes[0].replace("Tonvia.exe", "")
            check(in_language(words, self.texts.language) and
                  (self.texts.language == "en" or not re.search("[A-Za-z]{2,}", words)),
                  "the finish page's note is not all in the set's language: %r" % notes[0])
            self.s.click(window, *UNINSTALL_FINISH)
            check(self.s.exit_code(process) == 3, "the uninstaller did not end with 3")
            check(os.path.exists(os.path.join(self.s.install_dir(), "Tonvia.exe")), "the removal started")
        finally:
            kill_programs(self.s.prefix, "Tonvia.exe")
            self.s.ended(guard, 30)
        # Removed now that nothing keeps it, by the uninstaller the setup placed (the one that
        # refused has taken its own file away: put back).
        uninstaller = os.path.join(self.s.install_dir(), "Uninstaller.exe")
        if not os.path.exists(uninstaller):
            shutil.copy(os.path.join(self.s.build, "uninstaller", "Uninstaller.exe"), uninstaller)
        self.s.wine_wait([uninstaller, "/VERYSILENT"], timeout=120)

    def rollback_incomplete(self):
        """The installation folder made unchangeable (immutable) while the run is held still
        (SIGSTOP) at its shortcuts, every file placed: the next change there fails, and the
        rollback can take back nothing that lies directly in that folder. The box says so and
        where the backups are kept, the run ends with 6, and rollback.txt there names what
        stayed; everything else is undone (the sub-folders are emptied)."""
        log = self.s.drive_c("rollback.log")
        kept_base = self.s.drive_c("ProgramData", "Setup Rollback")
        shutil.rmtree(kept_base, ignore_errors=True)
        if os.path.exists(log):
            os.remove(log)
        process = self.start("", "/LOG=C:\\rollback.log")
        window = self.main_window()
        pids = program_pids(self.s.prefix, os.path.basename(self.path()))
        check(pids, "no process of the setup")
        self.s.click(window, *ui_driver.INSTALL_BUTTON)
        shortcuts = self.texts.message("logStepShortcuts")
        reached = self.s.wait_for(lambda: os.path.exists(log) and shortcuts in
                                  open(log, encoding="utf-8", errors="replace").read(), 60, 0.001)
        signal_all(pids, signal.SIGSTOP)
        try:
            check(reached, "the run did not reach its shortcuts (\"%s\")" % shortcuts)
            locked = subprocess.run(["chattr", "+i", self.s.install_dir()], stderr=subprocess.DEVNULL)
            check(locked.returncode == 0, "the installation folder could not be made immutable")
            signal_all(pids, signal.SIGCONT)
            kept = self.s.wait_for(lambda: os.path.isdir(kept_base) and os.listdir(kept_base), 60)
            named = r"Rollback \d{4}-\d\d-\d\d \d{6}( \(\d+\))?"  # its date and time
            check(kept and len(kept) == 1 and re.fullmatch(named, kept[0]),
                  "no single folder of kept backups in %s: %s" % (kept_base, kept))
            kept_folder = "C:\\ProgramData\\Setup Rollback\\%s\\" % kept[0]
            self.expect_box("rollback incomplete", self.texts.message("strRollbackIncomplete") + "\n" +
                            setup_inputs.format_one(self.texts.message("strRollbackKept"), kept_folder),
                            process=process, code=6)
            report = os.path.join(kept_base, kept[0], "rollback.txt")
            check(os.path.exists(report), "no rollback.txt in the folder the box names")
            folder = "C:\\Program Files\\Sonexa\\Tonvia"
            report = open(report, encoding="utf-8", errors="replace").read()
            check(folder.lower() in report.lower(), "rollback.txt names nothing of the installation folder: %r"
                  % report[:300])
            left = [os.path.join(top, name) for top, _, names in os.walk(self.s.install_dir()) for name in names
                    if top != self.s.install_dir()]
            check(not left, "the rollback left files it could remove: %s" % left[:3])
        finally:
            signal_all(pids, signal.SIGCONT)
            subprocess.run(["chattr", "-i", self.s.install_dir()], check=False)
            shutil.rmtree(kept_base, ignore_errors=True)

    def over_long_name(self):
        process = self.start("_long_name")
        self.expect_box("over-long DisplayName",
                        setup_inputs.format_one(self.texts.message("strValueTooLong"), "DisplayName"),
                        caption=self.texts.caption(LONG_NAME), process=process, code=1)

    def interrupt_silent_run(self):
        """A silent run of the setup ended abruptly at its shortcuts (the crash suite's kill -9
        of its process, Windows running on); its log is in the set's language."""
        log = self.s.drive_c("interrupted.log")
        if os.path.exists(log):
            os.remove(log)
        run = self.start("", "/VERYSILENT", "/LOG=C:\\interrupted.log")
        # The log speaks the set's words: the step is looked for in them.
        shortcuts = self.texts.message("logStepShortcuts")
        reached = self.s.wait_for(lambda: os.path.exists(log) and shortcuts in
                                  open(log, encoding="utf-8", errors="replace").read(), 60, 0.01)
        check(reached, "the silent run did not reach its shortcuts (\"%s\")" % shortcuts)
        ended = kill_programs(self.s.prefix, os.path.basename(self.path()))
        check(ended, "no process of the silent run to end")
        self.s.ended(run, 30)
        # Every line after the log's own mark, in the set's language.
        for line in open(log, encoding="utf-8", errors="replace").read().splitlines()[1:]:
            check(in_language(line.split("  ", 1)[-1], self.texts.language),
                  "a line of the log is not in the set's language: " + line)

    def interrupted_run_undone(self):
        """The next setup after an interrupted run undoes it first and says so."""
        self.interrupt_silent_run()
        process = self.start()
        self.expect_box("interrupted run undone", self.texts.message("strRunUndone"))
        window = self.main_window()
        self.close(window, process)

    def interrupted_run_not_all_undone(self):
        """The same with the installation folder made unchangeable (immutable) after the run
        ended: the recovery cannot undo what lies in it, and the box says where the backups are
        kept (the recovery's own way to that text)."""
        self.interrupt_silent_run()
        kept_base = self.s.drive_c("ProgramData", "Setup Rollback")
        shutil.rmtree(kept_base, ignore_errors=True)
        locked = subprocess.run(["chattr", "+i", self.s.install_dir()], stderr=subprocess.DEVNULL)
        try:
            check(locked.returncode == 0, "the installation folder could not be made immutable")
            process = self.start()
            kept = self.s.wait_for(lambda: os.path.isdir(kept_base) and os.listdir(kept_base), 60)
            check(kept and len(kept) == 1, "no single folder of kept backups in %s: %s" % (kept_base, kept))
            self.expect_box("interrupted run not all undone", self.texts.message("strRunUndone") + "\n" +
                            setup_inputs.format_one(self.texts.message("strRollbackKept"),
                                                    "C:\\ProgramData\\Setup Rollback\\%s\\" % kept[0]))
            check(os.path.exists(os.path.join(kept_base, kept[0], "rollback.txt")),
                  "no rollback.txt in the folder the box names")
            window = self.main_window()
            self.close(window, process)
        finally:
            subprocess.run(["chattr", "-i", self.s.install_dir()], check=False)
            shutil.rmtree(kept_base, ignore_errors=True)

    def downgrade_then_uninstall(self):
        """Installed silently, an older version is refused (8); then the installed uninstaller
        speaks the set: refused while a setup runs (7), then its finish text shown whole."""
        self.s.wine_wait([self.path(), "/VERYSILENT"], timeout=120)
        process = self.start("_downgrade")
        self.expect_box("downgrade", setup_inputs.format_one(self.texts.message("strDowngrade"), NAME),
                        process=process, code=8)
        caption = setup_inputs.format_one(self.texts.uninstall("lblTitle"), NAME)
        program = os.path.join(self.s.install_dir(), "Uninstaller.exe")
        # While a setup of the product shows its window (and holds the product's lock), the
        # uninstaller refuses to start (7).
        setup = self.start()
        setup_window = self.main_window()
        process = self.s.wine_start(program)
        self.expect_box("uninstaller: another run", setup_inputs.format_one(self.texts.uninstall("strAnotherRun"),
                                                                            NAME),
                        caption=caption, process=process, code=7)
        self.close(setup_window, setup)
        process = self.s.wine_start(program)
        found = self.s.wait_for(lambda: [w for w in self.s.windows(re.escape(caption)) if w[3:] == MAIN_SIZE], 30)
        check(found, "no uninstaller window titled %r" % caption)
        window = found[0]
        # The product's main program runs: the uninstaller asks before it ends it.
        self.s.wine_start(os.path.join(self.s.install_dir(), "Tonvia.exe"))
        check(self.s.wait_for(lambda: program_pids(self.s.prefix, "Tonvia.exe"), 30), "the product did not start")
        time.sleep(2)  # until Windows lists its process
        self.s.click(window, *UNINSTALL_OK)
        self.expect_box("uninstaller: the product runs",
                        setup_inputs.format_one(self.texts.uninstall("strTerminatExt"), NAME), caption=caption)
        check(self.s.wait_pixel(window, *UNINSTALL_FINISH_FACE, ui_driver.is_blue, 60), "finish page not reached")
        check(self.s.wait_for(lambda: not program_pids(self.s.prefix, "Tonvia.exe"), 30),
              "the product still runs after the removal")
        self.s.move_pointer(window[1] + 300, window[2] + 100)
        screen = self.s.shot()
        screen.save(os.path.join(self.s.args.shots, self.shot_name("uninstall-finish")), window[1:])
        height, text = fitted(self.s, "UninstallFinished", self.texts.uninstall("lblStep3"),
                              self.shot_name("finished", "txt"))
        check(in_language(text, self.texts.language), "the finish text %r is not in the set's language" % text)
        expected, _ = rendered_ink(self.s, "Tahoma", height, text, self.shot_name("finished", "pgm"),
                                   colours=(BLUE, "ffffff"))
        shown = screen_blue_ink(screen, window, FINISHED_BOX)
        result = same_text(shown, expected, "the uninstaller's finish text")
        self.s.click(window, *UNINSTALL_FINISH)
        check(self.s.ended(process, 30) and process.returncode == 0, "the uninstaller did not end with 0")
        return result


def program_pids(prefix, program):
    """The Linux processes that run `program` in this prefix (never another prefix's)."""
    needle = b"WINEPREFIX=" + prefix.encode() + b"\0"
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            environment = open("/proc/%s/environ" % entry, "rb").read() + b"\0"
            command = open("/proc/%s/cmdline" % entry, "rb").read().lower()
        except OSError:
            continue
        if needle in environment and program.lower().encode() in command:
            found.append(int(entry))
    return found


def signal_all(pids, number):
    """Sends the signal to each of these processes that is still there."""
    for pid in pids:
        try:
            os.kill(pid, number)
        except ProcessLookupError:
            pass


def kill_programs(prefix, program):
    """Ends the Linux processes that run `program` in this prefix with SIGKILL; gives how many."""
    ended = 0
    for pid in program_pids(prefix, program):
        try:
            os.kill(pid, signal.SIGKILL)
            ended += 1
        except ProcessLookupError:
            pass
    return ended


def screen_blue_ink(screen, window, box):
    """Blue text on white: the share of the text's colour is how far the red channel falls."""
    x0, y0, width, height = box
    return locale_driver.Ink(width, height, lambda x, y: 255 - screen.at(window[1] + x0 + x, window[2] + y0 + y)[0])


def run(args):
    locale, acp = LOCALES[args.locale]
    session = ui_driver.Session(types.SimpleNamespace(
        kind="win32", prefix=os.path.join(args.prefix_root, "ui-win32-" + args.locale), build=args.build,
        tools=args.tools, shots=args.shots, readme_shots=None))
    session.env.update(LANG=locale, LC_ALL=locale)
    failures = []
    try:
        session.start()
        for title, program, choose in ROWS:
            path, language = choose(args.locale)
            row = Row(session, args.locale, title, program, TextSet(args.source, path, language))
            for case in (row.window_and_another_setup, row.refused_folders, row.folder_too_long, row.not_enough_space,
                         row.completion_fails, row.folder_not_created, row.cannot_start, row.program_not_closed,
                         row.uninstaller_program_not_closed, row.rollback_incomplete, row.over_long_name,
                         row.interrupted_run_undone, row.interrupted_run_not_all_undone,
                         row.downgrade_then_uninstall):
                if args.only and case.__name__ not in args.only:
                    continue
                session.reset()
                try:
                    note = case()
                    print("ok   %s, %s: %s%s" % (title, path, case.__name__, ": " + note if note else ""), flush=True)
                except ui_driver.Failure as failure:
                    failures.append("%s, %s: %s" % (title, case.__name__, failure))
                    print("FAIL %s" % failures[-1], flush=True)
                    session.end_programs(os.path.basename(row.path()), os.path.basename(row.path("_long_name")),
                                         os.path.basename(row.path("_downgrade")),
                                         os.path.basename(row.path("_no_plugin")), "Uninstaller.exe",
                                         "Tonvia.exe")
    finally:
        session.stop()
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--locale", required=True, choices=sorted(LOCALES))
    parser.add_argument("--prefix-root", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--tools", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--shots", required=True)
    parser.add_argument("--only", nargs="*", help="only these cases (by name), in every row")
    args = parser.parse_args()
    os.makedirs(args.shots, exist_ok=True)
    failures = run(args)
    print("%d failed" % len(failures) if failures else "PASS every row on the %s prefix" % args.locale, flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
