#!/usr/bin/env python3
"""Draws every picture of the installer as an 8-bit RGBA PNG (colour type 6).

Run it to redraw the pictures in this folder: python3 draw_pictures.py
(python3 draw_pictures.py --icon redraws only the default icon of the setup program, setup.ico).
Every picture but the icon is drawn twice: as it is used at 96 pixels per inch, and at twice the
size into the folder 2x, for screens of 192 (and, resampled down, 144) pixels per inch. The
shapes are described in the pixels of the first size, so the second is the same drawing with
twice the detail, not an enlargement; the first size's files come out byte for byte as before.
Shapes are drawn here with anti-aliased edges; the few words inside the two page pictures are
set by ImageMagick (`convert`, with the DejaVu fonts) and laid over them.
"""
import math
import os
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

BLUE = (0, 145, 211)
BLUE_LIGHT = (64, 178, 230)
BLUE_DARK = (0, 116, 170)
GREY = (75, 75, 75)
GREY_LIGHT = (226, 230, 234)
GREY_MID = (170, 176, 182)
WHITE = (255, 255, 255)


class Canvas:
    """RGBA pixels as floats 0..1, composited with the "over" operator. Shapes, boxes and text
    places are given in the pixels of the 96-DPI picture; `scale` pixels stand for each of them
    (the scale and the folder of the pictures being drawn)."""

    scale = 1
    folder = HERE

    def __init__(self, width, height, colour=(0, 0, 0), alpha=0.0):
        self.k = Canvas.scale
        width, height = width * self.k, height * self.k
        self.width, self.height = width, height
        r, g, b = (c / 255 for c in colour)
        self.px = [[r, g, b, alpha] for _ in range(width * height)]

    def blend(self, x, y, colour, coverage):
        if coverage <= 0 or not (0 <= x < self.width and 0 <= y < self.height):
            return
        p = self.px[y * self.width + x]
        a = min(1.0, coverage) * (colour[3] if len(colour) > 3 else 1.0)
        r, g, b = (c / 255 for c in colour[:3])
        out_a = a + p[3] * (1 - a)
        if out_a <= 0:
            return
        for i, c in enumerate((r, g, b)):
            p[i] = (c * a + p[i] * p[3] * (1 - a)) / out_a
        p[3] = out_a

    def shape(self, distance, colour, box=None):
        """Fills where the signed distance is negative, with one pixel of soft edge."""
        k = self.k
        x0, y0, x1, y1 = (v * k for v in box) if box else (0, 0, self.width, self.height)
        for y in range(max(0, int(y0) - 1), min(self.height, int(y1) + 2)):
            for x in range(max(0, int(x0) - 1), min(self.width, int(x1) + 2)):
                # Distances of the 96-DPI drawing, measured in this picture's pixels.
                d = distance((x + 0.5) / k, (y + 0.5) / k) * k
                if d < 0.5:
                    c = colour(x / k, y / k) if callable(colour) else colour
                    self.blend(x, y, c, 0.5 - d)

    def save(self, name):
        rows = bytearray()
        for y in range(self.height):
            rows.append(0)
            for x in range(self.width):
                p = self.px[y * self.width + x]
                rows.extend(int(round(max(0.0, min(1.0, v)) * 255)) for v in p)
        write_png(os.path.join(Canvas.folder, name), self.width, self.height, bytes(rows))


def write_png(path, width, height, raw_rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw_rows, 9))
    with open(path, "wb") as f:
        f.write(png + chunk(b"IEND", b""))


def read_png_rgba(path):
    """Reads an 8-bit RGBA, non-interlaced PNG (what `convert PNG32:` writes)."""
    data = open(path, "rb").read()
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height = struct.unpack(">II", body[:8])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, stride, out, prev = zlib.decompress(idat), width * 4, [], bytearray(width * 4)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b, c = prev[i], prev[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        out.append(line)
        prev = line
    return width, height, out


def text(canvas, x, y, words, size, colour, font="DejaVu-Sans-Bold"):
    """Lays words set by ImageMagick over the canvas with their top-left at (x, y)."""
    k = canvas.k
    x, y = x * k, y * k
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "text.png")
        fill = "#%02x%02x%02x" % colour
        subprocess.run(["convert", "-background", "none", "-fill", fill, "-font", font, "-pointsize",
                        str(size * k), "label:" + words, "PNG32:" + path], check=True)
        width, height, rows = read_png_rgba(path)
    for ty in range(height):
        for tx in range(width):
            r, g, b, a = rows[ty][tx * 4:tx * 4 + 4]
            canvas.blend(x + tx, y + ty, (r, g, b), a / 255)
    return width, height


def rounded_rect(x0, y0, x1, y1, radius):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - radius, (y1 - y0) / 2 - radius

    def distance(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(qx, 0), max(qy, 0))
        return outside + min(max(qx, qy), 0) - radius
    return distance


def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def segment(ax, ay, bx, by, thickness):
    def distance(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - ax - t * dx, y - ay - t * dy) - thickness / 2
    return distance


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def vertical(top, bottom, y0, y1):
    def colour(_x, y):
        t = max(0.0, min(1.0, (y - y0) / max(1, y1 - y0)))
        return tuple(int(a + (b - a) * t) for a, b in zip(top, bottom))
    return colour


def check_mark(canvas, cx, cy, size, colour, thickness):
    mark = union(segment(cx - size * 0.45, cy, cx - size * 0.12, cy + size * 0.32, thickness),
                 segment(cx - size * 0.12, cy + size * 0.32, cx + size * 0.48, cy - size * 0.33, thickness))
    canvas.shape(mark, colour, (cx - size, cy - size, cx + size, cy + size))


def background():
    c = Canvas(618, 399, WHITE, 1.0)
    c.shape(lambda x, y: y - 34, vertical(BLUE_LIGHT, BLUE, 0, 34), (0, 0, 618, 35))
    c.shape(lambda x, y: 360 - y, vertical((255, 255, 255), (238, 244, 248), 360, 399), (0, 358, 618, 399))
    # A hairline frame, since the window has no border of its own.
    c.shape(lambda x, y: -min(x, y, 617 - x, 398 - y) + 0.0 if min(x, y, 617 - x, 398 - y) < 1 else 1,
            (200, 210, 218))
    c.save("bk.png")


def cloud():
    c = Canvas(460, 240)
    # Centred in the picture, so that it sits under the page's centred pictures and buttons.
    blob = union(circle(115, 150, 70), circle(205, 110, 90), circle(305, 140, 75), circle(370, 175, 45),
                 rounded_rect(55, 150, 405, 220, 35))
    c.shape(blob, (232, 245, 252, 0.9))
    c.save("cloud.png")


def welcome_picture():
    c = Canvas(340, 90)
    c.shape(circle(45, 45, 34), vertical(BLUE_LIGHT, BLUE_DARK, 11, 79))
    c.shape(union(segment(36, 30, 36, 60, 6), segment(36, 30, 60, 45, 6), segment(36, 60, 60, 45, 6)), WHITE)
    text(c, 92, 14, "Sonexa Tonvia", 26, BLUE_DARK)
    text(c, 94, 54, "Music and video, beautifully simple", 11, GREY, "DejaVu-Sans")
    c.save("imgWelcome.png")


def finish_picture():
    c = Canvas(350, 90)
    c.shape(circle(45, 45, 34), vertical((86, 196, 110), (40, 160, 80), 11, 79))
    check_mark(c, 46, 46, 40, WHITE, 7)
    text(c, 92, 18, "Installation complete", 18, GREY)
    text(c, 94, 54, "Sonexa Tonvia is ready to use", 11, GREY, "DejaVu-Sans")
    c.save("imgInstallOK.png")


def progress_bars():
    empty = Canvas(550, 10)
    empty.shape(rounded_rect(0, 0, 550, 10, 5), GREY_LIGHT)
    empty.save("pbBK.png")
    full = Canvas(550, 10)
    full.shape(rounded_rect(0, 0, 550, 10, 5), vertical(BLUE_LIGHT, BLUE, 0, 10))
    full.save("pbTop.png")


def close_button():
    for name, back in (("close_normal.png", None), ("close_over.png", (255, 255, 255, 0.22)),
                       ("close_down.png", (0, 0, 0, 0.18))):
        c = Canvas(40, 34)
        if back:
            c.shape(rounded_rect(0, 0, 40, 34, 4), back)
        cross = union(segment(14, 11, 26, 23, 2.2), segment(26, 11, 14, 23, 2.2))
        c.shape(cross, WHITE)
        c.save(name)


def licence_boxes():
    for state, border in (("normal", GREY_MID), ("over", BLUE), ("down", BLUE_DARK)):
        box = Canvas(28, 28)
        box.shape(rounded_rect(7, 7, 21, 21, 3), border)
        box.shape(rounded_rect(8.2, 8.2, 19.8, 19.8, 2), WHITE)
        box.save("uncheck_%s.png" % state)
        ticked = Canvas(28, 28)
        fill = BLUE if state != "down" else BLUE_DARK
        ticked.shape(rounded_rect(7, 7, 21, 21, 3), fill if state != "over" else BLUE_LIGHT)
        check_mark(ticked, 14, 14, 11, WHITE, 2.2)
        ticked.save("check_%s.png" % state)


def big_button(name, height, top, bottom, shadow=True):
    c = Canvas(162, height)
    if shadow:
        c.shape(rounded_rect(12, 12, 150, 60, 24), (0, 60, 100, 0.18))
    c.shape(rounded_rect(10, 6, 152, 56, 25), vertical(top, bottom, 6, 56))
    c.save(name)


def install_buttons():
    big_button("btn_normal.png", 79, BLUE_LIGHT, BLUE)
    big_button("btn_over.png", 80, (96, 196, 240), BLUE_LIGHT)
    big_button("btn_down.png", 80, BLUE, BLUE_DARK, shadow=False)
    big_button("btn_disabled.png", 80, (200, 205, 210), (180, 186, 192), shadow=False)


def dialog():
    c = Canvas(415, 168, WHITE, 1.0)
    c.shape(lambda x, y: y - 34, vertical(BLUE_LIGHT, BLUE, 0, 34), (0, 0, 415, 35))
    c.shape(lambda x, y: -min(x, y, 414 - x, 167 - y) if min(x, y, 414 - x, 167 - y) < 1 else 1,
            (200, 210, 218))
    c.shape(circle(90, 80, 30), vertical(BLUE_LIGHT, BLUE_DARK, 50, 110))
    text(c, 79, 56, "?", 34, WHITE)
    c.save("dialog_bk.png")
    for name, top, bottom in (("ok_normal.png", BLUE_LIGHT, BLUE), ("ok_over.png", (96, 196, 240), BLUE_LIGHT),
                              ("ok_down.png", BLUE, BLUE_DARK)):
        b = Canvas(94, 34)
        b.shape(rounded_rect(0.5, 0.5, 93.5, 33.5, 6), vertical(top, bottom, 0, 34))
        b.save(name)


def icon_image(size):
    """The setup program's default icon at one size: a blue rounded square, a white arrow down
    into a tray."""
    c = Canvas(size, size)
    k = size / 32
    c.shape(rounded_rect(1 * k, 1 * k, 31 * k, 31 * k, 6 * k), vertical(BLUE_LIGHT, BLUE_DARK, 0, size))
    arrow = union(segment(16 * k, 6 * k, 16 * k, 18 * k, 3.2 * k),
                  segment(10 * k, 13 * k, 16 * k, 19 * k, 3.2 * k),
                  segment(22 * k, 13 * k, 16 * k, 19 * k, 3.2 * k))
    tray = union(segment(7 * k, 20 * k, 7 * k, 25 * k, 2.6 * k), segment(7 * k, 25 * k, 25 * k, 25 * k, 2.6 * k),
                 segment(25 * k, 25 * k, 25 * k, 20 * k, 2.6 * k))
    c.shape(union(arrow, tray), WHITE)
    rows = bytearray()
    for y in range(size):
        rows.append(0)
        for x in range(size):
            rows.extend(int(round(max(0.0, min(1.0, v)) * 255)) for v in c.px[y * size + x])
    path = tempfile.mktemp(suffix=".png")
    write_png(path, size, size, bytes(rows))
    data = open(path, "rb").read()
    os.remove(path)
    return data


def setup_icon(name="setup.ico", sizes=(16, 32, 48, 256)):
    """The default icon of a setup program: PNG images in an ICO file (read by Windows Vista
    and later, and by Wine)."""
    images = [icon_image(s) for s in sizes]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for s, data in zip(sizes, images):
        entries += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(os.path.join(Canvas.folder, name), "wb") as f:
        f.write(header + entries + b"".join(images))


def draw_windows():
    background()
    cloud()
    welcome_picture()
    finish_picture()
    progress_bars()
    close_button()
    licence_boxes()
    install_buttons()
    dialog()


def main(folder=HERE):
    Canvas.folder = folder
    setup_icon()
    draw_windows()
    Canvas.scale, Canvas.folder = 2, os.path.join(folder, "2x")
    os.makedirs(Canvas.folder, exist_ok=True)
    draw_windows()
    Canvas.scale, Canvas.folder = 1, folder


if __name__ == "__main__":
    import sys
    if sys.argv[1:] == ["--icon"]:
        setup_icon()  # the icon alone, leaving the other pictures as they are
    else:
        main(*sys.argv[1:2])  # another folder to draw into (a check that nothing changed)
