#!/usr/bin/env python3
"""A signing command for the packager's test: it only proves it ran on a finished program, by
adding a mark after the program's last byte (a real vendor names signtool or osslsigncode here).
The loader ignores bytes after the image, as it does a signature."""
import sys

MARK = b"signed by the stand-in\n"

path = sys.argv[1]
with open(path, "rb") as f:
    head = f.read(2)
if head != b"MZ":
    sys.exit("not a program: " + path)
with open(path, "ab") as f:
    f.write(MARK)
