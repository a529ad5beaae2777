"""Push benchmark: many small files, and one large one, through the real adb
client to a simulated phone.

Three comparisons, each in alternating rounds, medians:
- 200 files of 4 KiB: the program (which lists the devices, pushes the files
  together and then asks the phone for their sizes) against one `adb push`
  of all 200, the floor, started from its argument list as the program's
  calls are;
- the same batch with --verify (sizes, then every file's SHA-256 on the
  phone and on the computer) against the same floor;
- one file of 256 MiB: the program against a plain `adb push` of it.
The program's own peak memory (VmHWM) is read while it waits at its final
prompt, after every run. Exits 1 when a goal is missed.

Usage: push.py VANTREL_EXECUTABLE [ROUNDS]   (default 9; the large file: a third of them, at least 3)
"""
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "phone"))
from simphone import Phone, Server  # noqa: E402
from to_prompt import program_folder, run_to_prompt  # noqa: E402

MAX_RATIO = 1.3
MAX_VERIFY_RATIO = 1.6
MAX_LARGE_RATIO = 1.05
MAX_PEAK_KIB = 8 * 1024
FILES = 200
SMALL = 4096
LARGE = 256 << 20


def make_files(folder):
    folder.mkdir()
    paths = []
    for i in range(FILES):
        path = folder / f"photo{i:03}.jpg"
        path.write_bytes(os.urandom(SMALL))
        paths.append(str(path))
    large = folder.parent / "video.mp4"
    with open(large, "wb") as f:
        for _ in range(LARGE >> 20):
            f.write(os.urandom(1 << 20))
    return paths, str(large)


def run_program(exe, env, args):
    return run_to_prompt([str(exe), *args], env)


def run_floor(env, sources):
    """One adb push of the sources, started from its argument list as the
    program's own calls are."""
    start = time.perf_counter()
    done = subprocess.run(["adb", "-d", "push", "--", *sources, "/sdcard/"], env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    if done.returncode != 0:
        sys.exit("adb push failed")
    return time.perf_counter() - start


def run_alone(env, words):
    start = time.perf_counter()
    subprocess.run(words, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def compare(rounds, program, floor):
    """Alternating rounds (program first, then floor first); the median of
    each side and of the ratios round by round."""
    programs, floors, ratios = [], [], []
    for i in range(rounds):
        if i % 2 == 0:
            p, f = program(), floor()
        else:
            f, p = floor(), program()
        programs.append(p)
        floors.append(f)
        ratios.append(p / f)
    return statistics.median(programs), statistics.median(floors), statistics.median(ratios)


def main():
    exe = pathlib.Path(sys.argv[1]).resolve()
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    if not shutil.which("adb"):
        sys.exit("the push benchmark needs the adb client (apt-get install adb)")
    peaks = []
    with tempfile.TemporaryDirectory(prefix="vantrel-push-") as tmp:
        root = pathlib.Path(tmp)
        program_folder(root, exe)
        paths, large = make_files(root / "files")
        phone = Phone("PUSH0001")
        server = Server([phone], root=root / "phone").start()
        env = dict(os.environ, **server.env())
        env.pop("ANDROID_SERIAL", None)
        try:
            def program(*args):
                elapsed, peak = run_program(root / "vantrel", env, args)
                peaks.append(peak)
                return elapsed

            # Once first, to see that the program pushes them together and they all arrive.
            syncs = len(server.requests)
            program(*paths)
            calls = sum(1 for _, s in server.requests[syncs:] if s == "sync:")
            if calls != 1 or any(phone.file("/sdcard/" + os.path.basename(p)) != open(p, "rb").read() for p in paths):
                sys.exit(f"the program pushed the {FILES} files in {calls} calls, or not all arrived")
            run_floor(env, paths)
            small = compare(rounds, lambda: program(*paths), lambda: run_floor(env, paths))
            verified = compare(rounds, lambda: program("--verify", *paths), lambda: run_floor(env, paths))
            large_rounds = max(3, rounds // 3)
            big = compare(large_rounds, lambda: program(large), lambda: run_floor(env, [large]))
            # What the calls that the floor does not make cost alone: the
            # device listing every batch starts with, and the size check.
            sizes = ["adb", "-d", "shell", "stat", "-c", "'%s %A %n'",
                     *[f"'/sdcard/{os.path.basename(p)}'" for p in paths]]
            extra = [statistics.median(run_alone(env, words) for _ in range(rounds))
                     for words in (["adb", "devices", "-l"], sizes)]
        finally:
            server.stop()
        server.check()

    def line(name, result, goal, rounds_run):
        p, f, ratio = result
        ok = ratio <= goal
        print(f"{name:<34} vantrel {p * 1000:8.1f} ms   floor {f * 1000:8.1f} ms   "
              f"ratio {ratio:.3f}  goal <= {goal}  {'ok' if ok else 'MISSED'}   ({rounds_run} rounds)")
        return ok

    print(f"{FILES} files of {SMALL // 1024} KiB and one of {LARGE >> 20} MiB to a simulated phone, "
          "through the real adb; alternating rounds, medians")
    ok = line(f"{FILES} files", small, MAX_RATIO, rounds)
    ok &= line(f"{FILES} files, --verify", verified, MAX_VERIFY_RATIO, rounds)
    ok &= line(f"1 file of {LARGE >> 20} MiB", big, MAX_LARGE_RATIO, large_rounds)
    print(f"for diagnosis, alone: adb devices -l {extra[0] * 1000:.1f} ms, "
          f"the size check of the {FILES} files {extra[1] * 1000:.1f} ms")
    load = os.getloadavg()[0]
    if load > 1.5:
        print(f"note: load average {load:.1f} while measuring; other work on the machine makes the ratios "
              "unreliable")
    peak = max(peaks)
    ok_peak = peak <= MAX_PEAK_KIB
    print(f"peak memory (VmHWM, every run): {peak / 1024:.2f} MiB  goal <= {MAX_PEAK_KIB // 1024} MiB  "
          f"{'ok' if ok_peak else 'MISSED'}")
    return 0 if ok and ok_peak else 1


if __name__ == "__main__":
    sys.exit(main())
