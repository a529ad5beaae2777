"""Why adb refused an APK, in plain words under adb's own line; the fix that
removes the installed app, asked on a console or given as --replace; and
--bypass-low-target-sdk-block, which only Android 14 and later get."""

import pytest

from console import Console
from phone_apk import make_apk
from simphone import Phone
from phone_records import Package

PACKAGE = "com.example.app"
ABIS = "arm64-v8a,armeabi-v7a,armeabi"  # the simulated phone's, and the doubles' getprop

# adb's failure text (after "Failure [") and what the explanation must say.
REFUSALS = [
    (f"INSTALL_FAILED_UPDATE_INCOMPATIBLE: Existing package {PACKAGE} signatures do not match newer version; "
     "ignoring!", [f"The installed {PACKAGE} is signed with a different key than this APK",
                   "run again with --replace to remove the installed app first (its data on the phone is deleted)"]),
    ("INSTALL_FAILED_VERSION_DOWNGRADE: Downgrade detected: Update version code 2 is older than current 9",
     [f"The installed {PACKAGE} is a newer version than this APK", "--downgrade", "--replace"]),
    ("INSTALL_FAILED_INSUFFICIENT_STORAGE", ["does not have enough free space: this APK alone is {kb} KB"]),
    ("INSTALL_FAILED_NO_MATCHING_ABIS: Failed to extract native libraries, res=-113",
     ["built for x86, which the phone's processor (arm64-v8a, armeabi-v7a, armeabi) cannot run"]),
    ("INSTALL_FAILED_OLDER_SDK: Requires newer sdk version #34 (current version is #33)",
     ["needs Android 14 (API 34) or newer, and the phone has Android 13 (API 33)"]),
    ("INSTALL_FAILED_DEPRECATED_SDK_VERSION: App package must target at least SDK version 24, but found 22",
     ["made for Android 5.1 (API 22)", "--bypass-low-target-sdk-block"]),
    ("INSTALL_FAILED_USER_RESTRICTED: Install canceled by user", ["\"Install via USB\""]),
    ("INSTALL_FAILED_ABORTED: User rejected permissions", ["declined or cancelled on the phone"]),
    ("INSTALL_FAILED_TEST_ONLY: Failed to install test-only apk. Did you forget to add -t?", ["adb install -t"]),
    (f"INSTALL_FAILED_MISSING_SPLIT: Missing split for {PACKAGE}", ["Install the whole bundle"]),
    (f"INSTALL_FAILED_DUPLICATE_PERMISSION: Package {PACKAGE} attempting to redeclare permission "
     "com.example.READ already owned by com.other.app", ["Another installed app (com.other.app)"]),
    (f"INSTALL_FAILED_CONFLICTING_PROVIDER: Can't install because provider name com.example (in package {PACKAGE}) "
     "is already used by com.clone.app", ["Another installed app (com.clone.app)"]),
    (f"INSTALL_FAILED_MISSING_SHARED_LIBRARY: Package {PACKAGE} requires unavailable shared library "
     "com.google.android.maps; failing!", ["system library (com.google.android.maps)"]),
    ("INSTALL_FAILED_INVALID_APK: Split base was defined multiple times", ["damaged or inconsistent"]),
    ("INSTALL_PARSE_FAILED_NOT_APK: Invalid package file: /data/app/vmdl1.tmp/base.apk",
     ["did not take this file for an APK"]),
    ("INSTALL_FAILED_VERIFICATION_FAILURE", ["Google Play Protect) refused this app"]),
    ("INSTALL_PARSE_FAILED_NO_CERTIFICATES: Scanning Failed.: No signature found in package of version 2 or newer "
     f"for package {PACKAGE}", ["signed again (apksigner)"]),
    # A vendor's code: adb's line explains it alone.
    ("-1000", []),
]


def refusal_id(refusal):
    return refusal[0].split(":")[0]


def refused_apk(sandbox):
    """The APK that the table's refusals are about, its manifest agreeing with them."""
    return the_apk(sandbox, min_sdk=34, target_sdk=22)


def the_apk(sandbox, name="app.apk", version_code=2, **options):
    path = sandbox.root / name
    path.write_bytes(make_apk(PACKAGE, version_code, files={"lib/x86/libgame.so": b"\x7fELF"}, **options))
    return path


def assert_explained(sandbox, out, failure, says, apk):
    """adb's line, then once each fact, before the summary."""
    adb_line = out.index(f"Failure [{failure}]")
    summary = out.index("\nInstalled APKs: ")
    kb = -(-apk.stat().st_size // 1000)
    for fact in says:
        fact = fact.format(kb=kb)
        assert adb_line < out.find(fact) < summary, out
        assert out.count(fact) == 1, out
    explanation = [line for line in out[adb_line:summary].splitlines()[1:] if line and line != "Performing Streamed Install"]
    assert len(explanation) == (1 if says else 0), out


@pytest.mark.parametrize("failure, says", REFUSALS, ids=[refusal_id(r) for r in REFUSALS])
def test_each_refusal_is_explained_under_adbs_line_on_the_phone(sandbox, phones, failure, says):
    phone = Phone("R58M1", install_failures={PACKAGE: failure})
    sandbox.use_phones(phones()(phone))
    apk = refused_apk(sandbox)
    result = sandbox.run(str(apk))
    assert_explained(sandbox, result.stdout.decode(), failure, says, apk)
    assert [a.outcome for a in phone.attempts] == [failure] and phone.uninstalls == []
    assert result.returncode == 2


@pytest.mark.parametrize("failure, says", REFUSALS, ids=[refusal_id(r) for r in REFUSALS])
def test_each_refusal_is_explained_through_the_doubles(sandbox, failure, says):
    """The same on the Windows build, whose adb is a double here."""
    apk = refused_apk(sandbox)
    shown = sandbox.target_path(apk)
    sandbox.rule(1, "adb -d install", f"adb: failed to install {shown}: Failure [{failure}]\\n")
    sandbox.rule(0, "shell getprop", f"[ro.product.cpu.abilist]: [{ABIS}]\\n")
    result = sandbox.run(shown)
    out = result.stdout.decode(errors="replace").replace("\r\n", "\n")
    assert_explained(sandbox, out, failure, says, apk)
    assert result.returncode == 2


def test_an_install_that_goes_well_runs_nothing_more(sandbox, phones):
    phone = Phone("R58M1")
    server = phones()(phone)
    sandbox.use_phones(server)
    apk = the_apk(sandbox)
    result = sandbox.run(str(apk))
    assert result.stdout.decode().endswith(f"Installing APK: {apk}\nPerforming Streamed Install\nSuccess\n\n"
                                           "Installed APKs: 1\nInstalled ZIPs: 0\nPushed Files: 0\n\n"
                                           "Press any key to exit...")
    assert phone.shell_log == []  # one install, and nothing asked of the phone besides
    assert [i.package for i in phone.installs] == [PACKAGE]


# ---- the fix that removes the installed app ---------------------------------

def holding(kind, serial="R58M1", **switches):
    """A phone whose copy of the app keeps the new APK (version 2, signed
    with "test key") out: signed with another key, or a newer version."""
    phone = Phone(serial, **switches)
    old = Package(PACKAGE, version_code=1, signer=b"other key") if kind == "signature" else \
        Package(PACKAGE, version_code=9, signer=b"test key")
    phone.packages[PACKAGE] = old
    return phone


def assert_replaced(phone, apk, replaced):
    if replaced:
        assert phone.uninstalls == [(PACKAGE, [])]
        assert phone.packages[PACKAGE].signer == b"test key" and phone.packages[PACKAGE].version_code == 2
        assert phone.installs[-1].apks[0][1] == apk.read_bytes()
    else:
        assert phone.uninstalls == [] and phone.installs == []


# Without its last blank, which Wine's console draws as a cursor move.
QUESTION = f"Remove the installed {PACKAGE} (its data on the phone is deleted) and install this one? [y/N]"


@pytest.mark.parametrize("kind", ["signature", "downgrade"])
@pytest.mark.parametrize("answer", ["y", "n"])
def test_on_a_console_the_removal_is_asked_and_done_only_on_yes(sandbox, phones, kind, answer):
    phone = holding(kind)
    sandbox.use_phones(phones()(phone))
    apk = the_apk(sandbox)
    console = Console(sandbox, str(apk))
    console.read_until(QUESTION)
    console.type(answer + "\r")
    status = console.finish()
    assert_replaced(phone, apk, answer == "y")
    assert console.output.count(b"[y/N]") == 1
    out = console.plain()
    if answer == "y":
        assert f"Removing {PACKAGE}, then installing {apk} again.\nSuccess\n" in out
        assert "Installed APKs: 1\nInstalled ZIPs: 0\nPushed Files: 0\n\n" in out and status == 0
    else:
        assert f"Failed: 1\n  {apk}\n" in out and status == 2


OLD_APK = "/data/app/~~x/com.example.app-y/base.apk"


def old_app_on_the_double(sandbox):
    """The double's device holds the installed app's APK (version 1) where
    pm path names it; the saved copy goes back on when it is installed."""
    old = sandbox.device / OLD_APK.lstrip("/")
    old.parent.mkdir(parents=True)
    old.write_bytes(make_apk(PACKAGE, 1, signer=b"other key"))
    sandbox.rule(0, "shell pm path", f"package:{OLD_APK}\\n")
    sandbox.rule(0, f"{PACKAGE}-1{sandbox.sep}base.apk", "Success\\n")
    return old


def verbs(sandbox):
    return [c.args[1:3] for c in sandbox.calls() if c.tool == "adb"]


def test_on_the_windows_console_the_removal_is_asked_too(sandbox):
    """Through the doubles, on Wine's console when the Windows build runs:
    the question on a console, the old app saved and removed on yes, the
    install once more, and the old app put back when that fails."""
    apk = the_apk(sandbox)
    shown = sandbox.target_path(apk)
    old = old_app_on_the_double(sandbox)
    sandbox.rule(1, "adb -d install", f"adb: failed to install {shown}: Failure [{REFUSALS[0][0]}]\\n")
    sandbox.rule(0, "adb -d uninstall", "Success\\n")
    console = Console(sandbox, shown)
    console.read_until(QUESTION)
    console.type("y\r")
    assert console.finish() == 2  # the double refuses the second install too
    saved = sandbox.removed(f"{PACKAGE}-1", "base.apk")
    install = [b"install", shown.encode()]
    assert verbs(sandbox) == [install, [b"shell", b"pm"], [b"shell", b"stat"], [b"pull", b"--"],
                              [b"uninstall", PACKAGE.encode()], install,
                              [b"install", sandbox.removed_shown(f"{PACKAGE}-1", "base.apk").encode()]]
    assert saved.read_bytes() == old.read_bytes()
    assert console.output.count(b"[y/N]") == 1
    assert f"The old {PACKAGE} (version code 1) is back on the phone, but not its data" in console.plain()


@pytest.mark.parametrize("args, replaced", [(["--replace"], True), ([], False)])
def test_without_a_console_only_replace_removes_the_installed_app(sandbox, phones, args, replaced):
    phone = holding("signature")
    sandbox.use_phones(phones()(phone))
    apk = the_apk(sandbox)
    result = sandbox.run(*args, str(apk))
    out = result.stdout.decode()
    assert_replaced(phone, apk, replaced)
    assert "[y/N]" not in out
    assert ("run again with --replace" in out) != replaced
    assert result.returncode == (0 if replaced else 2)


OTHER_USER = (f"The phone still holds {PACKAGE} for another user, and Android keeps one copy of an app for all its "
              "users, so this APK cannot go in for user 10. The other user's app and data were left as they are; "
              f"removing the app for every user (adb uninstall {PACKAGE}) would let this APK in, and deletes their "
              "data too.\n")


@pytest.mark.parametrize("users, replaced", [({"0", "10"}, False), ({"10"}, True)],
                         ids=["the-owner-has-it-too", "that-user-alone-has-it"])
def test_replace_for_one_user_removes_the_app_for_that_user_only(sandbox, phones, users, replaced):
    phone = holding("signature")
    phone.packages[PACKAGE].users = set(users)
    sandbox.use_phones(phones()(phone))
    apk = the_apk(sandbox)
    result = sandbox.run("--user", "10", "--replace", str(apk))
    out = result.stdout.decode()
    assert phone.uninstalls == [(PACKAGE, ["--user", "10"])]
    kept = phone.packages[PACKAGE]
    # Where the owner keeps the app, user 10 gets the old one back.
    assert (kept.signer, kept.users) == ((b"test key", {"10"}) if replaced else (b"other key", {"0", "10"}))
    assert (OTHER_USER in out) != replaced
    assert result.returncode == (0 if replaced else 2)


def test_replace_for_one_user_through_the_doubles(sandbox):
    apk = the_apk(sandbox)
    shown = sandbox.target_path(apk)
    old_app_on_the_double(sandbox)
    sandbox.rule(1, "adb -d install", f"adb: failed to install {shown}: Failure [{REFUSALS[0][0]}]\\n")
    sandbox.rule(0, "adb -d uninstall", "Success\\n")
    result = sandbox.run("--user", "10", "--replace", shown)
    install = [b"adb", b"-d", b"install", b"--user", b"10", shown.encode()]
    saved = sandbox.removed_shown(f"{PACKAGE}-1", "base.apk")
    calls = sandbox.argv()
    assert calls[:2] == [install, [b"adb", b"-d", b"shell", b"pm", b"path", b"--user", b"10", PACKAGE.encode()]]
    assert calls[4:] == [[b"adb", b"-d", b"uninstall", b"--user", b"10", PACKAGE.encode()], install,
                         [b"adb", b"-d", b"install", b"--user", b"10", saved.encode()]]
    assert sandbox.expect(f"Removing {PACKAGE} for user 10, then installing {shown} again.\n") in result.stdout
    assert sandbox.expect(OTHER_USER) in result.stdout
    assert result.returncode == 2


@pytest.mark.parametrize("api, given, passed, installed", [
    ("34", True, True, True),
    ("35", True, True, True),
    ("34", False, False, False),
    # Android 13 blocks nothing and knows no such option: it is left out.
    ("33", True, False, True),
])
def test_the_bypass_option_reaches_only_android_14_and_later(sandbox, phones, api, given, passed, installed):
    phone = Phone("R58M1", props={"ro.build.version.sdk": api})
    sandbox.use_phones(phones()(phone))
    apk = the_apk(sandbox, target_sdk=22)
    result = sandbox.run(*(["--bypass-low-target-sdk-block"] if given else []), str(apk))
    out = result.stdout.decode()
    assert [("--bypass-low-target-sdk-block" in a.options) for a in phone.attempts] == [passed]
    assert bool(phone.installs) == installed
    assert ("Run again with --bypass-low-target-sdk-block" in out) == (not installed)
    assert ("--bypass-low-target-sdk-block is left out" in out) == (given and not passed)
    # The device is asked for its Android once, and only when the option is given.
    assert sum("getprop ro.build.version.sdk" in line for line in phone.shell_log) == (1 if given else 0)


# ---- several devices: one question after the run ----------------------------

def test_several_devices_get_one_question_per_kind_after_the_run(sandbox, phones):
    first = holding("signature", "AAAA1", model="Pixel 7")
    second = holding("signature", "BBBB2", model="Pixel 8")
    third = holding("downgrade", "CCCC3", model="Pixel 9")
    sandbox.use_phones(phones()(first, second, third))
    apk, other = the_apk(sandbox), sandbox.root / "other.apk"
    other.write_bytes(make_apk("com.example.other", 5, version_name="5.1"))
    console = Console(sandbox, "--all-devices", str(apk), str(other))
    console.read_until("install these? [y/N]")
    shown = console.plain()
    # After the run: every device has installed the other app before the question.
    assert all(p.installs and p.installs[0].package == "com.example.other" for p in (first, second, third))
    heading = shown.index("Not installed: signed with another key than the app installed:\n")
    assert f"[Pixel_7]   {apk} ({PACKAGE})\n" in shown[heading:]
    assert f"[Pixel_8]   {apk} ({PACKAGE})\n" in shown[heading:]
    assert "Pixel_9" not in shown[heading:]
    console.type("y\r")
    console.read_until("install these? [y/N]", times=2)
    shown = console.plain()
    older = shown.index("Not installed: older than the app installed:\n", heading)
    assert f"[Pixel_9]   {apk} ({PACKAGE})\n" in shown[older:]
    console.type("n\r")
    assert console.finish() == 2
    for phone in (first, second):
        assert phone.uninstalls == [(PACKAGE, [])] and phone.packages[PACKAGE].signer == b"test key"
    assert third.uninstalls == [] and third.packages[PACKAGE].version_code == 9
    out = console.plain()
    assert console.output.count(b"[y/N]") == 2
    # The summary names the app that failed, by package and version.
    assert f"[Pixel_9] Failed: 1\n[Pixel_9]   {apk} ({PACKAGE} 1.0)\n" in out
    assert "[Pixel_7] Failed" not in out and "[Pixel_8] Failed" not in out
    assert "All 3 devices: Installed APKs: 6, Installed ZIPs: 0, Pushed Files: 0, Failed: 1\n" in out
