#!/usr/bin/env python3
"""Writes a UTF-16LE configuration file with one line replaced: config_variant.py IN OUT OLD NEW."""
import sys

text = open(sys.argv[1], "rb").read().decode("utf-16")
if sys.argv[3] not in text:
    sys.exit("line not found: " + sys.argv[3])
open(sys.argv[2], "wb").write(b"\xff\xfe" + text.replace(sys.argv[3], sys.argv[4]).encode("utf-16-le"))
