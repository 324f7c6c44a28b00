#!/usr/bin/env python3
"""A signing command for the packager's test: it only proves it ran on the finished setup
program, by writing a note beside it (a real vendor names signtool or osslsigncode here)."""
import sys

path = sys.argv[1]
with open(path, "rb") as f:
    head = f.read(2)
if head != b"MZ":
    sys.exit("not a program: " + path)
with open(path + ".signed", "w") as f:
    f.write("signed\n")
