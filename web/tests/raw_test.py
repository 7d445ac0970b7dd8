#!/usr/bin/python3
"""Exact bytes through the real host: frames written by hand, replies compared byte for byte."""
import os
import unittest

import webtest  # first: puts the host's helper on the path
from rawws import Connection, frame, server_frame

STATUS_1000 = b"\x03\xe8"


PATTERN = os.urandom(251)


def payload(n):
    """n bytes that repeat only every 251, so a cut, shifted or reordered echo shows."""
    return (PATTERN * (n // len(PATTERN) + 1))[:n]


# name, frames sent (first byte, payload), reply frames expected (first byte, payload), closes afterwards
CASES = [
    ("empty text", [(0x81, b"")], [(0x81, b"")], False),
    ("hello", [(0x81, b"hello")], [(0x81, b"hello")], False),
    *[(f"binary {n}", [(0x82, payload(n))], [(0x82, payload(n))], False)
      for n in (125, 126, 300, 65535, 65536, 1 << 20)],
    ("ping", [(0x89, b"abc")], [(0x89, b"abc")], False),
    ("fragments", [(0x01, b"frag"), (0x00, b"men"), (0x80, b"ts")],
     [(0x01, b"frag"), (0x00, b"men"), (0x80, b"ts")], False),
    ("long fragments", [(0x02, payload(70000)), (0x80, payload(300))],
     [(0x02, payload(70000)), (0x80, payload(300))], False),
    (".clos", [(0x81, b".clos")], [(0x81, b".clos")], False),
    ("close with status", [(0x88, STATUS_1000)], [(0x88, STATUS_1000)], True),
    ("empty close", [(0x88, b"")], [(0x88, b"")], True),
    ("close of 200 bytes", [(0x88, STATUS_1000 + b"r" * 198)], [(0x88, STATUS_1000 + b"r" * 123)], True),
    (".close", [(0x81, b".close")], [(0x88, STATUS_1000)], True),
    (".closeXYZ", [(0x81, b".closeXYZ")], [(0x88, STATUS_1000)], True),
    ("echo, then .close", [(0x81, b"one"), (0x81, b".close")], [(0x81, b"one"), (0x88, STATUS_1000)], True),
]


class ExactBytes(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.host = webtest.host()

    @classmethod
    def tearDownClass(cls):
        cls.host.close()

    def test_replies(self):
        self.check_replies(CASES, "/echo")

    def test_reference_path_closes_as_the_plugin_does(self):
        self.check_replies([case for case in CASES if case[3]], "/reference")

    def check_replies(self, cases, path):
        for name, sent, expected, closes in cases:
            with self.subTest(name), Connection(self.host.port, path) as c:
                c.send(b"".join(frame(b, p) for b, p in sent))
                want = b"".join(server_frame(b, p) for b, p in expected)
                got = c.recv_exact(len(want))
                self.assertEqual(got[:16].hex(), want[:16].hex())
                self.assertTrue(got == want, f"{len(got)} bytes differ from the {len(want)} expected")
                if closes:
                    self.assertTrue(c.at_eof(), "the server must close the connection")
                else:
                    c.send(frame(0x81, b"still there"))
                    self.assertEqual(c.recv_exact(13), server_frame(0x81, b"still there"))

    def test_reference_path_echoes(self):
        with Connection(self.host.port, "/reference") as c:
            c.send(frame(0x82, payload(300)))
            self.assertEqual(c.recv_exact(304), server_frame(0x82, payload(300)))

    def test_unknown_path_refused(self):
        with self.assertRaises(ConnectionError):
            Connection(self.host.port, "/other")


class LengthLines(unittest.TestCase):
    def test_one_line_per_frame_with_the_real_length(self):
        sizes = [0, 5, 126, 65535, 65536, 1 << 20]
        with webtest.host() as h:
            with Connection(h.port) as c:
                for n in sizes:
                    c.send(frame(0x82, payload(n)))
                    self.assertEqual(len(c.recv_frame()[1]), n)
                c.send(frame(0x88, STATUS_1000))
                self.assertEqual(c.recv_frame()[1], STATUS_1000)
            self.assertEqual(h.stop(), 0)
            lines = [f"data_len={n}" for n in sizes + [2]]
            self.assertEqual(h.stdout(), f"port={h.port}\n" + "".join(line + "\n" for line in lines))


if __name__ == "__main__":
    webtest.main()
