#!/usr/bin/python3
"""Runs every built deliverable the way its outside party would and prints verdict tables.

Each module in tools/runners/ contributes one family of deliverables. A runner module defines
  ORDER: int                 position among the families
  run(ctx) -> list[Table]    one table per deliverable
The families run at the same time; their tables are printed in ORDER. The exit status is 0 when
every row has its expected verdict, else 1 after one line per row that has not.

The runner alone takes the terminal's signals: everything it starts runs in a process group of its
own (Popen arguments toolkit_env.OWN_GROUP), so that SIGINT or SIGTERM reaches the
runner only, which then stops the cases that run (ctx.watch() names them): they and those not yet
started read INTERRUPTED (ctx.interrupted), and the run exits 128 + the signal's number.
"""
import argparse
import concurrent.futures
import contextlib
import dataclasses
import importlib.util
import os
import pathlib
import select
import signal
import subprocess
import sys
import threading
import time

import toolkit_env

INTERRUPTED = "INTERRUPTED"


@dataclasses.dataclass
class Row:
    case: str
    verdict: str          # e.g. "PASS", "FAIL", "TIMEOUT", "UNRESOLVED"
    seconds: float
    passed: bool
    expected: str = "PASS"      # the verdict this row should have, "A|B" for either
    as_expected: bool = None    # whether it has it; by default, whether it passed

    def __post_init__(self):
        if self.as_expected is None:
            self.as_expected = self.passed


@dataclasses.dataclass
class Table:
    deliverable: str
    rows: list
    reference: str = None   # where the expected verdicts other than PASS are listed, if any


@dataclasses.dataclass
class Context:
    source: pathlib.Path
    build: pathlib.Path
    results: pathlib.Path
    jobs: int
    timeout: float
    no_private_tmp: str = None   # why tools/isolate cannot run a case here, if it cannot
    interrupted: threading.Event = dataclasses.field(default_factory=threading.Event)
    signal_number: int = None
    _running: dict = dataclasses.field(default_factory=dict)
    _lock: threading.Lock = dataclasses.field(default_factory=threading.Lock)

    @contextlib.contextmanager
    def watch(self, proc, group=False):
        """While open, an interruption sends SIGTERM to proc (to its process group if group)."""
        with self._lock:
            self._running[proc.pid] = group
            stop = self.interrupted.is_set()
        try:
            if stop:
                self._terminate(proc.pid, group)
            yield proc
        finally:
            with self._lock:
                self._running.pop(proc.pid, None)

    def interrupt(self, signum):
        with self._lock:
            if self.signal_number is None:
                self.signal_number = signum
            self.interrupted.set()
            running = dict(self._running)
        for pid, group in running.items():
            self._terminate(pid, group)

    @staticmethod
    def _terminate(pid, group):
        try:
            (os.killpg if group else os.kill)(pid, signal.SIGTERM)
        except (ProcessLookupError, PermissionError):
            pass


def take_signals(ctx, signums=(signal.SIGINT, signal.SIGTERM)):
    """ctx.interrupt(signum) on each of signums, at once: a thread of its own reads the signal's
    number from the wakeup pipe, whatever the main thread waits on (Python runs its handlers in the
    main thread only, and only once that thread runs again)."""
    read_fd, write_fd = os.pipe()
    os.set_blocking(write_fd, False)
    signal.set_wakeup_fd(write_fd, warn_on_full_buffer=False)
    for signum in signums:
        signal.signal(signum, lambda number, frame: None)

    def note():
        while True:
            select.select([read_fd], [], [])
            for number in os.read(read_fd, 64):
                if number in signums:
                    ctx.interrupt(number)

    threading.Thread(target=note, name="signals", daemon=True).start()


def status_text(returncode):
    """The exit status of a process as a row shows it: "exit N", or "killed by SIGNAME"."""
    if returncode < 0:
        try:
            return f"killed by {signal.Signals(-returncode).name}"
        except ValueError:
            return f"killed by signal {-returncode}"
    return f"exit {returncode}"


def load_runners(folder):
    runners = []
    for path in sorted(folder.glob("*.py")):
        spec = importlib.util.spec_from_file_location(f"runners.{path.stem}", path)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        runners.append(module)
    return sorted(runners, key=lambda m: getattr(m, "ORDER", 100))


def counts(rows):
    """The totals of rows in words: passed, failed as expected, not as expected, interrupted."""
    ended = [r for r in rows if r.verdict != INTERRUPTED]
    passed = sum(r.passed and r.as_expected for r in ended)
    failed_as_expected = sum(r.as_expected and not r.passed for r in ended)
    return passed, failed_as_expected, len(ended) - passed - failed_as_expected, len(rows) - len(ended)


def totals_text(tables):
    passed, expected_fail, unexpected, stopped = counts([r for t in tables for r in t.rows])
    parts = [f"{passed} passed"]
    if expected_fail:
        where = sorted({t.reference for t in tables
                        if t.reference and any(r.as_expected and not r.passed and r.verdict != INTERRUPTED
                                               for r in t.rows)})
        parts.append(f"{expected_fail} failed as expected" + (f" (listed in {', '.join(where)})" if where else ""))
    if unexpected:
        parts.append(f"{unexpected} not as expected")
    if stopped:
        parts.append(f"{stopped} interrupted")
    return ", ".join(parts)


def print_table(table, out):
    width = max([len("case")] + [len(r.case) for r in table.rows])
    vwidth = max([len("verdict")] + [len(r.verdict) for r in table.rows])
    out.write(f"\n== {table.deliverable} ==\n")
    out.write(f"{'case':<{width}}  {'verdict':<{vwidth}}  time\n")
    for r in table.rows:
        out.write(f"{r.case:<{width}}  {r.verdict:<{vwidth}}  {r.seconds:6.2f}s\n")
    out.write(f"{table.deliverable}: {totals_text([table])}\n")


def private_tmp_problem(source):
    """None when tools/isolate can give a case a private /tmp, else why not."""
    check = subprocess.run([str(source / "tools" / "isolate"), "--check"], stdin=subprocess.DEVNULL,
                           capture_output=True, text=True, **toolkit_env.OWN_GROUP)
    return None if check.returncode == 0 else (check.stderr.strip().splitlines() or ["isolate failed"])[-1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, type=pathlib.Path)
    parser.add_argument("--results", required=True, type=pathlib.Path)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1,
                        help="cases run at once in each family (the families run at the same time)")
    parser.add_argument("--timeout", type=float, default=120.0, help="seconds before a case is stopped")
    args = parser.parse_args()

    source = pathlib.Path(__file__).resolve().parent.parent
    results = args.results.resolve()
    results.mkdir(parents=True, exist_ok=True)
    ctx = Context(source, args.build.resolve(), results, args.jobs, args.timeout)
    take_signals(ctx)

    started = time.monotonic()
    problem = private_tmp_problem(source)
    if problem:
        ctx.no_private_tmp = problem.removeprefix("isolate: no private /tmp: ")
        print(f"native cases are not run: no private /tmp: {ctx.no_private_tmp}")
    runners = load_runners(source / "tools" / "runners")
    tables = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, len(runners))) as pool:
        families = [pool.submit(runner.run, ctx) for runner in runners]
        for family in families:
            for table in family.result():
                print_table(table, sys.stdout)
                sys.stdout.flush()
                tables.append(table)

    rows = [r for t in tables for r in t.rows]
    print(f"\nresults kept in {results}")
    print(f"total ({len(tables)} deliverables, {time.monotonic() - started:.1f}s): {totals_text(tables)}")
    unexpected = [(t.deliverable, r) for t in tables for r in t.rows
                  if not r.as_expected and r.verdict != INTERRUPTED]
    for deliverable, r in unexpected:
        print(f"unexpected: {deliverable}: {r.case}: {r.verdict} (expected {r.expected})")
    if ctx.interrupted.is_set():
        name = signal.Signals(ctx.signal_number).name
        print(f"interrupted by {name}: {counts(rows)[3]} rows were stopped or not started")
        return 128 + ctx.signal_number
    if unexpected:
        print(f"{len(unexpected)} of {len(rows)} rows did not have their expected verdict")
        return 1
    print(f"every row ({len(rows)}) had its expected verdict")
    return 0


if __name__ == "__main__":
    sys.exit(main())
