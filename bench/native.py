#!/usr/bin/python3
"""Cost of a native case (process start to verdict written, a body that returns at once) against
a trivial C++ program that only writes a file, measured alternately in the same run inside one
private /tmp. Prints both, their ratio and their difference; the target is at most 5 ms above.

usage: bench/native.py --build BUILD_DIR [--runs N]
"""
import argparse
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

TARGET_MS = 5.0


def spawn_ms(command):
    started = time.perf_counter()
    subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)
    return (time.perf_counter() - started) * 1000


def measure(native, reference, runs):
    native_cmd = [native, "bench_return_at_once"]
    for _ in range(10):  # warm the page cache and the loader
        spawn_ms(native_cmd)
        spawn_ms([reference])
    native_ms, reference_ms = [], []
    for _ in range(runs):
        native_ms.append(spawn_ms(native_cmd))
        reference_ms.append(spawn_ms([reference]))
    with open("/tmp/tcresult") as verdict:
        if verdict.read() != "0":
            sys.exit("bench: the native case left no verdict 0")
    n, r = statistics.median(native_ms), statistics.median(reference_ms)
    print(f"native case (launcher, body returns at once): median {n:.3f} ms over {runs} runs")
    print(f"reference (C++ program that writes a file):  median {r:.3f} ms over {runs} runs")
    print(f"ratio {n / r:.2f}, difference {n - r:+.3f} ms "
          f"({'within' if n - r <= TARGET_MS else 'above'} the target of {TARGET_MS:.0f} ms above)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, type=pathlib.Path)
    parser.add_argument("--runs", type=int, default=300)
    parser.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    build = args.build.resolve()
    native = build / "bench" / "native" / "bench-native-case"
    reference = build / "bench" / "native" / "bench-write-file"
    if args.inside:
        measure(str(native), str(reference), args.runs)
        return 0
    # Both programs write /tmp/tcresult: run the measurement in a private /tmp.
    env = {k: v for k, v in os.environ.items() if not k.startswith("VEYRA_")}
    source = pathlib.Path(__file__).resolve().parent.parent
    with tempfile.TemporaryDirectory(prefix="bench-native-", dir=build) as out:
        return subprocess.run([str(source / "tools" / "isolate"), out, sys.executable, str(pathlib.Path(__file__).resolve()),
                               "--build", str(build), "--runs", str(args.runs), "--inside"], env=env).returncode


if __name__ == "__main__":
    sys.exit(main())
