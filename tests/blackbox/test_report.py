"""--report FILE: the batch as one JSON document, read back as a script
would, after a whole batch, after a batch stopped by a signal, and the
option's errors. Through the real adb client and simulated phones, and
under Wine through the recording double."""
import json
import os
import re
import signal

import pytest

from simphone import Phone
from test_devices import apk, photo
from test_untrusted import start, wait_for
from zips import make_zip

TEMPORARY = (".vantrel-part", ".vantrel-new")
FIELDS = ["file", "route", "outcome", "reason", "code", "bytes", "seconds"]


def read_report(path):
    """The document, with no temporary file left beside it."""
    assert [p.name for p in path.parent.iterdir() if p.name.endswith(TEMPORARY)] == []
    return json.loads(path.read_bytes().decode("utf-8"))


def by_name(device):
    return {re.split(r"[\\/]", f["file"])[-1]: f for f in device["files"]}


def assert_times(report):
    for key in ("start", "end"):
        assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", report[key]), report[key]
    assert report["start"] <= report["end"]


def test_a_mixed_batch_on_two_phones_one_failing_its_app(sandbox, phones):
    good = Phone("AAAA1", model="Pixel 7", root="magisk")
    failing = Phone("192.168.1.9:5555", usb=False, model="Galaxy S21")
    failing.fail_install = "INSTALL_FAILED_INSUFFICIENT_STORAGE"
    sandbox.use_phones(phones()(good, failing))
    app, picture = apk(sandbox), photo(sandbox)
    module = str(make_zip(sandbox.root / "mod.zip", "module.prop"))
    (sandbox.root / "album.d").mkdir()
    (sandbox.root / "album.d" / "one.jpg").write_bytes(b"one")
    folder = str(sandbox.root / "album.d")
    result = sandbox.run("--all-devices", "--report", "out.json", app, picture, module, folder, "README")
    out = result.stdout.decode()
    assert result.returncode == 2, out

    report = read_report(sandbox.root / "out.json")
    assert (report["program"], report["version"], report["stopped"], report["status"]) == ("Vantrel", "2.9", False, 2)
    assert_times(report)
    devices = {d["serial"]: d for d in report["devices"]}
    assert {k: v for k, v in devices["AAAA1"].items() if k != "files"} == \
        {"serial": "AAAA1", "model": "Pixel_7", "transport": "USB", "server": None}
    assert devices["192.168.1.9:5555"]["transport"] == "Wi-Fi"
    for device in report["devices"]:
        assert [f["file"] for f in device["files"]] == [app, picture, module, folder, "README"]
        assert all(list(f) == FIELDS for f in device["files"])
        assert all(f["seconds"] >= 0 for f in device["files"][:-1]) and device["files"][-1]["seconds"] is None

    size = os.path.getsize
    expected = {
        "app.apk": ("app", "installed", None, None, size(app)),
        "photo.jpg": ("push", "pushed", None, None, size(picture)),
        "album.d": ("push", "pushed", None, None, None),
        "README": ("none", "skipped", "a name without an extension is skipped", None, None),
    }
    good_files = by_name(devices["AAAA1"])
    for name, (route, outcome, reason, code, size_) in expected.items():
        f = good_files[name]
        assert (f["route"], f["outcome"], f["reason"], f["code"], f["bytes"]) == (route, outcome, reason, code, size_)
    assert (good_files["mod.zip"]["route"], good_files["mod.zip"]["outcome"]) == ("module", "installed")

    failed = by_name(devices["192.168.1.9:5555"])
    assert failed["app.apk"]["outcome"] == "failed"
    assert failed["app.apk"]["code"] == "INSTALL_FAILED_INSUFFICIENT_STORAGE"
    # In the words the console showed.
    assert failed["app.apk"]["reason"] and failed["app.apk"]["reason"] in out
    assert failed["photo.jpg"]["outcome"] == "pushed"
    # No root manager there: the module is copied as any other file.
    assert (failed["mod.zip"]["route"], failed["mod.zip"]["outcome"]) == ("module", "pushed")


def test_files_pushed_together_each_get_their_outcome_and_a_share_of_the_time(sandbox, phones):
    phone = Phone(truncate={"f03.txt": 1})
    sandbox.use_phones(phones()(phone))
    paths = []
    for i in range(12):
        path = sandbox.root / f"f{i:02}.txt"
        path.write_bytes(b"x" * (i + 1))
        paths.append(str(path))
    result = sandbox.run("--report", "out.json", *paths)
    assert result.returncode == 2, result.stdout
    files = read_report(sandbox.root / "out.json")["devices"][0]["files"]
    assert [f["outcome"] for f in files] == ["pushed"] * 3 + ["failed"] + ["pushed"] * 8
    assert [f["bytes"] for f in files] == list(range(1, 13))
    assert files[3]["reason"] in result.stdout.decode() and files[3]["reason"].startswith(paths[3])
    # One call pushed them: each file is given an even share of its time.
    assert len({f["seconds"] for f in files}) == 1


@pytest.mark.parametrize("sig", [signal.SIGINT, signal.SIGTERM], ids=["Ctrl-C", "SIGTERM"])
def test_a_stopped_batch_leaves_its_report_with_what_it_never_reached(sandbox, phones, sig):
    if sandbox.windows:
        pytest.skip("POSIX signals")
    phone = Phone(delay=1.0)
    sandbox.use_phones(phones()(phone))
    app, picture = apk(sandbox), photo(sandbox)
    later = sandbox.root / "later.txt"
    later.write_text("never sent")
    program = start(sandbox, "--report", "out.json", picture, app, str(later))
    try:
        wait_for(lambda: any(b.kind == "install" and b.ended is None for b in phone.busy))
        os.kill(program.pid, sig)
        assert program.wait(timeout=30) == -sig
    finally:
        if program.poll() is None:
            program.kill()
        program.stdout.close()
    report = read_report(sandbox.root / "out.json")
    assert (report["stopped"], report["status"]) == (True, None)
    assert_times(report)
    files = by_name(report["devices"][0])
    assert files["photo.jpg"]["outcome"] == "pushed"
    for name in ("app.apk", "later.txt"):
        assert (files[name]["outcome"], files[name]["seconds"], files[name]["bytes"]) == ("not tried", None, None)


def test_a_report_replaces_an_older_one_and_a_name_of_any_bytes_stays_json(sandbox, phones):
    if sandbox.windows:
        pytest.skip("names of any bytes are POSIX's")
    sandbox.use_phones(phones()(Phone()))
    odd = sandbox.root / os.fsdecode(b"caf\xe9.txt")
    odd.write_bytes(b"old bytes")
    (sandbox.root / "out.json").write_text("an older report")
    result = sandbox.run("--report", "out.json", str(odd))
    assert result.returncode == 0, result.stdout
    (entry,) = read_report(sandbox.root / "out.json")["devices"][0]["files"]
    assert entry["file"] == str(sandbox.root) + "/caf\ufffd.txt"
    assert entry["outcome"] == "pushed"


def test_the_report_under_wine_through_the_double(sandbox):
    """Where no phone can be simulated: the doubles answer, the document is
    the same."""
    bad, picture = sandbox.path("dl", "bad.apk"), sandbox.path("dl", "photo.jpg")
    sandbox.rule(1, "install " + bad, "Failure [INSTALL_FAILED_OLDER_SDK]\\n")
    result = sandbox.run("--report", "out.json", bad, picture)
    assert result.returncode == 2, result.stdout
    report = read_report(sandbox.root / "out.json")
    assert (report["stopped"], report["status"]) == (False, 2)
    files = by_name(report["devices"][0])
    assert (files["bad.apk"]["outcome"], files["bad.apk"]["code"]) == ("failed", "INSTALL_FAILED_OLDER_SDK")
    assert files["photo.jpg"]["outcome"] == "pushed"


@pytest.mark.parametrize("args, says", [
    (["a.apk", "--report"], "--report needs the name of a file to write the batch's report to"),
    (["--report=", "a.apk"], "--report needs the name of a file"),
    (["--report", "no-such-folder/out.json", "a.apk"], "The folder of the report file does not exist: no-such-folder."),
    (["--report", "bin", "a.apk"], "--report needs the name of a file, and bin is a folder"),
    (["--report", "out.json", "--dry-run", "a.apk"], "--report and --dry-run cannot go together"),
    (["--report", "out.json"], "--report goes with files"),
])
def test_report_option_errors(sandbox, args, says):
    result = sandbox.run(*args)
    assert says in result.stderr.decode()
    assert b"See vantrel --help." in result.stderr
    assert result.stdout == b"" and result.returncode == 1
    assert sandbox.calls() == []
    assert not (sandbox.root / "out.json").exists()


def test_a_batch_run_again_with_sync_reports_what_the_phone_held_as_skipped(sandbox, phones):
    sandbox.use_phones(phones()(Phone()))
    picture = photo(sandbox)
    assert sandbox.run("--sync", picture).returncode == 0
    result = sandbox.run("--sync", "--report", "out.json", picture)
    assert result.returncode == 0, result.stdout
    (entry,) = read_report(sandbox.root / "out.json")["devices"][0]["files"]
    assert (entry["outcome"], entry["reason"]) == ("skipped", "already on the phone")
    assert entry["reason"] in result.stdout.decode()
