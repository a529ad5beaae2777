"""--dry-run walks the path the run walks: each batch of the table runs both
ways on simulated phones through the real adb client, and what the dry run
prints is held against what the run did."""
import re
import shlex
import shutil

import pytest

import bundles
import zips
from phone_apk import make_apk
from phone_records import Package
from simphone import Phone
from test_batch import LOGO, HEADING
from test_install_failures import OLD_APK, old_app_on_the_double
from test_bundles import ARM64_EN, attach, phone  # noqa: F401  attach is a fixture

DRY = "A dry run: nothing is sent to a device, installed, removed or unpacked.\n"
PACKAGE = "com.example.app"


def clashing_names(sandbox):
    for folder, name in [("a", "Report.txt"), ("b", "report.txt")]:
        (sandbox.root / folder).mkdir()
        (sandbox.root / folder / name).write_text(name)
    return [], [sandbox.root / "a" / "Report.txt", sandbox.root / "b" / "report.txt", photo(sandbox)], \
        [sandbox.root / "b" / "report.txt"]


def every_route(sandbox):
    app = sandbox.root / "my app.apk"
    app.write_bytes(make_apk(PACKAGE))
    bundle = sandbox.root / "app.apks"
    bundles.bundletool_set(bundle)
    module = zips.make_zip(sandbox.root / "m.zip", "module.prop")
    broken = sandbox.root / "broken.apks"
    broken.write_bytes(b"PK\x03\x04 not a whole archive")
    return [], [app, bundle, module, photo(sandbox), broken], [broken]


def many_into_a_folder(sandbox):
    names = [photo(sandbox, f"f{i}.jpg") for i in range(10)]
    return ["--to", "/sdcard/Download", "--verify"], names, []


def replacing(sandbox):
    app = sandbox.root / "app.apk"
    app.write_bytes(make_apk(PACKAGE))
    return ["--replace"], [app], []


def photo(sandbox, name="photo.jpg"):
    path = sandbox.root / name
    path.write_bytes(b"\xff\xd8 photo " + name.encode())
    return path


def kept_out():
    """A phone whose installed copy, signed with another key, keeps the APK out."""
    device = Phone("R58M1")
    device.packages[PACKAGE] = Package(PACKAGE, version_code=1, signer=b"other key")
    return device


BATCHES = [
    ("names that differ only in letter case", clashing_names, lambda: Phone("R58M1")),
    ("every route", every_route, lambda: Phone("R58M1", root="magisk", props=phone(**ARM64_EN).props)),
    ("many files into a folder, verified", many_into_a_folder, lambda: Phone("R58M1")),
    ("--replace over an app that keeps the APK out", replacing, kept_out),
]

RECORDER = """#!/bin/sh
for word in "$@"; do printf '%s\\037' "$word"; done >> '{log}'
printf '\\036' >> '{log}'
exec '{adb}' "$@"
"""


def recorded_run(sandbox, phones, device, log, *args):
    """A run with bin/adb the real client behind a shim that writes down each
    argument list it is given."""
    sandbox.use_phones(phones()(device))
    sandbox.temp = sandbox.root / "tmp"
    sandbox.temp.mkdir(exist_ok=True)
    sandbox.phone_env = dict(sandbox.phone_env, TMPDIR=str(sandbox.temp))
    shim = sandbox.double("adb")
    shim.unlink()
    shim.write_text(RECORDER.format(log=log, adb=shutil.which("adb")))
    shim.chmod(0o755)
    log.write_bytes(b"")
    result = sandbox.run(*args)
    calls = [same_folder(["adb", *record.split("\x1f")[:-1]]) for record in log.read_text().split("\x1e")[:-1]]
    return result, result.stdout.decode(), calls


def same_folder(words):
    """Each run unpacks into a private folder of its own name."""
    return [re.sub(r"vantrel-\w+", "vantrel-X", word) for word in words]


def printed_calls(out):
    """The dry run's calls: (condition or "", argument list) for each."""
    body = out.split(DRY, 1)[1].split("\nFailed:", 1)[0].split("\nPress any key", 1)[0]
    calls = []
    for line in body.split("\n"):
        if not line.startswith("  "):
            continue
        match = re.match(r"  (?:(.*?): )?((?:adb|7za) .*)$", line)
        assert match, line
        calls.append((match.group(1) or "", same_folder(shlex.split(match.group(2)))))
    return calls


def failed(out):
    if "\nFailed: " not in out:
        return []
    listing = out.split("\nFailed: ", 1)[1].split("\n\n", 1)[0].split("\n")[1:]
    return [line[2:] for line in listing]


@pytest.mark.parametrize("make_batch, make_phone", [case[1:] for case in BATCHES], ids=[case[0] for case in BATCHES])
def test_the_dry_run_prints_what_the_run_does(sandbox, phones, make_batch, make_phone):
    """The calls that change the phone in the run are among those printed; each
    printed call that depends on nothing is made; a file refused before the
    phone is asked is refused by both; and the dry run changes nothing."""
    options, files, refused = make_batch(sandbox)
    args = [*options, *map(str, files)]
    dry_phone = make_phone()
    dry, dry_out, asked = recorded_run(sandbox, phones, dry_phone, sandbox.root / "dry.log", "--dry-run", *args)
    assert dry_out.startswith(LOGO + HEADING + DRY), dry_out
    assert not dry_phone.installs and not dry_phone.uninstalls and not dry_phone.modules
    # Only the installed apps' own APKs, where the phone keeps them.
    apps = dry_phone.host_path("/data/app")
    assert not [path for path in dry_phone.storage.rglob("*") if path.is_file() and apps not in path.parents]
    assert list(sandbox.temp.iterdir()) == []
    printed = printed_calls(dry_out)
    assert failed(dry_out) == [str(path) for path in refused]
    assert dry.returncode == (2 if refused else 0)

    run, run_out, made = recorded_run(sandbox, phones, make_phone(), sandbox.root / "run.log", *args)
    shown = [words for _, words in printed]
    for call in made:
        assert call in shown or call in asked, f"{shlex.join(call)} was made but not printed:\n{dry_out}"
    for when, words in printed:
        if not when and words[0] == "adb":
            assert words in made, f"{shlex.join(words)} was printed but not made:\n{run_out}"
    assert set(failed(run_out)) >= {str(path) for path in refused}, run_out


def test_the_calls_show_as_typed_on_both_builds(sandbox):
    """Through the recording doubles, on both builds: no tool that acts on the
    device runs; files in a row go in together after the lines that name
    them, then their sizes are asked."""
    names = [sandbox.path("dl", f"f{i}.jpg") for i in range(9)]
    result = sandbox.run("--dry-run", "--to", "/sdcard/Download", *names)
    assert result.returncode == 0, result.stdout
    assert sandbox.calls() == []
    text = result.stdout.decode(errors="replace").replace("\r\n", "\n")
    pushing = "".join(f"Pushing File to /sdcard/Download: {name}\n" for name in names)
    assert f"On Fake_Phone (FAKE0001, USB):\n{pushing}" \
           "  adb -d shell mkdir -p ''\\''/sdcard/Download'\\'''\n  adb -d push -- " in text
    assert "\n  their sizes on the device: adb -d shell stat -c " in text
    assert text.endswith("\nPress any key to exit...")
    assert "Failed" not in text and "Pushed Files" not in text


@pytest.mark.parametrize("user", [[], ["--user", "10"]], ids=["every user", "one user"])
def test_replace_shows_the_removal_and_the_install_after_it(sandbox, user):
    """With --replace an installed app that keeps the APK out is saved (the
    phone asked which APKs it has), removed (for the one user given) and the
    APK installed again: the plan shows all three in that order, on both
    builds."""
    app = sandbox.root / "app.apk"
    app.write_bytes(make_apk(PACKAGE))
    old_app_on_the_double(sandbox)
    result = sandbox.run("--dry-run", "--replace", *user, str(app))
    text = result.stdout.decode(errors="replace").replace("\r\n", "\n")
    assert result.returncode == 0, text
    assert [c.args[1:4] for c in sandbox.calls()] == [[b"shell", b"pm", b"path"]]
    assert not sandbox.removed().exists()
    lines = text.split("\n")
    removals = [i for i, line in enumerate(lines) if "if the installed app keeps it out: adb -d uninstall" in line]
    assert len(removals) == 1, text
    assert PACKAGE in lines[removals[0]], text
    saved = sandbox.removed_shown(f"{PACKAGE}.saving-1", "base.apk")
    assert f"  if the installed app keeps it out, it is saved first: adb -d pull -- {shlex.join([OLD_APK, saved])}" == \
        lines[removals[0] - 1], text
    installs = [line for line in lines[removals[0] + 1:] if line.startswith("  and then: adb -d install ")
                and sandbox.target_path(app) in line]
    assert installs, text
    for line in [lines[removals[0]], *installs]:
        assert ("--user 10" in line) == bool(user), line
