#!/usr/bin/env python3
"""Draws the installer's pictures as 8-bit RGBA PNG files (colour type 6).

Run it to redraw every picture in this folder: python3 draw_pictures.py
"""
import os
import struct
import zlib

BLUE = (0, 145, 211)
GREY = (75, 75, 75)
HERE = os.path.dirname(os.path.abspath(__file__))


def write_png(name, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(png)


def banner(width, height, colour):
    """A soft banner: the colour fading to white towards the right, opaque."""
    def pixel(x, y):
        t = x / max(1, width - 1)
        r, g, b = (int(c + (255 - c) * t * 0.6) for c in colour)
        return (r, g, b, 255)
    return pixel


def main():
    write_png("imgWelcome.png", 340, 90, banner(340, 90, BLUE))
    write_png("imgInstallOK.png", 350, 90, banner(350, 90, GREY))


if __name__ == "__main__":
    main()
