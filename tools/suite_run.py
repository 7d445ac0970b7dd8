#!/usr/bin/python3
"""Runs every built deliverable the way its outside party would and prints verdict tables.

Each module in tools/runners/ contributes one family of deliverables. A runner module defines
  ORDER: int                 position among the families
  run(ctx) -> list[Table]    one table per deliverable
The families run at the same time; their tables are printed in ORDER. The exit status is 0 when
every row has its expected verdict, else 1 after one line per row that has not.
"""
import argparse
import concurrent.futures
import dataclasses
import importlib.util
import os
import pathlib
import sys
import time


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


@dataclasses.dataclass
class Context:
    source: pathlib.Path
    build: pathlib.Path
    results: pathlib.Path
    jobs: int
    timeout: float


def load_runners(folder):
    runners = []
    for path in sorted(folder.glob("*.py")):
        spec = importlib.util.spec_from_file_location(f"runners.{path.stem}", path)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        runners.append(module)
    return sorted(runners, key=lambda m: getattr(m, "ORDER", 100))


def print_table(table, out):
    width = max([len("case")] + [len(r.case) for r in table.rows])
    vwidth = max([len("verdict")] + [len(r.verdict) for r in table.rows])
    out.write(f"\n== {table.deliverable} ==\n")
    out.write(f"{'case':<{width}}  {'verdict':<{vwidth}}  time\n")
    for r in table.rows:
        out.write(f"{r.case:<{width}}  {r.verdict:<{vwidth}}  {r.seconds:6.2f}s\n")
    passed = sum(r.passed for r in table.rows)
    out.write(f"{table.deliverable}: {passed} passed, {len(table.rows) - passed} failed\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, type=pathlib.Path)
    parser.add_argument("--results", required=True, type=pathlib.Path)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--timeout", type=float, default=120.0, help="seconds before a case is stopped")
    args = parser.parse_args()

    source = pathlib.Path(__file__).resolve().parent.parent
    results = args.results.resolve()
    results.mkdir(parents=True, exist_ok=True)
    ctx = Context(source, args.build.resolve(), results, args.jobs, args.timeout)

    started = time.monotonic()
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
    passed = sum(r.passed for r in rows)
    print(f"\nresults kept in {results}")
    print(f"total ({len(tables)} deliverables, {time.monotonic() - started:.1f}s): "
          f"{passed} passed, {len(rows) - passed} failed")
    unexpected = [(t.deliverable, r) for t in tables for r in t.rows if not r.as_expected]
    for deliverable, r in unexpected:
        print(f"unexpected: {deliverable}: {r.case}: {r.verdict} (expected {r.expected})")
    return 1 if unexpected else 0


if __name__ == "__main__":
    sys.exit(main())
