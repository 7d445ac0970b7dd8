#!/usr/bin/python3
"""An interrupted ./suite run (tools/suite_run.py) on a scratch build tree with one native module
that is marked as loading the toolkit (so the run starts its X session; a case that passes at
once, two that hang) and the echo plug-in. Once the passing case has its verdict and the hanging
cases run, everything the run started must be in process groups other than the run's, so that a
terminal's signal reaches the runner alone; then Ctrl-C (SIGINT to the run's process group) or
SIGTERM to the run alone stops it within 10 s: the stopped cases read INTERRUPTED and no
"unexpected:" line blames them, the case that had ended keeps its verdict, the last line says that
the run was interrupted, the exit status is 128 + the signal, and no process of the run is alive
once it returns (found by a marker variable in its environment). With --jobs 1 the second
hanging case is still queued when the signal comes: it never runs (no results folder, 0.00 s).
It all runs in a private /tmp (tools/isolate), which must be empty afterwards.

usage: interrupt_test.py SOURCE_DIR FIXTURE_PROGRAM WEB_HOST ECHO_PLUGIN
"""
import json
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import tempfile
import time

DELIVERABLE = "fixture"
MARK = "INTERRUPT_TEST_RUN"
# (label, signal, to the whole process group, exit status, --jobs)
CASES = [
    ("Ctrl-C: SIGINT to the process group", signal.SIGINT, True, 130, 8),
    ("SIGTERM to the run", signal.SIGTERM, False, 143, 8),
    ("Ctrl-C with --jobs 1 and a case queued", signal.SIGINT, True, 130, 1),
]
# (case name, verdict); fixture_h selects the hanging row too.
ROWS = [("fixture_pass", "PASS"), ("fixture_hang", "INTERRUPTED"), ("fixture_h", "INTERRUPTED")]


def scratch_build(build, fixture, host, plugin):
    """The fixture copied into the tree, so that its processes are known by their path."""
    (build / "native-modules").mkdir(parents=True)
    program = build / "fixture"
    shutil.copy2(fixture, program)
    case_list = build / "case-list"
    case_list.write_text("#!/bin/sh\nprintf '%s\\n' /tmp/tcresult " + " ".join(c for c, _ in ROWS) + "\n")
    case_list.chmod(0o755)
    (build / "native-modules" / f"{DELIVERABLE}.json").write_text(json.dumps(
        {"deliverable": DELIVERABLE, "program": str(program), "case_list": str(case_list), "display": True}))
    for link, target in ((build / "web" / "host" / "web-host", host), (build / "web" / "echo" / "echo.so", plugin)):
        link.parent.mkdir(parents=True)
        link.symlink_to(target)


def watch_problems(source):
    """ctx.watch() given a process once the run is interrupted stops it at once: the process alone,
    or its whole process group."""
    sys.path.insert(0, str(source / "tools"))
    import suite_run
    from isolated_run import marked_processes
    ctx = suite_run.Context(source, source, source, jobs=1, timeout=60)
    ctx.interrupt(signal.SIGINT)
    problems = []
    for group in (False, True):
        mark = f"{os.getpid()}.{time.time_ns()}"
        proc = subprocess.Popen(["/bin/sh", "-c", "sleep 300 & wait"], env=dict(os.environ, **{MARK: mark}),
                                stdin=subprocess.DEVNULL, process_group=0)
        try:
            with ctx.watch(proc, group=group):
                status = proc.wait(20)
            if status != -signal.SIGTERM:
                problems.append(f"watch(group={group}) after the interruption: status {status}, want SIGTERM")
            # The shell's child goes with the group.
            deadline = time.monotonic() + 60
            while group and marked_processes(MARK, mark) and time.monotonic() < deadline:
                time.sleep(0.05)
            if group and marked_processes(MARK, mark):
                problems.append("watch(group=True) after the interruption: the process group was not stopped")
        except subprocess.TimeoutExpired:
            problems.append(f"watch(group={group}) after the interruption: the process was not stopped")
        finally:
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            proc.wait()
    return problems


def command_line(pid):
    try:
        return pathlib.Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")[:-1]
    except OSError:
        return []


def running_cases(mark, program):
    """The names of the cases whose program runs, among the processes with the marker."""
    from isolated_run import marked_processes
    return {line[-1].decode() for line in map(command_line, marked_processes(MARK, mark)) if line[-2:-1] == [program]}


def process_group(pid):
    try:
        return os.getpgid(pid)
    except ProcessLookupError:
        return None


def run_one(source, work, case):
    from isolated_run import marked_processes
    label, signum, to_group, status, jobs = case
    problems = []
    results = work / "results" / label.replace(" ", "-")
    mark = f"{os.getpid()}.{time.time_ns()}"
    env = {k: v for k, v in os.environ.items() if not k.startswith("VEYRA_")}
    env[MARK] = mark
    program = os.fsencode(work / "build" / "fixture")
    hanging = [name for name, _ in ROWS[1:1 + min(jobs, 2)]]
    queued = [name for name, _ in ROWS[1 + min(jobs, 2):]]
    run = subprocess.Popen([sys.executable, str(source / "tools" / "suite_run.py"), "--build", str(work / "build"),
                            "--results", str(results), "--timeout", "60", "--jobs", str(jobs)],
                           env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           text=True, start_new_session=True)
    try:
        # Interrupted once the passing case has its verdict and the hanging ones run.
        verdict = results / DELIVERABLE / ROWS[0][0] / "tcresult"
        deadline = time.monotonic() + 60
        while run.poll() is None and time.monotonic() < deadline:
            if verdict.exists() and set(hanging) <= running_cases(mark, program):
                break
            time.sleep(0.05)
        else:
            problems.append(f"the hanging cases {hanging} did not start with the verdict of the passing one")
        started = [pid for pid in marked_processes(MARK, mark) if pid != run.pid]
        in_group = [b" ".join(command_line(pid)).decode(errors="replace")[:80] for pid in started
                    if process_group(pid) == run.pid]
        if in_group:
            problems.append(f"in the run's process group, where the terminal's signals reach them: {in_group}")
        if not any(command_line(pid)[:1] == [b"Xvfb"] for pid in started):
            problems.append("no X server of the run was running")
        sent = time.monotonic()
        (os.killpg if to_group else os.kill)(run.pid, signum)
        out, err = run.communicate(timeout=60)
        seconds = time.monotonic() - sent
    finally:
        if run.poll() is None:
            os.killpg(run.pid, signal.SIGKILL)
            run.wait()
    left = marked_processes(MARK, mark)
    if left:
        problems.append(f"still running once it returned: {[b' '.join(command_line(pid)) for pid in left]}")
        for pid in left:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
    lines = out.splitlines()
    if run.returncode != status:
        problems.append(f"exit status {run.returncode}, want {status}; stderr {err[-600:]!r}")
    if seconds > 10:
        problems.append(f"the run took {seconds:.1f}s to stop")
    rows = {fields[0]: fields[1:] for fields in map(str.split, lines) if len(fields) == 3 and fields[0] in dict(ROWS)}
    verdicts = {name: fields[0] for name, fields in rows.items()}
    if verdicts != dict(ROWS):
        problems.append(f"verdicts {verdicts}, want {dict(ROWS)}")
    for name in queued:
        if rows.get(name, [None, None])[1] != "0.00s" or (results / DELIVERABLE / name).exists():
            problems.append(f"{name}, queued when the signal came, ran: {rows.get(name)}, "
                            f"results folder {(results / DELIVERABLE / name).exists()}")
    blamed = [line for line in lines if line.startswith("unexpected:")]
    if blamed:
        problems.append(f"unexpected lines for stopped cases: {blamed}")
    want_last = f"interrupted by {signal.Signals(signum).name}: "
    if not lines or not lines[-1].startswith(want_last):
        problems.append(f"last line {lines[-1] if lines else None!r}, want one beginning {want_last!r}")
    return problems


def inside(source, work):
    sys.path.insert(0, str(source / "tests" / "support"))
    from isolated_run import check_table
    os.mkdir("/tmp/.X11-unix")
    os.chmod("/tmp/.X11-unix", 0o1777)
    return check_table(CASES, lambda case: run_one(source, work, case), jobs=1)


def main():
    if sys.argv[1] == "--inside":
        return inside(pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3]))
    source, fixture, host, plugin = (pathlib.Path(a).resolve() for a in sys.argv[1:5])
    sys.path.insert(0, str(source / "tests" / "support"))
    from isolated_run import report, skip_without_private_tmp
    skip_without_private_tmp(source / "tools" / "isolate")
    watched = report(watch_problems(source), "watch() stops a process given to it after the interruption")
    work = pathlib.Path(tempfile.mkdtemp(prefix="interrupt-test-", dir=os.getcwd()))
    try:
        scratch_build(work / "build", fixture, host, plugin)
        left = work / "left"
        # The runs inside write their results into the build tree.
        status = subprocess.run([str(source / "tools" / "isolate"), "--write-tree", str(left), sys.executable,
                                 str(pathlib.Path(__file__).resolve()), "--inside", str(source), str(work)],
                                stdin=subprocess.DEVNULL).returncode
        remaining = sorted(str(p.relative_to(left)) for p in left.rglob("*"))
        if remaining != [".X11-unix"]:
            print(f"FAIL the interrupted runs left in /tmp: {remaining}")
        return 1 if status or watched or remaining != [".X11-unix"] else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
