#!/usr/bin/python3
"""An interrupted ./suite run (tools/suite_run.py) on a scratch build tree with one native module (a
case that passes at once, two that hang) and the echo plug-in: Ctrl-C (SIGINT to the run's process
group) and SIGTERM to the run alone each stop it within seconds; the stopped cases read INTERRUPTED
and no "unexpected:" line blames them, the case that had ended keeps its verdict, the last line says
that the run was interrupted, the exit status is 128 + the signal, and nothing is left running. It
all runs in a private /tmp (tools/isolate), which must be empty afterwards.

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
# (label, signal, to the whole process group, exit status)
CASES = [
    ("Ctrl-C: SIGINT to the process group", signal.SIGINT, True, 130),
    ("SIGTERM to the run", signal.SIGTERM, False, 143),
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
        {"deliverable": DELIVERABLE, "program": str(program), "case_list": str(case_list)}))
    for link, target in ((build / "web" / "host" / "web-host", host), (build / "web" / "echo" / "echo.so", plugin)):
        link.parent.mkdir(parents=True)
        link.symlink_to(target)


def ancestors():
    """This process and those it descends from."""
    pids, pid = set(), os.getpid()
    while pid > 1:
        pids.add(pid)
        with open(f"/proc/{pid}/stat") as stat:
            pid = int(stat.read().rpartition(")")[2].split()[1])
    return pids


def running_under(folder):
    """PIDs of the processes (other than this one's ancestors) whose command line names something in
    folder."""
    marker = os.fsencode(str(folder))
    pids, mine = [], ancestors()
    for entry in os.scandir("/proc"):
        if entry.name.isdigit() and int(entry.name) not in mine:
            try:
                with open(f"/proc/{entry.name}/cmdline", "rb") as cmdline:
                    if marker in cmdline.read():
                        pids.append(int(entry.name))
            except OSError:
                continue
    return pids


def run_one(source, work, case):
    label, signum, to_group, status = case
    problems = []
    results = work / "results" / str(signum)
    env = {k: v for k, v in os.environ.items() if not k.startswith("VEYRA_")}
    run = subprocess.Popen([sys.executable, str(source / "tools" / "suite_run.py"), "--build", str(work / "build"),
                            "--results", str(results), "--timeout", "60"],
                           env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           text=True, start_new_session=True)
    try:
        # Interrupted once the passing case has its verdict and the hanging ones have started.
        started = [results / DELIVERABLE / name / "tcresult" for name, _ in ROWS[:1]]
        deadline = time.monotonic() + 30
        while not all(p.exists() for p in started) and time.monotonic() < deadline and run.poll() is None:
            time.sleep(0.05)
        time.sleep(0.5)
        sent = time.monotonic()
        (os.killpg if to_group else os.kill)(run.pid, signum)
        out, err = run.communicate(timeout=20)
        seconds = time.monotonic() - sent
    finally:
        if run.poll() is None:
            os.killpg(run.pid, signal.SIGKILL)
            run.wait()
    lines = out.splitlines()
    if run.returncode != status:
        problems.append(f"exit status {run.returncode}, want {status}; stderr {err[-600:]!r}")
    if seconds > 10:
        problems.append(f"the run took {seconds:.1f}s to stop")
    verdicts = {}
    for line in lines:
        fields = line.split()
        if len(fields) >= 2 and fields[0] in dict(ROWS):
            verdicts[fields[0]] = fields[1]
    if verdicts != dict(ROWS):
        problems.append(f"verdicts {verdicts}, want {dict(ROWS)}")
    blamed = [line for line in lines if line.startswith("unexpected:")]
    if blamed:
        problems.append(f"unexpected lines for stopped cases: {blamed}")
    want_last = f"interrupted by {signal.Signals(signum).name}: "
    if not lines or not lines[-1].startswith(want_last):
        problems.append(f"last line {lines[-1] if lines else None!r}, want one beginning {want_last!r}")
    left = running_under(work)
    for _ in range(20):
        if not left:
            break
        time.sleep(0.05)
        left = running_under(work)
    if left:
        problems.append(f"still running: {left}")
        for pid in left:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
    return problems


def inside(source, work):
    sys.path.insert(0, str(source / "tests" / "support"))
    from isolated_run import check_table
    return check_table(CASES, lambda case: run_one(source, work, case), jobs=1)


def main():
    if sys.argv[1] == "--inside":
        return inside(pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3]))
    source, fixture, host, plugin = (pathlib.Path(a).resolve() for a in sys.argv[1:5])
    sys.path.insert(0, str(source / "tests" / "support"))
    from isolated_run import skip_without_private_tmp
    skip_without_private_tmp(source / "tools" / "isolate")
    work = pathlib.Path(tempfile.mkdtemp(prefix="interrupt-test-", dir=os.getcwd()))
    try:
        scratch_build(work / "build", fixture, host, plugin)
        left = work / "left"
        # The runs inside write their results into the build tree.
        status = subprocess.run([str(source / "tools" / "isolate"), "--write-tree", str(left), sys.executable,
                                 str(pathlib.Path(__file__).resolve()), "--inside", str(source), str(work)],
                                stdin=subprocess.DEVNULL).returncode
        remaining = sorted(str(p.relative_to(left)) for p in left.rglob("*"))
        if remaining:
            print(f"FAIL the interrupted runs left in /tmp: {remaining}")
        return 1 if status or remaining else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
