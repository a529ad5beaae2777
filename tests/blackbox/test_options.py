"""Options: exact spellings only, their command lines, and wrong values."""
import pytest

from test_batch import install


def test_help_and_version_print_and_end(sandbox):
    result = sandbox.run("--help", "a.apk")
    text = result.stdout.decode()
    assert text.startswith("Usage: vantrel [OPTIONS] FILE...")
    for words in ("-s SERIAL", "ANDROID_SERIAL", "--all-devices", "--grant", "--downgrade", "--user ID", "--to FOLDER",
                  "--reboot", "--verify", "--report FILE", "--server HOST:PORT", "--jobs N", f"bin{sandbox.sep} beside the program",
                  "--add-to-send-to  Windows only", "--remove-from-send-to",
                  "--pair qr", "--pair HOST:PORT", "--code CODE", "--connect HOST[:PORT]", "Exit status"):
        assert words in text
    assert "|_|" not in text and "Press any key" not in text and result.returncode == 0
    assert sandbox.calls() == []
    assert sandbox.run("--version").stdout == sandbox.expect("Vantrel 2.9\nLicense: Apache-2.0\n")


@pytest.mark.parametrize("args, says", [
    (["a.apk", "-s"], "-s needs the serial of a device"),
    (["--user", "ten", "a.apk"], "--user needs the number of an Android user"),
    (["--to"], "--to needs a folder on the device"),
    (["--frobnicate", "a.apk"], "Unknown option: --frobnicate. A file whose name starts with '-' goes after --"),
    (["a.apk", "--User=10"], "Unknown option: --User=10."),
    (["-s", "FAKE0001", "--all-devices", "a.apk"], "-s and --all-devices cannot go together"),
    (["--server", "lab2", "a.apk"], "--server needs the host and port of an adb server"),
    (["--jobs=0", "a.apk"], "--jobs needs how many devices may work at once"),
    (["--add-to-send-to", "a.apk"], "--add-to-send-to goes alone, without files or other options"),
    (["-g", "--remove-from-send-to"], "--remove-from-send-to goes alone"),
    (["--add-to-send-to", "--remove-from-send-to"], "--add-to-send-to goes alone"),
    (["--pair", "192.168.1.9", "a.apk"], "--pair needs qr, to pair a phone by QR code, or the IP address and port"),
    (["--code", "123456", "a.apk"], "--code goes with --pair HOST:PORT"),
    (["--pair=qr", "--connect", "192.168.1.9"], "--pair and --connect cannot go together"),
    (["-s", "FAKE0001", "--connect", "192.168.1.9"], "-s and --connect cannot go together"),
    (["--dry-run", "--pair=qr", "a.apk"], "--dry-run and --pair cannot go together"),
    # Nobody can type the code: the input is no console.
    (["--pair", "192.168.1.9:37015", "a.apk"], "--pair HOST:PORT needs --code CODE here, where no one can type"),
])
def test_a_wrong_option_is_a_clear_error(sandbox, args, says):
    result = sandbox.run(*args)
    assert says in result.stderr.decode()
    assert b"See vantrel --help." in result.stderr
    assert result.stdout == b"" and result.returncode == 1
    assert sandbox.calls() == []


@pytest.mark.parametrize("option", ["--add-to-send-to", "--remove-from-send-to"])
def test_send_to_outside_windows_points_to_the_desktop_entry(sandbox, option):
    if sandbox.windows:
        pytest.skip("Windows has a Send To menu")
    result = sandbox.run(option)
    assert result.stderr.decode() == (
        f"{option}: Send To is part of Windows (Explorer's Send to menu); this system has none. On Linux, the "
        "desktop entry that the vantrel package installs lets a file manager offer \"Open with Vantrel\" for "
        "APKs and bundles.\nSee vantrel --help.\n")
    assert result.stdout == b"" and result.returncode == 1


@pytest.mark.parametrize("spelling", [["--user", "10", "--to", "/sdcard/My Files"],
                                      ["--user=10", "--to=/sdcard/My Files"]], ids=["apart", "with-equals"])
def test_install_options_and_the_push_folder_reach_adb(sandbox, spelling):
    app, jpg = sandbox.path("dl", "app.apk"), sandbox.path("dl", "x.jpg")
    result = sandbox.run("-g", "--downgrade", *spelling, app, jpg)
    assert result.returncode == 0
    assert sandbox.argv() == [
        [b"adb", b"-d", b"install", b"-g", b"-d", b"--user", b"10", app.encode()],
        [b"adb", b"-d", b"shell", b"mkdir", b"-p", b"'/sdcard/My Files'"],
        [b"adb", b"-d", b"push", jpg.encode(), b"/sdcard/My Files/x.jpg"],
    ]
    assert sandbox.expect(f"Pushing File to /sdcard/My Files: {jpg}\n") in result.stdout


def test_a_chosen_serial_replaces_the_device_flag(sandbox):
    app, jpg = sandbox.path("dl", "app.apk"), sandbox.path("dl", "x.jpg")
    result = sandbox.run(app, "-s", "FAKE0001", jpg)
    assert sandbox.argv() == [[b"adb", b"-s", b"FAKE0001", *install(app)[2:]],
                              [b"adb", b"-s", b"FAKE0001", b"push", jpg.encode(), b"/sdcard/x.jpg"]]
    assert sandbox.expect("Using Fake_Phone (FAKE0001, USB).\n") in result.stdout


def test_after_a_double_dash_every_argument_is_a_file(sandbox):
    name = sandbox.path("--to.jpg")
    dashed = "--reboot.apk"
    sandbox.run("--", dashed, name)
    assert sandbox.argv() == [install(dashed), sandbox.pushed(name)]


def test_a_dashed_name_is_a_file_only_when_one_is_there(sandbox):
    (sandbox.root / "-old.txt").write_bytes(b"x")
    result = sandbox.run("-old.txt")
    assert result.returncode == 0
    assert sandbox.argv() == [sandbox.pushed(sandbox.target_path(sandbox.root / "-old.txt"))]
    result = sandbox.run("-new.txt")
    assert b"Unknown option: -new.txt." in result.stderr and result.returncode == 1


def test_all_devices_wins_over_the_serial_in_the_environment(sandbox):
    app = sandbox.path("dl", "app.apk")
    result = sandbox.run("--all-devices", app, env={"ANDROID_SERIAL": "ELSEWHERE"})
    assert result.returncode == 0
    assert sandbox.argv() == [[b"adb", b"-s", b"FAKE0001", *install(app)[2:]]]
