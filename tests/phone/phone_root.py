"""The root managers' device tools, reachable through su: magisk (Magisk),
apd (APatch), ksud (KernelSU). Each answers its version and installs a
module archive lying on the phone, in its own words. A successful install
stages the module as the real managers do: the archive's files under
/data/adb/modules_update/<id>/, and /data/adb/modules/<id>/ holding a copy
of module.prop and an `update` mark (Phone.fail_stage: success reported,
nothing staged). `ksud module list` and `apd module list` print the
modules under /data/adb/modules as JSON."""
import io
import json
import posixpath
import re
import zipfile

import phone_shell
from phone_records import Module
from phone_shell import absolute

TOOLS = {"magisk": "magisk", "apd": "apatch", "ksud": "kernelsu"}
VERSIONS = {"magisk": "27000", "apd": "apd 10983", "ksud": "ksud 1.0.1"}
ID_PATTERN = r"[a-zA-Z][a-zA-Z0-9._-]+"
ENTRY_MAX = 64 << 20


def read_module(data):
    """(module.prop's text, [(name, bytes)] of the files) of a module
    archive; (None, []) when data is no archive or has no module.prop."""
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as archive:
            files = [(info.filename, archive.read(info)) for info in archive.infolist()
                     if not info.is_dir() and info.file_size <= ENTRY_MAX]
    except (zipfile.BadZipFile, OSError, ValueError, NotImplementedError, EOFError):
        return None, []
    text = next((content for name, content in files if name == "module.prop"), None)
    return (None if text is None else text.decode("utf-8", "replace")), files


def properties(text):
    """module.prop's keys and values, in order."""
    found = {}
    for line in text.splitlines():
        key, equals, value = line.partition("=")
        if equals and key.strip() and not key.startswith("#"):
            found[key.strip()] = value.strip()
    return found


def stage(phone, manager, module_id, prop_text, files):
    """Writes the module where the manager leaves it for the next boot."""
    staged = posixpath.join("/data/adb/modules_update", module_id)
    for name, content in files:
        parts = name.split("/")
        if name.startswith("/") or ".." in parts or "" in parts:
            continue  # not a name inside the module folder
        host = phone.host_path(posixpath.join(staged, name))
        host.parent.mkdir(parents=True, exist_ok=True)
        host.write_bytes(content)
    marks = phone.host_path(posixpath.join("/data/adb/modules", module_id))
    marks.mkdir(parents=True, exist_ok=True)
    (marks / "module.prop").write_text(prop_text)
    (marks / "update").write_bytes(b"")
    for gone in ("remove", "disable"):
        (marks / gone).unlink(missing_ok=True)
    if manager == "apatch":
        phone.host_path("/data/adb/ap").mkdir(parents=True, exist_ok=True)
        phone.host_path("/data/adb/ap/update").write_bytes(b"")


def title(props):
    return ("*******************************\n"
            f" {props.get('name', '')}\n"
            f" by {props.get('author', '')}\n"
            "*******************************\n")


def magisk_install(phone, path, data, io):
    if data is None:
        io.err(f"'{path}' does not exist\n\n")
        return 1
    text, files = read_module(data)
    if text is None:
        io.out("! This zip is not a Magisk module!\n")
        return 1
    props = properties(text)
    io.out(title(props) + "*******************************\n Powered by Magisk\n*******************************\n"
           "- Extracting module files\n")
    if phone.fail_module:
        io.out("! Installation failed\n")
        return 1
    # Magisk does not check the id: an empty one stages into modules_update itself.
    return finish(phone, "magisk", path, data, props.get("id", ""), text, files, io, "- Done\n")


def rooted_install(phone, tool, path, data, io):
    """ksud's and apd's installer: they check the id; KernelSU tells each step."""
    kernelsu = tool == "ksud"

    def error(message):
        if kernelsu:
            io.out(f"- Error: {message}\n")
        io.err(f"Error: {message}\n")
        return 1

    if data is None:
        return error(f"Failed to open {path}: No such file or directory (os error 2)")
    text, files = read_module(data)
    if text is None:
        return error("invalid Zip archive: module.prop not found")
    props = properties(text)
    module_id = props.get("id", "")
    if not module_id:
        return error("module id not found in module.prop!")
    if not re.fullmatch(ID_PATTERN, module_id):
        return error(f"Invalid module ID in module.prop: '{module_id}'" if kernelsu else f"invalid module id: {module_id}")
    if kernelsu:
        io.out(f"- Module size: {len(data)} B\n- Installing to /data/adb/modules_update/{module_id}\n"
               "- Extracting module files\n")
    io.out("- Running module installer\n" + title(props))
    if phone.fail_module:
        return error("Failed to install module script")
    return finish(phone, TOOLS[tool], path, data, module_id, text, files, io,
                  "- Module installed successfully!\n" if kernelsu else "")


def finish(phone, manager, path, data, module_id, text, files, io, closing):
    if not phone.fail_stage:
        stage(phone, manager, module_id, text, files)
    phone.modules.append(Module(manager=manager, zip=data, path=absolute(path), id=module_id, staged=not phone.fail_stage))
    io.out(closing)
    return 0


def module_list(phone, kernelsu, io):
    """The JSON of `module list`: every module.prop key plus the flags, all strings."""
    folder = phone.host_path("/data/adb/modules")
    modules = []
    for entry in sorted(folder.iterdir()) if folder.is_dir() else []:
        prop = entry / "module.prop"
        if not entry.is_dir() or not prop.is_file():
            continue
        module = properties(prop.read_text("utf-8", "replace"))
        module["id"] = module.get("id") or entry.name
        flags = {"enabled": not (entry / "disable").exists(), "update": (entry / "update").exists(),
                 "remove": (entry / "remove").exists(), "web": (entry / "webroot").is_dir(),
                 "action": (entry / "action.sh").exists()}
        if kernelsu:
            flags["mount"] = (entry / "system").is_dir() and not (entry / "skip_mount").exists()
        module.update({key: str(value).lower() for key, value in flags.items()})
        modules.append(module)
    io.out(json.dumps(modules, indent=2, ensure_ascii=False) + "\n")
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
            return magisk_install(sh.phone, args[1], sh.phone.file(absolute(args[1])), io)
        if tool != "magisk" and len(args) == 3 and args[:2] == ["module", "install"]:
            return rooted_install(sh.phone, tool, args[2], sh.phone.file(absolute(args[2])), io)
        if tool != "magisk" and args == ["module", "list"]:
            return module_list(sh.phone, tool == "ksud", io)
        sh.unknown(" ".join([tool, *args]))
        io.err(f"{tool}: unsupported arguments: {' '.join(args)}\n")
        return 1
    return command


for _tool in TOOLS:
    phone_shell.register(_tool, tool_command(_tool))
