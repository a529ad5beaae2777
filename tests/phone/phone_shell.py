"""The simulated phone's /system/bin/sh: splits a command line the way the
phone's shell does and runs a few commands against the phone's storage."""
import posixpath
import re
import shutil

from phone_wire import STDERR, STDOUT, BytesStdin, Endless

SH = "/system/bin/sh"


class ShellSyntax(Exception):
    pass


class Exit(Exception):
    def __init__(self, status):
        self.status = status


# ---- splitting ---------------------------------------------------------

def tokenize(text):
    """Words, operators (; && || | & newline) and redirections
    ("redir", fd, op) with op one of < > >> >&; quotes and backslashes as sh."""
    tokens, word, in_word, quoted = [], "", False, False
    i = 0

    def end_word():
        nonlocal word, in_word, quoted
        if in_word:
            tokens.append(("word", word))
        word, in_word, quoted = "", False, False

    while i < len(text):
        c = text[i]
        if c == "'":
            j = text.find("'", i + 1)
            if j < 0:
                raise ShellSyntax("unterminated quote")
            word += text[i + 1:j]
            in_word = quoted = True
            i = j + 1
        elif c == '"':
            i += 1
            in_word = quoted = True
            while i < len(text) and text[i] != '"':
                if text[i] == "\\" and i + 1 < len(text) and text[i + 1] in '$`"\\\n':
                    word += text[i + 1] if text[i + 1] != "\n" else ""
                    i += 2
                else:
                    word += text[i]
                    i += 1
            if i >= len(text):
                raise ShellSyntax("unterminated double quote")
            i += 1
        elif c == "\\":
            if i + 1 < len(text) and text[i + 1] != "\n":
                word += text[i + 1]
                in_word = quoted = True
            i += 2
        elif c in " \t":
            end_word()
            i += 1
        elif c == "#" and not in_word:
            while i < len(text) and text[i] != "\n":
                i += 1
        elif c in "<>":
            fd = None
            if in_word and not quoted and word.isdigit():
                fd, word, in_word = int(word), "", False
            else:
                end_word()
            op = c
            i += 1
            if c == ">" and i < len(text) and text[i] in ">&|":
                op += text[i] if text[i] != "|" else ""
                i += 1
            elif c == "<" and i < len(text) and text[i] == "&":
                op += "&"
                i += 1
            tokens.append(("redir", fd if fd is not None else (0 if c == "<" else 1), op))
        elif c in ";&|\n":
            end_word()
            op = text[i:i + 2] if text[i:i + 2] in ("&&", "||") else c
            tokens.append(("op", op))
            i += len(op)
        else:
            word += c
            in_word = True
            i += 1
    end_word()
    return tokens


def parse(text):
    """[(connector, [command, ...])]: pipelines joined by ; && || with the
    connector that comes before each; a command is (words, redirections)."""
    tokens = tokenize(text)
    result, pipeline, words, redirs = [], [], [], []
    connector = ";"
    i = 0

    def end_command():
        nonlocal words, redirs
        if words or redirs:
            pipeline.append((words, redirs))
        elif pipeline:
            raise ShellSyntax("unexpected '|'")
        words, redirs = [], []

    while i < len(tokens):
        kind = tokens[i][0]
        if kind == "word":
            words.append(tokens[i][1])
        elif kind == "redir":
            if i + 1 >= len(tokens) or tokens[i + 1][0] != "word":
                raise ShellSyntax("missing redirection target")
            redirs.append((tokens[i][1], tokens[i][2], tokens[i + 1][1]))
            i += 1
        else:
            op = tokens[i][1]
            if op == "|":
                if not (words or redirs):
                    raise ShellSyntax("unexpected '|'")
                end_command()
            else:
                end_command()
                if pipeline:
                    result.append((connector, pipeline))
                elif op in ("&&", "||"):
                    raise ShellSyntax(f"unexpected '{op}'")
                pipeline = []
                connector = op if op in ("&&", "||") else ";"
        i += 1
    end_command()
    if pipeline:
        result.append((connector, pipeline))
    return result


# ---- paths ---------------------------------------------------------------

def absolute(path):
    """A device path made absolute from the shell's folder, which is /."""
    return posixpath.normpath(posixpath.join("/", path)) if path else "/"


def under(path, folder):
    folder = folder.rstrip("/") or "/"
    return path == folder or path.startswith(folder.rstrip("/") + "/")


def read_refusal(phone, path, root):
    """Why the shell user may not read, list or stat path, or None: the
    phone's private folders and all in them are root's alone."""
    if root or not any(under(absolute(path), folder) for folder in phone.private):
        return None
    return "Permission denied"


def write_refusal(phone, path, root):
    """Why the shell user (or root) may not change path, or None."""
    path = absolute(path)
    if any(under(path, ro) for ro in phone.read_only):
        return "Read-only file system"
    if root or any(under(path, w) for w in phone.writable):
        return None
    return "Permission denied"


# ---- running ---------------------------------------------------------------

class Output:
    """What a command printed, as (stream, bytes) in order."""

    def __init__(self):
        self.chunks = []

    def write(self, stream, data):
        if not data:
            return
        if isinstance(data, Endless) or (self.chunks and isinstance(self.chunks[-1][1], Endless)):
            self.chunks.append((stream, data))
        elif self.chunks and self.chunks[-1][0] == stream:
            self.chunks[-1] = (stream, self.chunks[-1][1] + data)
        else:
            self.chunks.append((stream, data))

    def bytes(self, stream=None):
        return b"".join(d for s, d in self.chunks if stream is None or s == stream)


class IO:
    """One command's streams: stdin and a sink for each of fd 1 and 2."""

    def __init__(self, stdin, sinks):
        self.stdin = stdin
        self.sinks = sinks

    def out(self, data):
        self.sinks[1](data.encode() if isinstance(data, str) else data)

    def err(self, data):
        self.sinks[2](data.encode() if isinstance(data, str) else data)


class Shell:
    """One sh process on the phone; root when started through su."""

    def __init__(self, phone, root=False, unknown=None):
        self.phone = phone
        self.root = root
        self.unknown = unknown or (lambda what: None)
        self.exited = False  # `exit` ran

    def sub(self, root):
        return Shell(self.phone, root, self.unknown)

    def run(self, text, stdin, out):
        """Runs a command line; its output goes to out; returns the status."""
        # Expansion is not simulated: a test relying on it would be misled.
        if re.search(r"\$[\w?#@*!${(-]", re.sub(r"'[^']*'", "", text)):
            self.unknown(f"sh: no $ expansion: {text}")
        try:
            program = parse(text)
        except ShellSyntax as e:
            out.write(STDERR, f"{SH}: syntax error: {e}\n".encode())
            return 1
        status = 0
        try:
            for connector, pipeline in program:
                if (connector == "&&" and status != 0) or (connector == "||" and status == 0):
                    continue
                status = self.run_pipeline(pipeline, stdin, out)
        except Exit as e:
            status = e.status
            self.exited = True
        return status & 0xFF

    def run_pipeline(self, pipeline, stdin, out):
        status = 0
        for index, (words, redirs) in enumerate(pipeline):
            last = index == len(pipeline) - 1
            if last:
                status = self.run_command(words, redirs, stdin, out)
            else:
                piped = Output()
                status = self.run_command(words, redirs, stdin, piped)
                for stream, data in piped.chunks:
                    if stream == STDERR:
                        out.write(STDERR, data)
                stdin = BytesStdin(piped.bytes(STDOUT))
        return status

    def run_command(self, words, redirs, stdin, out):
        sinks = {1: lambda d: out.write(STDOUT, d), 2: lambda d: out.write(STDERR, d)}
        files = []
        for fd, op, target in redirs:
            if op in (">&", "<&"):
                if target.isdigit() and int(target) in sinks:
                    sinks[fd] = sinks[int(target)]
                continue
            path = absolute(target)
            if op == "<":
                if path == "/dev/null":
                    stdin = BytesStdin(b"")
                    continue
                data = self.phone.file(path)
                refusal = read_refusal(self.phone, path, self.root) or (data is None and "No such file or directory")
                if refusal:
                    out.write(STDERR, f"{SH}: can't open {target}: {refusal}\n".encode())
                    return 1
                stdin = BytesStdin(data)
            elif path == "/dev/null":
                sinks[fd] = lambda d: None
            else:
                refusal = write_refusal(self.phone, path, self.root)
                if refusal is None and self.phone.host_path(path).is_dir():
                    refusal = "Is a directory"
                if refusal:
                    out.write(STDERR, f"{SH}: can't create {target}: {refusal}\n".encode())
                    return 1
                buffer = bytearray()
                files.append((path, op == ">>", buffer))
                sinks[fd] = buffer.extend
        try:
            status = self.call(words, IO(stdin, sinks)) if words else 0
        finally:
            for path, append, buffer in files:
                host = self.phone.host_path(path)
                host.parent.mkdir(parents=True, exist_ok=True)
                with open(host, "ab" if append else "wb") as f:
                    f.write(bytes(buffer))
        return status

    def call(self, words, io):
        name = words[0]
        base = posixpath.basename(name) if "/" in name else name
        if base in self.phone.lacks:
            return self.not_found(name, io, known=True)
        if base in self.phone.floods:
            io.out(Endless(self.phone.floods[base]))
            return 0
        command = COMMANDS.get(base)
        if command is None:
            return self.not_found(name, io)
        return command(self, words[1:], io)

    def lacks(self, *words):
        """Whether the phone's Android has no such subcommand ("am get-config")."""
        return " ".join(words) in self.phone.lacks

    def not_found(self, name, io, known=False):
        """The shell's answer for a missing command; one the simulated phone
        does not know at all is also noted, so that a test can see it."""
        if not known:
            self.unknown(f"sh: {name}")
        io.err(f"{SH}: {name}: inaccessible or not found\n")
        return 127


# ---- commands ----------------------------------------------------------

def split_flags(args, letters):
    """Leading single-letter flags (e.g. -rf) out of letters; the rest."""
    flags = set()
    rest = list(args)
    while rest and rest[0].startswith("-") and len(rest[0]) > 1 and set(rest[0][1:]) <= set(letters):
        flags |= set(rest.pop(0)[1:])
    if rest and rest[0] == "--":
        rest.pop(0)
    return flags, rest


def cmd_echo(sh, args, io):
    newline = True
    if args and args[0] == "-n":
        newline, args = False, args[1:]
    io.out(" ".join(args) + ("\n" if newline else ""))
    return 0


def cmd_id(sh, args, io):
    if sh.root:
        io.out("uid=0(root) gid=0(root) groups=0(root) context=u:r:magisk:s0\n")
    else:
        io.out("uid=2000(shell) gid=2000(shell) groups=2000(shell),1004(input),1007(log),1011(adb),"
               "1015(sdcard_rw),1028(sdcard_r),1078(ext_data_rw),1079(ext_obb_rw),3001(net_bt_admin),"
               "3002(net_bt),3003(inet),3006(net_bw_stats),3009(readproc),3011(uhid) context=u:r:shell:s0\n")
    return 0


def cmd_getprop(sh, args, io):
    props = sh.phone.props
    if not args:
        io.out("".join(f"[{k}]: [{props[k]}]\n" for k in sorted(props)))
    else:
        io.out(props.get(args[0], args[1] if len(args) > 1 else "") + "\n")
    return 0


def cmd_setprop(sh, args, io):
    if len(args) != 2:
        io.err("usage: setprop NAME VALUE\n")
        return 1
    sh.phone.props[args[0]] = args[1]
    return 0


def cmd_wm(sh, args, io):
    phone = sh.phone
    if args[:1] == ["density"]:
        if len(args) == 1:
            io.out(f"Physical density: {phone.props.get('ro.sf.lcd_density', '440')}\n")
            if phone.density_override:
                io.out(f"Override density: {phone.density_override}\n")
        elif args[1] == "reset":
            phone.density_override = None
        elif args[1].isdigit():
            phone.density_override = args[1]
        else:
            io.err(f"Error: bad number for density: {args[1]}\n")
            return 255
        return 0
    if args == ["size"]:
        io.out(f"Physical size: {phone.screen[0]}x{phone.screen[1]}\n")
        return 0
    sh.unknown("wm " + " ".join(args))
    io.err(f"Error: unknown command '{' '.join(args)}'\n")
    return 255


def cmd_rm(sh, args, io):
    flags, paths = split_flags(args, "frRiv")
    if not paths:
        io.err("rm: Needs 1 argument (see \"rm --help\")\n")
        return 1
    status = 0
    for path in paths:
        host = sh.phone.host_path(absolute(path))
        if not host.exists() and not host.is_symlink():
            if "f" not in flags:
                io.err(f"rm: {path}: No such file or directory\n")
                status = 1
            continue
        if host.is_dir() and not host.is_symlink() and not flags & {"r", "R"}:
            io.err(f"rm: {path}: Is a directory\n")
            status = 1
            continue
        refusal = write_refusal(sh.phone, posixpath.dirname(absolute(path)), sh.root)
        if refusal:
            io.err(f"rm: {path}: {refusal}\n")
            status = 1
            continue
        if host.is_dir() and not host.is_symlink():
            shutil.rmtree(host)
        else:
            host.unlink()
    return status


def cmd_mkdir(sh, args, io):
    flags, paths = split_flags(args, "pv")
    if not paths:
        io.err("mkdir: Needs 1 argument (see \"mkdir --help\")\n")
        return 1
    status = 0
    for path in paths:
        target = absolute(path)
        host = sh.phone.host_path(target)
        if host.exists():
            if "p" not in flags or not host.is_dir():
                io.err(f"mkdir: '{path}': File exists\n")
                status = 1
            continue
        if "p" not in flags and not host.parent.is_dir():
            io.err(f"mkdir: '{path}': No such file or directory\n")
            status = 1
            continue
        refusal = write_refusal(sh.phone, target, sh.root)
        if refusal:
            io.err(f"mkdir: '{path}': {refusal}\n")
            status = 1
            continue
        try:
            host.mkdir(parents=True)
        except (NotADirectoryError, FileExistsError):
            io.err(f"mkdir: '{path}': Not a directory\n")
            status = 1
    return status


def cmd_cat(sh, args, io):
    status = 0
    for path in args or ["-"]:
        if path == "-":
            io.out(io.stdin.read_all())
            continue
        host = sh.phone.host_path(absolute(path))
        refusal = read_refusal(sh.phone, path, sh.root)
        if refusal:
            io.err(f"cat: {path}: {refusal}\n")
            status = 1
        elif host.is_dir():
            io.err(f"cat: {path}: Is a directory\n")
            status = 1
        elif not host.exists():
            io.err(f"cat: {path}: No such file or directory\n")
            status = 1
        else:
            io.out(host.read_bytes())
    return status


def cmd_true(sh, args, io):
    return 0


def cmd_false(sh, args, io):
    return 1


def cmd_exit(sh, args, io):
    raise Exit(int(args[0]) if args and args[0].isdigit() else 0)


def cmd_reboot(sh, args, io):
    sh.phone.reboots.append(args[0] if args else "")
    return 0


def cmd_sh(sh, args, io):
    if args[:1] == ["-c"] and len(args) > 1:
        return sh.run(args[1], io.stdin, OutputTo(io))
    return sh.run(io.stdin.read_all().decode("utf-8", "replace"), BytesStdin(b""), OutputTo(io))


def cmd_su(sh, args, io):
    phone = sh.phone
    if phone.root and phone.su_refused and "magisk" in phone.root:
        io.err("Permission denied\n")
        return 13
    if not phone.root or phone.su_refused:
        return sh.not_found("su", io, known=True)
    rest = list(args)
    while rest:
        word = rest.pop(0)
        if word in ("-c", "--command"):
            # Magisk's su runs all the words after -c, joined, as one command.
            return sh.sub(True).run(" ".join(rest), io.stdin, OutputTo(io))
        if word not in ("-", "-l", "--login", "-mm", "-M", "--mount-master", "-p", "0", "root"):
            io.err(f"su: invalid option: {word}\n")
            return 2
    return sh.sub(True).run(io.stdin.read_all().decode("utf-8", "replace"), BytesStdin(b""), OutputTo(io))


class OutputTo:
    """An Output that writes through a command's sinks (for nested shells)."""

    def __init__(self, io):
        self.io = io

    def write(self, stream, data):
        (self.io.out if stream == STDOUT else self.io.err)(data)


COMMANDS = {
    "echo": cmd_echo, "id": cmd_id, "getprop": cmd_getprop, "setprop": cmd_setprop, "wm": cmd_wm,
    "rm": cmd_rm, "mkdir": cmd_mkdir, "cat": cmd_cat, "true": cmd_true,
    "false": cmd_false, "exit": cmd_exit, "reboot": cmd_reboot, "sh": cmd_sh, "su": cmd_su,
}


def register(name, function):
    COMMANDS[name] = function
