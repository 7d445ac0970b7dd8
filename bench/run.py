#!/usr/bin/python3
"""Wall time of one whole run (tools/suite_run.py, as ./suite run starts it after the build)
against the wall time of its longest case in that same run, read from the run's tables. The
families run at the same time, so the run should take little more than its longest case: the
target is a ratio of at most 1.3.

usage: bench/run.py --build BUILD_DIR [--jobs N]
"""
import argparse
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import time

TARGET = 1.3
TABLE = re.compile(r"^== (.+) ==$")
ROW_TIME = re.compile(r"^(.*\S)\s+(\d+\.\d\d)s$")


def longest_case(output):
    """(seconds, deliverable, row) of the longest row in the printed tables."""
    best, deliverable = (0.0, None, None), None
    for line in output.splitlines():
        if match := TABLE.match(line):
            deliverable = match.group(1)
        elif deliverable and (match := ROW_TIME.match(line)):
            best = max(best, (float(match.group(2)), deliverable, match.group(1)))
    return best


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, type=pathlib.Path)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    args = parser.parse_args()
    source = pathlib.Path(__file__).resolve().parent.parent
    with tempfile.TemporaryDirectory(prefix="bench-run-", dir=args.build.resolve()) as results:
        started = time.monotonic()
        done = subprocess.run([sys.executable, str(source / "tools" / "suite_run.py"), "--build", str(args.build),
                               "--results", results, "--jobs", str(args.jobs)],
                              stdin=subprocess.DEVNULL, capture_output=True, text=True)
        wall = time.monotonic() - started
    seconds, deliverable, row = longest_case(done.stdout)
    if not seconds:
        sys.exit(f"bench: the run printed no tables (exit {done.returncode}):\n{done.stderr[-2000:]}")
    ratio = wall / seconds
    print(f"whole run: {wall:.2f} s wall (exit {done.returncode}); longest case: {seconds:.2f} s "
          f"({deliverable}: {' '.join(row.split())})")
    print(f"ratio {ratio:.2f} ({'within' if ratio <= TARGET else 'OVER'} the target of {TARGET})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
