"""Shared by the process-level native tests: run a program in a private /tmp prepared with given
files, collect what it left there, and check a table of cases in parallel."""
import base64
import concurrent.futures
import dataclasses
import os
import pathlib
import re
import shutil
import stat
import struct
import subprocess
import sys
import tempfile

SKIPPED = 77  # exit status of a test that cannot run here
# Whether a case can give a file to another user: tools/isolate maps one user id only for a caller
# who is not root.
OTHER_USERS = os.geteuid() == 0
DIRECTORY = object()  # a /tmp entry that is a directory (a file that cannot be opened)
FIFO = object()       # a /tmp entry that is a FIFO
ABSENT = None


@dataclasses.dataclass(frozen=True)
class Link:
    """A /tmp entry that is a symbolic link, with its target."""
    target: str
FAILED_START = b"Unable to execute test cases: ui_app_main API call gets failed"


def not_written(file):
    """The one line on standard error of a fixed /tmp file that could not be written."""
    return re.compile(rb"/tmp/" + re.escape(file.encode()) + rb" not written: [^\n]+\n")


def phase_lines(name, phases=("Start up", "Body", "Clean up")):
    """The launcher's platform-log lines for a case started as `name`."""
    return "".join(f"4|NativeVRK|{name} : {phase}\n" for phase in phases).encode()


def verdict_problems(outcome, verdict, file="tcresult"):
    """[] when the verdict file holds `verdict` as "%d" formats it, else one problem line."""
    got = outcome.files.get(file, ABSENT)
    want = str(verdict).encode()
    return [] if got == want else [f"/tmp/{file}: got {got!r}, want {want!r}"]


def message_log_problems(outcome, pattern, lines):
    """[] when /tmp/tclog matches `pattern` whole, else the log and the wanted messages, one a
    line (messages end with the two characters backslash and n)."""
    log = outcome.files.get("tclog", b"")
    if pattern.fullmatch(log):
        return []
    return ["/tmp/tclog:\n       got  " + log.decode(errors="replace").replace("\\n", "\\n\n            ")
            + "\n       want " + "\\n\n            ".join(lines)]


def every_body_fails_somewhere(bodies, failing):
    """Prints a FAIL line for each body that no injected fault fails; true when there is none."""
    missing = sorted(set(bodies) - set(failing))
    for name in missing:
        print(f"FAIL no injected fault fails {name}")
    return not missing


def record(key, value):
    """One serialised bundle record: size, type 1, key size, key, value size, value."""
    k = key.encode() + b"\0"
    v = value.encode() + b"\0"
    return struct.pack("=III", 16 + len(k) + len(v), 1, len(k)) + k + struct.pack("=I", len(v)) + v


def encoded(*pairs):
    return base64.b64encode(b"".join(record(k, v) for k, v in pairs)).decode()


def b64(raw):
    return base64.b64encode(raw).decode()


@dataclasses.dataclass
class Outcome:
    status: int
    stdout: bytes
    stderr: bytes
    files: dict  # name in /tmp -> bytes, DIRECTORY, FIFO or Link


def skip_without_private_tmp(isolate):
    """Ends the test when tools/isolate cannot give a case a private /tmp here, with isolate's line
    saying why, which CTest reads as a skip (veyra_needs_private_tmp() in cmake/VeyraHelpers.cmake)."""
    check = subprocess.run([str(isolate), "--check"], stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if check.returncode != 0:
        print(check.stderr.strip())
        sys.exit(SKIPPED)


# Shell commands that shrink the private /tmp (a mount over it would hide a checkout there) and
# fill it. The options of the mount as listed are not given again: in a user namespace its uid= is
# unmapped.
FILL_TMP = ("mount -n --options-source disable -o remount,size=64k /tmp && "
            "{ head -c 1M /dev/zero >/tmp/fill; } 2>/dev/null; [ -s /tmp/fill ]")


def preload_env(*libraries):
    """The variables that preload the libraries (paths; None is left out): LD_PRELOAD names them
    without their folders, which go to LD_LIBRARY_PATH, since LD_PRELOAD splits at spaces."""
    paths = [pathlib.Path(library) for library in libraries if library]
    folders = [str(path.parent) for path in paths] + list(filter(None, [os.environ.get("LD_LIBRARY_PATH")]))
    return {"LD_PRELOAD": ":".join(path.name for path in paths), "LD_LIBRARY_PATH": ":".join(dict.fromkeys(folders))}


def run_isolated(isolate, program, args, tmp_files, env=None, timeout=20):
    """Runs program in a private /tmp that holds tmp_files (name -> bytes or DIRECTORY)."""
    # Outside /tmp: the private /tmp hides the real one.
    work = pathlib.Path(tempfile.mkdtemp(prefix="native-test-", dir=os.getcwd()))
    try:
        stage, out = work / "stage", work / "out"
        stage.mkdir()
        for name, content in tmp_files.items():
            if content is DIRECTORY:
                (stage / name).mkdir()
            else:
                (stage / name).write_bytes(content)
        environment = {k: v for k, v in os.environ.items() if not k.startswith("VEYRA_")}
        environment.update({"G_DEBUG": "fatal-criticals", "VEYRA_DLOG_FILE": "/tmp/dlog"})
        environment.update(env or {})
        # The stage is copied into the private /tmp (which keeps the mode of a /tmp), then the
        # program replaces the shell.
        command = [isolate, "--timeout", str(timeout), str(out), "/bin/sh", "-c",
                   'cp -a "$0"/. /tmp/ && chmod 1777 /tmp && exec "$@"', str(stage), program, *args]
        done = subprocess.run(command, env=environment, stdin=subprocess.DEVNULL, capture_output=True)
        files = {}
        for entry in out.iterdir():
            mode = entry.lstat().st_mode
            files[entry.name] = (Link(os.readlink(entry)) if stat.S_ISLNK(mode) else DIRECTORY if stat.S_ISDIR(mode)
                                 else FIFO if stat.S_ISFIFO(mode) else entry.read_bytes())
        return Outcome(done.returncode, done.stdout, done.stderr, files)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def compare(outcome, expected):
    """Differences between an outcome and the expected dict (status, stdout, stderr, files).
    stderr may be the string "one line": exactly one newline-terminated line, or a pattern
    (not_written()) that it matches whole."""
    problems = []
    for field in ("status", "stdout"):
        if field in expected and getattr(outcome, field) != expected[field]:
            problems.append(f"{field}: got {getattr(outcome, field)!r}, want {expected[field]!r}")
    want_err = expected.get("stderr", b"")
    if want_err == "one line":
        err = outcome.stderr
        if not (err.endswith(b"\n") and err.count(b"\n") == 1):
            problems.append(f"stderr: want one diagnostic line, got {err!r}")
    elif isinstance(want_err, re.Pattern):
        if not want_err.fullmatch(outcome.stderr):
            problems.append(f"stderr: got {outcome.stderr!r}, want {want_err.pattern!r}")
    elif outcome.stderr != want_err:
        problems.append(f"stderr: got {outcome.stderr!r}, want {want_err!r}")
    for name, want in expected.get("files", {}).items():
        got = outcome.files.get(name, ABSENT)
        if got != want:
            show = lambda v: ("absent" if v is ABSENT else "a directory" if v is DIRECTORY
                              else "a FIFO" if v is FIFO else repr(v))
            problems.append(f"/tmp/{name}: got {show(got)}, want {show(want)}")
    return problems


def report(problems, passed=None):
    """Prints a FAIL line for each problem, or the passed line when there is none; returns the
    exit status."""
    for p in problems:
        print("FAIL", p)
    if not problems and passed:
        print("ok   " + passed)
    return 1 if problems else 0


def check_table(cases, run_one, jobs=8):
    """Runs every (label, ...) case through run_one -> list of problems; prints and returns 0/1."""
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        results = list(pool.map(run_one, cases))
    for case, problems in zip(cases, results):
        if problems:
            failed += 1
            print(f"FAIL {case[0]}")
            for p in problems:
                print(f"     {p}")
        else:
            print(f"ok   {case[0]}")
    print(f"{len(cases) - failed} of {len(cases)} cases passed")
    sys.stdout.flush()
    return 1 if failed else 0


def marked_processes(name, value):
    """PIDs of the live processes (other than this one) whose environment holds name=value: a test
    gives what it starts a marker of its own and finds by it whatever is left running."""
    sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tools"))
    from toolkit_env import with_env
    return with_env(name, value)
