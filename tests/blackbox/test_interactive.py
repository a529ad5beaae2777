"""Interactive mode: tool check, versions, and the shell in the tools folder."""
import os
import shutil

import pytest

from simphone import Phone
from test_batch import figlet

NAME = (
    "__     __          _            _ \n"
    "\\ \\   / /_ _ _ __ | |_ _ __ ___| |\n"
    " \\ \\ / / _` | '_ \\| __| '__/ _ \\ |\n"
    "  \\ V / (_| | | | | |_| | |  __/ |\n"
    "   \\_/ \\__,_|_| |_|\\__|_|  \\___|_|\n"
    "\n"
)


@pytest.fixture
def search_path(sandbox):
    """An otherwise empty search path, so the system's own tools stay out."""
    folder = sandbox.root / "path"
    folder.mkdir()
    return folder


def interactive(sandbox, search_path, shell_line):
    env = {"PATH": str(search_path)}
    if not sandbox.windows:
        env["SHELL"] = "/bin/sh"
    return sandbox.run(stdin=shell_line.encode(), env=env)


def leave_with_3(sandbox):
    """A line for the shell: show where it runs, then leave with status 3."""
    return "cd& exit 3\n" if sandbox.windows else "pwd; exit 3\n"


NO_7ZA = ("\nNotice: 7za was not found. Module archives and bundles need it: put 7za (7za.exe on Windows) in the "
          "tools folder.\n")


@pytest.mark.parametrize("seven_zip", [True, False], ids=["with 7za", "without 7za"])
def test_shows_versions_then_opens_a_shell_in_the_tools_folder(sandbox, search_path, seven_zip):
    """A missing 7za is named after the versions; adb and fastboot work without it."""
    sandbox.rule(0, "adb version", "Android Debug Bridge version 1.0.41\\n")
    sandbox.rule(0, "fastboot --version", "fastboot version 35.0.2\\n")
    if seven_zip:
        sandbox.add_double("7za")
    elif sandbox.windows:
        sandbox.double("7za").unlink()
    result = interactive(sandbox, search_path, leave_with_3(sandbox))
    head = sandbox.expect(NAME + "ADB Version:\nAndroid Debug Bridge version 1.0.41\n"
                          "\nFastboot Version:\nfastboot version 35.0.2\n" + ("" if seven_zip else NO_7ZA) +
                          "\nDevices:\n  Fake_Phone (FAKE0001, USB): ready\n\n")
    assert result.stdout.startswith(head)
    shell_output = result.stdout[len(head):].decode(errors="replace")
    if sandbox.windows:  # cmd greets first, then "cd" shows the folder
        assert sandbox.target_path(sandbox.bin).lower() in shell_output.lower()
    else:
        assert os.path.realpath(shell_output.split()[0]) == os.path.realpath(sandbox.bin)
    assert result.returncode == 0
    assert [c.tool for c in sandbox.calls(helpers=True) if c.tool in ("adb", "fastboot")] == ["adb", "fastboot", "adb"]


@pytest.mark.parametrize("missing, line", [
    (["adb"], "adb not installed"),
    (["fastboot"], "fastboot not installed"),
    (["adb", "fastboot"], "adb not installed"),
])
def test_a_missing_tool_ends_with_status_1(sandbox, search_path, missing, line):
    for tool in missing:
        next(sandbox.bin.glob(tool + "*")).unlink()
    for stdin in ["", "x\n"]:
        result = interactive(sandbox, search_path, stdin)
        assert result.stdout == sandbox.expect(NAME + line + "\n\nPress any key to exit...")
        assert result.returncode == 1
    assert sandbox.calls() == []


def test_the_name_is_figlets_vantrel(sandbox, search_path):
    sandbox.double("adb").unlink()
    result = interactive(sandbox, search_path, "")
    assert result.stdout == sandbox.expect(figlet("Vantrel") + "adb not installed\n\nPress any key to exit...")


def test_the_shell_is_started_by_the_program_itself(sandbox, search_path):
    """The user's shell with no other interpreter before it, in the tools
    folder. (Wine sets ComSpec itself: the Windows trace shows cmd started
    directly.)"""
    if sandbox.windows:
        pytest.skip("Wine sets ComSpec itself")
    sandbox.add_double("shell")
    result = sandbox.run(env={"PATH": str(search_path), "SHELL": str(sandbox.double("shell"))})
    assert result.returncode == 0
    shell = [c for c in sandbox.calls() if c.tool == "shell"]
    assert [(c.args, c.parent) for c in shell] == [([], sandbox.exe.name)]
    assert os.path.realpath(shell[0].cwd.decode()) == os.path.realpath(sandbox.bin)


def test_in_the_shell_a_pipe_ends_quietly_once_its_reader_has_gone(sandbox, search_path):
    """The shell and the tools get SIGPIPE at its default, as from any
    shell, whatever the program does with it: `yes` ends without a word."""
    if sandbox.windows:
        pytest.skip("Windows has no SIGPIPE")
    result = interactive(sandbox, search_path, f"{shutil.which('yes')} | {shutil.which('head')} -n 1\n")
    assert result.stdout.endswith(b"\ny\n"), result.stdout
    assert result.stderr == b""


def test_a_tool_on_the_search_path_passes_the_check(sandbox, search_path):
    fastboot = next(sandbox.bin.glob("fastboot*"))
    shutil.move(str(fastboot), str(search_path / fastboot.name))
    result = interactive(sandbox, search_path, leave_with_3(sandbox))
    assert sandbox.expect("\nFastboot Version:\n") in result.stdout
    assert [c.tool for c in sandbox.calls()] == ["adb"]  # the tools-folder fastboot is not there
    assert result.returncode == 0


@pytest.mark.skipif(not shutil.which("fastboot"), reason="fastboot not installed")
def test_real_adb_and_fastboot_show_their_versions_and_the_devices(sandbox, search_path, phones):
    sandbox.use_phones(phones()(Phone("R58M1", model="Galaxy S21")))
    (sandbox.bin / "fastboot").unlink()
    os.symlink(shutil.which("fastboot"), sandbox.bin / "fastboot")
    result = interactive(sandbox, search_path, "exit\n")
    text = result.stdout.decode()
    assert "ADB Version:\nAndroid Debug Bridge version " in text
    assert "\nFastboot Version:\nfastboot version " in text
    assert "\nDevices:\n  Galaxy_S21 (R58M1, USB): ready\n" in text
    assert result.returncode == 0
