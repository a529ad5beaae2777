"""--sync: what the phone holds already is left alone, through the real adb
client on simulated phones: plain files by size and time, an app by its
installed base APK's SHA-256, a module by its id and versionCode."""
import os
import zipfile

import pytest

from phone_apk import make_apk
from phone_records import Package
from simphone import Phone

PACKAGE = "com.example.app"


def module(path, version):
    with zipfile.ZipFile(path, "w") as archive:
        archive.writestr("module.prop", f"id=sample\nname=Sample\nversion=v{version}\nversionCode={version}\n")
    return path


def batch(sandbox, photos=10):
    """An APK, a module and plain files: more than 8, so that they go together."""
    app = sandbox.root / "app.apk"
    app.write_bytes(make_apk(PACKAGE, 2))
    files = [app, module(sandbox.root / "sample.zip", 3)]
    for i in range(photos):
        photo = sandbox.root / f"p{i}.jpg"
        photo.write_bytes(b"\xff\xd8 photo %d" % i)
        files.append(photo)
    return files


def summary(out):
    return out[out.rindex("Installed APKs:"):]


@pytest.mark.parametrize("photos", [10, 2], ids=["together", "one by one"])
def test_a_second_run_leaves_alone_what_the_first_put_there(sandbox, phones, photos):
    phone = Phone("R58M1", root="magisk")
    sandbox.use_phones(phones()(phone))
    files = batch(sandbox, photos)
    first = sandbox.run("--sync", *map(str, files))
    assert first.returncode == 0, first.stdout.decode()
    assert "Already there: 0\n" in first.stdout.decode()
    installs, modules = len(phone.installs), len(phone.modules)
    # One photo changed since: it alone goes again.
    changed = files[2]
    changed.write_bytes(b"\xff\xd8 another photo")
    second = sandbox.run("--sync", *map(str, files))
    out = second.stdout.decode()
    assert second.returncode == 0, out
    assert f"{files[0]}: already installed: {PACKAGE} 1.0\n" in out
    assert f"{files[1]}: already installed: module sample (version code 3)\n" in out
    for photo in files[3:]:
        assert f"{photo}: already on the phone\n" in out
    assert f"{changed}: already" not in out
    assert len(phone.installs) == installs and len(phone.modules) == modules
    assert phone.file(f"/sdcard/{changed.name}") == changed.read_bytes()
    assert summary(out).startswith("Installed APKs: 0\nInstalled ZIPs: 0\nPushed Files: 1\n"
                                   f"Already there: {photos + 1}\n\n")


def test_what_differs_goes_again(sandbox, phones):
    """The same package at another version, the same version signed
    otherwise, a module staged at another versionCode, and a copy of another
    time: none is left alone."""
    phone = Phone("R58M1", root="magisk")
    phone.packages[PACKAGE] = Package(PACKAGE, version_code=2, signer=b"other key")
    sandbox.use_phones(phones()(phone))
    app = sandbox.root / "app.apk"
    app.write_bytes(make_apk(PACKAGE, 2, b"other key", "2.0"))
    zipped = module(sandbox.root / "sample.zip", 3)
    photo = sandbox.root / "p.jpg"
    photo.write_bytes(b"photo")
    assert sandbox.run(str(zipped), str(photo)).returncode == 0
    module(zipped, 4)
    os.utime(photo, (1_000_000_000, 1_000_000_000))
    result = sandbox.run("--sync", str(app), str(zipped), str(photo))
    out = result.stdout.decode()
    assert "already" not in out, out
    assert phone.installs[-1].apks[0][1] == app.read_bytes()
    assert summary(out).startswith("Installed APKs: 1\nInstalled ZIPs: 1\nPushed Files: 1\nAlready there: 0\n")


def test_without_sync_nothing_is_left_alone_and_the_summary_is_as_ever(sandbox, phones):
    phone = Phone("R58M1")
    sandbox.use_phones(phones()(phone))
    photo = sandbox.root / "p.jpg"
    photo.write_bytes(b"photo")
    sandbox.run(str(photo))
    out = sandbox.run(str(photo)).stdout.decode()
    assert "Already there" not in out and "already" not in out
    assert summary(out).startswith("Installed APKs: 0\nInstalled ZIPs: 0\nPushed Files: 1\n\n")


def test_a_dry_run_with_sync_shows_what_would_be_left_alone(sandbox, phones):
    phone = Phone("R58M1", root="magisk")
    sandbox.use_phones(phones()(phone))
    files = batch(sandbox)
    assert sandbox.run(*map(str, files)).returncode == 0
    new = sandbox.root / "new.jpg"
    new.write_bytes(b"new")
    result = sandbox.run("--dry-run", "--sync", *map(str, files), str(new))
    out = result.stdout.decode()
    assert result.returncode == 0, out
    assert f"{files[0]}: already installed: {PACKAGE} 1.0\n" in out
    for photo in files[2:]:
        assert f"{photo}: already on the phone\n" in out
    assert f"  adb -d push -- {new} /sdcard/\n" in out
    assert "p0.jpg /sdcard/p0.jpg" not in out
    # The module's state needs root, whose manager would prompt: the dry run
    # shows the question and what follows.
    assert "  with --sync, what it holds: adb -d shell su -c " in out
    assert phone.file("/sdcard/new.jpg") is None


def test_a_folder_goes_by_adbs_own_sync(sandbox, phones):
    phone = Phone("R58M1")
    sandbox.use_phones(phones()(phone))
    folder = sandbox.root / "album.d"  # a name without an extension is no file to install
    folder.mkdir()
    (folder / "a.jpg").write_bytes(b"a")
    result = sandbox.run("--sync", str(folder))
    assert result.returncode == 0, result.stdout.decode()
    assert phone.file("/sdcard/album.d/a.jpg") == b"a"
    shown = sandbox.run("--dry-run", "--sync", str(folder)).stdout.decode()
    assert f"  adb -d push --sync {folder} /sdcard/album.d\n" in shown, shown


def test_sync_takes_no_value(sandbox):
    result = sandbox.run("--sync=yes", "a.jpg")
    assert result.returncode != 0
    assert b"--sync takes no value: --sync" in result.stdout + result.stderr


def test_a_bundle_whose_chosen_apks_are_all_installed_is_left_alone(sandbox, phones):
    device = Phone("R58M1")
    sandbox.use_phones(phones()(device))
    bundle = sandbox.root / "app.apks"
    with zipfile.ZipFile(bundle, "w") as archive:
        archive.writestr("base.apk", make_apk(PACKAGE, 2))
        archive.writestr("split_config.en.apk", make_apk(PACKAGE, 2, split="config.en"))
    assert sandbox.run("--sync", str(bundle)).returncode == 0
    installs = len(device.installs)
    out = sandbox.run("--sync", str(bundle)).stdout.decode()
    assert f"{bundle}: already installed: {PACKAGE} 1.0\n" in out, out
    assert len(device.installs) == installs
    assert summary(out).startswith("Installed APKs: 0\nInstalled ZIPs: 0\nPushed Files: 0\nAlready there: 1\n")


def test_on_both_builds_a_copy_of_the_same_size_and_time_is_left_alone(sandbox):
    """Through the doubles, so that the Windows build reads the computer's
    time as adb hands it on: seconds since 1970."""
    same, newer = sandbox.root / "same.jpg", sandbox.root / "newer.jpg"
    same.write_bytes(b"12345")
    newer.write_bytes(b"12345")
    os.utime(same, (1_700_000_000, 1_700_000_000))
    os.utime(newer, (1_700_000_100, 1_700_000_100))
    sandbox.rule(0, "stat -c", "5 1700000000 -rw-rw---- /sdcard/same.jpg\\n"
                               "5 1700000000 -rw-rw---- /sdcard/newer.jpg\\n")
    shown = [sandbox.target_path(path) for path in (same, newer)]
    result = sandbox.run("--sync", *shown)
    out = result.stdout.decode(errors="replace").replace("\r\n", "\n")
    assert result.returncode == 0, out
    assert f"{shown[0]}: already on the phone\n" in out and f"{shown[1]}: already" not in out
    pushes = [call for call in sandbox.argv() if b"push" in call]
    assert pushes == [sandbox.pushed(shown[1])], pushes
    assert "Pushed Files: 1\nAlready there: 1\n" in out
