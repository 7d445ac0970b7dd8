#!/usr/bin/python3
"""A real client (Debian's python3-websockets) against the plug-in in the real host."""
import asyncio
import os
import unittest

import webtest  # first: puts the host's helper on the path
import host_process
import websockets

TIMEOUT = 30


def run(coroutine):
    return asyncio.run(asyncio.wait_for(coroutine, TIMEOUT))


class RealClient(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.host = webtest.host()
        cls.url = host_process.url(cls.host.port)

    @classmethod
    def tearDownClass(cls):
        cls.host.close()

    def connect(self):
        return websockets.connect(self.url, max_size=None)

    def test_round_trips(self):
        messages = ["", "hello", "h\u00e9llo \u2713 " * 4000, b"", b"\x00\xff",
                    *[os.urandom(n) for n in (125, 126, 65535, 65536, (1 << 20) + 3)]]

        async def go():
            async with self.connect() as ws:
                for message in messages:
                    await ws.send(message)
                    echo = await ws.recv()
                    self.assertEqual(type(echo), type(message))
                    self.assertTrue(echo == message, f"{len(message)}-byte {type(message).__name__} differs")
        run(go())

    def test_fragmented_messages(self):
        big = os.urandom(70000)

        async def fragments():
            for part in (b"a", big, b"", b"z"):
                yield part

        async def go():
            async with self.connect() as ws:
                await ws.send(["frag", "men", "ts"])
                self.assertEqual(await ws.recv(), "fragments")
                await ws.send(fragments())
                self.assertEqual(await ws.recv(), b"a" + big + b"z")
                await ws.send("after")
                self.assertEqual(await ws.recv(), "after")
        run(go())

    def test_ping_is_answered(self):
        async def go():
            async with self.connect() as ws:
                await asyncio.wait_for(await ws.ping(b"abc"), 10)
                await ws.send("still open")
                self.assertEqual(await ws.recv(), "still open")
        run(go())

    def test_clean_close_by_client(self):
        async def go():
            async with self.connect() as ws:
                await ws.send("bye")
                self.assertEqual(await ws.recv(), "bye")
            self.assertEqual(ws.close_code, 1000)
            self.assertIsNotNone(ws.close_rcvd)
            self.assertEqual(ws.close_rcvd.code, 1000)
        run(go())

    def test_close_request(self):
        for request in (".close", ".closeXYZ"):
            async def go():
                async with self.connect() as ws:
                    await ws.send(request)
                    with self.assertRaises(websockets.ConnectionClosedOK):
                        await ws.recv()
                    self.assertEqual(ws.close_rcvd.code, 1000)
                    self.assertTrue(ws.close_rcvd_then_sent)
            with self.subTest(request):
                run(go())

    def test_five_letters_are_echoed(self):
        async def go():
            async with self.connect() as ws:
                await ws.send(".clos")
                self.assertEqual(await ws.recv(), ".clos")
        run(go())


if __name__ == "__main__":
    webtest.main()
