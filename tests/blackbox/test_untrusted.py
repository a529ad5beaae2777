"""Files from strangers, tried as an attacker would, through the real 7za
and the real adb client on simulated phones: no name inside an archive
reaches the computer's other files or the phone's shell, reads are bounded,
7-Zip never prompts, game data stays in its folder, and the private folder
is gone afterwards on every way out."""
import json
import os
import resource
import shutil
import signal
import subprocess
import threading
import time
import zipfile

import pytest

import bundles
from conftest import EXE, WINDOWS
from console import Console
from phone_apk import make_apk
from simphone import Package, Phone
from test_bundles import ARM64_EN, attach, phone  # noqa: F401  attach is a fixture
from test_install_failures import old_app_on_the_double
from zips import make_zip

PACKAGE = "com.example.game"
OBB = f"Android/obb/{PACKAGE}/main.7.{PACKAGE}.obb"


def left_behind(sandbox):
    """The private folders left; not the folder of the locks that runs take
    in turn (there without a home folder), which stays for the next run."""
    return sorted(p.name for p in sandbox.temp.iterdir() if not p.name.startswith("vantrel-locks-"))


def xapk(path, apks, obbs=(), package=PACKAGE):
    """An .xapk whose split_apks are apks ({file: (split id, bytes)}) and
    whose expansions are obbs ([(entry, install_path, bytes)])."""
    files = {"manifest.json": json.dumps({
        "package_name": package, "version_code": "7",
        "split_apks": [{"file": name, "id": split} for name, (split, _) in apks.items()],
        "expansions": [{"file": entry, "install_path": target} for entry, target, _ in obbs]}).encode()}
    files.update({name: data for name, (_, data) in apks.items()})
    files.update({entry: data for entry, _, data in obbs})
    bundles._write(path, files)
    return path


# Each case: a bundle whose entry names are hostile, and the payloads of the
# APKs that must be installed. The decoy stands where a name from the
# archive, taken as a path from the private folder (TMPDIR/vantrel-XXXXXX),
# would lead.
DECOY = b"PK the computer's own APK"


def zip_slip_flat(root):
    bundles._write(root / "app.apks", {"../../decoy/base.apk": bundles.apk("bundled base"),
                                       "split_config.en.apk": bundles.apk("en")})
    return root / "app.apks", ["bundled base", "en"]


def shell_words(root):
    apks = {"x;setprop persist.pwned 1;.apk": ("base", bundles.apk("base")),
            "$(setprop persist.pwned 2)`setprop persist.pwned 3`.apk": ("config.arm64_v8a", bundles.apk("abi")),
            "a' b\" c|d&e>f.apk": ("config.en", bundles.apk("en"))}
    return xapk(root / "game.xapk", apks), ["base", "abi", "en"]


def odd_but_fair(root):
    apks = {"My Game (1) it's \"ok\".apk": ("base", bundles.apk("base")),
            "  caf\u00e9 \u4e2d\u6587 \U0001F600  .apk": ("config.arm64_v8a", bundles.apk("abi")),
            "-d --user 0.apk": ("config.xxhdpi", bundles.apk("density")),
            "dir with space/100% *?.apk": ("config.en", bundles.apk("en"))}
    return xapk(root / "game.xapk", apks), ["base", "abi", "density", "en"]


@pytest.mark.parametrize("make", [zip_slip_flat, shell_words, odd_but_fair], ids=lambda f: f.__name__)
def test_bundle_entry_names_are_never_paths_nor_shell_words(sandbox, attach, make):
    device = attach(phone(**ARM64_EN))
    decoy = sandbox.root / "decoy" / "base.apk"
    decoy.parent.mkdir()
    decoy.write_bytes(DECOY)
    bundle, payloads = make(sandbox.root)
    result = sandbox.run(str(bundle))
    assert result.returncode == 0, result.stdout.decode(errors="replace")
    assert len(device.installs) == 1
    assert sorted(data for _, data in device.installs[0].apks) == sorted(bundles.apk(p) for p in payloads)
    assert "persist.pwned" not in device.props and not any("pwned" in line for line in device.shell_log)
    assert decoy.read_bytes() == DECOY and left_behind(sandbox) == []


@pytest.mark.parametrize("entry", ["../../decoy/secret", "/etc/../decoy/secret", "main;reboot;$(reboot).obb",
                                   f"{OBB} ", "\u6e38\u620f \U0001F3AE.obb"])
def test_game_data_entries_are_copied_from_the_bundle_only(sandbox, attach, entry):
    device = attach(phone(**ARM64_EN))
    decoy = sandbox.root / "decoy" / "secret"
    decoy.parent.mkdir()
    decoy.write_bytes(b"-----BEGIN OPENSSH PRIVATE KEY-----")
    bundle = xapk(sandbox.root / "game.xapk", {"game.apk": ("base", bundles.apk("base"))},
                  [(entry, OBB, b"the game's own data")])
    result = sandbox.run(str(bundle))
    assert result.returncode == 0, result.stdout.decode(errors="replace")
    assert device.file("/sdcard/" + OBB) == b"the game's own data"
    assert device.reboots == [] and left_behind(sandbox) == []


@pytest.mark.parametrize("package, target", [
    (PACKAGE, "DCIM/Camera/IMG_0001.jpg"),
    (PACKAGE, f"Android/obb/{PACKAGE}/../../../DCIM/Camera/IMG_0001.jpg"),
    (PACKAGE, "Android/obb/com.other.app/main.7.com.other.app.obb"),
    (PACKAGE, f"Android/data/{PACKAGE}/main.7.{PACKAGE}.obb"),
    (PACKAGE, f"Android/obb/{PACKAGE}/config.txt"),
    ("../../DCIM/Camera", "Android/obb/../../DCIM/Camera/main.7.../../DCIM/Camera.obb"),
    (f"{PACKAGE};reboot", f"Android/obb/{PACKAGE};reboot/main.7.{PACKAGE};reboot.obb"),
])
def test_game_data_goes_only_into_the_apps_obb_folder(sandbox, attach, package, target):
    device = attach(phone(**ARM64_EN))
    photo = device.host_path("/sdcard/DCIM/Camera/IMG_0001.jpg")
    photo.parent.mkdir(parents=True)
    photo.write_bytes(b"\xff\xd8 the user's photo")
    bundle = xapk(sandbox.root / "game.xapk", {"game.apk": ("base", bundles.apk("base"))},
                  [("game.obb", target, b"not a photo")], package=package)
    result = sandbox.run(str(bundle))
    out = result.stdout.decode()
    assert "which is no Android package name" in out or f"would put game.obb at {target}" in out
    assert result.returncode == 2 and device.installs == [] and device.reboots == []
    assert photo.read_bytes() == b"\xff\xd8 the user's photo"
    assert left_behind(sandbox) == []


@pytest.mark.parametrize("entries, comment, staged", [
    (["module.prop", "../../../../escaped", "/abs/escaped", "system/bin/../../../escaped2"], b"", True),
    (["module.prop/", "module.prop/x", "sub/module.prop", "old-module.prop.bak"], b"", False),
    (["readme.txt"], b"\n----------\nPath = module.prop\nFolder = -\n", False),
], ids=["zip-slip-module", "no-root-file", "comment"])
def test_a_module_archive_goes_to_the_phone_whole_and_only_when_it_is_one(sandbox, attach, entries, comment,
                                                                           staged):
    device = attach(Phone("R58M1", root="magisk"))
    archive = make_zip(sandbox.root / "in" / "m.zip", *entries, comment=comment)
    result = sandbox.run(str(archive))
    assert result.returncode == 0, result.stdout.decode(errors="replace")
    assert [m.zip for m in device.modules] == ([archive.read_bytes()] if staged else [])
    assert device.file("/sdcard/m.zip") == (None if staged else archive.read_bytes())
    # The phones' storage aside, where the root manager unpacked it.
    outside_phones = [p for p in sandbox.root.rglob("escaped*")
                      if not p.relative_to(sandbox.root).parts[0].startswith("phones")]
    assert outside_phones == []


@pytest.mark.parametrize("name", ["pics.zip", "app.apks", "game.xapk", "old.apkm", "x.apk"])
def test_a_folder_is_copied_as_a_folder_whatever_its_name(sandbox, attach, name):
    device = attach(Phone("R58M1", root="magisk"))
    folder = sandbox.root / name
    (folder / "sub").mkdir(parents=True)
    (folder / "a.jpg").write_bytes(b"a")
    (folder / "sub" / "b.jpg").write_bytes(b"b")
    module = make_zip(sandbox.root / "m.zip", "module.prop")
    result = sandbox.run(str(folder), str(module))
    assert result.returncode == 0, result.stdout.decode(errors="replace")
    assert f"Pushing File to /SDcard:{folder}.\n" in result.stdout.decode()
    assert device.file(f"/sdcard/{name}/a.jpg") == b"a" and device.file(f"/sdcard/{name}/sub/b.jpg") == b"b"
    # The module after it is staged and installed as ever.
    assert device.installs == [] and [m.zip for m in device.modules] == [module.read_bytes()]


def test_a_temporary_folder_that_does_not_exist_is_named_not_replaced(sandbox, attach):
    device = attach(phone(**ARM64_EN))
    bundle = sandbox.root / "app.apks"
    bundles.flat_set(bundle)
    missing = sandbox.root / "no such folder"
    result = sandbox.run(str(bundle), env={"TMPDIR": str(missing)})
    assert (f"The folder for temporary files does not exist: TMPDIR={missing}. Make it, or set TMPDIR to a "
            "folder that exists.\n").encode() in result.stdout
    assert result.returncode == 2 and device.installs == []
    assert not missing.exists() and list(sandbox.bin.glob("vantrel-*")) == []


# ---- a small file that expands to a large one ------------------------------

@pytest.fixture(scope="session")
def huge_toc(tmp_path_factory):
    """A bundle of about 1 MB whose toc.pb unpacks to 1 GiB; made once."""
    path = tmp_path_factory.mktemp("huge") / "huge.apks"
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        with archive.open("toc.pb", "w", force_zip64=True) as toc:
            zeros = bytes(1 << 20)
            for _ in range(1024):
                toc.write(zeros)
        archive.writestr("base.apk", bundles.apk("base"))
    return path


def sanitized():
    return b"__asan_init" in EXE.read_bytes()


def test_a_huge_table_of_contents_is_refused_within_a_memory_limit(sandbox, attach, huge_toc):
    if WINDOWS or sanitized():
        pytest.skip("Wine and the sanitizers reserve large address ranges: the plain native build only")
    device = attach(phone(**ARM64_EN))
    photo = sandbox.root / "photo.jpg"
    photo.write_bytes(b"\xff\xd8 after the bundle")
    limit = 512 << 20

    def limited():
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    result = sandbox.run(str(huge_toc), str(photo), preexec_fn=limited)
    assert (b"The bundle's toc.pb is too large to be a bundle's table of contents (more than 16 MiB), so the "
            b"bundle is refused.\n") in result.stdout
    # The rest of the batch goes on.
    assert device.file("/sdcard/photo.jpg") == photo.read_bytes()
    assert result.returncode == 2 and left_behind(sandbox) == []


# ---- password prompts ---------------------------------------------------------

def encrypted(path, *members, kind="zip"):
    """An archive made by 7-Zip with a password: a ZIP whose entries are
    encrypted, or a 7z archive whose very names are (named path all the same)."""
    folder = path.parent / (path.name + ".in")
    folder.mkdir()
    for name, data in members:
        (folder / name).write_bytes(data)
    made = path.with_suffix("." + kind)
    options = ["-tzip"] if kind == "zip" else ["-t7z", "-mhe=on"]
    subprocess.run([shutil.which("7za"), "a", "-psecret", *options, str(made), *(m for m, _ in members)],
                   cwd=folder, check=True, capture_output=True)
    made.rename(path)
    return path


@pytest.mark.parametrize("name, kind, says", [
    ("app.apks", "zip", "This bundle is protected by a password"),
    ("game.xapk", "zip", "This bundle is protected by a password"),
    # Even the names need the password: 7-Zip would ask for it to list them.
    ("module.zip", "7z", "Pushing File to /SDcard:"),
])
def test_a_password_protected_archive_never_waits_for_a_password(sandbox, attach, name, kind, says):
    if not shutil.which("7za"):
        pytest.skip("7za makes the archives")
    device = attach(Phone("R58M1", root="magisk"))
    archive = encrypted(sandbox.root / name, ("module.prop", b"id=x\n"), ("base.apk", bundles.apk("base")), kind=kind)
    terminal = Console(sandbox, str(archive))
    shown = terminal.read_until("Press any key to exit...", timeout=20)
    assert says in shown and "Enter password" not in shown
    assert terminal.finish() == (0 if name == "module.zip" else 2)
    assert device.installs == [] and device.modules == []


# ---- every way out --------------------------------------------------------------

SLOW_7ZA = """#!/bin/sh
# The real 7za; then, once it has written an entry out, a long pause.
"{real}" "$@"
status=$?
if [ "$1" = e ]; then touch "{marker}"; sleep 60; fi
exit $status
"""


def slow_unpacking(sandbox):
    """A 7za in the tools folder that stops after taking out an entry; the
    file that says it has."""
    marker = sandbox.root / "unpacking"
    (sandbox.bin / "7za").write_text(SLOW_7ZA.format(real=shutil.which("7za"), marker=marker))
    (sandbox.bin / "7za").chmod(0o755)
    return lambda devices: marker.exists()


def installing(devices):
    return all(any(b.kind == "install" and b.ended is None for b in d.busy) for d in devices)


def start(sandbox, *args):
    env = dict(os.environ, XDG_DATA_HOME=str(sandbox.data), **sandbox.phone_env)
    env.pop("ANDROID_SERIAL", None)
    return subprocess.Popen([str(sandbox.exe), *args], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, env=env, cwd=sandbox.root, start_new_session=True,
                            preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_CORE, (0, 0)))


def wait_for(condition, timeout=30):
    deadline = time.monotonic() + timeout
    while not condition():
        assert time.monotonic() < deadline, "the moment never came"
        time.sleep(0.05)


@pytest.mark.parametrize("moment, count, sig, group", [
    ("reading", 1, signal.SIGINT, True),
    ("unpacking", 1, signal.SIGINT, True),
    ("unpacking", 2, signal.SIGINT, True),
    ("installing", 1, signal.SIGINT, True),
    ("installing", 2, signal.SIGINT, True),
    ("installing", 1, signal.SIGQUIT, True),
    ("unpacking", 1, signal.SIGTERM, False),
    ("installing", 2, signal.SIGTERM, False),
    ("installing", 1, signal.SIGHUP, False),
], ids=["Ctrl-C-reading-toc", "Ctrl-C-unpacking", "Ctrl-C-unpacking-2-phones", "Ctrl-C-installing",
        "Ctrl-C-installing-2-phones", "Ctrl-backslash-installing", "SIGTERM-unpacking", "SIGTERM-installing-2-phones",
        "SIGHUP-installing"])
def test_the_private_folder_goes_when_a_signal_ends_the_batch(sandbox, attach, moment, count, sig, group):
    """Ctrl-C and Ctrl-\\ reach the whole process group, as a terminal sends
    them; SIGTERM and SIGHUP the program alone. Reading: toc.pb comes through
    a pipe; unpacking: an APK goes into a file of the private folder."""
    if WINDOWS:
        pytest.skip("POSIX signals")
    devices = [phone(**ARM64_EN, serial=f"SLOW{i}") for i in range(count)]
    for device in devices:
        device.delay = 5
    attach(*devices)
    reached = installing if moment == "installing" else slow_unpacking(sandbox)
    bundle = sandbox.root / "app.apks"
    (bundles.bundletool_set if moment == "reading" else bundles.flat_set)(bundle)
    program = start(sandbox, *(["--all-devices"] if count > 1 else []), str(bundle), str(bundle))
    try:
        wait_for(lambda: reached(devices))
        time.sleep(0.2)
        assert left_behind(sandbox) != [], "nothing to clean up yet"
        if group:
            os.killpg(program.pid, sig)
        else:
            os.kill(program.pid, sig)
        assert program.wait(timeout=30) == -sig
    finally:
        if program.poll() is None:
            program.kill()
        try:
            os.killpg(program.pid, signal.SIGKILL)  # the tools it started
        except ProcessLookupError:
            pass
        program.stdout.close()
    assert left_behind(sandbox) == []


def test_a_failure_on_one_phone_leaves_no_folder_of_either(sandbox, attach):
    devices = [phone(**ARM64_EN, serial="AAAA1"), phone(**ARM64_EN, serial="BBBB2")]
    devices[1].fail_install = "INSTALL_FAILED_INSUFFICIENT_STORAGE"
    attach(*devices)
    bundle = sandbox.root / "app.apks"
    bundles.bundletool_set(bundle)
    result = sandbox.run("--all-devices", str(bundle))
    assert result.returncode == 2
    assert len(devices[0].installs) == 1 and devices[1].installs == []
    assert left_behind(sandbox) == []


def run_into_a_closed_pipe(sandbox, *args):
    """The program's status, run as by `vantrel ARGS 2>&1 | head` whose head
    has ended before the batch begins."""
    reader, writer = os.pipe()
    os.close(reader)
    try:
        return sandbox.run(*args, stdin=b"", stdout=writer, stderr=writer).returncode
    finally:
        os.close(writer)


@pytest.mark.parametrize("refused", [False, True], ids=["all-go-in", "one-refused"])
def test_a_closed_output_stops_no_work_half_done(sandbox, attach, refused):
    """`vantrel ... 2>&1 | head`, its reader gone before the batch begins: the
    batch goes on to its end through adb writing into the same closed pipe,
    the reinstall of --replace included, removes the private folder and ends
    with the batch's status."""
    device = attach(phone(**ARM64_EN))
    device.root = {"magisk"}
    device.packages["com.example.app"] = Package("com.example.app", version_code=1, signer=b"other key")
    device.install_failures = {"com.example.broken": "INSTALL_FAILED_INSUFFICIENT_STORAGE"}
    app, broken, bundle, photo = (sandbox.root / name for name in ("app.apk", "broken.apk", "set.apks", "photo.jpg"))
    app.write_bytes(make_apk("com.example.app", 2))
    broken.write_bytes(make_apk("com.example.broken"))
    bundles.flat_set(bundle)
    photo.write_bytes(b"jpeg" * 1000)
    files = [app, bundle, make_zip(sandbox.root / "mod.zip", "module.prop"), photo] + ([broken] if refused else [])
    assert run_into_a_closed_pipe(sandbox, "--replace", *map(str, files)) == (2 if refused else 0)
    assert device.uninstalls == [("com.example.app", [])] and device.packages["com.example.app"].signer == b"test key"
    assert [i.kind for i in device.installs] == ["install", "install-multiple"]
    assert [m.staged for m in device.modules] == [True]
    assert device.file("/sdcard/photo.jpg") == photo.read_bytes()
    assert left_behind(sandbox) == []


def test_a_closed_output_stops_no_work_half_done_through_the_doubles(sandbox):
    """The same on the Windows build, whose adb is a double here: saved,
    removed, installed once more (refused again), the old one put back, and
    the photo pushed after it."""
    (sandbox.root / "app.apk").write_bytes(make_apk("com.example.app"))
    app, photo = sandbox.target_path(sandbox.root / "app.apk"), sandbox.path("photo.jpg")
    old_app_on_the_double(sandbox)
    sandbox.rule(1, "adb -d install", "Failure [INSTALL_FAILED_VERSION_DOWNGRADE]\\n")
    sandbox.rule(0, "adb -d uninstall", "Success\\n")
    assert run_into_a_closed_pipe(sandbox, "--replace", app, photo) == 2
    assert [argv[2] for argv in sandbox.argv()] == [b"install", b"shell", b"shell", b"pull", b"uninstall", b"install",
                                                    b"install", b"push"]


# ---- the chosen device only -------------------------------------------------------

def test_a_phone_that_replaces_the_usb_phone_mid_batch_gets_nothing(sandbox, phones):
    usb = Phone("R58M1", delay=1)
    server = phones()(usb)
    sandbox.use_phones(server)
    apps = []
    for i in range(4):
        app = sandbox.root / f"app{i}.apk"
        make_zip(app, "AndroidManifest.xml")
        apps.append(str(app))
    wifi = Phone("192.168.1.9:5555", usb=False)

    def swap():  # while the first install is under way
        wait_for(lambda: installing([usb]))
        server.remove(usb.serial)
        server.add(wifi)
    swapping = threading.Thread(target=swap)
    swapping.start()
    result = sandbox.run(*apps)
    swapping.join()
    out = result.stdout.decode()
    assert len(usb.installs) == 1
    assert wifi.installs == [] and wifi.shell_log == []
    assert result.returncode == 2
    assert out.endswith("Failed: 3\n" + "".join(f"  {a}\n" for a in apps[1:]) + "\nPress any key to exit...")
