#!/usr/bin/env python3
"""Drives the uninstaller's real window under Xvfb: the confirm page (Cancel changes nothing),
the progress page, the finish page, the Chinese texts of a [Unistall] section, and Wine's own
"uninstaller --remove", which starts it through the uninstall entry.

usage: uninstall_driver.py --kind win64|win32 --prefix DIR --build BUILD --tools TOOLS --shots DIR
                           [--only NAME ...] [--readme-shots DIR]
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import time

from window_driver import PAGE, Session, check, is_blue, is_white, run_scenarios

TITLE = "Sonexa Tonvia 7.0 - Uninstall program"
TITLE_CHINESE = "Sonexa Tonvia 7.0 - 卸载程序"
OK_BUTTON = (PAGE[0] + 167 + 47, PAGE[1] + 290 + 17)
CANCEL_BUTTON = (PAGE[0] + 299 + 47, PAGE[1] + 290 + 17)
FINISH_BUTTON = (PAGE[0] + 198 + 81, PAGE[1] + 264 + 30)
FINISH_FACE = (FINISH_BUTTON[0] - 50, FINISH_BUTTON[1] - 18)
CLOSE_BUTTON = (552 + 20, 1 + 17)
# A white dot of each focus mark's top edge (see ui_driver.py).
OK_MARK = (PAGE[0] + 167 + 4, PAGE[1] + 290 + 3)
CANCEL_MARK = (PAGE[0] + 299 + 4, PAGE[1] + 290 + 3)
FINISH_MARK = (PAGE[0] + 198 + 26, PAGE[1] + 264 + 10)


def windows_path(s, *parts):
    folder = "C:\\Program Files (x86)" if s.kind == "win64" else "C:\\Program Files"
    return "\\".join([folder, "Sonexa", "Tonvia", *parts])


def install(s):
    s.wine_wait([os.path.join(s.build, "resources/setup.exe"), "/VERYSILENT"], timeout=120)
    check(os.path.exists(os.path.join(s.install_dir(), "Uninstall.dat")), "no install record")


def listing(folder):
    found = []
    for root, dirs, files in os.walk(folder):
        found += [os.path.relpath(os.path.join(root, n), folder) for n in dirs + files]
    return sorted(found)


def uninstaller(s):
    return s.wine_start(windows_path(s, "Uninstaller.exe"))


def window(s, title=TITLE, timeout=30):
    return s.main_window(timeout, title, "the uninstaller's window")


def pointer_off_the_buttons(s, w):
    """Rests the pointer on the page and waits until OK and Cancel show the same face, which they
    do only when neither is under the pointer; gives that screen."""
    s.move_pointer(w[1] + 300, w[2] + 150)
    faces = [(x - 30, y - 10) for x, y in (OK_BUTTON, CANCEL_BUTTON)]
    screens = []

    def settled():
        screens.append(s.shot())
        ok, cancel = (s.pixel(w, x, y, screens[-1]) for x, y in faces)
        return ok == cancel and is_blue(ok)
    check(s.wait_for(settled, 5, 0.05), "a button still shows the pointer's face")
    return screens[-1]


def cancel_changes_nothing(s):
    """Confirm page; Cancel ends with the cancel code and every file, the record included, stays."""
    install(s)
    before = listing(s.install_dir())
    process = uninstaller(s)
    w = window(s)
    screen = pointer_off_the_buttons(s, w)
    s.save_window(w, "uninstall-confirm.png", screen)
    check(s.bar_width(w, screen) == 0, "the progress bar shows on the confirm page")
    s.click(w, *CANCEL_BUTTON)
    check(s.exit_code(process) == 1, "Cancel did not end with exit code 1")
    check(listing(s.install_dir()) == before, "Cancel changed the installation folder")


def close_button_cancels(s):
    """The window's close button on the confirm page is a Cancel."""
    install(s)
    before = listing(s.install_dir())
    process = uninstaller(s)
    w = window(s)
    s.click(w, *CLOSE_BUTTON)
    check(s.exit_code(process) == 1, "closing on the confirm page did not end with exit code 1")
    check(listing(s.install_dir()) == before, "closing changed the installation folder")


def remove_to_finish(s):
    """OK: the progress page while a slow component unregisters, then the finish page; Finish
    ends with exit code 0 and nothing of the installation is left."""
    install(s)
    # A recorded component whose unregistration takes seconds holds the progress page.
    shutil.copy(os.path.join(s.build, "tests/ui/SlowExtension.dll"), os.path.join(s.install_dir(), "Slow.dll"))
    record = os.path.join(s.install_dir(), "Uninstall.dat")
    text = open(record, "rb").read()
    check(text.endswith(b"End\r\n"), "record without its end line")
    # As the setup would record it: the component with its size and SHA-256, and the record's
    # own SHA-256 in the uninstall entry (an administrator's change; the uninstaller trusts
    # nothing else).
    slow = open(os.path.join(s.install_dir(), "Slow.dll"), "rb").read()
    digest = b"%d\t%s" % (len(slow), hashlib.sha256(slow).hexdigest().encode())
    text = text[:-5] + b"Component\tSlow.dll\r\nFile\tSlow.dll\t" + digest + b"\r\nEnd\r\n"
    open(record, "wb").write(text)
    s.wine_wait(["reg", "add", "HKLM\\SoftWare\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Sonexa Tonvia",
                 "/v", "InstallRecordSHA256", "/d", hashlib.sha256(text).hexdigest(), "/f", "/reg:32"])
    process = uninstaller(s)
    w = window(s)
    s.click(w, *OK_BUTTON)
    check(s.wait_for(lambda: s.bar_width(w, s.shot()) > 0, 20), "no progress shown")
    s.xdotool("mousemove", "--window", w[0], 300, 150)
    screen = s.shot()
    s.save_window(w, "uninstall-progress.png", screen)
    # Closing while the removal runs is refused.
    s.click(w, *CLOSE_BUTTON)
    check(process.poll() is None and s.windows(TITLE), "the window closed during the removal")
    check(s.wait_pixel(w, *FINISH_FACE, is_blue, 60), "finish page not reached")
    s.xdotool("mousemove", "--window", w[0], 300, 150)
    time.sleep(0.3)
    s.save_window(w, "uninstall-finish.png")
    s.click(w, *FINISH_BUTTON)
    check(s.exit_code(process) == 0, "Finish did not end with exit code 0")
    check(not os.path.exists(os.path.dirname(s.install_dir())), "the installation is not gone: %s" %
          listing(os.path.dirname(s.install_dir())))


def chinese_texts(s):
    """A Chinese [Unistall] section titles and labels the window."""
    install(s)
    shutil.copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "UninstallChinese.ini"),
                os.path.join(s.install_dir(), "Lang", "install.ini"))
    process = uninstaller(s)
    w = window(s, TITLE_CHINESE)
    s.save_window(w, "uninstall-confirm-chinese.png", pointer_off_the_buttons(s, w))
    s.click(w, *CANCEL_BUTTON)
    check(s.exit_code(process) == 1, "Cancel did not end with exit code 1")


def wine_uninstaller_remove(s):
    """Wine's own client starts the uninstaller through the uninstall entry; afterwards it no
    longer lists the product."""
    install(s)
    listed = subprocess.run(["wine", "uninstaller", "--list"], env=s.env, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, timeout=60).stdout.decode(errors="replace")
    check("Sonexa Tonvia" in listed, "wine uninstaller --list does not list the product: %r" % listed)
    process = s.wine_start("uninstaller", "--remove", "Sonexa Tonvia")
    w = window(s)
    s.click(w, *OK_BUTTON)
    check(s.wait_pixel(w, *FINISH_FACE, is_blue, 60), "finish page not reached")
    s.click(w, *FINISH_BUTTON)
    check(s.exit_code(process, 60) is not None, "wine uninstaller --remove did not end")
    listed = subprocess.run(["wine", "uninstaller", "--list"], env=s.env, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, timeout=60).stdout.decode(errors="replace")
    check("Sonexa Tonvia" not in listed, "still listed after the removal: %r" % listed)
    check(not os.path.exists(s.install_dir()), "the installation folder is still there")


def message_box(s, title):
    return s.message_box(20, title)


def running_product(s):
    """The product runs: the question; Cancel ends with 1 and nothing changed; OK stops the
    product and removes it."""
    install(s)
    before = listing(s.install_dir())
    product = s.wine_start(windows_path(s, "Tonvia.exe"))
    check(s.wait_for(lambda: any(r.startswith("Tonvia.exe\tstarted") for r in s.records()), 20),
          "the product did not start")
    process = uninstaller(s)
    w = window(s)
    s.click(w, *OK_BUTTON)
    box = message_box(s, TITLE)
    s.save_window(box, "uninstall-running-product.png")
    s.key(box, "Escape")
    check(s.exit_code(process) == 1, "declining to stop the product did not end with exit code 1")
    check(listing(s.install_dir()) == before, "declining changed the installation folder")
    check(product.poll() is None, "the product was stopped although the user declined")

    process = uninstaller(s)
    w = window(s)
    s.click(w, *OK_BUTTON)
    s.key(message_box(s, TITLE), "Return")
    check(s.wait_pixel(w, *FINISH_FACE, is_blue, 60), "finish page not reached")
    check(s.exit_code(product, 10) is not None, "the product still runs")
    s.click(w, *FINISH_BUTTON)
    check(s.exit_code(process) == 0, "the removal did not end with exit code 0")
    check(not os.path.exists(s.install_dir()), "the installation folder is still there")


def uninstall_link(s):
    """The uninstall link in the Programs group starts the uninstaller."""
    install(s)
    link = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Sonexa\\Tonvia\\Uninstall Sonexa Tonvia 7.0.lnk"
    s.wine_start("start", "/wait", link)
    w = window(s)
    s.click(w, *OK_BUTTON)
    check(s.wait_pixel(w, *FINISH_FACE, is_blue, 60), "finish page not reached")
    s.click(w, *FINISH_BUTTON)
    check(s.wait_for(lambda: not os.path.exists(os.path.dirname(s.install_dir())), 20),
          "the installation is not gone")
    check(not os.path.exists(s.drive_c("ProgramData", "Microsoft", "Windows", "Start Menu", "Programs", "Sonexa")),
          "the group folder is still there")


def keyboard_remove(s):
    """Keyboard only: Tab and Shift+Tab move the mark between the answers, Enter removes, Enter
    on the finish page ends with 0."""
    install(s)
    process = uninstaller(s)
    w = window(s)
    s.move_pointer(5, 5)
    check(s.wait_pixel(w, *OK_MARK, is_blue), "OK button not shown")
    check(not is_white(s.pixel(w, *OK_MARK)), "a focus mark shows before any key")
    s.key(w, "Tab")
    check(s.wait_pixel(w, *CANCEL_MARK, is_white, 5), "no focus mark on Cancel after Tab")
    s.key(w, "shift+Tab")
    check(s.wait_pixel(w, *OK_MARK, is_white, 5), "no focus mark on OK after Shift+Tab")
    s.key(w, "Return")
    check(s.wait_pixel(w, *FINISH_FACE, is_blue, 60), "finish page not reached")
    check(s.wait_pixel(w, *FINISH_MARK, is_white, 5), "the finish button has not the focus")
    s.key(w, "Return")
    code = s.exit_code(process)
    check(code == 0, "Enter on Finish ended with %s, not exit code 0" % code)
    check(not os.path.exists(os.path.dirname(s.install_dir())), "the installation is not gone")


def escape_cancels(s):
    """An accessibility client sees the confirm page's buttons; Esc on it is the close button: a
    Cancel."""
    install(s)
    before = listing(s.install_dir())
    process = uninstaller(s)
    w = window(s)
    # What a screen reader finds on the page first: the two answers, the default one focused.
    buttons = [c for c in s.accessible() if c["role"] == "button"]
    check(len(buttons) == 3 and all(b["name"] and b["action"] == "Press" for b in buttons),
          "the confirm page's buttons: %s" % buttons)
    check([b["states"] >= {"focused", "default"} for b in buttons].count(True) == 1, "no focused default answer")
    s.key(w, "Escape")
    check(s.exit_code(process) == 1, "Esc on the confirm page did not end with exit code 1")
    check(listing(s.install_dir()) == before, "Esc changed the installation folder")


def interrupted_run_undone(s):
    """A setup ended by Windows during its placement (taskkill /f), then the uninstaller: it
    undoes that run first, and its confirm page says so."""
    install(s)
    log = s.drive_c("interrupted.log")
    # The placement of the sample's few files takes milliseconds: the kill may come after the run
    # has finished. The run was ended in the middle only when its work directory keeps its plan.
    for _ in range(5):
        if os.path.exists(log):
            os.remove(log)
        s.setup("setup", "/VERYSILENT", "/LOG=C:\\interrupted.log")
        check(s.wait_for(lambda: os.path.exists(log) and "Sub.exe\n" in open(log, encoding="utf-8",
                                                                                errors="replace").read(),
                         60, 0.005), "the setup did not reach its placement")
        s.end_programs("setup.exe")
        if any(os.path.exists(os.path.join(folder, "Plan.dat")) for folder in s.work_dirs()):
            break
    else:
        check(False, "the setup finished before it was ended, five times")
    process = uninstaller(s)
    w = window(s)
    note = "An interrupted installation of Sonexa Tonvia 7.0 was undone first."
    texts = [c["name"] for c in s.accessible()]
    check(note in texts, "the confirm page does not say that the interrupted run was undone: %s" % texts)
    s.save_window(w, "uninstall-interrupted-run-undone.png", pointer_off_the_buttons(s, w))
    s.click(w, *CANCEL_BUTTON)
    check(s.exit_code(process) == 1, "Cancel did not end with exit code 1")
    check(not s.work_dirs(), "the interrupted run's work directory is left: %s" % s.work_dirs())


def nothing_to_remove(s):
    """Started where no install record is: it says so and ends with 2."""
    folder = s.drive_c("Elsewhere")
    os.makedirs(folder, exist_ok=True)
    shutil.copy(os.path.join(s.build, "uninstaller", "Uninstaller.exe"), folder)
    process = s.wine_start("C:\\Elsewhere\\Uninstaller.exe")
    box = message_box(s, "Tonvia - 卸载程序")
    s.save_window(box, "uninstall-nothing-to-remove.png")
    s.key(box, "Return")
    check(s.exit_code(process) == 2, "no record did not end with exit code 2")
    check(os.listdir(folder) == ["Uninstaller.exe"], "the folder changed: %s" % os.listdir(folder))
    shutil.rmtree(folder)


SCENARIOS = [cancel_changes_nothing, close_button_cancels, remove_to_finish, chinese_texts, running_product,
             uninstall_link, nothing_to_remove, wine_uninstaller_remove, keyboard_remove, escape_cancels,
             interrupted_run_undone]


def main():
    parser = argparse.ArgumentParser()
    for name in ("--kind", "--prefix", "--build", "--tools", "--shots"):
        parser.add_argument(name, required=True)
    parser.add_argument("--readme-shots")
    parser.add_argument("--only", nargs="*")
    args = parser.parse_args()
    session = Session(args)
    try:
        session.start()
        failures = run_scenarios(session, SCENARIOS, args, ("Uninstaller.exe", "Tonvia.exe"))
    finally:
        session.stop()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
