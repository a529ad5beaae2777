#!/usr/bin/env python3
"""Checks the Windows build in BUILD (default build-win): vantrel.exe imports
only system DLLs, carries the icon group DOT2 with one 200x200 image at 32
bits per pixel (the picture of res/vantrel.ico, which res/make_icon.py
draws) and version 1.0.0.0 with its publisher and product names and its
licence; the release archive holds the program, the README, the licence, the
copyright file and bin/README.txt.

    tests/check_windows_build.py [BUILD]
"""
import pathlib
import re
import struct
import subprocess
import sys
import tempfile
import zipfile

ROOT = pathlib.Path(__file__).resolve().parents[1]
RT_ICON, RT_GROUP_ICON, RT_VERSION = 3, 14, 16
# bcrypt.dll: the system's secure random source, on every Windows since Vista.
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "shell32.dll", "user32.dll", "advapi32.dll", "ole32.dll", "bcrypt.dll"}


class PE:
    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        assert data[pe:pe + 4] == b"PE\0\0", "no PE executable"
        sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
        optional = pe + 24
        assert struct.unpack_from("<H", data, optional)[0] == 0x20B, "not a 64-bit executable"
        self.directories = optional + 112
        self.sections = [struct.unpack_from("<8sIIII", data, optional + optional_size + 40 * i)
                         for i in range(sections)]

    def offset(self, rva):
        for _, size, address, raw_size, raw in self.sections:
            if address <= rva < address + max(size, raw_size):
                return rva - address + raw
        raise ValueError(f"RVA {rva:#x} lies in no section")

    def directory(self, index):
        rva, size = struct.unpack_from("<II", self.data, self.directories + 8 * index)
        return (self.offset(rva), size) if rva else (None, 0)

    def imports(self):
        at, _ = self.directory(1)
        names = []
        while at is not None:
            name = struct.unpack_from("<12xI", self.data, at)[0]
            if not name:
                break
            end = self.data.index(b"\0", self.offset(name))
            names.append(self.data[self.offset(name):end].decode().lower())
            at += 20
        return names

    def resources(self):
        """{type: {name or id: data}}, first language of each."""
        base, _ = self.directory(2)
        assert base is not None, "no resources"

        def entries(at):
            named, numbered = struct.unpack_from("<12xHH", self.data, at)
            for i in range(named + numbered):
                key, target = struct.unpack_from("<II", self.data, at + 16 + 8 * i)
                if key & 0x80000000:
                    name_at = base + (key & 0x7FFFFFFF)
                    length = struct.unpack_from("<H", self.data, name_at)[0]
                    key = self.data[name_at + 2:name_at + 2 + 2 * length].decode("utf-16-le")
                yield key, target

        result = {}
        for kind, names in entries(base):
            result[kind] = {}
            for name, languages in entries(base + (names & 0x7FFFFFFF)):
                _, leaf = next(entries(base + (languages & 0x7FFFFFFF)))
                rva, size = struct.unpack_from("<II", self.data, base + leaf)
                result[kind][name] = self.data[self.offset(rva):self.offset(rva) + size]
        return result


def check_exe(exe):
    pe = PE(exe.read_bytes())
    foreign = set(pe.imports()) - SYSTEM_DLLS
    assert not foreign, f"needs DLLs beside it (not statically linked): {sorted(foreign)}"

    resources = pe.resources()
    group = resources.get(RT_GROUP_ICON, {}).get("DOT2")
    assert group is not None, f"no icon group DOT2 (groups: {list(resources.get(RT_GROUP_ICON, {}))})"
    _, kind, count = struct.unpack_from("<HHH", group)
    assert (kind, count) == (1, 1), f"icon group DOT2 holds {count} images"
    width, height, _, _, _, bits, size, icon_id = struct.unpack_from("<BBBBHHIH", group, 6)
    assert (width, height, bits) == (200, 200, 32), f"DOT2 is {width}x{height} at {bits} bpp"
    image = resources[RT_ICON][icon_id]
    assert len(image) == size
    header = struct.unpack_from("<IiiHH", image)
    assert header == (40, 200, 400, 1, 32), f"the image is no 200x200 bitmap at 32 bpp: {header}"
    ico = (ROOT / "res" / "vantrel.ico").read_bytes()
    assert image == ico[22:], "the icon is not the picture of res/vantrel.ico"

    version = resources[RT_VERSION][1]
    fixed = version.index(struct.pack("<I", 0xFEEF04BD))
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<8xIIII", version, fixed)
    assert (file_ms, file_ls) == (product_ms, product_ls) == (0x10000, 0), "version is not 1.0.0.0"
    text = version.decode("utf-16-le", "replace")
    for key, value in [("CompanyName", "quenmora"), ("ProductName", "Vantrel"),
                       ("FileVersion", "1.0.0.0"), ("ProductVersion", "1.0.0.0"),
                       ("LegalCopyright", "Copyright 2024 quenmora. Apache License 2.0")]:
        assert re.search(f"{key}\0+{value}\0", text), f"{key} is not {value}"


def check_icon_source():
    with tempfile.TemporaryDirectory() as folder:
        drawn = pathlib.Path(folder) / "vantrel.ico"
        subprocess.run([sys.executable, str(ROOT / "res" / "make_icon.py"), str(drawn)], check=True)
        assert drawn.read_bytes() == (ROOT / "res" / "vantrel.ico").read_bytes(), \
            "res/vantrel.ico is not what res/make_icon.py draws"


def check_release(build):
    archive = build / "vantrel-2.9-win64.zip"
    with zipfile.ZipFile(archive) as z:
        names = sorted(n for n in z.namelist() if not n.endswith("/"))
        assert names == ["LICENSE", "README.md", "bin/README.txt", "copyright.txt", "vantrel.exe"], \
            f"{archive.name} holds {names}"
        assert z.read("vantrel.exe") == (build / "vantrel.exe").read_bytes()
        tools = z.read("bin/README.txt").decode()
        for name in ["adb.exe", "AdbWinApi.dll", "AdbWinUsbApi.dll", "fastboot.exe", "7za.exe"]:
            assert name in tools, f"bin/README.txt does not name {name}"


def main():
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build-win")
    checks = [("vantrel.exe: static, icon DOT2, version 1.0.0.0, licence", lambda: check_exe(build / "vantrel.exe")),
              ("res/vantrel.ico drawn by res/make_icon.py", check_icon_source),
              ("release archive", lambda: check_release(build))]
    failed = 0
    for name, check in checks:
        try:
            check()
            print(f"ok      {name}")
        except (AssertionError, OSError, KeyError, ValueError) as error:
            failed += 1
            print(f"FAILED  {name}: {error}")
    print(f"{len(checks) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
