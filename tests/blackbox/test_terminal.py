"""What a user sees on a real terminal, and Ctrl-C during a batch."""
import fcntl
import os
import pty
import resource
import select
import signal
import struct
import subprocess
import termios
import time

import pytest

from console import Console
from test_install_failures import REFUSALS, the_apk
from zips import make_zip

TITLE = "\x1b]0;Vantrel v2.9\uff0820240418\uff09 \u2014 https://quenmora.dev/vantrel\x07"


def run_on_terminal(sandbox, *args):
    main, side = pty.openpty()
    env = dict(os.environ, VANTREL_DOUBLE_LOG=str(sandbox.log), VANTREL_DOUBLE_RULES=str(sandbox.rules))
    process = subprocess.Popen([str(sandbox.exe), *args], stdin=side, stdout=side, stderr=side, env=env)
    os.close(side)
    output = b""
    while not output.endswith(b"Press any key to exit..."):
        chunk = os.read(main, 4096)
        if not chunk:
            break
        output += chunk
    os.write(main, b"\n")
    process.wait(timeout=30)
    os.close(main)
    return output.decode(), process.returncode


def test_a_terminal_gets_the_title_and_a_green_banner(sandbox):
    if sandbox.windows:
        pytest.skip("the Windows console is not a pseudo-terminal")
    output, status = run_on_terminal(sandbox, sandbox.path("app.apk"))
    assert output.startswith(TITLE + "\x1b[32m" + "     " * 10)
    banner_end = output.index("\x1b[0m")
    assert output[banner_end:].startswith("\x1b[0mInstalling files \u2014 ")
    assert "|_|" in output[:banner_end]
    assert status == 0


def read_until(main, ending, timeout=30):
    output = b""
    deadline = time.monotonic() + timeout
    while not output.endswith(ending) and select.select([main], [], [], deadline - time.monotonic())[0]:
        output += os.read(main, 4096)
    return output


def pending(main):
    """What the terminal holds for its reader now."""
    output = b""
    while select.select([main], [], [], 0.2)[0]:
        output += os.read(main, 4096)
    return output


def unread(side):
    """How many typed bytes wait on the terminal for the next reader."""
    return struct.unpack("i", fcntl.ioctl(side, termios.FIONREAD, b"\0\0\0\0"))[0]


def as_terminal_session(side):
    """The pseudo-terminal as the program's controlling terminal, as a login
    gives it: Ctrl-C typed on it signals the program."""
    def start():
        os.setsid()
        fcntl.ioctl(side, termios.TIOCSCTTY, 0)
    return start


@pytest.mark.parametrize("key, status", [(b"x", 0), (b"\x1b[A", 0), (b"\x03", -signal.SIGINT)])
def test_the_pause_prompt_takes_one_key_unechoed(sandbox, key, status):
    """Any key ends the prompt at once, without Enter and without showing it;
    an arrow key's bytes go with it, and Ctrl-C still ends the program. The
    terminal is left as it was, also after Ctrl-C."""
    if sandbox.windows:
        pytest.skip("the Windows console is not a pseudo-terminal")
    main, side = pty.openpty()
    before = termios.tcgetattr(side)
    env = dict(os.environ, VANTREL_DOUBLE_LOG=str(sandbox.log), VANTREL_DOUBLE_RULES=str(sandbox.rules))
    process = subprocess.Popen([str(sandbox.exe), sandbox.path("app.apk")], stdin=side, stdout=side, stderr=side,
                               env=env, preexec_fn=as_terminal_session(side))
    try:
        assert read_until(main, b"Press any key to exit...").endswith(b"Press any key to exit...")
        time.sleep(0.5)
        assert process.poll() is None, "the prompt did not wait for a key"
        os.write(main, key)
        assert process.wait(timeout=5) == status
        assert pending(main) == b"", "the key was echoed"
        assert termios.tcgetattr(side) == before
        assert unread(side) == 0, "part of the key was left for the next program"
    finally:
        if process.poll() is None:
            process.kill()
        os.close(main)
        os.close(side)


def test_keys_typed_during_the_batch_do_not_end_the_pause(sandbox):
    """Keys typed while a tool works are forgotten before the pause prompt,
    so the summary stays until a key is pressed after it."""
    if sandbox.windows:
        pytest.skip("the Windows console is not a pseudo-terminal")
    sandbox.rule(0, "install", "Success\\n", wait=1500)
    main, side = pty.openpty()
    env = dict(os.environ, VANTREL_DOUBLE_LOG=str(sandbox.log), VANTREL_DOUBLE_RULES=str(sandbox.rules))
    process = subprocess.Popen([str(sandbox.exe), sandbox.path("app.apk")], stdin=side, stdout=side, stderr=side,
                               env=env, preexec_fn=as_terminal_session(side))
    try:
        read_until(main, f"Installing APK: {sandbox.path('app.apk')}\r\n".encode())  # adb then works 1.5 s
        os.write(main, b"xy\n")
        assert read_until(main, b"Press any key to exit...").endswith(b"Press any key to exit...")
        time.sleep(0.5)
        assert process.poll() is None, "a key typed during the batch ended the pause"
        os.write(main, b"k")
        assert process.wait(timeout=5) == 0
    finally:
        if process.poll() is None:
            process.kill()
        os.close(main)
        os.close(side)


@pytest.mark.parametrize("key", [b"x", b"\x1b[A", b"\r"], ids=["letter", "arrow", "Enter"])
def test_a_key_typed_while_an_apk_installs_does_not_end_the_pause_on_a_console(sandbox, key):
    """One key typed while adb works (under Wine on the console it makes of a
    terminal, as in a window opened by a double click) is forgotten: the
    summary stays until a key is pressed after the prompt."""
    sandbox.rule(0, "install", "Success\\n", wait=1500)
    console = Console(sandbox, sandbox.path("app.apk"))
    console.read_until("Installing APK: ")  # adb then works 1.5 s
    os.write(console.main, key)  # as a person types: whether or not Wine has made the terminal raw yet
    console.read_until("Press any key to exit...")
    time.sleep(1)
    assert console.process.poll() is None, "a key typed during the batch ended the pause"
    assert console.finish() == 0


UPDATE_INCOMPATIBLE = REFUSALS[0][0]
TWO_PHONES = "List of devices attached\\nAAAA1 device usb:1-1 model:A\\nBBBB2 device usb:1-2 model:B\\n"


def removal_question(sandbox):
    app = sandbox.target_path(the_apk(sandbox))
    sandbox.rule(1, "adb -d install", f"adb: failed to install {app}: Failure [{UPDATE_INCOMPATIBLE}]\\n", wait=1500)
    return [app], "Installing APK: ", "and install this one? [y/N]"


def reboot_question(sandbox):
    module = sandbox.target_path(make_zip(sandbox.root / "mod.zip", "module.prop"))
    sandbox.rule(0, "magisk --install-module", "- Done\\n", wait=1500)
    return [module], "Magisk Found!", "to load the new modules? [y/N]"


def device_question(sandbox):
    sandbox.rule(0, "adb devices -l", TWO_PHONES, wait=1500)
    return [sandbox.path("photo.jpg")], "Installing files", "a for all]"


@pytest.mark.parametrize("question", [removal_question, reboot_question, device_question],
                         ids=["removal", "reboot", "device"])
def test_keys_typed_before_a_question_do_not_answer_it(sandbox, question):
    """y and Enter typed while a tool works are forgotten when the question
    shows: only the answer typed after it counts."""
    args, working, asked = question(sandbox)
    console = Console(sandbox, *args)
    console.read_until(working)  # a tool then works 1.5 s
    console.type("y\r1\r")
    console.read_until(asked)
    time.sleep(0.5)
    console.type("n\r" if question is not device_question else "2\r")
    console.finish()
    commands = [c.args for c in sandbox.calls() if c.tool == "adb"]
    assert not any(b"uninstall" in c or b"reboot" in c for c in commands), commands
    if question is device_question:
        assert commands and all(c[:2] == [b"-s", b"BBBB2"] for c in commands), commands


def test_a_program_started_with_sigint_ignored_does_not_catch_it_at_the_prompt(sandbox):
    """A background job of a script starts with SIGINT ignored; the pause
    prompt leaves it so, and goes on waiting for its key."""
    if sandbox.windows:
        pytest.skip("the Windows console is not a pseudo-terminal")
    main, side = pty.openpty()
    env = dict(os.environ, VANTREL_DOUBLE_LOG=str(sandbox.log), VANTREL_DOUBLE_RULES=str(sandbox.rules))
    process = subprocess.Popen([str(sandbox.exe), sandbox.path("app.apk")], stdin=side, stdout=side, stderr=side,
                               env=env, preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_IGN))
    try:
        assert read_until(main, b"Press any key to exit...").endswith(b"Press any key to exit...")
        time.sleep(0.5)
        process.send_signal(signal.SIGINT)
        time.sleep(0.5)
        assert process.poll() is None, "SIGINT ended the program"
        os.write(main, b"x")
        assert process.wait(timeout=5) == 0
    finally:
        if process.poll() is None:
            process.kill()
        os.close(main)
        os.close(side)


def test_a_redirected_output_has_no_escapes(sandbox):
    result = sandbox.run(sandbox.path("app.apk"))
    assert b"\x1b" not in result.stdout


def no_core_file():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


@pytest.mark.parametrize("sig", [signal.SIGINT, signal.SIGQUIT], ids=["Ctrl-C", "Ctrl-backslash"])
def test_ctrl_c_in_a_tool_stops_the_batch(sandbox, sig):
    if sandbox.windows:
        pytest.skip("the console delivers Ctrl-C to every process itself")
    first, second = sandbox.path("a.apk"), sandbox.path("b.apk")
    sandbox.rule(-int(sig), "install " + first)
    # Its own session, so the signal reaches the program and not the test.
    result = sandbox.run(first, second, start_new_session=True, preexec_fn=no_core_file)
    assert result.returncode == -sig
    assert [c.args[-1].decode() for c in sandbox.calls()] == [first]
