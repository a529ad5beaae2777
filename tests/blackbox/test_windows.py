"""The Windows build under Wine: the command lines that cmd and the tools
receive, the program path limit, wildcard expansion, names that no code
page holds, the console's code pages, and a bundle unpacked under %TMP%."""
import getpass
import json
import os
import pathlib
import re
import subprocess

import pytest

import bundles
from conftest import windows_path
from console import Console
from test_batch import LOGO, batch_output, summary
from zips import make_zip

pytestmark = pytest.mark.skipif(os.environ.get("VANTREL_TARGET") != "wine",
                                reason="the Windows executable runs under Wine only")

TITLE = "Vantrel v2.9\uff0820240418\uff09 \u2014 https://quenmora.dev/vantrel"
# Chinese, an emoji, and U+4E57 whose second GBK byte is 0x5C, a backslash.
WIDE_NAME = "\u4e2d\u6587\u4e57 \U0001F600"


def interpreter_lines(stderr):
    """The command lines that the program (the thread of the first
    CreateProcess) handed to cmd, from Wine's process trace."""
    lines, thread = [], None
    for m in re.finditer(r'^(\w+):trace:process:CreateProcessInternalW app L"[^"]*cmd\.exe" cmdline L"(.*)"\r?$',
                         stderr.decode("ascii", "replace"), re.M):
        thread = thread or m[1]
        if m[1] != thread:
            continue
        text = re.sub(r"\\([0-9a-f]{4})|\\(.)",
                      lambda e: chr(int(e[1], 16)) if e[1] else {"n": "\n", "r": "\r", "t": "\t"}.get(e[2], e[2]),
                      m[2])
        lines.append(text.split(" /c ", 1)[1])
    return lines


def trace(sandbox, *args, stdin=b"\n"):
    return sandbox.run(*args, stdin=stdin, env={"WINEDEBUG": "-all,trace+process"})


def has_locale(name):
    found = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.lower().split()
    return name.lower().replace("utf-8", "utf8") in found


def test_cmd_receives_the_windows_command_lines(sandbox):
    app, photo = sandbox.path("dl", "app.apk"), sandbox.path("dl", "photo.jpg")
    module = sandbox.target_path(make_zip(sandbox.root / "m.zip", "module.prop"))
    result = trace(sandbox, app, module, photo)
    assert result.returncode == 0
    assert interpreter_lines(result.stderr) == [
        f"title {TITLE}",
        ".\\adb devices -l",
        # The install's answer is read as it passes to the console.
        f'.\\adb -d install "{app}" 2>&1',
        f'7za l -ba -slt -p -sccUTF-8 -spd "{module}"',
        ".\\adb -d shell rm /data/local/tmp/1.zip >nul 2>nul",
        f'.\\adb -d push "{module}" /data/local/tmp/1.zip',
        ".\\adb -d shell su -c magisk -V >nul 2>nul",
        ".\\adb -d shell su -c 'magisk --install-module /data/local/tmp/1.zip'",
        f'7za e -so -y -p -scsUTF-8 -spd "{module}" "module.prop" 2>nul',
        ".\\adb -d shell su -c 'test -f /data/adb/modules_update/test/module.prop' >nul 2>nul",
        f'.\\adb.exe -d push "{photo}" "/sdcard/photo.jpg"',
    ]


def test_interactive_mode_checks_with_where_and_opens_cmd(sandbox):
    result = trace(sandbox, stdin=b"exit 3\r\n")
    assert result.returncode == 0
    assert interpreter_lines(result.stderr) == [
        f"title {TITLE}", "where adb >nul 2>nul", "where fastboot >nul 2>nul",
        ".\\adb version", ".\\fastboot --version", "where 7za >nul 2>nul", ".\\adb devices -l", "cmd"]


def test_the_tools_receive_their_raw_command_lines(sandbox):
    """What each program finds in GetCommandLineW, after cmd took out the
    redirections."""
    sandbox.rule(1, "magisk -V")
    sandbox.rule(0, "apd -V")
    app, photo = sandbox.path("dl", "a b.apk"), sandbox.path("some.dir", "")
    module = sandbox.target_path(make_zip(sandbox.root / "m.zip", "module.prop"))
    sandbox.run(app, module, photo)
    assert [c.raw.decode().rstrip() for c in sandbox.calls(helpers=True)] == [
        ".\\adb devices -l",
        f'.\\adb -d install "{app}"',
        f'7za l -ba -slt -p -sccUTF-8 -spd "{module}"',
        ".\\adb -d shell rm /data/local/tmp/1.zip",
        f'.\\adb -d push "{module}" /data/local/tmp/1.zip',
        ".\\adb -d shell su -c magisk -V",
        ".\\adb -d shell su -c apd -V",
        ".\\adb -d shell su -c 'apd module install /data/local/tmp/1.zip'",
        f'7za e -so -y -p -scsUTF-8 -spd "{module}" "module.prop"',
        ".\\adb -d shell su -c 'test -f /data/adb/modules_update/test/module.prop'",
        # The closing backslash is doubled, so it cannot escape the quote.
        '.\\adb.exe -d push "C:\\some.dir\\\\" "/sdcard/"',
    ]
    assert sandbox.argv()[-1] == [b"adb", b"-d", b"push", b"C:\\some.dir\\", b"/sdcard/"]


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
        [b"adb", b"-d", b"shell", b"su", b"-c", b"'magisk", b"--install-module", b"/data/local/tmp/1.zip'"],
        [b"adb", b"-d", b"shell", b"su", b"-c", b"'test", b"-f", b"/data/adb/modules_update/test/module.prop'"],
    ]


def test_code_page_936_gives_the_gbk_bytes(sandbox):
    if not has_locale("zh_CN.UTF-8"):
        pytest.skip("the zh_CN.UTF-8 locale is not installed")
    sandbox.locale = "zh_CN.UTF-8"
    result = trace(sandbox, "README")
    assert result.stdout == LOGO.replace("\n", "\r\n").encode() + \
        b"Installing files \xa1\xaa https://quenmora.dev/vantrel\r\n\r\n" + sandbox.expect(summary(0, 0, 0))
    # The title goes to cmd by the wide interface, whatever the code page.
    assert interpreter_lines(result.stderr)[0] == f"title {TITLE}"


def test_where_finds_a_tool_on_the_search_path(sandbox):
    """The where double looks in the tools folder, then along Wine's PATH,
    which a PATH given to the run extends."""
    elsewhere = sandbox.root / "elsewhere"
    elsewhere.mkdir()
    sandbox.double("fastboot").rename(elsewhere / "fastboot.exe")
    result = sandbox.run(stdin=b"exit\r\n", env={"PATH": f"{elsewhere}{os.pathsep}{os.environ['PATH']}"})
    assert result.returncode == 0
    assert sandbox.expect("\nFastboot Version:\n") in result.stdout
    wheres = [c.args for c in sandbox.calls(helpers=True) if c.tool == "where"]
    assert wheres == [[b"adb"], [b"fastboot"], [b"7za"]]

    sandbox.log.unlink()
    result = sandbox.run(stdin=b"exit\r\n")
    assert result.stdout.endswith(sandbox.expect("fastboot not installed\n\nPress any key to exit..."))
    assert result.returncode == 1


def run_with_tmp(sandbox, *args):
    """A run whose TMP and TEMP are a folder of the test's own: Wine sets
    them from its registry at start, so cmd sets them here."""
    temp = sandbox.root / "temp"
    temp.mkdir()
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
    out, one by one and each named only in a list file, into numbered files
    of a folder of the program's own under %TMP%; installed in one session
    from there, and the folder is removed."""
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
    assert calls == [[b"l", b"-ba", b"-slt", b"-p", b"-sccUTF-8", b"-spd", archive]] + [reading] * 9
    chosen = ["base-master", "base-x86_64", "base-mdpi", "base-de", "base-fr", "camera-master", "camera-x86_64",
              "camera-mdpi"]
    apks = [folder + b"\\%d.apk" % i for i in range(len(chosen))]
    script = (b"getprop; echo @vantrel@; am get-config 2>/dev/null; echo @vantrel@; settings get system "
              b"system_locales 2>/dev/null; echo @vantrel@; pm list features 2>/dev/null; echo @vantrel@; wm density "
              b"2>/dev/null; echo @vantrel@; dumpsys SurfaceFlinger 2>/dev/null")
    assert sandbox.argv() == [[b"adb", b"-d", b"shell", script], [b"adb", b"-d", b"install-multiple", *apks]]
    assert installed_files(sandbox) == {f"{i}.apk": files[f"splits/{name}.apk"] for i, name in enumerate(chosen)}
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


def test_a_command_line_longer_than_cmd_takes_is_named_not_run(sandbox):
    long_path = sandbox.path("d" * 8200, "photo.jpg")
    short = sandbox.path("photo.jpg")
    result = sandbox.run(long_path, short)
    assert sandbox.expect(f"The command line for {long_path} would be longer than Windows allows (8191 "
                          "characters): move it to a folder with a shorter path.\n") in result.stdout
    assert sandbox.argv() == [sandbox.pushed(short)]
    assert result.returncode == 2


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


def test_a_serial_that_cmd_would_change_takes_no_files(sandbox):
    """A serial of an adb server's answer that ends cmd's quotes would run a
    command of the server's choosing: that device is left out and named."""
    sandbox.rule(0, "adb devices -l", "List of devices attached\\n"
                 'AB"&.\\adb INJECTED&" device product:p model:M transport_id:1\\n'
                 "CCCC3 device product:p model:N transport_id:2\\n")
    picture = sandbox.path("photo.jpg")
    result = sandbox.run("--all-devices", picture)
    assert sandbox.expect('The device AB"&.\\adb INJECTED&" has a serial that cannot be passed safely to the command '
                          "interpreter, so it takes no files.\n") in result.stdout
    assert sandbox.argv() == [[b"adb", b"-s", b"CCCC3", b"push", picture.encode(), b"/sdcard/photo.jpg"]]
    assert result.returncode == 0
