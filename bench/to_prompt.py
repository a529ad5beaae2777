"""One run of the program up to its final prompt, for the benchmarks."""
import os
import pathlib
import shutil
import subprocess
import sys
import time

PROMPT = b"Press any key to exit..."


def program_folder(root, exe):
    """A copy of the program in root, its tools folder's adb the real client;
    the copy's path."""
    (root / "bin").mkdir()
    shutil.copy2(exe, root / "vantrel")
    os.symlink(shutil.which("adb"), root / "bin" / "adb")
    return root / "vantrel"


def run_to_prompt(argv, env):
    """Wall time of one batch up to its prompt, and the program's peak memory
    there (VmHWM, KiB); then a key ends it. Exits when it fails."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
    output = b""
    while not output.endswith(PROMPT):
        chunk = os.read(proc.stdout.fileno(), 65536)
        if not chunk:
            sys.exit("vantrel ended before its prompt:\n" + output[-2000:].decode(errors="replace"))
        output += chunk
    elapsed = time.perf_counter() - start
    status = pathlib.Path(f"/proc/{proc.pid}/status").read_text()
    peak = next(int(line.split()[1]) for line in status.splitlines() if line.startswith("VmHWM:"))
    proc.communicate(b"\n")
    if proc.returncode != 0:
        sys.exit("vantrel failed:\n" + output[-2000:].decode(errors="replace"))
    return elapsed, peak
