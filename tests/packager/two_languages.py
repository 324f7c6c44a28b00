#!/usr/bin/env python3
"""A setup of two language sets, packaged as a vendor does it (--lang en-US=... --lang zh-CN=...).
On an English and on a Chinese Windows (a new 32-bit prefix of each locale) a silent run installs
the set of the interface language as Lang\\install.ini, and /LANG= takes the other one; the
version resource and the manifest name both languages. The run's log (/LOG), and the log of the
installed uninstaller, are in the words of the set the run took, and in its language only; so is
what the engine says of a failure (a file where a folder of the product belongs, as the fault
suite makes it) in the line that reports it.

usage: two_languages.py SOURCE-ROOT BUILD-DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SOURCE, BUILD = sys.argv[1], sys.argv[2]
SECOND = os.path.join(SOURCE, "sample", "second")
TOOLS = os.path.join(SOURCE, "tools")
ENGLISH, CHINESE = os.path.join(SECOND, "Lang.ini"), os.path.join(SECOND, "Lang-zh.ini")
LOCALES = [("en", "en_US.UTF-8", ENGLISH, CHINESE, "zh-CN"), ("zh", "zh_CN.UTF-8", CHINESE, ENGLISH, "en-US")]
sys.path.insert(0, TOOLS)
import setup_inputs  # noqa: E402

failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)


def installed_lang(prefix, folder):
    path = os.path.join(prefix, "drive_c", folder, "Lang", "install.ini")
    return open(path, "rb").read() if os.path.exists(path) else None


def check_log(prefix, name, lang_file, section, keys, what):
    """The log C:\\<name> holds the lines of `keys` in the words of `lang_file`, and every line after
    its first (the log's own mark) is in that file's language."""
    path = os.path.join(prefix, "drive_c", name)
    if not os.path.exists(path):
        failures.append("%s: no log %s" % (what, name))
        return
    log = open(path, encoding="utf-8").read()
    text = setup_inputs.lang_file_text(lang_file)
    for key in keys:
        expect(re.search(setup_inputs.log_line_pattern(text, section, key, SOURCE), log),
               "%s: the log has no line %s in the set's words\n%s" % (what, key, log))
    english = lang_file == ENGLISH
    for line in log.splitlines()[1:]:
        words = line.split("  ", 1)[1] if "  " in line else line
        if english:
            expect(all(ord(c) < 0x80 for c in words), "%s: a line not in English: %s" % (what, line))
        else:
            expect(re.search("[\u4e00-\u9fff]", words), "%s: a line without Chinese: %s" % (what, line))
    if not english:
        # No English words of the other set's lines in a Chinese log.
        other = setup_inputs.lang_file_text(ENGLISH)
        for key in keys:
            plain = setup_inputs.log_text(other, section, key, SOURCE)
            for part in plain.split("%s"):
                expect(len(part.strip()) < 6 or part.strip() not in log,
                       "%s: the English \"%s\" is in the log" % (what, part.strip()))


def check_failure(prefix, name, lang_file, what):
    """The log C:\\<name> of a run that met a file where the product's folder "Templates" belongs
    reports the failure in the words of `lang_file`, the engine's sentence included: in a Chinese
    set no English word is left once the folder's paths are taken out."""
    path = os.path.join(prefix, "drive_c", name)
    log = open(path, encoding="utf-8").read() if os.path.exists(path) else ""
    text = setup_inputs.lang_file_text(lang_file)
    failed = re.compile(setup_inputs.log_line_pattern(text, "install", "logFailedWith", SOURCE))
    lines = [line.split("  ", 1)[1] for line in log.splitlines()[1:] if "  " in line]
    lines = [line for line in lines if failed.fullmatch(line)]
    if not lines:
        failures.append("%s: the log has no failure line in the set's words\n%s" % (what, log))
        return
    line = re.sub(r'C:\\LumenBlocked[^"\u201c\u201d]*', "", lines[0])
    if lang_file == ENGLISH:
        expect(all(ord(c) < 0x80 for c in line), "%s: the failure is not in English: %s" % (what, lines[0]))
        expect("is in the way" in line, "%s: the failure does not say what is in the way: %s" % (what, lines[0]))
    else:
        expect(re.search("[\u4e00-\u9fff]", line.split("\uff1a", 1)[-1]),
               "%s: the engine's sentence is not Chinese: %s" % (what, lines[0]))
        expect(not re.search("[A-Za-z]{3,}", line), "%s: English words in the failure: %s" % (what, lines[0]))


def main():
    work = tempfile.mkdtemp(prefix="two-languages-")
    try:
        setup = os.path.join(work, "setup.exe")
        manifest = os.path.join(work, "manifest")
        result = subprocess.run([os.path.join(TOOLS, "make-setup"), "--build", BUILD, "--product",
                                 os.path.join(BUILD, "sample", "second", "product"), "--config",
                                 os.path.join(SECOND, "Config.ini"), "--lang", "en-US=" + ENGLISH,
                                 "--lang", "zh-CN=" + CHINESE, "--output", setup, "--manifest", manifest],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if result.returncode != 0:
            print("FAIL make-setup: " + result.stdout.decode("utf-8", "replace"))
            return 1
        data = open(setup, "rb").read()
        for block in ("040904B0", "080404B0"):
            expect(block.encode("utf-16-le") in data, "the version resource has no block %s" % block)
        expect(b"\x09\x04\xb0\x04\x04\x08\xb0\x04" in data, "the version resource's translations are not "
                                                            "US English and Chinese (PRC), in that order")
        files = sorted(os.listdir(manifest))
        locales = [f for f in files if ".locale." in f]
        expect([f.split(".locale.")[1] for f in locales] == ["en-US.yaml", "zh-CN.yaml"], "locales %s" % files)
        for name, kind in zip(locales, ("defaultLocale", "locale")):
            expect("ManifestType: %s\n" % kind in open(os.path.join(manifest, name), encoding="utf-8").read(),
                   "%s is not of type %s" % (name, kind))

        for tag, locale, own, other, other_tag in LOCALES:
            prefix = os.path.join(BUILD, "wine", "langsets-" + tag)
            env = dict(os.environ, LANG=locale, LC_ALL=locale)
            subprocess.run([os.path.join(SOURCE, "tests", "fresh_prefix.sh"), os.path.join(TOOLS, "wine-prefix.sh"),
                            prefix, "win32"], env=env, check=True, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                for folder, switches, expected, what in (
                        ("LumenOwn", [], own, "the interface language's set"),
                        ("LumenForced", ["/LANG=" + other_tag], other, "the set of /LANG=" + other_tag)):
                    run = subprocess.run([os.path.join(TOOLS, "wine-run.sh"), prefix, "win32", setup, "/VERYSILENT",
                                          "/DIR=C:\\" + folder, "/LOG=C:\\%s.log" % folder] + switches, env=env,
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL, timeout=120)
                    expect(run.returncode == 0, "%s: the setup ended with %d" % (tag, run.returncode))
                    expect(installed_lang(prefix, folder) == open(expected, "rb").read(),
                           "%s: Lang\\install.ini is not %s" % (tag, what))
                    check_log(prefix, folder + ".log", expected, "install",
                              ["logSetupProgram", "logWorkDirectory", "logFolderFromDir", "logStepWorker",
                               "logPlacing", "logStepShortcuts", "logStepRecord", "logOutcome", "logExit0"]
                              + (["logLanguage", "logLangSwitch"] if switches else []),
                              "%s, %s, setup" % (tag, what))
                    run = subprocess.run([os.path.join(TOOLS, "wine-run.sh"), prefix, "win32",
                                          os.path.join(prefix, "drive_c", folder, "Uninstaller.exe"), "/VERYSILENT",
                                          "/LOG=C:\\%s-removal.log" % folder], env=env, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
                    expect(run.returncode == 0, "%s: the uninstaller ended with %d" % (tag, run.returncode))
                    check_log(prefix, folder + "-removal.log", expected, "unistall",
                              ["logUninstaller", "logPrivateCopy", "logSilent", "logFolder", "logRecordItems",
                               "logRemoveItems", "logOutcome", "logExit0"], "%s, %s, uninstaller" % (tag, what))
                # The user's own file where the product's folder "Templates" belongs: the run fails,
                # is rolled back, and the log tells why in the set's words.
                blocked = os.path.join(prefix, "drive_c", "LumenBlocked")
                os.makedirs(blocked, exist_ok=True)
                open(os.path.join(blocked, "Templates"), "wb").write(b"the user's file named Templates")
                run = subprocess.run([os.path.join(TOOLS, "wine-run.sh"), prefix, "win32", setup, "/VERYSILENT",
                                      "/DIR=C:\\LumenBlocked", "/LOG=C:\\LumenBlocked.log"], env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     timeout=120)
                expect(run.returncode == 4, "%s, a file in a folder's place: the setup ended with %d"
                       % (tag, run.returncode))
                check_failure(prefix, "LumenBlocked.log", own, "%s, a file in a folder's place" % tag)
            finally:
                subprocess.run([os.path.join(TOOLS, "wine-prefix.sh"), "down", prefix, "win32"], env=env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                shutil.rmtree(prefix, ignore_errors=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAIL " + failure)
    print("%d failures" % len(failures))
    return 1 if failures else 0


sys.exit(main())
