#!/usr/bin/env python3
"""Writes a UTF-16LE configuration file with lines replaced, and optionally one line added at its
end: config_variant.py IN OUT OLD NEW [OLD NEW ...] [ADDED-LINE]."""
import sys

text = open(sys.argv[1], "rb").read().decode("utf-16")
pairs = sys.argv[3:]
for old, new in zip(pairs[0::2], pairs[1::2]):
    if old not in text:
        sys.exit("line not found: " + old)
    text = text.replace(old, new)
if len(pairs) % 2:
    text = text.rstrip("\r\n") + "\r\n" + pairs[-1] + "\r\n"
open(sys.argv[2], "wb").write(b"\xff\xfe" + text.encode("utf-16-le"))
