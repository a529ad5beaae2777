"""The package manager: `pm` and `cmd package` (also reached through
abb_exec:package), and `dumpsys package`. The phone keeps its packages
(Phone.packages: name, versionCode, signer, read by phone_apk) and judges
each install as the framework does:

- an option this Android does not know (e.g. --bypass-low-target-sdk-block
  below API 34) fails before anything is read: an empty line, `Exception
  occurred while executing 'install':`, a Java IllegalArgumentException
  `Unknown option X` with its stack, on stderr, status 255;
- from a compiled manifest: minSdkVersion above the phone's SDK gives
  OLDER_SDK; on API 34+ a targetSdkVersion below 23 (API 34) or 24 (later)
  gives DEPRECATED_SDK_VERSION unless --bypass-low-target-sdk-block;
- over an installed package: another signer gives UPDATE_INCOMPATIBLE, a
  lower versionCode gives VERSION_DOWNGRADE unless -d on a debuggable
  phone; -R gives ALREADY_EXISTS, else the package is replaced (-r or not);
- Phone.fail_install and Phone.install_failures force a failure;
- `--user ID` installs and removes for that Android user only (Package.users):
  a package that other users still have stays, and still binds installs.
A failure prints `Failure [TEXT]` on stdout, status 1.

Each installed package's APKs lie in its code folder under /data/app, where
`pm path` names them, for stat, ls and pulls to find (place_code_files); a
package put in Phone.packages without APKs gets one built from its fields."""
import base64
import hashlib
import posixpath
import shutil
import time

import phone_device_info
import phone_shell
from phone_apk import make_apk, read_apk
from phone_records import Install, Package
from phone_shell import absolute

# Options of `pm install`: whether a value follows, and the first API level that knows it (1: any).
OPTIONS = {
    "-l": (False, 1), "-r": (False, 1), "-t": (False, 1), "-i": (True, 1), "-s": (False, 1), "-f": (False, 1),
    "-d": (False, 1), "-p": (True, 1), "-S": (True, 1), "--user": (True, 1), "--abi": (True, 1),
    "--dont-kill": (False, 1), "--originating-uri": (True, 1), "--referrer": (True, 1), "--pkg": (True, 1),
    "--install-location": (True, 1), "--force-uuid": (True, 1), "--force-sdk": (False, 1), "--ephemeral": (False, 1),
    "-g": (False, 23), "--install-reason": (True, 26), "--instant": (False, 26), "--full": (False, 26),
    "--preload": (False, 26), "-R": (False, 29), "--restrict-permissions": (False, 29), "--apex": (False, 29),
    "--staged": (False, 29), "--enable-rollback": (False, 29), "--multi-package": (False, 29),
    "--force-non-staged": (False, 30), "--staged-ready-timeout": (True, 30), "--force-queryable": (False, 30),
    "--skip-verification": (False, 30), "--update-ownership": (False, 34), "--bypass-low-target-sdk-block": (False, 34),
}


def code_path(package):
    def token(text):
        digest = hashlib.sha256((package + text).encode()).digest()[:16]
        return base64.urlsafe_b64encode(digest).decode()
    return f"/data/app/~~{token('a')}/{package}-{token('b')}"


def unknown_option(io, verb, option):
    caller = {"install": "doRunInstall(PackageManagerShellCommand.java:1459)",
              "install-create": "runInstallCreate(PackageManagerShellCommand.java:1603)"}.get(
                  verb, "runInstallWrite(PackageManagerShellCommand.java:1650)")
    io.err(f"\nException occurred while executing '{verb}':\n"
           f"java.lang.IllegalArgumentException: Unknown option {option}\n"
           "\tat com.android.server.pm.PackageManagerShellCommand.makeInstallParams(PackageManagerShellCommand.java:3172)\n"
           f"\tat com.android.server.pm.PackageManagerShellCommand.{caller}\n"
           "\tat com.android.server.pm.PackageManagerShellCommand.onCommand(PackageManagerShellCommand.java:204)\n"
           "\tat com.android.modules.utils.BasicShellCommandHandler.exec(BasicShellCommandHandler.java:97)\n"
           "\tat android.os.ShellCommand.exec(ShellCommand.java:38)\n"
           "\tat android.os.Binder.shellCommand(Binder.java:1092)\n"
           "\tat android.os.Binder.onTransact(Binder.java:912)\n")
    return 255


def install_options(sh, args, io, verb):
    """(options without -S SIZE, SIZE or None, the words left), or None
    after printing the framework's exception for an unknown option."""
    sdk = phone_device_info.sdk(sh.phone)
    options, size, rest = [], None, list(args)
    while rest and rest[0].startswith("-") and rest[0] != "-":
        word = rest.pop(0)
        valued, since = OPTIONS.get(word, (False, None))
        if since is None or since > sdk:
            unknown_option(io, verb, word)
            return None
        value = rest.pop(0) if valued and rest else None
        if word == "-S":
            size = int(value) if value and value.isdigit() else 0
        else:
            options += [word] if value is None else [word, value]
    return options, size, rest


def failure(phone, options, apks):
    """(package name, info of the base APK, failure text or None) for an install of apks."""
    infos = [read_apk(data) for _, data in apks]
    base = next((i for i in infos if i.package and not i.split), None) or next((i for i in infos if i.package), None)
    name = base.package if base else f"com.fake.app{len(phone.installs) + 1}"
    base = base or infos[0]
    if phone.fail_install:
        return name, base, phone.fail_install
    for marker, text in phone.install_failures.items():
        if marker == name or (isinstance(marker, bytes) and any(marker in data for _, data in apks)):
            return name, base, text
    sdk = phone_device_info.sdk(phone)
    if base.binary and base.min_sdk.isdigit() and int(base.min_sdk) > sdk:
        return name, base, (f"INSTALL_FAILED_OLDER_SDK: Requires newer sdk version #{base.min_sdk} "
                            f"(current version is #{sdk})")
    lowest = 23 if sdk == 34 else 24
    if (base.binary and sdk >= 34 and base.target_sdk.isdigit() and int(base.target_sdk) < lowest
            and "--bypass-low-target-sdk-block" not in options):
        return name, base, (f"INSTALL_FAILED_DEPRECATED_SDK_VERSION: App package must target at least SDK version "
                            f"{lowest}, but found {base.target_sdk}")
    old = phone.packages.get(name)
    if old and old.installed and "-R" in options:
        return name, base, f"INSTALL_FAILED_ALREADY_EXISTS: Attempt to re-install {name} without first uninstalling."
    if old and old.installed and base.version_code < old.version_code and not ("-d" in options and phone.debuggable):
        return name, base, (f"INSTALL_FAILED_VERSION_DOWNGRADE: Downgrade detected: Update version code "
                            f"{base.version_code} is older than current {old.version_code}")
    if old and old.signer != base.signer:
        return name, base, (f"INSTALL_FAILED_UPDATE_INCOMPATIBLE: Existing package {name} signatures do not match "
                            "newer version; ignoring!")
    return name, base, None


def conclude(phone, kind, options, apks, io):
    """Ends an install: waits the phone's delay, then judges it and records it."""
    time.sleep(phone.delay)
    name, base, text = failure(phone, options, apks)
    attempt = Install(kind=kind, options=options, apks=apks, package=name, version_code=base.version_code,
                      signer=base.signer, outcome=text or "Success")
    phone.attempts.append(attempt)
    if text:
        io.out(f"Failure [{text}]\n")
        return 1
    phone.installs.append(attempt)
    phone.packages[name] = Package(name=name, version_code=base.version_code, version_name=base.version_name,
                                   min_sdk=base.min_sdk, target_sdk=base.target_sdk, signer=base.signer, apks=apks,
                                   users=users_after(phone.packages.get(name), options))
    io.out("Success\n")
    return 0


def users_after(old, options):
    """The users that have a package once an install with these options is done."""
    user = options[options.index("--user") + 1] if "--user" in options[:-1] else None
    if user is None or (old is not None and old.installed and old.users is None):
        return None
    return (old.users if old is not None and old.installed and old.users else set()) | {user}


def install(sh, args, io):
    parsed = install_options(sh, args, io, "install")
    if parsed is None:
        return 255
    options, size, rest = parsed
    if size is not None:
        data = io.stdin.read(size)
        if len(data) < size:
            io.out(f"Failure [INSTALL_FAILED_INVALID_APK: got {len(data)} of {size} bytes]\n")
            return 1
        return conclude(sh.phone, "install", options, [("base.apk", data)], io)
    if not rest:
        io.err("Error: APK content must be streamed\n")
        return 1
    path = rest[-1]
    data = sh.phone.file(absolute(path))
    if data is None:
        io.err(f"Error: Unable to open file: {path}\n")
        io.err("Consider using a file under /data/local/tmp/\n")
        return 1
    return conclude(sh.phone, "install", options, [(posixpath.basename(path), data)], io)


def install_create(sh, args, io):
    parsed = install_options(sh, args, io, "install-create")
    if parsed is None:
        return 255
    phone = sh.phone
    phone.next_session += 1
    phone.sessions[phone.next_session] = (parsed[0], [])
    io.out(f"Success: created install session [{phone.next_session}]\n")
    return 0


def session(sh, word, io, verb):
    if word.isdigit() and int(word) in sh.phone.sessions:
        return sh.phone.sessions[int(word)]
    io.err(f"Exception occurred while executing '{verb}':\n"
           f"java.lang.SecurityException: Session {word} does not exist\n")
    return None


def install_write(sh, args, io):
    parsed = install_options(sh, args, io, "install-write")
    if parsed is None:
        return 255
    _, size, rest = parsed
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
    return conclude(sh.phone, "install-multiple", found[0], found[1], io)


def install_abandon(sh, args, io):
    if session(sh, args[0] if args else "", io, "install-abandon") is None:
        return 255
    del sh.phone.sessions[int(args[0])]
    io.out("Success\n")
    return 0


def installed(phone, name):
    package = phone.packages.get(name)
    return package if package and package.installed else None


def split_names(package):
    """The file names of an installed package's APKs in its code folder."""
    names = ["base.apk"]
    for name, data in package.apks[1:]:
        split = read_apk(data).split
        if split:
            names.append(f"split_{split}.apk")
        else:
            names.append(name if name.startswith("split_") else "split_" + name)
    return names


def place_code_files(phone):
    """Writes each installed package's APKs into its code folder and takes
    away the folders of packages no longer installed."""
    apps = phone.host_path("/data/app")
    kept = set()
    for package in phone.packages.values():
        if not package.installed:
            continue
        if not package.apks:
            package.apks = [("base.apk", make_apk(package.name, package.version_code, package.signer,
                                                  package.version_name or "1.0", int(package.min_sdk),
                                                  int(package.target_sdk)))]
        folder = phone.host_path(code_path(package.name))
        kept.add(folder.parent)
        folder.mkdir(parents=True, exist_ok=True)
        for name, (_, data) in zip(split_names(package), package.apks):
            if not (folder / name).is_file() or (folder / name).read_bytes() != data:
                (folder / name).write_bytes(data)
    for folder in apps.iterdir() if apps.is_dir() else ():
        if folder not in kept:
            shutil.rmtree(folder)


def path(sh, args, io):
    package = installed(sh.phone, args[-1]) if args else None
    if package is None:
        return 1
    folder = code_path(package.name)
    io.out("".join(f"package:{folder}/{name}\n" for name in split_names(package)))
    return 0


def list_packages(sh, args, io):
    rest, flags = list(args), set()
    while rest and rest[0].startswith("-"):
        word = rest.pop(0)
        if word in ("--user", "--uid") and rest:
            rest.pop(0)
        flags.add(word)
    for name in sorted(sh.phone.packages):
        package = sh.phone.packages[name]
        if (package.installed or "-u" in flags) and (not rest or rest[0] in name):
            where = f"{code_path(name)}/base.apk=" if "-f" in flags else ""
            version = f" versionCode:{package.version_code}" if "--show-versioncode" in flags else ""
            io.out(f"package:{where}{name}{version}\n")
    return 0


def list_features(sh, args, io):
    if sh.lacks("pm", "list", "features"):
        io.err("Error: unknown list type 'features'\n")
        return 1
    io.out("".join(line + "\n" for line in phone_device_info.feature_lines(sh.phone)))
    return 0


def uninstall(sh, args, io):
    rest, keep, user, version = list(args), False, None, None
    while rest and rest[0].startswith("-"):
        word = rest.pop(0)
        if word == "-k":
            keep = True
        elif word == "--user" and rest:
            user = rest.pop(0)
        elif word == "--versionCode" and rest:
            version = rest.pop(0)
        else:
            sh.unknown(f"pm uninstall {word}")
    if not rest:
        io.err("Error: package name not specified\n")
        return 1
    if sh.phone.on_uninstall:
        sh.phone.on_uninstall(rest[0])
    package = installed(sh.phone, rest[0])
    if package is not None and user is not None and package.users is not None and user not in package.users:
        package = None
    if package is None or (version is not None and version != str(package.version_code)):
        io.out(f"Failure [not installed for {user}]\n" if user is not None and package is None
               else "Failure [DELETE_FAILED_INTERNAL_ERROR]\n")
        return 1
    if user is not None and package.users is not None and package.users != {user}:
        package.users.discard(user)  # the others keep it, and their data
    elif keep:
        package.installed = False
    else:
        del sh.phone.packages[package.name]
    sh.phone.uninstalls.append((package.name, list(args[:-1])))
    io.out("Success\n")
    return 0


def dumpsys_package(sh, args, io):
    name = args[0] if args else ""
    package = sh.phone.packages.get(name)
    if package is None:
        io.out(f"Dexopt state:\n  Unable to find package: {name}\n\n"
               f"Compiler stats:\n  Unable to find package: {name}\n")
        return 0
    folder = code_path(name)
    signature = hashlib.sha256(package.signer or b"").hexdigest()[:8]
    splits = ", ".join(["base"] + [n[len("split_"):-len(".apk")] for n in split_names(package)[1:]])
    io.out("Key Set Manager:\n"
           f"  [{name}]\n      Signing KeySets: 52\n\n"
           "Packages:\n"
           f"  Package [{name}] (7c1d2e3):\n"
           "    userId=10234\n"
           f"    pkg=Package{{9a8b7c6 {name}}}\n"
           f"    codePath={folder}\n"
           f"    resourcePath={folder}\n"
           f"    legacyNativeLibraryDir={folder}/lib\n"
           "    primaryCpuAbi=arm64-v8a\n"
           "    secondaryCpuAbi=null\n"
           f"    versionCode={package.version_code} minSdk={package.min_sdk} targetSdk={package.target_sdk}\n"
           f"    versionName={package.version_name}\n"
           f"    splits=[{splits}]\n"
           "    apkSigningVersion=2\n"
           "    flags=[ HAS_CODE ALLOW_CLEAR_USER_DATA ALLOW_BACKUP ]\n"
           f"    dataDir=/data/user/0/{name}\n"
           f"    signatures=PackageSignatures{{5b6a7c8 version:2, signatures:[{signature}], past signatures:[]}}\n"
           "    installerPackageName=null\n"
           f"    User 0: ceDataInode=123456 installed={str(package.installed).lower()} hidden=false suspended=false "
           "distractionFlags=0 stopped=false notLaunched=false enabled=0 instant=false virtual=false\n")
    return 0


VERBS = {"install": install, "install-create": install_create, "install-write": install_write,
         "install-commit": install_commit, "install-abandon": install_abandon, "path": path,
         "uninstall": uninstall}


def package_command(sh, args, io, name):
    if args[:2] == ["list", "packages"]:
        return list_packages(sh, args[2:], io)
    if args[:2] == ["list", "features"]:
        return list_features(sh, args[2:], io)
    verb = VERBS.get(args[0]) if args else None
    if verb is None:
        sh.unknown(" ".join([name, *args]))
        io.err(f"Unknown command: {' '.join(args[:1])}\n")
        return 255
    return verb(sh, args[1:], io)


def cmd_pm(sh, args, io):
    return package_command(sh, args, io, "pm")


def cmd_cmd(sh, args, io):
    # adb 34 asks `cmd settings get enable_adb_incremental_install_default` before an install.
    if args[:1] == ["settings"]:
        return phone_device_info.cmd_settings(sh, args[1:], io)
    if args[:1] != ["package"]:
        sh.unknown(" ".join(["cmd", *args]))
        io.err(f"cmd: Can't find service: {args[0] if args else ''}\n")
        return 20
    return package_command(sh, args[1:], io, "cmd package")


phone_shell.register("pm", cmd_pm)
phone_shell.register("cmd", cmd_cmd)
phone_device_info.register_dumpsys("package", dumpsys_package)
