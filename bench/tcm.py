#!/usr/bin/python3
"""Test case manager overhead: a program with 1000 test purposes against a plain program
that writes and flushes as many lines as the first one's results journal holds, measured
in the same run. Prints the ratio and the time per test purpose above the plain program."""
import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import time

TPS = 1000
TARGET_US = 100


def timed(cmd, cwd, env):
    started = time.perf_counter()
    subprocess.run(cmd, cwd=cwd, env=env, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - started


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--build", default="build/default")
    ap.add_argument("--runs", type=int, default=7)
    args = ap.parse_args()
    bindir = os.path.abspath(os.path.join(args.build, "bench", "tcm"))
    tps, plain = os.path.join(bindir, "tcm_bench_tps"), os.path.join(bindir, "tcm_bench_plain")
    work = tempfile.mkdtemp(prefix="tcm-bench-")
    try:
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TET_ROOT": work}
        with_tcm, without = [], []
        lines = 0
        for _ in range(args.runs):
            with_tcm.append(timed([tps], work, env))
            with open(os.path.join(work, "tet_xres")) as f:
                lines = sum(1 for _ in f)
            out = os.path.join(work, "plain.out")
            if os.path.exists(out):
                os.remove(out)
            without.append(timed([plain, str(lines), out], work, env))
        a, b = statistics.median(with_tcm), statistics.median(without)
        per_tp = (a - b) / TPS * 1e6
        print(f"tcm: {TPS} test purposes, {lines} journal lines; median of {args.runs} runs")
        print(f"tcm: manager {a * 1e3:.2f} ms, plain writer {b * 1e3:.2f} ms, ratio {a / b:.2f}")
        print(f"tcm: {per_tp:.1f} us per test purpose above the plain writer (target at most {TARGET_US} us)")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
