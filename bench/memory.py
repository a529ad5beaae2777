"""Memory benchmark: one batch of 10 000 plain files of a few bytes pushed
to one simulated phone through the real adb client.

The program's peak memory (VmHWM) is read while it waits at its final
prompt, for the large batch and for a batch of one file; what each file
costs is the difference over the files added. Exits 1 when the goal is
missed.

Usage: memory.py VANTREL_EXECUTABLE [ROUNDS]   (default 1; the lowest peak of the rounds counts)
"""
import os
import pathlib
import shutil
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "phone"))
from simphone import Phone, Server  # noqa: E402
from to_prompt import program_folder, run_to_prompt  # noqa: E402

FILES = 10_000
MAX_BYTES_PER_FILE = 700


def make_files(folder):
    """Names as a camera gives them, each file a few bytes."""
    folder.mkdir()
    paths = []
    for i in range(FILES):
        path = folder / f"IMG_{i:05}.jpg"
        path.write_bytes(b"%d\n" % i)
        paths.append(str(path))
    return paths


def main():
    exe = pathlib.Path(sys.argv[1]).resolve()
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    if not shutil.which("adb"):
        sys.exit("the memory benchmark needs the adb client (apt-get install adb)")
    with tempfile.TemporaryDirectory(prefix="vantrel-memory-") as tmp:
        root = pathlib.Path(tmp)
        program_folder(root, exe)
        paths = make_files(root / "files")
        phone = Phone("MEMORY01")
        server = Server([phone], root=root / "phone").start()
        env = dict(os.environ, **server.env())
        env.pop("ANDROID_SERIAL", None)
        try:
            def peak(files):
                return min(run_to_prompt([str(root / "vantrel"), *files], env)[1] for _ in range(rounds))

            one = peak(paths[:1])
            many = peak(paths)
            last = paths[-1]
            if phone.file("/sdcard/" + os.path.basename(last)) != open(last, "rb").read():
                sys.exit(f"not all of the {FILES} files arrived")
        finally:
            server.stop()

    per_file = (many - one) * 1024 / (FILES - 1)
    ok = per_file <= MAX_BYTES_PER_FILE
    print(f"{FILES} files of a few bytes to a simulated phone, through the real adb; peak memory (VmHWM) "
          f"at the final prompt, the lowest of {rounds} round{'s' if rounds > 1 else ''}")
    print(f"1 file {one / 1024:.2f} MiB, {FILES} files {many / 1024:.2f} MiB: "
          f"{per_file:.0f} bytes a file  goal <= {MAX_BYTES_PER_FILE}  {'ok' if ok else 'MISSED'}")
    try:
        server.check()
    except AssertionError as e:
        sys.exit(f"the simulated phone saw a fault:\n{str(e)[:500]}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
