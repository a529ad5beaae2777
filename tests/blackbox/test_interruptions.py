"""A closed terminal, SIGTERM, Ctrl-C or Ctrl-\\ while --replace has removed
the old app: the new one is installed first, then the program ends by the
signal. At any other moment the signal ends the batch at once."""
import os
import pathlib
import signal
import time

import pytest

from simphone import Phone
from test_install_failures import PACKAGE, holding, old_app_on_the_double, the_apk
from console import Console
from test_untrusted import start, wait_for

NOTICE = "The old app is being replaced: the new one is installed first, then the run stops."


def children(pid):
    """The processes that pid started, with their command lines."""
    found = {}
    for entry in pathlib.Path("/proc").iterdir():
        try:
            stat = (entry / "stat").read_text()
            if entry.name.isdigit() and int(stat.rsplit(")", 1)[1].split()[1]) == pid:
                found[int(entry.name)] = (entry / "cmdline").read_bytes().split(b"\0")
        except (OSError, IndexError, ValueError):
            pass
    return found


def signal_during_removal(program, sig, tool_too):
    """The phone's hook: the signal lands while the phone removes the app,
    to the program (and to the adb client that asked for the removal, as a
    terminal that closes signals it too); the client is gone before the
    phone answers."""
    def hook(package):
        tools = children(program[0].pid)
        os.kill(program[0].pid, sig)
        for pid, argv in tools.items():
            if tool_too and b"uninstall" in argv:
                os.kill(pid, sig)
        time.sleep(0.5)
    return hook


@pytest.mark.parametrize("sig", [signal.SIGHUP, signal.SIGTERM, signal.SIGINT, signal.SIGQUIT],
                         ids=["SIGHUP", "SIGTERM", "Ctrl-C", "Ctrl-backslash"])
@pytest.mark.parametrize("tool_too", [True, False], ids=["adb-ended-too", "program-alone"])
def test_a_signal_while_the_old_app_is_removed_waits_for_the_new_one(sandbox, phones, sig, tool_too):
    """With adb's own answer lost, the phone is asked whether the app is gone."""
    if sandbox.windows:
        pytest.skip("POSIX signals")
    program = []
    phone = holding("signature", on_uninstall=signal_during_removal(program, sig, tool_too))
    sandbox.use_phones(phones()(phone))
    apk, later = the_apk(sandbox), sandbox.root / "later.txt"
    later.write_text("never sent")
    program.append(start(sandbox, "--replace", str(apk), str(later)))
    out = program[0].communicate(timeout=60)[0].decode()
    assert program[0].returncode == -sig, out
    assert phone.uninstalls == [(PACKAGE, [])], out
    assert phone.packages[PACKAGE].signer == b"test key", out
    assert phone.installs[-1].apks[0][1] == apk.read_bytes()
    assert out.count(NOTICE) == 1, out
    assert out.index(NOTICE) < out.rindex("Success"), out
    assert "later.txt" not in out and "Installed APKs" not in out, out
    if tool_too:
        assert "pm path " + PACKAGE in phone.shell_log


def test_a_signal_before_the_removal_ends_the_batch_at_once(sandbox, phones):
    """While the refused install still runs nothing is removed yet: the
    signal ends the program, and the old app stays."""
    if sandbox.windows:
        pytest.skip("POSIX signals")
    phone = holding("signature", delay=5)
    sandbox.use_phones(phones()(phone))
    program = start(sandbox, "--replace", str(the_apk(sandbox)))
    try:
        wait_for(lambda: any(b.kind == "install" and b.ended is None for b in phone.busy))
        os.kill(program.pid, signal.SIGHUP)
        assert program.wait(timeout=30) == -signal.SIGHUP
    finally:
        if program.poll() is None:
            program.kill()
        program.stdout.close()
    time.sleep(5)  # the phone ends the refused install
    assert phone.uninstalls == [] and phone.packages[PACKAGE].signer == b"other key"


def calls_of(sandbox, verb):
    return sum(1 for c in sandbox.calls() if c.tool == "adb" and c.args[1:2] == [verb])


@pytest.mark.parametrize("moment", ["removal", "reinstall"])
def test_ctrl_c_on_the_console_while_the_app_is_replaced_waits_for_the_new_one(sandbox, moment):
    """Windows: the console's Ctrl-C ends the adb at work too; the phone is
    asked whether the app is there, the APK goes in, and then the batch
    stops as after any Ctrl-C."""
    if not sandbox.windows:
        pytest.skip("the Windows console")
    app = sandbox.target_path(the_apk(sandbox))
    old_app_on_the_double(sandbox)
    sandbox.rule(1, "adb -d install", "Failure [INSTALL_FAILED_UPDATE_INCOMPATIBLE: signatures do not match]\\n")
    # Ctrl-C while the phone removes the app, or once the removal is done.
    sandbox.rule(-2 if moment == "removal" else 0, "adb -d uninstall", "Success\\n", wait=1500)
    console = Console(sandbox, "--replace", app, sandbox.path("later.txt"))
    wait_for(lambda: calls_of(sandbox, b"uninstall"))
    if moment == "reinstall":
        sandbox.rules.write_bytes(b"-2\tadb -d install\t\t1500\n")
        wait_for(lambda: calls_of(sandbox, b"install") == 2)
    # The phone has let the app go, and takes the APK now.
    sandbox.rules.write_bytes(b"1\tshell pm path\t\n0\tadb -d install\tSuccess\\n\n")
    status = console.process.wait(timeout=60)
    out = console.read_rest()
    assert out.count(NOTICE) == 1 and out.endswith("Success\n\nThe batch was stopped by Ctrl-C.\n"), out
    assert status == 0xC000013A & 0xFF  # STATUS_CONTROL_C_EXIT, as Wine hands it on
    install, pm_path = [b"install", app.encode()], [b"shell", b"pm"]
    saved = [[b"shell", b"pm"], [b"shell", b"stat"], [b"pull", b"--"]]
    assert [c.args[1:3] for c in sandbox.calls() if c.tool == "adb"] == \
        [install] + saved + [[b"uninstall", PACKAGE.encode()]] + ([install] if moment == "reinstall" else []) + \
        [pm_path, install]
