"""Work and memory stay bounded whatever a file of a few KiB or a phone's
answer holds. Each test shows the bound as the user meets it (the set
refused, the line cut, the list capped, the bundle refused before 7-Zip
unpacks anything), under a memory limit where memory was the fault; none
asserts a time."""
import resource
import shutil

import pytest

import bundles
from conftest import WINDOWS
from simphone import Phone
from test_bundles import ARM64_EN, attach, installed, phone  # noqa: F401  attach is a fixture
from test_untrusted import left_behind, sanitized

CUT = b"A tool answered with more than any real answer holds (a line over 256 KiB, or over 64 MiB in all), so it " \
      b"was stopped and its answer was not used.\n"


def memory_limit():
    """A preexec_fn holding the program to 512 MiB of address space; none
    where Wine or the sanitizers reserve large ranges."""
    if WINDOWS or sanitized():
        return None
    limit = 512 << 20
    return lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit))


def photo(sandbox):
    path = sandbox.root / "photo.jpg"
    path.write_bytes(b"\xff\xd8 after the bundle")
    return path


def refused(result, bundle, reason, device, after):
    """The bundle failed by name for the reason, and the batch went on."""
    out = result.stdout.decode(errors="replace")
    assert reason + "\n" in out, out[-2000:]
    assert f"Failed: 1\n  {bundle}\n" in out
    assert device.installs == [] and device.file("/sdcard/" + after.name) == after.read_bytes()
    assert result.returncode == 2


# ---- toc.pb and manifest.json ------------------------------------------------------

@pytest.mark.parametrize("kind, items, most", [("variants", "variants", 4096), ("apks", "APKs", 32768),
                                               ("values", "targeting values", 1 << 20)])
def test_a_table_of_contents_that_would_build_gigabytes_is_refused(sandbox, attach, kind, items, most):
    device = attach(phone(**ARM64_EN))
    bundle = sandbox.root / "app.apks"
    bundles.deflated(bundle, {"toc.pb": bundles.flooded_toc(kind), "base.apk": bundles.apk("base")})
    assert bundle.stat().st_size < 64 << 10
    after = photo(sandbox)
    result = sandbox.run(str(bundle), str(after), preexec_fn=memory_limit())
    refused(result, bundle, f"The bundle's table of contents (toc.pb) cannot be read: it lists more {items} than any "
                            f"real set (over {most}).", device, after)
    assert left_behind(sandbox) == []


@pytest.mark.parametrize("manifest, shape", [
    (b"[" * 100_000 + b"]" * 100_000, "is nested too deeply to be a bundle's table of contents (more than 64 levels)"),
    (b"[" * (15 << 20), "is nested too deeply to be a bundle's table of contents (more than 64 levels)"),
    (b'["\\"", ' + b"[" * (15 << 20), "is nested too deeply to be a bundle's table of contents (more than 64 levels)"),
    (b"[" + b"[]," * (5 << 20) + b"[]]", "holds too many values to be a bundle's table of contents (more than 262144)"),
], ids=["100000-levels", "15-MiB-of-brackets", "brackets-after-an-escaped-quote", "5-million-lists"])
def test_a_manifest_of_a_shape_no_bundle_has_is_refused_before_it_is_parsed(sandbox, attach, manifest, shape):
    device = attach(phone(**ARM64_EN))
    bundle = sandbox.root / "game.xapk"
    bundles.deflated(bundle, {"manifest.json": manifest, "game.apk": bundles.apk("base")})
    after = photo(sandbox)
    result = sandbox.run(str(bundle), str(after), preexec_fn=memory_limit())
    refused(result, bundle, f"The bundle's manifest.json {shape}, so the bundle is refused.", device, after)
    assert left_behind(sandbox) == []


# ---- what 7-Zip unpacks --------------------------------------------------------------

LOGGING_7ZA = """#!/bin/sh
# The real 7za; before each run that takes entries out, its list file.
for word; do
  case $word in @*) echo "--- run" >> "{log}"; cat "${{word#@}}" >> "{log}";; esac
done
exec "{real}" "$@"
"""


def logged_runs(sandbox):
    """A 7za in the tools folder that logs the entries each run takes out;
    a function giving them, one list per run."""
    log = sandbox.root / "7za.log"
    (sandbox.bin / "7za").write_text(LOGGING_7ZA.format(real=shutil.which("7za"), log=log))
    (sandbox.bin / "7za").chmod(0o755)

    def runs():
        text = log.read_text() if log.exists() else ""
        return [[line.strip('"') for line in run.splitlines()] for run in text.split("--- run\n")[1:]]
    return runs


@pytest.mark.parametrize("count", [3000, 950], ids=["count", "command-line"])
def test_a_bundle_of_too_many_apks_is_refused_before_anything_is_unpacked(sandbox, attach, count):
    device = attach(phone(**ARM64_EN))
    runs = None if WINDOWS else logged_runs(sandbox)
    if count < 3000 and not WINDOWS:
        # A folder for temporary files of a long name: 950 of its files
        # make a line longer than the 128 KiB that POSIX takes (cmd's 8191
        # characters are fewer than 950 names anywhere).
        sandbox.temp = sandbox.root / ("t" * 200)
        sandbox.temp.mkdir()
        sandbox.phone_env = dict(sandbox.phone_env, TMPDIR=str(sandbox.temp))
    bundle = sandbox.root / "app.xapk"
    bundles.modules_xapk(bundle, count)
    after = photo(sandbox)
    result = sandbox.run(str(bundle), str(after))
    reason = ("The bundle lists 3000 APKs, more than any app is made of (1000 at most), so it is refused."
              if count == 3000 else f"The command line for {bundle} would be longer than ")
    out = result.stdout.decode(errors="replace")
    assert reason in out and f"Failed: 1\n  {bundle}\n" in out, out[-2000:]
    assert device.installs == [] and device.file("/sdcard/photo.jpg") == after.read_bytes()
    assert result.returncode == 2 and left_behind(sandbox) == []
    if runs:
        assert runs() == [["manifest.json"]]


def test_the_chosen_entries_come_out_of_the_bundle_in_one_7zip_run(sandbox, attach):
    if WINDOWS:
        pytest.skip("a POSIX shell script stands in for 7za")
    device = attach(phone(**ARM64_EN))
    runs = logged_runs(sandbox)
    bundle = sandbox.root / "game.xapk"
    files = bundles.xapk(bundle, expansions=("main", "patch"))
    result = sandbox.run(str(bundle))
    assert result.returncode == 0, result.stdout.decode()
    apks = ["com.example.game.apk", "config.arm64_v8a.apk", "config.xxhdpi.apk", "config.en.apk"]
    obbs = [f"Android/obb/com.example.game/{kind}.1234.com.example.game.obb" for kind in ("main", "patch")]
    assert installed(device) == sorted(files[name] for name in apks)
    assert [device.file("/sdcard/" + obb) for obb in obbs] == [files[obb] for obb in obbs]
    # Read the manifest, then every chosen entry at once, in the archive's order.
    assert runs() == [["manifest.json"], [name for name in files if name in apks + obbs]]


# ---- what a phone answers ----------------------------------------------------------------

def files(sandbox, count):
    paths = []
    for i in range(count):
        path = sandbox.root / f"f{i}.bin"
        path.write_bytes(bytes([i]) * 1000)
        paths.append(path)
    return paths


@pytest.mark.parametrize("flood", [b"x", b"1000 -rw-rw---- /sdcard/f0.bin\n"], ids=["one-line", "many-lines"])
def test_an_endless_answer_to_stat_is_cut_and_the_files_pushed_again(sandbox, phones, flood):
    device = Phone("R58M1", floods={"stat": flood})
    sandbox.use_phones(phones()(device))
    paths = files(sandbox, 9)  # enough to go in together, and be measured by stat
    result = sandbox.run(*map(str, paths), preexec_fn=memory_limit())
    assert CUT in result.stderr
    # Nothing the answer told counts: each file once more on its own.
    assert b"9 of the files are not on the device: pushing each once more on its own.\n" in result.stdout
    assert [device.file(f"/sdcard/{p.name}") for p in paths] == [p.read_bytes() for p in paths]
    assert result.returncode == 0, result.stdout.decode()


def test_an_endless_answer_to_sha256sum_leaves_the_files_unverified(sandbox, phones):
    device = Phone("R58M1", floods={"sha256sum": b"0"})
    sandbox.use_phones(phones()(device))
    paths = files(sandbox, 2)
    result = sandbox.run("--verify", *map(str, paths), preexec_fn=memory_limit())
    out = result.stdout.decode()
    assert CUT in result.stderr
    for path in paths:
        assert f"{path} could not be read on the device.\n" in out
    assert f"Failed: 2\n  {paths[0]}\n  {paths[1]}\n" in out
    assert result.returncode == 2


def test_an_old_phones_endless_install_answer_is_cut_and_the_install_failed(sandbox, phones):
    # Without the shell protocol adb's status is 0 whatever pm says.
    device = Phone("R58M1", features=[], floods={"pm": b"Success "})
    sandbox.use_phones(phones()(device))
    app = sandbox.root / "app.apk"
    app.write_bytes(bundles.apk("app"))
    after = photo(sandbox)
    result = sandbox.run(str(app), str(after), preexec_fn=memory_limit())
    assert CUT in result.stderr
    assert f"Failed: 1\n  {app}\n".encode() in result.stdout
    assert device.file("/sdcard/photo.jpg") == after.read_bytes()
    assert result.returncode == 2


AR = "android.hardware.camera.ar"
BASE_ARM64_EN = ["splits/base-master.apk", "splits/base-arm64_v8a.apk", "splits/base-xxhdpi.apk",
                 "splits/base-en.apk"]


@pytest.mark.parametrize("switches, says", [
    # The phone has the module's feature among 300 000 others: a list no
    # phone has counts as none, so the module is left out.
    (dict(device_features=[f"f{i}" for i in range(300_000)] + [AR]), f"Left out: ar (needs the device feature {AR})\n"),
    # am get-config and ro.product.cpu.abilist list 300 000 ABIs, x86_64
    # first: both count as none, and ro.product.cpu.abi is taken.
    (dict(props={"ro.product.cpu.abilist": ",".join(["x86_64"] + [f"abi{i}" for i in range(300_000)]),
                 "ro.product.cpu.abi": "arm64-v8a"}), "Installing " + ", ".join(BASE_ARM64_EN) + "\n"),
], ids=["features", "abis"])
def test_a_phones_list_longer_than_any_phones_counts_as_none(sandbox, attach, switches, says):
    device = attach(Phone("R58M1", **switches))
    path = sandbox.root / "app.apks"
    files_ = bundles.bundletool_set(path, variants=("splits",), feature=None,
                                    modules=(dict(name="ar", features=((AR, 0),)),))
    result = sandbox.run(str(path))
    assert says.encode() in result.stdout, result.stdout.decode()[-2000:]
    assert result.returncode == 0
    assert installed(device) == sorted(files_[name] for name in BASE_ARM64_EN)
