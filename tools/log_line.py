#!/usr/bin/env python3
"""Prints the variable part of the first line of a setup's log of one kind, read in the words of
the language file the setup was built with ("" for a setup without one: its built-in texts).

    log_line.py ROOT LANG_FILE KEY LOG [SECTION]"""
import re
import sys

import setup_inputs


def main():
    root, lang, key, log = sys.argv[1:5]
    section = sys.argv[5] if len(sys.argv) > 5 else "install"
    pattern = setup_inputs.log_line_pattern(setup_inputs.lang_file_text(lang), section, key, root)
    with open(log, encoding="utf-8") as f:
        found = re.search(r"^\S+ \S+  " + pattern.replace(".*?", "(.*)", 1) + r"\r?$", f.read(), re.M)
    if not found:
        return 1
    print(found.group(1) if found.groups() else "")
    return 0


if __name__ == "__main__":
    sys.exit(main())
