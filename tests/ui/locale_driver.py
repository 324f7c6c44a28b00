#!/usr/bin/env python3
"""Shows the installer's window with a language file of Chinese, English and mixed texts on an
English Windows (code page 1252) and on a Chinese one (936), and checks that both show the
texts of the file: the window caption as text; the title, the install button's caption and the
licence label (in the Chinese face) by pixels against a rendering of the expected text in its
face (which also shows that no descender is cut); and that the two locales draw them alike.
The setups of one language set and of two, with their message boxes, are language_driver.py's.

usage: locale_driver.py --prefix-root DIR --build BUILD --tools TOOLS --shots DIR [--readme-shots DIR]
"""
import argparse
import os
import sys
import types

import ui_driver
from ui_driver import check

LOCALES = [("en", "en_US.UTF-8", 1252), ("zh", "zh_CN.UTF-8", 936)]
# The texts of tests/fixtures/LangChinese.ini as the window shows them.
CAPTION = "Sonexa Tonvia 7.0 羽毛笔安装向导"
TITLE_TEXT = "羽毛笔 Setup guide"
BUTTON_TEXT = "立即安装"
LICENSE_TEXT = "我已阅读 & 同意 License"  # "&&" in the file shows as one "&"
# Window-relative boxes (x, y, width, height): the title bar above and around the title label
# (209, 5, 200 x 24), so that a cut descender shows as missing rows; the install button's face
# around its caption, inside its blue outline.
TITLE_BOX = (200, 1, 218, 32)
BUTTON_BOX = (30 + 198 + 22, 40 + 221 + 12, 118, 40)
LICENSE_AT = (30 + 33, 40 + 318)  # the licence label's top-left; the link follows 5 pixels after it
GREY_TEXT = 75  # the labels' grey, RGB (75, 75, 75)


class Ink:
    """The bright pixels of a picture box (white text on a darker ground)."""

    def __init__(self, width, height, value_at, threshold=128):
        self.points = {(x, y) for y in range(height) for x in range(width) if value_at(x, y) >= threshold}
        check(self.points, "no text drawn")
        xs = [p[0] for p in self.points]
        ys = [p[1] for p in self.points]
        self.left, self.top = min(xs), min(ys)
        self.width, self.height = max(xs) - self.left + 1, max(ys) - self.top + 1

    def shape(self):
        return {(x - self.left, y - self.top) for x, y in self.points}

    def differs_from(self, other):
        """The share of pixels that are ink in one shape but not in the other."""
        a, b = self.shape(), other.shape()
        return len(a ^ b) / max(len(a), len(b))


def screen_ink(screen, window, box, dark=False):
    """White text on a darker ground, or with `dark` the grey labels' text on a light one, each
    as the share of the text's colour (0 to 255)."""
    x0, y0, width, height = box

    def value(x, y):
        pixel = screen.at(window[1] + x0 + x, window[2] + y0 + y)
        return dark_share(max(pixel)) if dark else min(pixel)
    return Ink(width, height, value)


def dark_share(value):
    """How much of the grey labels' colour a channel value on white is, 0 to 255."""
    return max(0, (255 - value) * 255 // (255 - GREY_TEXT))


def rendered_ink(session, face, height, text, name, dark=False, colours=None):
    """The text drawn unclipped by GDI in the same prefix (white on black, with `dark` in the
    labels' grey on white, or with `colours` (text, ground as RRGGBB) in those, the ink then being
    how far the least channel falls from the ground's); also gives the prefix's code page."""
    out = os.path.join(session.args.shots, name)
    units = text.encode("utf-16-le")
    code = "-".join("%x" % int.from_bytes(units[i:i + 2], "little") for i in range(0, len(units), 2))
    program = os.path.join(session.build, "tests", "ui", "TextRender.exe")
    given = list(colours) if colours else ["%02x%02x%02x" % ((GREY_TEXT,) * 3), "ffffff"] if dark else []
    session.wine_wait([program, face, str(height), code, out] + given)
    data = open(out, "rb").read()
    lines = data.split(b"\n", 4)
    check(lines[0] == b"P5" and lines[3] == b"255", "not a rendering: %s" % out)
    acp = int(lines[1].split()[2])
    width, _height = map(int, lines[2].split())
    pixels = lines[4]
    if colours:
        value = lambda x, y: 255 - pixels[y * width + x]
    elif dark:
        value = lambda x, y: dark_share(pixels[y * width + x])
    else:
        value = lambda x, y: pixels[y * width + x]
    return Ink(width, len(pixels) // width, value), acp


def same_text(shown, expected, what):
    """Text pixels shown in a window against those of the text drawn alone; gives how far off."""
    check(abs(shown.width - expected.width) <= 2 and shown.height == expected.height,
          "%s: %dx%d pixels of text shown, %dx%d expected" % (what, shown.width, shown.height, expected.width,
                                                                expected.height))
    difference = shown.differs_from(expected)
    check(difference <= 0.15, "%s: %.0f%% of the text's pixels differ from the expected text" %
          (what, 100 * difference))
    return "%s as expected (%.0f%% of its pixels off)" % (what, 100 * difference)


def show_on(tag, locale, acp, args):
    session = ui_driver.Session(types.SimpleNamespace(
        kind="win32", prefix=os.path.join(args.prefix_root, "ui-win32-" + tag), build=args.build,
        tools=args.tools, shots=args.shots, readme_shots=None))
    session.env.update(LANG=locale, LC_ALL=locale)
    try:
        session.start()
        process = session.setup("setup_chinese")
        found = session.wait_for(lambda: [w for w in session.windows(".*") if w[3:] == (618, 399)], 30)
        check(found, "%s: the main window did not appear" % tag)
        window = found[0]
        check(session.wait_pixel(window, *ui_driver.INSTALL_FACE, ui_driver.is_blue), "install button not shown")
        screen = session.shot()  # the pointer rests at the screen's centre, off the buttons
        screen.save(os.path.join(args.shots, "chinese-texts-%s.png" % tag), window[1:])
        if args.readme_shots and tag == "en":
            screen.save(os.path.join(args.readme_shots, "chinese-texts-english-locale.png"), window[1:])

        title, title_acp = rendered_ink(session, "Tahoma", -20, TITLE_TEXT, "title-%s.pgm" % tag)
        button, _ = rendered_ink(session, "Tahoma", -22, BUTTON_TEXT, "button-%s.pgm" % tag)
        license, _ = rendered_ink(session, "宋体", -12, LICENSE_TEXT, "license-%s.pgm" % tag, dark=True)
        check(title_acp == acp, "%s: the prefix runs code page %d, not %d" % (tag, title_acp, acp))
        shown_title = screen_ink(screen, window, TITLE_BOX)
        shown_button = screen_ink(screen, window, BUTTON_BOX)
        license_box = (LICENSE_AT[0], LICENSE_AT[1] - 4, license.left + license.width + 2, 24)
        shown_license = screen_ink(screen, window, license_box, dark=True)
        caption = session.xdotool("getwindowname", window[0]).strip()
        failures = []
        for result in (lambda: same_text(shown_title, title, "title"),
                       lambda: same_text(shown_button, button, "install button"),
                       lambda: same_text(shown_license, license, "licence label"),
                       lambda: check(caption == CAPTION, "window caption %r" % caption)):
            try:
                print("%s: %s" % (tag, result() or "caption as expected"), flush=True)
            except ui_driver.Failure as failure:
                failures.append(str(failure))
        check(not failures, "%s: %s" % (tag, "; ".join(failures)))
        session.click(window, *ui_driver.CLOSE_BUTTON)
        check(session.ended(process, 20), "%s: the program did not end on close" % tag)
        return shown_title.shape(), shown_button.shape(), shown_license.shape()
    finally:
        session.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--prefix-root", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--tools", required=True)
    parser.add_argument("--shots", required=True)
    parser.add_argument("--readme-shots")
    args = parser.parse_args()
    os.makedirs(args.shots, exist_ok=True)
    shown = {}
    try:
        for tag, locale, acp in LOCALES:
            shown[tag] = show_on(tag, locale, acp, args)
            print("PASS %s: caption, title, install button and licence label show the file's texts" % tag,
                  flush=True)
        check(shown["en"] == shown["zh"], "the two locales draw the title, the button or the label differently")
        print("PASS both locales draw the title, the button and the label alike", flush=True)
    except ui_driver.Failure as failure:
        print("FAIL %s" % failure, flush=True)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
