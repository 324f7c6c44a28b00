"""The packager's reading and checking of a vendor's inputs, and the version resource.

The configuration file is read as the installer's profile reads read it: section and key names
match without regard to case, blanks around names and values are ignored, the first entry of a
key counts, at most 2047 characters of a value are seen.
"""
import os
import re
import struct
import subprocess
import sys

WELCOME_SIZE = (340, 90)
FINISH_SIZE = (350, 90)
# The unpacking percentage divides by the byte total as a signed 32-bit number.
PAYLOAD_LIMIT = 2 ** 31
DEVICE_NAMES = {"con", "prn", "aux", "nul"} | {"com%d" % i for i in range(1, 10)} | {"lpt%d" % i for i in range(1, 10)}
# Built-in defaults of the keys the packager looks at (the installer's own).
DEFAULTS = {
    "displayname": "Tonvia", "displayversion": "", "publisher": "VelmoraCo", "appid": "Tonvia",
    "defaultdirname": "Velmora\\Tonvia", "displayicon": "Startup.exe", "mainexe": "Tonvia.exe",
    "startprogram": "Startup.exe", "processplugin": "ISTask.DLL",
}


class InputError(Exception):
    """One problem with one input: the file and what is wrong with it."""

    def __init__(self, path, problem):
        super().__init__("%s: %s" % (path, problem))
        self.path, self.problem = path, problem


def warn(path, problem):
    """A doubt about an input that does not stop the build."""
    print("make-setup: warning: %s: %s" % (path, problem), file=sys.stderr)


def parse_profile(text):
    """{section (lower case): {key (lower case): value}} of an INI text."""
    sections, current = {}, None
    for line in text.splitlines():
        stripped = line.strip(" \t")
        if stripped.startswith("["):
            end = stripped.find("]")
            name = stripped[1:end if end >= 0 else len(stripped)].strip(" \t").lower()
            current = sections.setdefault(name, {})
        elif current is not None and "=" in stripped and not stripped.startswith(";"):
            key, value = stripped.split("=", 1)
            key = key.strip(" \t").lower()
            value = value.strip(" \t")
            if len(value) >= 2 and value[0] == value[-1] and value[0] in "\"'":
                value = value[1:-1]
            current.setdefault(key, value[:2047])
    return sections


def read_config(path):
    """The [Setup] section of a configuration file, after checking its form."""
    data = _read(path)
    if not data.startswith(b"\xff\xfe"):
        raise InputError(path, "not UTF-16LE with a byte-order mark (the installer reads it as UTF-16LE; "
                               "save it as \"Unicode\" / UTF-16 LE with BOM)")
    try:
        text = data[2:].decode("utf-16-le")
    except UnicodeDecodeError as error:
        raise InputError(path, "not valid UTF-16LE text (%s)" % error.reason)
    sections = parse_profile(text)
    if "setup" not in sections:
        raise InputError(path, "has no [Setup] section")
    return sections["setup"]


def config_value(config, key):
    return config.get(key.lower(), DEFAULTS.get(key.lower(), ""))


def check_app_id(path, config):
    app_id = config_value(config, "AppID")
    if not app_id:
        raise InputError(path, "AppID is empty: it names the uninstall entry's registry key")
    if "\\" in app_id or "/" in app_id or any(ord(c) < 0x20 for c in app_id) or len(app_id) > 255:
        raise InputError(path, "AppID \"%s\" is not a single registry key name (no \\, no / and no control "
                               "characters, at most 255 characters)" % app_id)


# The encodings the installer's reader takes, by their byte-order marks; without one the file is GBK.
LANG_MARKS = ((b"\xef\xbb\xbf", "utf-8", "UTF-8"), (b"\xff\xfe", "utf-16-le", "UTF-16LE"),
              (b"\xfe\xff", "utf-16-be", "UTF-16BE"))


def decode_lang(path, data):
    """(text, encoding name) of a language file's bytes, as the installer decodes them."""
    for mark, codec, name in LANG_MARKS:
        if data.startswith(mark):
            try:
                return data[len(mark):].decode(codec), name
            except UnicodeDecodeError as error:
                raise InputError(path, "starts with the byte-order mark of %s but is not valid %s: byte %d (0x%02X)"
                                       % (name, name, error.start + len(mark), data[error.start + len(mark)]))
    try:
        return data.decode("gbk"), "GBK"
    except UnicodeDecodeError as error:
        hint = ""
        try:
            data.decode("utf-8")
            hint = ("; its bytes read as UTF-8: save it as UTF-8 with a byte-order mark "
                    "(\"UTF-8 with BOM\"), or as GBK")
        except UnicodeDecodeError:
            pass
        raise InputError(path, "does not decode as GBK (code page 936): byte %d (0x%02X)%s"
                               % (error.start, data[error.start], hint))


def check_lang(path):
    """The language file's text; it is shipped as it is, in whichever encoding it came."""
    data = _read(path)
    text, encoding = decode_lang(path, data)
    if "install" not in parse_profile(text):
        raise InputError(path, "has no [Install] section")
    if encoding == "GBK" and any(b >= 0x80 for b in data):
        try:
            data.decode("utf-8")
            warn(path, "is read as GBK, but its bytes are also valid UTF-8: if it was saved as UTF-8, "
                       "save it again with a byte-order mark, or its texts show as other characters")
        except UnicodeDecodeError:
            pass
    return text


# The texts of the language file that the windows fit into a label's box (FittedLabels): the
# label, the section and key, and whether the display name takes the place of its %s.
FITTED_TEXTS = (("SetupTitle", "install", "lblGuid", False), ("UninstallTitle", "unistall", "lblGuid", False),
                ("UninstallTip", "unistall", "lblTip", True), ("UninstallFinished", "unistall", "lblStep3", False))


def format_one(pattern, argument):
    """The installer's formatting of a text with one argument: the first %s takes it, %% is %."""
    out, used, i = [], False, 0
    while i < len(pattern):
        if pattern[i] == "%" and i + 1 < len(pattern) and pattern[i + 1] in "%s":
            if pattern[i + 1] == "%":
                out.append("%")
            elif not used:
                out.append(argument)
                used = True
            else:
                out.append("%s")
            i += 2
            continue
        out.append(pattern[i])
        i += 1
    return "".join(out)


def built_in_texts(root):
    """{section: {key: text}} of the texts built into the setup ([Install]) and the uninstaller
    ([Unistall]), as their sources give them, in their order: the window texts and messages,
    the kinds of log lines, then the engine's failure sentences."""
    def body(path, namespace):
        with open(os.path.join(root, path), encoding="utf-8") as f:
            text = f.read()
        part = text[text.index("namespace %s {" % namespace):]
        return part[:part.index("} // namespace")]

    def texts(path, namespace):
        found = re.findall(r'inline constexpr const wchar_t\* (\w+) =\s*L"((?:[^"\\]|\\.)*)";',
                           body(path, namespace))
        return {key: re.sub(r"\\(.)", r"\1", value) for key, value in found}

    def log_texts(path, namespace):
        found = re.findall(r'inline constexpr (?:LogKey|TextKey) (\w+)\{\s*L"(\w+)",\s*L"((?:[^"\\]|\\.)*)"\};',
                           body(path, namespace))
        return {key: re.sub(r"\\(.)", r"\1", value) for _, key, value in found}

    shared = log_texts("src/app/LogTexts.h", "LogBuiltIn")
    failures = log_texts("src/base/FailureTexts.h", "FailureBuiltIn")
    shared_failures = log_texts("src/base/FailureTexts.h", "SharedFailureBuiltIn")
    return {"install": {**texts("src/config/LangTexts.h", "LangBuiltIn"), **shared,
                        **log_texts("src/app/LogTexts.h", "SetupLogBuiltIn"), **failures, **shared_failures},
            "unistall": {**texts("uninstaller/UninstallTexts.h", "UninstallBuiltIn"), **shared,
                         **log_texts("uninstaller/UninstallLogTexts.h", "UninstallLogBuiltIn"),
                         **shared_failures}}


def failure_keys(root):
    """{section: [key]} of the engine's failure sentences that the setup ([Install]) and the
    uninstaller ([Unistall]) say."""
    texts = built_in_texts(root)
    with open(os.path.join(root, "src/base/FailureTexts.h"), encoding="utf-8") as f:
        keys = re.findall(r'inline constexpr TextKey (\w+)\{', f.read())
    return {section: [k for k in texts[section] if k in keys] for section in texts}


def log_keys(root):
    """{section: [key]} of the kinds of log lines of the setup ([Install]) and the uninstaller
    ([Unistall], with the reasons it gives and its own failures), the engine's failures aside."""
    failures = failure_keys(root)
    return {section: [k for k in texts if k.startswith(("log", "why", "err")) and k not in failures[section]]
            for section, texts in built_in_texts(root).items()}


def message_keys(root):
    """{section: [key]} of the optional keys, as the built-in texts name them in the sources of
    the setup ([Install], the str..., log... and err... keys) and of the uninstaller ([Unistall],
    all)."""
    texts = built_in_texts(root)
    return {"install": [k for k in texts["install"] if k.startswith(("str", "log", "err"))
                        and k not in ("strNotEnoughSpace", "strTerminatExt")],
            "unistall": list(texts["unistall"])}


def lang_file_text(path):
    """A language file's text as the setup decodes it; empty without a file."""
    return decode_lang(path, _read(path))[0] if path else ""


def log_text(lang_text, section, key, root):
    """The text of the log line `key` in a language file's words: the file's text, else the
    built-in one, its "%s" unfilled."""
    return parse_profile(lang_text).get(section, {}).get(key.lower()) or built_in_texts(root)[section][key]


def log_line_pattern(lang_text, section, key, root):
    """A regular expression of the log line `key` in a language file's words, each "%s" matching
    any text of one line."""
    value = log_text(lang_text, section, key, root)
    return ".*?".join(re.escape(part.replace("%%", "%")) for part in value.split("%s"))


def missing_message_keys(lang_text, root):
    """["[Section] key"] of the message keys a language file lacks (they show built-in Chinese)."""
    sections = parse_profile(lang_text)
    missing = []
    for section, keys in message_keys(root).items():
        present = sections.get(section, {})
        missing += ["[%s] %s" % ({"install": "Install", "unistall": "Unistall"}[section], key)
                    for key in keys if not present.get(key.lower())]
    return missing


def fitted_texts(lang_text, display_name):
    """(label, "[Section] key", text as shown) of each fitted text the file holds."""
    sections = parse_profile(lang_text)
    texts = []
    for label, section, key, formatted in FITTED_TEXTS:
        value = sections.get(section, {}).get(key.lower())
        if value:
            texts.append((label, "[%s] %s" % ({"install": "Install", "unistall": "Unistall"}[section], key),
                          format_one(value, display_name) if formatted else value))
    return texts


def png_size(path):
    data = _read(path)
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise InputError(path, "is not a PNG picture")
    return struct.unpack(">II", data[16:24])


def check_picture(path, expected, role):
    size = png_size(path)
    if size != expected:
        raise InputError(path, "the %s picture is %d x %d pixels; the window expects %d x %d"
                               % (role, size[0], size[1], expected[0], expected[1]))


def check_icon(path):
    data = _read(path)
    if len(data) < 6 or data[:4] != b"\x00\x00\x01\x00" or struct.unpack("<H", data[4:6])[0] == 0:
        raise InputError(path, "is not an icon file (.ico)")


def is_web_address(url):
    return bool(re.match(r"^https?://[^\s/]+\S*$", url or ""))


def check_license_url(url):
    if not is_web_address(url):
        raise InputError("--license-url", "\"%s\" is not an http or https address" % url)


def unsafe_item_reason(name):
    """Why an archive item's path may not be placed below the installation folder, or None."""
    if not name:
        return "an empty name"
    if name.startswith(("\\", "/")) or re.match(r"^[A-Za-z]:", name):
        return "an absolute path"
    for part in re.split(r"[\\/]", name):
        if part in ("", ".", ".."):
            return "a \"%s\" step" % part if part else "an empty step"
        if any(c in part for c in '<>:"|?*') or any(ord(c) < 0x20 for c in part):
            return "a character Windows does not allow in a name"
        if part[-1] in " .":
            return "a name ending in a dot or blank"
        if part.split(".")[0].lower() in DEVICE_NAMES:
            return "a device name (%s)" % part
    return None


def list_archive(sevenzip, archive):
    """[(path, is_folder, size)] of a 7z archive, through 7zz."""
    result = subprocess.run([sevenzip, "l", "-slt", "-sccUTF-8", "-scsUTF-8", archive],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        raise InputError(archive, "is not a 7z archive that 7-Zip can read")
    text = result.stdout.decode("utf-8", "replace")
    items, current, started = [], {}, False
    for line in text.splitlines():
        if line.startswith("----------"):
            started = True
            continue
        if not started:
            continue
        if not line.strip():
            if "Path" in current:
                items.append(current)
            current = {}
            continue
        if " = " in line:
            key, value = line.split(" = ", 1)
            current[key] = value
    if "Path" in current:
        items.append(current)
    if not text.splitlines() or "Type = 7z" not in text:
        raise InputError(archive, "is not a 7z archive")
    return [(i["Path"].replace("/", "\\"), "D" in i.get("Attributes", "") or i.get("Folder") == "+",
             int(i.get("Size") or 0)) for i in items]


def check_payload(archive, items, config, config_path):
    problems = []
    for path, _folder, _size in items:
        reason = unsafe_item_reason(path)
        if reason:
            problems.append(InputError(archive, "item \"%s\" has %s" % (path, reason)))
    total = sum(size for _p, folder, size in items if not folder)
    if total >= PAYLOAD_LIMIT:
        problems.append(InputError(archive, "unpacks to %d bytes; the progress arithmetic needs less than %d "
                                            "(2 GiB)" % (total, PAYLOAD_LIMIT)))
    files = {p.lower() for p, folder, _s in items if not folder}
    folders = {p.lower() for p, folder, _s in items if folder} | {
        "\\".join(p.lower().split("\\")[:i]) for p in files for i in range(1, p.count("\\") + 1)}
    if "lang" not in folders:
        problems.append(InputError(archive, "has no folder \"Lang\" at its root; the installer writes "
                                            "Lang\\install.ini there"))
    for key in ("DisplayIcon", "MainExe", "StartProgram", "ProcessPlugin"):
        if key.lower() not in config:
            continue  # a key the file does not name is the installer's default, used only if present
        name = config[key.lower()]
        if name and name.replace("/", "\\").lower() not in files:
            problems.append(InputError(config_path, "%s names \"%s\", which the payload does not hold"
                                                    % (key, name)))
    return problems


def version_numbers(text):
    """"7.0" → (7, 0, 0, 0); each part's leading digits, up to four parts, each at most 65535."""
    numbers = []
    for part in (text or "").split(".")[:4]:
        digits = re.match(r"\d*", part.strip()).group()
        if not digits:
            break
        numbers.append(min(int(digits), 65535))
    return tuple(numbers + [0] * (4 - len(numbers)))


def rc_string(text):
    return '"' + text.replace('"', '""') + '"'


# Windows language identifiers of the tags a version resource can name; a tag not listed here is
# named by its language alone where that is listed ("en-IE" as English), else as neutral (0).
LANGUAGE_IDS = {
    "en-us": 0x0409, "en-gb": 0x0809, "zh-cn": 0x0804, "zh-tw": 0x0404, "zh-hk": 0x0C04, "ja-jp": 0x0411,
    "ko-kr": 0x0412, "de-de": 0x0407, "fr-fr": 0x040C, "es-es": 0x0C0A, "it-it": 0x0410, "pt-br": 0x0416,
    "pt-pt": 0x0816, "ru-ru": 0x0419, "nl-nl": 0x0413, "pl-pl": 0x0415, "tr-tr": 0x041F, "sv-se": 0x041D,
}
LANGUAGE_PRIMARY = {"en": 0x0409, "zh": 0x0804, "ja": 0x0411, "ko": 0x0412, "de": 0x0407, "fr": 0x040C,
                    "es": 0x0C0A, "it": 0x0410, "pt": 0x0416, "ru": 0x0419, "nl": 0x0413, "pl": 0x0415,
                    "tr": 0x041F, "sv": 0x041D}
LANG_TAG = re.compile(r"^[A-Za-z]{2,3}(-[A-Za-z0-9]{2,8})*$")


def language_id(tag):
    tag = tag.lower()
    return LANGUAGE_IDS.get(tag, LANGUAGE_PRIMARY.get(tag.split("-")[0], 0))


def version_rc(config, output_name, icon, role="Setup", langs=()):
    """A resource script with the version resource made from the configuration and the icon;
    `role` ("Setup" or "Uninstaller") ends the file description and names the program. `langs`
    are the language tags of the setup's language sets, the first the main one; without them the
    resource is US English as it always was."""
    ids = [language_id(tag) for tag in langs] or [0x0409]
    version_text = config_value(config, "DisplayVersion")
    numbers = ",".join(str(n) for n in version_numbers(version_text))
    name = config_value(config, "DisplayName")
    strings = [
        ("CompanyName", config_value(config, "Publisher")),
        ("FileDescription", (name + " " + role).strip()),
        ("FileVersion", version_text or "0.0.0.0"),
        ("InternalName", role.lower()),
        ("OriginalFilename", output_name),
        ("ProductName", name),
        ("ProductVersion", version_text or "0.0.0.0"),
    ]
    lines = ["#pragma code_page(65001)", "#include <windows.h>", ""]
    if icon:
        lines += ["1 ICON " + rc_string(icon.replace("\\", "/")), ""]
    lines += [
        "1 VERSIONINFO",
        "FILEVERSION " + numbers,
        "PRODUCTVERSION " + numbers,
        "FILEFLAGSMASK 0x3fL",
        "FILEFLAGS 0x0L",
        "FILEOS VOS_NT_WINDOWS32",
        "FILETYPE VFT_APP",
        "FILESUBTYPE VFT2_UNKNOWN",
        "BEGIN",
        "    BLOCK \"StringFileInfo\"",
        "    BEGIN",
    ]
    for language in dict.fromkeys(ids):
        lines += ["        BLOCK \"%04X04B0\"" % language, "        BEGIN"]
        lines += ["            VALUE %s, %s" % (rc_string(k), rc_string(v)) for k, v in strings]
        lines += ["        END"]
    lines += [
        "    END",
        "    BLOCK \"VarFileInfo\"",
        "    BEGIN",
        "        VALUE \"Translation\", " + ", ".join("0x%x, 1200" % language for language in dict.fromkeys(ids)),
        "    END",
        "END",
        "",
    ]
    return "\n".join(lines)


def _read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError as error:
        raise InputError(path, "cannot be read (%s)" % (error.strerror or error))


def main_version_rc(argv):
    """setup_inputs.py version-rc CONFIG OUTPUT.rc OUTPUT_NAME [ICON [ROLE]] [--langs TAG,...]: for the
    build."""
    langs = []
    if "--langs" in argv:
        at = argv.index("--langs")
        langs = argv[at + 1].split(",")
        argv = argv[:at] + argv[at + 2:]
    config_path, output, output_name = argv[:3]
    icon = argv[3] if len(argv) > 3 else ""
    role = argv[4] if len(argv) > 4 else "Setup"
    text = version_rc(read_config(config_path), output_name, os.path.abspath(icon) if icon else "", role, langs)
    with open(output, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


if __name__ == "__main__":
    import sys
    if len(sys.argv) >= 5 and sys.argv[1] == "version-rc":
        try:
            main_version_rc(sys.argv[2:])
        except InputError as error:
            sys.exit("setup_inputs: %s" % error)
    else:
        sys.exit("usage: setup_inputs.py version-rc CONFIG OUTPUT.rc OUTPUT_NAME [ICON [ROLE]]")
