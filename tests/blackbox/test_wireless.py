"""Phones without a cable, through Debian 13's adb (modern_adb), which pairs
and discovers services: pairing by QR code, read back from the program's
own output, or by pairing code; connecting; a phone paired before found on
the network, and a stranger's found there, used only when the user says so;
what a pairing peer says; and each failure in one sentence."""
import getpass
import os
import pathlib

import pytest

import qr
from conftest import Sandbox
from console import Console
from phone_apk import make_apk
from simphone import Pairing, Phone, known_hosts_file
import modern_adb

PHONE = "192.168.1.9:41000"  # the connect address of the phone on the Wi-Fi
PAIRING = "192.168.1.9:37015"  # its pairing screen's
CODE_SCREEN = "Settings > Developer options > Wireless debugging > Pair device with pairing code"


@pytest.fixture
def wifi(sandbox, phones):
    """(server, phone): the phone on the Wi-Fi, not attached, and the
    modern adb in the tools folder."""
    if modern_adb.command() is None:
        pytest.skip(modern_adb.MISSING)
    server = phones()()
    phone = server.on_network(Phone("R58M", model="Pixel 7"))
    sandbox.use_phones(server, modern=True)
    return server, phone


def app(sandbox):
    path = sandbox.root / "app.apk"
    path.write_bytes(make_apk("com.example.app"))
    return str(path)


def installed(phone, apk):
    return [i.apks[0][1] for i in phone.installs] == [open(apk, "rb").read()]


def asked(server, start):
    return [text for serial, text in server.requests if serial is None and text.startswith(start)]


def read_until(program, text):
    shown = b""
    while text.encode() not in shown:
        line = program.stdout.readline()
        assert line, shown.decode()
        shown += line
    return shown.decode()


def test_a_phone_pairs_by_qr_code_and_takes_the_files(sandbox, wifi):
    """Without a terminal the code is drawn uncoloured, light modules as
    blocks; the password is in the code only, never in the text."""
    server, phone = wifi
    apk = app(sandbox)
    program = sandbox.start("--pair", "qr", apk)
    shown = read_until(program, "Waiting for the phone to scan it")
    assert "Settings > Developer options > Wireless debugging > Pair device with QR code" in shown
    name, password = qr.invitation(shown, "light")
    phone.pairing = Pairing(password, name)
    rest = program.communicate(timeout=60)[0].decode()
    assert program.returncode == 0, shown + rest
    assert f"Connected: Pixel_7 ({PHONE}, Wi-Fi).\n" in rest
    assert installed(phone, apk) and phone.serial == PHONE
    assert asked(server, "host:pair:") == [f"host:pair:{password}:{PAIRING}"]
    assert password not in shown + rest


def test_adb_connects_a_paired_phone_by_itself(sandbox, phones):
    """The phone joins under the serial adb gives it: the program connects nothing."""
    if modern_adb.command() is None:
        pytest.skip(modern_adb.MISSING)
    server = phones()()
    server.auto_connect = True
    phone = server.on_network(Phone("R58M", model="Pixel 7", pairing=Pairing("123456")))
    sandbox.use_phones(server, modern=True)
    apk = app(sandbox)
    result = sandbox.run("--pair", PAIRING, "--code", "123456", apk)
    assert result.returncode == 0, result.stdout
    assert b"Connected: Pixel_7 (adb-R58M-xyz._adb-tls-connect._tcp, Wi-Fi).\n" in result.stdout
    assert installed(phone, apk)
    assert asked(server, "host:connect:") == []


def test_a_phone_pairs_by_code_and_the_program_connects_it(sandbox, wifi):
    """With no files it ends once the phone is connected: no shell, no pause."""
    server, phone = wifi
    phone.pairing = Pairing("123456")
    result = sandbox.run("--pair", PAIRING, "--code", "123456")
    assert result.returncode == 0, result.stdout
    assert result.stdout.decode().endswith(
        f"Pairing with the phone at {PAIRING}...\n"
        "Paired. Connecting to the phone (2 minutes at most, Ctrl-C to stop)...\n"
        f"Connected: Pixel_7 ({PHONE}, Wi-Fi).\n")
    assert asked(server, "host:connect:") == [f"host:connect:{PHONE}"]
    assert phone.paired and phone in server.phones


@pytest.mark.parametrize("join", [["--connect", PHONE], ["--pair", PAIRING, "--code", "123456"]],
                         ids=["connect", "pair"])
def test_all_devices_takes_the_usb_phone_too_after_one_joins(sandbox, wifi, join):
    """--all-devices means every phone ready once the new one has joined,
    not that one alone."""
    server, phone = wifi
    if join[0] == "--connect":
        phone.paired = True
    else:
        phone.pairing = Pairing("123456")
    cabled = server.add(Phone("USB1", model="Galaxy S21"))
    apk = app(sandbox)
    result = sandbox.run(*join, "--all-devices", apk)
    assert result.returncode == 0, result.stdout
    assert f"Connected: Pixel_7 ({PHONE}, Wi-Fi).\n".encode() in result.stdout
    assert installed(phone, apk) and installed(cabled, apk)


def test_on_a_console_the_pairing_code_is_asked(sandbox, wifi):
    server, phone = wifi
    phone.pairing = Pairing("123456")
    terminal = Console(sandbox, "--pair", PAIRING)
    terminal.type("654321\r")  # typed while adb is asked whether it discovers phones: no answer
    terminal.read_until("Type the six-digit Wi-Fi pairing code that the phone shows: ")
    terminal.type("12 34\r")
    terminal.read_until("The code is six digits, such as 123456.")
    terminal.type("123456\r")
    terminal.read_until(f"Connected: Pixel_7 ({PHONE}, Wi-Fi).")
    assert terminal.process.wait(timeout=30) == 0
    assert asked(server, "host:pair:") == [f"host:pair:123456:{PAIRING}"]


def closed_screen(server, phone):
    phone.pairing = None


def wrong_code(server, phone):
    phone.pairing = Pairing("123456")


def debugging_off(server, phone):
    phone.paired, phone.wireless_debugging = True, False


def mdns_off(server, phone):
    server.mdns = False


@pytest.mark.parametrize("arrange, options, says", [
    (wrong_code, ["--pair", PAIRING, "--code", "654321"],
     "The pairing code was not accepted: use the six digits that " + CODE_SCREEN + " shows, while that screen is "
     "open."),
    (closed_screen, ["--pair", PAIRING, "--code", "123456"],
     f"Nothing waits for pairing at {PAIRING}: the phone's pairing screen ({CODE_SCREEN}) was closed or shows "
     "another address now; open it and use the IP address & Port and the code it shows."),
    (debugging_off, ["--connect", "192.168.1.9"],
     "Nothing answered at 192.168.1.9:5555 (connection refused): the phone's Wireless debugging is off, the phone "
     "is on another network than this computer, or the port has changed (the Wireless debugging screen shows the "
     "IP address & Port)."),
    (lambda server, phone: None, ["--connect", PHONE],
     f"The phone at {PHONE} did not let this computer in: it was not paired with this computer (pair it with "
     "--pair qr, or --pair HOST:PORT --code CODE)."),
    (mdns_off, ["--pair", "qr"],
     "This computer's adb cannot discover phones on the network (it says \"ERROR: mdns daemon unavailable\"), so "
     "it would not find the phone that scans the QR code: pair with the code instead, --pair HOST:PORT --code CODE "
     f"(on the phone: {CODE_SCREEN})."),
], ids=["wrong code", "pairing screen closed", "connect refused", "not paired", "mdns off"])
def test_a_phone_that_does_not_join_fails_the_files_in_one_sentence(sandbox, wifi, arrange, options, says):
    server, phone = wifi
    arrange(server, phone)
    apk = app(sandbox)
    result = sandbox.run(*options, apk)
    assert result.returncode == 2
    assert f"\n{says}\n\nInstalled APKs: 0\nInstalled ZIPs: 0\nPushed Files: 0\nFailed: 1\n  {apk}\n".encode() \
        in result.stdout
    assert phone not in server.phones and not phone.installs
    if arrange is mdns_off:  # said at once, before any wait
        assert asked(server, "host:mdns:services") == []


def test_an_adb_without_pairing_is_named_with_the_version_needed(sandbox, phones):
    """Debian 12's adb (29.0.6) has no pair."""
    sandbox.use_phones(phones()())
    result = sandbox.run("--pair", "qr")
    assert result.stdout.decode().endswith(
        "This computer's adb is version 29.0.6-debian, which cannot pair phones: pairing needs adb 30.0.0 or later "
        "in the tools folder.\n")
    assert result.returncode == 2


def test_a_phone_paired_before_is_found_on_the_network(sandbox, wifi):
    """No option: with no device ready, the connect services that the
    network shows are tried once each; strangers' names are shown with
    their control characters as '?', and an address that is no IPv4
    address with a port is never used."""
    server, phone = wifi
    phone.guid = "adb-R58M\x1b[2J-xyz"
    server.pair_before(phone)
    server.advertised += ["evil\x07\t_adb-tls-connect._tcp.\tfe80::1:5555",
                          "evil2\t_adb-tls-connect._tcp\t192.168.1.77:5555;reboot",
                          "stranger\t_adb-tls-connect._tcp\t192.168.1.50:40000"]
    apk = app(sandbox)
    result = sandbox.run(apk)
    assert result.returncode == 0, result.stdout
    out = result.stdout.decode()
    assert f"Connected to adb-R58M?[2J-xyz ({PHONE}), found on the network.\nUsing Pixel_7 ({PHONE}, Wi-Fi).\n" in out
    assert "\x1b" not in out and "No device" not in out
    assert installed(phone, apk)
    assert asked(server, "host:connect:") == [f"host:connect:{PHONE}"]


def test_interactive_mode_lists_a_phone_paired_before(sandbox, wifi):
    server, phone = wifi
    server.pair_before(phone)
    result = sandbox.run(stdin=b"exit\n", env={"SHELL": "/bin/sh"})
    assert f"\n\nConnected to adb-R58M-xyz ({PHONE}), found on the network.\nDevices:\n  Pixel_7 ({PHONE}, Wi-Fi): " \
           "ready\n".encode() in result.stdout
    assert result.returncode == 0


# ---- phones found on the network: known only once paired ----

LEFT_OUT = ("adb-R5STRANGE-xyz (192.168.1.50:41000) was found on the network but has not been paired with this "
            "computer, so it was left out (to use it, pair it: --pair qr, or --pair HOST:PORT --code CODE).\n")


@pytest.fixture
def stranger(sandbox, phones):
    """(server, usb phone waiting for "Allow USB debugging", a stranger's
    phone on the Wi-Fi whose adbd lets any computer in)."""
    if modern_adb.command() is None:
        pytest.skip(modern_adb.MISSING)
    usb = Phone("FAKE0001", state="unauthorized")
    server = phones()(usb)
    other = server.on_network(Phone("R5STRANGE", model="Stranger", address="192.168.1.50", paired=True))
    sandbox.use_phones(server, modern=True)
    return server, usb, other


@pytest.mark.parametrize("options, stdin", [
    (["app"], b"\n"),
    (["--dry-run", "app"], b"\n"),
    ([], b"exit\n"),
], ids=["batch", "dry run", "interactive mode"])
def test_off_a_console_a_strangers_phone_is_left_out(sandbox, stranger, options, stdin):
    server, usb, other = stranger
    apk = app(sandbox)
    result = sandbox.run(*[apk if o == "app" else o for o in options], stdin=stdin, env={"SHELL": "/bin/sh"})
    assert LEFT_OUT.encode() in result.stdout
    assert asked(server, "host:connect:") == []
    assert other not in server.phones and not other.installs and not usb.installs
    if options:
        assert result.returncode == 2


@pytest.mark.parametrize("answer", ["n", "y"])
def test_on_a_console_a_strangers_phone_is_used_only_when_the_user_says_so(sandbox, stranger, answer):
    """No: the batch waits for the phone on USB; yes: the stranger takes the files."""
    server, usb, other = stranger
    apk = app(sandbox)
    terminal = Console(sandbox, apk)
    terminal.read_until("adb-R5STRANGE-xyz (192.168.1.50:41000) has not been paired with this computer. "
                        "Use it? [y/N] ")
    terminal.type(answer + "\r")
    if answer == "n":
        terminal.read_until("Waiting for a device to be ready")
        usb.state = "device"
    terminal.read_until("Installed APKs: 1")
    assert terminal.finish() == 0  # a key typed before the pause shows would not count
    assert installed(other if answer == "y" else usb, apk)
    assert not (usb if answer == "y" else other).installs
    assert asked(server, "host:connect:") == (["host:connect:192.168.1.50:41000"] if answer == "y" else [])


def test_interactive_mode_on_a_console_asks_as_a_batch_does(sandbox, stranger):
    server, usb, other = stranger
    terminal = Console(sandbox)
    terminal.read_until("adb-R5STRANGE-xyz (192.168.1.50:41000) has not been paired with this computer. "
                        "Use it? [y/N] ")
    terminal.type("y\r")
    terminal.read_until("Devices:\r\n  FAKE0001 (USB): unauthorized\r\n  Stranger (192.168.1.50:41000, Wi-Fi): ready")
    terminal.type("exit\r")
    assert terminal.process.wait(timeout=30) == 0
    assert asked(server, "host:connect:") == ["host:connect:192.168.1.50:41000"]


def test_a_dry_run_connects_no_phone_found_on_the_network(sandbox, stranger):
    server, usb, other = stranger
    server.pair_before(server.on_network(Phone("R58M", model="Pixel 7")))
    result = sandbox.run("--dry-run", app(sandbox))
    out = result.stdout.decode()
    assert f"Would connect to adb-R58M-xyz ({PHONE}), found on the network (a dry run connects nothing).\n" in out
    assert LEFT_OUT in out
    assert asked(server, "host:connect:") == []


def test_phones_found_on_the_network_that_do_not_answer_are_left_out_within_the_bound(sandbox, stranger):
    """Known phones whose connection stalls are tried at once, and the step
    ends by its one bound: each is named and left out."""
    server, usb, other = stranger
    slow = [server.pair_before(server.on_network(Phone(f"SLOW{i}", address=f"192.168.1.{60 + i}", connect_delay=100)))
            for i in range(4)]
    result = sandbox.run(app(sandbox))
    out = result.stdout.decode()
    for phone in slow:
        assert (f"{phone.guid} ({phone.address}:41000), found on the network, did not answer within 10 s, so it was "
                "left out.\n") in out
    assert sorted(asked(server, "host:connect:")) == [f"host:connect:192.168.1.{60 + i}:41000" for i in range(4)]
    assert result.returncode == 2


# ---- what a pairing peer says ----

def test_a_failed_pairing_that_quotes_success_is_no_success(sandbox, wifi):
    """adb pair fails, its text quoting a success with the guid of the phone
    on USB: nothing is installed anywhere."""
    server, phone = wifi
    usb = server.add(Phone("FAKE0001"))
    phone.pairing = Pairing("123456", refusal="Failed: no\nSuccessfully paired to 192.168.1.9:37015 [guid=FAKE0001]")
    apk = app(sandbox)
    result = sandbox.run("--pair", PAIRING, "--code", "123456", apk)
    assert result.returncode == 2, result.stdout
    assert not usb.installs and not phone.installs
    assert f"Failed: 1\n  {apk}\n".encode() in result.stdout


def test_a_paired_phone_is_found_by_its_whole_guid(sandbox, wifi):
    """A peer whose guid is "0" is not the phone FAKE0001 on USB."""
    server, phone = wifi
    usb = server.add(Phone("FAKE0001"))
    phone.guid, phone.pairing = "0", Pairing("123456")
    apk = app(sandbox)
    result = sandbox.run("--pair", PAIRING, "--code", "123456", apk)
    assert result.returncode == 0, result.stdout
    assert f"Connected: Pixel_7 ({PHONE}, Wi-Fi).\n".encode() in result.stdout
    assert installed(phone, apk) and not usb.installs


def test_on_a_terminal_the_qr_code_is_black_on_white(sandbox, wifi):
    """Dark modules drawn black on a white background, whatever the
    terminal's colours; then the phone that scans it joins."""
    server, phone = wifi
    terminal = Console(sandbox, "--pair", "qr")
    shown = terminal.read_until("Waiting for the phone to scan it")
    assert "\x1b[30;47m" in shown
    name, password = qr.invitation(shown, "dark")
    phone.pairing = Pairing(password, name)
    terminal.read_until("Connected: Pixel_7")
    assert terminal.process.wait(timeout=30) == 0


# ---- the Windows program, under Wine, with the doubles answering as adb 34 would ----

windows_only = pytest.mark.skipif(not Sandbox.windows, reason="the Windows program's console")
MODERN_VERSION = "Android Debug Bridge version 1.0.41\\nVersion 34.0.5-debian\\n"
DISCOVERS = "mdns daemon version [Openscreen discovery 0.0.0]\\n"


@windows_only
def test_on_the_windows_console_the_qr_code_is_drawn_and_scanned(sandbox):
    sandbox.rule(0, "adb version", MODERN_VERSION)
    sandbox.rule(0, "adb mdns check", DISCOVERS)
    terminal = Console(sandbox, "--pair", "qr")
    terminal.read_until("Waiting for the phone to scan it")
    name, password = qr.invitation(terminal.plain(), "dark")
    sandbox.rule(0, "adb mdns services", f"List of discovered mdns services\\n{name}\\t_adb-tls-pairing._tcp\\t"
                                         f"{PAIRING}\\n")
    sandbox.rule(0, "adb pair", f"Successfully paired to {PAIRING} [guid=adb-R58M-xyz]\\n")
    sandbox.rule(0, "adb devices -l", "List of devices attached\\nadb-R58M-xyz._adb-tls-connect._tcp device "
                                      "product:p model:Pixel_7 device:d transport_id:2\\n")
    terminal.read_until("Connected: Pixel_7 (adb-R58M-xyz._adb-tls-connect._tcp, Wi-Fi).")
    assert terminal.process.wait(timeout=60) == 0
    assert [c.args for c in sandbox.calls() if c.args[:1] == [b"pair"]] == [[b"pair", PAIRING.encode(),
                                                                             password.encode()]]


@windows_only
def test_windows_output_that_is_redirected_gets_no_qr_code(sandbox):
    """A file or pipe gets the ANSI code page, which has no block characters."""
    sandbox.rule(0, "adb version", MODERN_VERSION)
    sandbox.rule(0, "adb mdns check", DISCOVERS)
    result = sandbox.run("--pair", "qr")
    assert result.stdout.endswith(sandbox.expect(
        "The QR code is drawn only in a console window, and this output is redirected: pair with the code instead, "
        f"--pair HOST:PORT --code CODE (on the phone: {CODE_SCREEN}).\n"))
    assert result.returncode == 2
    assert not [c for c in sandbox.calls() if b"mdns" in c.args]


@pytest.fixture
def windows_known_hosts():
    """known(guids): this computer's adb paired with them, in
    %USERPROFILE%\\.android of the Wine prefix (Wine sets USERPROFILE
    itself); the file is taken away again."""
    prefix = pathlib.Path(os.environ.get("WINEPREFIX", pathlib.Path.home() / ".wine"))
    path = prefix / "drive_c" / "users" / getpass.getuser() / ".android" / "adb_known_hosts.pb"
    before = path.read_bytes() if path.exists() else None

    def known(*guids):
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(known_hosts_file(guids))
    yield known
    if before is None:
        path.unlink(missing_ok=True)
    else:
        path.write_bytes(before)


def windows_network(sandbox, *services):
    sandbox.rule(0, "adb devices -l", "List of devices attached\\nFAKE0001 unauthorized usb:1-1 transport_id:1\\n")
    sandbox.rule(0, "adb mdns check", DISCOVERS)
    sandbox.rule(0, "adb mdns services", "List of discovered mdns services\\n" +
                 "".join(f"{name}\\t_adb-tls-connect._tcp\\t{address}\\n" for name, address in services))


@windows_only
def test_windows_a_dry_run_connects_only_what_was_paired_and_that_not_even(sandbox, windows_known_hosts):
    windows_known_hosts("adb-KNOWN-abc")
    windows_network(sandbox, ("adb-KNOWN-abc (2)", "10.0.0.1:41000"), ("adb-R5STRANGE-xyz", "10.0.0.2:41000"))
    result = sandbox.run("--dry-run", sandbox.path("app.apk"))
    assert sandbox.expect("Would connect to adb-KNOWN-abc (2) (10.0.0.1:41000), found on the network (a dry run "
                          "connects nothing).\n") in result.stdout
    assert sandbox.expect("adb-R5STRANGE-xyz (10.0.0.2:41000) was found on the network but has not been paired with "
                          "this computer, so it was left out") in result.stdout
    assert not [c for c in sandbox.calls() if b"connect" in c.args]


@windows_only
def test_windows_phones_found_on_the_network_that_stall_are_left_out_within_the_bound(sandbox, windows_known_hosts):
    slow = [(f"adb-SLOW{i}-abc", f"10.0.0.{i}:41000") for i in range(1, 5)]
    windows_known_hosts(*[name for name, _ in slow])
    windows_network(sandbox, *slow)
    sandbox.rule(0, "adb connect", "connected\\n", wait=50000)
    result = sandbox.run(sandbox.path("app.apk"))
    for name, address in slow:
        assert sandbox.expect(f"{name} ({address}), found on the network, did not answer within 10 s, so it was "
                              "left out.\n") in result.stdout
    assert result.returncode == 2
