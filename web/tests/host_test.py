#!/usr/bin/python3
"""web-host as a process: loading errors, arguments, where it listens, clean stop on signals,
closed standard descriptors, too few threads."""
import fcntl
import os
import platform
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import termios
import time
import unittest

import webtest  # first: puts the host's helper on the path
import rawws


def run_host(*args, timeout=20):
    return subprocess.run([webtest.ARGS.host, *args], capture_output=True, text=True, timeout=timeout)


USAGE = "usage: web-host [--threads N] [--idle-limit SECONDS] PLUGIN [PORT [ADDRESS]]\n"


def listening_sockets(pid):
    """(local address as /proc/net/tcp or tcp6 shows it, port) of each socket process `pid` listens on."""
    return [(s.address, s.port) for s in webtest.tcp_sockets(pid) if s.state == webtest.TCP_LISTEN]


def refused(test, args):
    """The finished run of a host that must refuse `args`; fails `test` as soon as the host listens instead."""
    p = subprocess.Popen([webtest.ARGS.host, *args], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True)
    try:
        port = wait_for_listening_port(p)
        if port is not None:
            test.fail(f"{args}: listens on port {port}")
        out, err = p.communicate(timeout=20)
        return subprocess.CompletedProcess(p.args, p.returncode, out, err)
    finally:
        p.kill()
        p.communicate()


def wait_for_listening_port(process, timeout=20):
    """The port that `process` listens on, once it does; None when it ends or `timeout` passes first."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and process.poll() is None:
        found = listening_sockets(process.pid)
        if found:
            return found[0][1]
        time.sleep(0.02)
    return None


def connect_when_served(port, timeout=20):
    """A WebSocket on `port` once the host serves it: it listens before its handlers are set."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            return rawws.Connection(port)
        except ConnectionError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


WRITE_SYSCALL = {"x86_64": 1, "aarch64": 64}.get(platform.machine())


def writing_output(pid):
    """Whether a thread of process `pid` is inside write(2) on its standard output."""
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/syscall") as f:
                fields = f.read().split()
        except OSError:  # ended meanwhile
            continue
        if fields[:2] == [str(WRITE_SYSCALL), "0x1"]:
            return True
    return False


def output_blocked(process):
    """Whether a thread of `process` waits to write to its standard output, a pipe that is full."""
    pipe = process.stdout.fileno()
    queued = struct.unpack("i", fcntl.ioctl(pipe, termios.FIONREAD, b"\0" * 4))[0]
    return queued >= fcntl.fcntl(pipe, fcntl.F_GETPIPE_SZ) and writing_output(process.pid)


def stall_output(test, process, c):
    """Has connection `c` of `process` echo frames until the worker is blocked writing their lines."""
    if WRITE_SYSCALL is None:
        test.skipTest(f"the number of write(2) on {platform.machine()} is not known here")
    batch, frames, most = 1000, 0, 200000  # a line of 11 bytes each: far more than the pipe and the stream hold
    reply = rawws.server_frame(0x81, b"x")
    c.sock.settimeout(0.05)
    while frames < most:
        c.send(rawws.frame(0x81, b"x") * batch)
        frames += batch
        received = len(c.pending)
        while received < batch * len(reply):
            try:
                chunk = c.sock.recv(batch * len(reply) - received)
            except socket.timeout:
                if output_blocked(process):
                    return
                continue
            test.assertNotEqual(chunk, b"", "the host closed the connection")
            received += len(chunk)
        c.pending = b""
    test.fail(f"echoing never stalled in {most} frames")


def thread_limited(threads_max):
    """The environment for a host that may start `threads_max` threads in all."""
    return {**os.environ, **webtest.preload_env(webtest.ARGS.libc_fault), "VEYRA_THREADS_MAX": str(threads_max)}


def skip_without_libc_fault(test):
    if webtest.ARGS.libc_fault == "-":
        test.skipTest("the libc-fault preload is not built in sanitizer builds")


class LoadErrors(unittest.TestCase):
    def test_unloadable(self):
        """A missing file, or a plug-in with an undefined symbol: refused at start, not at the first frame."""
        for plugin, detail in (("/nonexistent/echo.so", "/nonexistent/echo.so"),
                               (webtest.ARGS.undefined_symbol, "veyra_defined_nowhere")):
            with self.subTest(plugin=plugin):
                r = refused(self, [plugin])
                self.assertEqual(r.returncode, 1)
                self.assertIn("cannot load plug-in", r.stderr)
                self.assertIn(detail, r.stderr)
                self.assertEqual(r.stdout, "")

    def test_missing_symbol(self):
        r = run_host(webtest.ARGS.no_handler)
        self.assertEqual(r.returncode, 1)
        self.assertIn("has no websocket_data", r.stderr)
        self.assertEqual(r.stdout, "")

    def test_bad_arguments(self):
        plugin = webtest.ARGS.plugin
        for args in ([], [plugin, "x"], [plugin, "65536"], [plugin, "-1"], [plugin, "80a"], [plugin, ""],
                     [plugin, "0", "127.0.0.1", "extra"],
                     ["--threads"], ["--threads", plugin], ["--threads", "0", plugin], ["--threads", "4097", plugin],
                     ["--threads", "8x", plugin], ["--threads", "-8", plugin], ["--threads", "8", "--threads", "8", plugin],
                     [plugin, "--threads", "8"], [plugin, "0", "127.0.0.1", "--threads"],
                     ["--idle-limit", plugin], ["--idle-limit", "0", plugin], ["--idle-limit", "3601", plugin],
                     ["--idle-limit", "1.5", plugin], ["--idle-limit", "5", "--threads", "8", "--idle-limit", "5", plugin],
                     ["--threads", "8", "--idle-limit", plugin], [plugin, "--idle-limit", "5"]):
            with self.subTest(args=args):
                self.assert_usage(args)

    def test_bad_addresses(self):
        """Anything but one IPv4 or IPv6 address literal: nothing listens."""
        for address in ("999.1.1.1", "127.0.0.256", "127.0.0.1:0,0.0.0.0", "127.0.0.1,127.0.0.2", "127.0.0.1:80",
                        "", "localhost", "127.1", "127.0.0.01", "0x7f.0.0.1", " 127.0.0.1", "127.0.0.1 ",
                        "1.2.3.4/8", "[::1]", "[::1]:80", "::1%lo", "::1,::2", ":::"):
            with self.subTest(address=address):
                self.assert_usage([webtest.ARGS.plugin, "0", address], f"address {address!r}")

    def assert_usage(self, args, what=None):
        what = what or f"arguments {args}"
        r = refused(self, args)
        self.assertEqual((r.returncode, r.stderr, r.stdout), (2, USAGE, ""), what)

    def test_port_in_use(self):
        with webtest.host() as first:
            r = run_host(webtest.ARGS.plugin, str(first.port))
            self.assertEqual(r.returncode, 1)
            self.assertIn("cannot start the server", r.stderr)
            self.assertTrue(first.alive())


class Listening(unittest.TestCase):
    def test_loopback_by_default(self):
        with webtest.host() as h, socket.socket() as other:
            self.assertNotEqual(h.port, 0)
            other.bind(("127.0.0.2", h.port))  # not the host's, on the same port number
            other.listen()
            self.assertEqual(listening_sockets(h.process.pid), [("0100007F", h.port)])

    def test_given_address(self):
        # address, as /proc/net/tcp or tcp6 shows it
        for address, listed in (("127.0.0.2", "0200007F"), ("127.1.2.3", "0302017F")):
            with self.subTest(address=address), webtest.host(address) as h:
                self.assertEqual(listening_sockets(h.process.pid), [(listed, h.port)])
                with socket.create_connection((address, h.port), timeout=10):
                    pass

    def test_ipv6_address(self):
        """Accepted as an address; served when civetweb has IPv6, else refused as such."""
        for address, listed in (("::1", "00000000000000000000000001000000"),
                                ("::ffff:127.0.0.3", "0000000000000000FFFF00000300007F")):
            with self.subTest(address=address):
                try:
                    h = webtest.host(address)
                except RuntimeError as e:
                    self.assertIn(f"web-host: cannot listen on {address}: this civetweb is built without IPv6\n",
                                  str(e))
                    continue
                with h:
                    self.assertEqual(listening_sockets(h.process.pid), [(listed, h.port)])


class Stop(unittest.TestCase):
    def test_signal_with_an_open_connection(self):
        for signum in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=signum.name), webtest.host() as h, rawws.Connection(h.port) as c:
                c.send(rawws.frame(0x81, b"hi"))
                self.assertEqual(c.recv_frame()[1], b"hi")
                self.assertEqual(h.stop(signum), 0)
                self.assertTrue(c.at_eof())
                self.assertEqual(h.stdout(), f"port={h.port}\ndata_len=2\n")
                self.assertEqual(h.stderr(), "")

    def test_sigint_ignored_by_inheritance_still_stops(self):
        def ignore_sigint():
            signal.signal(signal.SIGINT, signal.SIG_IGN)
        with open(os.devnull, "wb") as null:
            p = subprocess.Popen([webtest.ARGS.host, webtest.ARGS.plugin], stdout=subprocess.PIPE, stderr=null,
                                 preexec_fn=ignore_sigint)
        try:
            self.assertRegex(p.stdout.readline(), rb"^port=[1-9]\d*\n$")
            p.send_signal(signal.SIGINT)
            self.assertEqual(p.wait(20), 0)
        finally:
            p.kill()
            p.wait()
            p.stdout.close()

    def test_signal_while_output_is_not_read(self):
        """A worker blocked on a full standard-output pipe must not keep the host from stopping, even
        when no further thread can start or its parent blocked SIGALRM."""
        for signum, condition in ((signal.SIGTERM, None), (signal.SIGINT, None),
                                  (signal.SIGTERM, "no thread to spare"), (signal.SIGTERM, "SIGALRM blocked")):
            with self.subTest(signal=signum.name, condition=condition):
                options, env = [], None
                if condition == "no thread to spare":
                    skip_without_libc_fault(self)
                    options, env = ["--threads", "4"], thread_limited(5)  # four workers, the listening thread
                # The host inherits the signal mask of the thread that starts it.
                blocked = {signal.SIGALRM} if condition == "SIGALRM blocked" else set()
                mask = signal.pthread_sigmask(signal.SIG_BLOCK, blocked)
                try:
                    p = subprocess.Popen([webtest.ARGS.host, *options, webtest.ARGS.plugin], stdout=subprocess.PIPE,
                                         stderr=subprocess.DEVNULL, env=env)
                finally:
                    signal.pthread_sigmask(signal.SIG_SETMASK, mask)
                try:
                    port = int(p.stdout.readline().split(b"=")[1])
                    with rawws.Connection(port) as c:
                        stall_output(self, p, c)
                        p.send_signal(signum)
                        try:
                            self.assertEqual(p.wait(10), 0)
                        except subprocess.TimeoutExpired:
                            self.fail("still running 10 s after the signal")
                finally:
                    p.kill()
                    p.wait()
                    p.stdout.close()

    def test_signal_while_idle(self):
        with webtest.host() as h:
            self.assertEqual(h.stop(signal.SIGTERM), 0)
            self.assertEqual(h.stdout(), f"port={h.port}\n")


class TooFewThreads(unittest.TestCase):
    """Threads refused as under a process limit: no port line and status 1 unless every one starts."""

    def test_refused_unless_every_thread_starts(self):
        skip_without_libc_fault(self)
        # threads that may start (four workers first, then the listening thread), end of standard error
        cases = ((0, "web-host: cannot start the server: Cannot create first worker thread"),
                 (2, "web-host: cannot start the server: only 2 of 4 worker threads started\n"),
                 (4, "web-host: cannot start the server: the listening thread did not start\n"))
        # All at once: each waits for the threads that never report in.
        runs = [subprocess.Popen([webtest.ARGS.host, "--threads", "4", webtest.ARGS.plugin], env=thread_limited(n),
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                for n, _ in cases]
        deadline = time.monotonic() + 20
        try:
            for (threads_max, message), p in zip(cases, runs):
                with self.subTest(threads_max=threads_max):
                    try:
                        out, err = p.communicate(timeout=max(0, deadline - time.monotonic()))
                    except subprocess.TimeoutExpired:
                        self.fail("still running after 20 s")
                    self.assertEqual((p.returncode, out), (1, ""), err)
                    self.assertIn(message, err)
        finally:
            for p in runs:
                p.kill()
                p.communicate()

    def test_stops_with_no_thread_to_spare(self):
        """Every thread it may start serves; a stop needs none."""
        skip_without_libc_fault(self)
        for signum in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=signum.name):
                p = subprocess.Popen([webtest.ARGS.host, "--threads", "4", webtest.ARGS.plugin], env=thread_limited(5),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                try:
                    port_line = p.stdout.readline()
                    self.assertRegex(port_line, rb"^port=[1-9]\d*\n$")
                    with rawws.Connection(int(port_line[5:])) as c:
                        c.send(rawws.frame(0x81, b"hi"))
                        self.assertEqual(c.recv_frame()[1], b"hi")
                        p.send_signal(signum)
                        out, err = p.communicate(timeout=10)
                    self.assertEqual((p.returncode, out, err), (0, b"data_len=2\n", b""))
                finally:
                    p.kill()
                    p.communicate()


class ClosedStandardDescriptors(unittest.TestCase):
    """Started with some of descriptors 0, 1 and 2 closed: /dev/null takes their place, not a socket."""

    def test_no_client_receives_the_output(self):
        for closed in ((0, 1), (0, 1, 2), (1,), (2,)):
            with self.subTest(closed=closed), tempfile.TemporaryDirectory(prefix="web-host.") as folder:
                self.check_closed(closed, folder)

    def check_closed(self, closed, folder):
        redirections = " ".join(f"{fd}>&-" for fd in closed)
        out_path, err_path = os.path.join(folder, "stdout"), os.path.join(folder, "stderr")
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            p = subprocess.Popen(["/bin/sh", "-c", f'exec "$@" {redirections}', "sh", webtest.ARGS.host,
                                  webtest.ARGS.plugin], stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        try:
            port = wait_for_listening_port(p)
            self.assertIsNotNone(port, "it never listened")
            for fd in closed:
                self.assertEqual(os.readlink(f"/proc/{p.pid}/fd/{fd}"), "/dev/null", f"descriptor {fd}")
            # The silent client first: a socket takes the lowest free descriptor.
            with connect_when_served(port) as silent, rawws.Connection(port) as talker:
                frames = 12000  # their lines, 11 bytes each, fill the 64 KiB stream buffer twice
                talker.send(rawws.frame(0x81, b"x") * frames)
                for _ in range(frames):
                    self.assertEqual(talker.recv_frame()[1], b"x")
                silent.sock.settimeout(0.5)
                try:
                    received = silent.pending + silent.sock.recv(1 << 16)
                except socket.timeout:
                    received = silent.pending
                self.assertEqual(received[:80], b"", "a client that sent nothing received this")
            p.send_signal(signal.SIGTERM)
            self.assertEqual(p.wait(10), 0)
        finally:
            p.kill()
            p.wait()
        with open(out_path) as out, open(err_path) as err:
            expected_out = "" if 1 in closed else f"port={port}\n" + "data_len=1\n" * frames
            self.assertEqual((out.read(), err.read()), (expected_out, ""))

    def test_refused_without_dev_null(self):
        """With no /dev/null for a closed standard output, it must not serve."""
        namespace = ["unshare", "--user", "--map-root-user", "--mount"]
        if shutil.which("unshare") is None or subprocess.run([*namespace, "true"], capture_output=True).returncode:
            self.skipTest("no user and mount namespace for this user")
        command = [*namespace, "/bin/sh", "-c", 'mount -t tmpfs none /dev && exec "$@" >&-', "sh",
                   webtest.ARGS.host, webtest.ARGS.plugin]
        try:
            r = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=20)
        except subprocess.TimeoutExpired:
            self.fail("served without a standard output")
        self.assertEqual((r.returncode, r.stderr),
                         (1, "web-host: cannot open /dev/null in place of a closed standard descriptor\n"))


if __name__ == "__main__":
    webtest.main()
