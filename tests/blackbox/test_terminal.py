"""What a user sees on a real terminal, and Ctrl-C during a batch."""
import os
import pty
import signal
import subprocess

import pytest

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


def test_a_redirected_output_has_no_escapes(sandbox):
    result = sandbox.run(sandbox.path("app.apk"))
    assert b"\x1b" not in result.stdout


def test_ctrl_c_in_a_tool_stops_the_batch(sandbox):
    if sandbox.windows:
        pytest.skip("the console delivers Ctrl-C to every process itself")
    first, second = sandbox.path("a.apk"), sandbox.path("b.apk")
    sandbox.rule(-int(signal.SIGINT), "install " + first)
    # Its own session, so the signal reaches the program and not the test.
    result = sandbox.run(first, second, start_new_session=True)
    assert result.returncode == -signal.SIGINT
    assert [c.args[-1].decode() for c in sandbox.calls()] == [first]
