"""Fleet benchmark: one batch on four simulated phones at once against the
same batch on one phone.

Each phone answers every install and push after a fixed delay that stands
for the transfer (100 ms), so a batch of 20 files takes about 2 s on one
phone. With each device on its own worker, four phones should take about
as long. The two are measured side by side in alternating rounds; the
program's own peak memory is read (VmHWM) while it waits at its final
prompt after the four-phone batch. Exits 1 when a goal is missed.

Usage: fleet.py VANTREL_EXECUTABLE [ROUNDS]   (default 3)
"""
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "phone"))
from simphone import Phone, Server  # noqa: E402

MAX_RATIO = 1.25
MAX_PEAK_KIB = 8 * 1024
DELAY = 0.1
FILES = 20
PROMPT = b"Press any key to exit..."


def make_files(folder):
    files = []
    for i in range(FILES):
        if i % 2 == 0:
            path = folder / f"app{i}.apk"
            with zipfile.ZipFile(path, "w") as z:
                z.writestr("AndroidManifest.xml", f"package=\"com.bench.app{i}\"\n")
        else:
            path = folder / f"file{i}.bin"
            path.write_bytes(os.urandom(32 * 1024))
        files.append(str(path))
    return files


def run(exe, server, files, args=()):
    """Wall time of one batch, and the program's peak memory at its prompt."""
    env = dict(os.environ, **server.env())
    env.pop("ANDROID_SERIAL", None)
    start = time.perf_counter()
    proc = subprocess.Popen([str(exe), *args, *files], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, env=env)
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


def main():
    exe = pathlib.Path(sys.argv[1]).resolve()
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    if not shutil.which("adb"):
        sys.exit("the fleet run needs the adb client (apt-get install adb)")
    with tempfile.TemporaryDirectory(prefix="vantrel-fleet-") as tmp:
        root = pathlib.Path(tmp)
        (root / "bin").mkdir()
        shutil.copy2(exe, root / "vantrel")
        os.symlink(shutil.which("adb"), root / "bin" / "adb")
        files = make_files(root)
        one = Server([Phone("ONE0001", delay=DELAY)], root=root / "one").start()
        four = Server([Phone(f"FLEET{i}", model=f"Phone {i}", delay=DELAY) for i in range(4)],
                      root=root / "four").start()
        try:
            singles, fleets, peaks = [], [], []
            for i in range(rounds):
                order = [(one, ()), (four, ("--all-devices",))]
                for server, args in order if i % 2 == 0 else reversed(order):
                    elapsed, peak = run(root / "vantrel", server, files, args)
                    (fleets if args else singles).append(elapsed)
                    if args:
                        peaks.append(peak)
            for phone in four.phones:
                if len(phone.installs) != rounds * FILES // 2:
                    sys.exit(f"{phone.serial} got {len(phone.installs)} installs")
        finally:
            one.stop()
            four.stop()
    single, fleet = statistics.median(singles), statistics.median(fleets)
    ratio = fleet / single
    peak = max(peaks)
    print(f"batch: {FILES} files, each install and push taking {DELAY * 1000:.0f} ms on the phone; "
          f"{rounds} rounds, medians")
    print(f"1 phone  {single * 1000:7.0f} ms   4 phones {fleet * 1000:7.0f} ms")
    ok_ratio = ratio <= MAX_RATIO
    print(f"ratio 4 phones / 1 phone: {ratio:.3f}  goal <= {MAX_RATIO}  {'ok' if ok_ratio else 'MISSED'}")
    ok_peak = peak <= MAX_PEAK_KIB
    print(f"peak memory (VmHWM, 4 phones): {peak / 1024:.2f} MiB  goal <= {MAX_PEAK_KIB // 1024} MiB  "
          f"{'ok' if ok_peak else 'MISSED'}")
    return 0 if ok_ratio and ok_peak else 1


if __name__ == "__main__":
    sys.exit(main())
