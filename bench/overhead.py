"""Overhead benchmark: what the program adds to the tool calls of a batch.

Runs one batch of 500 arguments against a do-nothing adb, and the same
argument lists started one after the other, each from its words with no
interpreter, by a small C program (spawn_each.c): the floor. Prints the
median ratio of the two over alternating blocks, the processes each batch
starts (counted with strace where it is installed: one per tool call) and
the program's own peak memory; exits 1 when a goal is missed.

Usage: overhead.py VANTREL_EXECUTABLE [BLOCKS]   (4 runs a block)
"""
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MAX_RATIO = 1.05
MAX_PEAK_KIB = 8 * 1024
ARGUMENTS = 500
HERE = pathlib.Path(__file__).resolve().parent
PROMPT = b"Press any key to exit..."


def batch(folder):
    """The arguments, and the command lines the program should run for them:
    APKs, pushed files, and names it skips (no dot, or a leading dot only)."""
    pushed = ["photo.jpg", "notes.txt", "backup.tar.gz", "trailing.", "it's here.mp3"]
    skipped = ["README", ".apk", "no dot here"]
    args, calls = [], [["./adb", "devices", "-l"]]
    for i in range(ARGUMENTS):
        kind = i % 5
        if kind < 2:
            path = f"{folder}/apps/app {i}.{'APK' if i % 7 == 0 else 'apk'}"
            calls.append(["./adb", "-d", "install", path])
        elif kind < 4:
            name = f"{i}-{pushed[i % len(pushed)]}"
            path = f"{folder}/dir.d/{name}"
            calls.append(["./adb", "-d", "push", path, "/sdcard/" + name])
        else:
            name = skipped[i % len(skipped)]
            path = name if name.startswith(".") else f"{i} {name}"
        args.append(path)
    return args, calls


def compile_program(source, path):
    """A static program, else a dynamic one; how it was built."""
    for flags in (["-static"], []):
        try:
            built = subprocess.run(["cc", "-O2", *flags, "-o", str(path), source],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if built.returncode == 0:
                return "compiled (" + (" ".join(flags) or "dynamic") + ")"
        except OSError:
            pass
    sys.exit(f"cannot compile {source} (cc)")


def make_double(path):
    """The cheapest adb we can make here."""
    return compile_program(str(HERE / "noop_tool.c"), path)


class Bench:
    def __init__(self, root, exe):
        self.root = root
        self.exe = root / "vantrel"
        self.bin = root / "bin"
        self.bin.mkdir()
        shutil.copy2(exe, self.exe)
        self.args, calls = batch(root)
        self.calls_file = root / "calls.bin"
        self.calls_file.write_bytes(b"".join(b"".join(w.encode() + b"\0" for w in c) + b"\0" for c in calls))
        self.calls = len(calls)
        self.installs = sum(c[2] == "install" for c in calls)
        self.pushes = sum(c[2] == "push" for c in calls)
        self.floor = root / "spawn_each"
        compile_program(str(HERE / "spawn_each.c"), self.floor)

    def set_adb(self, make):
        adb = self.bin / "adb"
        if adb.exists() or adb.is_symlink():
            adb.unlink()
        return make(adb)

    @staticmethod
    def timed(name, command, **options):
        """Wall time, and CPU time of the process and all it started."""
        start = time.perf_counter()
        proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, **options)
        _, status, usage = os.wait4(proc.pid, 0)
        elapsed = time.perf_counter() - start
        proc.returncode = os.waitstatus_to_exitcode(status)
        if proc.returncode != 0:
            sys.exit(f"{name} ended with status {proc.returncode}")
        return elapsed, usage.ru_utime + usage.ru_stime

    def run_program(self):
        return self.timed("vantrel", [str(self.exe), *self.args],
                          stdin=subprocess.DEVNULL, cwd=self.root)

    def run_floor(self):
        with open(self.calls_file, "rb") as calls:
            return self.timed("the floor", [str(self.floor)], stdin=calls, cwd=self.bin)

    def processes_started(self):
        """How many programs the batch starts, the program itself left out;
        None without strace."""
        if not shutil.which("strace"):
            return None
        trace = self.root / "trace.txt"
        subprocess.run(["strace", "-f", "-qq", "-e", "trace=execve", "-e", "signal=none", "-o", str(trace),
                        str(self.exe), *self.args], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       cwd=self.root, check=True)
        return sum(" execve(" in line and "= 0" in line for line in trace.read_text().splitlines()) - 1

    def check_same_calls(self):
        """Both sides must run the same tool calls, or the ratio means nothing."""
        log = self.root / "adb.log"

        def recorder(adb):
            adb.write_text(f"#!/bin/sh\n{{ printf '%s\\0' \"$@\"; echo; }} >> '{log}'\n"
                           f"[ \"$1\" = devices ] && printf '%s\\n' 'List of devices attached' "
                           f"'BENCH0001              device usb:1-1 model:Bench transport_id:1'\nexit 0\n")
            adb.chmod(0o755)

        self.set_adb(recorder)
        seen = []
        for run in (self.run_program, self.run_floor):
            log.write_bytes(b"")
            run()
            seen.append(log.read_bytes())
        if seen[0] != seen[1] or seen[0].count(b"\n") != self.calls:
            sys.exit("vantrel and the floor did not make the same adb calls")

    def peak_memory_kib(self):
        """VmHWM of the program itself, read while it waits at its prompt."""
        proc = subprocess.Popen([str(self.exe), *self.args], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, cwd=self.root)
        output = b""
        while not output.endswith(PROMPT):
            chunk = os.read(proc.stdout.fileno(), 65536)
            if not chunk:
                sys.exit("vantrel ended before its prompt")
            output += chunk
        status = pathlib.Path(f"/proc/{proc.pid}/status").read_text()
        peak = next(int(line.split()[1]) for line in status.splitlines()
                    if line.startswith("VmHWM:"))
        proc.stdin.write(b"\n")
        proc.stdin.close()
        output += proc.stdout.read()
        proc.stdout.close()
        if proc.wait() != 0:
            sys.exit(f"vantrel ended with status {proc.returncode}")
        summary = f"Installed APKs: {self.installs}\nInstalled ZIPs: 0\nPushed Files: {self.pushes}\n"
        if summary.encode() not in output:
            sys.exit("unexpected summary:\n" + output[-200:].decode(errors="replace"))
        return peak


def main():
    exe = pathlib.Path(sys.argv[1]).resolve()
    blocks = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    with tempfile.TemporaryDirectory(prefix="vantrel-bench-") as tmp:
        bench = Bench(pathlib.Path(tmp), exe)
        bench.check_same_calls()
        kind = bench.set_adb(make_double)
        print(f"batch: {ARGUMENTS} arguments, {bench.calls} adb calls; adb double: {kind}")
        started = bench.processes_started()
        if started is not None:
            print(f"processes the batch starts: {started} ({started / bench.calls:.2f} a tool call)")

        bench.run_program(), bench.run_floor()  # warm the caches
        program, floor, ratios = [], [], []
        for i in range(blocks):
            # Blocks of program, floor, floor, program (and the mirror
            # image): a load that rises or falls across a block weighs on
            # both sides alike.
            if i % 2 == 0:
                p1, f1, f2, p2 = (bench.run_program(), bench.run_floor(),
                                  bench.run_floor(), bench.run_program())
            else:
                f1, p1, p2, f2 = (bench.run_floor(), bench.run_program(),
                                  bench.run_program(), bench.run_floor())
            program += [p1, p2]
            floor += [f1, f2]
            ratios.append([(p1[k] + p2[k]) / (f1[k] + f2[k]) for k in (0, 1)])
        peak = bench.peak_memory_kib()

    def ms(runs, which):
        values = [run[which] * 1000 for run in runs]
        return f"{statistics.median(values):7.1f} ms (min {min(values):.1f}, max {max(values):.1f})"

    ratio = statistics.median(r[0] for r in ratios)
    cpu_ratio = statistics.median(r[1] for r in ratios)
    print(f"runs: {2 * blocks} of each, in {blocks} alternating blocks; medians")
    print(f"wall   vantrel {ms(program, 0)}   floor {ms(floor, 0)}")
    print(f"cpu    vantrel {ms(program, 1)}   floor {ms(floor, 1)}   (with children)")
    print(f"cpu ratio vantrel/floor: {cpu_ratio:.3f}  (for diagnosis)")
    load = os.getloadavg()[0]
    if load > 1.5:
        print(f"note: load average {load:.1f} while measuring; other work on the "
              "machine makes the ratio unreliable")
    ok_ratio = ratio <= MAX_RATIO
    print(f"ratio vantrel/floor (wall): {ratio:.3f}  goal <= {MAX_RATIO}  {'ok' if ok_ratio else 'MISSED'}")
    ok_peak = peak <= MAX_PEAK_KIB
    print(f"peak memory (VmHWM): {peak / 1024:.2f} MiB  goal <= {MAX_PEAK_KIB // 1024} MiB  "
          f"{'ok' if ok_peak else 'MISSED'}")
    return 0 if ok_ratio and ok_peak else 1


if __name__ == "__main__":
    sys.exit(main())
