"""Debian 13's adb (34.0.5), which pairs and discovers services, unlike
Debian 12's (29.0.6). It needs a newer C and C++ runtime than Debian 12's,
so it runs from a minbase Debian 13 root, made once by tests/run.sh, with
that root's own loader; started so, it cannot start an adb server of its
own, so the simulated server must be up first."""
import os
import pathlib
import shlex

ROOT = pathlib.Path(os.environ.get("VANTREL_MODERN_ADB_ROOT", "/var/cache/vantrel/trixie-adb"))
MISSING = f"no Debian 13 root with adb at {ROOT}: tests/run.sh makes it (as root)"


def command():
    """The argument list that starts it; None when the root is not there."""
    adb = ROOT / "usr/lib/android-sdk/platform-tools/adb"
    if not adb.exists():
        return None
    libraries = ":".join(str(ROOT / folder) for folder in (
        "usr/lib/x86_64-linux-gnu", "lib/x86_64-linux-gnu", "usr/lib/x86_64-linux-gnu/android"))
    return [str(ROOT / "lib64/ld-linux-x86-64.so.2"), "--library-path", libraries, str(adb)]


def write_script(path):
    """A script at path that runs it with the script's arguments."""
    path.write_text("#!/bin/sh\nexec " + shlex.join(command()) + ' "$@"\n')
    path.chmod(0o755)
