"""The long run: a batch of 10 000 arguments, and the program's peak memory
does not grow with the batch."""
import os
import pathlib
import subprocess
import time

import pytest

pytestmark = pytest.mark.longrun
PROMPT = b"\nPress any key to exit..."


def batch(count):
    """Short relative names (10 000 long paths would pass ARG_MAX): a third
    APKs, a third other files, a third skipped."""
    names = [("a%d.apk", "f%d.txt", "s%d")[i % 3] % i for i in range(count)]
    return names, sum(n.endswith(".apk") for n in names), sum(n.endswith(".txt") for n in names)


def run_and_measure(sandbox, names):
    """Runs the batch; the peak resident memory (VmHWM, in kB) of the program
    itself, read while it waits at the pause prompt."""
    out_path = sandbox.root / "out.txt"
    env = dict(os.environ, VANTREL_DOUBLE_LOG=str(sandbox.log), VANTREL_DOUBLE_RULES=str(sandbox.rules))
    env.pop("SHELL", None)
    with open(out_path, "wb") as out:
        process = subprocess.Popen([str(sandbox.exe), *names], stdin=subprocess.PIPE, stdout=out,
                                   stderr=subprocess.PIPE, env=env, cwd=sandbox.root)
    try:
        deadline = time.monotonic() + 300
        while not out_path.read_bytes().endswith(PROMPT):
            assert process.poll() is None, "the program ended before its prompt"
            assert time.monotonic() < deadline, "the batch did not finish in time"
            time.sleep(0.05)
        status = pathlib.Path(f"/proc/{process.pid}/status").read_text()
        peak = int(next(l for l in status.splitlines() if l.startswith("VmHWM:")).split()[1])
        _, err = process.communicate(b"\n", timeout=30)
    finally:
        if process.poll() is None:
            process.kill()
    return process.returncode, out_path.read_bytes(), err, peak


def test_ten_thousand_arguments_finish_with_the_right_counts_in_flat_memory(sandbox):
    if sandbox.windows:
        pytest.skip("peak memory is read from /proc")
    small, _, _ = batch(500)
    status, out, err, small_peak = run_and_measure(sandbox, small)
    assert status == 0
    sandbox.log.unlink()

    names, apks, files = batch(10_000)
    status, out, err, large_peak = run_and_measure(sandbox, names)
    print(f"peak memory: 500 arguments {small_peak} kB, 10 000 arguments {large_peak} kB")
    assert (status, err) == (0, b"")
    assert out.endswith(sandbox.expect(
        f"\nInstalled APKs: {apks}\nInstalled ZIPs: 0\nPushed Files: {files}\n\nPress any key to exit..."))
    assert (apks, files) == (3334, 3333)
    assert len(sandbox.calls()) == apks + files
    # A sanitized build's allocator keeps its own books on every allocation:
    # only the plain build shows the program's memory. The arguments
    # themselves are held: each as the path the tools get and the name as
    # typed (64 bytes), besides the system's copy of the command line, about
    # 0.9 MB for 9 500 more. Two things are kept per file on purpose: its
    # place in the plan (16 bytes), and for a file pushed to shared storage
    # its path there, letter case folded and as given (about 120 bytes), so
    # that a later name differing only in case is caught: about 0.5 MB more.
    # Anything else kept per file on top of that shows.
    if b"__asan_init" not in sandbox.exe.read_bytes():
        assert large_peak <= small_peak + 1280 + 640
