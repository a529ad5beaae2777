"""Fleet benchmark: one batch on many simulated phones at once, behind one
adb server or several, against the same batch on one phone and against the
floor of the same adb command lines run by a plain shell script.

Each phone answers every install and push after a fixed delay that stands
for the transfer (100 ms), so a batch of 20 files takes about 2 s on one
phone. With each device on its own worker, many phones should take about
as long. The batches:

  one     1 server  x 1 phone
  four    1 server  x 4 phones
  spread  4 servers x 1 phone   (this computer's server and three named ones)
  lab     4 servers x 4 phones  (16 devices)
  floor   the lab's adb command lines, recorded from one run of the program,
          run by a shell script: the listings at once, then each device's
          commands in order, the 16 devices at once, each command started
          by the shell itself (no sh -c) with its output read, as the
          program's own are

They run in alternating rounds (the order reversed every other round) and
the medians are compared. The program's own peak memory (VmHWM) is read
while it waits at its final prompt. The simulated phones and servers run
in this process, so their cost on a small machine is on both sides of each
comparison. Exits 1 when a goal is missed.

Usage: fleet.py VANTREL_EXECUTABLE [ROUNDS]   (default 5)
"""
import os
import pathlib
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "phone"))
from simphone import Phone, Server  # noqa: E402
from to_prompt import run_to_prompt  # noqa: E402

DELAY = 0.1
FILES = 20
# (what, measured, reference, at most)
RATIO_GOALS = [("4 phones / 1 phone", "four", "one", 1.25),
               ("16 devices of 4 servers / 1 phone", "lab", "one", 1.4),
               ("16 devices of 4 servers / floor", "lab", "floor", 1.1)]
PEAK_GOALS_KIB = {"four": 8 * 1024, "lab": 16 * 1024}
RECORDER = """#!/bin/sh
(IFS=$(printf '\\037'); printf '%s\\n' "$*") >> {log}
exec {adb} "$@"
"""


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


def servers_of(root, count, phones_each):
    servers = []
    for s in range(count):
        phones = [Phone(f"S{s}P{p}", model=f"Phone {p}", delay=DELAY) for p in range(phones_each)]
        servers.append(Server(phones, root=root / f"s{count}x{phones_each}-{s}").start())
    return servers


def arguments(servers):
    """The first server is this computer's (ANDROID_ADB_SERVER_PORT); the others are named."""
    named = [f"--server=127.0.0.1:{s.port}" for s in servers[1:]]
    several = len(servers) > 1 or len(servers[0].phones) > 1
    return [*named, *(["--all-devices"] if several else [])]


def environment(servers):
    env = dict(os.environ, **servers[0].env())
    env.pop("ANDROID_SERIAL", None)
    return env


def run_program(exe, servers, files):
    return run_to_prompt([str(exe), *arguments(servers), *files], environment(servers))


def floor_script(log, bin_folder):
    """The recorded calls as a shell script: the listings at once, then each
    device's commands in order, every device at once."""
    listings, devices = [], {}
    for line in log.read_text().splitlines():
        args = line.split("\x1f")
        command = "./adb " + " ".join(shlex.quote(a) for a in args) + " 2>&1"
        if args[-2:] == ["devices", "-l"]:
            listings.append(command)
        else:
            device = (args[args.index("-P") + 1] if "-P" in args else "", args[args.index("-s") + 1])
            devices.setdefault(device, []).append(command)
    lines = ["#!/bin/sh", f"cd {shlex.quote(str(bin_folder))}"]
    lines += [f"{c} &" for c in listings] + ["wait"]
    for commands in devices.values():
        lines.append("(" + "; ".join(commands) + ") &")
    lines.append("wait")
    return "\n".join(lines) + "\n", len(devices), sum(len(c) for c in devices.values())


def run_floor(script, servers):
    start = time.perf_counter()
    subprocess.run(["sh", str(script)], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=environment(servers),
                   check=True)
    return time.perf_counter() - start, None


def main():
    exe = pathlib.Path(sys.argv[1]).resolve()
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    adb = shutil.which("adb")
    if not adb:
        sys.exit("the fleet run needs the adb client (apt-get install adb)")
    load = os.getloadavg()[0]
    with tempfile.TemporaryDirectory(prefix="vantrel-fleet-") as tmp:
        root = pathlib.Path(tmp)
        (root / "bin").mkdir()
        shutil.copy2(exe, root / "vantrel")
        files = make_files(root)
        batches = {"one": servers_of(root, 1, 1), "four": servers_of(root, 1, 4),
                   "spread": servers_of(root, 4, 1), "lab": servers_of(root, 4, 4)}
        try:
            # One recorded run of the lab batch gives the floor its command lines.
            log = root / "calls.log"
            (root / "bin" / "adb").write_text(RECORDER.format(log=shlex.quote(str(log)), adb=shlex.quote(adb)))
            (root / "bin" / "adb").chmod(0o755)
            run_program(root / "vantrel", batches["lab"], files)
            (root / "bin" / "adb").unlink()
            os.symlink(adb, root / "bin" / "adb")
            text, device_count, command_count = floor_script(log, root / "bin")
            if device_count != 16 or command_count != 16 * FILES:
                sys.exit(f"the recorded lab batch made {command_count} device commands for {device_count} devices")
            script = root / "floor.sh"
            script.write_text(text)

            runs = [(name, lambda s=servers: run_program(root / "vantrel", s, files))
                    for name, servers in batches.items()]
            runs.append(("floor", lambda: run_floor(script, batches["lab"])))
            times = {name: [] for name, _ in runs}
            peaks = {name: [] for name, _ in runs}
            for i in range(rounds):
                for name, run in runs if i % 2 == 0 else list(reversed(runs)):
                    elapsed, peak = run()
                    times[name].append(elapsed)
                    peaks[name].append(peak)
            # Every lab phone: the recorded run, the program's rounds and the floor's.
            for phone in (p for s in batches["lab"] for p in s.phones):
                if len(phone.installs) != (1 + 2 * rounds) * FILES // 2:
                    sys.exit(f"{phone.serial} got {len(phone.installs)} installs")
        finally:
            for servers in batches.values():
                for server in servers:
                    server.stop()
    median = {name: statistics.median(values) for name, values in times.items()}
    print(f"batch: {FILES} files, each install and push taking {DELAY * 1000:.0f} ms on the phone; "
          f"{rounds} rounds, medians; load average {load:.1f} at the start on {os.cpu_count()} cores")
    for name, what in (("one", "1 server x 1 phone"), ("four", "1 server x 4 phones"),
                       ("spread", "4 servers x 1 phone"), ("lab", "4 servers x 4 phones"),
                       ("floor", "floor, 16 devices")):
        peak = f"   peak {max(peaks[name]) / 1024:5.2f} MiB" if peaks[name][0] is not None else ""
        print(f"  {what:<22} {median[name] * 1000:7.0f} ms{peak}")
    ok = True
    for what, measured, reference, most in RATIO_GOALS:
        ratio = median[measured] / median[reference]
        ok = ok and ratio <= most
        print(f"ratio {what}: {ratio:.3f}  goal <= {most}  {'ok' if ratio <= most else 'MISSED'}")
    for name, most in PEAK_GOALS_KIB.items():
        peak = max(peaks[name])
        ok = ok and peak <= most
        print(f"peak memory (VmHWM, {name}): {peak / 1024:.2f} MiB  goal <= {most // 1024} MiB  "
              f"{'ok' if peak <= most else 'MISSED'}")
    # What the machine itself allows: the floor's 16 devices against one phone.
    print(f"(floor / 1 phone: {median['floor'] / median['one']:.3f}: the adb clients' own cost on this machine)")
    if load > os.cpu_count():
        print("the machine was busy: other work shifts the figures")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
