"""The simulated phone as the real adb client sees it: each test starts a
server with phones, runs Debian's adb against it and checks what the
client prints and what reached the phone."""
import hashlib
import io
import json
import os
import pathlib
import pty
import select
import signal
import shutil
import subprocess
import threading
import time
import zipfile

import pytest

import modern_adb
import phone_axml
from phone_apk import make_apk, read_apk
from phone_records import Package
from simphone import Pairing, Phone, Server, most_at_once

ADB = shutil.which("adb")
if ADB is None:
    pytest.skip("the adb client is not installed (apt-get install adb)", allow_module_level=True)

UNAUTHORIZED = ("error: device unauthorized.\n"
                "This adb server's $ADB_VENDOR_KEYS is not set\n"
                "Try 'adb kill-server' if that seems wrong.\n"
                "Otherwise check for a confirmation dialog on your device.\n")


@pytest.fixture
def start(tmp_path):
    """start(phone, ...) -> a running Server; afterwards: stopped, no real
    adb server left behind, nothing failed or went unanswered inside."""
    servers = []

    def start(*phones):
        server = Server(phones, root=tmp_path / f"phones{len(servers)}").start()
        servers.append(server)
        return server

    yield start
    for server in servers:
        server.stop()
        server.check()


def adb(server, *args, env=None, input=None, cwd=None):
    environment = {k: v for k, v in os.environ.items() if k not in ("ANDROID_SERIAL", "TERM")}
    environment.update(server.env(), **(env or {}))
    stdin = {"input": input} if input is not None else {"stdin": subprocess.DEVNULL}
    return subprocess.run([ADB, *args], env=environment, capture_output=True, timeout=30, cwd=cwd, **stdin)


def used(server):
    """The serials of the phones that got a device service."""
    return [serial for serial, _ in server.requests if serial]


def module_zip(name="Test Module", module_id="test"):
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w") as archive:
        archive.writestr("module.prop", f"id={module_id}\nname={name}\nversion=1\n")
        archive.writestr("system/bin/hello", "#!/system/bin/sh\necho hello\n")
    return data.getvalue()


# ---- device lists ------------------------------------------------------------

def test_devices_list_a_mix_of_phones_as_the_real_server(start):
    server = start(Phone("ZNET", usb=False, state="device", model="Pixel 7 (Pro)"),
                   Phone("192.168.1.7:5555", usb=False),
                   Phone("BETA", state="unauthorized"),
                   Phone("ALPHA", model="Fake Phone"),
                   Phone("GAMMA", state="no permissions"))
    result = adb(server, "devices", "-l")
    assert result.returncode == 0
    assert result.stdout.decode() == (
        "List of devices attached\n"
        "ALPHA                  device usb:1-2 product:fakeprod model:Fake_Phone device:fakedev transport_id:4\n"
        "BETA                   unauthorized usb:1-1 transport_id:3\n"
        "GAMMA                  no permissions (user in plugdev group; are your udev rules wrong?); "
        "see [http://developer.android.com/tools/device.html] usb:1-3 transport_id:5\n"
        "192.168.1.7:5555       device product:fakeprod model:Fake_Phone device:fakedev transport_id:2\n"
        "ZNET                   device product:fakeprod model:Pixel_7__Pro_ device:fakedev transport_id:1\n"
        "\n")
    short = adb(server, "devices").stdout.decode().splitlines()
    assert short[1:4] == ["ALPHA\tdevice", "BETA\tunauthorized", "GAMMA\tno permissions "
                          "(user in plugdev group; are your udev rules wrong?); "
                          "see [http://developer.android.com/tools/device.html]"]


def test_no_phone_is_an_empty_list(start):
    result = adb(start(), "devices")
    assert (result.returncode, result.stdout) == (0, b"List of devices attached\n\n")


def test_phones_come_and_go_and_change_state_at_run_time(start):
    server = start()
    late = Phone("LATE", state="offline")
    server.add(late)
    assert adb(server, "get-state").stdout == b"offline\n"
    threading.Timer(0.3, lambda: setattr(late, "state", "device")).start()
    assert adb(server, "wait-for-device").returncode == 0
    assert adb(server, "shell", "echo", "up").stdout == b"up\n"
    server.remove("LATE")
    assert adb(server, "devices").stdout == b"List of devices attached\n\n"


# ---- choosing a phone ------------------------------------------------------------

USB1, USB2, NET = "FAKE0001", "FAKE0002", "10.0.0.9:5555"
SELECTION = [
    # phones (serial, state, usb), adb options, ANDROID_SERIAL, phone used or (stderr, exit)
    ([], [], None, ("error: no devices/emulators found\n", 1)),
    ([(NET, "device", False)], ["-d"], None, ("error: no devices found\n", 1)),
    ([(USB1, "device", True)], ["-e"], None, ("error: no emulators found\n", 1)),
    ([(USB1, "device", True), (NET, "device", False)], [], None, ("error: more than one device/emulator\n", 1)),
    ([(USB1, "device", True), (USB2, "device", True)], ["-d"], None, ("error: more than one device\n", 1)),
    ([(USB1, "device", True)], ["-s", "NOPE"], None, ("error: device 'NOPE' not found\n", 1)),
    ([(USB1, "device", True)], ["-t", "7"], None, ("error: no device with transport id '7'\n", 1)),
    ([(USB1, "unauthorized", True)], [], None, (UNAUTHORIZED, 1)),
    ([(USB1, "offline", True)], ["-d"], None, ("error: device offline\n", 1)),
    ([(USB1, "authorizing", True)], [], None, ("error: device still authorizing\n", 1)),
    ([(USB1, "connecting", True)], [], None, ("error: device still connecting\n", 1)),
    ([(USB1, "no permissions", True)], [], None,
     ("error: insufficient permissions for device: user in plugdev group; are your udev rules wrong?\n"
      "See [http://developer.android.com/tools/device.html] for more information\n", 1)),
    ([(USB1, "device", True), (NET, "device", False)], ["-d"], None, USB1),
    ([(USB1, "device", True), (NET, "device", False)], ["-e"], None, NET),
    ([(USB1, "device", True), (USB2, "device", True)], ["-s", USB2], None, USB2),
    ([(USB1, "device", True), (USB2, "device", True)], [], USB2, USB2),
    ([(USB1, "device", True), (USB2, "device", True)], ["-s", USB1], USB2, USB1),
    ([(USB1, "device", True), (USB2, "unauthorized", True)], ["-t", "1"], None, USB1),
    ([(USB1, "device", True), (NET, "device", False)], ["-s", "10.0.0.9"], None, NET),
    ([(USB1, "device", True), (NET, "device", False)], ["-s", "tcp:10.0.0.9:5555"], None, NET),
]


@pytest.mark.parametrize("phones, options, serial_env, expected", SELECTION)
def test_the_client_picks_the_phone_or_prints_the_real_error(start, phones, options, serial_env, expected):
    server = start(*(Phone(serial, state=state, usb=usb) for serial, state, usb in phones))
    result = adb(server, *options, "shell", "echo", "hi", env={"ANDROID_SERIAL": serial_env} if serial_env else None)
    if isinstance(expected, tuple):
        assert (result.stderr.decode(), result.returncode) == expected
        assert used(server) == []
    else:
        assert (result.stdout, result.returncode) == (b"hi\n", 0)
        assert used(server) == [expected]


# The sync client's errors go to stdout when it is not a terminal.
@pytest.mark.parametrize("command, stdout, stderr, status", [
    (["push", "x", "/sdcard/"], "adb: error: failed to get feature set: no devices/emulators found\n", "", 1),
    (["install", "x.apk"],
     "Performing Push Install\nadb: error: failed to get feature set: no devices/emulators found\n",
     "error: no devices/emulators found\n", 255),
    (["install-multiple", "a.apk", "b.apk"], "",
     "error: no devices/emulators found\nadb: connect error for create: no devices/emulators found\n", 1),
    (["exec-out", "id"], "", "error: no devices/emulators found\n", 255),
    (["reboot"], "", "error: no devices/emulators found\n", 1),
])
def test_each_command_reports_a_missing_phone_its_own_way(start, tmp_path, command, stdout, stderr, status):
    for name in ("x", "x.apk", "a.apk", "b.apk"):
        (tmp_path / name).write_bytes(b"data")
    result = adb(start(), *command, cwd=tmp_path)
    assert (result.stdout.decode(), result.stderr.decode(), result.returncode) == (stdout, stderr, status)


# ---- files ------------------------------------------------------------------

@pytest.mark.parametrize("name, size", [("small.txt", 6), ("big.bin", 300_000), ("it's a \"pic\".jpg", 1000)])
def test_pushed_bytes_arrive_in_storage(start, tmp_path, name, size):
    phone = Phone()
    server = start(phone)
    data = os.urandom(size)
    (tmp_path / name).write_bytes(data)
    result = adb(server, "-s", "FAKE0001", "push", name, f"/sdcard/{name}", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert b"1 file pushed" in result.stdout
    assert phone.file(f"/sdcard/{name}") == data
    assert (phone.storage / "sdcard" / name).read_bytes() == data
    pulled = tmp_path / "pulled"
    assert adb(server, "pull", f"/sdcard/{name}", str(pulled)).returncode == 0
    assert pulled.read_bytes() == data


def test_a_folder_push_makes_the_missing_folders(start, tmp_path):
    phone = Phone()
    server = start(phone)
    (tmp_path / "d1/sub").mkdir(parents=True)
    (tmp_path / "d1/sub/b.txt").write_bytes(b"b")
    (tmp_path / "d1/a.txt").write_bytes(b"a")
    assert adb(server, "push", "d1", "/sdcard/new/place", cwd=tmp_path).returncode == 0
    assert (phone.file("/sdcard/new/place/a.txt"), phone.file("/sdcard/new/place/sub/b.txt")) == (b"a", b"b")


@pytest.mark.parametrize("destination, remote_error", [
    ("/system/x.txt", "couldn't create file: Read-only file system"),
    ("/system/app/new/x.txt", "secure_mkdirs failed: Read-only file system"),
    ("/data/x.txt", "couldn't create file: Permission denied"),
    ("/sdcard/newdir/", "couldn't create file: Is a directory"),
])
def test_a_push_the_phone_refuses_fails(start, tmp_path, destination, remote_error):
    phone = Phone()
    server = start(phone)
    (tmp_path / "small.txt").write_bytes(os.urandom(100_000))
    result = adb(server, "push", "small.txt", destination, cwd=tmp_path)
    assert result.returncode == 1
    assert result.stdout.decode().startswith(
        f"adb: error: failed to copy 'small.txt' to '{destination}': remote {remote_error}\n"
        "small.txt: 0 files pushed, 0 skipped.")
    assert phone.file(destination) is None


def test_many_files_go_in_one_push_into_a_folder(start, tmp_path):
    phone = Phone()
    server = start(phone)
    names = ["a.jpg", "b c.mp4", "d.txt"]
    for name in names:
        (tmp_path / name).write_bytes(name.encode() * 1000)
    phone.host_path("/sdcard/DCIM").mkdir()
    result = adb(server, "push", *names, "/sdcard/DCIM/", cwd=tmp_path)
    assert result.returncode == 0 and b"3 files pushed" in result.stdout
    assert [phone.file(f"/sdcard/DCIM/{name}") for name in names] == [name.encode() * 1000 for name in names]
    assert [b.kind for b in phone.busy] == ["sync"]


@pytest.mark.parametrize("switches, stored", [
    ({}, b"0123456789" * 10),
    ({"truncate": {"/sdcard/x.jpg": 10}}, b"0123456789"),
    ({"truncate": {"x.jpg": 0}}, b""),
    ({"corrupt": {"x.jpg": True}}, b"0123456789" * 9 + b"012345678\xc6"),
    ({"corrupt": {"/sdcard/x.jpg": b"other"}}, b"other"),
    ({"truncate": {"y.jpg": 10}}, b"0123456789" * 10),
])
def test_a_push_can_store_other_bytes_and_the_phone_tells_what_it_holds(start, tmp_path, switches, stored):
    phone = Phone(**switches)
    server = start(phone)
    (tmp_path / "x.jpg").write_bytes(b"0123456789" * 10)
    result = adb(server, "push", "x.jpg", "/sdcard/x.jpg", cwd=tmp_path)
    assert result.returncode == 0 and b"1 file pushed" in result.stdout
    assert phone.file("/sdcard/x.jpg") == stored
    os.utime(phone.host_path("/sdcard/x.jpg"), (1700000000, 1700000000))
    sizes = adb(server, "shell", "stat -c '%s %n' /sdcard/x.jpg /sdcard/none; stat -c %s /sdcard/x.jpg")
    assert sizes.stdout.decode() == f"{len(stored)} /sdcard/x.jpg\n{len(stored)}\n"
    assert sizes.stderr == b"stat: '/sdcard/none': No such file or directory\n"
    sums = adb(server, "shell", "sha256sum /sdcard/x.jpg /sdcard/none")
    assert sums.stdout.decode() == f"{hashlib.sha256(stored).hexdigest()}  /sdcard/x.jpg\n"
    assert (sums.stderr, sums.returncode) == (b"sha256sum: /sdcard/none: No such file or directory\n", 1)
    listed = adb(server, "shell", "ls -l /sdcard/x.jpg")
    assert listed.stdout.decode() == f"-rw-rw---- 1 root sdcard_rw {len(stored)} 2023-11-14 22:13 /sdcard/x.jpg\n"


def test_ls_l_lines_up_its_columns_as_toybox(start):
    phone = Phone()
    server = start(phone)
    for name, size in (("big.bin", 123456), ("s.txt", 5)):
        phone.host_path(f"/sdcard/d/{name}").parent.mkdir(exist_ok=True)
        phone.host_path(f"/sdcard/d/{name}").write_bytes(b"x" * size)
        os.utime(phone.host_path(f"/sdcard/d/{name}"), (86400, 86400))
    result = adb(server, "shell", "ls -l /sdcard/d")
    assert result.stdout.decode().splitlines()[1:] == [
        "-rw-rw---- 1 root sdcard_rw 123456 1970-01-02 00:00 big.bin",
        "-rw-rw---- 1 root sdcard_rw      5 1970-01-02 00:00 s.txt"]


@pytest.mark.parametrize("answer, named, stderr, status", [
    ("Permission denied", None, "sha256sum: /sdcard/y.jpg: Permission denied\n", 1),
    ("/sdcard/z.jpg", "/sdcard/z.jpg", "", 0),
])
def test_sha256sum_can_answer_for_one_file_otherwise(start, answer, named, stderr, status):
    phone = Phone(unhashable={"y.jpg": answer})
    server = start(phone)
    for name in ("x.jpg", "y.jpg"):
        phone.host_path(f"/sdcard/{name}").write_bytes(name.encode())
    sums = adb(server, "shell", "sha256sum /sdcard/x.jpg /sdcard/y.jpg")
    expected = [f"{hashlib.sha256(b'x.jpg').hexdigest()}  /sdcard/x.jpg"]
    if named:
        expected.append(f"{hashlib.sha256(b'y.jpg').hexdigest()}  {named}")
    assert (sums.stdout.decode().splitlines(), sums.stderr.decode(), sums.returncode) == (expected, stderr, status)
    sizes = adb(server, "shell", "stat -c '%s %n' /sdcard/y.jpg")
    assert (sizes.stdout, sizes.returncode) == (b"5 /sdcard/y.jpg\n", 0)


@pytest.mark.parametrize("command, stderr", [
    ("stat -c %s /sdcard/x", "/system/bin/sh: stat: inaccessible or not found\n"),
    ("sha256sum /sdcard/x", "/system/bin/sh: sha256sum: inaccessible or not found\n"),
])
def test_an_older_phone_may_lack_stat_and_sha256sum(start, command, stderr):
    result = adb(start(Phone(lacks={"stat", "sha256sum"})), "shell", command)
    assert (result.stdout, result.stderr.decode(), result.returncode) == (b"", stderr, 127)


# ---- installs -----------------------------------------------------------------

def test_install_streams_the_apk_with_its_options(start, tmp_path):
    phone = Phone()
    server = start(phone)
    apk = os.urandom(200_000)
    (tmp_path / "one.apk").write_bytes(apk)
    result = adb(server, "install", "-r", "-g", "--user", "10", "one.apk", cwd=tmp_path)
    assert (result.stdout, result.returncode) == (b"Performing Streamed Install\nSuccess\n", 0)
    [entry] = phone.installs
    assert (entry.kind, entry.options, entry.apks) == ("install", ["-r", "-g", "--user", "10"], [("base.apk", apk)])


def test_install_multiple_sends_each_apk_in_one_session(start, tmp_path):
    phone = Phone()
    server = start(phone)
    apks = [("base.apk", b'package="org.example.app"' + os.urandom(70_000)),
            ("split_config.arm64_v8a.apk", os.urandom(10)), ("split_config.en.apk", b"")]
    for name, data in apks:
        (tmp_path / name).write_bytes(data)
    result = adb(server, "install-multiple", "-d", *(name for name, _ in apks), cwd=tmp_path)
    assert (result.stdout, result.returncode) == (b"Success\n", 0)
    [entry] = phone.installs
    assert (entry.kind, entry.options, entry.apks, entry.package) == \
        ("install-multiple", ["-d"], apks, "org.example.app")
    listed = adb(server, "shell", "pm path org.example.app; pm list packages").stdout.decode().splitlines()
    assert [line.rsplit("/", 1)[-1] for line in listed] == \
        ["base.apk", "split_config.arm64_v8a.apk", "split_config.en.apk", "package:org.example.app"]


def installed_paths(server, package):
    return [line[len("package:"):] for line in
            adb(server, "shell", f"pm path {package}").stdout.decode().splitlines()]


@pytest.mark.parametrize("switches, pulled", [
    ({}, "whole"),
    ({"short_pulls": {"base.apk": 100}}, 100),
    ({"short_pulls": {"split_config.en.apk": 0}}, "whole"),
])
def test_an_installed_apps_apks_are_files_that_stat_and_pull_reach(start, tmp_path, switches, pulled):
    phone = Phone(**switches)
    server = start(phone)
    base = make_apk("org.example.app", 4)
    (tmp_path / "base.apk").write_bytes(base)
    (tmp_path / "split_config.en.apk").write_bytes(b"en")
    assert adb(server, "install-multiple", "base.apk", "split_config.en.apk", cwd=tmp_path).returncode == 0
    paths = installed_paths(server, "org.example.app")
    assert [p.rsplit("/", 1)[-1] for p in paths] == ["base.apk", "split_config.en.apk"]
    assert all(p.startswith("/data/app/") for p in paths)
    sizes = adb(server, "shell", "stat", "-c", "'%s %A %n'", *paths).stdout.decode()
    assert sizes == f"{len(base)} -rw-r--r-- {paths[0]}\n2 -rw-r--r-- {paths[1]}\n"
    result = adb(server, "pull", "--", paths[0], str(tmp_path / "copy.apk"))
    assert result.returncode == 0 and b"1 file pulled" in result.stdout, result.stderr
    assert (tmp_path / "copy.apk").read_bytes() == (base if pulled == "whole" else base[:pulled])


def test_a_package_put_on_the_phone_has_an_apk_of_its_own_until_it_is_removed(start, tmp_path):
    phone = Phone()
    phone.packages["org.example.app"] = Package("org.example.app", version_code=9, signer=b"old key")
    server = start(phone)
    [path] = installed_paths(server, "org.example.app")
    assert adb(server, "pull", path, str(tmp_path / "old.apk")).returncode == 0
    info = read_apk((tmp_path / "old.apk").read_bytes())
    assert (info.package, info.version_code, info.signer) == ("org.example.app", 9, b"old key")
    assert adb(server, "uninstall", "org.example.app").returncode == 0
    assert adb(server, "pull", path, str(tmp_path / "gone.apk")).returncode == 1
    assert not phone.host_path(path).exists()


@pytest.mark.parametrize("command, stderr, status", [
    (["install", "a.apk"], "adb: failed to install a.apk: Failure [INSTALL_FAILED_VERSION_DOWNGRADE]\n", 1),
    (["install-multiple", "a.apk", "b.apk"],
     "adb: failed to finalize session\nFailure [INSTALL_FAILED_VERSION_DOWNGRADE]\n", 1),
])
def test_an_injected_install_failure_reaches_the_user(start, tmp_path, command, stderr, status):
    phone = Phone()
    phone.fail_install = "INSTALL_FAILED_VERSION_DOWNGRADE"
    server = start(phone)
    for name in ("a.apk", "b.apk"):
        (tmp_path / name).write_bytes(b"apk")
    result = adb(server, *command, cwd=tmp_path)
    assert (result.stderr.decode(), result.returncode) == (stderr, status)
    assert phone.installs == []


def test_an_old_phone_without_cmd_gets_a_push_install(start, tmp_path):
    phone = Phone(features=["shell_v2", "stat_v2"])
    server = start(phone)
    (tmp_path / "old.apk").write_bytes(b"old apk")
    result = adb(server, "install", "-r", "old.apk", cwd=tmp_path)
    assert result.returncode == 0 and result.stdout.startswith(b"Performing Push Install\n")
    assert [(e.options, e.apks) for e in phone.installs] == [(["-r"], [("old.apk", b"old apk")])]
    assert phone.shell_log == ["pm 'install' '-r' '/data/local/tmp/old.apk'",
                               "rm '/data/local/tmp/old.apk' </dev/null"]
    assert phone.file("/data/local/tmp/old.apk") is None


# ---- the phone's packages ---------------------------------------------------------

def app(version=1, signer=b"key A", **manifest):
    return make_apk("org.example.app", version_code=version, signer=signer, **manifest)


DOWNGRADE = "INSTALL_FAILED_VERSION_DOWNGRADE: Downgrade detected: Update version code 1 is older than current 2"
SDK35 = {"props": {"ro.build.version.sdk": "35"}}
OUTCOMES = [
    # phone switches, APK installed first or None, options of the second install, its APK,
    # the text of its Failure [...] or None, versionCode installed afterwards
    ({}, app(1), [], app(2), None, 2),
    ({}, app(1), ["-r"], app(1), None, 1),
    ({}, app(1), [], app(2, signer=b"key B"), "INSTALL_FAILED_UPDATE_INCOMPATIBLE: Existing package "
     "org.example.app signatures do not match newer version; ignoring!", 1),
    ({}, app(2), [], app(1), DOWNGRADE, 2),
    ({}, app(2), ["-d"], app(1), DOWNGRADE, 2),
    ({"debuggable": True}, app(2), ["-d"], app(1), None, 1),
    ({}, app(1), ["-R"], app(2), "INSTALL_FAILED_ALREADY_EXISTS: Attempt to re-install org.example.app without "
     "first uninstalling.", 1),
    ({}, None, [], app(min_sdk=34), "INSTALL_FAILED_OLDER_SDK: Requires newer sdk version #34 (current version is #33)",
     None),
    (SDK35, None, [], app(target_sdk=23), "INSTALL_FAILED_DEPRECATED_SDK_VERSION: App package must target at least "
     "SDK version 24, but found 23", None),
    (SDK35, None, ["--bypass-low-target-sdk-block"], app(target_sdk=23), None, 1),
    ({"install_failures": {b"key A": "INSTALL_FAILED_VERIFICATION_FAILURE"}}, None, [], app(),
     "INSTALL_FAILED_VERIFICATION_FAILURE", None),
    ({"install_failures": {"org.example.app": "INSTALL_FAILED_INSUFFICIENT_STORAGE"}}, app(1), [], app(2),
     "INSTALL_FAILED_INSUFFICIENT_STORAGE", 1),
]


@pytest.mark.parametrize("route", ["streamed", "install-multiple", "push"])
@pytest.mark.parametrize("switches, first, options, second, failure, version", OUTCOMES)
def test_an_install_is_judged_against_the_installed_package(start, tmp_path, route, switches, first, options,
                                                            second, failure, version):
    phone = Phone(**switches, features=["shell_v2", "stat_v2"] if route == "push" else None)
    server = start(phone)
    (tmp_path / "second.apk").write_bytes(second)
    if first:
        (tmp_path / "first.apk").write_bytes(first)
        phone.install_failures, failures = {}, phone.install_failures
        assert adb(server, "install", "first.apk", cwd=tmp_path).returncode == 0
        phone.install_failures = failures
    result = adb(server, "install-multiple" if route == "install-multiple" else "install", *options, "second.apk",
                 cwd=tmp_path)
    if failure is None:
        assert (result.stderr, result.returncode) == (b"", 0)
    elif route == "push":  # pm's own answer, and its status through the shell
        assert (result.stdout.decode().splitlines()[-1], result.returncode) == (f"Failure [{failure}]", 1)
    else:
        printed = (f"adb: failed to finalize session\nFailure [{failure}]\n" if route == "install-multiple"
                   else f"adb: failed to install second.apk: Failure [{failure}]\n")
        assert (result.stderr.decode(), result.returncode) == (printed, 1)
    installed = phone.packages.get("org.example.app")
    assert (installed.version_code if installed else None) == version
    assert phone.attempts[-1].outcome == (failure or "Success") and phone.attempts[-1].options == options


@pytest.mark.parametrize("sdk, command, stderr, status", [
    ("33", ["install", "--bypass-low-target-sdk-block", "a.apk"],
     "adb: failed to install a.apk: \nException occurred while executing 'install':\n", 1),
    ("33", ["install-multiple", "--bypass-low-target-sdk-block", "a.apk"],
     "adb: failed to create session\n\nException occurred while executing 'install-create':\n", 1),
    ("33", ["shell", "pm install --bypass-low-target-sdk-block /data/local/tmp/a.apk"],
     "\nException occurred while executing 'install':\n", 255),
    ("34", ["install", "--bypass-low-target-sdk-block", "a.apk"], "", 0),
])
def test_an_option_unknown_to_the_phone_fails_with_the_frameworks_exception(start, tmp_path, sdk, command, stderr,
                                                                            status):
    phone = Phone(props={"ro.build.version.sdk": sdk})
    server = start(phone)
    (tmp_path / "a.apk").write_bytes(app())
    phone.host_path("/data/local/tmp/a.apk").write_bytes(app())
    result = adb(server, *command, cwd=tmp_path)
    assert result.returncode == status
    assert result.stderr.decode().startswith(stderr)
    if status:
        assert ("java.lang.IllegalArgumentException: Unknown option --bypass-low-target-sdk-block\n"
                "\tat com.android.server.pm.PackageManagerShellCommand.makeInstallParams(") in result.stderr.decode()
        assert phone.packages == {}


def test_packages_are_listed_described_and_uninstalled(start, tmp_path):
    phone = Phone()
    server = start(phone)
    (tmp_path / "app.apk").write_bytes(make_apk("org.example.app", 7, version_name="7.0", min_sdk=24, target_sdk=33))
    (tmp_path / "other.apk").write_bytes(make_apk("org.example.other", 3))
    (tmp_path / "resigned.apk").write_bytes(make_apk("org.example.app", 8, signer=b"another key"))
    for name in ("app.apk", "other.apk"):
        assert adb(server, "install", name, cwd=tmp_path).returncode == 0

    def shell(command):
        result = adb(server, "shell", command)
        return result.stdout.decode(), result.returncode

    assert shell("pm list packages --show-versioncode example.app") == ("package:org.example.app versionCode:7\n", 0)
    described, _ = shell("dumpsys package org.example.app")
    assert "    versionCode=7 minSdk=24 targetSdk=33\n    versionName=7.0\n" in described
    assert "Unable to find package: org.absent" in shell("dumpsys package org.absent")[0]
    uninstalled = adb(server, "uninstall", "org.example.other")
    assert (uninstalled.stdout, uninstalled.returncode) == (b"Success\n", 0)
    assert shell("pm uninstall org.example.other") == ("Failure [DELETE_FAILED_INTERNAL_ERROR]\n", 1)
    assert shell("pm uninstall --user 0 org.example.other") == ("Failure [not installed for 0]\n", 1)
    assert shell("cmd package uninstall -k org.example.app") == ("Success\n", 0)
    assert shell("pm list packages; pm path org.example.app") == ("", 1)
    assert shell("pm list packages -u") == ("package:org.example.app\n", 0)
    # The kept data still belongs to the first signer.
    reinstall = adb(server, "install", "resigned.apk", cwd=tmp_path)
    assert b"INSTALL_FAILED_UPDATE_INCOMPATIBLE" in reinstall.stderr and reinstall.returncode == 1
    assert phone.uninstalls == [("org.example.other", []), ("org.example.app", ["-k"])]


def obfuscated(manifest):
    """The manifest with its attribute names garbled; their resource ids stay."""
    for name in ("versionCode", "versionName", "minSdkVersion", "targetSdkVersion"):
        manifest = manifest.replace(name.encode("utf-16-le"), ("x" * len(name)).encode("utf-16-le"))
    return manifest


@pytest.mark.parametrize("data, expected", [
    (phone_axml.manifest("org.a", 5, "5.0", 21, 30), ("org.a", None, 5, "5.0", "21", "30")),
    (phone_axml.manifest("org.a", 5, "5.0", 21, 30, split="config.xxhdpi", utf8=True),
     ("org.a", "config.xxhdpi", 5, "5.0", "21", "30")),
    (obfuscated(phone_axml.manifest("org.a", 6, "6.0", 23, 33)), ("org.a", None, 6, "6.0", "23", "33")),
    (phone_axml.manifest("org.a")[:200], None),
    (b"apk:base\n", None),
    (b"\x03\x00\x08\x00" + b"\xff" * 60, None),
], ids=["utf16", "utf8-split", "names-garbled", "cut-short", "text", "junk"])
def test_the_package_manager_reads_a_compiled_manifest(data, expected):
    found = phone_axml.read_manifest(data)
    keys = ("package", "split", "version_code", "version_name", "min_sdk", "target_sdk")
    assert (found and tuple(found[k] for k in keys)) == expected


@pytest.mark.skipif(shutil.which("aapt") is None, reason="aapt is not installed (apt-get install aapt)")
def test_aapt_reads_the_apks_the_tests_build(tmp_path):
    (tmp_path / "a.apk").write_bytes(make_apk("org.example.app", 42, version_name="4.2", min_sdk=24, target_sdk=34,
                                              split="config.arm64_v8a"))
    badging = subprocess.run(["aapt", "dump", "badging", str(tmp_path / "a.apk")], capture_output=True).stdout
    assert badging.decode().splitlines()[:3] == [
        "package: name='org.example.app' versionCode='42' versionName='4.2' split='config.arm64_v8a'",
        "sdkVersion:'24'", "targetSdkVersion:'34'"]


# ---- root managers ---------------------------------------------------------------

@pytest.mark.parametrize("root, magisk, apd, ksud", [
    (None, 127, 127, 127),
    ("magisk", 0, 127, 127),
    ("apatch", 127, 0, 127),
    ("kernelsu", 127, 127, 0),
    ({"magisk", "kernelsu"}, 0, 127, 0),
])
def test_the_probe_answers_only_for_the_managers_present(start, root, magisk, apd, ksud):
    server = start(Phone(root=root))
    statuses = [adb(server, "-d", "shell", "su", "-c", tool, "-V") for tool in ("magisk", "apd", "ksud")]
    assert [r.returncode for r in statuses] == [magisk, apd, ksud]
    missing = "su" if root is None else None
    for result, tool in zip(statuses, ("magisk", "apd", "ksud")):
        if result.returncode == 127:
            assert result.stderr == f"/system/bin/sh: {missing or tool}: inaccessible or not found\n".encode()


@pytest.mark.parametrize("fail_stage", [False, True], ids=["staged", "fail_stage"])
@pytest.mark.parametrize("root, command, closing", [
    ("magisk", "magisk --install-module /data/local/tmp/1.zip", b"- Done\n"),
    ("apatch", "apd module install /data/local/tmp/1.zip", b"- Running module installer\n"),
    ("kernelsu", "ksud module install /data/local/tmp/1.zip", b"- Module installed successfully!\n"),
])
def test_a_module_install_stages_the_module_for_the_next_boot(start, tmp_path, fail_stage, root, command, closing):
    phone = Phone(root=root, fail_stage=fail_stage)
    server = start(phone)
    archive = module_zip("Shiny Module", "shiny")
    (tmp_path / "mod.zip").write_bytes(archive)
    assert adb(server, "-d", "push", "mod.zip", "/data/local/tmp/1.zip", cwd=tmp_path).returncode == 0
    result = adb(server, "-d", "shell", "su", "-c", f"'{command}'")
    assert result.returncode == 0, result
    assert b" Shiny Module\n" in result.stdout and closing in result.stdout
    assert [(m.manager, m.zip, m.path, m.id, m.staged) for m in phone.modules] == \
        [(root, archive, "/data/local/tmp/1.zip", "shiny", not fail_stage)]
    check = ("test -f /data/adb/modules_update/shiny/module.prop && test -f /data/adb/modules/shiny/update "
             "&& cat /data/adb/modules_update/shiny/system/bin/hello")
    as_root = adb(server, "shell", f"su -c '{check}'")
    assert (as_root.stdout, as_root.returncode) == ((b"", 1) if fail_stage else (b"#!/system/bin/sh\necho hello\n", 0))
    as_shell = adb(server, "shell", "ls /data/adb/modules; cat /data/adb/modules/shiny/module.prop")
    assert as_shell.stderr == (b"ls: /data/adb/modules: Permission denied\n"
                               b"cat: /data/adb/modules/shiny/module.prop: Permission denied\n")
    if root != "magisk":
        tool = {"apatch": "apd", "kernelsu": "ksud"}[root]
        listed = json.loads(adb(server, "shell", "su", "-c", tool, "module", "list").stdout)
        flags = {"enabled": "true", "update": "true", "remove": "false", "web": "false", "action": "false",
                 **({"mount": "false"} if root == "kernelsu" else {})}
        assert listed == ([] if fail_stage else [{"id": "shiny", "name": "Shiny Module", "version": "1", **flags}])


@pytest.mark.parametrize("root, staged, fail_module, stdout, stderr", [
    ("magisk", None, False, "", "'/data/local/tmp/1.zip' does not exist\n\n"),
    ("magisk", b"not a zip", False, "! This zip is not a Magisk module!\n", ""),
    ("magisk", module_zip(), True, "! Installation failed\n", ""),
    ("kernelsu", module_zip(module_id="9lives"), False,
     "- Error: Invalid module ID in module.prop: '9lives'\n", "Error: Invalid module ID in module.prop: '9lives'\n"),
    ("kernelsu", module_zip(module_id=""), False,
     "- Error: module id not found in module.prop!\n", "Error: module id not found in module.prop!\n"),
    ("apatch", module_zip(module_id="bad id"), False, "", "Error: invalid module id: bad id\n"),
    ("apatch", module_zip(), True, "", "Error: Failed to install module script\n"),
])
def test_a_failing_module_install_exits_1_and_stages_nothing(start, root, staged, fail_module, stdout, stderr):
    phone = Phone(root=root, fail_module=fail_module)
    server = start(phone)
    if staged is not None:
        phone.host_path("/data/local/tmp/1.zip").write_bytes(staged)
    tool = {"magisk": "magisk --install-module", "apatch": "apd module install", "kernelsu": "ksud module install"}
    result = adb(server, "-d", "shell", f"su -c '{tool[root]} /data/local/tmp/1.zip'")
    assert result.returncode == 1
    assert result.stdout.decode().endswith(stdout) and result.stderr.decode() == stderr
    assert phone.modules == [] and list(phone.host_path("/data/adb").iterdir()) == []


@pytest.mark.parametrize("root, stderr, status", [
    ("magisk", "Permission denied\n", 13),
    ("kernelsu", "/system/bin/sh: su: inaccessible or not found\n", 127),
    ("apatch", "/system/bin/sh: su: inaccessible or not found\n", 127),
])
def test_a_refused_su_answers_as_the_manager_does(start, root, stderr, status):
    result = adb(start(Phone(root=root, su_refused=True)), "shell", "su", "-c", "id")
    assert (result.stdout, result.stderr.decode(), result.returncode) == (b"", stderr, status)


# ---- the phone's shell ----------------------------------------------------------------

SHELL = [
    # command line as the user types it to adb shell, stdout, stderr, exit status
    (["getprop", "ro.build.version.sdk"], "33\n", "", 0),
    (["getprop", "no.such.key"], "\n", "", 0),
    (["wm", "density"], "Physical density: 480\n", "", 0),
    (["echo", "a  b", "'c  d'"], "a b c  d\n", "", 0),
    (["echo 'a;b' \"x\\\"y\" a\\ b; echo c"], "a;b x\"y a b\nc\n", "", 0),
    (["false && echo no || echo yes"], "yes\n", "", 0),
    (["echo gone >/dev/null; echo err >&2; exit 3"], "", "err\n", 3),
    (["id"], "uid=2000(shell)", "", 0),
    (["su", "-c", "id"], "uid=0(root)", "", 0),
    (["rm", "/sdcard/missing"], "", "rm: /sdcard/missing: No such file or directory\n", 1),
    (["rm", "-f", "/sdcard/missing"], "", "", 0),
    (["mkdir", "/sdcard"], "", "mkdir: '/sdcard': File exists\n", 1),
    (["mkdir -p /sdcard/a/b && echo x > /sdcard/a/b/f && cat /storage/emulated/0/a/b/f"], "x\n", "", 0),
    (["mkdir", "/system/x"], "", "mkdir: '/system/x': Read-only file system\n", 1),
    (["pm", "path", "com.absent"], "", "", 1),
]


@pytest.mark.parametrize("words, stdout, stderr, status", SHELL)
def test_shell_commands_answer_like_the_phone(start, words, stdout, stderr, status):
    server = start(Phone(root="magisk", props={"ro.sf.lcd_density": "480"}))
    result = adb(server, "shell", *words)
    assert result.stdout.decode().startswith(stdout) and (stdout or not result.stdout)
    assert (result.stderr.decode(), result.returncode) == (stderr, status)


def test_getprop_lists_every_property_sorted(start):
    phone = Phone(props={"a.first": "1"})
    lines = adb(start(phone), "shell", "getprop").stdout.decode().splitlines()
    assert lines == [f"[{key}]: [{phone.props[key]}]" for key in sorted(phone.props)]
    assert "[ro.product.cpu.abilist]: [arm64-v8a,armeabi-v7a,armeabi]" in lines


def test_stdin_reaches_the_phone_and_long_output_comes_back_whole(start, tmp_path):
    phone = Phone()
    server = start(phone)
    data = os.urandom(150_000)
    phone.host_path("/sdcard/blob").write_bytes(data)
    assert adb(server, "shell", "cat").stdout == b""
    assert adb(server, "shell", "cat", input=b"piped\n").stdout == b"piped\n"
    assert adb(server, "exec-out", "cat", "/sdcard/blob").stdout == data
    script = adb(server, "shell", input=b"echo one\nexit 4\necho never\n")
    assert (script.stdout, script.returncode) == (b"one\n", 4)


def exit_status(pid, timeout=10):
    """The child's exit status; it is killed when it does not end in time."""
    deadline = time.monotonic() + timeout
    while True:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return os.waitstatus_to_exitcode(status)
        if time.monotonic() > deadline:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            return None
        time.sleep(0.05)


def test_an_interactive_shell_on_a_terminal_runs_each_line_typed(start):
    phone = Phone()
    server = start(phone)
    pid, terminal = pty.fork()
    if pid == 0:
        os.execve(ADB, [ADB, "shell"], {**os.environ, **server.env(), "TERM": "xterm"})
    seen = b""

    def read_until(text):
        nonlocal seen
        deadline = time.monotonic() + 10
        while text not in seen and time.monotonic() < deadline:
            if select.select([terminal], [], [], 0.1)[0]:
                try:
                    seen += os.read(terminal, 4096)
                except OSError:
                    return
    read_until(b"$ ")  # typed earlier, the line would be flushed as adb sets up the terminal
    os.write(terminal, b"echo hi\r")
    read_until(b"hi\r\nfakedev:/ $ ")
    os.write(terminal, b"exit 2\r")
    read_until(b"exit 2\r\n")
    assert exit_status(pid) == 2
    os.close(terminal)
    assert seen == b"fakedev:/ $ echo hi\r\nhi\r\nfakedev:/ $ exit 2\r\n"
    assert phone.shell_log == ["echo hi", "exit 2"]


def test_without_shell_v2_output_is_mixed_and_the_status_lost(start):
    server = start(Phone(features=["cmd"]))
    result = adb(server, "shell", "echo out; echo err >&2; exit 3")
    assert (result.stdout, result.returncode) == (b"out\nerr\n", 0)


# ---- what the phone tells about itself ---------------------------------------------------

DESCRIBE = ("getprop; echo @@; wm density; echo @@; settings get system system_locales; echo @@; am get-config; "
            "echo @@; pm list features; echo @@; dumpsys SurfaceFlinger")


def test_one_command_line_describes_the_phone(start):
    phone = Phone(locales=["de-DE", "fr-FR"], props={"ro.sf.lcd_density": "480"}, gles_version=0x30001,
                  gl_extensions=["GL_OES_compressed_ETC1_RGB8_texture", "GL_KHR_texture_compression_astc_ldr"],
                  device_features=["android.hardware.wifi", "android.hardware.camera",
                                   "android.hardware.vulkan.level=1"])
    result = adb(start(phone), "shell", DESCRIBE)
    assert (result.returncode, result.stderr) == (0, b"")
    props, density, locales, config, features, flinger = result.stdout.decode().split("@@\n")
    assert "[persist.sys.locale]: [de-DE]\n" in props and "[ro.sf.lcd_density]: [480]\n" in props
    assert (density, locales) == ("Physical density: 480\n", "de-DE,fr-FR\n")
    assert config == ("config: mcc310-mnc260-de-rDE,fr-rFR-ldltr-sw360dp-w360dp-h800dp-normal-long-notround-lowdr-"
                      "nowidecg-port-notnight-xxhdpi-finger-keysexposed-nokeys-navhidden-nonav-v33\n"
                      "abi: arm64-v8a,armeabi-v7a,armeabi\n")
    assert features == ("feature:reqGlEsVersion=0x30001\nfeature:android.hardware.camera\n"
                        "feature:android.hardware.vulkan.level=1\nfeature:android.hardware.wifi\n")
    state = flinger.split("SurfaceFlinger global state:\n")[1].splitlines()
    gles = next(i for i, line in enumerate(state) if line.startswith("GLES: "))
    assert state[gles].startswith("GLES: Qualcomm, Adreno (TM) 640, OpenGL ES 3.1 ")
    assert state[gles + 1] == "GL_OES_compressed_ETC1_RGB8_texture GL_KHR_texture_compression_astc_ldr"
    assert phone.shell_log == [DESCRIBE]


@pytest.mark.parametrize("locales, setting, qualifier", [
    (None, "null", "en-rUS-ldltr"),
    (["fr"], "fr", "fr-ldltr"),
    (["sr-Latn-RS", "es-419"], "sr-Latn-RS,es-419", "b+sr+Latn+RS,b+es+419-ldltr"),
    (["ar-EG", "en-US"], "ar-EG,en-US", "ar-rEG,en-rUS-ldrtl"),
    (["fil-PH"], "fil-PH", "b+fil+PH-ldltr"),
])
def test_the_locales_reach_settings_and_the_configuration(start, locales, setting, qualifier):
    server = start(Phone(locales=locales, mcc_mnc=None))
    result = adb(server, "shell", "settings get system system_locales; am get-config")
    assert result.stdout.decode().splitlines()[:2] == [
        setting, f"config: {qualifier}-sw392dp-w392dp-h872dp-normal-long-notround-lowdr-nowidecg-port-notnight-"
                 "440dpi-finger-keysexposed-nokeys-navhidden-nonav-v33"]


def test_settings_are_kept_per_namespace(start):
    phone = Phone(settings={"global": {"verifier_verify_adb_installs": "0"}})
    result = adb(start(phone), "shell", "settings put secure x 1; settings get secure x; "
                                        "settings get global verifier_verify_adb_installs; settings get bogus x")
    assert (result.stdout, result.stderr, result.returncode) == (b"1\n0\n", b"Invalid namespace 'bogus'\n", 255)
    assert phone.settings == {"global": {"verifier_verify_adb_installs": "0"}, "secure": {"x": "1"}}


@pytest.mark.parametrize("lacks, sdk, command, stdout, stderr, status", [
    ({"settings"}, "33", "settings get system system_locales", "",
     "/system/bin/sh: settings: inaccessible or not found\n", 127),
    ({"settings"}, "33", "settings get system system_locales 2>/dev/null || getprop persist.sys.locale",
     "en-US\n", "", 0),
    ({"am get-config"}, "23", "am get-config", "",
     "usage: am [subcommand] [options]\n\nError: unknown command 'get-config'\n", 0),
    ({"am get-config"}, "30", "am get-config", "Unknown command: get-config\n", "", 255),
    ({"dumpsys SurfaceFlinger"}, "33", "dumpsys SurfaceFlinger && echo ran", "ran\n",
     "Can't find service: SurfaceFlinger\n", 0),
    ({"pm list features"}, "19", "pm list features && echo listed", "", "Error: unknown list type 'features'\n", 1),
])
def test_an_older_phone_lacks_a_command_as_android_does(start, lacks, sdk, command, stdout, stderr, status):
    result = adb(start(Phone(lacks=lacks, props={"ro.build.version.sdk": sdk})), "shell", command)
    assert (result.stdout.decode(), result.stderr.decode(), result.returncode) == (stdout, stderr, status)


# ---- wireless debugging, through Debian 13's adb (34.0.5) ------------------------------------

MODERN = modern_adb.command()
needs_modern = pytest.mark.skipif(MODERN is None, reason=modern_adb.MISSING)


def modern(server, *args):
    """(exit status, output, errors) of the modern adb client."""
    environment = {k: v for k, v in os.environ.items() if k != "ANDROID_SERIAL"}
    result = subprocess.run([*MODERN, *args], env={**environment, **server.env()}, capture_output=True, timeout=30,
                            stdin=subprocess.DEVNULL)
    return result.returncode, result.stdout.decode(), result.stderr.decode()


@needs_modern
def test_service_discovery_shows_pairing_screens_and_wireless_debugging(start):
    server = start()
    phone = server.on_network(Phone("R58M", pairing=Pairing("pw", "vantrel-Ab3dE6gH9k")))
    server.on_network(Phone("OFF1", address="192.168.1.10", wireless_debugging=False))
    server.advertised.append("stranger\t_adb-tls-connect._tcp.\t10.0.0.5:5555")
    assert modern(server, "mdns", "check") == (0, "mdns daemon version [Openscreen discovery 0.0.0]\n", "")
    assert modern(server, "mdns", "services") == (0, "List of discovered mdns services\n"
                                                     "stranger\t_adb-tls-connect._tcp.\t10.0.0.5:5555\n"
                                                     "vantrel-Ab3dE6gH9k\t_adb-tls-pairing._tcp\t192.168.1.9:37015\n"
                                                     "adb-R58M-xyz\t_adb-tls-connect._tcp\t192.168.1.9:41000\n\n", "")
    phone.pairing = Pairing("123456")  # the pairing code screen: the phone names the service
    assert "adb-R58M-xyz-pairing\t_adb-tls-pairing._tcp\t192.168.1.9:37015\n" in modern(server, "mdns", "services")[1]
    server.mdns = False
    assert modern(server, "mdns", "check") == (0, "ERROR: mdns daemon unavailable\n", "")
    assert modern(server, "mdns", "services") == (0, "List of discovered mdns services\n\n", "")


@needs_modern
def test_pairing_takes_the_screens_password_once(start):
    """A wrong password and a pairing screen that is gone read the same; a
    right one pairs and closes the screen. With auto_connect adb then
    connects the phone by itself."""
    server = start()
    server.auto_connect = True
    phone = server.on_network(Phone("R58M", pairing=Pairing("123456")))
    wrong = (1, "", "error: Failed: Wrong password or connection was dropped.\n")
    assert modern(server, "pair", "192.168.1.9:37015", "654321") == wrong
    assert not phone.paired and phone not in server.phones
    assert modern(server, "pair", "192.168.1.9:37015", "123456") == (
        0, "Successfully paired to 192.168.1.9:37015 [guid=adb-R58M-xyz]\n", "")
    assert phone.paired and phone.pairing is None
    assert modern(server, "pair", "192.168.1.9:37015", "123456") == wrong
    assert "adb-R58M-xyz._adb-tls-connect._tcp\tdevice\n" in modern(server, "devices")[1]


@needs_modern
def test_a_pairing_is_kept_in_the_known_hosts_file_as_adb_keeps_it(start):
    """adb_known_hosts.pb in the .android folder of env()'s HOME: the guid of
    an earlier pairing (remember), then of this one."""
    server = start()
    server.remember("adb-OLD1-abc")
    phone = server.on_network(Phone("R58M", pairing=Pairing("123456")))
    assert modern(server, "pair", "192.168.1.9:37015", "123456")[0] == 0
    known = pathlib.Path(server.env()["HOME"]) / ".android" / "adb_known_hosts.pb"
    assert known.read_bytes() == b"\x0a\x0e\x0a\x0cadb-OLD1-abc\x0a\x0e\x0a\x0cadb-R58M-xyz"
    assert server.known_hosts == ["adb-OLD1-abc", phone.guid]


@needs_modern
def test_a_hostile_peer_fails_every_pairing_with_its_own_text(start):
    server = start()
    phone = server.on_network(Phone("R58M", pairing=Pairing("123456", refusal="no\nSuccessfully paired to x")))
    assert modern(server, "pair", "192.168.1.9:37015", "123456") == (
        1, "", "error: no\nSuccessfully paired to x\n")
    assert not phone.paired and server.known_hosts == []


@needs_modern
def test_a_stalling_phone_holds_adb_connect(start):
    """Until its delay is over; meanwhile it is not attached."""
    server = start()
    phone = server.pair_before(server.on_network(Phone("R58M", connect_delay=100)))
    client = subprocess.Popen([*MODERN, "connect", "192.168.1.9:41000"], env={**os.environ, **server.env()},
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with pytest.raises(subprocess.TimeoutExpired):
        client.wait(timeout=2)
    client.kill()
    client.wait()
    assert phone not in server.phones


@needs_modern
def test_connect_attaches_a_paired_phone_under_its_address(start):
    server = start()
    phone = server.on_network(Phone("R58M"))
    assert modern(server, "connect", "192.168.1.9:41000") == (0, "failed to authenticate to 192.168.1.9:41000\n", "")
    phone.paired = True
    assert modern(server, "connect", "192.168.1.9") == (
        0, "failed to connect to '192.168.1.9:5555': Connection refused\n", "")
    assert modern(server, "connect", "192.168.1.9:41000") == (0, "connected to 192.168.1.9:41000\n", "")
    assert modern(server, "connect", "192.168.1.9:41000") == (0, "already connected to 192.168.1.9:41000\n", "")
    assert modern(server, "-s", "192.168.1.9:41000", "shell", "echo", "over Wi-Fi")[1] == "over Wi-Fi\n"
    phone.wireless_debugging = False
    server.remove("192.168.1.9:41000")
    assert modern(server, "connect", "192.168.1.9:41000")[1] == (
        "failed to connect to '192.168.1.9:41000': Connection refused\n")


# ---- reboots, unknown requests, the server's life ----------------------------------------

def test_reboots_are_recorded(start):
    phone = Phone()
    server = start(phone)
    for command in (["reboot"], ["reboot", "bootloader"], ["shell", "reboot", "recovery"]):
        assert adb(server, *command).returncode == 0
    assert phone.reboots == ["", "bootloader", "recovery"]


def test_what_the_phone_does_not_know_is_noted(start):
    server = start(Phone())
    root = adb(server, "root")
    assert root.returncode == 1 and b"unsupported service 'root:'" in root.stderr
    assert adb(server, "shell", "wc", "-l").returncode == 127
    assert server.unknown == [("FAKE0001", "root:"), ("FAKE0001", "sh: wc")]
    server.unknown.clear()


def test_phones_are_served_at_once(start, tmp_path):
    phones = [Phone("SLOW1", delay=1.0), Phone("SLOW2", delay=1.0)]
    server = start(*phones)
    (tmp_path / "f.bin").write_bytes(b"x" * 100)
    began = time.monotonic()
    runs = [subprocess.Popen([ADB, "-s", p.serial, "push", "f.bin", "/sdcard/"], cwd=tmp_path,
                             env={**os.environ, **server.env()}, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL) for p in phones]
    assert [run.wait(30) for run in runs] == [0, 0]
    assert 1.0 <= time.monotonic() - began < 1.9
    assert [p.file("/sdcard/f.bin") for p in phones] == [b"x" * 100] * 2


def test_servers_side_by_side_each_list_their_own_phones(start):
    servers = [start(Phone("ONE")), start(Phone("TWO", usb=False), Phone("THREE"))]
    listed = [subprocess.run([ADB, "-H", "127.0.0.1", "-P", str(server.port), "devices", "-l"],
                             capture_output=True, timeout=30).stdout.decode().splitlines()[1:-1]
              for server in servers]
    assert [[line.split()[0] for line in lines] for lines in listed] == [["ONE"], ["THREE", "TWO"]]


def services_ended(phones):
    """Waits until the server has closed the phones' services: the client
    may end as soon as it has the answer, a moment before the server's
    thread writes down the end."""
    deadline = time.monotonic() + 5
    while any(b.ended is None for p in phones for b in p.busy) and time.monotonic() < deadline:
        time.sleep(0.01)


@pytest.mark.parametrize("together, most", [(True, 2), (False, 1)])
def test_the_busy_logs_tell_how_many_phones_worked_at_once(start, tmp_path, together, most):
    phones = [Phone("SLOW1", delay=0.5), Phone("SLOW2", delay=0.5)]
    servers = [start(phones[0]), start(phones[1])]
    (tmp_path / "f.bin").write_bytes(b"x")
    (tmp_path / "a.apk").write_bytes(app())
    commands = [["push", "f.bin", "/sdcard/"], ["install", "a.apk"]]
    runs = []
    for server, command in zip(servers, commands):
        runs.append(subprocess.Popen([ADB, "-P", str(server.port), *command], cwd=tmp_path,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        if not together:
            runs[-1].wait(30)
            services_ended(phones)
    assert [run.wait(30) for run in runs] == [0, 0]
    services_ended(phones)
    assert most_at_once(phones) == most
    assert [[b.kind for b in p.busy] for p in phones] == [["sync"], ["install"]]
    assert all(b.ended - b.began >= 0.5 for p in phones for b in p.busy)


def test_a_dropped_server_cuts_the_client_off_without_a_real_server_taking_over(start, tmp_path):
    phone = Phone(delay=3.0)
    server = start(phone)
    (tmp_path / "f.bin").write_bytes(b"x" * 1000)
    began = time.monotonic()
    push = subprocess.Popen([ADB, "push", "f.bin", "/sdcard/"], cwd=tmp_path, env={**os.environ, **server.env()},
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    while not phone.busy:
        time.sleep(0.05)
    server.drop()
    out, _ = push.communicate(timeout=30)
    assert push.returncode == 1 and time.monotonic() - began < 2.5
    assert out.startswith(b"adb: error: failed to copy 'f.bin' to '/sdcard/f.bin': ")
    later = adb(server, "devices")
    assert (later.stderr, later.returncode) == (
        b"adb: failed to check server version: protocol fault (couldn't read status): Success\n", 1)


def test_a_server_dropped_as_a_shell_command_arrives_leaves_it_unanswered(start):
    phone = Phone()
    server = start(phone)
    phone.on_shell = lambda line: line.startswith("stat ") and server.drop()
    phone.host_path("/sdcard/x").write_bytes(b"x")
    # The client sees the stream end without an answer or an exit status.
    result = adb(server, "shell", "stat -c %s /sdcard/x")
    assert (result.stdout, result.stderr, result.returncode) == (b"", b"", 0)
    assert phone.shell_log == ["stat -c %s /sdcard/x"]
    assert adb(server, "devices").returncode == 1


def test_a_server_stopped_mid_batch_refuses_the_client(start, tmp_path):
    phone = Phone(delay=3.0)
    server = start(phone)
    (tmp_path / "f.bin").write_bytes(b"x")
    push = subprocess.Popen([ADB, "push", "f.bin", "/sdcard/"], cwd=tmp_path, env={**os.environ, **server.env()},
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while not phone.busy:
        time.sleep(0.05)
    threading.Thread(target=server.stop).start()
    assert push.wait(30) == 1
    # The client tries a real server, which cannot take the port while our closed connections linger.
    later = adb(server, "get-state")
    assert later.returncode == 1
    assert later.stderr.startswith(f"* daemon not running; starting now at tcp:{server.port}\n".encode())
    assert later.stderr.endswith(b"* failed to start daemon\nerror: cannot connect to daemon\n")


def test_kill_server_leaves_the_simulated_server_answering(start):
    server = start(Phone())
    assert adb(server, "kill-server").returncode == 0
    assert adb(server, "get-serialno").stdout == b"FAKE0001\n"
    assert (None, "host:kill") in server.requests
