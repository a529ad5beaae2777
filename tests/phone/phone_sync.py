"""The file sync service (`sync:`): stat, list, send and receive files in
the phone's storage, as the shell user."""
import errno
import os
import posixpath
import stat
import struct
import time

from phone_shell import absolute, read_refusal, write_refusal
from phone_wire import recv_exact

PATH_MAX = 1024
DATA_MAX = 65536


def altered(phone, path, data):
    """The bytes the phone keeps of a pushed file: Phone.truncate and
    Phone.corrupt name files by device path or by file name."""
    def switch(table):
        return table.get(path, table.get(posixpath.basename(path)))
    replacement, kept = switch(phone.corrupt), switch(phone.truncate)
    if replacement is True:
        data = data[:-1] + bytes([data[-1] ^ 0xFF]) if data else b"\xff"
    elif replacement is not None:
        data = replacement
    return data if kept is None else data[:kept]


def sync_fail(sock, text):
    body = text.encode()
    sock.sendall(b"FAIL" + struct.pack("<I", len(body)) + body)


def host_stat(host, follow):
    try:
        return os.stat(host) if follow else os.lstat(host)
    except OSError as e:
        return e.errno


def stat_v1(sock, host, denied):
    st = errno.EACCES if denied else host_stat(host, True)
    if isinstance(st, int):
        sock.sendall(b"STAT" + bytes(12))
    else:
        sock.sendall(b"STAT" + struct.pack("<III", st.st_mode, st.st_size & 0xFFFFFFFF, int(st.st_mtime)))


def v2_fields(st):
    """The 68 bytes after the id of STA2/LST2/DNT2: error, dev, ino, mode,
    nlink, uid, gid, size, atime, mtime, ctime."""
    if isinstance(st, int):
        return struct.pack("<I", st) + bytes(64)
    return struct.pack("<IQQIIIIQqqq", 0, st.st_dev, st.st_ino, st.st_mode, st.st_nlink, 0, 0,
                       st.st_size, int(st.st_atime), int(st.st_mtime), int(st.st_ctime))


def listing(sock, host, v2, denied):
    entries = [] if denied else [".", ".."] + (sorted(os.listdir(host)) if os.path.isdir(host) else [])
    for name in entries:
        st = host_stat(os.path.join(host, name), False)
        encoded = name.encode("utf-8", "surrogateescape")
        if v2:
            sock.sendall(b"DNT2" + v2_fields(st) + struct.pack("<I", len(encoded)) + encoded)
        elif not isinstance(st, int):
            sock.sendall(b"DENT" + struct.pack("<IIII", st.st_mode, st.st_size & 0xFFFFFFFF,
                                               int(st.st_mtime), len(encoded)) + encoded)
    sock.sendall(b"DONE" + bytes(72 if v2 else 16))


def drain_send(sock):
    """Reads the rest of a refused SEND up to its DONE."""
    while True:
        kind, size = struct.unpack("<4sI", recv_exact(sock, 8))
        if kind != b"DATA":
            return
        recv_exact(sock, size)


def receive_data(sock):
    """The DATA chunks of a SEND; (bytes, mtime from DONE) or a failure text."""
    parts = []
    while True:
        kind, size = struct.unpack("<4sI", recv_exact(sock, 8))
        if kind == b"DONE":
            return b"".join(parts), size
        if kind != b"DATA":
            return f"bad sync packet {kind!r} in SEND", None
        if size > DATA_MAX:
            return f"data packet of {size} bytes is too big", None
        parts.append(recv_exact(sock, size))


def send_refusal(phone, path):
    """Why adbd could not create path, in its words, or None."""
    if path.endswith("/"):
        return "couldn't create file: Is a directory"
    target = absolute(path)
    parent = posixpath.dirname(target)
    host = phone.host_path(target)
    if host.is_dir():
        return "couldn't create file: Is a directory"
    if not phone.host_path(parent).is_dir():
        # adbd makes the missing folders first.
        folder = parent
        while not phone.host_path(folder).exists():
            folder = posixpath.dirname(folder)
        if not phone.host_path(folder).is_dir():
            return "secure_mkdirs failed: Not a directory"
        refusal = write_refusal(phone, parent, False)
        if refusal:
            return f"secure_mkdirs failed: {refusal}"
        return None
    refusal = write_refusal(phone, target, False)
    return f"couldn't create file: {refusal}" if refusal else None


def do_send(sock, phone, argument):
    path, comma, mode = argument.rpartition(",")
    if not comma:
        path, mode = argument, "0"
    refusal = send_refusal(phone, path)
    if refusal:
        sync_fail(sock, refusal)
        drain_send(sock)
        return False
    data, mtime = receive_data(sock)
    if mtime is None:
        sync_fail(sock, data)
        return False
    time.sleep(phone.delay)
    data = altered(phone, absolute(path), data)
    host = phone.host_path(absolute(path))
    host.parent.mkdir(parents=True, exist_ok=True)
    if stat.S_ISLNK(int(mode or 0)):
        host.unlink(missing_ok=True)
        os.symlink(data, host)
    else:
        host.write_bytes(data)
        os.utime(host, (mtime, mtime))
    sock.sendall(b"OKAY" + bytes(4))
    return True


def do_recv(sock, phone, path):
    host = phone.host_path(absolute(path))
    try:
        if read_refusal(phone, path, False):
            raise PermissionError(errno.EACCES, "")
        data = host.read_bytes()
        kept = phone.short_pulls.get(absolute(path), phone.short_pulls.get(posixpath.basename(path)))
        data = data if kept is None else data[:kept]
    except OSError as e:
        sync_fail(sock, f"open failed: {os.strerror(e.errno)}")
        return False
    for start in range(0, len(data), DATA_MAX):
        chunk = data[start:start + DATA_MAX]
        sock.sendall(b"DATA" + struct.pack("<I", len(chunk)) + chunk)
    sock.sendall(b"DONE" + bytes(4))
    return True


def serve(sock, phone, unknown):
    """Requests until QUIT, the client's close or a failed transfer."""
    while True:
        kind, size = struct.unpack("<4sI", recv_exact(sock, 8))
        if kind == b"QUIT":
            return
        if size > PATH_MAX:
            sync_fail(sock, "path too long")
            return
        argument = recv_exact(sock, size).decode("utf-8", "surrogateescape")
        host = str(phone.host_path(absolute(argument))) if kind != b"SEND" else None
        denied = kind != b"SEND" and read_refusal(phone, argument, False)
        if kind == b"STAT":
            stat_v1(sock, host, denied)
        elif kind in (b"STA2", b"LST2"):
            sock.sendall(kind + v2_fields(errno.EACCES if denied else host_stat(host, kind == b"STA2")))
        elif kind in (b"LIST", b"LIS2"):
            listing(sock, host, kind == b"LIS2", denied)
        elif kind == b"SEND":
            if not do_send(sock, phone, argument):
                return
        elif kind == b"RECV":
            if not do_recv(sock, phone, argument):
                return
        else:
            unknown(f"sync:{kind.decode('latin-1')} {argument}")
            sync_fail(sock, f"simphone: unsupported sync request {kind!r}")
            return
