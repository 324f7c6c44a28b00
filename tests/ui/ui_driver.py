#!/usr/bin/env python3
"""Drives the installer's real window under Xvfb as a user would, and checks what it shows
(pixel probes at known places of screenshots) and what the installation did (files in the
prefix, the sample product's record file).

One Xvfb server and one Wine prefix (with its display driver) per run; every wait is bounded,
and each waits for what it is about (a window, a pixel, a record, a file), not for a time. Input
is ordered: once a later action shows its effect, an earlier one has been handled.
usage: ui_driver.py --kind win64|win32 --prefix DIR --build BUILD --tools TOOLS --shots DIR
                    [--only NAME ...] [--readme-shots DIR]
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import time
import traceback

TITLE = "Sonexa Tonvia 7.0 - Install program"
DIALOG = "frmMessage"

# Window-relative places, from the window's layout (pages at 30, 40).
PAGE = (30, 40)
INSTALL_BUTTON = (PAGE[0] + 198 + 81, PAGE[1] + 221 + 30)
INSTALL_FACE = (PAGE[0] + 198 + 30, PAGE[1] + 221 + 12)  # a plain part of the button's face
CHECK_BOX = (PAGE[0] + 1 + 14, PAGE[1] + 310 + 14)
CHECK_PROBE = (PAGE[0] + 1 + 9, PAGE[1] + 310 + 18)  # inside the box, off the tick
CLOSE_BUTTON = (552 + 20, 1 + 17)
FINISH_BUTTON = (PAGE[0] + 198 + 81, PAGE[1] + 264 + 30)
FINISH_FACE = (PAGE[0] + 198 + 30, PAGE[1] + 264 + 12)  # the same part of the finish button
PAGE_PICTURE = (181, 161)  # the welcome picture's blue disc, or the finish picture's green one
BAR_ROW = PAGE[1] + 306 + 5
BAR_LEFT = PAGE[0] + 5
LINK_ROW = PAGE[1] + 318 + 6
FOLDER_ROW = PAGE[1] + 287 + 6  # the folder choice's line, with FolderChoice set
BACKGROUND_SPOT = (100, 18)  # the title bar, left of the title
DIALOG_OK = (167 + 47, 118 + 17)
DIALOG_CANCEL = (287 + 47, 118 + 17)
DIALOG_BACKGROUND = (40, 140)  # below the question picture, left of the buttons
SLOW_EXTENSION_RELEASE = "slow-extension-release"  # in drive C:
VENDOR_KEY = r"HKCU\SoftWare\Brightmoor\7.0"
UNINSTALL_KEY = r"HKLM\SoftWare\Microsoft\Windows\CurrentVersion\Uninstall\Sonexa Tonvia"
# A dot of each focus mark's top edge (the marks are dotted where client x + y is even), white on
# the blue face or title bar it lies on.
INSTALL_MARK = (PAGE[0] + 198 + 25, PAGE[1] + 221 + 10)
FINISH_MARK = (PAGE[0] + 198 + 26, PAGE[1] + 264 + 10)
CLOSE_MARK = (552 + 5, 1 + 4)
DIALOG_OK_MARK = (167 + 4, 118 + 3)
DIALOG_CANCEL_MARK = (287 + 4, 118 + 3)


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def is_blue(p):
    return p[2] > 170 and p[0] < 130 and p[2] > p[1]


def is_green(p):
    return p[1] > 130 and p[1] > p[0] + 40 and p[1] > p[2] + 20


def is_grey(p):
    return max(p) - min(p) < 30 and 120 < p[0] < 235


def is_white(p):
    return min(p) > 240


class Screen:
    """One screenshot of the whole X screen, as RGB rows."""

    def __init__(self, env):
        data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=env, check=True,
                              stdout=subprocess.PIPE, timeout=20).stdout
        parts, pos = [], 0
        while len(parts) < 4:  # P6, width, height, maxval, separated by blanks
            while data[pos:pos + 1].isspace():
                pos += 1
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            parts.append(data[pos:end])
            pos = end
        self.width, self.height = int(parts[1]), int(parts[2])
        check(parts[3] == b"255", "screenshot not 8 bits per channel")
        self.pixels = data[pos + 1:]
        self.ppm = data

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def save(self, path, box=None):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        command = ["convert", "ppm:-"]
        if box:
            x, y, w, h = box
            command += ["-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage"]
        subprocess.run(command + [path], input=self.ppm, check=True, timeout=20)


class Session:
    def __init__(self, args):
        self.args = args
        self.kind = args.kind
        self.prefix = os.path.abspath(args.prefix)
        self.build = os.path.abspath(args.build)
        self.xvfb = None
        self.env = dict(os.environ)
        self.env.update(WINEPREFIX=self.prefix, WINEARCH=self.kind, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="winemenubuilder.exe=d",
                        SLOW_EXTENSION_RELEASE="C:\\" + SLOW_EXTENSION_RELEASE)
        self.processes = []

    # ---- the X server and the prefix

    def start(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", getattr(self.args, "screen", "1024x768x24"),
                                      "-nolisten", "tcp"], pass_fds=(write_end,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.time() + 20
        while not number.endswith(b"\n") and time.time() < deadline:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        check(number.strip(), "Xvfb did not start")
        self.env["DISPLAY"] = ":" + number.decode().strip()
        subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL, timeout=30)
        subprocess.run([os.path.join(self.args.tools, "wine-prefix.sh"), "up", self.prefix, self.kind, "display"],
                       env=self.env, check=True, timeout=300, stdin=subprocess.DEVNULL)

    def restart_wine(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL, timeout=30)
        subprocess.run([os.path.join(self.args.tools, "wine-prefix.sh"), "up", self.prefix, self.kind, "display"],
                       env=self.env, check=True, timeout=300, stdin=subprocess.DEVNULL)

    def stop(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
        subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL, timeout=30)
        if self.xvfb:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(10)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()

    # ---- places in the prefix

    def drive_c(self, *parts):
        return os.path.join(self.prefix, "drive_c", *parts)

    def install_dir(self):
        program_files = "Program Files (x86)" if self.kind == "win64" else "Program Files"
        return self.drive_c(program_files, "Sonexa", "Tonvia")

    def record_path(self):
        return self.drive_c("ProgramData", "SampleProductRecord.log")

    def records(self):
        try:
            return open(self.record_path(), encoding="utf-8").read().splitlines()
        except FileNotFoundError:
            return []

    def work_dirs(self):
        found = []
        users = self.drive_c("users")
        temps = [os.path.join(users, u, *t) for u in os.listdir(users) for t in (("Temp",), ("AppData", "Local", "Temp"))]
        for temp in temps:
            if os.path.isdir(temp):
                found += [os.path.join(temp, n) for n in os.listdir(temp)
                          if n.lower().startswith("zv_") and os.path.isdir(os.path.join(temp, n))]
        return found

    def reset(self):
        """Every scenario starts with no installation, no records and no work directory."""
        self.end_programs("Tonvia.exe")
        shutil.rmtree(os.path.dirname(self.install_dir()), ignore_errors=True)
        if os.path.exists(self.record_path()):
            os.remove(self.record_path())
        for folder in self.work_dirs():
            shutil.rmtree(folder, ignore_errors=True)

    # ---- programs

    def wine_start(self, program, *arguments):
        process = subprocess.Popen(["wine", program, *arguments], env=self.env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(process)
        return process

    def wine_wait(self, command, check_exit=True, timeout=60):
        result = subprocess.run(["wine", *command], env=self.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=timeout)
        if check_exit:
            check(result.returncode == 0, "%s ended with %d" % (command, result.returncode))

    def registry_key(self, key):
        """The key as "reg export" writes it (text), or None when it does not exist."""
        out = os.path.join(self.prefix, "drive_c", "export.reg")
        if os.path.exists(out):
            os.remove(out)
        self.wine_wait(["reg", "export", key, "C:\\export.reg", "/y", "/reg:32"], check_exit=False)
        if not os.path.exists(out):
            return None
        text = open(out, "rb").read().decode("utf-16")
        os.remove(out)
        return text

    def end_programs(self, *names):
        """Ends every process of the prefix that runs one of these programs (one taskkill)."""
        command = ["taskkill", "/f"]
        for name in names:
            command += ["/im", name]
        self.wine_wait(command, check_exit=False)

    def setup(self, name="setup", *arguments):
        paths = {"setup": "resources/setup.exe", "setup_license": "tests/ui/setup_license.exe",
                 "setup_huge": "tests/e2e/setup_huge.exe",
                 "setup_folder_choice": "tests/ui/setup_folder_choice.exe", "setup_chinese": "tests/ui/setup_chinese.exe",
                 "setup_two_languages": "tests/ui/setup_two_languages.exe"}
        return self.wine_start(os.path.join(self.build, paths[name]), *arguments)

    # ---- windows and input

    def xdotool(self, *arguments):
        return subprocess.run(["xdotool", *map(str, arguments)], env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=20).stdout.decode()

    def shell_values(self, command, *arguments):
        """What an xdotool command prints with --shell, as a dict of its NAME=value lines."""
        return dict(item.split("=") for item in self.xdotool(command, "--shell", *arguments).split() if "=" in item)

    def windows(self, name):
        """Visible windows with that exact name: (id, x, y, width, height)."""
        found = []
        for line in self.xdotool("search", "--onlyvisible", "--name", "^%s$" % name).split():
            values = self.shell_values("getwindowgeometry", line)
            if "WIDTH" in values:
                found.append((line, int(values["X"]), int(values["Y"]), int(values["WIDTH"]),
                              int(values["HEIGHT"])))
        return found

    def wait_for(self, what, timeout=30, step=0.2):
        deadline = time.time() + timeout
        while time.time() < deadline:
            value = what()
            if value:
                return value
            time.sleep(step)
        return what()

    def main_window(self, timeout=30):
        found = self.wait_for(lambda: [w for w in self.windows(TITLE) if w[3:] == (618, 399)], timeout)
        check(found, "the main window did not appear")
        return found[0]

    def message_box(self, timeout=45):
        """A message box carries the application title; it is not the main window."""
        found = self.wait_for(lambda: [w for w in self.windows(TITLE) if w[3:] != (618, 399)], timeout)
        check(found, "no message box appeared")
        return found[0]

    def taskbar(self, *arguments):
        """What the taskbar button does to the main window (Taskbar.exe): "menu X Y", "restore",
        or "state", which answers "iconic WxH" or "normal WxH"."""
        program = os.path.join(self.build, "tests", "ui", "Taskbar.exe")
        if arguments[0] != "state":
            self.wine_wait([program, arguments[0], TITLE, *map(str, arguments[1:])])
            return None
        out = self.drive_c("window-state.txt")
        self.wine_wait([program, "state", TITLE, "C:\\window-state.txt"])
        state = open(out).read()
        os.remove(out)
        return state

    def dialog_texts(self):
        """The shown message boxes as Windows reads them: caption, then the texts of their controls."""
        out = self.drive_c("dialog-texts.txt")
        self.wine_wait([os.path.join(self.build, "tests", "ui", "WindowTexts.exe"), "C:\\dialog-texts.txt"])
        texts = [line.split("\t") for line in open(out, encoding="utf-8").read().splitlines()]
        os.remove(out)
        return texts

    def other_window(self, known, timeout=45):
        """A newly shown top-level window other than the known ones (the folder dialog)."""
        def look():
            result = []
            for line in self.xdotool("search", "--onlyvisible", "--name", ".").split():
                if line in known:
                    continue
                name = self.xdotool("getwindowname", line).strip()
                values = self.shell_values("getwindowgeometry", line)
                if name and int(values.get("WIDTH", 0)) > 100:
                    result.append((line, name))
            return result
        return self.wait_for(look, timeout)

    def move_pointer(self, x, y):
        """To a place of the screen. xdotool's --sync waits some 15 s for a move when the pointer
        is there already, so the move is left out then."""
        here = self.shell_values("getmouselocation")
        if (int(here.get("X", -1)), int(here.get("Y", -1))) != (x, y):
            self.xdotool("mousemove", "--sync", x, y)

    def click(self, window, x, y):
        where = self.shell_values("getwindowgeometry", window[0])
        left, top = (int(where["X"]), int(where["Y"])) if "X" in where else window[1:3]
        self.move_pointer(left + x, top + y)
        self.xdotool("click", "1")

    def key(self, window, name):
        self.xdotool("windowfocus", "--sync", window[0])
        self.xdotool("key", "--window", window[0], name)

    def drag(self, window, x, y, dx, dy):
        # Screen coordinates: the window moves under the pointer while it is dragged.
        x, y = window[1] + x, window[2] + y
        self.move_pointer(x, y)
        self.xdotool("mousedown", "1")
        # The system's move loop starts inside the window's own mouse-down handling, and nothing
        # outside the program shows when it has begun: the one settling pause of this driver.
        time.sleep(0.2)
        for k in range(1, 6):
            self.xdotool("mousemove", "--sync", x + dx * k // 5, y + dy * k // 5)
        self.xdotool("mouseup", "1")

    def window_at(self, left, top, timeout=10):
        """The main window, once it has come to rest at (left, top)."""
        found = self.wait_for(lambda: [w for w in self.windows(TITLE) if w[3:] == (618, 399)
                                       and w[1:3] == (left, top)], timeout)
        return found[0] if found else self.main_window()

    def shot(self):
        return Screen(self.env)

    def pixel(self, window, x, y, screen=None):
        return (screen or self.shot()).at(window[1] + x, window[2] + y)

    def save_window(self, window, name, screen=None):
        screen = screen or self.shot()
        box = (window[1], window[2], window[3], window[4])
        screen.save(os.path.join(self.args.shots, name), box)
        if self.args.readme_shots and self.kind == "win64":
            screen.save(os.path.join(self.args.readme_shots, name), box)

    def wait_pixel(self, window, x, y, test, timeout=30):
        return self.wait_for(lambda: test(self.pixel(window, x, y)), timeout)

    def ended(self, process, timeout=30):
        try:
            process.wait(timeout)
            return True
        except subprocess.TimeoutExpired:
            return False

    def accessible(self, size=(618, 399)):
        """The visible children of the setup window of that size, as an accessibility client sees
        them: dicts of id, role, states (a set), name, value and action."""
        out = os.path.join(self.build, "tests", "ui", "accessible-%s.txt" % self.kind)
        if os.path.exists(out):
            os.remove(out)
        self.wine_wait([os.path.join(self.build, "tests/ui/AccessibilityClient.exe"), "list", *map(str, size),
                        "Z:" + out.replace("/", "\\")])
        children = []
        for line in open(out, encoding="utf-8").read().splitlines()[1:]:
            number, role, states, name, value, action = line.split("\t")
            child = dict(id=int(number), role=role, states=set(filter(None, states.split(","))), name=name,
                         value=value, action=action)
            if "invisible" not in child["states"]:
                children.append(child)
        return children

    def accessible_press(self, child, size=(618, 399)):
        """The child's default action, as a screen reader does it; True when it was taken."""
        result = subprocess.run(["wine", os.path.join(self.build, "tests/ui/AccessibilityClient.exe"), "press",
                                 *map(str, size), str(child["id"])], env=self.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        return result.returncode == 0

    def accessible_focus_events(self, during, seconds=6, size=(618, 399)):
        """The names that the window's focus events announce while `during` runs, in order."""
        return [rest for kind, rest in self.accessible_events(during, seconds, size) if kind == "focus"]

    def accessible_events(self, during, seconds=6, size=(618, 399)):
        """The window's focus and state-change events while `during` runs, in order: ("focus",
        name) and ("state", "name<TAB>states")."""
        out = os.path.join(self.build, "tests", "ui", "focus-events-%s.txt" % self.kind)
        for name in (out, out + ".ready"):
            if os.path.exists(name):
                os.remove(name)
        watcher = self.wine_start(os.path.join(self.build, "tests/ui/AccessibilityClient.exe"), "watch",
                                  *map(str, size), "Z:" + out.replace("/", "\\"), str(seconds))
        check(self.wait_for(lambda: os.path.exists(out + ".ready"), 30), "the focus watcher did not start")
        during()
        check(self.ended(watcher, seconds + 30) and watcher.returncode == 0, "the focus watcher failed")
        return [tuple(line.split("\t", 1)) for line in open(out, encoding="utf-8").read().splitlines()]

    def bar_width(self, window, screen=None):
        screen = screen or self.shot()
        width = 0
        while width < 550 and is_blue(self.pixel(window, BAR_LEFT + width, BAR_ROW, screen)):
            width += 1
        return width


# ---- scenarios, in the order they run

def welcome_page(s):
    """First showing, rounded corners, licence toggle, link, dragging; close: nothing started."""
    process = s.setup("setup_license")
    window = s.main_window()
    screen_w, screen_h = 1024, 768
    check(abs(window[1] - (screen_w - 618) // 2) <= 1 and abs(window[2] - (screen_h - 399) // 2) <= 1,
          "window not centred on the desktop: %s" % (window,))
    check(s.wait_pixel(window, *INSTALL_FACE, is_blue), "install button not shown")
    screen = s.shot()
    s.save_window(window, "welcome.png", screen)
    check(is_blue(s.pixel(window, *PAGE_PICTURE, screen)), "welcome picture not shown")
    check(is_blue(s.pixel(window, *CHECK_PROBE, screen)), "licence box not ticked at start")
    check(is_blue(s.pixel(window, *BACKGROUND_SPOT, screen)), "title bar not painted")
    # The rounded outline: the very corner shows the desktop, a few pixels in shows the window.
    check(screen.at(window[1], window[2]) == (0, 0, 0), "corner not rounded off")
    check(screen.at(window[1] + 617, window[2] + 398) == (0, 0, 0), "lower corner not rounded off")
    check(not is_blue(s.pixel(window, BAR_LEFT + 100, BAR_ROW, screen)),
          "progress bar shows on the welcome page")

    # Withdraw the licence: the empty box, the disabled install button; then accept it again.
    s.click(window, *CHECK_BOX)
    check(s.wait_pixel(window, *CHECK_PROBE, is_white, 5), "licence box still ticked")
    check(s.wait_pixel(window, *INSTALL_FACE, is_grey, 5), "install button not disabled")
    s.save_window(window, "welcome-licence-withdrawn.png")
    s.click(window, *INSTALL_BUTTON)  # a disabled button does nothing
    s.click(window, *CHECK_BOX)  # handled after that click, so its tick shows that one is done
    check(s.wait_pixel(window, *CHECK_PROBE, is_blue, 5), "licence box not ticked again")
    check(not os.path.exists(s.install_dir()), "a disabled install button started the installation")
    check(is_blue(s.pixel(window, *PAGE_PICTURE)), "the welcome page went away")
    s.xdotool("mousemove", "--window", window[0], 300, 150)  # off the button: its normal face
    check(s.wait_pixel(window, *INSTALL_FACE, is_blue, 5), "install button not enabled again")

    # The link: found by its colour on its row, right of the licence text.
    screen = s.shot()
    link = [x for x in range(PAGE[0] + 60, 600) if is_blue(s.pixel(window, x, LINK_ROW, screen))
            or is_blue(s.pixel(window, x, LINK_ROW - 2, screen)) or is_blue(s.pixel(window, x, LINK_ROW + 2, screen))]
    check(link, "licence link not found")
    s.click(window, link[0] + 8, LINK_ROW)
    check(s.wait_for(lambda: any(r.startswith("link\t") for r in s.records()), 20),
          "the licence link did not open its address")

    # Dragging: by the background the window moves and keeps its size; on a button it stays.
    s.drag(window, *BACKGROUND_SPOT, 60, 40)
    moved = s.window_at(window[1] + 60, window[2] + 40)
    check((moved[1], moved[2]) == (window[1] + 60, window[2] + 40), "drag by the background: %s -> %s" %
          (window[1:3], moved[1:3]))
    check(moved[3:] == (618, 399), "the window changed its size")
    s.drag(moved, *INSTALL_BUTTON, -200, 120)  # released off the button: no click
    # The next drag is handled after this one: ending where it started shows this one moved nothing.
    free_area = (PAGE[0] + 450, PAGE[1] + 230)  # the welcome page's free area
    s.drag(moved, *free_area, -60, -40)
    back = s.window_at(*window[1:3])
    check(back[1:3] == window[1:3], "drag on the install button then by the welcome page's free area: %s -> %s"
          % (window[1:3], back[1:3]))
    check(not os.path.exists(s.install_dir()), "a drag on the install button installed")

    # Close on the welcome page: no dialog, the program ends, work directory gone, nothing started.
    check(s.work_dirs(), "no work directory while the window is open")
    s.click(back, *CLOSE_BUTTON)
    check(s.ended(process, 20), "the program did not end after close on the welcome page")
    check(not s.windows(DIALOG), "exit dialog shown on the welcome page")
    check(not s.work_dirs(), "work directory left behind: %s" % s.work_dirs())
    check(not any(r.startswith("Startup.exe\t") for r in s.records()), "the product was started")
    check(not os.path.exists(s.install_dir()), "installation folder created")


def install_and_finish(s):
    """Install runs to the finish page; Finish closes the window and starts Startup.exe."""
    process = s.setup()
    window = s.main_window()
    check(s.wait_pixel(window, *INSTALL_FACE, is_blue), "install button not shown")
    normal_face = s.pixel(window, *INSTALL_FACE)  # the big buttons' normal picture
    s.click(window, *INSTALL_BUTTON)
    check(s.wait_pixel(window, *PAGE_PICTURE, is_green, 90), "finish page not reached")
    s.xdotool("mousemove", "--sync", "--window", window[0], 300, 150)
    check(s.wait_pixel(window, *FINISH_FACE, lambda p: p == normal_face, 5), "finish button not in its normal face")
    screen = s.shot()
    s.save_window(window, "finish.png", screen)
    check(is_blue(s.pixel(window, FINISH_BUTTON[0] - 50, FINISH_BUTTON[1] - 18, screen)), "finish button not shown")
    check(not is_blue(s.pixel(window, BAR_LEFT + 100, BAR_ROW, screen)), "progress bar on the finish page")
    for name in ("Tonvia.exe", "Startup.exe", "Setup.dat", "Uninstaller.exe"):
        check(os.path.exists(os.path.join(s.install_dir(), name)), name + " not installed")
    check(not any(r.startswith("Startup.exe\t") for r in s.records()), "Startup.exe started before Finish")
    s.click(window, *FINISH_BUTTON)
    check(s.ended(process, 30), "the program did not end after Finish")
    check(s.wait_for(lambda: any(r.startswith("Startup.exe\tstarted") for r in s.records()), 20),
          "Startup.exe not started after Finish: %s" % s.records())
    check(not s.work_dirs(), "work directory left behind")


def place_slow_extension(s):
    """Two shell extensions of an earlier installation, each slow to unregister: the installer
    waits for each in turn, which holds the copying until the test releases them (or for at most
    about nine seconds), long enough for a loaded machine to open the exit dialog and answer it
    while files are being placed."""
    suffix = "64" if s.kind == "win64" else ""
    if os.path.exists(s.drive_c(SLOW_EXTENSION_RELEASE)):
        os.remove(s.drive_c(SLOW_EXTENSION_RELEASE))
    os.makedirs(s.install_dir(), exist_ok=True)
    for name in ("fernodat%s.dll" % suffix, "fernovid%s.dll" % suffix):
        shutil.copy(os.path.join(s.build, "tests/ui/SlowExtension.dll"), os.path.join(s.install_dir(), name))


def release_slow_extension(s):
    """The held extensions end their unregistration at once."""
    open(s.drive_c(SLOW_EXTENSION_RELEASE), "w").close()


def snapshot(folder):
    found = {}
    for root, _dirs, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            found[os.path.relpath(path, folder)] = open(path, "rb").read()
    return found


def wait_for_copying(s, window):
    check(s.wait_for(lambda: any(r.startswith("SlowExtension\t") for r in s.records()), 60),
          "the installation did not reach the earlier installation's shell extension")
    check(s.wait_for(lambda: s.bar_width(window) >= 110, 10), "progress bar not shown while copying")


def open_exit_dialog(s, window):
    s.click(window, *CLOSE_BUTTON)
    found = s.wait_for(lambda: s.windows(DIALOG), 10)
    check(found, "exit dialog did not appear")
    dialog = found[0]
    check(dialog[3:] == (415, 168), "exit dialog size %s" % (dialog[3:],))
    check(abs(dialog[1] - (window[1] + (618 - 415) // 2)) <= 1 and abs(dialog[2] - (window[2] + (399 - 168) // 2)) <= 1,
          "exit dialog not centred on the main window")
    return dialog


def prepare_cancel(s):
    """A slow earlier installation and no vendor key; gives the installation folder's files."""
    place_slow_extension(s)
    before = snapshot(s.install_dir())
    s.wine_wait(["reg", "delete", VENDOR_KEY, "/f", "/reg:32"], check_exit=False)
    check(s.registry_key(VENDOR_KEY) is None, "the vendor key is there before the run")
    return before


def check_rolled_back(s, process, before):
    """After OK in the exit dialog: the program ends, the folder as before, nothing started."""
    release_slow_extension(s)
    check(s.ended(process, 60), "the program did not end after OK")
    after = snapshot(s.install_dir()) if os.path.isdir(s.install_dir()) else {}
    check(after == before, "installation folder not as before: %s" % sorted(set(after) ^ set(before)))
    check(not s.work_dirs(), "work directory left behind")
    check(not any(r.startswith("Startup.exe\t") for r in s.records()), "the product was started")
    # The vendor counts started installations by UserSSI: a cancel leaves it (and its key);
    # ReportIUN, written only by a completed run, is not there.
    vendor = s.registry_key(VENDOR_KEY) or ""
    check('"UserSSI"=dword:00000000' in vendor, "UserSSI not kept after the cancel: %r" % vendor)
    check("ReportIUN" not in vendor, "ReportIUN written by a cancelled run: %r" % vendor)


def close_during_copying_cancel(s):
    """Close while files are placed: the dialog; Cancel continues to the finish page."""
    place_slow_extension(s)
    process = s.setup()
    window = s.main_window()
    check(s.wait_pixel(window, *INSTALL_FACE, is_blue), "install button not shown")
    s.click(window, *INSTALL_BUTTON)
    wait_for_copying(s, window)
    screen = s.shot()
    s.save_window(window, "progress.png", screen)
    check(is_blue(s.pixel(window, *PAGE_PICTURE, screen)), "welcome picture not shown while installing")
    width = s.bar_width(window, screen)
    check(110 <= width < 550, "progress bar at %d px while copying" % width)
    check(not is_blue(s.pixel(window, *INSTALL_FACE, screen)), "install button still shown while installing")
    dialog = open_exit_dialog(s, window)
    check(s.wait_pixel(dialog, DIALOG_CANCEL[0] - 30, DIALOG_CANCEL[1] - 10, is_blue, 5), "Cancel button not shown")
    screen = s.shot()
    s.save_window(dialog, "exit-dialog.png", screen)
    check(is_blue(s.pixel(dialog, DIALOG_OK[0] - 30, DIALOG_OK[1] - 10, screen)), "OK button not shown")
    check(is_blue(s.pixel(dialog, DIALOG_CANCEL[0] - 30, DIALOG_CANCEL[1] - 10, screen)), "Cancel button not shown")
    check(screen.at(dialog[1], dialog[2]) != s.pixel(dialog, 5, 5, screen), "dialog corner not rounded off")
    # Dragged by its background, the dialog moves with the pointer and keeps its size.
    s.drag(dialog, *DIALOG_BACKGROUND, -70, 50)
    moved = s.wait_for(lambda: [d for d in s.windows(DIALOG) if d[1:3] == (dialog[1] - 70, dialog[2] + 50)], 10)
    check(moved, "drag by the dialog's background: %s -> %s" % (dialog[1:3], s.windows(DIALOG)))
    dialog = moved[0]
    check(dialog[3:] == (415, 168), "the dialog changed its size")
    s.click(dialog, *DIALOG_CANCEL)
    check(s.wait_for(lambda: not s.windows(DIALOG), 10), "exit dialog did not close on Cancel")
    release_slow_extension(s)
    check(s.wait_pixel(window, *PAGE_PICTURE, is_green, 90), "finish page not reached after Cancel")
    check(os.path.exists(os.path.join(s.install_dir(), "Tonvia.exe")), "installation incomplete")
    s.click(window, *CLOSE_BUTTON)  # after completion: no dialog, and the product starts
    check(s.ended(process, 30), "the program did not end on close after completion")
    check(s.wait_for(lambda: any(r.startswith("Startup.exe\tstarted") for r in s.records()), 20),
          "Startup.exe not started on close after completion")


def close_during_copying_ok(s):
    """Close while files are placed, answer OK: rollback; the folder as before; the program ends."""
    before = prepare_cancel(s)
    process = s.setup()
    window = s.main_window()
    check(s.wait_pixel(window, *INSTALL_FACE, is_blue), "install button not shown")
    s.click(window, *INSTALL_BUTTON)
    wait_for_copying(s, window)
    dialog = open_exit_dialog(s, window)
    s.click(dialog, *DIALOG_OK)
    check(s.wait_for(lambda: not s.windows(DIALOG), 10), "exit dialog did not close on OK")
    check_rolled_back(s, process, before)


def window_menu_minimise(s):
    """The window menu of the taskbar button minimises the window; a click on the button brings
    it back at its size, on the welcome page."""
    process = s.setup()
    window = s.main_window()
    check(s.wait_pixel(window, *INSTALL_FACE, is_blue), "install button not shown")
    at = (window[1] + 300, window[2] + 150)  # on the decorative picture
    before = s.shot().at(at[0] + 4, at[1] + 4)
    s.taskbar("menu", *at)
    check(s.wait_for(lambda: s.shot().at(at[0] + 4, at[1] + 4) != before, 10), "no window menu shown")
    s.shot().save(os.path.join(s.args.shots, "window-menu.png"), (at[0] - 20, at[1] - 20, 240, 200))
    s.key(window, "n")  # the menu's "Minimize"
    check(s.wait_for(lambda: s.taskbar("state").startswith("iconic"), 10),
          "not minimised: %s" % s.taskbar("state"))
    s.taskbar("restore")
    check(s.wait_for(lambda: s.taskbar("state") == "normal 618x399", 10), "not restored: %s" % s.taskbar("state"))
    window = s.main_window()
    check(s.wait_pixel(window, *INSTALL_FACE, is_blue), "welcome page not shown again")
    s.click(window, *CLOSE_BUTTON)
    check(s.ended(process, 20), "the program did not end on close")


def completion_failure(s):
    """A completion step after the finish page fails (the uninstaller's place cannot be written):
    the error in a message box over the finish page, then the rollback, and the program ends."""
    os.makedirs(s.install_dir())
    uninstaller = os.path.join(s.install_dir(), "Uninstaller.exe")
    with open(uninstaller, "wb") as old:
        old.write(b"an older uninstaller")
    subprocess.run(["chattr", "+i", uninstaller], check=True)
    try:
        before = snapshot(s.install_dir())
        entry_before = s.registry_key(UNINSTALL_KEY)
        process = s.setup()
        window = s.main_window()
        check(s.wait_pixel(window, *INSTALL_FACE, is_blue), "install button not shown")
        s.click(window, *INSTALL_BUTTON)
        box = s.message_box(90)
        screen = s.shot()
        s.save_window(window, "completion-failure.png", screen)
        check(is_green(s.pixel(window, *PAGE_PICTURE, screen)), "the failure was not shown over the finish page")
        texts = s.dialog_texts()
        check(any(t[0] == TITLE and "The installation failed; every change it made was undone." in t for t in texts),
              "not the language file's failure message: %s" % texts)
        s.key(box, "Return")
        check(s.ended(process, 60), "the program did not end after the message")
        check(process.returncode == 4, "exit code %s, expected 4" % process.returncode)
        after = snapshot(s.install_dir()) if os.path.isdir(s.install_dir()) else {}
        check(after == before, "installation folder not as before: %s" % sorted(set(after) ^ set(before)))
        check(s.registry_key(UNINSTALL_KEY) == entry_before, "uninstall entry not as before")
        check(not s.work_dirs(), "work directory left behind")
        check(not any(r.startswith("Startup.exe\t") for r in s.records()), "the product was started")
    finally:
        subprocess.run(["chattr", "-i", uninstaller], check=False)


def running_product(s):
    """The product runs at start: Cancel ends before anything is touched; OK keeps the welcome page."""
    tonvia = os.path.join(s.build, "sample", "payload", "Tonvia.exe")
    s.wine_start(tonvia)
    check(s.wait_for(lambda: any(r.startswith("Tonvia.exe\tstarted") for r in s.records()), 20),
          "the stand-in product did not start")
    process = s.setup()
    box = s.message_box()
    s.key(box, "Escape")
    check(s.ended(process, 30), "the program did not end after Cancel")
    check(not os.path.exists(s.install_dir()), "installation folder touched")
    check(not s.work_dirs(), "work directory left behind")

    process = s.setup()
    box = s.message_box()
    s.save_window(box, "running-product-question.png")
    s.key(box, "Return")
    window = s.main_window()
    check(s.wait_for(lambda: not [w for w in s.windows(TITLE) if w[3:] != (618, 399)], 10),
          "question still shown after OK")
    check(s.wait_pixel(window, *PAGE_PICTURE, is_blue), "welcome page not shown after OK")
    check(is_blue(s.pixel(window, *INSTALL_FACE)), "install button not shown after OK")
    s.click(window, *CLOSE_BUTTON)
    check(s.ended(process, 20), "the program did not end on close")

    # The product's process under a name in capitals counts as running; the question is the
    # language file's, with the configured display name.
    s.end_programs("Tonvia.exe")
    capitals = s.drive_c("capitals")
    os.makedirs(capitals, exist_ok=True)
    shutil.copy(tonvia, os.path.join(capitals, "TONVIA.EXE"))
    os.remove(s.record_path())
    s.wine_start(os.path.join(capitals, "TONVIA.EXE"))
    check(s.wait_for(lambda: any(r.startswith("Tonvia.exe\tstarted") for r in s.records()), 20),
          "the product under a name in capitals did not start")
    process = s.setup()
    box = s.message_box()
    texts = s.dialog_texts()
    check(any(t[0] == TITLE and "Sonexa Tonvia 7.0 is running, confirm to quit, continue install?" in t
              for t in texts), "the language file's prompt not shown: %s" % texts)
    s.key(box, "Escape")
    check(s.ended(process, 30), "the program did not end after Cancel")
    check(not os.path.exists(s.install_dir()), "installation folder touched")
    s.end_programs("TONVIA.EXE")
    shutil.rmtree(capitals, ignore_errors=True)


def not_enough_space(s):
    """Too little space: the message, then the folder dialog; cancelled, nothing happens."""
    process = s.setup("setup_huge")
    window = s.main_window()
    check(s.wait_pixel(window, *INSTALL_FACE, is_blue), "install button not shown")
    for attempt in range(2):  # a second click checks again
        s.click(window, *INSTALL_BUTTON)
        box = s.message_box()
        if attempt == 0:
            s.save_window(box, "not-enough-space.png")
        s.key(box, "Return")
        check(s.wait_for(lambda: not [w for w in s.windows(TITLE) if w[3:] != (618, 399)], 10),
              "message still shown")
        folder_dialog = s.other_window({window[0]})
        check(folder_dialog, "no folder dialog after the message")
        s.key((folder_dialog[0][0],), "Escape")
        check(s.wait_for(lambda: not s.other_window({window[0]}, 0), 10), "folder dialog did not close")
        check(s.wait_pixel(window, *PAGE_PICTURE, is_blue, 5), "welcome page not kept")
        check(not os.path.exists(s.install_dir()), "installation started without space")
    s.click(window, *CLOSE_BUTTON)
    check(s.ended(process, 20), "the program did not end on close")


def keyboard_install(s):
    """Keyboard only: no focus mark until Tab; Tab moves the mark in tab order, Space toggles the
    licence box (the install button follows it, and Enter then does nothing), Enter installs and
    Enter on the finish page finishes."""
    process = s.setup()
    window = s.main_window()
    s.move_pointer(5, 5)  # off the window: every face as a keyboard user sees it
    check(s.wait_pixel(window, *INSTALL_FACE, is_blue), "install button not shown")
    screen = s.shot()
    check(not is_white(s.pixel(window, *INSTALL_MARK, screen)) and not is_white(s.pixel(window, *CLOSE_MARK, screen)),
          "a focus mark shows before any key")
    s.key(window, "Tab")  # from the install button, which has the focus at first, to the close button
    check(s.wait_pixel(window, *CLOSE_MARK, is_white, 5), "no focus mark on the close button after Tab")
    check(not is_white(s.pixel(window, *INSTALL_MARK)), "the install button kept its mark")
    s.key(window, "Tab")  # round the end to the licence box
    s.key(window, "space")
    check(s.wait_pixel(window, *CHECK_PROBE, is_white, 5), "Space did not withdraw the licence")
    check(s.wait_pixel(window, *INSTALL_FACE, is_grey, 5), "install button not disabled")
    s.key(window, "Return")  # on the box: the install button, which is disabled
    s.key(window, "space")  # handled after that Enter, so its tick shows that one is done
    check(s.wait_pixel(window, *CHECK_PROBE, is_blue, 5), "Space did not tick the licence box again")
    check(not os.path.exists(s.install_dir()), "Enter on a disabled install button installed")
    s.key(window, "Tab")  # the licence link
    s.key(window, "Tab")  # the install button
    check(s.wait_pixel(window, *INSTALL_MARK, is_white, 5), "no focus mark on the install button")
    s.key(window, "Return")
    check(s.wait_pixel(window, *PAGE_PICTURE, is_green, 90), "finish page not reached by Enter")
    check(s.wait_pixel(window, *FINISH_MARK, is_white, 5), "the finish button has not the focus")
    s.save_window(window, "keyboard-finish.png")
    s.key(window, "Return")
    check(s.ended(process, 30), "the program did not end after Enter on the finish page")
    check(s.wait_for(lambda: any(r.startswith("Startup.exe\tstarted") for r in s.records()), 20),
          "Startup.exe not started after Enter on the finish page")


def keyboard_cancel(s):
    """Keyboard only: Enter installs, Esc asks as the close button does, Tab and Shift+Tab move
    between the dialog's answers, Enter on OK rolls back."""
    before = prepare_cancel(s)
    process = s.setup()
    window = s.main_window()
    s.move_pointer(5, 5)
    check(s.wait_pixel(window, *INSTALL_FACE, is_blue), "install button not shown")
    s.key(window, "Return")
    wait_for_copying(s, window)
    s.key(window, "Escape")
    found = s.wait_for(lambda: s.windows(DIALOG), 10)
    check(found, "Esc while copying did not ask")
    dialog = found[0]
    s.key(dialog, "Tab")
    check(s.wait_pixel(dialog, *DIALOG_CANCEL_MARK, is_white, 5), "no focus mark on Cancel after Tab")
    s.key(dialog, "shift+Tab")
    check(s.wait_pixel(dialog, *DIALOG_OK_MARK, is_white, 5), "no focus mark on OK after Shift+Tab")
    check(not is_white(s.pixel(dialog, *DIALOG_CANCEL_MARK)), "Cancel kept its mark")
    s.save_window(dialog, "keyboard-exit-dialog.png")
    s.key(dialog, "Return")
    check(s.wait_for(lambda: not s.windows(DIALOG), 10), "exit dialog did not close on Enter")
    check_rolled_back(s, process, before)


def one(children, role, name=None):
    found = [c for c in children if c["role"] == role and (name is None or c["name"] == name)]
    check(len(found) == 1, "not one visible %s %s among %s" % (role, name or "", children))
    return found[0]


def accessibility(s):
    """An accessibility client sees each page's controls with their names, roles and states, and
    installs through the buttons' default actions; what a click cannot do, it cannot either."""
    place_slow_extension(s)
    process = s.setup()
    window = s.main_window()
    check(s.wait_pixel(window, *INSTALL_FACE, is_blue), "install button not shown")
    welcome = s.accessible()
    install = one(welcome, "button", "Install")
    check({"focusable", "focused", "default"} <= install["states"] and install["action"] == "Press",
          "install button: %s" % install)
    box = one(welcome, "checkbox", "Read & Accept the install agreement")
    check("checked" in box["states"] and box["action"] == "Uncheck", "licence box: %s" % box)
    link = one(welcome, "link", "Know More")
    check(link["action"] == "Jump" and link["value"].startswith("http"), "licence link: %s" % link)
    one(welcome, "text", "Install guide")
    check(one(welcome, "button", "Close")["action"] == "Press", "close button without its action")
    check(not [c for c in welcome if c["role"] == "progressbar"], "a progress bar on the welcome page")
    # Focus changes are announced: Tab from the install button to the close button, then round
    # the end to the licence box.
    announced = s.accessible_focus_events(lambda: [s.key(window, "Tab") for _ in range(2)])
    check(announced == ["Close", "Read & Accept the install agreement"], "focus events: %s" % announced)
    # Space on the focused box unticks it, and again ticks it: each change is announced with the
    # box's new state.
    def toggle_twice():
        s.key(window, "space")
        check(s.wait_pixel(window, *CHECK_PROBE, is_white, 5), "Space did not untick the box")
        s.key(window, "space")
        check(s.wait_pixel(window, *CHECK_PROBE, is_blue, 5), "Space did not tick the box again")
    changes = [rest.split("\t") for kind, rest in s.accessible_events(toggle_twice) if kind == "state"]
    check(len(changes) == 2 and all(name == "Read & Accept the install agreement" for name, _ in changes)
          and "checked" not in changes[0][1].split(",") and "checked" in changes[1][1].split(","),
          "state changes of the licence box: %s" % changes)

    # Unticked through the box's action, the install button is unavailable and refuses its action.
    check(s.accessible_press(box), "the licence box refused its action")
    check(s.wait_pixel(window, *CHECK_PROBE, is_white, 5), "the box's action did not untick it")
    withdrawn = s.accessible()
    check("checked" not in one(withdrawn, "checkbox")["states"], "the box still reads as checked")
    check("unavailable" in one(withdrawn, "button", "Install")["states"], "install button not unavailable")
    check(not s.accessible_press(one(withdrawn, "button", "Install")), "a disabled install button took its action")
    check(s.accessible_press(one(withdrawn, "checkbox")), "the unticked box refused its action")
    check(s.wait_pixel(window, *CHECK_PROBE, is_blue, 5), "the box's action did not tick it again")
    check(not os.path.exists(os.path.join(s.install_dir(), "Tonvia.exe")), "installed by a disabled button")

    check(s.accessible_press(one(s.accessible(), "button", "Install")), "the install button refused its action")
    wait_for_copying(s, window)
    progress = s.accessible()
    bar = one(progress, "progressbar")
    check(bar["value"].endswith("%") and int(bar["value"][:-1]) > 0 and "is installing" in bar["name"],
          "progress bar: %s" % bar)
    check(not [c for c in progress if c["name"] == "Install"], "the install button on the progress page")
    release_slow_extension(s)
    check(s.wait_pixel(window, *PAGE_PICTURE, is_green, 90), "finish page not reached")
    finish = one(s.accessible(), "button", "Complete")
    check({"focused", "default"} <= finish["states"], "finish button: %s" % finish)
    check(s.accessible_press(finish), "the finish button refused its action")
    check(s.ended(process, 30), "the program did not end after the finish button's action")
    check(s.wait_for(lambda: any(r.startswith("Startup.exe\tstarted") for r in s.records()), 20),
          "Startup.exe not started after the finish button's action")



def folder_dialog(s):
    """The folder dialog on a second drive (E:, a folder of the prefix mapped as a drive): the
    current folder is preselected; choosing E:\\ gives E:\\Tonvia; a chosen folder that would make
    the installation folder too long is refused and the dialog asks again."""
    drive = os.path.join(s.prefix, "drive_e")
    shutil.rmtree(drive, ignore_errors=True)
    # 240 characters as a Windows path: it fits, but with \Tonvia after it the folder does not.
    deep = "d" * 237
    os.makedirs(os.path.join(drive, deep))
    letter = os.path.join(s.prefix, "dosdevices", "e:")
    if os.path.lexists(letter):
        os.remove(letter)
    os.symlink(drive, letter)
    s.restart_wine()  # a new drive letter is seen by a newly started prefix
    log = s.drive_c("folder-dialog.log")
    try:
        def run(folder):
            if os.path.exists(log):
                os.remove(log)
            process = s.setup("setup_huge", "/DIR=" + folder, "/LOG=C:\\folder-dialog.log")
            window = s.main_window()
            check(s.wait_pixel(window, *INSTALL_FACE, is_blue), "install button not shown")
            return process, window

        def answer_message(window):
            box = s.message_box()
            s.key(box, "Return")
            check(s.wait_for(lambda: not [w for w in s.windows(TITLE) if w[3:] != (618, 399)], 10),
                  "message still shown")

        def dialog(window):
            found = s.wait_for(lambda: [d for d in s.other_window({window[0]}, 0) if d[1] != TITLE], 45)
            check(found, "no folder dialog")
            return (found[0][0],)

        def checked_folders():
            lines = open(log, encoding="utf-8-sig").read().splitlines() if os.path.exists(log) else []
            return [l.split("Not enough free space for ", 1)[1].split(" (")[0] for l in lines
                    if "Not enough free space for " in l]

        # The drive root is refused as the installation folder: the message, then the dialog with
        # E:\ preselected (else OK stays grey); taking it gives E:\Tonvia, which the next click checks.
        process, window = run("E:\\")
        s.click(window, *INSTALL_BUTTON)
        answer_message(window)
        s.key(dialog(window), "Return")
        check(s.wait_for(lambda: not s.other_window({window[0]}, 0), 10), "folder dialog did not close")
        s.click(window, *INSTALL_BUTTON)
        answer_message(window)
        s.key(dialog(window), "Escape")
        check(checked_folders() == ["E:\\Tonvia\\"], "folders checked: %s" % checked_folders())
        s.click(window, *CLOSE_BUTTON)
        check(s.ended(process, 20), "the program did not end on close")

        # A deep folder: preselected and taken, it would make E:\ddd...\Tonvia too long: refused
        # with a message, and the dialog asks again; cancelled, the folder text stays.
        folder = "E:\\" + deep
        process, window = run(folder)
        s.click(window, *INSTALL_BUTTON)
        answer_message(window)
        s.key(dialog(window), "Return")
        answer_message(window)  # the folder is refused
        s.key(dialog(window), "Escape")  # asked again
        check(s.wait_for(lambda: not s.other_window({window[0]}, 0), 10), "folder dialog did not close")
        s.click(window, *INSTALL_BUTTON)
        answer_message(window)
        s.key(dialog(window), "Escape")
        check(checked_folders() == [folder + "\\"] * 2, "folders checked: %s" % checked_folders())
        s.click(window, *CLOSE_BUTTON)
        check(s.ended(process, 20), "the program did not end on close")
    finally:
        os.remove(letter)
        shutil.rmtree(drive, ignore_errors=True)


def folder_choice(s):
    """With FolderChoice set, the welcome page shows the folder and a link under the install
    button; the link opens the folder dialog by mouse and by keyboard, the chosen folder shows at
    once, and the installation goes there."""
    chosen = s.drive_c("Chosen")
    shutil.rmtree(chosen, ignore_errors=True)
    os.makedirs(chosen)
    try:
        # An existing folder from /DIR= is preselected in the dialog, so Enter there takes it.
        process = s.setup("setup_folder_choice", "/DIR=C:\\Chosen")
        window = s.main_window()
        s.move_pointer(5, 5)
        check(s.wait_pixel(window, *INSTALL_FACE, is_blue), "install button not shown")
        one(s.accessible(), "text", "Install to C:\\Chosen")
        one(s.accessible(), "link", "Select install folder")
        screen = s.shot()
        rows = range(FOLDER_ROW - 3, FOLDER_ROW + 4)
        link = [x for x in range(PAGE[0], PAGE[0] + 560) if any(is_blue(s.pixel(window, x, y, screen)) for y in rows)]
        check(link, "no folder link under the install button")
        text = [x for x in range(PAGE[0], link[0]) if any(max(s.pixel(window, x, y, screen)) < 160 for y in rows)]
        check(text, "no folder text left of the link")

        def dialog():
            found = s.wait_for(lambda: [d for d in s.other_window({window[0]}, 0) if d[1] != TITLE], 45)
            check(found, "no folder dialog")
            return (found[0][0],)

        def folder_shown(name):
            return s.wait_for(lambda: [c for c in s.accessible() if c["name"] == "Install to " + name], 10)

        s.click(window, link[0] + 8, FOLDER_ROW)
        s.key(dialog(), "Return")
        check(s.wait_for(lambda: not s.other_window({window[0]}, 0), 10), "folder dialog did not close")
        check(folder_shown("C:\\Chosen\\Tonvia"), "the chosen folder is not shown")

        # The click gave the link the focus; the install button comes before it in the tab order.
        s.key(window, "shift+Tab")
        s.key(window, "Tab")
        s.key(window, "Return")
        s.key(dialog(), "Escape")
        check(s.wait_for(lambda: not s.other_window({window[0]}, 0), 10), "folder dialog did not close")
        check(folder_shown("C:\\Chosen\\Tonvia"), "a cancelled dialog changed the folder")
        s.key(window, "shift+Tab")
        s.key(window, "Return")
        check(s.wait_pixel(window, *PAGE_PICTURE, is_green, 90), "finish page not reached")
        check(os.path.exists(os.path.join(chosen, "Tonvia", "Tonvia.exe")), "not installed into the chosen folder")
        s.click(window, *CLOSE_BUTTON)
        check(s.ended(process, 30), "the program did not end on close")
    finally:
        s.end_programs("Startup.exe", "Tonvia.exe")
        shutil.rmtree(chosen, ignore_errors=True)


def folder_choice_long_folder(s):
    """A folder too long for the line is shortened in its middle, so that the link stays on the
    page; a screen reader gets the folder whole."""
    name = "A folder with a rather long name for the line " * 3
    folder = s.drive_c("Chosen", name.strip())
    shutil.rmtree(s.drive_c("Chosen"), ignore_errors=True)
    os.makedirs(folder)
    try:
        windows_folder = "C:\\Chosen\\" + name.strip()
        process = s.setup("setup_folder_choice", "/DIR=" + windows_folder)
        window = s.main_window()
        s.move_pointer(5, 5)
        check(s.wait_pixel(window, *INSTALL_FACE, is_blue), "install button not shown")
        one(s.accessible(), "text", "Install to " + windows_folder)
        screen = s.shot()
        rows = range(FOLDER_ROW - 3, FOLDER_ROW + 4)
        link = [x for x in range(0, 618) if any(is_blue(s.pixel(window, x, y, screen)) for y in rows)]
        check(link and link[-1] < 618 - 5, "the folder link is not on the page: %s" % link[-1:])
        text = [x for x in range(0, 618) if any(max(s.pixel(window, x, y, screen)) < 160 for y in rows)]
        check(text and text[0] >= PAGE[0], "the folder line starts off the page: %s" % text[:1])
        s.click(window, *CLOSE_BUTTON)
        check(s.ended(process, 20), "the program did not end on close")
    finally:
        shutil.rmtree(s.drive_c("Chosen"), ignore_errors=True)


SCENARIOS = [welcome_page, window_menu_minimise, folder_dialog, running_product, not_enough_space, completion_failure,
             close_during_copying_ok, close_during_copying_cancel, install_and_finish, keyboard_install, keyboard_cancel,
             accessibility, folder_choice, folder_choice_long_folder]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kind", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--tools", required=True)
    parser.add_argument("--shots", required=True)
    parser.add_argument("--readme-shots")
    parser.add_argument("--only", nargs="*")
    args = parser.parse_args()
    session = Session(args)
    failures = 0
    try:
        session.start()
        for scenario in SCENARIOS:
            if args.only and scenario.__name__ not in args.only:
                continue
            started = time.time()
            try:
                session.reset()
                scenario(session)
                print("PASS %s (%.1f s)" % (scenario.__name__, time.time() - started), flush=True)
            except Exception as error:  # one scenario's failure must not hide the others
                failures += 1
                name = scenario.__name__
                print("FAIL %s: %s" % (name, error), flush=True)
                if not isinstance(error, Failure):
                    traceback.print_exc()
                try:
                    session.shot().save(os.path.join(args.shots, "failed-%s.png" % name))
                except Exception:
                    pass
            finally:
                # Whatever a scenario left running ends before the next one.
                for process in session.processes:
                    if process.poll() is None:
                        process.send_signal(signal.SIGKILL)
                session.processes = [p for p in session.processes if p.poll() is None]
                session.end_programs("setup.exe", "setup_license.exe", "setup_huge.exe", "setup_folder_choice.exe")
        session.reset()
    finally:
        session.stop()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
