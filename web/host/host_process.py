"""Starts web-host with a plug-in on a free loopback port and stops it (for tests, the suite and benchmarks)."""
import pathlib
import re
import signal
import subprocess
import tempfile
import threading
import time

PORT_LINE = re.compile(rb"^port=(\d+)\n", re.M)


class Host:
    """A running web-host; its standard output and error go to files in `folder`.

    With `discard_stdout`, standard output goes to a pipe that is read and thrown away after the
    port line instead (benchmarks: the per-frame lines then cost no disk writes). `options` come
    before the plug-in, `args` after the port."""

    def __init__(self, host, plugin, folder=None, args=(), start_timeout=20.0, discard_stdout=False, options=()):
        self._tmp = None
        if folder is None:
            self._tmp = tempfile.TemporaryDirectory(prefix="web-host.")
            folder = self._tmp.name
        self.folder = pathlib.Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        self.stdout_path = self.folder / "host.stdout"
        self.stderr_path = self.folder / "host.stderr"
        self._first_line = b""
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.process = subprocess.Popen([str(host), *options, str(plugin), "0", *args], stdin=subprocess.DEVNULL,
                                            stdout=subprocess.PIPE if discard_stdout else out, stderr=err)
        if discard_stdout:
            threading.Thread(target=self._discard, daemon=True).start()
        self.returncode = None
        self.port = self._wait_for_port(start_timeout)

    def _discard(self):
        self._first_line = self.process.stdout.readline()
        while self.process.stdout.read(1 << 16):
            pass

    def _output_so_far(self):
        return self._first_line if self.process.stdout is not None else self.stdout_path.read_bytes()

    def _wait_for_port(self, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            match = PORT_LINE.search(self._output_so_far())
            if match:
                return int(match.group(1))
            if self.process.poll() is not None:
                break
            time.sleep(0.02)
        self.stop(signal.SIGKILL)
        message = f"web-host printed no port (status {self.process.returncode}): {self.stderr()}"
        self.close()
        raise RuntimeError(message)

    def alive(self):
        return self.process.poll() is None

    def stop(self, signum=signal.SIGTERM, timeout=20.0):
        """Sends `signum` and returns the exit status (negative for a signal); kills it after `timeout`."""
        if self.process.poll() is None:
            self.process.send_signal(signum)
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.returncode = self.process.returncode
        return self.returncode

    def stdout(self):
        return self.stdout_path.read_text(errors="replace")

    def stderr(self):
        return self.stderr_path.read_text(errors="replace")

    def close(self):
        self.stop(signal.SIGKILL)
        if self._tmp is not None:
            self._tmp.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def url(port, path="/echo"):
    return f"ws://127.0.0.1:{port}{path}"
