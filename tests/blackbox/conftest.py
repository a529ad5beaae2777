"""Runs the built program as a user would: a fresh folder holding the
executable and its bin/ with recording doubles of the outside tools."""
import os
import pathlib
import shutil
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD = pathlib.Path(os.environ.get("VANTREL_BUILD", ROOT / "build"))
EXE = BUILD / "vantrel"
DOUBLE = BUILD / "tool_double"
# "native", or "wine" for the Windows executable (not yet wired up).
TARGET = os.environ.get("VANTREL_TARGET", "native")


class Call:
    def __init__(self, tool, args, raw, cwd):
        self.tool, self.args, self.raw, self.cwd = tool, args, raw, cwd

    def __repr__(self):
        return f"Call({self.tool!r}, {self.args!r})"


def _unhex(field):
    return b"" if field == "-" else bytes.fromhex(field)


class Sandbox:
    windows = TARGET == "wine"
    sep = "\\" if windows else "/"

    def __init__(self, root):
        self.root = root
        self.bin = root / "bin"
        self.bin.mkdir()
        self.exe = root / EXE.name
        shutil.copy(EXE, self.exe)
        self.log = root / "calls.log"
        self.rules = root / "rules.txt"
        self.rules.write_bytes(b"")
        self.device = root / "device"
        self.device.mkdir()
        self.add_double("adb")
        self.add_double("fastboot")

    def path(self, *parts):
        """An absolute path on the target's system; the file need not exist."""
        return ("C:\\" if self.windows else "/") + self.sep.join(parts)

    def name(self, local):
        """The argument by which the target's program names a local file."""
        return str(local)

    def expect(self, text):
        """The bytes a user sees for text written by the program."""
        return text.encode()

    def add_double(self, name):
        shutil.copy(DOUBLE, self.bin / name)

    def rule(self, status, text, output=""):
        """The first rule whose text occurs in 'tool arg1 arg2 ...' answers."""
        with open(self.rules, "ab") as f:
            f.write(f"{status}\t{text}\t{output}\n".encode())

    def run(self, *args, stdin=b"\n", env=None, exe=None, **options):
        environment = dict(os.environ)
        environment.pop("SHELL", None)
        environment.update(VANTREL_DOUBLE_LOG=str(self.log), VANTREL_DOUBLE_RULES=str(self.rules),
                           VANTREL_DEVICE=str(self.device))
        environment.update(env or {})
        return subprocess.run([str(exe or self.exe), *args], input=stdin, capture_output=True,
                              env=environment, cwd=self.root, timeout=60, **options)

    def calls(self):
        if not self.log.exists():
            return []
        result = []
        for line in self.log.read_bytes().decode().splitlines():
            tool, args, raw, cwd = line.split("\t")
            result.append(Call(tool, [_unhex(a) for a in args.split(" ")] if args else [],
                               _unhex(raw), _unhex(cwd)))
        return result

    def argv(self):
        """Each call as [tool, arg1, ...] in bytes, the tool's name included."""
        return [[c.tool.encode(), *c.args] for c in self.calls()]


@pytest.fixture
def sandbox(tmp_path):
    if not EXE.exists():
        pytest.fail(f"build the program first: {EXE} is missing")
    return Sandbox(tmp_path)
