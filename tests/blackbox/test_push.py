"""Plain files in a row: more than 8 go in together, in as few adb pushes as
the command line allows, each counted only when the phone holds all its
bytes; --verify checks single pushes by size too, and every pushed file by
its SHA-256 after the batch. Through the real adb client and the simulated
phone, and under Wine through the recording double."""
import hashlib
import os
import re

import pytest

from hostile_names import NAMES
from phone_apk import make_apk
from simphone import Phone
from test_batch import HEADING, summary
from zips import make_zip

NO_SHA256SUM = "Could not verify these files: the device has no sha256sum."


def make_files(folder, count, stem="f", size=4096):
    """count files of distinct bytes in folder; their paths."""
    folder.mkdir(parents=True, exist_ok=True)
    paths = []
    for i in range(count):
        path = folder / f"{stem}{i:03}.bin"
        path.write_bytes(hashlib.sha256(str(path).encode()).digest() * (size // 32) + bytes(i % 32))
        paths.append(str(path))
    return paths


def pushes(server, phone):
    """The adb pushes the phone served: each opens one sync session."""
    return sum(1 for serial, service in server.requests if serial == phone.serial and service == "sync:")


def in_storage(paths):
    """The files in shared storage as words of the phone's shell."""
    return " ".join(f"'/sdcard/{os.path.basename(p)}'" for p in paths)


def sized(paths):
    """The shell command that lists the files' sizes."""
    return "stat -c '%s %A %n' " + in_storage(paths)


def on_phone(phone, paths, folder="/sdcard/"):
    return all(phone.file(folder + os.path.basename(p)) == open(p, "rb").read() for p in paths)


def batch_lines(result):
    """The lines between the heading and the summary."""
    out = result.stdout.decode()
    return out.split(HEADING, 1)[1].split("\nInstalled APKs: ", 1)[0].splitlines()


def summary_of(result):
    return "\nInstalled APKs: " + result.stdout.decode(errors="surrogateescape").split("\nInstalled APKs: ", 1)[1]


def progress(path):
    return f"Pushing File to /SDcard:{path}."


@pytest.mark.parametrize("count, together", [(8, False), (9, True), (200, True)])
def test_files_in_a_row_go_in_as_few_pushes_as_the_command_line_allows(sandbox, phones, count, together):
    phone = Phone()
    server = phones()(phone)
    sandbox.use_phones(server)
    paths = make_files(sandbox.root / "photos", count)
    result = sandbox.run(*paths)
    assert result.returncode == 0, result.stdout
    assert on_phone(phone, paths)
    assert summary_of(result) == summary(0, 0, count)
    lines = batch_lines(result)
    if together:
        # Every file's line first, in order; then adb's own report of the one push.
        assert lines[:count] == [progress(p) for p in paths]
        assert f"{count} files pushed, 0 skipped." in lines[-1]
        assert (pushes(server, phone), phone.shell_log) == (1, [sized(paths)])
    else:
        # As ever: each file's line, then its own push.
        assert lines[::2] == [progress(p) for p in paths]
        assert (pushes(server, phone), phone.shell_log) == (count, [])


def test_an_apk_or_a_module_ends_the_run_and_a_zip_that_is_none_belongs_to_it(sandbox, phones):
    phone = Phone(root="magisk")
    server = phones()(phone)
    sandbox.use_phones(server)
    before = make_files(sandbox.root / "a", 4, "a")
    app = sandbox.root / "app.apk"
    app.write_bytes(make_apk("com.example.app"))
    run = make_files(sandbox.root / "b", 9, "b")
    notes = str(make_zip(sandbox.root / "notes.zip", "readme.txt"))
    module = str(make_zip(sandbox.root / "mod.zip", "module.prop"))
    after = make_files(sandbox.root / "c", 2, "c")
    run.insert(5, notes)
    result = sandbox.run(*before, str(app), *run, module, *after)
    assert result.returncode == 0, result.stdout
    assert summary_of(result) == summary(1, 1, 16)
    assert on_phone(phone, before + run + after)
    assert [i.package for i in phone.installs] == ["com.example.app"]
    assert [m.zip for m in phone.modules] == [open(module, "rb").read()]
    # Four pushes alone, the ten together, the module's staging push, two alone.
    assert pushes(server, phone) == 4 + 1 + 1 + 2
    assert [c for c in phone.shell_log if c.startswith("stat")] == [sized(run)]
    shown = [line for line in batch_lines(result) if line.startswith(("Pushing", "Installing"))]
    assert shown == ([progress(p) for p in before] + [f"Installing APK: {app}"] + [progress(p) for p in run] +
                     [f"Pushing ZIP: {module}"] + [progress(p) for p in after])


@pytest.mark.parametrize("how", ["missing", "dangling link", "no read permission"])
def test_a_file_adb_cannot_read_fails_with_the_reason_and_the_others_arrive(sandbox, phones, how):
    if how == "no read permission" and os.geteuid() == 0:
        pytest.skip("root reads every file")
    phone = Phone()
    sandbox.use_phones(phones()(phone))
    paths = make_files(sandbox.root / "dl", 10)
    bad = paths[3]
    if how == "missing":
        os.remove(bad)
    elif how == "dangling link":
        os.remove(bad)
        os.symlink(sandbox.root / "nowhere", bad)
    else:
        os.chmod(bad, 0)
    # An older copy on the phone does not make it pushed.
    phone.host_path("/sdcard/f003.bin").write_bytes(b"old")
    result = sandbox.run(*paths)
    assert result.returncode == 2
    reason = {"no read permission": "Permission denied"}.get(how, "No such file or directory")
    assert f"{bad} could not be read on the computer: {reason}." in batch_lines(result)
    assert summary_of(result) == summary(0, 0, 10, failed=[bad])
    assert on_phone(phone, paths[:3] + paths[4:])


@pytest.mark.parametrize("lacks", [set(), {"stat"}], ids=["stat", "ls"])
def test_a_file_the_phone_keeps_short_fails_with_both_sizes(sandbox, phones, lacks):
    phone = Phone(truncate={"f002.bin": 100, "f007.bin": 0}, lacks=lacks)
    sandbox.use_phones(phones()(phone))
    paths = make_files(sandbox.root / "dl", 9)
    result = sandbox.run(*paths)
    assert result.returncode == 2
    lines = batch_lines(result)
    assert f"{paths[2]} did not arrive whole: the device holds 100 bytes, the computer 4098." in lines
    assert f"{paths[7]} did not arrive whole: the device holds 0 bytes, the computer 4103." in lines
    assert summary_of(result) == summary(0, 0, 9, failed=[paths[2], paths[7]])
    assert [c.split()[0] for c in phone.shell_log] == (["stat", "ls"] if lacks else ["stat"])


def test_names_that_start_with_a_dash_are_files(sandbox, phones):
    phone = Phone()
    sandbox.use_phones(phones()(phone))
    paths = make_files(sandbox.root / "dl", 7)
    for name in ("-d.bin", "--help.bin"):
        (sandbox.root / name).write_bytes(name.encode() * 100)
    (sandbox.bin / "-t.bin").write_bytes(b"only in the tools folder")
    result = sandbox.run("--", "-d.bin", *paths, "--help.bin", "-t.bin")
    assert result.returncode == 0, result.stdout
    assert on_phone(phone, paths + [str(sandbox.root / "-d.bin"), str(sandbox.root / "--help.bin"),
                                    str(sandbox.bin / "-t.bin")])
    assert summary_of(result) == summary(0, 0, 10)


@pytest.mark.parametrize("verify", [False, True])
def test_of_two_files_with_one_name_the_later_wins_and_is_checked(sandbox, phones, verify):
    phone = Phone()
    sandbox.use_phones(phones()(phone))
    first = make_files(sandbox.root / "one", 5, size=100)
    later = make_files(sandbox.root / "two", 5, size=5000)
    result = sandbox.run(*(["--verify"] if verify else []), *first, *later)
    assert result.returncode == 0, result.stdout
    assert on_phone(phone, later)
    assert summary_of(result) == summary(0, 0, 10)
    if verify:
        assert "Verifying 5 pushed files by their SHA-256." in batch_lines(result)
        assert phone.shell_log[-1] == "sha256sum " + in_storage(later)


def case_pair(sandbox, first, second):
    """Two files of one folder each, their names as given, their bytes apart."""
    paths = [sandbox.root / "a" / first, sandbox.root / "b" / second]
    for path in paths:
        path.parent.mkdir(exist_ok=True)
        path.write_bytes(os.fsencode(path))
    return [str(p) for p in paths]


CASE = "only in letter case"
ENCODING = ("only in how its letters are encoded (an accent as part of its letter or as a mark after it, or a "
            "character that is not shown)")


def kept_out(first, second, how=CASE):
    return (f"{second} was not pushed: its name differs from that of {first} {how}, which the device's shared "
            "storage does not tell apart, so it would overwrite that copy.\n")


# A name from a Mac (its accents as marks after their letters, NFD) and the
# same name from Windows (NFC), and others that Android's shared storage
# takes for one name as the kernel's utf8 casefold does.
NFD_CAFE, NFC_CAFE = "cafe\u0301.txt", "caf\u00e9.txt"


@pytest.mark.parametrize("others, to, names, kept, how", [
    (0, [], ("Report.txt", "report.txt"), True, CASE),
    (7, [], ("Report.txt", "REPORT.TXT"), True, CASE),  # in a run that goes in together
    (0, [], ("\u00dcbersicht.pdf", "\u00fcbersicht.pdf"), True, CASE),
    (0, [], ("Stra\u00dfe.txt", "STRASSE.txt"), True, CASE),
    (0, [], (NFD_CAFE, NFC_CAFE), True, ENCODING),
    (7, [], (NFC_CAFE, NFD_CAFE), True, ENCODING),
    (0, [], ("CAFE\u0301.txt", NFC_CAFE), True, CASE),  # both
    (0, [], ("re\u00adport.txt", "report.txt"), True, ENCODING),  # a soft hyphen
    (0, [], ("\u0130.txt", "i.txt"), False, CASE),  # a capital I with a dot is no i
    (0, [], ("\u0131.txt", "I.txt"), False, CASE),  # nor is a dotless i an I
    # Names that are not UTF-8 the device compares byte for byte.
    (0, [], ("R\udcffport.txt", "r\udcffport.txt"), False, CASE),
    (0, ["--to", "/data/local/tmp"], ("Report.txt", "report.txt"), False, CASE),  # a folder that tells case apart
    (0, ["--to", "/data/local/tmp"], (NFD_CAFE, NFC_CAFE), False, ENCODING),
], ids=["alone", "together", "umlaut", "sharp-s", "nfd-nfc", "nfc-nfd-together", "case-and-nfd", "soft-hyphen",
        "dotted-capital-i", "dotless-i", "not-utf-8", "data-folder", "data-folder-nfd"])
def test_a_name_that_differs_only_in_letter_case_is_not_pushed_over_another(sandbox, phones, others, to, names,
                                                                             kept, how):
    phone = Phone()
    sandbox.use_phones(phones()(phone))
    files = make_files(sandbox.root / "dl", others) + case_pair(sandbox, *names)
    result = sandbox.run(*to, *files)
    folder = to[1] + "/" if to else "/sdcard/"
    first, second = files[-2:]
    assert on_phone(phone, files[:-1], folder)
    assert phone.file(folder + names[1]) == (None if kept else open(second, "rb").read())
    assert (kept_out(first, second, how) in result.stdout.decode(errors="surrogateescape")) == kept
    assert summary_of(result) == summary(0, 0, len(files) - kept, failed=[second] if kept else [])
    assert result.returncode == (2 if kept else 0)


@pytest.mark.parametrize("names, how", [(("Report.txt", "report.txt"), CASE), ((NFD_CAFE, NFC_CAFE), ENCODING)],
                         ids=["case", "nfd-nfc"])
def test_a_name_that_differs_only_in_letter_case_through_the_doubles(sandbox, names, how):
    first, second = (sandbox.target_path(p) for p in case_pair(sandbox, *names))
    result = sandbox.run(first, second)
    assert sandbox.argv() == [sandbox.pushed(first)]
    # The first name is shown as the console's code page allows: a combining
    # accent that it lacks by its best fit (U+0301 as the acute accent 0xB4).
    said, shown = (re.escape(sandbox.expect(part)) for part in kept_out(first, second, how).split(first))
    assert re.search(said + rb"[^\r\n]+" + shown, result.stdout)
    assert result.returncode == 2


@pytest.mark.parametrize("count", [2, 9])
def test_verify_names_a_corrupted_copy_with_both_hashes(sandbox, phones, count):
    phone = Phone(corrupt={"f001.bin": True})
    sandbox.use_phones(phones()(phone))
    paths = make_files(sandbox.root / "dl", count)
    result = sandbox.run("--verify", *paths)
    assert result.returncode == 2
    there = hashlib.sha256(phone.file("/sdcard/f001.bin")).hexdigest()[:12]
    here = hashlib.sha256(open(paths[1], "rb").read()).hexdigest()[:12]
    assert batch_lines(result)[-1] == f"{paths[1]} differs on the device: SHA-256 {there} there, {here} on the computer."
    assert summary_of(result) == summary(0, 0, count, failed=[paths[1]])


def test_verify_keeps_the_failures_in_the_order_of_the_files(sandbox, phones):
    phone = Phone(corrupt={"f002.bin": True}, truncate={"f005.bin": 1},
                  install_failures={b"broken": "INSTALL_FAILED_INVALID_APK"})
    sandbox.use_phones(phones()(phone))
    paths = make_files(sandbox.root / "dl", 9)
    app = sandbox.root / "bad.apk"
    app.write_bytes(make_apk("com.example.broken", files={"x": b"broken"}))
    single = make_files(sandbox.root / "s", 1, "s")
    result = sandbox.run("--verify", *paths, str(app), *single)
    assert summary_of(result) == summary(1, 0, 10, failed=[paths[2], paths[5], str(app)])
    assert result.returncode == 2


@pytest.mark.parametrize("verify", [False, True])
def test_a_single_push_is_checked_by_its_size_with_verify_only(sandbox, phones, verify):
    phone = Phone(truncate={"f000.bin": 10})
    sandbox.use_phones(phones()(phone))
    paths = make_files(sandbox.root / "dl", 2)
    result = sandbox.run(*(["--verify"] if verify else []), *paths)
    short = f"{paths[0]} did not arrive whole: the device holds 10 bytes, the computer 4096."
    assert (short in batch_lines(result)) == verify
    assert summary_of(result) == summary(0, 0, 2, failed=[paths[0]] if verify else [])
    assert phone.shell_log == ([sized(paths[:1]), sized(paths[1:]), "sha256sum " + in_storage(paths[1:])]
                               if verify else [])


# Lengths around SHA-256's 64-byte blocks and its padding, and around the
# program's 64 KiB reads; the phone's sha256sum is Python's hashlib.
HASHED_SIZES = [0, 1, 55, 56, 63, 64, 65, 119, 120, 128, 1000, 65535, 65536, 65537, (1 << 20) + 3]


def test_verify_agrees_with_hashlib_on_every_length(sandbox, phones):
    phone = Phone()
    sandbox.use_phones(phones()(phone))
    folder = sandbox.root / "sizes"
    folder.mkdir()
    paths = []
    for size in HASHED_SIZES:
        path = folder / f"{size}.bin"
        path.write_bytes(os.urandom(size))
        paths.append(str(path))
    result = sandbox.run("--verify", *paths)
    assert result.returncode == 0, result.stdout
    assert f"Verifying {len(paths)} pushed files by their SHA-256." in batch_lines(result)
    assert summary_of(result) == summary(0, 0, len(paths))


@pytest.mark.parametrize("count", [3, 9])
def test_a_phone_without_sha256sum_names_the_files_it_could_not_verify(sandbox, phones, count):
    phone = Phone(lacks={"sha256sum"})
    sandbox.use_phones(phones()(phone))
    paths = make_files(sandbox.root / "dl", count)
    result = sandbox.run("--verify", *paths)
    assert result.returncode == 0, result.stdout
    assert batch_lines(result)[-count - 1:] == [NO_SHA256SUM] + [f"  {p}" for p in paths]
    assert summary_of(result) == summary(0, 0, count)


@pytest.mark.parametrize("answer", ["Permission denied", "No such file or directory", "/sdcard/elsewhere.bin"],
                         ids=["unreadable", "removed", "another name"])
def test_verify_fails_a_file_that_sha256sum_gives_no_hash_of(sandbox, phones, answer):
    """Unlike a phone without sha256sum: this one reads the other files."""
    phone = Phone(unhashable={"f001.bin": answer})
    sandbox.use_phones(phones()(phone))
    paths = make_files(sandbox.root / "dl", 3)
    result = sandbox.run("--verify", *paths)
    assert result.returncode == 2, result.stdout
    assert batch_lines(result)[-2:] == ["Verifying 3 pushed files by their SHA-256.",
                                        f"{paths[1]} could not be read on the device."]
    assert summary_of(result) == summary(0, 0, 3, failed=[paths[1]])


def test_a_phone_without_stat_gives_the_sizes_by_ls(sandbox, phones):
    phone = Phone(lacks={"stat"})
    sandbox.use_phones(phones()(phone))
    paths = make_files(sandbox.root / "dl", 12)
    result = sandbox.run("--verify", *paths)
    assert result.returncode == 0, result.stdout
    assert [c.split()[0] for c in phone.shell_log] == ["stat", "ls", "sha256sum"]
    assert summary_of(result) == summary(0, 0, 12)


def test_files_into_another_folder_go_in_together_after_it_is_made(sandbox, phones):
    phone = Phone()
    sandbox.use_phones(phones()(phone))
    paths = make_files(sandbox.root / "dl", 9)
    result = sandbox.run("--to", "/sdcard/New Folder", *paths)
    assert result.returncode == 0, result.stdout
    assert on_phone(phone, paths, "/sdcard/New Folder/")
    assert batch_lines(result)[:9] == [f"Pushing File to /sdcard/New Folder: {p}" for p in paths]
    assert phone.shell_log[0] == "mkdir -p '/sdcard/New Folder'"


def test_hostile_names_go_in_together_and_are_verified(sandbox, phones):
    phone = Phone()
    sandbox.use_phones(phones()(phone))
    folder = sandbox.root / "hostile"
    folder.mkdir()
    paths = []
    for hostile in NAMES:
        path = folder / (hostile.stem + ".txt")
        path.write_bytes(hostile.stem.encode() * 3)
        paths.append(str(path))
    result = sandbox.run("--verify", *paths)
    assert result.returncode == 0, result.stdout
    assert on_phone(phone, paths)
    assert summary_of(result) == summary(0, 0, len(paths))
    assert list(sandbox.root.rglob("CANARY")) == [] and phone.file("/sdcard/CANARY") is None


def test_every_device_gets_the_run_in_one_push(sandbox, phones):
    devices = [Phone("AAAA1", model="Pixel 7"), Phone("BBBB2", model="Pixel 8")]
    server = phones()(*devices)
    sandbox.use_phones(server)
    paths = make_files(sandbox.root / "dl", 20)
    result = sandbox.run("--all-devices", "--verify", *paths)
    assert result.returncode == 0, result.stdout
    for phone in devices:
        assert on_phone(phone, paths)
        assert pushes(server, phone) == 1


def test_a_named_servers_device_gets_the_run_and_tells_its_sizes_and_hashes(sandbox, phones):
    start = phones()
    here, remote = Phone("AAAA1", model="Pixel 7"), Phone("BBBB2", model="Pixel 8", truncate={"f004.bin": 7})
    local, lab2 = start(here), start(remote)
    sandbox.use_phones(local)
    paths = make_files(sandbox.root / "dl", 12)
    result = sandbox.run("--all-devices", "--server", f"127.0.0.1:{lab2.port}", "--verify", *paths)
    out = result.stdout.decode()
    assert result.returncode == 2, out
    whole = paths[:4] + paths[5:]
    assert on_phone(here, paths) and on_phone(remote, whole)
    assert (pushes(local, here), pushes(lab2, remote)) == (1, 1)
    assert remote.shell_log == [sized(paths), "sha256sum " + in_storage(whole)]
    assert f"[Pixel_8] {paths[4]} did not arrive whole: the device holds 7 bytes, the computer 4100.\n" in out
    assert f"[Pixel_8] Failed: 1\n[Pixel_8]   {paths[4]}\n" in out and "[Pixel_7] Failed" not in out


def test_a_named_servers_device_gets_the_server_on_every_command_of_the_run(sandbox):
    sandbox.rule(0, "adb -H 127.0.0.1 -P 5038 devices -l",
                 "List of devices attached\\nR58M1   device usb:1-1 model:Pixel_7 transport_id:1\\n\\n")
    sandbox.rule(127, "sha256sum")
    paths = make_files(sandbox.root / "dl", 9, size=64)
    result = sandbox.run("--server", "localhost:5038", "-s", "R58M1", "--verify",
                         *[sandbox.target_path(p) for p in paths])
    assert result.returncode == 0, result.stdout
    device = [b"-H", b"127.0.0.1", b"-P", b"5038", b"-s", b"R58M1"]
    words = [[a.decode() for a in c[len(device) + 1:]] for c in sandbox.argv()[1:]]
    assert all(c[1:len(device) + 1] == device for c in sandbox.argv()[1:])
    assert [w[:2] for w in words] == [["push", "--"], ["shell", "stat"], ["shell", "sha256sum"]]
    assert words[0][2:] == [sandbox.target_path(p) for p in paths] + ["/sdcard/"]
    assert result.stdout.endswith(sandbox.expect(summary(0, 0, 9)))


def test_names_long_enough_for_three_command_lines(sandbox):
    """The recording double: the command lines themselves, within Windows'
    32 767 characters under Wine and 64 KiB of arguments elsewhere. Under
    Wine the names come from a wildcard, since the program's own command
    line has Windows' limit too."""
    limit, count, per_line = (32766, 400, 160) if sandbox.windows else (65536, 100, 40)
    # Paths of a per_line'th of the limit: three command lines for count.
    length, stem = limit // per_line - 3, "n" * 100
    folder = sandbox.root / "long"
    while (room := length - len(str(folder)) - len(stem) - 8) > 1:
        folder = folder / ("d" * min(200, room - 1))
    paths = make_files(folder, count, stem, size=64)
    names = [sandbox.target_path(p) for p in paths]
    result = sandbox.run(*([sandbox.target_path(folder) + "\\*.bin"] if sandbox.windows else names))
    assert result.returncode == 0, result.stdout
    pushed = [c for c in sandbox.calls() if c.args[1:3] == [b"push", b"--"]]
    assert len(pushed) == 3
    assert sorted(a.decode() for c in pushed for a in c.args[3:-1]) == sorted(names)
    assert all(c.args[-1] == b"/sdcard/" for c in pushed)
    sizes = [c for c in sandbox.calls() if c.args[1:4] == [b"shell", b"stat", b"-c"]]
    assert sorted(a.decode() for c in sizes for a in c.args[5:]) == sorted(f"'/sdcard/{os.path.basename(p)}'" for p in paths)
    if sandbox.windows:
        assert all(len(c.raw) <= limit for c in pushed + sizes)
    for path in paths:
        assert (sandbox.device / "sdcard" / os.path.basename(path)).read_bytes() == open(path, "rb").read()
    assert result.stdout.endswith(sandbox.expect(summary(0, 0, count)))


def test_names_that_fill_a_command_line_are_asked_of_within_one_request_to_the_adb_server(sandbox, phones):
    """adb writes the length of a shell command for its server in four
    hexadecimal digits. Names of 251 characters fill the command line of a
    size check to a few bytes below 64 KiB, which with what adb puts before
    the command would not fit: the phone is asked in shorter commands, and
    no file goes twice."""
    phone = Phone()
    server = phones()(phone)
    sandbox.use_phones(server)
    paths = make_files(sandbox.root / "long", 260, "n" * 244, size=64)
    result = sandbox.run(*paths)
    assert result.returncode == 0, result.stdout
    assert on_phone(phone, paths)
    assert summary_of(result) == summary(0, 0, len(paths))
    assert "once more on its own" not in result.stdout.decode()
    assert pushes(server, phone) == 2  # as the computer's command line allows
    assert len(phone.shell_log) > 1 and all(len(line) < 0xFF00 for line in phone.shell_log)
    assert " ".join(phone.shell_log).count("'/sdcard/") == len(paths)


@pytest.mark.parametrize("verify", [False, True])
def test_files_after_one_the_phone_refuses_go_once_more_on_their_own(sandbox, phones, verify):
    """The phone ends the push at a file it cannot create (a folder of its
    name is in the way), and the files after it in that call never arrive."""
    phone = Phone()
    server = phones()(phone)
    sandbox.use_phones(server)
    paths = make_files(sandbox.root / "dl", 9)
    phone.host_path("/sdcard/f003.bin").mkdir()
    result = sandbox.run(*(["--verify"] if verify else []), *paths)
    lines = batch_lines(result)
    at = lines.index("6 of the files are not on the device: pushing each once more on its own.")
    assert [line for line in lines[at:] if line.startswith("Pushing")] == [progress(p) for p in paths[3:]]
    assert on_phone(phone, paths[:3] + paths[4:]) and pushes(server, phone) == 1 + 6
    # Alone, adb puts the file into the folder in its way: a single push as
    # ever, but no copy at /sdcard/f003.bin for --verify.
    assert phone.file("/sdcard/f003.bin/f003.bin") == open(paths[3], "rb").read()
    failed = [paths[3]] if verify else []
    assert summary_of(result) == summary(0, 0, 9, failed=failed)
    assert result.returncode == (2 if verify else 0)
