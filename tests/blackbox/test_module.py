"""Module archives: detection with the real 7za, staging and root managers."""
import os
import stat
import time
import zipfile

import pytest

import zips
from simphone import Phone
from test_batch import REBOOT_NOTE, batch_output
from test_untrusted import start, wait_for

STAGING = "/data/local/tmp/1.zip"
PROBE = "-d shell su -c {} -V"
INSTALL = {
    "magisk": "-d shell su -c 'magisk --install-module /data/local/tmp/1.zip'",
    "apd": "-d shell su -c 'apd module install /data/local/tmp/1.zip'",
    "ksud": "-d shell su -c 'ksud module install /data/local/tmp/1.zip'",
}
FOUND = {"magisk": "\nMagisk Found!\n", "apd": "\nAPatch Found!\n", "ksud": "\nKernelSU Found!\n"}
NONE_FOUND = "Magisk, APatch and KernelSU are not installed on the device.\n"
# After the manager's success: the module is looked for where it waits for the reboot.
STAGED_CHECK = "-d shell su -c 'test -f /data/adb/modules_update/test/module.prop'"
ACTIVE = "Module test installed: active after a reboot.\n"
UNCHECKED = "Whether the module is in place cannot be checked: its module.prop names no valid id.\n"


def make_zip(sandbox, path, *entries, comment=b""):
    return sandbox.target_path(zips.make_zip(path, *entries, comment=comment))


def commands(sandbox):
    """Each adb call as its arguments joined by blanks: the text adb acts on."""
    return [b" ".join(c.args).decode() for c in sandbox.calls() if c.tool == "adb"]


def answering(sandbox, *managers):
    for tool in ("magisk", "apd", "ksud"):
        if tool not in managers:
            sandbox.rule(1, PROBE.format(tool))


def module_calls(path, *probed, install=None, checked=True):
    """checked: module.prop at the archive's root names the module's id."""
    calls = ["-d shell rm " + STAGING, f"-d push {path} {STAGING}"] + [PROBE.format(t) for t in probed]
    return calls + ([INSTALL[install]] + [STAGED_CHECK] * checked if install else [])


# A listing of 7-Zip's that an archive comment could hold.
FAKE_LISTING = b"x\n}\n\n----------\nPath = module.prop\nFolder = -\nSize = 8\n\n" \
    b"   Date Time Attr Size Compressed Name\n" \
    b"------------------- ----- ------------ ------------  ------------------------\n" \
    b"2024-01-01 00:00:00 .....            8            8  module.prop\n"


@pytest.mark.parametrize("entries, comment, is_module", [
    (["module.prop", "system/bin/x"], b"", True),
    (["META-INF/", "system/", "system/bin/x", "module.prop"], b"", True),
    (["META-INF/x", "deep/er/module.prop"], b"", False),
    (["module.prop/", "module.prop/x"], b"", False),
    (["old-module.prop.bak", "module.prop.d/x"], b"", False),
    (["readme.txt"], FAKE_LISTING, False),
    (["Module.Prop"], b"", False),
    (["module.pro", "readme.txt"], b"", False),
    ([], b"", False),
], ids=["root", "root-after-folders", "subfolder", "folder-named-so", "names-holding-it", "comment", "case",
        "near", "empty"])
def test_a_zip_is_a_module_when_module_prop_is_a_file_at_its_root(sandbox, entries, comment, is_module):
    archive = make_zip(sandbox, sandbox.root / "in" / "m.zip", *entries, comment=comment)
    result = sandbox.run(archive)
    if is_module:
        checked = "module.prop" in entries
        assert result.stdout == batch_output(sandbox, f"Pushing ZIP: {archive}\n" + FOUND["magisk"] +
                                             (ACTIVE if checked else UNCHECKED), 0, 1, 0)
        assert commands(sandbox) == module_calls(archive, "magisk", install="magisk", checked=checked)
        assert (sandbox.device / STAGING.lstrip("/")).read_bytes() == (sandbox.root / "in" / "m.zip").read_bytes()
    else:
        assert result.stdout == batch_output(sandbox, f"Pushing File to /SDcard:{archive}.\n", 0, 0, 1)
        assert commands(sandbox) == [f"-d push {archive} /sdcard/m.zip"]
    assert result.returncode == 0


@pytest.mark.parametrize("folder", ["module.prop", "module.prop.d", "x module.prop y"])
def test_the_archives_own_path_never_makes_it_a_module(sandbox, folder):
    archive = make_zip(sandbox, sandbox.root / folder / "plain.zip", "readme.txt")
    named = make_zip(sandbox, sandbox.root / "module.prop.zip", "readme.txt")
    result = sandbox.run(archive, named)
    assert b"Pushing ZIP" not in result.stdout
    assert commands(sandbox) == [f"-d push {archive} /sdcard/plain.zip", f"-d push {named} /sdcard/module.prop.zip"]


def test_a_folder_is_never_an_archive(sandbox):
    folders = []
    for name in ("pics.zip", "app.apks", "x.apk"):
        folder = sandbox.root / name
        folder.mkdir()
        (folder / "module.prop").write_bytes(b"id=x\n")
        folders.append(sandbox.target_path(folder))
    result = sandbox.run(*folders)
    assert commands(sandbox) == [f"-d push {f} /sdcard/{f.rsplit(sandbox.sep, 1)[1]}" for f in folders]
    assert [c for c in sandbox.calls(helpers=True) if c.tool == "7za"] == []
    assert result.stdout == batch_output(sandbox, "".join(f"Pushing File to /SDcard:{f}.\n" for f in folders), 0, 0, 3)


def test_files_that_are_no_archive_are_pushed(sandbox):
    bogus = sandbox.root / "bogus.zip"
    bogus.write_bytes(b"module.prop is not an archive\n")
    bogus, missing = sandbox.target_path(bogus), sandbox.target_path(sandbox.root / "missing.zip")
    result = sandbox.run(bogus, missing)
    assert commands(sandbox) == [f"-d push {bogus} /sdcard/bogus.zip", f"-d push {missing} /sdcard/missing.zip"]
    assert result.returncode == 0


def test_relative_and_long_archive_paths_are_listed_unchanged(sandbox):
    make_zip(sandbox, sandbox.bin / "rel.ZIP", "module.prop")
    deep = sandbox.root / ("a" * 120) / ("b" * 120) / "long.zip"
    deep = make_zip(sandbox, deep, "module.prop")
    result = sandbox.run("rel.ZIP", deep)
    assert len(deep) > 220
    assert commands(sandbox) == module_calls("rel.ZIP", "magisk", install="magisk") + \
        module_calls(deep, "magisk", install="magisk")
    assert result.stdout.endswith(sandbox.expect("\nInstalled APKs: 0\nInstalled ZIPs: 2\nPushed Files: 0\n" +
                                                 REBOOT_NOTE + "\nPress any key to exit..."))


@pytest.mark.parametrize("managers, probed, install", [
    (["magisk", "apd"], ["magisk"], "magisk"),
    (["apd"], ["magisk", "apd"], "apd"),
    (["ksud"], ["magisk", "apd", "ksud"], "ksud"),
])
def test_the_first_manager_that_answers_installs(sandbox, managers, probed, install):
    answering(sandbox, *managers)
    archive = make_zip(sandbox, sandbox.root / "m.zip", "module.prop")
    result = sandbox.run(archive)
    assert result.stdout == batch_output(sandbox, f"Pushing ZIP: {archive}\n" + FOUND[install] + ACTIVE, 0, 1, 0)
    assert commands(sandbox) == module_calls(archive, *probed, install=install)


def test_without_a_manager_the_module_is_pushed_to_shared_storage(sandbox):
    answering(sandbox)
    archive = make_zip(sandbox, sandbox.root / "m.zip", "module.prop")
    result = sandbox.run(archive)
    assert result.stdout == batch_output(
        sandbox, f"Pushing ZIP: {archive}\n{NONE_FOUND}Pushing File to /SDcard:{archive}.\n", 0, 0, 1)
    assert commands(sandbox) == module_calls(archive, "magisk", "apd", "ksud") + [f"-d push {archive} /sdcard/m.zip"]
    assert (sandbox.device / STAGING.lstrip("/")).exists()  # the last archive stays staged
    assert result.returncode == 0


def test_every_module_archive_is_probed_anew(sandbox):
    answering(sandbox, "apd")
    first = make_zip(sandbox, sandbox.root / "a.zip", "module.prop")
    second = make_zip(sandbox, sandbox.root / "b.zip", "module.prop", "extra")
    result = sandbox.run(first, second)
    assert commands(sandbox) == module_calls(first, "magisk", "apd", install="apd") + \
        module_calls(second, "magisk", "apd", install="apd")
    assert (sandbox.device / STAGING.lstrip("/")).read_bytes() == (sandbox.root / "b.zip").read_bytes()
    assert result.stdout.endswith(sandbox.expect("Installed ZIPs: 2\nPushed Files: 0\n" + REBOOT_NOTE +
                                                 "\nPress any key to exit..."))


def test_a_failed_staging_push_installs_nothing(sandbox):
    earlier = make_zip(sandbox, sandbox.device / STAGING.lstrip("/"), "module.prop", "old")
    archive = make_zip(sandbox, sandbox.root / "m.zip", "module.prop")
    sandbox.rule(1, f"push {archive} {STAGING}")
    result = sandbox.run(archive)
    assert result.stdout == batch_output(
        sandbox, f"Pushing ZIP: {archive}\nFailed to copy the module archive to the device.\n"
        f"Pushing File to /SDcard:{archive}.\n", 0, 0, 1, failed=[archive])
    assert commands(sandbox) == module_calls(archive) + [f"-d push {archive} /sdcard/m.zip"]
    assert not (sandbox.device / STAGING.lstrip("/")).exists(), earlier
    assert result.returncode == 2


def test_a_failed_install_is_reported(sandbox):
    archive = make_zip(sandbox, sandbox.root / "m.zip", "module.prop")
    sandbox.rule(1, "--install-module")
    result = sandbox.run(archive, sandbox.path("ok.apk"))
    assert result.stdout == batch_output(
        sandbox, f"Pushing ZIP: {archive}\n{FOUND['magisk']}Installing APK: {sandbox.path('ok.apk')}\n",
        1, 1, 0, failed=[archive], loaded=False)
    assert result.returncode == 2


def test_a_module_prop_that_cannot_be_read_is_named_so(sandbox):
    # Listed from the central directory, but its own header is broken.
    path = zips.make_zip(sandbox.root / "m.zip", "readme.txt", "module.prop")
    with zipfile.ZipFile(path) as listed:
        header = listed.getinfo("module.prop").header_offset
    data = bytearray(path.read_bytes())
    data[header + 3] = 5
    path.write_bytes(data)
    archive = sandbox.target_path(path)
    result = sandbox.run(archive)
    assert result.stdout == batch_output(
        sandbox, f"Pushing ZIP: {archive}\n{FOUND['magisk']}Whether the module is in place cannot be checked: "
        "its module.prop could not be read from the archive.\n", 0, 1, 0)
    assert commands(sandbox) == module_calls(archive, "magisk", install="magisk", checked=False)
    assert result.returncode == 0


def test_a_device_lost_during_the_batch_fails_the_module_without_probing(sandbox):
    for command in ("adb -d", "adb shell"):  # after the device check, as when the phone went away
        sandbox.rule(1, command)
    archive = make_zip(sandbox, sandbox.root / "m.zip", "module.prop")
    result = sandbox.run(archive)
    assert commands(sandbox) == module_calls(archive) + [f"-d push {archive} /sdcard/m.zip"]
    assert result.stdout.endswith(sandbox.expect(f"Pushed Files: 1\nFailed: 1\n  {archive}\n\nPress any key to exit..."))
    assert result.returncode == 2


MISSING_7ZA = "Cannot tell whether {} is a root module: 7za was not found."
WHERE_TO_PUT_IT = " Put 7za (7za.exe on Windows) in the tools folder."


def without_7za(sandbox, how):
    """The environment of a run that finds no 7za: none in the tools folder
    (the Windows sandbox keeps a double there) and none on the search path."""
    if sandbox.windows:
        sandbox.double("7za").unlink()
    elif how == "not executable":
        (sandbox.bin / "7za").write_text("#!/bin/sh\nexit 0\n")
    return {"PATH": str(sandbox.root / "nowhere")}


@pytest.mark.parametrize("how", ["absent", "not executable"])
def test_without_7za_a_zip_fails_and_the_batch_says_where_to_put_it(sandbox, how):
    if sandbox.windows and how != "absent":
        pytest.skip("cmd finds no program it cannot run")
    module = make_zip(sandbox, sandbox.root / "m.zip", "module.prop")
    plain = make_zip(sandbox, sandbox.root / "plain.zip", "readme.txt")
    photo = sandbox.path("photo.jpg")
    result = sandbox.run(module, photo, plain, env=without_7za(sandbox, how))
    assert result.stdout == batch_output(
        sandbox, MISSING_7ZA.format(module) + WHERE_TO_PUT_IT + "\n"
        f"Pushing File to /SDcard:{photo}.\n" + MISSING_7ZA.format(plain) + "\n", 0, 0, 1, failed=[module, plain])
    assert commands(sandbox) == [f"-d push {photo} /sdcard/photo.jpg"]
    assert result.returncode == 2


def test_without_7za_several_devices_are_told_where_to_put_it_once(sandbox):
    sandbox.rule(0, "adb devices -l", "List of devices attached\\n"
                 "AAA device usb:1-1 model:One transport_id:1\\nBBB device usb:1-2 model:Two transport_id:2\\n")
    first = make_zip(sandbox, sandbox.root / "a.zip", "module.prop")
    second = make_zip(sandbox, sandbox.root / "b.zip", "module.prop")
    result = sandbox.run("--all-devices", first, second, env=without_7za(sandbox, "absent"))
    told = sorted(line for line in result.stdout.decode(errors="replace").splitlines() if "7za was not found" in line)
    assert len(told) == 4
    assert sum(line.endswith(WHERE_TO_PUT_IT) for line in told) == 1
    for device in ("[One] ", "[Two] "):
        mine = [line.removesuffix(WHERE_TO_PUT_IT) for line in told if line.startswith(device)]
        assert mine == [device + MISSING_7ZA.format(first), device + MISSING_7ZA.format(second)]
    assert commands(sandbox) == []
    assert result.returncode == 2


def test_listing_lines_longer_than_1_kib_are_read_whole(sandbox):
    """Through the real pipe: an archive path over 1 KiB holding a
    module.prop folder makes no module; an entry whose listing line, cut at
    its 1024th byte, would leave "Path = module.prop" makes none either; a
    module.prop at the root after a name over 1 KiB still counts."""
    folder = sandbox.root.joinpath(*["d" * 200] * 5, "module.prop", "e" * 100)
    plain = make_zip(sandbox, folder / "plain.zip", "readme.txt")
    cut = make_zip(sandbox, sandbox.root / "cut.zip", "x" * (1024 - len("Path = ")) + "Path = module.prop")
    module = make_zip(sandbox, sandbox.root / "long-entry.zip", "n" * 1100 + "/x", "module.prop")
    result = sandbox.run(plain, cut, module)
    assert len(plain) > 1100
    assert commands(sandbox) == [f"-d push {plain} /sdcard/plain.zip", f"-d push {cut} /sdcard/cut.zip"] + \
        module_calls(module, "magisk", install="magisk")
    assert result.returncode == 0


def test_the_tools_folder_comes_before_the_search_path(sandbox):
    """A 7za in the tools folder lists the archive, not one on the search path."""
    elsewhere = sandbox.root / "elsewhere"
    elsewhere.mkdir()
    ran = sandbox.root / "the-other-7za-ran"
    if sandbox.windows:  # the sandbox keeps its 7za double in the tools folder
        (elsewhere / "7za.bat").write_text(f'@echo x>"{sandbox.target_path(ran)}"\r\n')
    else:
        sandbox.add_double("7za")
        (elsewhere / "7za").write_text(f"#!/bin/sh\necho x >'{ran}'\n")
        (elsewhere / "7za").chmod(0o755)
    archive = make_zip(sandbox, sandbox.root / "m.zip", "module.prop")
    result = sandbox.run(archive, env={"PATH": f"{elsewhere}{os.pathsep}{os.environ['PATH']}"})
    assert not ran.exists()
    assert [c.args for c in sandbox.calls(helpers=True) if c.tool == "7za"] == [
        [b"l", b"-ba", b"-slt", b"-p", b"-sccUTF-8", b"-spd", archive.encode()],
        [b"e", b"-so", b"-y", b"-p", b"-scsUTF-8", b"-spd", archive.encode(), b"module.prop"]]
    assert commands(sandbox) == module_calls(archive, "magisk", install="magisk")
    assert result.returncode == 0


def test_a_batch_file_is_never_taken_for_7za(sandbox):
    """On Windows a batch file starts through cmd, which reads the arguments
    anew: a file named "a&b.zip" would run b.zip. Only programs are tools."""
    if not sandbox.windows:
        pytest.skip("batch files are Windows'")
    sandbox.double("7za").unlink()
    elsewhere = sandbox.root / "elsewhere"
    elsewhere.mkdir()
    ran = sandbox.root / "the-batch-file-ran"
    (elsewhere / "7za.bat").write_text(f'@echo x>"{sandbox.target_path(ran)}"\r\n')
    archive = make_zip(sandbox, sandbox.root / "m&echo.zip", "module.prop")
    result = sandbox.run(archive, env={"PATH": f"{elsewhere}{os.pathsep}{os.environ['PATH']}"})
    assert not ran.exists()
    assert sandbox.expect(f"Cannot tell whether {archive} is a root module: 7za was not found."
                          ) in result.stdout
    assert result.returncode == 2


# ---- on the simulated phone, through the real adb --------------------------

GRANT_SHELL = "grant root to Shell (com.android.shell) in the root manager's app, under Superuser"


@pytest.mark.parametrize("root, says, pushed, status", [
    # Magisk's su answers "Permission denied", status 13: the module is not installed.
    ("magisk", "The root manager refused root to adb's shell (su: Permission denied), so the module is not "
               f"installed. To install it, {GRANT_SHELL}", False, 2),
    # KernelSU's su is not there for the shell until it is granted: as without a manager, pushed.
    ("kernelsu", NONE_FOUND + f"adb's shell found no su. If the device is rooted with KernelSU or APatch, {GRANT_SHELL}",
     True, 0),
])
def test_su_refused_to_the_shell_names_the_setting(sandbox, phones, root, says, pushed, status):
    device = Phone("R58M1", root=root, su_refused=True)
    sandbox.use_phones(phones()(device))
    archive = make_zip(sandbox, sandbox.root / "m.zip", "module.prop")
    result = sandbox.run(archive)
    assert says in result.stdout.decode()
    assert device.modules == []
    assert (device.file("/sdcard/m.zip") is not None) == pushed
    assert result.returncode == status


@pytest.mark.parametrize("root, fail_stage", [("magisk", False), ("kernelsu", False), ("apatch", True),
                                              ("magisk", True)])
def test_a_module_is_installed_only_once_it_waits_for_the_reboot(sandbox, phones, root, fail_stage):
    device = Phone("R58M1", root=root, fail_stage=fail_stage)
    sandbox.use_phones(phones()(device))
    archive = make_zip(sandbox, sandbox.root / "m.zip", "module.prop")
    result = sandbox.run(archive)
    out = result.stdout.decode()
    assert len(device.modules) == 1  # the manager was asked, and said it did it
    # The managers that are not there, and no copy left from before, go unsaid.
    assert result.stderr == b""
    if fail_stage:
        assert ("The root manager reported success, but the module test is not on the device (nothing in "
                "/data/adb/modules_update/test/). Install it from the root manager's app.\n") in out
        assert out.endswith(f"Installed ZIPs: 1\nPushed Files: 0\nFailed: 1\n  {archive}\n\nPress any key to exit...")
        assert result.returncode == 2
    else:
        assert device.file("/data/adb/modules_update/test/module.prop") is not None
        assert ACTIVE + "\nInstalled APKs: 0\nInstalled ZIPs: 1\nPushed Files: 0\n" + REBOOT_NOTE in out
        assert result.returncode == 0


def named_module(path, module_id):
    with zipfile.ZipFile(path, "w") as archive:
        archive.writestr("module.prop", f"id={module_id}\nname={module_id}\nversion=1\nversionCode=1\n")
    return path


def test_two_runs_at_once_on_one_phone_install_each_its_own_module(sandbox, phones):
    """Both stage at the same path on the phone: the second run waits while
    the first one's manager installs (slowly here), so that neither installs
    the other's archive."""
    if sandbox.windows:
        pytest.skip("the simulated phones serve the native adb client only")
    first_install = []

    def slow_first_install(line):
        if "--install-module" in line and not first_install:
            first_install.append(line)
            time.sleep(2)

    phone = Phone("R58M1", root="magisk", on_shell=slow_first_install)
    sandbox.use_phones(phones()(phone))
    sandbox.phone_env = dict(sandbox.phone_env, XDG_CACHE_HOME=str(sandbox.root / "cache"))
    alpha, beta = named_module(sandbox.root / "alpha.zip", "alpha"), named_module(sandbox.root / "beta.zip", "beta")
    runs = [start(sandbox, str(alpha))]
    wait_for(lambda: first_install)
    runs.append(start(sandbox, str(beta)))
    outputs = [run.communicate(timeout=60)[0].decode() for run in runs]
    assert [run.returncode for run in runs] == [0, 0], "\n".join(outputs)
    assert sorted((m.id, m.zip) for m in phone.modules) == [("alpha", alpha.read_bytes()), ("beta", beta.read_bytes())]
    assert "Waiting for another run of Vantrel that is installing a module on this phone.\n" in outputs[1], outputs
    assert [stat.S_IMODE(os.stat(sandbox.root / "cache" / "vantrel-locks").st_mode)] == [0o700]


def test_a_lock_folder_that_others_may_write_to_is_not_used(sandbox, phones):
    """Whoever can write there could hold the phone's turn: the folder is
    named, and the module goes without waiting."""
    if sandbox.windows:
        pytest.skip("POSIX modes")
    phone = Phone("R58M1", root="magisk")
    sandbox.use_phones(phones()(phone))
    folder = sandbox.root / "cache" / "vantrel-locks"
    folder.mkdir(parents=True)
    folder.chmod(0o777)
    result = sandbox.run(str(named_module(sandbox.root / "alpha.zip", "alpha")),
                         env={"XDG_CACHE_HOME": str(sandbox.root / "cache")})
    assert (f"The folder {folder} is not one that only this user can write to, so no run waits for another there. "
            "Remove it, and the next run makes it anew. The module goes without waiting for other runs.\n"
            ).encode() in result.stdout
    assert [m.id for m in phone.modules] == ["alpha"] and result.returncode == 0
    assert list(folder.iterdir()) == []
