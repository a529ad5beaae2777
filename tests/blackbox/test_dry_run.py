"""--dry-run: the plan of a batch, per device and file, with each tool call it
would make; nothing reaches a phone and nothing is unpacked."""
import pytest

import bundles
import zips
from phone_apk import make_apk
from simphone import Phone
from test_batch import LOGO, HEADING
from test_bundles import ARM64_EN, attach, phone  # noqa: F401  attach is a fixture
from test_devices import apk, photo

DRY = "A dry run: nothing is sent to a device, installed, removed or unpacked.\n"
MAGISK = "''\\''magisk --install-module /data/local/tmp/1.zip'\\'''"


def test_the_plan_of_every_route_and_nothing_reaches_the_phone(sandbox, attach):
    """Every route planned through the real adb client: the phone is only
    described, for the bundle's choice; a bundle that cannot be read is
    listed as failed; no counts."""
    device = attach(phone(**ARM64_EN))
    app, picture = apk(sandbox, "my app.apk"), photo(sandbox)
    module = sandbox.root / "m.zip"
    zips.make_zip(module, "module.prop")
    bundle = sandbox.root / "app.apks"
    bundles.bundletool_set(bundle)
    broken = sandbox.root / "broken.apks"
    broken.write_bytes(b"PK\x03\x04 not a whole archive")
    result = sandbox.run("--dry-run", app, str(bundle), str(module), picture, str(broken))
    out = result.stdout.decode()
    on = ", on Fake_Phone (R58M1, USB)\n"
    assert out.startswith(LOGO + HEADING + DRY)
    assert f"{app}: installed as an app{on}  adb -d install '{app}'\n" in out
    assert f"{bundle}: a bundle: the APKs that fit installed as one app{on}  unpacking splits/base-master.apk to 0.apk" \
        in out
    assert "  adb -d install-multiple " in out
    assert (f"{module}: a root module, installed by the root manager that answers{on}"
            f"  adb -d shell rm /data/local/tmp/1.zip\n  adb -d push {module} /data/local/tmp/1.zip\n"
            f"  adb -d shell su -c magisk -V\n  if Magisk answers: adb -d shell su -c {MAGISK}\n") in out
    assert f"  if none answers: adb -d push {module} /sdcard/m.zip\n" in out
    assert f"{picture}: copied to /sdcard/{on}  adb -d push {picture} /sdcard/photo.jpg\n" in out
    assert out.endswith(f"\nFailed: 1\n  {broken}\n\nPress any key to exit...")
    assert "Installed APKs" not in out
    assert result.returncode == 2
    assert not device.installs and not device.modules and device.file("/sdcard/photo.jpg") is None
    assert [line.split()[0] for line in device.shell_log] == ["getprop;"]
    assert list(sandbox.temp.iterdir()) == []


def test_without_a_file_that_fails_the_plan_ends_well(sandbox):
    """Through the recording doubles, on both builds: no tool that acts on
    the device runs; files in a row show as going in together."""
    names = [sandbox.path("dl", f"f{i}.jpg") for i in range(9)]
    result = sandbox.run("--dry-run", "--to", "/sdcard/Download", *names)
    assert result.returncode == 0, result.stdout
    assert sandbox.calls() == []
    text = result.stdout.decode(errors="replace").replace("\r\n", "\n")
    assert f"{names[0]}: copied to /sdcard/Download, on Fake_Phone (FAKE0001, USB)\n" \
           "  adb -d shell mkdir -p ''\\''/sdcard/Download'\\'''\n  adb -d push -- " in text
    assert f"{names[1]}: copied to /sdcard/Download, on Fake_Phone (FAKE0001, USB)\n  (with the files above)\n" in text
    assert text.endswith("\nPress any key to exit...")
    assert "Failed" not in text and "Pushed Files" not in text


@pytest.mark.parametrize("user", [[], ["--user", "10"]], ids=["every user", "one user"])
def test_replace_shows_the_removal_and_the_install_after_it(sandbox, user):
    """With --replace an installed app that keeps the APK out is removed
    (for the one user given) and the APK installed again: the plan shows
    both, the removal first, on both builds."""
    app = sandbox.root / "app.apk"
    app.write_bytes(make_apk("com.example.app"))
    result = sandbox.run("--dry-run", "--replace", *user, str(app))
    text = result.stdout.decode(errors="replace").replace("\r\n", "\n")
    assert result.returncode == 0, text
    assert sandbox.calls() == []
    lines = text.split("\n")
    removals = [i for i, line in enumerate(lines) if "uninstall" in line and "com.example.app" in line]
    assert len(removals) == 1, text
    installs = [line for line in lines[removals[0] + 1:] if " install " in line and sandbox.target_path(app) in line]
    assert installs, text
    for line in [lines[removals[0]], *installs]:
        assert ("--user 10" in line) == bool(user), line
