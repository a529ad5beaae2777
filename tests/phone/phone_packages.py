"""The package manager: `pm` and `cmd package` (also reached through
abb_exec:package). Installs are recorded on the phone."""
import hashlib
import base64
import posixpath
import re
import time

import phone_shell
from phone_records import Install
from phone_shell import absolute

# Options of `pm install` that take a value.
VALUED = {"--user", "-i", "--install-location", "--originating-uri", "--referrer", "--abi", "-p",
          "--pkg", "--install-reason", "--force-uuid", "--staged-ready-timeout", "-S"}


def package_name(apks, number):
    """The package an APK declares as package="NAME" in its bytes, else a made-up one."""
    for _, data in apks:
        found = re.search(rb'package="?([A-Za-z][A-Za-z0-9_]*(?:\.[A-Za-z0-9_]+)+)', data)
        if found:
            return found.group(1).decode()
    return f"com.fake.app{number}"


def code_path(package):
    def token(text):
        digest = hashlib.sha256((package + text).encode()).digest()[:16]
        return base64.urlsafe_b64encode(digest).decode()
    return f"/data/app/~~{token('a')}/{package}-{token('b')}"


def split_size(args):
    """(options without -S SIZE, SIZE or None)."""
    options, size = [], None
    i = 0
    while i < len(args):
        if args[i] == "-S" and i + 1 < len(args):
            size = int(args[i + 1])
            i += 2
        else:
            options.append(args[i])
            i += 1
    return options, size


def record(phone, kind, options, apks, io):
    """Ends an install: waits the phone's delay, then fails as asked or records it."""
    time.sleep(phone.delay)
    if phone.fail_install:
        io.out(f"Failure [{phone.fail_install}]\n")
        return 1
    phone.installs.append(Install(kind=kind, options=options, apks=apks,
                                  package=package_name(apks, len(phone.installs) + 1)))
    io.out("Success\n")
    return 0


def install(sh, args, io):
    options, size = split_size(args)
    if size is not None:
        data = io.stdin.read(size)
        if len(data) < size:
            io.out(f"Failure [INSTALL_FAILED_INVALID_APK: got {len(data)} of {size} bytes]\n")
            return 1
        return record(sh.phone, "install", options, [("base.apk", data)], io)
    if not options or options[-1].startswith("-"):
        io.err("Error: APK content must be streamed\n")
        return 1
    path = options.pop()
    data = sh.phone.file(absolute(path))
    if data is None:
        io.err(f"Error: Unable to open file: {path}\n")
        io.err("Consider using a file under /data/local/tmp/\n")
        return 1
    return record(sh.phone, "install", options, [(posixpath.basename(path), data)], io)


def install_create(sh, args, io):
    options, _ = split_size(args)
    phone = sh.phone
    phone.next_session += 1
    phone.sessions[phone.next_session] = (options, [])
    io.out(f"Success: created install session [{phone.next_session}]\n")
    return 0


def session(sh, word, io, verb):
    if word.isdigit() and int(word) in sh.phone.sessions:
        return sh.phone.sessions[int(word)]
    io.err(f"Exception occurred while executing '{verb}':\n"
           f"java.lang.SecurityException: Session {word} does not exist\n")
    return None


def install_write(sh, args, io):
    rest, size = split_size(args)
    if len(rest) < 2:
        io.err("Error: install-write needs a session id and a split name\n")
        return 1
    found = session(sh, rest[0], io, "install-write")
    if found is None:
        return 255
    name, source = rest[1], rest[2] if len(rest) > 2 else "-"
    if source == "-":
        data = io.stdin.read(size or 0)
        if size is None or len(data) < size:
            io.err(f"Error: got {len(data)} of {size} bytes\n")
            return 1
    else:
        data = sh.phone.file(absolute(source))
        if data is None:
            io.err(f"Error: Unable to open file: {source}\n")
            return 1
    found[1].append((name, data))
    io.out(f"Success: streamed {len(data)} bytes\n")
    return 0


def install_commit(sh, args, io):
    found = session(sh, args[0] if args else "", io, "install-commit")
    if found is None:
        return 255
    del sh.phone.sessions[int(args[0])]
    return record(sh.phone, "install-multiple", found[0], found[1], io)


def install_abandon(sh, args, io):
    if session(sh, args[0] if args else "", io, "install-abandon") is None:
        return 255
    del sh.phone.sessions[int(args[0])]
    io.out("Success\n")
    return 0


def installed(phone):
    """The packages installed, the latest install of each."""
    latest = {}
    for entry in phone.installs:
        latest[entry.package] = entry
    return latest


def path(sh, args, io):
    entry = installed(sh.phone).get(args[0]) if args else None
    if entry is None:
        return 1
    folder = code_path(entry.package)
    io.out(f"package:{folder}/base.apk\n")
    for name, _ in entry.apks[1:]:
        split = name if name.startswith("split_") else "split_" + name
        io.out(f"package:{folder}/{split}\n")
    return 0


def list_packages(sh, args, io):
    words = [a for a in args if not a.startswith("-")]
    for name in sorted(installed(sh.phone)):
        if not words or words[0] in name:
            io.out(f"package:{name}\n")
    return 0


VERBS = {"install": install, "install-create": install_create, "install-write": install_write,
         "install-commit": install_commit, "install-abandon": install_abandon, "path": path}


def package_command(sh, args, io, name):
    if args[:2] == ["list", "packages"]:
        return list_packages(sh, args[2:], io)
    verb = VERBS.get(args[0]) if args else None
    if verb is None:
        sh.unknown(" ".join([name, *args]))
        io.err(f"Unknown command: {' '.join(args[:1])}\n")
        return 255
    return verb(sh, args[1:], io)


def cmd_pm(sh, args, io):
    return package_command(sh, args, io, "pm")


def cmd_cmd(sh, args, io):
    if args[:1] != ["package"]:
        sh.unknown(" ".join(["cmd", *args]))
        io.err(f"cmd: Can't find service: {args[0] if args else ''}\n")
        return 20
    return package_command(sh, args[1:], io, "cmd package")


phone_shell.register("pm", cmd_pm)
phone_shell.register("cmd", cmd_cmd)
