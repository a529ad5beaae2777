"""The Windows build under Wine: the command lines the tools are started
with (no cmd in between), the program path limit, wildcard expansion, names
that no code page holds, the console's code pages, a bundle unpacked under
%TMP%, Ctrl-C, and the shortcut in the Send To menu."""
import getpass
import json
import os
import pathlib
import re
import subprocess

import pytest

import bundles
from conftest import BUILD, windows_path
from console import Console
from test_batch import LOGO, batch_output, install, summary
from test_bundles import small_disk  # noqa: F401  a fixture
from zips import make_zip

pytestmark = pytest.mark.skipif(os.environ.get("VANTREL_TARGET") != "wine",
                                reason="the Windows executable runs under Wine only")

TITLE = "Vantrel v2.9\uff0820240418\uff09 \u2014 https://quenmora.dev/vantrel"
# Chinese, an emoji, and U+4E57 whose second GBK byte is 0x5C, a backslash.
WIDE_NAME = "\u4e2d\u6587\u4e57 \U0001F600"


def traced(stderr, channel, function):
    """What the program's first thread passed to a function, from Wine's
    trace: one text per call, its escapes undone."""
    texts, thread = [], None
    for m in re.finditer(rf'^(\w+):trace:{channel}:{function} (.*)\r?$', stderr.decode("ascii", "replace"), re.M):
        thread = thread or m[1]
        if m[1] != thread:
            continue
        texts.append(re.sub(r"\\([0-9a-f]{4})|\\(.)",
                            lambda e: chr(int(e[1], 16)) if e[1] else {"n": "\n", "r": "\r", "t": "\t"}.get(e[2], e[2]),
                            m[2]))
    return texts


def started(stderr):
    """The programs the program started, as their command lines."""
    return [re.fullmatch(r'app L"(.*)" cmdline L"(.*)"', t)[2]
            for t in traced(stderr, "process", "CreateProcessInternalW") if t.startswith("app ")]


def trace(sandbox, *args, stdin=b"\n"):
    return sandbox.run(*args, stdin=stdin, env={"WINEDEBUG": "-all,trace+process,trace+console"})


def has_locale(name):
    found = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.lower().split()
    return name.lower().replace("utf-8", "utf8") in found


def test_the_tools_are_started_from_their_argument_lists(sandbox):
    """Each tool by its path, with a command line its C runtime reads back
    as the argument list; no cmd in between; the title set by the console."""
    sandbox.rule(1, "magisk -V")
    sandbox.rule(0, "apd -V")
    app, photo = sandbox.path("dl", "a b.apk"), sandbox.path("my some.dir", "")
    module = sandbox.target_path(make_zip(sandbox.root / "m.zip", "module.prop"))
    result = trace(sandbox, app, module, photo)
    assert result.returncode == 0
    lines = [
        ".\\adb.exe devices -l",
        # Each file classified once, before the first device's work.
        f".\\7za.exe l -ba -slt -p -sccUTF-8 -spd {module}",
        f'.\\adb.exe -d install "{app}"',
        ".\\adb.exe -d shell rm /data/local/tmp/1.zip",
        f".\\adb.exe -d push {module} /data/local/tmp/1.zip",
        ".\\adb.exe -d shell su -c magisk -V",
        ".\\adb.exe -d shell su -c apd -V",
        ".\\adb.exe -d shell su -c \"'apd module install /data/local/tmp/1.zip'\"",
        f".\\7za.exe e -so -y -p -scsUTF-8 -spd {module} module.prop",
        ".\\adb.exe -d shell su -c \"'test -f /data/adb/modules_update/test/module.prop'\"",
        # The closing backslash is doubled, so it cannot escape the quote.
        '.\\adb.exe -d push "C:\\my some.dir\\\\" /sdcard/',
    ]
    assert started(result.stderr) == lines
    assert [c.raw.decode().rstrip() for c in sandbox.calls(helpers=True)] == lines
    assert sandbox.argv()[-1] == [b"adb", b"-d", b"push", b"C:\\my some.dir\\", b"/sdcard/"]
    assert {c.parent for c in sandbox.calls(helpers=True)} == {"vantrel.exe"}
    assert traced(result.stderr, "console", "SetConsoleTitleW") == [f'L"{TITLE}"']


def test_interactive_mode_finds_the_tools_itself_and_starts_cmd(sandbox):
    result = trace(sandbox, stdin=b"exit 3\r\n")
    assert result.returncode == 0
    assert [line.split(" ")[0] for line in started(result.stderr)] == [
        ".\\adb.exe", ".\\fastboot.exe", ".\\adb.exe", "C:\\windows\\system32\\cmd.exe"]
    assert started(result.stderr)[:3] == [".\\adb.exe version", ".\\fastboot.exe --version", ".\\adb.exe devices -l"]
    assert traced(result.stderr, "console", "SetConsoleTitleW")[0] == f'L"{TITLE}"'


@pytest.mark.parametrize("name", ["50%PATH%off", "a^b!c", "it's [v2] =x+y;z", "%CD%&echo x&%CD%"])
def test_names_cmd_would_have_read_install_and_copy(sandbox, name):
    folder = sandbox.root / "dl"
    folder.mkdir()
    app, photo = folder / f"{name}.apk", folder / f"{name}.jpg"
    for path in (app, photo):
        path.write_bytes(b"bytes of " + path.name.encode())
    result = sandbox.run(sandbox.target_path(app), sandbox.target_path(photo))
    assert result.returncode == 0, result.stdout
    assert sandbox.argv() == [[b"adb", b"-d", b"install", sandbox.target_path(app).encode()],
                              sandbox.pushed(sandbox.target_path(photo))]
    assert (sandbox.device / "sdcard" / photo.name).read_bytes() == photo.read_bytes()
    assert result.stdout.endswith(sandbox.expect(summary(1, 0, 1)))


def deep_exe(sandbox, length):
    """A copy of the program whose Windows path is `length` characters."""
    folder = sandbox.root
    rest = length - len(sandbox.target_path(folder)) - len("\\vantrel.exe")
    while rest > 0:
        part = min(200, rest - 1)
        if rest - part - 1 == 1:  # no folder name may be empty
            part -= 1
        folder = folder / ("d" * part)
        rest -= part + 1
    folder.mkdir(parents=True)
    exe = folder / "vantrel.exe"
    exe.write_bytes(sandbox.exe.read_bytes())
    assert len(sandbox.target_path(exe)) == length
    (folder / "bin").mkdir()
    return exe


@pytest.mark.parametrize("length", [259, 260, 400])
def test_a_program_path_of_260_characters_or_more_is_refused(sandbox, length):
    result = sandbox.run("README", exe=deep_exe(sandbox, length))
    if length < 260:
        assert result.stdout == batch_output(sandbox, "", 0, 0, 0)
        assert result.returncode == 0
    else:
        assert result.stdout == sandbox.expect("Failed to get program path.\n")
        assert result.returncode == 1


def test_wildcards_are_expanded_in_the_start_folder(sandbox):
    for name in ["a.apk", "b.apk", f"{WIDE_NAME}.apk", "c.jpg"]:
        (sandbox.root / name).write_bytes(b"x")
    (sandbox.bin / "only-in-bin.apk").write_bytes(b"x")
    result = sandbox.run("*.apk", "?.jpg", "only*.apk", "none*.jpg")
    calls = sandbox.argv()
    # The expanded names are found where the program started: adb gets them whole.
    full = {n: sandbox.target_path(sandbox.root / n).encode() for n in ["a.apk", "b.apk", f"{WIDE_NAME}.apk", "c.jpg"]}
    assert sorted(calls[:3]) == sorted([b"adb", b"-d", b"install", full[n]] for n in ["a.apk", "b.apk", f"{WIDE_NAME}.apk"])
    assert calls[3:] == [
        [b"adb", b"-d", b"push", full["c.jpg"], b"/sdcard/c.jpg"],
        [b"adb", b"-d", b"install", b"only*.apk"],  # no match where the program started: as typed
        [b"adb", b"-d", b"push", b"none*.jpg", b"/sdcard/none*.jpg"],
    ]
    assert sandbox.expect("Pushing File to /SDcard:c.jpg.\n") in result.stdout
    assert result.stdout.endswith(sandbox.expect(summary(4, 0, 2)))


@pytest.mark.parametrize("locale", ["C.UTF-8", "zh_CN.UTF-8"])
def test_names_reach_the_tools_whole_whatever_the_console_shows(sandbox, locale):
    """Code page 1252 holds neither the Chinese nor the emoji, 936 only the
    Chinese: the console shows '?' for what it lacks, the tools get it all.
    The listing prints the archive's path in the OEM code page, and a path
    that names module.prop makes no module archive in either."""
    if not has_locale(locale):
        pytest.skip(f"the {locale} locale is not installed")
    sandbox.locale = locale
    folder = sandbox.root / "module.prop"
    app = sandbox.target_path(folder / f"{WIDE_NAME}.apk")
    other = sandbox.target_path(make_zip(folder / f"{WIDE_NAME} module.prop.zip", "readme.txt"))
    module = sandbox.target_path(make_zip(sandbox.root / f"{WIDE_NAME}.zip", "module.prop"))
    result = sandbox.run(app, other, module)
    assert result.stdout == batch_output(
        sandbox,
        f"Installing APK: {app}\n"
        f"Pushing File to /SDcard:{other}.\n"
        f"Pushing ZIP: {module}\n"
        "\nMagisk Found!\nModule test installed: active after a reboot.\n", 1, 1, 1)
    assert result.returncode == 0
    assert sandbox.argv() == [
        [b"adb", b"-d", b"install", app.encode()],
        [b"adb", b"-d", b"push", other.encode(), f"/sdcard/{WIDE_NAME} module.prop.zip".encode()],
        [b"adb", b"-d", b"shell", b"rm", b"/data/local/tmp/1.zip"],
        [b"adb", b"-d", b"push", module.encode(), b"/data/local/tmp/1.zip"],
        [b"adb", b"-d", b"shell", b"su", b"-c", b"magisk", b"-V"],
        [b"adb", b"-d", b"shell", b"su", b"-c", b"'magisk --install-module /data/local/tmp/1.zip'"],
        [b"adb", b"-d", b"shell", b"su", b"-c", b"'test -f /data/adb/modules_update/test/module.prop'"],
    ]


def test_code_page_936_gives_the_gbk_bytes(sandbox):
    if not has_locale("zh_CN.UTF-8"):
        pytest.skip("the zh_CN.UTF-8 locale is not installed")
    sandbox.locale = "zh_CN.UTF-8"
    result = trace(sandbox, "README")
    assert result.stdout == LOGO.replace("\n", "\r\n").encode() + \
        b"Installing files \xa1\xaa https://quenmora.dev/vantrel\r\n\r\n" + sandbox.expect(summary(0, 0, 0))
    # The title goes to the console by the wide interface, whatever the code page.
    assert traced(result.stderr, "console", "SetConsoleTitleW") == [f'L"{TITLE}"']


def test_a_tool_on_the_search_path_passes_the_check(sandbox):
    """The program looks in the tools folder, then along Wine's PATH, which a
    PATH given to the run extends; the version is still asked of the tools
    folder's fastboot, which is not there: the program says so."""
    elsewhere = sandbox.root / "elsewhere"
    elsewhere.mkdir()
    sandbox.double("fastboot").rename(elsewhere / "fastboot.exe")
    result = sandbox.run(stdin=b"exit\r\n", env={"PATH": f"{elsewhere}{os.pathsep}{os.environ['PATH']}"})
    assert result.returncode == 0
    assert sandbox.expect("\nFastboot Version:\n") in result.stdout
    assert b"Could not start .\\fastboot.exe: " in result.stderr
    assert [c.args for c in sandbox.calls()] == [[b"version"]]

    sandbox.log.unlink()
    result = sandbox.run(stdin=b"exit\r\n")
    assert result.stdout.endswith(sandbox.expect("fastboot not installed\n\nPress any key to exit..."))
    assert result.returncode == 1


def run_with_tmp(sandbox, *args, prepare=lambda temp: None):
    """A run whose TMP and TEMP are a folder of the test's own (prepare
    gets it first): Wine sets them from its registry at start, so cmd sets
    them here."""
    temp = sandbox.root / "temp"
    temp.mkdir()
    prepare(temp)
    folder = windows_path(temp)
    result = sandbox.run("/c", "set", f"TMP={folder}&", "set", f"TEMP={folder}&",
                         sandbox.target_path(sandbox.exe), *args, exe="cmd")
    return result, temp


def seven_zip_calls(sandbox):
    return [c.args for c in sandbox.calls(helpers=True) if c.tool == "7za"]


def installed_files(sandbox):
    """What the adb double found at the paths of install-multiple, by file name."""
    return {p.name: p.read_bytes() for p in (sandbox.device / "data" / "app").iterdir()}


def test_a_bundle_is_unpacked_under_tmp_installed_from_there_and_removed(sandbox):
    """A bundletool set: toc.pb is read through a pipe, and then the APKs
    that fit the device's description (one shell, through cmd) are taken
    out, all in one 7-Zip run and named only in a list file, into numbered
    files of a folder of the program's own under %TMP%; installed in one
    session from there, and the folder is removed."""
    sandbox.rule(0, "shell getprop", "[ro.product.cpu.abilist]: [x86_64,x86]\\n[ro.sf.lcd_density]: [160]\\n"
                                     "[persist.sys.locale]: [de-DE]\\n[ro.build.version.sdk]: [30]\\n"
                                     "@vantrel@\\nconfig: mcc262-mnc1-fr-rFR,de-rDE-ldltr-v30\\n")
    bundle = sandbox.root / "app.apks"
    files = bundles.bundletool_set(bundle)
    result, temp = run_with_tmp(sandbox, sandbox.target_path(bundle))
    assert result.returncode == 0, result.stdout.decode(errors="replace")
    assert b"Installed APKs: 1\r\n" in result.stdout

    archive = sandbox.target_path(bundle).encode()
    calls = seven_zip_calls(sandbox)
    list_file = calls[1][-1][1:]  # after @
    folder = list_file.rsplit(b"\\", 1)[0]
    assert re.fullmatch(re.escape(windows_path(temp)) + r"\\vantrel-\d+-\d+\\0\.list", list_file.decode())
    reading = [b"e", b"-so", b"-y", b"-p", b"-scsUTF-8", b"-spd", archive, b"@" + list_file]
    # toc.pb, then the chosen APKs.
    assert calls == [[b"l", b"-ba", b"-slt", b"-p", b"-sccUTF-8", b"-spd", archive]] + [reading] * 2
    chosen = ["base-master", "base-x86_64", "base-mdpi", "base-de", "base-fr", "camera-master", "camera-x86_64",
              "camera-mdpi"]
    apks = [folder + b"\\%d.apk" % i for i in range(len(chosen))]
    script = (b"getprop; echo @vantrel@; am get-config 2>/dev/null; echo @vantrel@; settings get system "
              b"system_locales 2>/dev/null; echo @vantrel@; pm list features 2>/dev/null; echo @vantrel@; wm density "
              b"2>/dev/null; echo @vantrel@; dumpsys SurfaceFlinger 2>/dev/null")
    assert sandbox.argv() == [[b"adb", b"-d", b"shell", script], [b"adb", b"-d", b"install-multiple", *apks]]
    assert installed_files(sandbox) == {f"{i}.apk": files[f"splits/{name}.apk"] for i, name in enumerate(chosen)}
    assert list(temp.iterdir()) == []


def test_a_full_disk_under_tmp_is_named_with_what_the_bundle_needs(sandbox, small_disk):
    sandbox.rule(0, "shell getprop", "[ro.product.cpu.abilist]: [x86_64]\\n[ro.build.version.sdk]: [30]\\n")
    bundle = sandbox.root / "game.xapk"
    obb = "Android/obb/com.example.game/main.1234.com.example.game.obb"
    bundles.xapk(bundle, expansions=[{"file": obb, "install_path": obb, "data": os.urandom(600_000)}])
    result, temp = run_with_tmp(sandbox, sandbox.target_path(bundle), prepare=small_disk)
    assert sandbox.expect(f"The disk that holds the folder for temporary files ({windows_path(temp)}) is full: "
                          "unpacking the bundle needs 601 KB there. Make room on that disk, or set the folder for "
                          "temporary files to one on another disk (TMPDIR; on Windows TMP and TEMP), and try "
                          "again.\n") in result.stdout, result.stdout.decode(errors="replace")
    assert result.returncode == 2 and not (sandbox.device / "data" / "app").exists()
    assert list(temp.iterdir()) == []


def test_entry_names_that_cmd_cannot_carry_install(sandbox):
    """Quotes, percent signs, carets, names no code page holds: 7-Zip gets
    them in a UTF-8 list file, never on a command line."""
    sandbox.rule(0, "shell getprop", "[ro.product.cpu.abilist]: [x86_64]\\n[ro.build.version.sdk]: [30]\\n"
                                     "[persist.sys.locale]: [de-DE]\\n")
    names = {f'"{WIDE_NAME}" 100% ^&!x!.apk': "base", "it's \"de\" & %PATH%.apk": "config.de"}
    files = {"manifest.json": json.dumps({"package_name": "com.example.app", "split_apks": [
        {"file": name, "id": split} for name, split in names.items()]}).encode()}
    files.update({name: bundles.apk(split) for name, split in names.items()})
    bundle = sandbox.root / "odd.xapk"
    bundles._write(bundle, files)
    result, temp = run_with_tmp(sandbox, sandbox.target_path(bundle))
    assert result.returncode == 0, result.stdout.decode(errors="replace")
    assert installed_files(sandbox) == {"0.apk": bundles.apk("base"), "1.apk": bundles.apk("config.de")}
    assert all(name.encode() not in b" ".join(c.raw for c in sandbox.calls(helpers=True)) for name in names)
    assert list(temp.iterdir()) == []


def test_a_slow_phone_holds_up_no_other(sandbox):
    """Each tool inherits its own standard handles only: the fast phone's
    whole batch is done before the slow phone's first tool returns, however
    the workers' tools were started."""
    sandbox.rule(0, "adb devices -l", "List of devices attached\\n"
                 "SLOW1 device usb:1-1 model:Slow transport_id:1\\nFAST1 device usb:1-2 model:Fast transport_id:2\\n")
    files = [sandbox.path("a.apk"), sandbox.path("b.apk"), sandbox.path("c.jpg"), sandbox.path("d.apk")]
    sandbox.rule(0, f"SLOW1 install {files[0]}", "Success\\n", wait=4000)
    result = sandbox.run("--all-devices", *files)
    assert result.returncode == 0, result.stdout.decode(errors="replace")
    events = [(c.tool, c.args[1].decode()) for c in sandbox.calls() if len(c.args) > 1]
    returned = events.index(("adb returned", "SLOW1"))
    fast = [i for i, event in enumerate(events) if event == ("adb", "FAST1")]
    assert len(fast) == len(files) and max(fast) < returned, events


def test_a_command_line_longer_than_windows_takes_is_named_not_run(sandbox):
    """The copy's command line holds the path and the name: over 32 767
    characters, though the program's own holds the path once."""
    long_path = sandbox.path("d" * 16400 + ".jpg")
    short = sandbox.path("photo.jpg")
    result = sandbox.run(long_path, short)
    assert sandbox.expect(f"The command line for {long_path} would be longer than Windows allows (32 767 "
                          "characters): move it to a folder with a shorter path.\n") in result.stdout
    assert sandbox.argv() == [sandbox.pushed(short)]
    assert result.returncode == 2


SEND_TO_NAME = "Vantrel (install on the phone)"


def send_to_shortcut(sandbox):
    """Where Windows looks for the shortcut (the shell's Send To folder, as a
    program of the user's asks for it), and that file on this machine."""
    folder = sandbox.run(exe=BUILD / "shortcut_probe.exe").stdout.decode().splitlines()[0]
    shortcut = f"{folder}\\{SEND_TO_NAME}.lnk"
    drive, rest = shortcut.split(":\\", 1)
    prefix = pathlib.Path(os.environ.get("WINEPREFIX", pathlib.Path.home() / ".wine"))
    return shortcut, prefix / "dosdevices" / f"{drive.lower()}:" / rest.replace("\\", "/")


def started_by(sandbox, shortcut):
    """The program a shortcut starts, read back through IShellLinkW."""
    return sandbox.run(shortcut, exe=BUILD / "shortcut_probe.exe").stdout.decode().splitlines()[1]


def test_send_to_holds_a_shortcut_to_this_program_until_it_is_removed(sandbox):
    shortcut, on_host = send_to_shortcut(sandbox)
    exe = sandbox.target_path(sandbox.exe)
    try:
        result = sandbox.run("--add-to-send-to")
        assert result.stdout == sandbox.expect(
            f'Added "{SEND_TO_NAME}" to the Send To menu: {shortcut} starts {exe}.\nIn Explorer, select files, '
            f"right-click them and choose Send to > {SEND_TO_NAME}.\n")
        assert result.returncode == 0 and on_host.is_file()
        assert started_by(sandbox, shortcut) == exe
        # Files sent to it arrive as arguments, as when dropped on the program.
        app = sandbox.path("dl", "a b.apk")
        assert sandbox.run("/wait", "/b", shortcut, app, exe="start").returncode == 0
        assert sandbox.argv() == [install(app)]

        result = sandbox.run("--remove-from-send-to")
        assert result.stdout == sandbox.expect(f'Removed "{SEND_TO_NAME}" from the Send To menu: deleted {shortcut}.\n')
        assert result.returncode == 0 and not on_host.exists()
        result = sandbox.run("--remove-from-send-to")
        assert result.stdout == sandbox.expect(
            f'"{SEND_TO_NAME}" is not in the Send To menu (there is no {shortcut}): nothing to remove.\n')
        assert result.returncode == 0
    finally:
        on_host.unlink(missing_ok=True)


def test_a_send_to_shortcut_that_cannot_be_made_or_removed_is_named(sandbox):
    """A folder stands where the shortcut goes: it can be neither written
    nor deleted."""
    shortcut, on_host = send_to_shortcut(sandbox)
    on_host.mkdir()
    try:
        for option, doing in [("--add-to-send-to", f"add \"{SEND_TO_NAME}\" to"),
                              ("--remove-from-send-to", f"remove \"{SEND_TO_NAME}\" from")]:
            result = sandbox.run(option)
            assert f"Could not {doing} the Send To menu: {shortcut} cannot be " in result.stderr.decode()
            assert result.stdout == b"" and result.returncode == 2
        assert on_host.is_dir()
    finally:
        on_host.rmdir()


def private_folders():
    """The program's private folders in the Wine prefix's %TMP%."""
    prefix = pathlib.Path(os.environ.get("WINEPREFIX", pathlib.Path.home() / ".wine"))
    return set((prefix / "drive_c" / "users" / getpass.getuser() / "Temp").glob("vantrel-*"))


def test_ctrl_c_says_the_batch_stopped_and_nothing_more(sandbox):
    """Ctrl-C on the console while one device's tool works and another's
    finishes its step first: one line says the batch was stopped; no tool
    that the same Ctrl-C ended is blamed, no summary follows, and the
    private folders go."""
    sandbox.rule(0, "adb devices -l", "List of devices attached\\n"
                 "AAAA1 device usb:1-1 model:A transport_id:1\\nBBBB2 device usb:1-2 model:B transport_id:2\\n")
    sandbox.rule(-2, "AAAA1 shell getprop", "")  # Ctrl-C, while the device answers
    sandbox.rule(0, "BBBB2 shell getprop", "", wait=4000)
    bundle = sandbox.root / "app.apks"
    bundles.bundletool_set(bundle)
    before = private_folders()
    console = Console(sandbox, "--all-devices", sandbox.target_path(bundle), sandbox.path("photo.jpg"))
    status = console.process.wait(timeout=60)
    out = console.read_rest()
    assert out.endswith("\nThe batch was stopped by Ctrl-C.\n"), out
    assert "Could not" not in out and "Installed APKs" not in out and "Press any key" not in out
    assert status == 0xC000013A & 0xFF  # STATUS_CONTROL_C_EXIT, as Wine hands it on
    assert private_folders() == before


def test_a_serial_that_cmd_would_have_read_reaches_adb_whole(sandbox):
    """A serial of an adb server's answer that would have ended cmd's quotes
    is one argument like any other: nothing else runs."""
    serial = 'AB"&.\\adb INJECTED&"'
    sandbox.rule(0, "adb devices -l", "List of devices attached\\n"
                 f"{serial} device product:p model:M transport_id:1\\n"
                 "CCCC3 device product:p model:N transport_id:2\\n")
    picture = sandbox.path("photo.jpg")
    result = sandbox.run("--all-devices", picture)
    assert result.returncode == 0, result.stdout
    pushes = [[b"adb", b"-s", s.encode(), b"push", picture.encode(), b"/sdcard/photo.jpg"] for s in (serial, "CCCC3")]
    assert sorted(sandbox.argv()) == sorted(pushes)
