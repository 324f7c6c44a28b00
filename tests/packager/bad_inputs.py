#!/usr/bin/env python3
"""tools/make-setup refuses bad inputs before it builds anything: one row per input problem, with
the file the message must name and the words it must say. Each row starts from the second
sample product's good inputs and spoils one of them.

usage: bad_inputs.py SOURCE-DIR BUILD-DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SOURCE, BUILD = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(SOURCE, "tools"))
import setup_inputs  # noqa: E402

SECOND = os.path.join(SOURCE, "sample", "second")
PRODUCT = os.path.join(BUILD, "sample", "second", "product")
PICTURES = os.path.join(SOURCE, "resources", "pictures")


def utf16(text):
    return b"\xff\xfe" + text.replace("\n", "\r\n").encode("utf-16-le")


def good_config(**changes):
    """The second product's configuration with keys replaced (None removes a key)."""
    lines = open(os.path.join(SECOND, "Config.ini"), "rb").read()[2:].decode("utf-16-le").splitlines()
    out = []
    for line in lines:
        key = line.split("=", 1)[0]
        if key in changes:
            if changes[key] is not None:
                out.append("%s=%s" % (key, changes.pop(key)))
            else:
                changes.pop(key)
        else:
            out.append(line)
    out += ["%s=%s" % kv for kv in changes.items() if kv[1] is not None]
    return utf16("\n".join(out) + "\n")


def write(folder, name, data):
    path = os.path.join(folder, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    return path


def case_inputs(work, row):
    """(arguments, named file) for a row."""
    product = os.path.join(work, "product")
    shutil.copytree(PRODUCT, product)
    config = write(work, "Config.ini", row.get("config", good_config()))
    lang = write(work, "Lang.ini", row.get("lang", open(os.path.join(SECOND, "Lang.ini"), "rb").read()))
    for name in row.get("remove", []):
        target = os.path.join(product, name)
        shutil.rmtree(target) if os.path.isdir(target) else os.remove(target)
    for name, data in row.get("add", {}).items():
        write(product, name, data)
    files = {"config": config, "lang": lang, "product": product}
    if "archive" in row:  # a ready archive in place of the folder
        files["archive"] = os.path.join(work, "payload.7z")
        if row["archive"] is None:
            subprocess.run(["7zz", "a", "-t7z", "-bso0", "-bsp0", files["archive"], "."], cwd=product, check=True)
        else:
            write(work, "payload.7z", row["archive"])
        args = ["--archive", files["archive"], "--config", config, "--lang", row.get("lang_tag", "") + lang]
    else:
        args = ["--product", product, "--config", config, "--lang", row.get("lang_tag", "") + lang]
    for extra in row.get("more_langs", []):
        args += ["--lang", extra % {"second": os.path.join(SECOND, "Lang-zh.ini")}]
    for option in ("welcome", "finish", "welcome-2x", "icon"):
        if option in row:
            files[option] = write(work, option + ".bin", row[option])
            args += ["--" + option, files[option]]
    if "license" in row:
        args += ["--license-url", row["license"]]
    return args, files


ROWS = [
    ("configuration not UTF-16", {"config": b"[Setup]\r\nAppID=X\r\n"}, "config",
     "not UTF-16LE with a byte-order mark"),
    ("configuration without [Setup]", {"config": utf16("[Other]\nAppID=X\n")}, "config", "has no [Setup] section"),
    ("empty AppID", {"config": good_config(AppID="")}, "config", "AppID is empty"),
    ("AppID with a backslash", {"config": good_config(AppID="Harrow\\Lumen")}, "config",
     "is not a single registry key name"),
    ("DefaultDirName into the Windows folder", {"config": good_config(DefaultDirName="..\\Windows\\Lumen")},
     "config", "DefaultDirName \"..\\Windows\\Lumen\" is the Program Files folder itself or lies in the Windows folder"),
    ("DefaultDirName empty: Program Files itself", {"config": good_config(DefaultDirName="")}, "config",
     "is the Program Files folder itself"),
    ("DefaultDirName with a forbidden character", {"config": good_config(DefaultDirName="Harrow|Lumen")}, "config",
     "holds a name Windows does not allow"),
    ("MainExe with a folder", {"config": good_config(MainExe="bin\\LumenNotes.exe")}, "config",
     "MainExe \"bin\\LumenNotes.exe\" must be a file name at the payload's root"),
    ("StartProgram climbing out", {"config": good_config(StartProgram="..\\Lumen.exe")}, "config",
     "StartProgram \"..\\Lumen.exe\" has a \"..\" step"),
    ("the main program missing from the payload", {"remove": ["LumenNotes.exe"]}, "config",
     "MainExe names \"LumenNotes.exe\", which the payload does not hold"),
    ("the shortcut target missing from the payload", {"config": good_config(DisplayIcon="Lumen Start.exe")},
     "config", "DisplayIcon names \"Lumen Start.exe\", which the payload does not hold"),
    ("no Lang folder in the payload", {"remove": ["Lang"]}, "product", "has no folder \"Lang\" at its root"),
    ("an item named for a device", {"add": {"Templates/aux.note": b"x"}}, "product",
     "item \"Templates\\aux.note\" has a device name (aux.note)"),
    ("an item with a colon", {"add": {"notes:2.txt": b"x"}}, "product",
     "item \"notes:2.txt\" has a character Windows does not allow in a name"),
    ("an item ending in a dot", {"add": {"readme.": b"x"}}, "product", "item \"readme.\" has a name ending in a dot"),
    ("an archive that is no 7z archive", {"archive": b"PK\x03\x04 not 7z"}, "archive", "is not a 7z archive"),
    ("EntryDetails neither 0 nor 1", {"config": good_config(EntryDetails="yes")}, "config",
     "EntryDetails \"yes\" is neither 0 nor 1"),
    ("legacy key outside the Uninstall key", {"config": good_config(LegacyUninstallKey="SoftWare\\Microsoft\\Windows\\CurrentVersion\\Run")},
     "config", "is not one key directly below"),
    ("legacy key naming the product itself",
     {"config": good_config(LegacyUninstallKey="SoftWare\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\HarrowWorks.LumenNotes")},
     "config", "LegacyUninstallKey names the product's own uninstall entry"),
    ("VersionMajor not a number", {"config": good_config(VersionMajor="2b")}, "config",
     "VersionMajor \"2b\" is not a number from 0 to 4294967295"),
    ("URLInfoAbout not a web address", {"config": good_config(URLInfoAbout="file:///C:/x")}, "config",
     "URLInfoAbout \"file:///C:/x\" is not an http or https address"),
    ("language file not GBK", {"lang": b"[Install]\r\nbtnInstall=\x81\x20\r\n"}, "lang", "does not decode as GBK"),
    ("language file in UTF-8 without its mark", {"lang": "[Install]\r\nbtnInstall=安装\r\n".encode("utf-8")},
     "lang", "does not decode as GBK (code page 936): byte 26 (0xA3); its bytes read as UTF-8: save it as UTF-8 "
     "with a byte-order mark"),
    ("language file with a UTF-8 mark but other bytes", {"lang": b"\xef\xbb\xbf[Install]\r\na=\xb0\xb2\r\n"},
     "lang", "starts with the byte-order mark of UTF-8 but is not valid UTF-8: byte 16 (0xB0)"),
    ("language file with a UTF-16 mark and an odd byte", {"lang": b"\xff\xfe[\x00I\x00\x00\xd8"},
     "lang", "starts with the byte-order mark of UTF-16LE but is not valid UTF-16LE"),
    ("two language files, one without its language", {"more_langs": ["%(second)s"]}, None,
     "--lang: several language files each need their language: --lang zh-CN=Lang.ini --lang en-US=Lang-en.ini"),
    ("a language given twice", {"lang_tag": "en-US=", "more_langs": ["EN-us=%(second)s"]}, None,
     "--lang: a language is given twice: en-US, EN-us"),
    ("the second language file missing", {"lang_tag": "en-US=", "more_langs": ["zh-CN=" + os.devnull + "x"]}, None,
     "make-setup: %sx: cannot be read" % os.devnull),
    ("language file without [Install]", {"lang": b"[Unistall]\r\nbtnOK=OK\r\n"}, "lang", "has no [Install] section"),
    ("welcome picture of the finish page's size",
     {"welcome": open(os.path.join(PICTURES, "imgInstallOK.png"), "rb").read()}, "welcome",
     "the welcome picture is 350 x 90 pixels; the window expects 340 x 90"),
    ("finish picture that is no PNG", {"finish": b"GIF89a"}, "finish", "is not a PNG picture"),
    ("double-size welcome picture of the base size",
     {"welcome": open(os.path.join(PICTURES, "imgWelcome.png"), "rb").read(),
      "welcome-2x": open(os.path.join(PICTURES, "imgWelcome.png"), "rb").read()}, "welcome-2x",
     "the double-size welcome picture is 340 x 90 pixels; the window expects 680 x 180"),
    ("double-size welcome picture without its picture",
     {"welcome-2x": open(os.path.join(PICTURES, "2x", "imgWelcome.png"), "rb").read()}, None,
     "--welcome-2x: a double-size welcome picture needs its picture (--welcome)"),
    ("icon that is no icon", {"icon": b"\x89PNG\r\n\x1a\n"}, "icon", "is not an icon file"),
    ("licence address that is no http address", {"license": "ftp://example.com/licence"}, None,
     "--license-url: \"ftp://example.com/licence\" is not an http or https address"),
]


def main():
    failures = []
    make_setup = os.path.join(SOURCE, "tools", "make-setup")
    for name, row, named, words in ROWS:
        work = tempfile.mkdtemp(prefix="bad-input-")
        try:
            args, files = case_inputs(work, row)
            result = subprocess.run([make_setup, "--check-only", "--build", BUILD, "--output",
                                     os.path.join(work, "setup.exe")] + args,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            err = result.stderr.decode("utf-8", "replace")
            # One line names the file first and says the words.
            prefix = "make-setup: %s: " % files[named] if named else "make-setup: "
            said = any(line.startswith(prefix) and words in line for line in err.splitlines())
            if result.returncode != 2 or not said:
                failures.append("%s: exit %d, expected %r and %r on one line of:\n%s"
                                % (name, result.returncode, prefix, words, err))
        finally:
            shutil.rmtree(work, ignore_errors=True)

    # The good inputs pass, as a folder and as a ready archive, and a language file in each encoding
    # the installer reads; only a GBK file whose bytes are also UTF-8 gets a warning.
    lang_text = "[Install]\r\nbtnInstall=立即安装\r\n"
    good_rows = [({}, None), ({"archive": None}, None),
                 ({"welcome": open(os.path.join(PICTURES, "imgWelcome.png"), "rb").read(),
                   "welcome-2x": open(os.path.join(PICTURES, "2x", "imgWelcome.png"), "rb").read()}, None),
                 ({"lang": lang_text.encode("gbk")}, None),
                 ({"lang": b"\xef\xbb\xbf" + lang_text.encode("utf-8")}, None),
                 ({"lang": b"\xff\xfe" + lang_text.encode("utf-16-le")}, None),
                 ({"lang": b"\xfe\xff" + lang_text.encode("utf-16-be")}, None),
                 # The shipped texts and both text sets fit every box as designed.
                 ({"lang": open(os.path.join(SOURCE, "resources", "Lang.ini"), "rb").read()}, None),
                 ({"lang": open(os.path.join(SOURCE, "resources", "Lang-en.ini"), "rb").read()}, None),
                 ({"lang": open(os.path.join(SOURCE, "resources", "Lang-zh.ini"), "rb").read()}, None),
                 ({"lang": open(os.path.join(SECOND, "Lang-zh.ini"), "rb").read()}, None),
                 # Titles too wide for the window's box, as the window's own fitting measures them.
                 ({"lang": b"[Install]\r\nlblGuid=Welcome to Pebble Clock\r\n"},
                  "[Install] lblGuid \"Welcome to Pebble Clock\" is wider than its box: the window shows it 1"),
                 ({"lang": b"[Install]\r\n[Unistall]\r\nlblGuid=Welcome to Pebble Clock, the clock for every desk\r\n"},
                  "[Unistall] lblGuid \"Welcome to Pebble Clock, the clock for every desk\" does not fit its box even 12 "
                  "pixels high: the window shows \"Welcome to Pebble Clock"),
                 # UTF-8 bytes that GBK also decodes: "完成" reads as GBK "瀹屾垚"
                 ({"lang": "[Install]\r\nbtnFinish=完成\r\n".encode("utf-8")},
                  "is read as GBK, but its bytes are also valid UTF-8")]
    complete_files = [os.path.join(SOURCE, "resources", name) for name in ("Lang.ini", "Lang-en.ini", "Lang-zh.ini")]
    complete_files += [os.path.join(SECOND, name) for name in ("Lang.ini", "Lang-zh.ini")]
    complete_texts = [open(path, "rb").read() for path in complete_files]
    good_rows.append(({"lang": b"[Install]\r\nbtnInstall=Install\r\n"},
                      "lacks %d message keys ([Install] strFolderRefused" % sum(map(len, setup_inputs.message_keys(SOURCE).values()))))
    for row, warning in good_rows:
        complete = row.get("lang") in complete_texts or "lang" not in row
        work = tempfile.mkdtemp(prefix="good-input-")
        try:
            args, _ = case_inputs(work, row)
            result = subprocess.run([make_setup, "--check-only", "--build", BUILD, "--output",
                                     os.path.join(work, "setup.exe")] + args,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            err = result.stderr.decode("utf-8", "replace")
            if result.returncode != 0:
                failures.append("good inputs refused (%s): %s" % (args[0], err))
            # Beside the warning looked for, only that of missing message keys, unless the file is a
            # complete one (the shipped file and the text sets must hold every key).
            lines = [line for line in err.splitlines() if line.startswith("make-setup: warning: ")]
            if not complete and not (warning and "message keys" in warning):
                lines = [line for line in lines if "message keys" not in line]
            warned = any(warning in line for line in lines) if warning else bool(lines)
            if warned != bool(warning):
                failures.append("language file %r: expected warning %r, got: %s" % (row.get("lang"), warning, err))
        finally:
            shutil.rmtree(work, ignore_errors=True)

    # A payload too large for the progress arithmetic, from its listing (no 2 GiB file is made).
    config = setup_inputs.parse_profile(good_config().decode("utf-16")[0:])["setup"]
    items = [("Lang", True, 0), ("LumenNotes.exe", False, 10), ("Lumen.exe", False, 10),
             ("ISTask.DLL", False, 10), ("video.bin", False, 2 ** 31 - 30)]
    problems = [str(p) for p in setup_inputs.check_payload("big.7z", items, config, "Config.ini")]
    if problems != ["big.7z: unpacks to 2147483648 bytes; the progress arithmetic needs less than 2147483648 (2 GiB)"]:
        failures.append("payload size: %s" % problems)
    items[-1] = ("video.bin", False, 2 ** 31 - 31)
    if setup_inputs.check_payload("big.7z", items, config, "Config.ini"):
        failures.append("a payload one byte below the limit was refused")

    # The tables of the log's keys that the language tests walk list every kind of line defined.
    for path, table, section in (("src/app/LogTexts.h", "kSetupLogKeys", "install"),
                                 ("uninstaller/UninstallLogTexts.h", "kUninstallLogKeys", "unistall")):
        with open(os.path.join(SOURCE, path), encoding="utf-8") as f:
            text = f.read()
        body = text[text.index(table):]
        listed = re.findall(r"&\w+::(\w+)", body[:body.index("};")])
        if sorted(listed) != sorted(setup_inputs.log_keys(SOURCE)[section]):
            failures.append("%s does not list every log key of [%s] once: %s"
                            % (table, section, sorted(set(listed) ^ set(setup_inputs.log_keys(SOURCE)[section]))))

    # The tables of the engine's failures list every sentence of their namespace once.
    with open(os.path.join(SOURCE, "src/base/FailureTexts.h"), encoding="utf-8") as f:
        text = f.read()
    listed = {}
    for table in ("kSetupFailureKeys", "kSharedFailureKeys"):
        body = text[text.index(table):]
        listed[table] = re.findall(r"&\w+::(\w+)", body[:body.index("};")])
    for table, section in (("kSetupFailureKeys + kSharedFailureKeys", "install"), ("kSharedFailureKeys", "unistall")):
        keys = sum((listed[name] for name in table.split(" + ")), [])
        if sorted(keys) != sorted(setup_inputs.failure_keys(SOURCE)[section]):
            failures.append("%s does not list every failure of [%s] once: %s"
                            % (table, section, sorted(set(keys) ^ set(setup_inputs.failure_keys(SOURCE)[section]))))

    for failure in failures:
        print("FAIL " + failure)
    print("%d rows, %d failures" % (len(ROWS) + len(good_rows) + 4, len(failures)))
    sys.exit(1 if failures else 0)


main()
