"""Which device a batch works on, through the real adb client and simulated
phones: every case of what may be attached, on a console and without one."""
import os
import threading
import time

import pytest

from console import Console
from simphone import Phone
from zips import make_zip

USB_DEBUGGING = "turn on USB debugging"


def apk(sandbox, name="app.apk", payload=b"app"):
    path = sandbox.root / name
    make_zip(path, "AndroidManifest.xml")
    with open(path, "ab") as f:
        f.write(payload)
    return str(path)


def photo(sandbox, name="photo.jpg"):
    path = sandbox.root / name
    path.write_bytes(b"\xff\xd8 photo " + name.encode())
    return str(path)


def received(phone, sandbox, app, picture):
    """Whether the phone got the APK installed and the photo in shared storage."""
    name = os.path.basename(picture)
    return ([i.apks[0][1] for i in phone.installs] == [open(app, "rb").read()] and
            phone.file("/sdcard/" + name) == open(picture, "rb").read())


def untouched(*phones):
    return all(not p.installs and not p.shell_log and p.file("/sdcard/photo.jpg") is None for p in phones)


def test_one_phone_on_usb_gets_the_plain_commands(sandbox, phones):
    phone = Phone("R58M1")
    server = phones()(phone)
    sandbox.use_phones(server)
    app, picture = apk(sandbox), photo(sandbox)
    result = sandbox.run(app, picture)
    assert result.returncode == 0, result.stdout
    assert b"Using" not in result.stdout and b"device" not in result.stdout.split(b"Installing files")[1]
    assert received(phone, sandbox, app, picture)
    # Every command asks for the USB device.
    switches = {text for serial, text in server.requests if text.startswith("host:tport")}
    assert switches == {"host:tport:usb"}


@pytest.mark.parametrize("how", ["option", "environment"])
def test_a_chosen_device_gets_every_command_by_its_serial(sandbox, phones, how):
    first, chosen = Phone("AAAA1"), Phone("192.168.1.7:5555", usb=False, model="Pixel 7")
    sandbox.use_phones(phones()(first, chosen))
    app, picture = apk(sandbox), photo(sandbox)
    if how == "option":
        result = sandbox.run("-s", "192.168.1.7:5555", app, picture)
    else:
        result = sandbox.run(app, picture, env={"ANDROID_SERIAL": "192.168.1.7:5555"})
    assert result.returncode == 0, result.stdout
    assert b"Using Pixel_7 (192.168.1.7:5555, Wi-Fi).\n" in result.stdout
    assert received(chosen, sandbox, app, picture)
    assert untouched(first)


@pytest.mark.parametrize("phones_attached, used, note", [
    ([Phone("192.168.1.7:5555", usb=False, model="Pixel 7")], 0, b"Using Pixel_7 (192.168.1.7:5555, Wi-Fi).\n"),
    ([Phone("UNAUTH1", state="unauthorized"), Phone("READY1", model="Pixel 8")], 1,
     b"The device UNAUTH1 has not allowed USB debugging"),
    ([Phone("emulator-5554", usb=False, model="sdk phone")], 0, b"Using sdk_phone (emulator-5554, emulator).\n"),
])
def test_the_one_ready_device_is_used_by_its_serial(sandbox, phones, phones_attached, used, note):
    sandbox.use_phones(phones()(*phones_attached))
    app, picture = apk(sandbox), photo(sandbox)
    result = sandbox.run(app, picture)
    assert result.returncode == 0, result.stdout
    assert note in result.stdout
    assert received(phones_attached[used], sandbox, app, picture)


def expect_nothing_sent(sandbox, result, files, *texts):
    out = result.stdout.decode()
    for text in texts:
        assert text in out
    assert out.endswith("Failed: %d\n" % len(files) + "".join(f"  {f}\n" for f in files) +
                        "\nPress any key to exit...")
    assert "Installing APK" not in out and "Pushing" not in out
    assert result.returncode == 2


@pytest.mark.parametrize("attached, chosen, texts", [
    ([], None, ["No device is attached.", USB_DEBUGGING]),
    ([Phone("UNAUTH1", state="unauthorized")], None,
     ["The device UNAUTH1 has not allowed USB debugging", "Allow USB debugging?", "revoke"]),
    ([Phone("OFF1", state="offline")], None, ["The device OFF1 is offline"]),
    ([Phone("REC1", state="recovery")], None, ["The device REC1 is in recovery mode"]),
    ([Phone("SIDE1", state="sideload")], None, ["The device SIDE1 is in sideload mode"]),
    ([Phone("AUTH1", state="authorizing")], None, ["The device AUTH1 is still connecting"]),
    ([Phone("PERM1", state="no permissions")], None, ["no permission to use the USB device PERM1", "plugdev"]),
    ([Phone("AAAA1"), Phone("BBBB2")], None,
     ["Several devices are attached:\n  1. Fake_Phone (AAAA1, USB)\n  2. Fake_Phone (BBBB2, USB)\n",
      "Choose one with -s SERIAL, or by setting ANDROID_SERIAL"]),
    ([Phone("AAAA1")], "ZZZZ9", ["The device ZZZZ9 (chosen with -s or ANDROID_SERIAL) is not attached."]),
    ([Phone("AAAA1"), Phone("UNAUTH1", state="unauthorized")], "UNAUTH1", ["The device UNAUTH1 has not allowed"]),
])
def test_without_a_console_nothing_runs_when_no_device_can_be_taken(sandbox, phones, attached, chosen, texts):
    sandbox.use_phones(phones()(*attached))
    app, picture = apk(sandbox), photo(sandbox)
    result = sandbox.run(*(["-s", chosen] if chosen else []), app, "README", picture)
    expect_nothing_sent(sandbox, result, [app, picture], *texts)
    assert untouched(*attached)


def test_a_batch_of_skipped_names_asks_for_no_device(sandbox, phones):
    server = phones()()
    sandbox.use_phones(server)
    result = sandbox.run("README", ".apk")
    assert result.returncode == 0
    assert server.requests == []


def test_on_a_console_several_devices_bring_one_question(sandbox, phones):
    first, second = Phone("AAAA1", model="Pixel 7"), Phone("192.168.1.9:5555", usb=False, model="Pixel 8")
    sandbox.use_phones(phones()(first, second))
    app, picture = apk(sandbox), photo(sandbox)
    terminal = Console(sandbox, app, picture)
    shown = terminal.read_until("? [1-2, a for all] ")
    assert "1. Pixel_7 (AAAA1, USB)" in shown and "2. Pixel_8 (192.168.1.9:5555, Wi-Fi)" in shown
    terminal.type("7\n")  # no such device: asked again
    terminal.read_until("Type a number from 1-2, or a.")
    terminal.type(" 2 \n")
    terminal.read_until("Using Pixel_8 (192.168.1.9:5555, Wi-Fi).\r\n")
    assert terminal.finish() == 0
    assert received(second, sandbox, app, picture)
    assert untouched(first)
    assert terminal.output.count(b"Which one") == 2


@pytest.mark.parametrize("chosen", [[], ["-s", "R58M1"]])
def test_on_a_console_the_batch_waits_for_a_device_and_explains_once(sandbox, phones, chosen):
    phone = Phone("R58M1", state="unauthorized")
    sandbox.use_phones(phones()(phone, Phone("OTHER1")) if chosen else phones()(phone))
    app, picture = apk(sandbox), photo(sandbox)
    terminal = Console(sandbox, *chosen, app, picture)
    terminal.read_until("Waiting for a device to be ready")
    time.sleep(2.5)  # a few rounds of asking again
    assert untouched(phone)
    phone.state = "device"  # the user accepted the dialog
    assert terminal.finish() == 0
    assert received(phone, sandbox, app, picture)
    assert terminal.output.count(b"has not allowed USB debugging") == 1
    assert terminal.output.count(b"Waiting for a device") == 1


def test_on_a_console_a_device_plugged_in_later_is_taken(sandbox, phones):
    server = phones()()
    sandbox.use_phones(server)
    app, picture = apk(sandbox), photo(sandbox)
    terminal = Console(sandbox, app, picture)
    terminal.read_until("Waiting for a device to be ready")
    phone = Phone("LATE1")
    threading.Timer(1.0, server.add, [phone]).start()
    assert terminal.finish() == 0
    assert received(phone, sandbox, app, picture)
    assert terminal.output.count(b"No device is attached.") == 1


def test_interactive_mode_lists_the_devices_in_plain_words(sandbox, phones):
    sandbox.use_phones(phones()(Phone("AAAA1", model="Pixel 7"), Phone("UNAUTH1", state="unauthorized")))
    result = sandbox.run(stdin=b"exit\n", env={"SHELL": "/bin/sh"})
    out = result.stdout.decode()
    assert "\nDevices:\n  Pixel_7 (AAAA1, USB): ready\n  UNAUTH1 (USB): unauthorized\n" in out
    assert "The device UNAUTH1 has not allowed USB debugging" in out
    assert result.returncode == 0


def test_interactive_mode_says_when_no_device_is_attached(sandbox, phones):
    sandbox.use_phones(phones()())
    result = sandbox.run(stdin=b"exit\n", env={"SHELL": "/bin/sh"})
    assert b"\nNo device is attached. Connect the phone" in result.stdout


def test_a_serial_holding_blanks_is_read_whole(sandbox, phones):
    """adb lists the serial up to its state: the device is used as any
    other, by its whole serial, never left out in a state read from it."""
    usb, spaced = Phone("R58M1"), Phone("Lab phone 7", usb=False, model="Pixel 7")
    sandbox.use_phones(phones()(usb, spaced))
    app, picture = apk(sandbox), photo(sandbox)
    result = sandbox.run("--all-devices", app, picture)
    assert result.returncode == 0, result.stdout
    assert b"Using Pixel_7 (Lab phone 7, Wi-Fi).\n" in result.stdout and b"in the state" not in result.stdout
    assert received(usb, sandbox, app, picture) and received(spaced, sandbox, app, picture)


def test_control_characters_in_a_servers_answer_reach_no_terminal(sandbox):
    """A serial, model or state holding ESC, BEL or a C1 control (as a hostile
    adb server may list them) is shown with '?' for each; the commands still
    carry the serial as it is. Through the doubles, on both builds."""
    hidden, bell = "AAAA1\x1b]0;owned\x07", "Pixel\x1b[8m"
    sandbox.rule(0, "adb devices -l", "List of devices attached\\n"
                 f"{hidden} device usb:1-1 model:{bell} transport_id:1\\n"
                 "BBBB2 device usb:1-2 model:Pix\u009b2Jel transport_id:2\\n"
                 "CCCC3 \x1b[8mhidden\u009c transport_id:3\\n")
    picture = sandbox.path("photo.jpg")
    result = sandbox.run("--all-devices", picture)
    for line in ("Using Pixel?[8m (AAAA1?]0;owned?, USB).\n", "Using Pix?2Jel (BBBB2, USB).\n",
                 "The device CCCC3 is in the state \"?[8mhidden?\" and cannot take files now.\n",
                 f"[Pixel?[8m] Pushing File to /SDcard:{picture}.\n"):
        assert sandbox.expect(line) in result.stdout
    assert not any(c in result.stdout for c in (b"\x1b", b"\x07", b"\xc2\x9b", b"\xc2\x9c")), result.stdout
    assert [b"adb", b"-s", hidden.encode(), b"push"] in [argv[:4] for argv in sandbox.argv()]
