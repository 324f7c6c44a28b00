#!/usr/bin/env python3
"""What the window drivers share: one X server and one Wine prefix per run (Session), screenshots
(Screen), pixel tests, input through xdotool, the accessibility client, and the loop that runs a
driver's scenarios one after another, each from a clean state.

Every wait is bounded, and each waits for what it is about (a window, a pixel, a record, a file),
not for a time. Input is ordered: once a later action shows its effect, an earlier one has been
handled.
"""
import os
import shutil
import signal
import subprocess
import time
import traceback

# The setup's window, which most drivers start with (pages at 30, 40).
TITLE = "Sonexa Tonvia 7.0 - Install program"
PAGE = (30, 40)
BAR_ROW = PAGE[1] + 306 + 5
BAR_LEFT = PAGE[0] + 5
SLOW_EXTENSION_RELEASE = "slow-extension-release"  # in drive C:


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

    def main_window(self, timeout=30, title=TITLE, what="the main window"):
        found = self.wait_for(lambda: [w for w in self.windows(title) if w[3:] == (618, 399)], timeout)
        check(found, what + " did not appear")
        return found[0]

    def message_box(self, timeout=45, title=TITLE):
        """A message box carries the application title; it is not the main window."""
        found = self.wait_for(lambda: [w for w in self.windows(title) if w[3:] != (618, 399)], timeout)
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
        return self.exit_code(process, timeout) is not None

    def exit_code(self, process, timeout=30):
        """The process's exit code once it has ended, or None when it still runs after `timeout`."""
        try:
            return process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def client_output(self, name):
        """A file for the accessibility client's answer, one per prefix: the setup's and the
        uninstaller's drivers of one kind run at the same time and would remove each other's."""
        return os.path.join(self.build, "tests", "ui", "%s-%s.txt" % (name, os.path.basename(self.prefix)))

    def accessible(self, size=(618, 399)):
        """The visible children of the setup window of that size, as an accessibility client sees
        them: dicts of id, role, states (a set), name, value and action."""
        out = self.client_output("accessible")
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
        out = self.client_output("focus-events")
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


def run_scenarios(session, scenarios, args, leftover_programs):
    """Runs each scenario (those of args.only, when given) from a reset session; one scenario's
    failure does not hide the others: it is reported with a screenshot, and whatever it left
    running ends before the next. Returns the number of failures."""
    failures = 0
    for scenario in scenarios:
        if args.only and scenario.__name__ not in args.only:
            continue
        started = time.time()
        try:
            session.reset()
            scenario(session)
            print("PASS %s (%.1f s)" % (scenario.__name__, time.time() - started), flush=True)
        except Exception as error:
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
            for process in session.processes:
                if process.poll() is None:
                    process.send_signal(signal.SIGKILL)
            session.processes = [p for p in session.processes if p.poll() is None]
            session.end_programs(*leftover_programs)
    session.reset()
    return failures
