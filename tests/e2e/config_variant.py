#!/usr/bin/env python3
"""Writes a UTF-16LE configuration file with one line replaced, and optionally one line added at
its end: config_variant.py IN OUT OLD NEW [ADDED-LINE]."""
import sys

text = open(sys.argv[1], "rb").read().decode("utf-16")
if sys.argv[3] not in text:
    sys.exit("line not found: " + sys.argv[3])
text = text.replace(sys.argv[3], sys.argv[4])
if len(sys.argv) > 5:
    text = text.rstrip("\r\n") + "\r\n" + sys.argv[5] + "\r\n"
open(sys.argv[2], "wb").write(b"\xff\xfe" + text.encode("utf-16-le"))
