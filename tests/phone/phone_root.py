"""The root managers' device tools, reachable through su: magisk (Magisk),
apd (APatch), ksud (KernelSU). Each answers its version and installs a
module archive lying on the phone."""
import io
import posixpath
import zipfile

import phone_shell
from phone_records import Module
from phone_shell import absolute

TOOLS = {"magisk": "magisk", "apd": "apatch", "ksud": "kernelsu"}
VERSIONS = {"magisk": "27000", "apd": "apd 10983", "ksud": "ksud 1.0.1"}


def module_name(data):
    """The module's name from module.prop, or None when data is no module archive."""
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as archive:
            text = archive.read("module.prop").decode("utf-8", "replace")
    except (zipfile.BadZipFile, KeyError, OSError, ValueError):
        return None
    for line in text.splitlines():
        if line.startswith("name="):
            return line[5:].strip()
    return "(no name)"


def install(sh, tool, path, io):
    """Installs the module at path the way the tool's installer reports it;
    records it on the phone when it succeeds."""
    phone = sh.phone
    target = absolute(path)
    data = phone.file(target)
    base = posixpath.basename(target)
    if tool == "magisk":
        io.out("- Copying zip to temp directory\n")
        if data is None:
            io.out(f"! Unable to open zip file: {path}\n")
            return 1
        io.out(f"- Installing {base}\n- Current boot slot: _a\n- Device is system-as-root\n")
    else:
        if data is None:
            io.err(f"Error: Failed to install module {path}: No such file or directory (os error 2)\n")
            return 1
        io.out(f"Installing module {base}\n")
    name = module_name(data)
    if name is None:
        if tool == "magisk":
            io.out("! This zip is not a Magisk module!\n")
        else:
            io.err("Error: invalid module zip: module.prop not found\n")
        return 1
    io.out("*******************************\n"
           f" {name}\n"
           "*******************************\n"
           "- Extracting module files\n")
    if phone.fail_module:
        if tool == "magisk":
            io.out("! Installation failed\n")
        else:
            io.err("Error: Failed to install module: installation script failed\n")
        return 1
    phone.modules.append(Module(manager=TOOLS[tool], zip=data, path=target))
    io.out("- Done\n")
    return 0


def tool_command(tool):
    def command(sh, args, io):
        if not sh.root or TOOLS[tool] not in sh.phone.root:
            return sh.not_found(tool, io, known=True)
        if args in (["-V"], ["--version"]):
            io.out(VERSIONS[tool] + "\n")
            return 0
        if tool == "magisk" and args == ["-v"]:
            io.out("27.0:MAGISK:R\n")
            return 0
        if tool == "magisk" and len(args) == 2 and args[0] == "--install-module":
            return install(sh, tool, args[1], io)
        if tool != "magisk" and len(args) == 3 and args[:2] == ["module", "install"]:
            return install(sh, tool, args[2], io)
        sh.unknown(" ".join([tool, *args]))
        io.err(f"{tool}: unsupported arguments: {' '.join(args)}\n")
        return 1
    return command


for _tool in TOOLS:
    phone_shell.register(_tool, tool_command(_tool))
