"""The phone's toybox commands that look at files: ls (with -l), stat,
sha256sum and test/[. They answer from the phone's storage, as the shell
user unless run through su; the phone's private folders (Phone.private)
answer Permission denied to the shell user."""
import hashlib
import os
import posixpath
import stat
import time

import phone_shell
from phone_shell import absolute, read_refusal, split_flags, under, write_refusal


def lookup(sh, path):
    """(os.stat_result of path, not following a last symlink, or None, error text or None)."""
    refusal = read_refusal(sh.phone, path, sh.root)
    if refusal:
        return None, refusal
    try:
        return os.lstat(sh.phone.host_path(absolute(path))), None
    except OSError as e:
        return None, os.strerror(e.errno)


def owner(path):
    """(user, group) shown for a device path."""
    path = absolute(path)
    if under(path, "/sdcard") or under(path, "/storage"):
        return "root", "sdcard_rw"
    if under(path, "/data/local/tmp"):
        return "shell", "shell"
    return "root", "root"


def mode_text(path, st):
    """The mode column of ls -l; shared storage shows its fixed rights."""
    mode = st.st_mode
    if (under(absolute(path), "/sdcard") or under(absolute(path), "/storage")) and not stat.S_ISLNK(mode):
        mode = (mode & ~0o777) | (0o771 if stat.S_ISDIR(mode) else 0o660)
    return stat.filemode(mode)


# ---- ls --------------------------------------------------------------------

def long_lines(sh, entries):
    """toybox's ls -l lines for [(shown name, device path, stat)], columns padded to the widest."""
    rows = []
    for name, path, st in entries:
        user, group = owner(path)
        when = time.strftime("%Y-%m-%d %H:%M", time.gmtime(st.st_mtime))
        shown = name
        if stat.S_ISLNK(st.st_mode):
            shown += " -> " + os.readlink(sh.phone.host_path(path))
        rows.append((mode_text(path, st), str(st.st_nlink), user, group, str(st.st_size), when, shown))
    widths = [max(len(row[i]) for row in rows) for i in range(5)] if rows else []
    return "".join(f"{m} {n:>{widths[1]}} {u:<{widths[2]}} {g:<{widths[3]}} {s:>{widths[4]}} {w} {shown}\n"
                   for m, n, u, g, s, w, shown in rows)


def cmd_ls(sh, args, io):
    flags, paths = split_flags(args, "1aAldL")
    status = 0
    files, folders = [], []
    for path in sorted(paths or ["."]):
        st, error = lookup(sh, path)
        if st is None:
            io.err(f"ls: {path}: {error}\n")
            status = 1
            continue
        host = sh.phone.host_path(absolute(path))
        if host.is_dir() and "d" not in flags:
            folders.append(path)
        else:
            files.append((path, absolute(path), st))
    if files:
        io.out(long_lines(sh, files) if "l" in flags else "".join(name + "\n" for name, _, _ in files))
    for index, path in enumerate(folders):
        if files or len(folders) > 1:
            io.out(("\n" if files or index else "") + f"{path}:\n")
        names = sorted(os.listdir(sh.phone.host_path(absolute(path))))
        if "a" in flags:
            names = [".", ".."] + names
        elif "A" not in flags:
            names = [n for n in names if not n.startswith(".")]
        if "l" not in flags:
            io.out("".join(name + "\n" for name in names))
            continue
        entries = [(name, posixpath.join(absolute(path), name),
                    os.lstat(sh.phone.host_path(posixpath.join(absolute(path), name)))) for name in names]
        io.out(f"total {sum(st.st_blocks for _, _, st in entries) // 2}\n" + long_lines(sh, entries))
    return status


# ---- stat ------------------------------------------------------------------

def file_type(st):
    if stat.S_ISREG(st.st_mode):
        return "regular file" if st.st_size else "regular empty file"
    return {stat.S_IFDIR: "directory", stat.S_IFLNK: "symbolic link"}.get(stat.S_IFMT(st.st_mode), "unknown")


def formatted(sh, form, path, st):
    """A stat -c format for one file: %s %n %N %a %A %F %U %G %Y %%."""
    user, group = owner(path)
    fields = {"s": str(st.st_size), "n": path, "N": f"'{path}'", "a": f"{stat.S_IMODE(st.st_mode):o}",
              "A": mode_text(path, st), "F": file_type(st), "U": user, "G": group,
              "Y": str(int(st.st_mtime)), "%": "%"}
    text, i = "", 0
    while i < len(form):
        if form[i] == "%" and i + 1 < len(form):
            if form[i + 1] not in fields:
                sh.unknown(f"stat -c %{form[i + 1]}")
            text += fields.get(form[i + 1], "?")
            i += 2
        else:
            text += form[i]
            i += 1
    return text


def cmd_stat(sh, args, io):
    rest, form, follow = list(args), None, False
    while rest and rest[0].startswith("-") and len(rest[0]) > 1:
        word = rest.pop(0)
        if word in ("-c", "--format") and rest:
            form = rest.pop(0)
        elif word.startswith("--format="):
            form = word[len("--format="):]
        elif word in ("-L", "--dereference"):
            follow = True
        else:
            sh.unknown(f"stat {word}")
    if form is None:
        sh.unknown("stat without -c")
        form = "  File: %N\n  Size: %s"
    if not rest:
        io.err("stat: Needs 1 argument (see \"stat --help\")\n")
        return 1
    status = 0
    for path in rest:
        st, error = lookup(sh, path)
        if st is not None and follow and stat.S_ISLNK(st.st_mode):
            try:
                st = os.stat(sh.phone.host_path(absolute(path)))
            except OSError as e:
                st, error = None, os.strerror(e.errno)
        if st is None:
            io.err(f"stat: '{path}': {error}\n")
            status = 1
            continue
        io.out(formatted(sh, form, path, st) + "\n")
    return status


# ---- sha256sum -------------------------------------------------------------

def cmd_sha256sum(sh, args, io):
    _, paths = split_flags(args, "b")
    status = 0
    for path in paths or ["-"]:
        if path == "-":
            io.out(hashlib.sha256(io.stdin.read_all()).hexdigest() + "  -\n")
            continue
        host = sh.phone.host_path(absolute(path))
        error = read_refusal(sh.phone, path, sh.root)
        if error is None and host.is_dir():
            error = "Is a directory"
        elif error is None and not host.exists():
            error = "No such file or directory"
        table = sh.phone.unhashable
        instead = table.get(absolute(path), table.get(posixpath.basename(path)))
        if error is None and instead is not None and not instead.startswith("/"):
            error = instead
        if error:
            io.err(f"sha256sum: {path}: {error}\n")
            status = 1
            continue
        io.out(f"{hashlib.sha256(host.read_bytes()).hexdigest()}  {instead or path}\n")
    return status


# ---- test and [ ----------------------------------------------------------------

def file_test(sh, op, path):
    st, _ = lookup(sh, path)
    if st is not None and op != "-L" and op != "-h" and stat.S_ISLNK(st.st_mode):
        try:
            st = os.stat(sh.phone.host_path(absolute(path)))
        except OSError:
            st = None
    if st is None:
        return False
    checks = {"-e": True, "-f": stat.S_ISREG(st.st_mode), "-d": stat.S_ISDIR(st.st_mode),
              "-s": st.st_size > 0, "-L": stat.S_ISLNK(st.st_mode), "-h": stat.S_ISLNK(st.st_mode),
              "-r": True, "-x": stat.S_ISDIR(st.st_mode),
              "-w": write_refusal(sh.phone, path, sh.root) is None}
    return checks[op]


UNARY = ("-e", "-f", "-d", "-s", "-L", "-h", "-r", "-w", "-x")
COMPARE = {"-eq": lambda a, b: a == b, "-ne": lambda a, b: a != b, "-lt": lambda a, b: a < b,
           "-gt": lambda a, b: a > b, "-le": lambda a, b: a <= b, "-ge": lambda a, b: a >= b}


def evaluate(sh, words):
    """True, False, or an error text, for test's arguments (without [ ])."""
    if words[:1] == ["!"]:
        result = evaluate(sh, words[1:])
        return result if isinstance(result, str) else not result
    if not words:
        return False
    if len(words) == 1:
        return words[0] != ""
    if len(words) == 2 and words[0] in UNARY:
        return file_test(sh, *words)
    if len(words) == 2 and words[0] in ("-z", "-n"):
        return (words[1] == "") == (words[0] == "-z")
    if len(words) == 3 and words[1] in ("=", "==", "!="):
        return (words[0] == words[2]) == (words[1] != "!=")
    if len(words) == 3 and words[1] in COMPARE:
        try:
            return COMPARE[words[1]](int(words[0]), int(words[2]))
        except ValueError:
            return f"not integer '{words[0] if not words[0].lstrip('-').isdigit() else words[2]}'"
    sh.unknown("test " + " ".join(words))
    return "syntax error"


def test_command(name):
    def command(sh, args, io):
        words = list(args)
        if name == "[":
            if words[-1:] != ["]"]:
                io.err("[: Missing ']'\n")
                return 2
            words.pop()
        result = evaluate(sh, words)
        if isinstance(result, str):
            io.err(f"{name}: {result}\n")
            return 2
        return 0 if result else 1
    return command


phone_shell.register("ls", cmd_ls)
phone_shell.register("stat", cmd_stat)
phone_shell.register("sha256sum", cmd_sha256sum)
phone_shell.register("test", test_command("test"))
phone_shell.register("[", test_command("["))
