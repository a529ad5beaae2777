"""--sync benchmark: a batch of 1 000 small files and 5 APKs to a simulated
phone through the real adb client, then the same batch again with --sync.
The second run must make no push and no install, and take at most a tenth
of the first run's time (medians of a few rounds, each on a fresh phone).
Exits 1 when the goal is missed.

Usage: sync.py VANTREL_EXECUTABLE [ROUNDS]   (default 3)
"""
import os
import pathlib
import shutil
import statistics
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "phone"))
from phone_apk import make_apk  # noqa: E402
from simphone import Phone, Server  # noqa: E402
from to_prompt import program_folder, run_to_prompt  # noqa: E402

FILES = 1000
APKS = 5
MAX_SHARE = 0.10


def make_batch(folder):
    folder.mkdir()
    paths = []
    for i in range(APKS):
        path = folder / f"app{i}.apk"
        path.write_bytes(make_apk(f"com.example.app{i}", 1, files={"classes.dex": os.urandom(256 << 10)}))
        paths.append(str(path))
    for i in range(FILES):
        path = folder / f"photo{i:04}.jpg"
        path.write_bytes(os.urandom(4096))
        paths.append(str(path))
    return paths


def one_round(root, exe, paths):
    """The first run and the second, with --sync, on a fresh phone: their times."""
    phone = Phone("SYNC0001")
    server = Server([phone], root=root / "phone").start()
    env = dict(os.environ, **server.env())
    env.pop("ANDROID_SERIAL", None)
    try:
        first, _ = run_to_prompt([str(exe), "--sync", *paths], env)
        installs, pushes = len(phone.installs), sum(1 for _, s in server.requests if s == "sync:")
        second, _ = run_to_prompt([str(exe), "--sync", *paths], env)
        pushed_again = sum(1 for _, s in server.requests if s == "sync:") - pushes
        if installs != APKS or pushed_again or len(phone.installs) != installs:
            sys.exit(f"the second run installed {len(phone.installs) - installs} APKs and made {pushed_again} "
                     "pushes; it should make none")
    finally:
        server.stop()
    server.check()
    shutil.rmtree(root / "phone")
    return first, second


def main():
    exe = pathlib.Path(sys.argv[1]).resolve()
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    if not shutil.which("adb"):
        sys.exit("the sync benchmark needs the adb client (apt-get install adb)")
    with tempfile.TemporaryDirectory(prefix="vantrel-sync-") as tmp:
        root = pathlib.Path(tmp)
        program_folder(root, exe)
        paths = make_batch(root / "files")
        results = [one_round(root, root / "vantrel", paths) for _ in range(rounds)]
    first = statistics.median(r[0] for r in results)
    second = statistics.median(r[1] for r in results)
    share = second / first
    ok = share <= MAX_SHARE
    print(f"{FILES} files of 4 KiB and {APKS} APKs to a simulated phone, through the real adb; medians of "
          f"{rounds} rounds")
    print(f"{'the second run, with --sync':<34} first {first * 1000:8.1f} ms   again {second * 1000:8.1f} ms   "
          f"share {share:.3f}  goal <= {MAX_SHARE}  {'ok' if ok else 'MISSED'}")
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
