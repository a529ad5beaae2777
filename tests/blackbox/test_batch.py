"""Batch mode: routing, commands, summary, failures, start-up."""
import os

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


def summary(apks, zips, files, failed=()):
    text = f"\nInstalled APKs: {apks}\nInstalled ZIPs: {zips}\nPushed Files: {files}\n"
    if failed:
        text += f"Failed: {len(failed)}\n" + "".join(f"  {f}\n" for f in failed)
    return text + "\nPress any key to exit..."


def batch_output(body, *counts, failed=()):
    return (LOGO + HEADING + body + summary(*counts, failed=failed)).encode()


def install(path):
    return [b"adb", b"install", path.encode()]


def push(path, name=None):
    name = path.rsplit("/", 1)[-1] if name is None else name
    return [b"adb", b"-d", b"push", path.encode(), b"/sdcard/" + name.encode()]


def test_routes_each_argument_and_prints_the_summary(sandbox):
    args = ["/dl/app.apk", "/dl/photo.jpg", "/dl/README", "", ".apk", "/dl/Game.APK", "name.", "/x/a.b/file"]
    result = sandbox.run(*args)
    assert result.stdout == batch_output(
        "Installing APK: /dl/app.apk\n"
        "Pushing File to /SDcard:/dl/photo.jpg.\n"
        "Installing APK: /dl/Game.APK\n"
        "Pushing File to /SDcard:name..\n"
        "Pushing File to /SDcard:/x/a.b/file.\n", 2, 0, 3)
    assert result.stderr == b""
    assert result.returncode == 0
    assert sandbox.argv() == [install("/dl/app.apk"), push("/dl/photo.jpg"), install("/dl/Game.APK"),
                              push("name."), push("/x/a.b/file")]


def test_every_argument_skipped_still_prints_the_summary(sandbox):
    result = sandbox.run("README", ".zip", "", "noext")
    assert result.stdout == batch_output("", 0, 0, 0)
    assert result.returncode == 0
    assert sandbox.calls() == []


@pytest.mark.parametrize("name", [
    "with space.apk", "dollar $HOME.apk", "back`tick`.apk", "it's.apk", "amp & semi ;.apk",
    "$(touch canary).apk", "quote\"d.apk", "star*.apk", "-d.apk", "\u4e2d\u6587 \U0001F600.apk",
])
def test_a_name_reaches_the_tool_unchanged(sandbox, name):
    path = str(sandbox.root / name)
    result = sandbox.run(path, path.replace(".apk", ".txt"))
    assert result.returncode == 0
    assert sandbox.argv() == [install(path), push(path.replace(".apk", ".txt"))]
    assert not (sandbox.bin / "canary").exists()


def test_relative_arguments_name_files_in_the_tools_folder(sandbox):
    sandbox.run("app.apk", "sub/photo.jpg")
    calls = sandbox.calls()
    assert [c.args[-2:] for c in calls] == [[b"install", b"app.apk"], [b"sub/photo.jpg", b"/sdcard/photo.jpg"]]
    assert {os.path.realpath(c.cwd.decode()) for c in calls} == {os.path.realpath(sandbox.bin)}


def test_long_arguments_are_never_cut(sandbox):
    folder = "/" + "d" * 3000
    result = sandbox.run(folder + "/app.apk", folder + "/f.bin")
    assert sandbox.argv() == [install(folder + "/app.apk"), push(folder + "/f.bin")]
    assert result.returncode == 0


def test_tool_failures_are_listed_and_end_with_status_2(sandbox):
    sandbox.rule(1, "install /dl/bad.apk")
    sandbox.rule(255, "push /dl/bad.jpg")
    result = sandbox.run("/dl/bad.apk", "/dl/good.apk", "/dl/bad.jpg", "/dl/bad.apk")
    assert result.stdout == batch_output(
        "Installing APK: /dl/bad.apk\n"
        "Installing APK: /dl/good.apk\n"
        "Pushing File to /SDcard:/dl/bad.jpg.\n"
        "Installing APK: /dl/bad.apk\n", 3, 0, 1, failed=["/dl/bad.apk", "/dl/bad.jpg", "/dl/bad.apk"])
    assert result.returncode == 2


def test_missing_adb_counts_as_failure(sandbox):
    (sandbox.bin / "adb").unlink()
    result = sandbox.run("/dl/app.apk")
    assert result.stdout.endswith(summary(1, 0, 0, failed=["/dl/app.apk"]).encode())
    assert result.returncode == 2


@pytest.mark.parametrize("stdin", [b"", b"x\n"])
def test_pause_prompt_takes_a_key_or_end_of_input(sandbox, stdin):
    result = sandbox.run("/dl/app.apk", stdin=stdin)
    assert result.stdout.endswith(b"\nPress any key to exit...")
    assert result.returncode == 0


def test_the_tool_output_stands_between_the_progress_lines(sandbox):
    sandbox.rule(0, "install", "Success\\n")
    result = sandbox.run("/dl/a.apk", "/dl/b.apk")
    assert b"Installing APK: /dl/a.apk\nSuccess\nInstalling APK: /dl/b.apk\nSuccess\n" in result.stdout


@pytest.mark.parametrize("make_bin", ["missing", "file"])
def test_start_up_fails_without_a_tools_folder(sandbox, make_bin):
    for tool in sandbox.bin.iterdir():
        tool.unlink()
    sandbox.bin.rmdir()
    if make_bin == "file":
        sandbox.bin.write_bytes(b"not a folder")
    for args in [(), ("/dl/app.apk",)]:
        result = sandbox.run(*args)
        assert result.stdout == b"Failed to change working directory.\n"
        assert result.returncode == 1
