"""Split-APK bundles installed on simulated phones through the real adb: the
APKs that fit each device, in one session; game data; every refusal."""
import json
import os
import subprocess

import pytest

import bundles
from simphone import Phone

ARM64_EN = dict(abilist="arm64-v8a,armeabi-v7a,armeabi", density="440", locale="en-US", sdk="33")
X86_DE = dict(abilist="x86_64,x86", density="160", locale="de-DE", sdk="30")


def phone(abilist, density, locale, sdk, serial="R58M1"):
    return Phone(serial, props={"ro.product.cpu.abilist": abilist, "ro.product.cpu.abi": abilist.split(",")[0],
                                "ro.sf.lcd_density": density, "persist.sys.locale": locale,
                                "ro.build.version.sdk": sdk})


@pytest.fixture
def attach(sandbox, phones):
    """Attaches simulated phones; runs keep their temporary files in a
    folder of the test's own, so that a test sees what was left there."""
    def start(device, *others):
        sandbox.use_phones(phones()(device, *others))
        sandbox.temp = sandbox.root / "tmp"
        sandbox.temp.mkdir()
        sandbox.phone_env = dict(sandbox.phone_env, TMPDIR=str(sandbox.temp))
        return device
    return start


def installed(device):
    """The bytes of each APK of the one install session."""
    assert len(device.installs) == 1, device.installs
    return sorted(data for _, data in device.installs[0].apks)


def chosen(files, *names):
    return sorted(files[name] for name in names)


ARM64_EN_SPLITS = ["splits/base-master.apk", "splits/base-arm64_v8a.apk", "splits/base-xxhdpi.apk",
                   "splits/base-en.apk", "splits/camera-master.apk", "splits/camera-arm64_v8a.apk",
                   "splits/camera-xxhdpi.apk"]
X86_DE_SPLITS = ["splits/base-master.apk", "splits/base-x86_64.apk", "splits/base-mdpi.apk", "splits/base-de.apk",
                 "splits/camera-master.apk", "splits/camera-x86_64.apk", "splits/camera-mdpi.apk"]


@pytest.mark.parametrize("props, expected", [(ARM64_EN, ARM64_EN_SPLITS), (X86_DE, X86_DE_SPLITS)])
def test_a_bundletool_set_installs_the_splits_for_the_device(sandbox, attach, props, expected):
    device = attach(phone(**props))
    path = sandbox.root / "app.apks"
    files = bundles.bundletool_set(path)
    result = sandbox.run(str(path))
    assert result.returncode == 0, result.stdout.decode()
    assert installed(device) == chosen(files, *expected)
    assert device.installs[0].kind == "install-multiple"
    assert b"Installed APKs: 1\n" in result.stdout
    assert list(sandbox.temp.iterdir()) == []


def test_an_old_device_gets_the_standalone_apk_of_its_abi(sandbox, attach):
    device = attach(phone(**dict(ARM64_EN, sdk="19")))
    path = sandbox.root / "app.apks"
    files = bundles.bundletool_set(path)
    result = sandbox.run(str(path))
    assert result.returncode == 0, result.stdout.decode()
    assert [i.kind for i in device.installs] == ["install"]
    assert installed(device) == chosen(files, "standalones/standalone-arm64_v8a.apk")


@pytest.mark.parametrize("sdk, kind", [("20", "install"), ("21", "install-multiple")])
def test_a_bundle_of_one_apk_goes_in_a_session_from_api_21_on(sandbox, attach, sdk, kind):
    device = attach(phone(**dict(ARM64_EN, sdk=sdk)))
    path = sandbox.root / "app.apks"
    files = bundles.flat_set(path, abis=(), densities=(), languages=())
    result = sandbox.run(str(path))
    assert result.returncode == 0, result.stdout.decode()
    assert [i.kind for i in device.installs] == [kind]
    assert installed(device) == chosen(files, "base.apk")


@pytest.mark.parametrize("options, receivers", [(["-s", "BBBB2"], ["BBBB2"]),
                                                (["--all-devices"], ["AAAA1", "BBBB2"])])
def test_among_several_phones_each_chosen_one_gets_its_own_splits(sandbox, attach, options, receivers):
    devices = [phone(**ARM64_EN, serial="AAAA1"), phone(**X86_DE, serial="BBBB2")]
    attach(*devices)
    path = sandbox.root / "app.apks"
    files = bundles.bundletool_set(path)
    result = sandbox.run(*options, str(path))
    assert result.returncode == 0, result.stdout.decode()
    splits = {"AAAA1": ARM64_EN_SPLITS, "BBBB2": X86_DE_SPLITS}
    for device in devices:
        wanted = [chosen(files, *splits[device.serial])] if device.serial in receivers else []
        assert [sorted(data for _, data in i.apks) for i in device.installs] == wanted, device.serial


@pytest.mark.parametrize("make, name", [(bundles.flat_set, "app.apks"), (bundles.apkm, "app.APKM")])
def test_flat_sets_choose_by_file_names(sandbox, attach, make, name):
    device = attach(phone(**X86_DE))
    path = sandbox.root / name
    files = make(path, feature="camera")
    result = sandbox.run("-g", str(path))
    assert result.returncode == 0, result.stdout.decode()
    assert installed(device) == chosen(files, "base.apk", "split_config.x86_64.apk", "split_config.mdpi.apk",
                                       "split_config.de.apk", "split_camera.apk", "split_camera.config.x86_64.apk",
                                       "split_camera.config.mdpi.apk")
    assert "-g" in device.installs[0].options


def test_an_xapk_installs_its_splits_and_copies_its_game_data(sandbox, attach):
    device = attach(phone(**ARM64_EN))
    path = sandbox.root / "game.xapk"
    files = bundles.xapk(path, expansions=("main", "patch"))
    result = sandbox.run(str(path))
    assert result.returncode == 0, result.stdout.decode()
    assert installed(device) == chosen(files, "com.example.game.apk", "config.arm64_v8a.apk", "config.xxhdpi.apk",
                                       "config.en.apk")
    for kind in ("main", "patch"):
        obb = f"Android/obb/com.example.game/{kind}.1234.com.example.game.obb"
        assert device.file("/sdcard/" + obb) == files[obb]
    assert list(sandbox.temp.iterdir()) == []


def refusal_case(sandbox, make):
    """Writes the bundle of a refusal case; returns its path."""
    return make(sandbox.root)


def xapk_with(root, **changes):
    path = root / "game.xapk"
    files = bundles.xapk(path)
    manifest = json.loads(files["manifest.json"])
    manifest.update(changes)
    files["manifest.json"] = json.dumps(manifest).encode()
    bundles._write(path, files)
    return path


def two_bases(root):
    return xapk_with(root, split_apks=[{"file": "com.example.game.apk", "id": "base"},
                                       {"file": "config.en.apk", "id": "base"}])


def same_split_twice(root):
    return xapk_with(root, split_apks=[{"file": "com.example.game.apk", "id": "base"},
                                       {"file": "config.en.apk", "id": "config.en"},
                                       {"file": "config.de.apk", "id": "config.en"}])


@pytest.mark.parametrize("make, says", [
    (lambda root: (bundles.encrypted_apkm(root / "old.apkm"), root / "old.apkm")[1], "encrypted"),
    (lambda root: (bundles.flat_set(root / "x86.apks", abis=("x86", "x86_64")), root / "x86.apks")[1],
     "x86, x86_64"),
    (lambda root: xapk_with(root, split_apks=[{"file": "com.example.game.apk", "id": "base"},
                                              {"file": "config.gone.apk", "id": "config.de"}]), "config.gone.apk"),
    (lambda root: xapk_with(root, expansions=[{"file": "Android/obb/com.example.game/main.1234.com.example.game.obb",
                                               "install_path": "../../data/evil.obb"}]), "evil.obb"),
    (lambda root: (bundles._write(root / "nobase.apks", {"split_config.en.apk": bundles.apk("en")}),
                   root / "nobase.apks")[1], "base"),
    (two_bases, "two base APKs"),
    (same_split_twice, "two APKs for the split \"config.en\""),
])
def test_a_bundle_that_cannot_be_installed_safely_installs_nothing(sandbox, attach, make, says):
    device = attach(phone(**ARM64_EN))
    path = str(make(sandbox.root))
    result = sandbox.run(path)
    out = result.stdout.decode()
    assert says in out.split("Installing bundle:")[1]
    assert out.endswith(f"Failed: 1\n  {path}\n\nPress any key to exit...")
    assert result.returncode == 2
    assert device.installs == [] and device.file("/sdcard/data/evil.obb") is None
    assert list(sandbox.temp.iterdir()) == []


def test_a_failed_install_lists_the_bundle_with_adbs_reason(sandbox, attach):
    device = attach(phone(**ARM64_EN))
    device.fail_install = "INSTALL_FAILED_VERSION_DOWNGRADE"
    path = sandbox.root / "app.apks"
    bundles.flat_set(path)
    result = sandbox.run(str(path))
    assert b"INSTALL_FAILED_VERSION_DOWNGRADE" in result.stdout + result.stderr
    assert result.stdout.endswith(f"Installed APKs: 0\nInstalled ZIPs: 0\nPushed Files: 0\nFailed: 1\n  {path}\n"
                                  "\nPress any key to exit...".encode())
    assert result.returncode == 2
    assert list(sandbox.temp.iterdir()) == []


def test_without_7za_a_bundle_fails_and_says_where_7za_goes(sandbox, attach):
    device = attach(phone(**ARM64_EN))
    path = sandbox.root / "app.apks"
    bundles.flat_set(path)
    result = sandbox.run(str(path), env={"PATH": str(sandbox.root / "nowhere")})
    assert (f"Cannot read the bundle {path}: 7za was not found. Put 7za (7za.exe on Windows) in the tools "
            "folder.\n").encode() in result.stdout
    assert result.returncode == 2 and device.installs == []


def test_splits_that_nothing_tells_apart_are_named(sandbox, attach):
    device = attach(phone(**ARM64_EN))
    path = sandbox.root / "app.apks"
    files = bundles.flat_set(path)
    for name in ("split_config.latam.apk", "split_config.europe.apk"):
        files[name] = bundles.apk(name)
    bundles._write(path, files)
    result = sandbox.run(str(path))
    assert (b"Left out: split_config.latam.apk, split_config.europe.apk (nothing tells which of them the device "
            b"needs)\n") in result.stdout
    assert installed(device) == chosen(files, "base.apk", "split_config.arm64_v8a.apk", "split_config.xxhdpi.apk",
                                       "split_config.en.apk")
    assert result.returncode == 0


# --- what bundletool's install-apks would install ---------------------------

GAME_BASE = ["splits/base-master.apk", "splits/base-arm64_v8a.apk", "splits/camera-master.apk",
             "splits/camera-arm64_v8a.apk", "asset-slices/artwork-master.apk", "splits/base-tier_1.apk",
             "asset-slices/artwork-tier_1.apk"]
ETC1_ONLY = ["GL_OES_EGL_image", "GL_OES_compressed_ETC1_RGB8_texture"]
AR_AND_NFC = ["android.hardware.camera", "android.hardware.camera.ar", "android.hardware.nfc"]
MAPS_LEVELS = "maps (an on-demand module), levels (an on-demand asset pack)"
NO_AR = "ar (needs the device feature android.hardware.camera.ar), "


@pytest.mark.parametrize("switches, density, splits, left_out", [
    # An Adreno phone (ASTC, ATC, ETC1; OpenGL ES 3.2; NFC) whose user reads German and French.
    (dict(locales=["de-DE", "fr-FR"]), "440",
     ["splits/base-xxhdpi.apk", "splits/camera-xxhdpi.apk", "splits/base-de.apk", "splits/base-fr.apk",
      "splits/base-astc.apk", "asset-slices/artwork-astc.apk", "splits/pay-master.apk"],
     NO_AR + MAPS_LEVELS),
    # ETC1 by extension, ETC2 by OpenGL ES 3; an AR phone; 220 dpi takes xhdpi, as Android does.
    (dict(locales=["en-GB"], gl_extensions=ETC1_ONLY, device_features=AR_AND_NFC), "220",
     ["splits/base-xhdpi.apk", "splits/camera-xhdpi.apk", "splits/base-en.apk", "splits/base-etc2.apk",
      "asset-slices/artwork-etc2.apk", "splits/ar-master.apk", "splits/pay-master.apk"],
     MAPS_LEVELS),
    # OpenGL ES 2: none of the set's formats, so the fallback; pay needs OpenGL ES 3.0.
    (dict(locales=["fr-CA", "de-CH"], gles_version=0x20000, gl_extensions=ETC1_ONLY), "320",
     ["splits/base-xhdpi.apk", "splits/camera-xhdpi.apk", "splits/base-de.apk", "splits/base-fr.apk",
      "splits/base-other_tcf.apk", "asset-slices/artwork-other_tcf.apk"],
     NO_AR + "pay (needs OpenGL ES 3.0), " + MAPS_LEVELS),
    # An Android that answers none of the newer questions: the user's locales from the settings,
    # the texture fallback, no feature.
    (dict(locales=["fr-FR", "de-DE"], lacks={"am get-config", "pm list features", "dumpsys SurfaceFlinger"}), "480",
     ["splits/base-xxhdpi.apk", "splits/camera-xxhdpi.apk", "splits/base-fr.apk", "splits/base-de.apk",
      "splits/base-other_tcf.apk", "asset-slices/artwork-other_tcf.apk"],
     NO_AR + "pay (needs the device feature android.hardware.nfc), " + MAPS_LEVELS),
])
def test_a_game_gets_what_bundletool_would_install(sandbox, attach, switches, density, splits, left_out):
    device = attach(Phone("R58M1", props={"ro.sf.lcd_density": density}, **switches))
    path = sandbox.root / "game.apks"
    files = bundles.bundletool_set(path, **bundles.GAME)
    result = sandbox.run(str(path))
    out = result.stdout.decode()
    assert result.returncode == 0, out
    assert installed(device) == chosen(files, *GAME_BASE, *splits)
    assert f"\nLeft out: {left_out}\n" in out


def test_the_device_is_asked_once_for_all_its_bundles(sandbox, attach):
    device = attach(phone(**X86_DE))
    paths = [sandbox.root / "game.apks", sandbox.root / "app.apks"]
    bundles.bundletool_set(paths[0], **bundles.GAME)
    bundles.flat_set(paths[1])
    result = sandbox.run(*map(str, paths))
    assert result.returncode == 0, result.stdout.decode()
    assert len(device.installs) == 2
    asked = [line for line in device.shell_log if "getprop" in line or "wm density" in line]
    assert len(asked) == 1 and asked[0].startswith("getprop; echo @vantrel@; am get-config"), device.shell_log


def macos_zip(root):
    files = bundles.flat_set(root / "mac.apks", languages=("de", "en"))
    for name in ("base.apk", "split_config.de.apk"):
        files[f"__MACOSX/._{name}"] = b"\x00\x05\x16\x07\x00\x02\x00\x00Mac OS X        "
    files["._split_config.en.apk"] = b"\x00\x05\x16\x07"
    bundles._write(root / "mac.apks", files)
    return root / "mac.apks", files, ["base.apk", "split_config.arm64_v8a.apk", "split_config.xxhdpi.apk",
                                      "split_config.en.apk"]


def renamed(root, name, renames, wanted):
    files = bundles.flat_set(root / name)
    files = {renames.get(entry, entry): data for entry, data in files.items()}
    bundles._write(root / name, files)
    return root / name, files, wanted


def xapk_without_ids(root):
    path = root / "game.xapk"
    files = bundles.xapk(path, expansions=())
    manifest = json.loads(files["manifest.json"])
    manifest["split_apks"] = [{"file": split["file"]} for split in manifest["split_apks"]]
    files["manifest.json"] = json.dumps(manifest).encode()
    bundles._write(path, files)
    return path, files, ["com.example.game.apk", "config.arm64_v8a.apk", "config.xxhdpi.apk", "config.en.apk"]


def texture_names(root):
    files = bundles.flat_set(root / "game.apks", languages=("en",))
    for name in ("split_config.atc.apk", "split_config.etc1_rgb8.apk", "split_config.tier_1.apk"):
        files[name] = bundles.apk(name)
    bundles._write(root / "game.apks", files)
    return root / "game.apks", files, ["base.apk", "split_config.arm64_v8a.apk", "split_config.xxhdpi.apk",
                                       "split_config.en.apk", "split_config.atc.apk", "split_config.tier_1.apk"]


ARM64_EN_FLAT = ["base.apk", "split_config.arm64_v8a.apk", "split_config.xxhdpi.apk", "split_config.en.apk"]


@pytest.mark.parametrize("make", [
    macos_zip,
    lambda root: renamed(root, "cased.apks", {"base.apk": "Base.apk"}, ["Base.apk", *ARM64_EN_FLAT[1:]]),
    lambda root: renamed(root, "abi.apks", {"split_config.arm64_v8a.apk": "split_config.ARM64_V8A.apk",
                                            "split_config.x86.apk": "split_config.X86.apk"},
                         ["base.apk", "split_config.ARM64_V8A.apk", *ARM64_EN_FLAT[2:]]),
    xapk_without_ids,
    # The set's one tier split, and the texture format of an Adreno's: ATC before ETC1.
    texture_names,
], ids=["macos", "Base.apk", "ARM64_V8A", "xapk-without-ids", "atc"])
def test_archives_as_found_in_the_wild_install(sandbox, attach, make):
    device = attach(phone(**ARM64_EN))
    path, files, wanted = make(sandbox.root)
    result = sandbox.run(str(path))
    assert result.returncode == 0, result.stdout.decode()
    assert installed(device) == chosen(files, *wanted)
    assert b"Left out" not in result.stdout


@pytest.fixture
def small_disk():
    """Mounts a disk of 256 KiB (tmpfs) on a folder; takes it away after the test."""
    if os.geteuid() != 0:
        pytest.skip("mounting a small disk takes root")

    def mount(folder):
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", str(folder)], check=True)
        mounted.append(folder)
    mounted = []
    yield mount
    for folder in mounted:
        subprocess.run(["umount", str(folder)], check=True)


@pytest.mark.parametrize("filled", [False, True], ids=["fills-up", "full-before"])
def test_a_full_disk_for_temporary_files_is_named_with_what_the_bundle_needs(sandbox, attach, small_disk, filled):
    device = attach(phone(**ARM64_EN))
    small_disk(sandbox.temp)
    filler = sandbox.temp / "filler"
    if filled:
        with open(filler, "wb") as out:
            with pytest.raises(OSError):
                out.write(b"\0" * 300_000)
                out.flush()
    path = sandbox.root / "game.xapk"
    obb = "Android/obb/com.example.game/main.1234.com.example.game.obb"
    files = bundles.xapk(path, expansions=[{"file": obb, "install_path": obb, "data": os.urandom(600_000)}])
    photo = sandbox.root / "photo.jpg"
    photo.write_bytes(b"jpeg" * 100)
    result = sandbox.run(str(path), str(photo))
    out = result.stdout.decode()
    # Once the disk is full before a table of contents can be read, the
    # whole bundle unpacked; else the entries chosen for the phone.
    needed = -(-sum(len(data) for data in files.values()) // 1000) if filled else 601
    assert (f"The disk that holds the folder for temporary files ({sandbox.temp}) is full: unpacking the bundle "
            f"needs {needed} KB there. Make room on that disk, or set the folder for temporary files to one on "
            "another disk (TMPDIR; on Windows TMP and TEMP), and try again.\n") in out, out
    assert "Could not" not in out
    assert f"Failed: 1\n  {path}\n" in out and result.returncode == 2
    assert device.installs == [] and device.file("/sdcard/photo.jpg") == photo.read_bytes()
    assert list(sandbox.temp.iterdir()) == ([filler] if filled else [])
