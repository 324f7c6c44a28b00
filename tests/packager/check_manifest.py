#!/usr/bin/env python3
"""The package manager manifest that tools/make-setup wrote for the second sample product: the
identity from AppID, the silent switches, every exit code of src/app/ExitCodes.h beside 0 mapped
to a response, and the SHA-256 of the setup program as it was finally written (after signing).

usage: check_manifest.py MANIFEST-DIR SETUP.exe EXITCODES.h
"""
import hashlib
import os
import re
import sys

folder, setup, header = sys.argv[1:4]
failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)


files = sorted(os.listdir(folder))
expect(files == ["HarrowWorks.LumenNotes.installer.yaml", "HarrowWorks.LumenNotes.locale.en-US.yaml",
                 "HarrowWorks.LumenNotes.yaml"], "files: %s" % files)
installer = open(os.path.join(folder, "HarrowWorks.LumenNotes.installer.yaml"), encoding="utf-8").read()
sha = hashlib.sha256(open(setup, "rb").read()).hexdigest().upper()
for line in ("PackageIdentifier: 'HarrowWorks.LumenNotes'", "PackageVersion: '2.4.1'", "InstallerType: exe",
             "  Silent: /VERYSILENT", "  SilentWithProgress: /VERYSILENT", "  InstallLocation: '/DIR=\"<INSTALLPATH>\"'",
             "  Log: '/LOG=\"<LOGPATH>\"'", "ProductCode: 'HarrowWorks.LumenNotes'", "    InstallerSha256: " + sha,
             "  - Architecture: x86", "ManifestType: installer"):
    expect(line + "\n" in installer, "missing line %r" % line)
codes = [int(c) for c in re.findall(r"^\s*\w+\s*=\s*(\d+)\s*,", open(header, encoding="utf-8").read(), re.M)]
listed = [int(c) for c in re.findall(r"InstallerReturnCode: (\d+)", installer)]
expect(listed == [c for c in codes if c != 0], "return codes %s for %s" % (listed, codes))
expect("    ReturnResponse: diskFull\n" in installer.split("InstallerReturnCode: 3\n")[1][:40], "3 is diskFull")
expect(open(setup, "rb").read().endswith(b"signed by the stand-in\n"), "the signing command did not run")

for failure in failures:
    print("FAIL " + failure)
sys.exit(1 if failures else 0)
