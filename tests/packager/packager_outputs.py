#!/usr/bin/env python3
"""The packager's outputs as a vendor's build server sees them: two builds of the same inputs are
byte for byte the same (the time stamp from SOURCE_DATE_EPOCH, or a fixed one), a real
Authenticode signature verifies, a failed signing leaves no file at the output path, and the
Wine server of a prefix that was running before is left running. The double-size page pictures
go in with the shipped pictures or with the vendor's own (--welcome-2x), never with a vendor's
picture given alone.
usage: packager_outputs.py SOURCE-ROOT BUILD-DIR"""
import glob
import os
import shutil
import struct
import subprocess
import sys
import tempfile

SOURCE, BUILD = sys.argv[1], sys.argv[2]
MAKE_SETUP = os.path.join(SOURCE, "tools", "make-setup")
SECOND = os.path.join(SOURCE, "sample", "second")
failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)


def make_setup(output, *extra, env=None):
    command = [MAKE_SETUP, "--build", BUILD, "--product", os.path.join(BUILD, "sample", "second", "product"),
               "--config", os.path.join(SECOND, "Config.ini"), "--lang", os.path.join(SECOND, "Lang.ini"),
               "--output", output] + list(extra)
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)


def pe_time_stamp(path):
    with open(path, "rb") as f:
        data = f.read(4096)
    header = struct.unpack("<I", data[60:64])[0]
    return struct.unpack("<I", data[header + 8:header + 12])[0]


def carries(path, resource):
    """Whether the program's resource directory names a resource so (the program's code also
    holds the name, so its bytes alone would not tell)."""
    listing = subprocess.run(["i686-w64-mingw32-objdump", "-p", path], stdout=subprocess.PIPE, check=True).stdout
    return ("]: %s, Value:" % resource).encode() in listing


def server_runs(prefix):
    st = os.stat(prefix)
    name = "server-%x-%x" % (st.st_dev, st.st_ino)
    return any(glob.glob(os.path.join(base, name, "socket")) for base in ("/tmp/.wine-%d" % os.getuid(), "/tmp/wine-*"))


def main():
    work = tempfile.mkdtemp(prefix="packager-outputs-")
    try:
        env = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
        prefix = env.get("SETUP_WINE_PREFIX")
        running_before = bool(prefix) and server_runs(prefix)

        first, second = os.path.join(work, "a", "setup.exe"), os.path.join(work, "b", "setup.exe")
        for path in (first, second):
            result = make_setup(path, env=env)
            expect(result.returncode == 0, "make-setup failed: " + result.stdout.decode("utf-8", "replace"))
        expect(open(first, "rb").read() == open(second, "rb").read(), "two builds of the same inputs differ")
        expect(carries(first, "IMGWELCOME_2X") and carries(first, "IMGINSTALLOK_2X"),
               "the shipped pictures came without their double-size pictures")
        pictures = os.path.join(SOURCE, "resources", "pictures")
        welcome, welcome_2x = os.path.join(pictures, "imgWelcome.png"), os.path.join(pictures, "2x", "imgWelcome.png")
        alone = os.path.join(work, "own", "setup.exe")
        make_setup(alone, "--welcome", welcome, env=env)
        expect(not carries(alone, "IMGWELCOME_2X") and carries(alone, "IMGINSTALLOK_2X"),
               "a vendor's welcome picture given alone got the shipped double-size one")
        both = os.path.join(work, "both", "setup.exe")
        make_setup(both, "--welcome", welcome, "--welcome-2x", welcome_2x, env=env)
        expect(carries(both, "IMGWELCOME_2X"), "the vendor's double-size welcome picture is missing")
        expect(pe_time_stamp(first) == 0, "without SOURCE_DATE_EPOCH the time stamp is %d, not 0"
               % pe_time_stamp(first))
        dated = os.path.join(work, "c", "setup.exe")
        make_setup(dated, env=dict(env, SOURCE_DATE_EPOCH="1700000000"))
        expect(pe_time_stamp(dated) == 1700000000, "SOURCE_DATE_EPOCH is not the time stamp")

        # A real signature with a certificate of our own.
        key, cert = os.path.join(work, "key.pem"), os.path.join(work, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "2", "-subj", "/CN=Harrow Works Test"], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        signed = os.path.join(work, "signed", "setup.exe")
        command = ("osslsigncode sign -certs %s -key %s -n 'Lumen Notes' -in {file} -out {file}.signing "
                   "&& mv {file}.signing {file}" % (cert, key))
        result = make_setup(signed, "--sign", command, env=env)
        expect(result.returncode == 0, "signed build failed: " + result.stdout.decode("utf-8", "replace"))
        verify = subprocess.run(["osslsigncode", "verify", "-CAfile", cert, "-in", signed],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        expect(verify.returncode == 0, "the signature does not verify: " + verify.stdout.decode("utf-8", "replace"))

        # A signing command that fails: exit 1, nothing at the output path, no partial file beside it.
        failed_dir = os.path.join(work, "failed")
        result = make_setup(os.path.join(failed_dir, "setup.exe"), "--sign", "false", env=env)
        expect(result.returncode == 1, "a failed signing ended with %d" % result.returncode)
        expect(os.listdir(failed_dir) == [], "a failed signing left %s" % os.listdir(failed_dir))

        if running_before:
            expect(server_runs(prefix), "make-setup stopped the Wine server of a prefix it had not started")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAIL " + failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
