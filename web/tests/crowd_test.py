#!/usr/bin/python3
"""Clients that hold the host's workers, idle WebSockets and requests whose header trickles in:
a healthy client is still served, at the latest once the host's limits free a worker. Loopback only."""
import select
import socket
import threading
import time
import unittest

import webtest  # first: puts the host's helper on the path
import rawws

TRICKLE = 1.0  # seconds between the header lines of a slow client
REQUEST_LIMIT = 10.0  # the host's limit for a whole request header
IDLE_LIMIT = 30.0  # the host's default limit for a WebSocket that sends nothing
PATIENCE = 60.0  # seconds a client waits for anything the host must do


class SlowHeaders:
    """`count` connections that send a request line and then one header line every TRICKLE seconds."""

    def __init__(self, port, count):
        self.socks = []
        for _ in range(count):
            s = socket.create_connection(("127.0.0.1", port), timeout=PATIENCE)
            s.sendall(b"GET /echo HTTP/1.1\r\n")
            self.socks.append(s)
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._trickle)
        self._thread.start()

    def _trickle(self):
        line = 0
        while not self._stop.wait(TRICKLE):
            for s in self.socks:
                try:
                    s.sendall(b"X-Slow-%d: y\r\n" % line)
                except OSError:  # refused by now
                    pass
            line += 1

    def taken_up(self, pid):
        """Whether a worker of process `pid` has read what each connection sent so far."""
        unread = {s.peer_port: s.receive_queue for s in webtest.tcp_sockets(pid)}
        return all(unread.get(s.getsockname()[1]) == 0 for s in self.socks)

    def answered(self):
        """How many of the connections the host has answered or closed by now."""
        return len(select.select(self.socks, [], [], 0)[0])

    def replies(self):
        """What the host sent each connection before closing it."""
        out = []
        for s in self.socks:
            got = b""
            while chunk := s.recv(4096):
                got += chunk
            out.append(got)
        return out

    def close(self):
        self._stop.set()
        self._thread.join()
        for s in self.socks:
            s.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def wait_until(condition, what):
    deadline = time.monotonic() + PATIENCE
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"not within {PATIENCE} s: {what}")
        time.sleep(0.02)


def served_after(port):
    """Seconds until a new client's WebSocket echo comes back."""
    started = time.monotonic()
    with rawws.Connection(port, timeout=PATIENCE) as c:
        c.send(rawws.frame(0x81, b"healthy"))
        if c.recv_frame()[1] != b"healthy":
            raise AssertionError("wrong echo")
    return time.monotonic() - started


def closed_unanswered(c):
    """Whether the host closed connection `c` without sending it anything."""
    return c.recv_exact(1) == b""


class Chatter:
    """A WebSocket that sends a frame every `interval` seconds and checks each echo, until stopped."""

    def __init__(self, port, interval):
        self.connection = rawws.Connection(port, timeout=PATIENCE)
        self.echoed, self.failure = 0, None
        self._interval = interval
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._chat)
        self._thread.start()

    def _chat(self):
        try:
            while not self._stop.wait(self._interval):
                message = b"%d" % self.echoed
                self.connection.send(rawws.frame(0x81, message))
                if (self.connection.recv_frame() or ())[:2] != (0x81, message):
                    raise AssertionError(f"no echo of frame {self.echoed}")
                self.echoed += 1
        except Exception as e:  # reported by stop(), in the test's thread
            self.failure = e

    def stop(self):
        self._stop.set()
        self._thread.join()
        return self.failure


class Crowd(unittest.TestCase):
    def test_served_beside_idle_websockets_and_slow_headers(self):
        with webtest.host() as h:
            idle = [rawws.Connection(h.port) for _ in range(64)]
            try:
                with SlowHeaders(h.port, 200) as slow:
                    served_after(h.port)
                    self.assertEqual(slow.answered(), 0, "served only once slow headers were refused")
                for c in idle:  # still open and served
                    c.send(rawws.frame(0x81, b"x"))
                    self.assertEqual(c.recv_frame()[1], b"x")
            finally:
                for c in idle:
                    c.close()
            self.assertEqual(h.stop(), 0, h.stderr())

    def test_slow_headers_are_refused_after_the_limit(self):
        """With every worker held by a slow header, a healthy client waits for the limit, no longer."""
        with webtest.host(options=("--threads", "4")) as h, SlowHeaders(h.port, 4) as slow:
            wait_until(lambda: slow.taken_up(h.process.pid), "the four slow clients hold the four workers")
            waited = served_after(h.port)
            self.assertGreater(waited, REQUEST_LIMIT / 2, "the four slow clients must hold all four workers")
            self.assertLess(waited, REQUEST_LIMIT + 8)
            for reply in slow.replies():
                self.assertRegex(reply, rb"^HTTP/1\.[01] 400 ")
            self.assertEqual(h.stop(), 0, h.stderr())

    def test_idle_websockets_are_closed_after_the_limit(self):
        """Two silent WebSockets and one that talks hold the three workers: the silent ones are closed
        at the limit without a frame, so a new client is served, and the talking one stays open."""
        limit = 2
        with webtest.host(options=("--threads", "3", "--idle-limit", str(limit))) as h:
            started = time.monotonic()
            chatter = Chatter(h.port, interval=limit / 10)
            idle = [rawws.Connection(h.port, timeout=PATIENCE) for _ in range(2)]
            try:
                served_after(h.port)
                self.assertGreaterEqual(time.monotonic() - started, limit, "served before an idle client was closed")
                for c in idle:
                    self.assertTrue(closed_unanswered(c))
                wait_until(lambda: chatter.failure or chatter.echoed >= 20, "twice the limit of frames")
            finally:
                failure = chatter.stop()
                for c in idle:
                    c.close()
            self.assertIsNone(failure)
            self.assertTrue(closed_unanswered(chatter.connection), "silent at last, it is closed too")
            chatter.connection.close()
            self.assertEqual(h.stop(), 0, h.stderr())

    def test_websockets_reset_after_their_handshake(self):
        """Their workers are free at once, and the host has nothing to say about them."""
        with webtest.host(options=("--threads", "4")) as h:
            for _ in range(200):
                rawws.reset(rawws.Connection(h.port).sock)
            served_after(h.port)
            self.assertEqual(h.stop(), 0)
            self.assertEqual(h.stderr(), "")

    def test_default_idle_limit(self):
        """Four silent WebSockets hold the four workers: a new client is served when the first of them
        is closed, 30 s after its handshake."""
        with webtest.host(options=("--threads", "4")) as h:
            started = time.monotonic()
            idle = [rawws.Connection(h.port, timeout=PATIENCE) for _ in range(4)]
            try:
                served_after(h.port)
                waited = time.monotonic() - started
                self.assertGreaterEqual(waited, IDLE_LIMIT)
                self.assertLess(waited, IDLE_LIMIT + 10)
                self.assertTrue(closed_unanswered(idle[0]))
            finally:
                for c in idle:
                    c.close()
            self.assertEqual(h.stop(), 0, h.stderr())


if __name__ == "__main__":
    webtest.main()
