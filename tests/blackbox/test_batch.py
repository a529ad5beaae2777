"""Batch mode: routing, commands, summary, failures, start-up."""
import os
import shutil
import subprocess

import pytest

LOGO = (
    "                                                   \n"
    "   __ _ _   _  ___ _ __  _ __ ___   ___  _ __ __ _ \n"
    "  / _` | | | |/ _ \\ '_ \\| '_ ` _ \\ / _ \\| '__/ _` |\n"
    " | (_| | |_| |  __/ | | | | | | | | (_) | | | (_| |\n"
    "  \\__, |\\__,_|\\___|_| |_|_| |_| |_|\\___/|_|  \\__,_|\n"
    "     |_|                                           \n"
    "\n"
)
HEADING = "Installing files \u2014 https://quenmora.dev/vantrel\n\n"


REBOOT_NOTE = "The new modules load at the next reboot of the device.\n"


def summary(apks, zips, files, failed=(), loaded=None):
    """The summary; a module that was installed (by default, any counted)
    brings the note on the reboot."""
    text = f"\nInstalled APKs: {apks}\nInstalled ZIPs: {zips}\nPushed Files: {files}\n"
    if failed:
        text += f"Failed: {len(failed)}\n" + "".join(f"  {f}\n" for f in failed)
    if zips if loaded is None else loaded:
        text += REBOOT_NOTE
    return text + "\nPress any key to exit..."


def batch_output(sandbox, body, *counts, failed=(), loaded=None):
    return sandbox.expect(LOGO + HEADING + body + summary(*counts, failed=failed, loaded=loaded))


def figlet(text, indent=""):
    """FIGlet's own rendering of text in its standard font, as a banner shows
    it: the bottom row only where a letter descends, then an empty line."""
    if not shutil.which("figlet"):
        pytest.skip("figlet is not installed")
    rows = subprocess.run(["figlet", "-f", "standard", "-w", "200", text], capture_output=True, text=True,
                          check=True).stdout.splitlines()
    if not rows[-1].strip():
        rows.pop()
    return "".join(indent + row + "\n" for row in rows) + "\n"


def install(path):
    return [b"adb", b"-d", b"install", path.encode()]


def test_routes_each_argument_and_prints_the_summary(sandbox):
    p = sandbox.path
    app, photo, game, file = p("dl", "app.apk"), p("dl", "photo.jpg"), p("dl", "Game.APK"), p("x", "a.b", "file")
    result = sandbox.run(app, photo, p("dl", "README"), "", ".apk", game, "name.", file)
    assert result.stdout == batch_output(
        sandbox,
        f"Installing APK: {app}\n"
        f"Pushing File to /SDcard:{photo}.\n"
        f"Installing APK: {game}\n"
        "Pushing File to /SDcard:name..\n"
        f"Pushing File to /SDcard:{file}.\n", 2, 0, 3)
    assert result.stderr == b""
    assert result.returncode == 0
    assert sandbox.argv() == [install(app), sandbox.pushed(photo), install(game),
                              sandbox.pushed("name."), sandbox.pushed(file)]


def test_each_tool_is_started_by_the_program_itself(sandbox):
    """No interpreter between the program and a tool: every tool's parent
    is the program, the listing device, installs, pushes and 7-Zip alike."""
    sandbox.add_double("7za")
    p = sandbox.path
    result = sandbox.run(p("dl", "app.apk"), p("dl", "photo.jpg"), p("dl", "m.zip"))
    assert result.returncode == 0, result.stdout
    calls = sandbox.calls(helpers=True)
    assert {c.tool for c in calls} == {"adb", "7za"}
    assert {c.parent for c in calls} == {sandbox.exe.name}


def test_the_logo_is_figlets_quenmora_with_a_blank_column_before_it(sandbox):
    assert sandbox.run("README").stdout.startswith(sandbox.expect(figlet("quenmora", indent=" ") + HEADING))


def test_every_argument_skipped_still_prints_the_summary(sandbox):
    result = sandbox.run("README", ".zip", "", "noext")
    assert result.stdout == batch_output(sandbox, "", 0, 0, 0)
    assert result.returncode == 0
    assert sandbox.calls() == []


NO_WINDOWS_NAME = pytest.mark.skipif(os.environ.get("VANTREL_TARGET") == "wine",
                                     reason="no Windows file name holds this character")


@pytest.mark.parametrize("name", [
    "with space.apk", "dollar $HOME.apk", "back`tick`.apk", "it's.apk", "amp & semi ;.apk",
    "$(touch canary).apk", pytest.param("quote\"d.apk", marks=NO_WINDOWS_NAME),
    pytest.param("star*.apk", marks=NO_WINDOWS_NAME), "-d.apk", "\u4e2d\u6587 \U0001F600.apk",
    "100% %OS% %PATH% ^caret !x!.apk",
])
def test_a_name_reaches_the_tool_unchanged(sandbox, name):
    path = sandbox.target_path(sandbox.root / name)
    result = sandbox.run(path, path.replace(".apk", ".txt"))
    assert result.returncode == 0
    assert sandbox.argv() == [install(path), sandbox.pushed(path.replace(".apk", ".txt"))]
    assert not (sandbox.bin / "canary").exists()


def test_relative_arguments_name_files_in_the_tools_folder(sandbox):
    photo = "sub" + sandbox.sep + "photo.jpg"
    sandbox.run("app.apk", photo)
    calls = sandbox.calls()
    assert [c.args[-2:] for c in calls] == [[b"install", b"app.apk"], [photo.encode(), b"/sdcard/photo.jpg"]]
    assert {os.path.realpath(c.cwd.decode()) for c in calls} == {os.path.realpath(sandbox.bin)}


def test_long_arguments_are_never_cut(sandbox):
    app, file = sandbox.path("d" * 3000, "app.apk"), sandbox.path("d" * 3000, "f.bin")
    result = sandbox.run(app, file)
    assert sandbox.argv() == [install(app), sandbox.pushed(file)]
    assert result.returncode == 0


def test_tool_failures_are_listed_and_end_with_status_2(sandbox):
    bad, good, jpg = sandbox.path("dl", "bad.apk"), sandbox.path("dl", "good.apk"), sandbox.path("dl", "bad.jpg")
    sandbox.rule(1, "install " + bad)
    sandbox.rule(255, "push " + jpg)
    result = sandbox.run(bad, good, jpg, bad)
    assert result.stdout == batch_output(
        sandbox,
        f"Installing APK: {bad}\n"
        f"Installing APK: {good}\n"
        f"Pushing File to /SDcard:{jpg}.\n"
        f"Installing APK: {bad}\n", 3, 0, 1, failed=[bad, jpg, bad])
    assert result.returncode == 2


def test_missing_adb_fails_every_file_that_needs_a_device(sandbox):
    sandbox.double("adb").unlink()
    app, photo = sandbox.path("dl", "app.apk"), sandbox.path("dl", "photo.jpg")
    result = sandbox.run(app, "README", photo)
    assert result.stdout.endswith(sandbox.expect(
        "Could not list the devices: adb did not run. Put adb (adb.exe on Windows) in the tools folder.\n" +
        summary(0, 0, 0, failed=[app, photo])))
    assert result.returncode == 2


@pytest.mark.parametrize("stdin", [b"", b"x\n"])
def test_pause_prompt_takes_a_key_or_end_of_input(sandbox, stdin):
    result = sandbox.run(sandbox.path("dl", "app.apk"), stdin=stdin)
    assert result.stdout.endswith(sandbox.expect("\nPress any key to exit..."))
    assert result.returncode == 0


def test_the_tool_output_stands_between_the_progress_lines(sandbox):
    sandbox.rule(0, "install", "Success\\n")
    a, b = sandbox.path("a.apk"), sandbox.path("b.apk")
    result = sandbox.run(a, b)
    assert sandbox.expect(f"Installing APK: {a}\nSuccess\nInstalling APK: {b}\nSuccess\n") in result.stdout


@pytest.mark.parametrize("make_bin", ["missing", "file"])
def test_start_up_fails_without_a_tools_folder(sandbox, make_bin):
    for tool in sandbox.bin.iterdir():
        tool.unlink()
    sandbox.bin.rmdir()
    if make_bin == "file":
        sandbox.bin.write_bytes(b"not a folder")
    for args in [(), (sandbox.path("app.apk"),)]:
        result = sandbox.run(*args)
        assert result.stdout == sandbox.expect("Failed to change working directory.\n")
        assert result.returncode == 1
