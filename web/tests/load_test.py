#!/usr/bin/python3
"""Load and abuse: 32 concurrent real clients with random sizes, then abrupt disconnects and
malformed frames; every echo must be byte-identical and the host must stay up. Loopback only,
bounded in count and time."""
import asyncio
import os
import random
import socket
import struct
import threading
import time
import unittest

import webtest  # first: puts the host's helper on the path
import host_process
import rawws
import websockets

CONNECTIONS = 32
MESSAGES = 16
MAX_SIZE = 200 * 1000
TIMEOUT = 60


def random_message(rng):
    n = rng.randint(0, MAX_SIZE)
    if rng.random() < 0.5:
        return rng.randbytes(n)
    return rng.randbytes((n + 1) // 2).hex()[:n]


async def client(url, rng):
    """Sends its messages while reading the echoes; returns how many came back identical."""
    messages = [random_message(rng) for _ in range(MESSAGES)]
    async with websockets.connect(url, max_size=None) as ws:
        async def send_all():
            for m in messages:
                await ws.send(m)
        sender = asyncio.create_task(send_all())
        same = 0
        for m in messages:
            echo = await ws.recv()
            same += type(echo) is type(m) and echo == m
        await sender
    return same


async def load(url, seed):
    rng = random.Random(seed)
    tasks = [client(url, random.Random(rng.getrandbits(64))) for _ in range(CONNECTIONS)]
    return await asyncio.wait_for(asyncio.gather(*tasks), TIMEOUT)


def drain(c, seconds=0.1):
    c.sock.settimeout(seconds)
    try:
        while c.sock.recv(1 << 16):
            pass
    except (socket.timeout, ConnectionError):
        pass


def abuse(port):
    """Abrupt disconnects and malformed input; each leaves the connection for the server to clean up."""
    big = os.urandom(1 << 20)
    # Connections dropped at awkward moments.
    socket.create_connection(("127.0.0.1", port), timeout=5).close()
    s = socket.create_connection(("127.0.0.1", port), timeout=5)
    s.sendall(b"GET /echo HTTP/1.1\r\nUpgrade: websock")
    rawws.reset(s)
    s = socket.create_connection(("127.0.0.1", port), timeout=5)
    s.sendall(b"\x16\x03\x01 not http at all\r\n\r\n")
    s.close()
    for cut in (b"", b"\x82", rawws.frame(0x82, big)[:1000]):
        c = rawws.Connection(port)
        c.send(cut)
        c.close()
    c = rawws.Connection(port)
    c.send(rawws.frame(0x82, big)[:50000])
    rawws.reset(c.sock)
    for _ in range(3):  # the server is still writing a 1 MiB echo when the reader goes away
        c = rawws.Connection(port)
        c.send(rawws.frame(0x82, big))
        c.recv_exact(100)
        rawws.reset(c.sock)
    # Frames no client may send.
    malformed = [
        rawws.frame(0x81, b"unmasked", masked=False),
        rawws.frame(0x83, b"reserved opcode"),
        rawws.frame(0xF1, b"reserved bits"),
        rawws.frame(0x89, b"p" * 300),
        rawws.frame(0x81, b"\xff\xfe not utf-8"),
        rawws.frame(0x80, b"continuation of nothing"),
        rawws.frame(0x08, b"\x03\xe8"),
        rawws.frame(0x88, b"\x03"),
        b"\x82\xff" + struct.pack("!Q", 1 << 63) + b"mask",
        b"\x82\xff" + struct.pack("!Q", 1 << 62) + b"mask" + b"x" * 100,
        b"\x82\xfe\x00\x05mask",
    ]
    for data in malformed:
        c = rawws.Connection(port)
        c.send(data)
        drain(c)
        c.close()


async def round_trip(url):
    async with websockets.connect(url) as ws:
        await ws.send("alive?")
        return await ws.recv()


class Load(unittest.TestCase):
    def test_concurrent_clients_then_abuse(self):
        seed = int.from_bytes(os.urandom(4), "big")
        print(f"seed {seed}")
        with webtest.host() as h:
            url = host_process.url(h.port)
            started = time.monotonic()
            same = asyncio.run(load(url, seed))
            self.assertEqual(same, [MESSAGES] * CONNECTIONS)
            print(f"{CONNECTIONS} x {MESSAGES} echoes in {time.monotonic() - started:.1f}s")

            for _ in range(2):
                abuse(h.port)
                self.assertTrue(h.alive(), h.stderr())
                self.assertEqual(asyncio.run(asyncio.wait_for(round_trip(url), TIMEOUT)), "alive?")

            # Once more with abuse going on at the same time.
            errors = []

            def abuse_in_background():
                try:
                    abuse(h.port)
                except Exception as e:  # reported below, in the test's thread
                    errors.append(e)
            abuser = threading.Thread(target=abuse_in_background)
            abuser.start()
            same = asyncio.run(load(url, seed + 1))
            abuser.join(TIMEOUT)
            self.assertFalse(abuser.is_alive())
            self.assertEqual(errors, [])
            self.assertEqual(same, [MESSAGES] * CONNECTIONS)
            self.assertEqual(h.stop(), 0, h.stderr())


if __name__ == "__main__":
    webtest.main()
