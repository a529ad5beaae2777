"""Before the installed app is removed to let the new APK in, its APKs are
saved in the user's data folder: the old version goes back on when the new
one then fails, and nothing is removed when the copy cannot be made whole."""
import os
import signal

import pytest

from phone_apk import make_apk
from test_install_failures import PACKAGE, holding, the_apk
from test_untrusted import start

OLD_SPLIT = make_apk(PACKAGE, 9, split="config.en")


def with_split(phone):
    """The installed app as a bundle: its base APK and one split."""
    old = phone.packages[PACKAGE]
    old.apks = [("base.apk", make_apk(PACKAGE, old.version_code, signer=old.signer)),
                ("split_config.en.apk", OLD_SPLIT)]
    return phone


def saved_line(sandbox, version):
    return f"Saved the installed {PACKAGE} (version code {version}) in {sandbox.removed_shown(f'{PACKAGE}-{version}')}.\n"


def leftovers(sandbox):
    """What the data folder holds besides the copies."""
    folder = sandbox.removed()
    return sorted(p.name for p in folder.iterdir() if ".saving" in p.name) if folder.exists() else []


@pytest.mark.parametrize("kind, version", [("downgrade", 9), ("signature", 1)])
def test_the_old_apks_are_saved_before_the_removal_and_stay_after_it(sandbox, phones, kind, version):
    phone = with_split(holding(kind))
    old_apks = list(phone.packages[PACKAGE].apks)
    sandbox.use_phones(phones()(phone))
    apk = the_apk(sandbox)
    result = sandbox.run("--replace", str(apk))
    out = result.stdout.decode()
    assert result.returncode == 0, out
    assert phone.uninstalls == [(PACKAGE, [])] and phone.packages[PACKAGE].version_code == 2
    folder = sandbox.removed(f"{PACKAGE}-{version}")
    assert sorted(p.name for p in folder.iterdir()) == ["base.apk", "split_config.en.apk"]
    assert [(name, (folder / name).read_bytes()) for name, _ in old_apks] == old_apks
    # Named before anything is removed.
    assert out.index(saved_line(sandbox, version)) < out.index(f"Removing {PACKAGE}, then installing")
    assert leftovers(sandbox) == []


def test_the_same_version_saved_again_replaces_the_earlier_copy(sandbox, phones):
    phone = holding("downgrade")
    old = make_apk(PACKAGE, 9)
    phone.packages[PACKAGE].apks = [("base.apk", old)]
    sandbox.use_phones(phones()(phone))
    folder = sandbox.removed(f"{PACKAGE}-9")
    folder.mkdir(parents=True)
    (folder / "base.apk").write_bytes(b"an older copy")
    (folder / "split_config.fr.apk").write_bytes(b"a split the app no longer has")
    assert sandbox.run("--replace", str(the_apk(sandbox))).returncode == 0
    assert [p.name for p in folder.iterdir()] == ["base.apk"]
    assert (folder / "base.apk").read_bytes() == old


@pytest.mark.parametrize("split", [True, False], ids=["install-multiple", "install"])
def test_when_the_new_apk_fails_after_the_removal_the_old_one_goes_back(sandbox, phones, split):
    phone = holding("signature")
    # Once the old app is gone, the phone has no room for the new one.
    phone.on_uninstall = lambda package: phone.install_failures.update(
        {b"new bytes": "INSTALL_FAILED_INSUFFICIENT_STORAGE"})
    if split:
        with_split(phone)
    sandbox.use_phones(phones()(phone))
    apk = sandbox.root / "app.apk"
    apk.write_bytes(make_apk(PACKAGE, 2, files={"assets/x": b"new bytes"}))
    result = sandbox.run("--replace", str(apk))
    out = result.stdout.decode()
    assert result.returncode == 2, out
    assert phone.uninstalls == [(PACKAGE, [])], out
    back = phone.packages[PACKAGE]
    assert (back.signer, back.version_code) == (b"other key", 1)
    assert phone.installs[-1].kind == ("install-multiple" if split else "install")
    assert [name for name, _ in phone.installs[-1].apks] == (["base.apk", "split_config.en.apk"] if split
                                                            else ["base.apk"])
    said = (f"The old {PACKAGE} (version code 1) is back on the phone, but not its data: the removal deleted it.\n")
    assert out.index("INSTALL_FAILED_INSUFFICIENT_STORAGE") < out.index(said) < out.index("Failed: 1")
    assert sandbox.removed(f"{PACKAGE}-1", "base.apk").exists()


@pytest.mark.parametrize("switches, why", [
    ({"short_pulls": {"split_config.en.apk": 100}}, f"the copy of split_config.en.apk has 100 of its {len(OLD_SPLIT)} bytes"),
    ({"private": ["/data/adb", "/data/app"]}, "adb could not pull base.apk ("),
], ids=["a-pull-comes-short", "a-pull-is-refused"])
def test_an_app_that_cannot_be_saved_whole_is_not_removed(sandbox, phones, switches, why):
    phone = with_split(holding("signature", **switches))
    sandbox.use_phones(phones()(phone))
    apk = the_apk(sandbox)
    result = sandbox.run("--replace", str(apk))
    out = result.stdout.decode()
    assert result.returncode == 2, out
    assert phone.uninstalls == [] and phone.packages[PACKAGE].signer == b"other key"
    assert f"Could not save the installed {PACKAGE} first: {why}" in out
    assert f". Nothing was removed, so {apk} is not installed.\n" in out
    assert not sandbox.removed(f"{PACKAGE}-1").exists() and leftovers(sandbox) == []


def test_several_devices_save_the_app_each_and_keep_one_copy_of_a_version(sandbox, phones):
    first, second = holding("downgrade", "AAAA1", model="Pixel 7"), holding("downgrade", "BBBB2", model="Pixel 8")
    sandbox.use_phones(phones()(first, second))
    result = sandbox.run("--all-devices", "--replace", str(the_apk(sandbox)))
    out = result.stdout.decode()
    assert result.returncode == 0, out
    for phone in (first, second):
        assert phone.uninstalls == [(PACKAGE, [])] and phone.packages[PACKAGE].version_code == 2
        assert f"[{phone.model.replace(' ', '_')}] " + saved_line(sandbox, 9) in out
    assert [p.name for p in sandbox.removed().iterdir()] == [f"{PACKAGE}-9"]


SAVING = "A copy of the old app is being saved: nothing is removed, and then the run stops."


def test_sigterm_during_the_save_leaves_the_app_on_the_phone(sandbox, phones):
    """The copy is made whole, and the run stops before the removal."""
    if sandbox.windows:
        pytest.skip("POSIX signals")
    program = []

    def on_shell(line):
        if line.startswith("pm path") and program:
            os.kill(program[0].pid, signal.SIGTERM)

    phone = holding("signature", on_shell=on_shell)
    sandbox.use_phones(phones()(phone))
    program.append(start(sandbox, "--replace", str(the_apk(sandbox))))
    out = program[0].communicate(timeout=60)[0].decode()
    assert program[0].returncode == -signal.SIGTERM, out
    assert phone.uninstalls == [] and phone.packages[PACKAGE].signer == b"other key"
    assert out.count(SAVING) == 1 and "Removing" not in out, out
    assert sandbox.removed(f"{PACKAGE}-1", "base.apk").read_bytes() == phone.packages[PACKAGE].apks[0][1]
    assert leftovers(sandbox) == []


def test_a_data_folder_that_cannot_be_made_removes_nothing(sandbox, phones):
    if sandbox.windows:
        pytest.skip("XDG_DATA_HOME")
    phone = holding("signature")
    sandbox.use_phones(phones()(phone))
    blocked = sandbox.root / "a file"
    blocked.write_text("not a folder")
    apk = the_apk(sandbox)
    result = sandbox.run("--replace", str(apk), env={"XDG_DATA_HOME": str(blocked)})
    out = result.stdout.decode()
    assert result.returncode == 2, out
    assert phone.uninstalls == [] and phone.packages[PACKAGE].signer == b"other key"
    assert f"Could not save the installed {PACKAGE} first: the folder {blocked}/vantrel/removed/" in out
    assert f"could not be made (Not a directory). Nothing was removed, so {apk} is not installed.\n" in out
