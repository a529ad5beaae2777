"""Relative names are taken in the folder the program was started in: they
reach the phone with the right bytes, and the output shows them as typed.
Natively through the real adb client and a simulated phone; under Wine
through the recording doubles, which copy what adb pushes."""
import os
import pathlib

import pytest

import zips
from conftest import host_path, windows_path
from simphone import Phone

APK = "installed"
# The name as typed (with / for the system's separator), where the file lies
# (start/ is the folder the program is started in, bin/ its tools folder),
# where its bytes end up, and the line that shows it.
CASES = [
    ("photo.jpg", "start/photo.jpg", "/sdcard/photo.jpg", "Pushing File to /SDcard:{}."),
    ("app.apk", "start/app.apk", APK, "Installing APK: {}"),
    ("mod.zip", "start/mod.zip", "/data/local/tmp/1.zip", "Pushing ZIP: {}"),
    ("sub/pic.png", "start/sub/pic.png", "/sdcard/pic.png", "Pushing File to /SDcard:{}."),
    ("album.d", "start/album.d/one.jpg", "/sdcard/album.d/one.jpg", "Pushing File to /SDcard:{}."),
    ("tools-only.txt", "bin/tools-only.txt", "/sdcard/tools-only.txt", "Pushing File to /SDcard:{}."),
    ("../up.txt", "up.txt", "/sdcard/up.txt", "Pushing File to /SDcard:{}."),
    ("with space.txt", "start/with space.txt", "/sdcard/with space.txt", "Pushing File to /SDcard:{}."),
]


def make_file(path):
    """A file at path with bytes of its own: a ZIP where its route needs one."""
    if path.suffix == ".apk":
        zips.make_zip(path, "AndroidManifest.xml")
    elif path.suffix == ".zip":
        zips.make_zip(path, "module.prop")
    path.parent.mkdir(parents=True, exist_ok=True)
    with open(path, "ab") as f:
        f.write(b"bytes of " + path.name.encode())
    return path.read_bytes()


def typed(sandbox, name):
    return name.replace("/", sandbox.sep)


class Device:
    """The simulated phone natively; under Wine the folder in which the adb
    double acts, and the APK files its install calls name."""

    def __init__(self, sandbox, phone):
        self.sandbox, self.phone = sandbox, phone

    def file(self, path):
        if self.phone:
            return self.phone.file(path)
        host = self.sandbox.device / path.lstrip("/")
        return host.read_bytes() if host.is_file() else None

    def installed(self):
        if self.phone:
            return [i.apks[0][1] for i in self.phone.installs]
        calls = [c for c in self.sandbox.calls() if c.args[:2] == [b"-d", b"install"]]
        return [(pathlib.Path(c.cwd.decode()) / host_path(c.args[-1].decode())).read_bytes() for c in calls]


@pytest.fixture
def device(sandbox, request):
    if sandbox.windows:
        return Device(sandbox, None)
    phone = Phone("R58M1", root="magisk")
    sandbox.use_phones(request.getfixturevalue("phones")()(phone))
    return Device(sandbox, phone)


def test_relative_names_are_found_where_the_program_was_started(sandbox, device):
    start = sandbox.root / "start"
    start.mkdir()
    # The start folder wins over the tools folder.
    (sandbox.bin / "photo.jpg").write_bytes(b"the tools folder's photo")
    contents = {name: make_file(sandbox.root / lies_at) for name, lies_at, _, _ in CASES}
    names = [typed(sandbox, name) for name, _, _, _ in CASES]
    result = sandbox.run(*names, cwd=start)
    assert result.returncode == 0, result.stdout.decode(errors="replace")
    for (name, _, target, line), shown in zip(CASES, names):
        assert sandbox.expect(line.format(shown) + "\n") in result.stdout
        if target == APK:
            assert device.installed() == [contents[name]]
        else:
            assert device.file(target) == contents[name], name
    if sandbox.windows:
        # A name found in the start folder reaches adb as its full path.
        given = {arg for call in sandbox.calls() for arg in call.args}
        for name, lies_at, _, _ in CASES:
            full = windows_path(os.path.normpath(start / name)).encode()
            assert (typed(sandbox, name).encode() if lies_at.startswith("bin/") else full) in given


def test_failures_name_the_file_as_typed(sandbox):
    """The adb double refuses the install; the bundle is no ZIP archive."""
    start = sandbox.root / "start"
    (start / "dl").mkdir(parents=True)
    make_file(start / "dl" / "app.apk")
    (start / "dl" / "app.apks").write_bytes(b"not a zip")
    sandbox.rule(1, "install")
    app, bundle = typed(sandbox, "dl/app.apk"), typed(sandbox, "dl/app.apks")
    result = sandbox.run(app, bundle, cwd=start)
    assert sandbox.expect(f"Installing APK: {app}\nInstalling bundle: {bundle}\n"
                          "This bundle is not a ZIP archive, so it cannot be read.\n") in result.stdout
    assert sandbox.expect(f"Failed: 2\n  {app}\n  {bundle}\n") in result.stdout
    assert result.returncode == 2
    assert sandbox.calls()[0].args == [b"-d", b"install", sandbox.target_path(start / "dl" / "app.apk").encode()]
