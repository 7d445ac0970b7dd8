#!/usr/bin/python3
"""The toolkit test environment: a virtual X server with a window manager, and toolkit programs
run in it as the TETware controller runs them.

  XSession            Xvfb (display chosen by the server) plus fluxbox, started and stopped by PID
  run_program(...)    one program in its own temporary working directory with its own HOME (its
                      cache folder below it) and XDG_RUNTIME_DIR (0700), TET_ROOT set, the IC list on its command line;
                      returns its exit status, output and results journal (tet_xres)
  tp_verdicts(...)    the verdict of every test purpose in a journal
  load_reference()    the reference verdict table (tests/toolkit/reference_verdicts.tsv)

As a command: toolkit_env.py [--fault FUNCTION:MODE] PROGRAM [IC...] runs one program in a fresh
session and prints its output and journal.
"""
import argparse
import dataclasses
import functools
import os
import pathlib
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# Left unset unless a test is about them: the toolkit then picks its defaults.
TOOLKIT_SELECTORS = ("ELM_ENGINE", "ELM_DISPLAY", "ELM_PROFILE", "ELM_ACCEL", "ECORE_EVAS_ENGINE")

FAULT_LIBRARY = "toolkit-tests/libuitest_fault.so"  # relative to the build folder
# Installed beside the programs and found by them in their working directory (the quick-launch
# programs hand "./module.so" to the toolkit).
BESIDE_FILES = ("module.so",)
REFERENCE = pathlib.Path(__file__).resolve().parent.parent / "tests" / "toolkit" / "reference_verdicts.tsv"
# Popen arguments of a process group of its own: the terminal's signals do not reach it, and the
# one who started it stops it.
OWN_GROUP = {"process_group": 0}


def _stop(proc, grace):
    """SIGTERM, then SIGKILL after grace seconds; always reaps."""
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(grace)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


class Cancelled(RuntimeError):
    """The session was cancelled while it started."""


class XSession:
    """Xvfb and fluxbox for as long as the object is open (a context manager), each in a process
    group of its own. cancel: an event that, once set, ends a start that has not finished
    (Cancelled)."""

    def __init__(self, screen="1280x1024x24", cancel=None):
        self.screen = screen
        self.cancel = cancel
        self.display = None
        self.xvfb = None
        self.wm = None
        self._home = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    @property
    def pids(self):
        return [p.pid for p in (self.xvfb, self.wm) if p]

    def start(self, timeout=20.0, attempts=3):
        # fluxbox now and then exits while it sets itself up; a fresh session then starts.
        for attempt in range(attempts):
            try:
                self._start_server(timeout)
                self._start_wm(timeout)
                return
            except Cancelled:
                self.stop()
                raise
            except RuntimeError:
                self.stop()
                if attempt == attempts - 1:
                    raise
            except BaseException:
                self.stop()
                raise

    def _start_server(self, timeout):
        read_fd, write_fd = os.pipe()
        try:
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", self.screen, "-nolisten", "tcp"],
                pass_fds=[write_fd], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL, **OWN_GROUP)
        finally:
            os.close(write_fd)
        try:
            number = b""
            deadline = time.monotonic() + timeout
            os.set_blocking(read_fd, False)
            while not number.endswith(b"\n"):
                self._check_cancel()
                if time.monotonic() > deadline or self.xvfb.poll() is not None:
                    raise RuntimeError("Xvfb did not start")
                try:
                    chunk = os.read(read_fd, 32)
                except BlockingIOError:
                    time.sleep(0.01)
                    continue
                if not chunk:
                    raise RuntimeError("Xvfb did not report its display")
                number += chunk
        finally:
            os.close(read_fd)
        self.display = ":" + number.decode().strip()

    def _start_wm(self, timeout):
        self._home = tempfile.mkdtemp(prefix="veyra-wm-")
        env = dict(os.environ, DISPLAY=self.display, HOME=self._home)
        log_path = os.path.join(self._home, "fluxbox.log")
        with open(log_path, "w") as log:
            self.wm = subprocess.Popen(["fluxbox"], env=env, cwd=self._home, stdin=subprocess.DEVNULL,
                                       stdout=log, stderr=log, **OWN_GROUP)
        # The window manager is in charge once it names its check window on the root window.
        deadline = time.monotonic() + timeout
        while True:
            self._check_cancel()
            probe = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                                   capture_output=True, text=True, **OWN_GROUP)
            if "window id" in probe.stdout:
                return
            if time.monotonic() > deadline or self.wm.poll() is not None:
                with open(log_path, errors="replace") as log:
                    tail = log.read()[-1000:]
                raise RuntimeError(f"fluxbox did not start (status {self.wm.poll()}):\n{tail}")
            time.sleep(0.02)

    def _check_cancel(self):
        if self.cancel is not None and self.cancel.is_set():
            raise Cancelled("the X session was cancelled while it started")

    def stop(self):
        if self.wm:
            _stop(self.wm, 2.0)
            self.wm = None
        if self.xvfb:
            _stop(self.xvfb, 5.0)
            self.xvfb = None
        if self._home:
            shutil.rmtree(self._home, ignore_errors=True)
            self._home = None


@dataclasses.dataclass
class JournalLine:
    code: int
    fields: list
    text: str
    raw: str


@dataclasses.dataclass
class Run:
    program: str
    ics: list
    returncode: int        # negative: ended by that signal
    timed_out: bool
    stdout: str
    stderr: str
    journal_text: str
    seconds: float

    @property
    def journal(self):
        return parse_journal(self.journal_text)


def parse_journal(text):
    lines = []
    for raw in text.splitlines():
        code, sep, rest = raw.partition("|")
        data, _, message = rest.partition("|")
        try:
            lines.append(JournalLine(int(code), data.split(), message, raw))
        except ValueError:
            lines.append(JournalLine(-1, [], raw, raw))
    return lines


@dataclasses.dataclass
class TPVerdict:
    ic: int
    tp: int           # position within its IC, from 1
    testnum: int
    verdict: str      # the 220 line's text, or "NO RESULT LINE" when the TP never ended
    messages: list    # texts of the 520 lines written while it ran


def tp_verdicts(lines):
    """Every test purpose that started, in journal order."""
    verdicts, ic, tp, current = [], 0, 0, None
    for line in lines:
        if line.code == 400 and line.fields:
            ic, tp = int(line.fields[1]), 0
        elif line.code == 200 and len(line.fields) >= 2:
            tp += 1
            current = TPVerdict(ic, tp, int(line.fields[1]), "NO RESULT LINE", [])
            verdicts.append(current)
        elif line.code == 520 and current is not None and current.verdict == "NO RESULT LINE":
            current.messages.append(line.text)
        elif line.code == 220 and current is not None:
            current.verdict = line.text
    return verdicts


@dataclasses.dataclass
class Expected:
    program: str
    ic: int
    tp: int           # position within its IC, from 1
    name: str
    verdicts: tuple   # the verdicts this environment gives
    why: str


def load_reference(path=REFERENCE):
    """{program: [Expected, ...]} in table order."""
    table = {}
    for line in pathlib.Path(path).read_text().splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        program, ic, name, verdicts, why = (line.split("\t") + [""])[:5]
        rows = table.setdefault(program, [])
        tp = 1 + sum(1 for r in rows if r.ic == int(ic))
        rows.append(Expected(program, int(ic), tp, name, tuple(verdicts.split("|")), why))
    return table


def _alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rpartition(")")[2].split()[0] != "Z"
    except (FileNotFoundError, ProcessLookupError, IndexError):
        return False


def with_env(name, value):
    """The live processes (other than this one) whose environment has name=value, by PID."""
    marker = os.fsencode(f"{name}={value}")
    pids = []
    for entry in os.scandir("/proc"):
        if not entry.name.isdigit() or int(entry.name) == os.getpid():
            continue
        try:
            with open(f"/proc/{entry.name}/environ", "rb") as environ:
                if marker in environ.read().split(b"\0"):
                    pids.append(int(entry.name))
        except OSError:
            continue
    return [pid for pid in pids if _alive(pid)]


def with_home(home):
    """The live processes whose environment has HOME=home, by PID."""
    return with_env("HOME", home)


def stop_marked(name, value, grace=2.0):
    """Stops, by PID, the processes whose environment has name=value (SIGTERM, then SIGKILL to
    those that still have it after grace seconds) and returns once none is alive. A process that
    one of them was starting shows up in a later look, so look until one finds none."""
    def signal_all(pids, signum, wait):
        for pid in pids:
            try:
                os.kill(pid, signum)
            except (ProcessLookupError, PermissionError):
                pass
        deadline = time.monotonic() + wait
        while any(_alive(pid) for pid in pids) and time.monotonic() < deadline:
            time.sleep(0.01)

    for _ in range(5):
        pids = with_env(name, value)
        if not pids:
            return
        signal_all(pids, signal.SIGTERM, grace)
        signal_all([pid for pid in with_env(name, value) if pid in pids], signal.SIGKILL, 5.0)


def stop_helpers(home, grace=2.0):
    """Stops the helpers a program left running with its HOME (the toolkit starts a desktop-file
    daemon in a session of its own, which outlives the program)."""
    stop_marked("HOME", home, grace)


@functools.cache
def _no_core():
    """No core dumps from this process and what it starts. The limit is process-wide: it is set
    once, in the parent, rather than in a pre-exec hook, which is unsafe while other threads start
    programs too."""
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def home_env(home):
    """HOME and the cache folder below it. The GL library takes its shader cache folder from
    XDG_CACHE_HOME, else from the home in the password database, never from HOME."""
    return {"HOME": str(home), "XDG_CACHE_HOME": f"{home}/.cache"}


def program_env(display, home, runtime, root, config, extra=None):
    """The environment of a program whose scratch folder is root. Its temporary files go there
    too (TMPDIR): the toolkit's desktop-file daemon leaves a log file in it at every start."""
    env = {k: v for k, v in os.environ.items() if k not in TOOLKIT_SELECTORS and not k.startswith("TET_")}
    env.update(home_env(home), XDG_RUNTIME_DIR=str(runtime), TET_ROOT=str(root), TET_ACTIVITY="0",
               TET_CONFIG=str(config), TMPDIR=str(root), ECORE_NO_SYSTEM_MODULES="1", EINA_LOG_BACKTRACE="0")
    if display is None:
        env.pop("DISPLAY", None)
    else:
        env["DISPLAY"] = display
    env.update(extra or {})
    return {k: v for k, v in env.items() if v is not None}


def run_program(program, ics=("all",), display=None, extra_env=None, timeout=60.0, keep=None,
                during=None, beside=True):
    """Runs a toolkit program as the controller does and returns a Run.

    display: the X display, or None to run without one. extra_env: variables to add (a value of
    None removes one). keep: a folder that receives the program's tet_xres, stdout and stderr.
    during(proc, env): called once the program has started, while it runs. beside: whether the
    files of BESIDE_FILES found beside the program are copied into its working directory.
    """
    program = pathlib.Path(program).resolve()
    with tempfile.TemporaryDirectory(prefix="veyra-tet-", ignore_cleanup_errors=True) as tmp:
        root = pathlib.Path(tmp)
        work = root / "tet_tmp_dir" / program.name
        home, runtime = root / "home", root / "runtime"
        for folder in (work, home, runtime):
            folder.mkdir(parents=True)
            folder.chmod(0o700)
        for name in BESIDE_FILES if beside else ():
            if (program.parent / name).exists():
                shutil.copy2(program.parent / name, work / name)
        config = root / "tet_exec.cfg"
        config.write_text("")
        env = program_env(display, home, runtime, root, config, extra_env)
        out_path, err_path = root / "stdout", root / "stderr"
        with open(out_path, "w") as out_file, open(err_path, "w") as err_file:
            _no_core()
            started = time.monotonic()
            proc = subprocess.Popen([str(program), *ics], cwd=work, env=env, stdin=subprocess.DEVNULL,
                                    stdout=out_file, stderr=err_file, start_new_session=True)
            timed_out = False
            try:
                if during:
                    during(proc, env)
                proc.wait(timeout)
            except subprocess.TimeoutExpired:
                timed_out = True
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.wait()
            seconds = time.monotonic() - started
            # Helpers the toolkit spawned end with the program (found by its HOME, which extra_env may set).
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            stop_helpers(env.get("HOME", home))
        out = out_path.read_text(errors="replace")
        err = err_path.read_text(errors="replace")
        journal_path = work / "tet_xres"
        journal = journal_path.read_text(errors="replace") if journal_path.exists() else ""
        if keep:
            keep = pathlib.Path(keep)
            keep.mkdir(parents=True, exist_ok=True)
            (keep / "tet_xres").write_text(journal)
            (keep / "stdout").write_text(out)
            (keep / "stderr").write_text(err)
        return Run(program.name, list(ics), proc.returncode, timed_out, out, err, journal, seconds)


def fault_env(build, fault):
    """Variables that preload the fault library with UITEST_FAULT=fault. The library is named
    without its folder, which is looked up through LD_LIBRARY_PATH: LD_PRELOAD splits at spaces."""
    library = pathlib.Path(build).resolve() / FAULT_LIBRARY
    search = ":".join(filter(None, [str(library.parent), os.environ.get("LD_LIBRARY_PATH")]))
    return {"LD_PRELOAD": library.name, "LD_LIBRARY_PATH": search, "UITEST_FAULT": fault}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--fault", help="FUNCTION:MODE for the fault library")
    parser.add_argument("--build", default="build/default")
    parser.add_argument("program")
    parser.add_argument("ics", nargs="*", default=["all"])
    args = parser.parse_args()
    extra = fault_env(args.build, args.fault) if args.fault else None
    with XSession() as session:
        run = run_program(args.program, args.ics, session.display, extra)
    sys.stdout.write(run.stdout)
    sys.stderr.write(run.stderr)
    print(f"--- exit {run.returncode}, {run.seconds:.2f}s, tet_xres:")
    sys.stdout.write(run.journal_text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
