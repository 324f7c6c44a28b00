#!/usr/bin/env python3
"""Shows the installer's and the uninstaller's windows on a screen of 120, 144, 168 and 192 pixels
per inch (LogPixels in the prefix), and windows made at one DPI then told of another as Windows
tells them (WM_DPICHANGED: Wine cannot change a monitor's DPI while a window is open, so
DpiChange.exe sends it), and checks them against the layout of 96 scaled by the DPI: the
window's size and rounded corners, pictures and buttons at their scaled places, and the title,
the install button's caption and the licence label drawn whole at the scaled font sizes (pixels
against a rendering of the same text). The pictures are the double-size artwork (resources/
pictures/2x): at 192 its pixels as they are, at 144 resampled down as the program resamples; the
same places of the base artwork resampled up differ, so the comparison tells the two apart.

usage: dpi_driver.py --prefix DIR --build BUILD --tools TOOLS --shots DIR
"""
import argparse
import os
import sys
import types

import ui_driver
from locale_driver import rendered_ink, same_text, screen_ink
from ui_driver import check, is_blue, is_white

ART = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "resources",
                   "pictures")
sys.path.insert(0, ART)
from draw_pictures import read_png_rgba  # noqa: E402

DPIS = [120, 144, 168, 192]
# Windows made at the first DPI and then told of the second (WM_DPICHANGED), checked as windows
# made at the second.
CHANGES = [(144, 192), (96, 144)]


def scaled(dpi, *values):
    """Lengths of the 96-DPI layout at `dpi`, rounded as the program rounds them."""
    result = tuple((v * dpi + 48) // 96 for v in values)
    return result if len(result) > 1 else result[0]


def resampled(picture, width, height):
    """The program's resampling (bilinear, colour weighted by alpha, rounded half up) of RGBA
    rows to width x height."""
    source_width, source_height, rows = picture

    def position(target, target_size, source_size):
        at = min(max((target + 0.5) * source_size / target_size - 0.5, 0.0), float(source_size - 1))
        return int(at), at - int(at)

    out = []
    for y in range(height):
        y0, fy = position(y, height, source_height)
        y1 = min(y0 + 1, source_height - 1)
        line = []
        for x in range(width):
            x0, fx = position(x, width, source_width)
            x1 = min(x0 + 1, source_width - 1)
            alpha, colour = 0.0, [0.0, 0.0, 0.0]
            for sx, sy, weight in ((x0, y0, (1 - fx) * (1 - fy)), (x1, y0, fx * (1 - fy)),
                                   (x0, y1, (1 - fx) * fy), (x1, y1, fx * fy)):
                pixel = rows[sy][sx * 4:sx * 4 + 4]
                a = pixel[3] * weight
                alpha += a
                for c in range(3):
                    colour[c] += pixel[c] * a
            line.append(tuple(int(c / alpha + 0.5) if alpha > 0 else 0 for c in colour) + (int(alpha + 0.5),))
        out.append(line)
    return out


def check_artwork(screen, window, dpi, name, place, box=None, distinct=True):
    """The picture `name` at `place` (its top-left in the window) where it is opaque: as the
    double-size picture gives it at `dpi`, and not as the base picture resampled would be.
    `box` (left, top, right, bottom in the 96-DPI picture) limits the comparison to a part of it;
    `distinct` off for a part where the two differ too little to be told apart."""
    large = read_png_rgba(os.path.join(ART, "2x", name))
    base = read_png_rgba(os.path.join(ART, name))
    width, height = scaled(dpi, base[0], base[1])
    if dpi == 192:
        expected = [[tuple(row[x * 4:x * 4 + 4]) for x in range(large[0])] for row in large[2]]
    else:
        expected = resampled(large, width, height)
    fallback = resampled(base, width, height)
    worst, told_apart, compared = 0, 0, 0
    left, top, right, bottom = scaled(dpi, *box) if box else (0, 0, width, height)
    for y in range(top, min(bottom, height)):
        for x in range(left, min(right, width)):
            if expected[y][x][3] != 255:
                continue
            shown = screen.at(window[1] + place[0] + x, window[2] + place[1] + y)
            worst = max(worst, max(abs(a - b) for a, b in zip(shown, expected[y][x][:3])))
            told_apart += max(abs(a - b) for a, b in zip(shown, fallback[y][x][:3])) > 8
            compared += 1
    check(compared > 50 and worst <= 1, "%d: %s differs from the double-size artwork by up to %d (%d pixels)"
          % (dpi, name, worst, compared))
    check(told_apart > 0 or not distinct, "%d: %s cannot be told from the resampled base picture" % (dpi, name))
    print("%d: %s as the double-size artwork (%d pixels; %d differ from the base resampled)"
          % (dpi, name, compared, told_apart))


def set_dpi(session, dpi):
    for key in (r"HKCU\Control Panel\Desktop", r"HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts"):
        session.wine_wait(["reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f"])
    session.restart_wine()  # the DPI is read when the prefix starts


def window_at(session, name, dpi, made_at):
    """The window of that name at `dpi`; one made at another DPI is first told of the change, with
    a suggested place 30 pixels left of and 20 above its own, which it must take."""
    size = scaled(made_at, 618, 399)
    found = session.wait_for(lambda: [w for w in session.windows(name) if w[3:] == size], 30)
    check(found, "%d: no window of %dx%d: %s" % (made_at, size[0], size[1], session.windows(name)))
    if made_at == dpi:
        return found[0]
    new = scaled(dpi, 618, 399)
    left, top = found[0][1] - 30, found[0][2] - 20
    session.wine_wait([os.path.join(session.build, "tests/ui/DpiChange.exe"), str(size[0]), str(size[1]), str(dpi),
                       str(left), str(top), str(left + new[0]), str(top + new[1])])
    found = session.wait_for(lambda: [w for w in session.windows(name) if w[1:] == (left, top) + new], 10)
    check(found, "%d -> %d: the window did not take the suggested place with its new size: %s"
          % (made_at, dpi, session.windows(name)))
    return found[0]


def check_setup(session, dpi, made_at=None):
    process = session.setup()
    window = window_at(session, ui_driver.TITLE, dpi, made_at or dpi)
    session.move_pointer(5, 5)
    check(session.wait_pixel(window, *scaled(dpi, *ui_driver.INSTALL_FACE), is_blue), "%d: install button" % dpi)
    screen = session.shot()
    screen.save(os.path.join(session.args.shots, "welcome-%d.png" % dpi), window[1:])
    for what, place, test in (("welcome picture", ui_driver.PAGE_PICTURE, is_blue),
                              ("title bar", ui_driver.BACKGROUND_SPOT, is_blue),
                              ("licence box", ui_driver.CHECK_PROBE, is_blue)):
        check(test(session.pixel(window, *scaled(dpi, *place), screen)), "%d: %s not at its place" % (dpi, what))
    check(screen.at(window[1], window[2]) == (0, 0, 0), "%d: corner not rounded off" % dpi)
    page = scaled(dpi, 30, 40)
    check_artwork(screen, window, dpi, "check_normal.png", (page[0] + scaled(dpi, 1), page[1] + scaled(dpi, 310)))
    check_artwork(screen, window, dpi, "imgWelcome.png", scaled(dpi, 139, 116), (0, 0, 90, 90))
    # The texts, whole, at the scaled fonts: the title and the install caption white on blue, the
    # licence label grey on white.
    title, _ = rendered_ink(session, "Tahoma", -scaled(dpi, 20), "Install guide", "title-%d.pgm" % dpi)
    button, _ = rendered_ink(session, "Tahoma", -scaled(dpi, 22), "Install", "button-%d.pgm" % dpi)
    license, _ = rendered_ink(session, "宋体", -scaled(dpi, 12), "Read & Accept the install agreement",
                              "license-%d.pgm" % dpi, dark=True)
    print("%d: %s" % (dpi, same_text(screen_ink(screen, window, scaled(dpi, 200, 1, 218, 32)), title, "title")))
    print("%d: %s" % (dpi, same_text(screen_ink(screen, window, scaled(dpi, 250, 273, 118, 40)), button,
                                     "install button")))
    left, top = scaled(dpi, 30 + 33, 40 + 318)
    box = (left, top - scaled(dpi, 4), license.left + license.width + 2, scaled(dpi, 24))
    print("%d: %s" % (dpi, same_text(screen_ink(screen, window, box, dark=True), license, "licence label")))
    session.click(window, *scaled(dpi, *ui_driver.CLOSE_BUTTON))
    check(session.ended(process, 20), "%d: the setup did not end on close" % dpi)


def check_uninstaller(session, dpi, made_at=None):
    session.wine_wait([os.path.join(session.build, "resources/setup.exe"), "/VERYSILENT"], timeout=120)
    folder = "C:\\Program Files\\Sonexa\\Tonvia"
    process = session.wine_start(folder + "\\Uninstaller.exe")
    window = window_at(session, ".*", dpi, made_at or dpi)
    session.move_pointer(5, 5)
    ok_face = scaled(dpi, 30 + 167 + 17, 40 + 290 + 7)
    check(session.wait_pixel(window, *ok_face, is_blue), "%d: the uninstaller's OK button not at its place" % dpi)
    screen = session.shot()
    screen.save(os.path.join(session.args.shots, "uninstall-%d.png" % dpi), window[1:])
    # The background's hairline frame on the left, sharp at twice the size (at 144 both ways of
    # making it come within a few levels of each other).
    check_artwork(screen, window, dpi, "bk.png", (0, 0), (0, 100, 4, 300), distinct=dpi == 192)
    session.click(window, *scaled(dpi, 30 + 167 + 47, 40 + 290 + 17))
    check(session.wait_pixel(window, *scaled(dpi, 30 + 198 + 31, 40 + 264 + 12), is_blue, 60),
          "%d: the uninstaller's finish button not at its place" % dpi)
    session.click(window, *scaled(dpi, 30 + 198 + 81, 40 + 264 + 30))
    check(session.ended(process, 30) and process.returncode == 0, "%d: the uninstaller did not end with 0" % dpi)


def main():
    parser = argparse.ArgumentParser()
    for name in ("--prefix", "--build", "--tools", "--shots"):
        parser.add_argument(name, required=True)
    args = parser.parse_args()
    os.makedirs(args.shots, exist_ok=True)
    session = ui_driver.Session(types.SimpleNamespace(kind="win32", prefix=args.prefix, build=args.build,
                                                      tools=args.tools, shots=args.shots, readme_shots=None,
                                                      screen="1600x1200x24"))
    failures = 0
    try:
        session.start()
        runs = [(dpi, dpi) for dpi in DPIS] + CHANGES
        for made_at, dpi in runs:
            for part in (check_setup, check_uninstaller):
                try:
                    session.reset()
                    set_dpi(session, made_at)
                    part(session, dpi, made_at)
                    print("PASS %s at %d DPI%s" % (part.__name__, dpi, made_at != dpi and " (made at %d)" % made_at or ""),
                          flush=True)
                except ui_driver.Failure as failure:
                    failures += 1
                    print("FAIL %s at %d DPI (made at %d): %s" % (part.__name__, dpi, made_at, failure), flush=True)
                    try:
                        session.shot().save(os.path.join(args.shots, "failed-%s-%d.png" % (part.__name__, dpi)))
                    except Exception:
                        pass
                finally:
                    session.end_programs("setup.exe", "Uninstaller.exe", "Tonvia.exe", "Startup.exe")
    finally:
        session.stop()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
