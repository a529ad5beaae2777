"""Bytes on the socket between the adb client and the simulated server:
request framing, status replies, shell protocol packets."""
import socket
import struct
import threading

# Shell protocol packet ids.
STDIN, STDOUT, STDERR, EXIT, CLOSE_STDIN, WINDOW_SIZE = range(6)
# Output goes out in packets no bigger than the client's buffer.
PACKET_MAX = 4096 - 5


class Closed(Exception):
    """The client closed the connection early."""


def recv_exact(sock, size):
    data = b""
    while len(data) < size:
        chunk = sock.recv(min(size - len(data), 1 << 16))
        if not chunk:
            raise Closed(f"connection closed after {len(data)} of {size} bytes")
        data += chunk
    return data


def recv_request(sock):
    """One request: 4 hex digits giving the length, then the text."""
    head = recv_exact(sock, 4)
    try:
        size = int(head, 16)
    except ValueError:
        raise Closed(f"bad request length {head!r}")
    return recv_exact(sock, size).decode("utf-8", "surrogateescape")


def okay(sock, payload=None):
    """OKAY, with a hex-framed payload for data queries."""
    data = b"OKAY"
    if payload is not None:
        body = payload.encode() if isinstance(payload, str) else payload
        data += b"%04x" % len(body) + body
    sock.sendall(data)


def fail(sock, text):
    body = text.encode()
    sock.sendall(b"FAIL" + b"%04x" % len(body) + body)


def packet(kind, payload):
    return struct.pack("<BI", kind, len(payload)) + payload


class Endless(bytes):
    """Output that repeats itself without end: send_output sends it until
    the client goes away."""


def send_output(sock, chunks, v2):
    """Command output as (stream id, bytes): packets under shell protocol v2,
    else the raw bytes, both streams mixed as a real v1 shell does."""
    for stream, data in chunks:
        if isinstance(data, Endless):
            block = bytes(data) * max(1, PACKET_MAX // len(data))
            while True:
                sock.sendall(packet(stream, block) if v2 else block)
        for start in range(0, len(data), PACKET_MAX):
            part = data[start:start + PACKET_MAX]
            sock.sendall(packet(stream, part) if v2 else part)


def finish(sock, reader=None, wait=5.0):
    """Close our side so the client sees the end, and wait a little for its
    close, so that unread bytes it sent do not turn our close into a reset."""
    try:
        sock.shutdown(socket.SHUT_WR)
    except OSError:
        pass
    if reader is not None:
        reader.done.wait(wait)
    else:
        sock.settimeout(wait)
        try:
            while sock.recv(1 << 16):
                pass
        except OSError:
            pass
    sock.close()


class RawStdin:
    """The client's bytes after OKAY for exec: and v1 shell: no framing,
    the end is the client's close."""

    def __init__(self, sock):
        self.sock = sock
        self.data = b""
        self.closed = False

    def _more(self):
        chunk = b"" if self.closed else self.sock.recv(1 << 16)
        self.closed = not chunk
        self.data += chunk
        return bool(chunk)

    def read(self, size):
        """Exactly size bytes, fewer only at the end."""
        while len(self.data) < size and self._more():
            pass
        data, self.data = self.data[:size], self.data[size:]
        return data

    def readline(self):
        while b"\n" not in self.data and self._more():
            pass
        end = self.data.find(b"\n") + 1 or len(self.data)
        data, self.data = self.data[:end], self.data[end:]
        return data

    def read_all(self):
        while self._more():
            pass
        data, self.data = self.data, b""
        return data


class PacketStdin:
    """The client's stdin under shell protocol v2, read by a thread of its own
    so that commands that ignore stdin never block on it; it ends at
    close-stdin or at the client's close."""

    def __init__(self, sock, terminal=False):
        self.sock = sock
        self.terminal = terminal  # the phone's pty turns Enter (CR) into LF
        self.data = b""
        self.closed = False
        self.cond = threading.Condition()
        self.done = threading.Event()
        threading.Thread(target=self._pump, daemon=True).start()

    def _pump(self):
        try:
            while True:
                kind, size = struct.unpack("<BI", recv_exact(self.sock, 5))
                payload = recv_exact(self.sock, size)
                if kind == STDIN:
                    if self.terminal:
                        payload = payload.replace(b"\r", b"\n")
                    with self.cond:
                        self.data += payload
                        self.cond.notify_all()
                elif kind == CLOSE_STDIN:
                    break
        except (Closed, OSError, struct.error):
            pass
        with self.cond:
            self.closed = True
            self.cond.notify_all()
        self.done.set()

    def read(self, size):
        with self.cond:
            self.cond.wait_for(lambda: len(self.data) >= size or self.closed)
            data, self.data = self.data[:size], self.data[size:]
            return data

    def readline(self):
        """A line with its newline; the rest at the end; b"" after it."""
        with self.cond:
            self.cond.wait_for(lambda: b"\n" in self.data or self.closed)
            end = self.data.find(b"\n") + 1 or len(self.data)
            data, self.data = self.data[:end], self.data[end:]
            return data

    def read_all(self):
        with self.cond:
            self.cond.wait_for(lambda: self.closed)
            data, self.data = self.data, b""
            return data


class BytesStdin:
    """Fixed bytes: a pipe's or a redirected file's."""

    def __init__(self, data=b""):
        self.data = data

    def readline(self):
        end = self.data.find(b"\n") + 1 or len(self.data)
        data, self.data = self.data[:end], self.data[end:]
        return data

    def read(self, size):
        data, self.data = self.data[:size], self.data[size:]
        return data

    def read_all(self):
        data, self.data = self.data, b""
        return data
