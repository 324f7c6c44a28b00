#!/usr/bin/env python3
"""Copies an archive with one byte of its packed data inverted: a damaged payload."""
import sys

data = bytearray(open(sys.argv[1], "rb").read())
data[len(data) // 3] ^= 0xFF
open(sys.argv[2], "wb").write(bytes(data))
