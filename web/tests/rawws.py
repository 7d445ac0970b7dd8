"""A raw-socket WebSocket client: exact frames out, exact bytes in (stdlib only)."""
import base64
import hashlib
import os
import socket
import struct

GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"


def frame(first_byte, payload, masked=True, mask=None):
    """One frame with the shortest length form; masked as a client must unless `masked` is False."""
    n = len(payload)
    if n <= 125:
        head = struct.pack("!BB", first_byte, (0x80 if masked else 0) | n)
    elif n <= 0xFFFF:
        head = struct.pack("!BBH", first_byte, (0x80 if masked else 0) | 126, n)
    else:
        head = struct.pack("!BBQ", first_byte, (0x80 if masked else 0) | 127, n)
    if not masked:
        return head + payload
    mask = mask if mask is not None else os.urandom(4)
    return head + mask + apply_mask(payload, mask)


def apply_mask(payload, mask):
    if not payload:
        return b""
    key = int.from_bytes((mask * (len(payload) // 4 + 1))[:len(payload)], "big")
    return (int.from_bytes(payload, "big") ^ key).to_bytes(len(payload), "big")


def reset(sock):
    """Close with a TCP reset instead of a FIN."""
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    sock.close()


def server_frame(first_byte, payload):
    """What the server must send back: the same framing, unmasked."""
    return frame(first_byte, payload, masked=False)


class Connection:
    def __init__(self, port, path="/echo", timeout=20.0):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        key = base64.b64encode(os.urandom(16))
        self.sock.sendall(b"GET " + path.encode() + b" HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                          b"Upgrade: websocket\r\nConnection: Upgrade\r\n"
                          b"Sec-WebSocket-Key: " + key + b"\r\nSec-WebSocket-Version: 13\r\n\r\n")
        response = b""
        while b"\r\n\r\n" not in response:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise ConnectionError("handshake: connection closed")
            response += chunk
        head, self.pending = response.split(b"\r\n\r\n", 1)
        accept = base64.b64encode(hashlib.sha1(key + GUID).digest())
        if not head.startswith(b"HTTP/1.1 101") or b"Sec-WebSocket-Accept: " + accept not in head:
            raise ConnectionError(f"handshake refused: {head!r}")

    def send(self, data):
        self.sock.sendall(data)

    def recv_exact(self, n):
        """Exactly n bytes, or fewer when the server closes the connection first."""
        out = bytearray(self.pending[:n])
        self.pending = self.pending[n:]
        while len(out) < n:
            chunk = self.sock.recv(min(n - len(out), 1 << 20))
            if not chunk:
                break
            out += chunk
        return bytes(out)

    def recv_frame(self):
        """(first byte, payload, header bytes) of the next frame; None at end of stream."""
        head = self.recv_exact(2)
        if len(head) < 2:
            return None
        n = head[1] & 0x7F
        if n == 126:
            ext = self.recv_exact(2)
            head += ext
            n = struct.unpack("!H", ext)[0]
        elif n == 127:
            ext = self.recv_exact(8)
            head += ext
            n = struct.unpack("!Q", ext)[0]
        payload = self.recv_exact(n)
        if len(payload) < n:
            raise ConnectionError("frame cut short")
        return head[0], payload, head

    def at_eof(self):
        """True when the server has closed its side and sent nothing more."""
        return self.recv_exact(1) == b""

    def close(self):
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
