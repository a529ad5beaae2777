"""Runs the built program as a user would: a fresh folder holding the
executable and its bin/ with recording doubles of the outside tools."""
import getpass
import os
import pathlib
import shutil
import signal
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
# "native", or "wine" for the cross-built Windows executable run under Wine.
TARGET = os.environ.get("VANTREL_TARGET", "native")
WINDOWS = TARGET == "wine"
SUFFIX = ".exe" if WINDOWS else ""
BUILD = pathlib.Path(os.environ.get("VANTREL_BUILD", ROOT / ("build-win" if WINDOWS else "build")))
EXE = BUILD / ("vantrel" + SUFFIX)
DOUBLE = BUILD / ("tool_double" + SUFFIX)
# 7za is no Windows program here: a double stands in for it in the tools
# folder, where the program looks first.
WINDOWS_HELPERS = ("7za",)
# Wine takes its code pages from the locale: ANSI 1252 or 936 (GBK).
ANSI = {"C.UTF-8": "cp1252", "zh_CN.UTF-8": "gbk"}
WINE = shutil.which("wine") or "wine"
DEVICE_LISTING = " ".join(word.hex() for word in (b"devices", b"-l"))

# The program keeps ignoring a signal its parent ignored (as under nohup, or
# in a job a script started in the background): the programs the tests start
# get the usual dispositions, however the suite itself was started.
for _sig in (signal.SIGQUIT, signal.SIGHUP):
    signal.signal(_sig, signal.SIG_DFL)
signal.signal(signal.SIGINT, signal.default_int_handler)


def windows_path(path):
    """Wine's name for a host path: drive Z: is the host's root."""
    return "Z:" + str(path).replace("/", "\\")


def host_path(path):
    return "/" + path[3:].replace("\\", "/") if path[:3].upper() == "Z:\\" else path


def start_wine():
    """One Wine session kept alive across runs, started without our pipes, so
    that no run waits for a Wine helper process holding its output open. The
    first start also makes the Wine prefix."""
    quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = dict(os.environ, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    if subprocess.run(["wineserver", "-p10"], env=env, **quiet).returncode == 0:  # a new server
        subprocess.run([WINE, "cmd", "/c", "exit"], env=env, timeout=300, **quiet)


class Call:
    def __init__(self, tool, args, raw, cwd, parent):
        self.tool, self.args, self.raw, self.cwd, self.parent = tool, args, raw, cwd, parent

    def __repr__(self):
        return f"Call({self.tool!r}, {self.args!r})"


def _unhex(field):
    return b"" if field == "-" else bytes.fromhex(field)


def wine_local_app_data():
    """The folder that Wine names LOCALAPPDATA, on this machine."""
    prefix = pathlib.Path(os.environ.get("WINEPREFIX") or pathlib.Path.home() / ".wine")
    return prefix / "drive_c" / "users" / getpass.getuser() / "AppData" / "Local"


class Sandbox:
    windows = WINDOWS
    sep = "\\" if windows else "/"
    phone_env = {}  # the simulated phones' server, once use_phones() is called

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
        # The user's data folder of every run, never the real one. Wine sets
        # LOCALAPPDATA itself, in its prefix: emptied for each test there.
        self.data = wine_local_app_data() if self.windows else root / "data"
        if self.windows:
            shutil.rmtree(self.data / "Vantrel", ignore_errors=True)
        # Under Wine: the code pages of the runs, and the helper doubles whose
        # calls calls() leaves out, since the native target has none.
        self.locale = "C.UTF-8"
        self.helpers = set()
        self.add_double("adb")
        self.add_double("fastboot")
        if self.windows:
            for name in WINDOWS_HELPERS:
                self.add_double(name)
                self.helpers.add(name)

    def removed(self, *parts):
        """Where the program keeps the apps it removed, in the data folder."""
        return self.data.joinpath("Vantrel" if self.windows else "vantrel", "removed", *parts)

    def removed_shown(self, *parts):
        """The target's name for that place: Wine's own drive C under Wine."""
        if not self.windows:
            return str(self.removed(*parts))
        return "\\".join(["C:\\users", getpass.getuser(), "AppData\\Local\\Vantrel\\removed", *parts])

    def path(self, *parts):
        """An absolute path on the target's system; the file need not exist."""
        return ("C:\\" if self.windows else "/") + self.sep.join(parts)

    def target_path(self, path):
        """The target's name for a file on this machine."""
        return windows_path(path) if self.windows else str(path)

    def expect(self, text):
        """The bytes a user sees for text written by the program: on Windows
        with CRLF, in the ANSI code page, '?' for each UTF-16 unit it lacks."""
        if not self.windows:
            return text.encode()
        out = b""
        for c in text.replace("\n", "\r\n"):
            try:
                out += c.encode(ANSI[self.locale])
            except UnicodeEncodeError:
                out += b"??" if ord(c) > 0xFFFF else b"?"
        return out

    def double(self, name):
        """The file of a tool's double in the tools folder."""
        return self.bin / (name + SUFFIX)

    def add_double(self, name):
        shutil.copy(DOUBLE, self.double(name))
        self.helpers.discard(name)

    def rule(self, status, text, output="", wait=None):
        """The first rule whose text occurs in 'tool arg1 arg2 ...' answers,
        after wait milliseconds when given (the call is then logged again, as
        'tool returned', when the wait is over)."""
        fields = [str(status), text, output] + ([] if wait is None else [str(wait)])
        with open(self.rules, "ab") as f:
            f.write(("\t".join(fields) + "\n").encode())

    def run(self, *args, stdin=b"\n", env=None, exe=None, cwd=None, **options):
        """Runs the program, started in cwd (by default the sandbox's root)."""
        command, environment = self._command(args, env, exe)
        if "stdout" not in options:
            options["capture_output"] = True
        return subprocess.run(command, input=stdin, env=environment, cwd=cwd or self.root, timeout=60, **options)

    def start(self, *args, env=None):
        """Starts the program with its output and errors on one pipe, for a
        test that answers what it shows while it runs; its input is empty."""
        command, environment = self._command(args, env, None)
        return subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, env=environment, cwd=self.root)

    def _command(self, args, env, exe):
        environment = dict(os.environ)
        environment.pop("SHELL", None)
        environment.update(VANTREL_DOUBLE_LOG=self.target_path(self.log),
                           VANTREL_DOUBLE_RULES=self.target_path(self.rules),
                           VANTREL_DEVICE=self.target_path(self.device),
                           XDG_DATA_HOME=str(self.data))
        command = [str(exe or self.exe), *args]
        if self.windows:
            start_wine()
            environment.update(LC_ALL=self.locale, WINEDEBUG="-all")
            if env and "PATH" in env:
                # Wine's search path is its own; the host's stays for Wine.
                env = dict(env)
                environment["WINEPATH"] = ";".join(windows_path(p) for p in env.pop("PATH").split(os.pathsep) if p)
            command.insert(0, WINE)
        environment.update(self.phone_env)
        environment.update(env or {})
        return command, environment

    def calls(self, helpers=False):
        """The doubles' calls in order; the Windows helpers' and the device
        listing only when asked."""
        if not self.log.exists():
            return []
        result = []
        for line in self.log.read_bytes().decode().splitlines():
            tool, args, raw, cwd, parent = line.split("\t")
            if (tool in self.helpers or (tool == "adb" and args == DEVICE_LISTING)) and not helpers:
                continue
            result.append(Call(tool, [_unhex(a) for a in args.split(" ")] if args else [],
                               _unhex(raw), host_path(_unhex(cwd).decode()).encode(), _unhex(parent).decode()))
        return result

    def argv(self):
        """Each call as [tool, arg1, ...] in bytes, the tool's name included."""
        return [[c.tool.encode(), *c.args] for c in self.calls()]

    def use_phones(self, server, modern=False):
        """The real adb in the tools folder, talking to the simulated phones
        of server in every later run: Debian 12's, or with modern Debian 13's
        (modern_adb)."""
        self.double("adb").unlink()
        if modern:
            modern_adb.write_script(self.double("adb"))
        else:
            self.double("adb").symlink_to(shutil.which("adb"))
        self.phone_env = server.env()

    def pushed(self, path):
        """The adb call that copies path to shared storage, as argv() gives it."""
        name = path.rsplit(self.sep, 1)[-1]
        dashes = [b"--"] if path.startswith("-") else []
        return [b"adb", b"-d", b"push", *dashes, path.encode(), b"/sdcard/" + name.encode()]


@pytest.fixture
def sandbox(tmp_path):
    if not EXE.exists():
        pytest.fail(f"build the program first: {EXE} is missing")
    return Sandbox(tmp_path)


# ---- simulated phones behind the real adb client --------------------------

sys.path.insert(0, str(ROOT / "tests" / "phone"))
import modern_adb  # noqa: E402
from simphone import Server  # noqa: E402


@pytest.fixture
def phones(tmp_path):
    """start = phones(); server = start(Phone(...), ...): a running server of
    simulated phones, stopped and checked after the test (no real adb server
    left, nothing unsimulated asked for)."""
    if WINDOWS:
        pytest.skip("the simulated phones serve the native adb client only")
    if shutil.which("adb") is None:
        pytest.skip("the adb client is not installed (apt-get install adb)")
    servers = []

    def factory():
        def start(*phone_list):
            server = Server(phone_list, root=tmp_path / f"phones{len(servers)}").start()
            servers.append(server)
            return server
        return start

    yield factory
    for server in servers:
        server.stop()
    for server in servers:
        server.check()
