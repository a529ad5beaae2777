"""The program on a terminal, for the tests of what it asks a person."""
import fcntl
import os
import pty
import select
import struct
import subprocess
import termios
import time

from conftest import WINE, start_wine


class Console:
    """The program on a terminal, natively on a pseudo-terminal, under Wine on
    the console that Wine makes of one. Enter is typed as a carriage return,
    which both read as the end of a line."""

    def __init__(self, sandbox, *args):
        self.main, self.side = pty.openpty()
        # Wide, so that Wine's console breaks no line of ours.
        fcntl.ioctl(self.side, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 1000, 0, 0))
        env = dict(os.environ, VANTREL_DOUBLE_LOG=sandbox.target_path(sandbox.log),
                   VANTREL_DOUBLE_RULES=sandbox.target_path(sandbox.rules),
                   VANTREL_DEVICE=sandbox.target_path(sandbox.device), XDG_DATA_HOME=str(sandbox.data),
                   **sandbox.phone_env)
        env.pop("ANDROID_SERIAL", None)
        command = [str(sandbox.exe), *args]
        if sandbox.windows:
            start_wine()
            env.update(WINEDEBUG="-all", LC_ALL=sandbox.locale)
            command.insert(0, WINE)
        self.process = subprocess.Popen(command, stdin=self.side, stdout=self.side, stderr=self.side, env=env,
                                        cwd=sandbox.root)
        self.windows = sandbox.windows
        self.output = b""

    def read_until(self, text, times=1, timeout=60):
        deadline = time.monotonic() + timeout
        while self.output.count(text.encode()) < times:
            ready, _, _ = select.select([self.main], [], [], max(0, deadline - time.monotonic()))
            if not ready:
                raise AssertionError(f"no {text!r} in:\n{self.output.decode(errors='replace')}")
            try:
                chunk = os.read(self.main, 4096)
            except OSError:
                chunk = b""
            if not chunk:
                raise AssertionError(f"ended without {text!r}:\n{self.output.decode(errors='replace')}")
            self.output += chunk
        return self.output.decode(errors="replace")

    def read_rest(self, quiet=2):
        """What the program writes until it has been silent for quiet seconds."""
        while select.select([self.main], [], [], quiet)[0]:
            try:
                chunk = os.read(self.main, 4096)
            except OSError:
                break
            if not chunk:
                break
            self.output += chunk
        return self.plain()

    def type(self, text):
        # Wine's console reads keys once it has made the terminal raw; before, the
        # terminal would turn the carriage return into a line feed (Ctrl-J there).
        deadline = time.monotonic() + 10
        while self.windows and termios.tcgetattr(self.side)[3] & termios.ICANON and time.monotonic() < deadline:
            time.sleep(0.05)
        os.write(self.main, text.encode())

    def finish(self):
        """Answers the pause prompt; the exit status."""
        self.read_until("Press any key to exit...")
        self.type("\r")
        status = self.process.wait(timeout=60)
        os.close(self.main)
        os.close(self.side)
        return status

    def plain(self):
        """The output without Wine's cursor and colour escapes and carriage returns."""
        text = self.output.decode(errors="replace")
        for escape in ("\x1b[?25l", "\x1b[?25h", "\x1b[K", "\x1b[1C", "\x1b[m"):
            text = text.replace(escape, "")
        return text.replace("\r", "")
