"""The simulated phone as the real adb client sees it: each test starts a
server with phones, runs Debian's adb against it and checks what the
client prints and what reached the phone."""
import io
import os
import pty
import select
import signal
import shutil
import subprocess
import threading
import time
import zipfile

import pytest

from simphone import Phone, Server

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


def module_zip(name="Test Module"):
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w") as archive:
        archive.writestr("module.prop", f"id=test\nname={name}\nversion=1\n")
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


@pytest.mark.parametrize("root, command", [
    ("magisk", "magisk --install-module /data/local/tmp/1.zip"),
    ("apatch", "apd module install /data/local/tmp/1.zip"),
    ("kernelsu", "ksud module install /data/local/tmp/1.zip"),
])
def test_a_module_install_records_the_staged_archive(start, tmp_path, root, command):
    phone = Phone(root=root)
    server = start(phone)
    archive = module_zip("Shiny Module")
    (tmp_path / "mod.zip").write_bytes(archive)
    assert adb(server, "-d", "push", "mod.zip", "/data/local/tmp/1.zip", cwd=tmp_path).returncode == 0
    result = adb(server, "-d", "shell", "su", "-c", f"'{command}'")
    assert result.returncode == 0, result
    assert b"Shiny Module" in result.stdout
    assert [(m.manager, m.zip, m.path) for m in phone.modules] == [(root, archive, "/data/local/tmp/1.zip")]


@pytest.mark.parametrize("staged, fail_module", [(None, False), (b"not a zip", False), (module_zip(), True)])
def test_a_failing_module_install_exits_1_and_records_nothing(start, staged, fail_module):
    phone = Phone(root="magisk")
    phone.fail_module = fail_module
    server = start(phone)
    if staged is not None:
        phone.host_path("/data/local/tmp/1.zip").write_bytes(staged)
    result = adb(server, "-d", "shell", "su -c 'magisk --install-module /data/local/tmp/1.zip'")
    assert result.returncode == 1 and b"!" in result.stdout
    assert phone.modules == []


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


def test_kill_server_leaves_the_simulated_server_answering(start):
    server = start(Phone())
    assert adb(server, "kill-server").returncode == 0
    assert adb(server, "get-serialno").stdout == b"FAKE0001\n"
    assert (None, "host:kill") in server.requests
