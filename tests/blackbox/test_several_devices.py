"""Every attached device at once (--all-devices), and the one reboot question
after root modules, through the real adb client and simulated phones."""
import signal

import pytest

from simphone import Phone
from console import Console
from test_devices import apk, photo
from zips import make_zip


def module(sandbox, name="mod.zip"):
    return str(make_zip(sandbox.root / name, "module.prop", "system/bin/tool"))


def three_phones():
    return [Phone("AAAA1", model="Pixel 7", root="magisk"), Phone("BBBB2", model="Pixel 7", root="kernelsu"),
            Phone("192.168.1.9:5555", usb=False, model="Galaxy S21", root="apatch")]


def test_every_ready_phone_gets_every_file(sandbox, phones):
    devices = three_phones()
    sandbox.use_phones(phones()(*devices, Phone("UNAUTH1", state="unauthorized")))
    app, picture, archive = apk(sandbox), photo(sandbox), module(sandbox)
    result = sandbox.run("--all-devices", app, picture, archive)
    out = result.stdout.decode()
    assert result.returncode == 0, out
    assert "The device UNAUTH1 has not allowed USB debugging" in out
    for device, manager in zip(devices, ("magisk", "kernelsu", "apatch")):
        assert [i.apks[0][1] for i in device.installs] == [open(app, "rb").read()]
        assert device.file("/sdcard/photo.jpg") == open(picture, "rb").read()
        assert [(m.manager, m.zip) for m in device.modules] == [(manager, open(archive, "rb").read())]
    # Two phones of one model are told apart by their serials.
    tags = {"[Pixel_7 AAAA1] ", "[Pixel_7 BBBB2] ", "[Galaxy_S21] "}
    batch = out.split("Installing files")[1].split("Press any key")[0]
    lines = [line for line in batch.splitlines()[1:] if line]
    for line in lines:
        if not line.startswith(("Using ", "All 3 devices: ", "The new modules load", "The device UNAUTH1")):
            assert any(line.startswith(tag) for tag in tags), line
    assert not any(line in {tag.strip() for tag in tags} for line in lines)
    assert "[Pixel_7 AAAA1] Magisk Found!" in lines and "[Galaxy_S21] APatch Found!" in lines
    for tag in tags:
        assert tag + "Installing APK: " + app in lines
        assert tag + "Installed APKs: 1" in lines and tag + "Installed ZIPs: 1" in lines
        # The tools' own lines are tagged too, whole.
        assert any(line.startswith(tag) and "1 file pushed" in line for line in lines)
    assert "All 3 devices: Installed APKs: 3, Installed ZIPs: 3, Pushed Files: 3, Failed: 0" in lines
    assert "The new modules load at the next reboot of the 3 devices." in lines


def test_a_failure_on_one_phone_is_listed_under_that_phone_only(sandbox, phones):
    devices = three_phones()
    devices[1].fail_install = "INSTALL_FAILED_INSUFFICIENT_STORAGE"
    sandbox.use_phones(phones()(*devices))
    app, picture = apk(sandbox), photo(sandbox)
    result = sandbox.run("--all-devices", app, picture)
    out = result.stdout.decode()
    assert result.returncode == 2
    assert f"[Pixel_7 BBBB2] Failed: 1\n[Pixel_7 BBBB2]   {app}\n" in out
    assert out.count("]   " + app) == 1
    assert "All 3 devices: Installed APKs: 3, Installed ZIPs: 0, Pushed Files: 3, Failed: 1\n" in out
    assert devices[1].file("/sdcard/photo.jpg") is not None and devices[1].installs == []


def test_a_at_the_question_takes_all_devices(sandbox, phones):
    devices = [Phone("AAAA1", model="Pixel 7"), Phone("BBBB2", model="Pixel 8")]
    sandbox.use_phones(phones()(*devices))
    picture = photo(sandbox)
    terminal = Console(sandbox, picture)
    terminal.read_until("a for all] ")
    terminal.type("a\n")
    terminal.read_until("Using Pixel_7 (AAAA1, USB).\r\nUsing Pixel_8 (BBBB2, USB).\r\n")
    assert terminal.finish() == 0
    assert all(d.file("/sdcard/photo.jpg") for d in devices)


@pytest.mark.parametrize("answer, reboots", [("y\n", [""]), ("Y\n", [""]), ("yes\n", [""]), ("n\n", []), ("\n", []),
                                             ("\x04", [])])
def test_one_reboot_question_after_modules(sandbox, phones, answer, reboots):
    device = Phone("AAAA1", root="magisk")
    sandbox.use_phones(phones()(device))
    terminal = Console(sandbox, module(sandbox), module(sandbox, "second.zip"))
    terminal.read_until("Reboot the device now to load the new modules? [y/N] ")
    terminal.type(answer)
    assert terminal.finish() == 0
    assert device.reboots == reboots
    assert terminal.output.count(b"Reboot the device now") == 1


def test_the_reboot_question_covers_every_phone_that_installed_a_module(sandbox, phones):
    devices = [Phone("AAAA1", model="Pixel 7", root="magisk"), Phone("BBBB2", model="Pixel 8"),
               Phone("CCCC3", model="Pixel 9", root="apatch")]
    sandbox.use_phones(phones()(*devices))
    terminal = Console(sandbox, "--all-devices", module(sandbox))
    terminal.read_until("Reboot the 2 devices now to load the new modules? [y/N] ")
    terminal.type("y\n")
    assert terminal.finish() == 0
    assert [d.reboots for d in devices] == [[""], [], [""]]


def test_reboot_option_and_batches_without_modules(sandbox, phones):
    device = Phone("AAAA1", root="magisk")
    sandbox.use_phones(phones()(device))
    result = sandbox.run("--reboot", module(sandbox))
    assert result.returncode == 0 and device.reboots == [""]
    assert b"Reboot the device" not in result.stdout and b"next reboot" not in result.stdout
    terminal = Console(sandbox, photo(sandbox))
    assert terminal.finish() == 0
    assert b"Reboot" not in terminal.output and device.reboots == [""]


def test_ctrl_c_ends_every_worker_and_the_program(sandbox):
    if sandbox.windows:
        pytest.skip("the console delivers Ctrl-C to every process itself")
    sandbox.rule(0, "adb devices -l", "List of devices attached\\n"
                 "AAAA1   device usb:1-1 model:A transport_id:1\\nBBBB2   device usb:1-2 model:B transport_id:2\\n")
    first, second = sandbox.path("a.apk"), sandbox.path("b.apk")
    sandbox.rule(-int(signal.SIGINT), "AAAA1 install " + second)
    # Its own session, so the signal reaches the program and not the test.
    result = sandbox.run("--all-devices", first, second, sandbox.path("c.apk"), start_new_session=True)
    assert result.returncode == -signal.SIGINT
    assert b"Press any key" not in result.stdout
    assert [b"AAAA1", b"install", sandbox.path("c.apk").encode()] not in [c.args[1:] for c in sandbox.calls()]
