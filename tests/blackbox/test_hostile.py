"""Hostile file names reach the tools byte for byte, and nothing else runs."""
import pytest

import zips
from hostile_names import LONG_PATH_FOLDERS, NAMES
from simphone import Phone

STAGING = b"/data/local/tmp/1.zip"


def name_id(hostile):
    return hostile.note.replace(" ", "-")


def usable(sandbox, hostile):
    if sandbox.windows and hostile.posix_only:
        pytest.skip("no Windows file name holds it")


def make_zip(path, module):
    zips.make_zip(path, "module.prop" if module else "readme.txt")


def on_device(argv):
    """Each call with the words from "shell" on joined: the device's command
    line, which cmd splits where the POSIX shell does not."""
    joined = []
    for call in argv:
        at = call.index(b"shell") if b"shell" in call else len(call)
        joined.append(call[:at] + ([b" ".join(call[at:])] if at < len(call) else []))
    return joined


def module_route(path):
    dashes = [b"--"] if path.startswith("-") else []
    return [[b"adb", b"-d", b"shell rm " + STAGING],
            [b"adb", b"-d", b"push", *dashes, path.encode(), STAGING],
            [b"adb", b"-d", b"shell su -c magisk -V"],
            [b"adb", b"-d", b"shell su -c 'magisk --install-module /data/local/tmp/1.zip'"],
            [b"adb", b"-d", b"shell su -c 'test -f /data/adb/modules_update/test/module.prop'"]]


def assert_nothing_injected(sandbox):
    assert list(sandbox.root.rglob("CANARY")) == []


@pytest.mark.parametrize("hostile", NAMES, ids=name_id)
def test_apk_and_push_routes_pass_the_name_unchanged(sandbox, hostile):
    usable(sandbox, hostile)
    paths = [sandbox.path("dl", hostile.stem + ".apk"), sandbox.path("dl", hostile.stem + ".txt"),
             hostile.stem + ".apk", hostile.stem + ".txt"]
    if hostile.stem.startswith("-"):
        # A relative name read as an option is a file only when one is there.
        for name in paths[2:]:
            (sandbox.bin / name).write_bytes(b"")
    result = sandbox.run(*paths)
    assert_nothing_injected(sandbox)
    assert sandbox.argv() == [[b"adb", b"-d", b"install", paths[0].encode()], sandbox.pushed(paths[1]),
                              [b"adb", b"-d", b"install", paths[2].encode()], sandbox.pushed(paths[3])]
    for line in [f"Installing APK: {paths[0]}\n", f"Pushing File to /SDcard:{paths[1]}.\n",
                 f"Installing APK: {paths[2]}\n", f"Pushing File to /SDcard:{paths[3]}.\n"]:
        assert sandbox.expect(line) in result.stdout
    assert sandbox.expect("\nInstalled APKs: 2\nInstalled ZIPs: 0\nPushed Files: 2\n\n") in result.stdout
    assert result.returncode == 0


@pytest.mark.parametrize("hostile", NAMES, ids=name_id)
def test_module_detection_and_route_pass_the_name_unchanged(sandbox, hostile):
    usable(sandbox, hostile)
    name = hostile.stem + ".zip"
    module, plain = sandbox.root / "mod" / name, sandbox.root / "plain" / name
    make_zip(module, True)
    make_zip(plain, False)
    make_zip(sandbox.bin / name, True)
    # A module archive that the name would match if it were taken as a pattern.
    decoy = hostile.stem.replace("*", "x").replace("?", "y") + ".zip"
    if decoy != name:
        make_zip(plain.parent / decoy, True)
    paths = [sandbox.target_path(module), sandbox.target_path(plain), name]
    result = sandbox.run(*paths)
    assert_nothing_injected(sandbox)
    assert on_device(sandbox.argv()) == [*module_route(paths[0]), sandbox.pushed(paths[1]), *module_route(paths[2])]
    assert result.stdout.count(sandbox.expect("\nMagisk Found!\n")) == 2
    assert sandbox.expect("\nInstalled APKs: 0\nInstalled ZIPs: 2\nPushed Files: 1\n") in result.stdout
    assert result.stderr == b""
    assert result.returncode == 0


def test_a_path_of_about_4000_bytes_takes_every_route_whole(sandbox):
    if sandbox.windows:
        pytest.skip("a Windows path holds at most 32 767 characters and cmd's line 8191")
    folder = sandbox.root.joinpath(*LONG_PATH_FOLDERS)
    make_zip(folder / "m.zip", True)
    make_zip(folder / "p.zip", False)
    module, plain = sandbox.target_path(folder / "m.zip"), sandbox.target_path(folder / "p.zip")
    apk = sandbox.path(*LONG_PATH_FOLDERS, "a.apk")
    assert len(module.encode()) > 3900 and len(apk.encode()) > 3900
    result = sandbox.run(apk, module, plain)
    assert on_device(sandbox.argv()) == [[b"adb", b"-d", b"install", apk.encode()], *module_route(module),
                                         sandbox.pushed(plain)]
    assert result.returncode == 0


@pytest.mark.parametrize("hostile", [h for h in NAMES if h.cmd_would_change], ids=name_id)
def test_names_cmd_would_change_reach_the_tool_whole_on_windows(sandbox, hostile):
    """No Windows file has such a name, but an argument can: it goes to adb
    as it came, and adb says that there is no such file."""
    if not sandbox.windows:
        pytest.skip("the Windows command line")
    odd, good = sandbox.path("dl", hostile.stem + ".apk"), sandbox.path("dl", "good.apk")
    result = sandbox.run(odd, good)
    assert_nothing_injected(sandbox)
    assert sandbox.argv() == [[b"adb", b"-d", b"install", odd.encode()], [b"adb", b"-d", b"install", good.encode()]]
    assert result.returncode == 0


@pytest.mark.parametrize("hostile", NAMES, ids=name_id)
def test_the_real_client_delivers_every_name_to_the_phone(sandbox, phones, hostile):
    """The same names through the real adb to a simulated phone: the APK's
    bytes installed, the file's bytes under its own name, the module's bytes
    handed to the root manager."""
    device = Phone("R58M1", root="magisk")
    sandbox.use_phones(phones()(device))
    folder = sandbox.root / "dl"
    app, text = folder / (hostile.stem + ".apk"), folder / (hostile.stem + ".txt")
    module = folder / "m" / (hostile.stem + ".zip")
    zips.make_zip(app, "AndroidManifest.xml")
    text.write_bytes(b"text of " + hostile.stem.encode())
    make_zip(module, True)
    result = sandbox.run(str(app), str(text), str(module))
    assert_nothing_injected(sandbox)
    assert result.returncode == 0, result.stdout.decode(errors="replace")
    assert [i.apks[0][1] for i in device.installs] == [app.read_bytes()]
    assert device.file("/sdcard/" + text.name) == text.read_bytes()
    assert [m.zip for m in device.modules] == [module.read_bytes()]
