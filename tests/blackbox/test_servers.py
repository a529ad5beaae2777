"""Devices of several adb servers in one batch (--server HOST:PORT): simulated
phones behind several simulated servers on loopback ports, through the real
adb client; the local server is the one use_phones() names. The command
lines themselves, on both builds, through the recording doubles."""
import contextlib
import shutil
import socket
import threading
import time

import pytest

from simphone import Phone, most_at_once, stray_servers
from console import Console
from test_batch import summary
from test_devices import apk, photo, received, untouched


def named(server):
    return f"127.0.0.1:{server.port}"


def batch_lines(result):
    out = result.stdout.decode()
    return [line for line in out.split("Installing files")[1].split("Press any key")[0].splitlines()[1:] if line]


def test_every_device_of_every_server_gets_every_file(sandbox, phones):
    start = phones()
    here = [Phone("AAAA1", model="Pixel 7")]
    lab2 = [Phone("BBBB2", model="Pixel 7"), Phone("CCCC3", model="Pixel 8")]
    lab3 = [Phone("192.168.1.9:5555", usb=False, model="Galaxy S21"), Phone("DDDD4", model="Pixel 8")]
    local, second, third = start(*here), start(*lab2), start(*lab3)
    sandbox.use_phones(local)
    app, picture = apk(sandbox), photo(sandbox)
    result = sandbox.run("--all-devices", "--server", f"localhost:{second.port}", f"--server={named(third)}",
                         app, picture)
    assert result.returncode == 0, result.stdout
    for phone in here + lab2 + lab3:
        assert received(phone, sandbox, app, picture), phone
    # Every device service on a named server was asked for by its serial.
    for server in (second, third):
        switches = [text for serial, text in server.requests if "tport" in text or "transport" in text]
        assert switches and all(s.startswith("host:tport:serial:") for s in switches), switches
    lines = batch_lines(result)
    assert f"Using Pixel_8 (DDDD4, USB) on {named(third)}." in lines
    # A model of two servers carries its server; both named servers are on one host.
    tags = ["[Pixel_7] ", f"[Pixel_7@{named(second)}] ", f"[Pixel_8@{named(second)}] ",
            f"[Pixel_8@{named(third)}] ", "[Galaxy_S21] "]
    for tag in tags:
        assert tag + "Installing APK: " + app in lines and tag + "Pushed Files: 1" in lines
    assert "All 5 devices: Installed APKs: 5, Installed ZIPs: 0, Pushed Files: 5, Failed: 0" in lines


def test_the_question_lists_the_devices_of_every_server(sandbox, phones):
    start = phones()
    first, remote = Phone("AAAA1", model="Pixel 7"), Phone("R58M1", model="Pixel 7")
    local, lab2 = start(first), start(remote)
    sandbox.use_phones(local)
    app, picture = apk(sandbox), photo(sandbox)
    terminal = Console(sandbox, "--server", named(lab2), app, picture)
    shown = terminal.read_until("? [1-2, a for all] ")
    assert "1. Pixel_7 (AAAA1, USB)\r\n" in shown and f"2. Pixel_7 (R58M1, USB) on {named(lab2)}\r\n" in shown
    terminal.type("2\n")
    assert terminal.finish() == 0
    assert received(remote, sandbox, app, picture)
    assert untouched(first)


@pytest.mark.parametrize("args, receiver, says", [
    (["--server", "{server}", "-s", "ZZZZ9"], "other", "Using Fake_Phone (ZZZZ9, USB) on {server}."),
    (["--server", "{server}", "-s", "localhost:{port}/R58M1"], "theirs", "Using Fake_Phone (R58M1, USB) on {server}."),
    # The server of -s needs no --server.
    (["-s", "localhost:{port}/R58M1"], "theirs", "Using Fake_Phone (R58M1, USB) on {server}."),
    (["--server", "{server}", "-s", "R58M1"], None,
     "Devices of several adb servers have the serial R58M1. Choose one with -s HOST:PORT/SERIAL: "
     "127.0.0.1:{local}/R58M1, {server}/R58M1."),
    # As that advice names it, this computer's own server.
    (["--server", "{server}", "-s", "127.0.0.1:{local}/R58M1"], "mine", "Using Fake_Phone (R58M1, USB)."),
])
def test_s_takes_a_serial_when_unique_or_server_and_serial(sandbox, phones, args, receiver, says):
    start = phones()
    devices = dict(mine=Phone("R58M1"), theirs=Phone("R58M1"), other=Phone("ZZZZ9"))
    local, lab2 = start(devices["mine"]), start(devices["theirs"], devices["other"])
    sandbox.use_phones(local)
    app, picture = apk(sandbox), photo(sandbox)
    values = dict(server=named(lab2), port=lab2.port, local=local.port)
    result = sandbox.run(*[a.format(**values) for a in args], app, picture)
    assert says.format(**values) in batch_lines(result)
    assert result.returncode == (0 if receiver else 2)
    assert receiver is None or received(devices[receiver], sandbox, app, picture)
    assert untouched(*[p for name, p in devices.items() if name != receiver])


@pytest.mark.parametrize("name", ["127.0.0.1:{port}", "localhost:{port}"])
def test_the_local_server_named_with_server_gives_each_phone_the_batch_once(sandbox, phones, name):
    start = phones()
    here = [Phone("AAAA1", model="Pixel 7"), Phone("BBBB2", model="Pixel 8")]
    local, lab2 = start(*here), start(Phone("CCCC3", model="Pixel 8"))
    sandbox.use_phones(local)
    app, picture = apk(sandbox), photo(sandbox)
    result = sandbox.run("--all-devices", "--server", name.format(port=local.port), "--server", named(lab2),
                         app, picture)
    assert result.returncode == 0, result.stdout
    assert all(received(phone, sandbox, app, picture) for phone in here)
    lines = batch_lines(result)
    assert [line for line in lines if line.startswith("Using")] == [
        "Using Pixel_7 (AAAA1, USB).", "Using Pixel_8 (BBBB2, USB).", f"Using Pixel_8 (CCCC3, USB) on {named(lab2)}."]
    assert "All 3 devices: Installed APKs: 3, Installed ZIPs: 0, Pushed Files: 3, Failed: 0" in lines


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@contextlib.contextmanager
def answering_server(answer):
    """A port that answers every connection with answer, or keeps it open
    and says nothing when answer is None."""
    listener = socket.create_server(("127.0.0.1", 0))
    listener.settimeout(0.1)
    stop = threading.Event()
    held = []

    def serve():
        while not stop.is_set():
            try:
                conn, _ = listener.accept()
            except socket.timeout:
                continue
            if answer is None:
                held.append(conn)
                continue
            with conn:
                conn.sendall(answer)

    thread = threading.Thread(target=serve, daemon=True)
    thread.start()
    try:
        yield listener.getsockname()[1]
    finally:
        stop.set()
        thread.join()
        for conn in held:
            conn.close()
        listener.close()


@pytest.mark.parametrize("kind, reason", [("down", "connection refused"), ("garbage", "no adb server answers there"),
                                          ("silent", "no answer within 10 s")])
def test_a_server_that_cannot_be_reached_is_named_once_and_the_rest_goes_on(sandbox, phones, kind, reason):
    """A server that takes the connection and never answers is given 10 s."""
    start = phones()
    here, remote = Phone("AAAA1", model="Pixel 7"), Phone("BBBB2", model="Pixel 8")
    local, lab2 = start(here), start(remote)
    sandbox.use_phones(local)
    app, picture = apk(sandbox), photo(sandbox)
    with contextlib.ExitStack() as stack:
        answers = {"garbage": b"HTTP/1.1 400 Bad Request\r\n\r\n", "silent": None}
        port = free_port() if kind == "down" else stack.enter_context(answering_server(answers[kind]))
        # "localhost": adb would start a server of its own there; 127.0.0.1 it never does.
        result = sandbox.run("--all-devices", "--server", f"localhost:{port}", "--server", named(lab2), app, picture)
    out = result.stdout.decode()
    sentence = f"This computer cannot reach the adb server at 127.0.0.1:{port}: {reason}. Its devices are left out.\n"
    assert out.count(sentence) == 1, out
    assert out.count(f"127.0.0.1:{port}") == 1
    assert result.returncode == 2
    assert received(here, sandbox, app, picture) and received(remote, sandbox, app, picture)
    assert "All 2 devices: Installed APKs: 2, Installed ZIPs: 0, Pushed Files: 2, Failed: 0" in out
    assert stray_servers(port) == []


def run_losing_the_server(sandbox, server, phone, how, files):
    """Runs the batch on every device, the named server stopped or dropped
    ("stop", "drop") once its phone is at work on its second call."""
    def lose_the_server():
        deadline = time.monotonic() + 30
        while len(phone.busy) < 2 and time.monotonic() < deadline:
            time.sleep(0.01)
        getattr(server, how)()

    loser = threading.Thread(target=lose_the_server)
    loser.start()
    result = sandbox.run("--all-devices", "--server", named(server), *files)
    loser.join()
    return result


@pytest.mark.parametrize("how, reason", [("stop", "connection refused"), ("drop", "no adb server answers there")])
def test_a_server_lost_mid_batch_fails_its_remaining_files_only(sandbox, phones, how, reason):
    start = phones()
    here, remote = Phone("AAAA1", model="Pixel 7", delay=0.3), Phone("BBBB2", model="Pixel 8", delay=0.3)
    local, lab2 = start(here), start(remote)
    sandbox.use_phones(local)
    files = [apk(sandbox), photo(sandbox), apk(sandbox, "second.apk", b"2"), photo(sandbox, "second.jpg")]

    result = run_losing_the_server(sandbox, lab2, remote, how, files)
    out = result.stdout.decode()
    assert result.returncode == 2, out
    tag = "[Pixel_8] "
    assert out.count(f"cannot reach the adb server at {named(lab2)}") == 1
    assert (f"{tag}This computer cannot reach the adb server at {named(lab2)}: {reason}. "
            "The rest of this device's files fail.\n") in out
    assert f"{tag}Failed: 3\n" + "".join(f"{tag}  {f}\n" for f in files[1:]) in out
    assert "[Pixel_7] Failed" not in out
    assert len(here.installs) == 2 and here.file("/sdcard/second.jpg") is not None
    assert len(remote.installs) == 1 and remote.file("/sdcard/second.jpg") is None
    # The files after the loss were not tried.
    assert f"{tag}Installing APK: {files[2]}" not in out and f"{tag}Pushing File to /SDcard:{files[3]}." not in out
    assert "All 2 devices: Installed APKs: 3, Installed ZIPs: 0, Pushed Files: 3, Failed: 3" in out


@pytest.mark.parametrize("how", ["stop", "drop"])
@pytest.mark.parametrize("count", [3, 9])
def test_a_server_lost_during_a_run_of_files_fails_the_files_waiting_untried(sandbox, phones, how, count):
    """Lost during the first push of the run: alone, the files after it never
    go; together, the device is neither asked for sizes nor sent any again."""
    start = phones()
    here, remote = Phone("AAAA1", model="Pixel 7"), Phone("BBBB2", model="Pixel 8", delay=0.3)
    local, lab2 = start(here), start(remote)
    sandbox.use_phones(local)
    run = [photo(sandbox, f"p{i}.jpg") for i in range(count)]
    files = [apk(sandbox), *run, apk(sandbox, "second.apk", b"2")]

    result = run_losing_the_server(sandbox, lab2, remote, how, files)
    out = result.stdout.decode()
    assert result.returncode == 2, out
    tag = "[Pixel_8] "
    assert out.count(f"cannot reach the adb server at {named(lab2)}") == 1
    assert f"{tag}Failed: {count + 1}\n" + "".join(f"{tag}  {f}\n" for f in files[1:]) in out
    assert "[Pixel_7] Failed" not in out and all(here.file(f"/sdcard/p{i}.jpg") for i in range(count))
    assert len(remote.installs) == 1 and remote.shell_log == []
    tried = 1 if count <= 8 else count
    assert [f for f in run if f"{tag}Pushing File to /SDcard:{f}." in out] == run[:tried]
    assert out.count(f"{tag}Pushing File") == tried and "once more on its own" not in out
    assert f"{tag}Installing APK: {files[-1]}" not in out
    assert (f"All 2 devices: Installed APKs: 3, Installed ZIPs: 0, Pushed Files: {count + tried}, "
            f"Failed: {count + 1}") in out


@pytest.mark.parametrize("how", ["stop", "drop"])
@pytest.mark.parametrize("count, options", [(9, []), (2, ["--verify"])], ids=["together", "alone"])
def test_a_server_lost_as_pushed_files_are_measured_fails_them_untried(sandbox, phones, how, count, options):
    """Lost once the files are pushed, before the phone tells their sizes (a
    run together; a single push with --verify): no file goes again on its
    own, and the files after them never go."""
    start = phones()
    here, remote = Phone("AAAA1", model="Pixel 7"), Phone("BBBB2", model="Pixel 8")
    local, lab2 = start(here), start(remote)
    remote.on_shell = lambda line: line.startswith("stat ") and getattr(lab2, how)()
    sandbox.use_phones(local)
    files = [*(photo(sandbox, f"p{i}.jpg") for i in range(count)), apk(sandbox)]

    result = sandbox.run("--all-devices", "--server", named(lab2), *options, *files)
    out = result.stdout.decode()
    assert result.returncode == 2, out
    tag = "[Pixel_8] "
    assert out.count(f"cannot reach the adb server at {named(lab2)}") == 1
    assert f"{tag}Failed: {count + 1}\n" + "".join(f"{tag}  {f}\n" for f in files) in out
    assert "[Pixel_7] Failed" not in out and len(here.installs) == 1
    assert [line.split()[0] for line in remote.shell_log] == ["stat"] and remote.installs == []
    pushed = count if count > 8 else 1
    assert out.count(f"{tag}Pushing File") == pushed and "not on the device" not in out
    assert f"{tag}Installing APK" not in out
    assert (f"All 2 devices: Installed APKs: 1, Installed ZIPs: 0, Pushed Files: {count + pushed}, "
            f"Failed: {count + 1}") in out


@pytest.mark.parametrize("jobs, at_most", [(["--jobs", "1"], 1), (["--jobs=2"], 2), ([], 6)])
def test_jobs_caps_the_devices_at_work_and_the_rest_wait_their_turn(sandbox, phones, jobs, at_most):
    start = phones()
    devices = [Phone(f"PHONE{i}", model=f"Phone {i}", delay=0.3) for i in range(6)]
    local, lab2 = start(*devices[:3]), start(*devices[3:])
    sandbox.use_phones(local)
    app, picture = apk(sandbox), photo(sandbox)
    result = sandbox.run("--all-devices", "--server", named(lab2), *jobs, app, picture)
    assert result.returncode == 0, result.stdout
    assert all(received(d, sandbox, app, picture) for d in devices)
    # Without a cap all six work at once.
    assert most_at_once(devices) == at_most
    assert b"All 6 devices: Installed APKs: 6, Installed ZIPs: 0, Pushed Files: 6, Failed: 0" in result.stdout


# ---- the command lines, through the recording doubles (both builds) ----------

LAB2_LISTING = "List of devices attached\\nR58M1   device usb:1-1 model:Pixel_7 transport_id:1\\n\\n"


def test_a_named_servers_device_gets_host_port_and_serial_on_every_command(sandbox):
    sandbox.rule(0, "adb -H 127.0.0.1 -P 5038 devices -l", LAB2_LISTING)
    app, picture = sandbox.path("dl", "app.apk"), sandbox.path("dl", "x.jpg")
    result = sandbox.run("--server", "localhost:5038", "-s", "R58M1", app, picture)
    assert result.returncode == 0, result.stdout
    server = [b"-H", b"127.0.0.1", b"-P", b"5038"]
    assert sandbox.argv() == [
        [b"adb", *server, b"devices", b"-l"],
        [b"adb", *server, b"-s", b"R58M1", b"install", app.encode()],
        [b"adb", *server, b"-s", b"R58M1", b"push", picture.encode(), b"/sdcard/x.jpg"],
    ]
    assert sandbox.expect("Using Pixel_7 (R58M1, USB) on 127.0.0.1:5038.\n") in result.stdout


def test_the_local_devices_keep_their_command_lines_beside_a_server_that_is_down(sandbox):
    sandbox.rule(1, "adb -H lab3 -P 5039 devices -l",
                 "* cannot start server on remote host\\nadb: failed to check server version: cannot connect to "
                 "daemon at tcp:lab3:5039: failed to connect to 'lab3:5039': Connection refused\\n")
    app = sandbox.path("dl", "app.apk")
    result = sandbox.run("--server", "lab3:5039", app)
    assert result.returncode == 2
    assert sandbox.expect("This computer cannot reach the adb server at lab3:5039: connection refused. "
                          "Its devices are left out.\n") in result.stdout
    # The one phone on USB of this computer: the plain command, as without --server.
    assert sandbox.argv() == [[b"adb", b"-H", b"lab3", b"-P", b"5039", b"devices", b"-l"],
                              [b"adb", b"-d", b"install", app.encode()]]
    assert sandbox.expect("Failed") not in result.stdout


def adb_wrapped(sandbox, before_listing):
    """bin/adb: a script that runs the shell text before_listing ahead of
    the device listing, then the real adb client."""
    sandbox.double("adb").unlink()
    sandbox.double("adb").write_text(f'#!/bin/sh\ncase "$*" in *"devices -l"*) {before_listing} ;; esac\n'
                                     f'exec {shutil.which("adb")} "$@"\n')
    sandbox.double("adb").chmod(0o755)


def test_a_wedged_local_server_fails_the_files_and_says_how_to_end_it(sandbox, phones):
    """This computer's own server takes the connection and never answers:
    10 s, as a named server gets."""
    phones()
    app, picture = apk(sandbox), photo(sandbox)
    with answering_server(None) as port:
        adb_wrapped(sandbox, ":")
        result = sandbox.run(app, picture, env={"ANDROID_ADB_SERVER_PORT": str(port)})
    out = result.stdout.decode()
    assert ("The adb server on this computer did not answer within 10 s, so no device could be listed. End the adb "
            "server process on this computer (in Task Manager, or with kill; \"adb kill-server\" waits for its "
            "answer too): the next run starts a new one.\n") in out, out
    assert summary(0, 0, 0, failed=[app, picture]) in out
    assert result.returncode == 2
    assert stray_servers(port) == []


def test_the_time_adb_takes_to_start_its_server_is_no_part_of_the_bound(sandbox, phones):
    """adb says when it starts a server of its own; a start slower than the
    bound (here 12 s) is waited for."""
    here = Phone("AAAA1", model="Pixel 7")
    sandbox.use_phones(phones()(here))
    app, picture = apk(sandbox), photo(sandbox)
    adb_wrapped(sandbox, "echo '* daemon not running; starting now at tcp:5037' >&2; sleep 12; "
                         "echo '* daemon started successfully' >&2")
    result = sandbox.run(app, picture)
    assert result.stderr.decode().startswith("* daemon not running; starting now at tcp:5037\n"
                                             "* daemon started successfully\n")
    assert result.returncode == 0, result.stdout.decode()
    assert received(here, sandbox, app, picture)
