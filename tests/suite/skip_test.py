#!/usr/bin/python3
"""Every CTest test that needs a private /tmp is reported as skipped where none can be had: each test
whose command runs tools/isolate or a driver that calls skip_without_private_tmp() is run with a
failing `unshare` first on PATH, and one that then prints isolate's "no private /tmp" line must
carry a skip pattern (veyra_needs_private_tmp()) that matches its output, which begins with it.

usage: skip_test.py SOURCE_DIR BUILD_DIR
"""
import concurrent.futures
import json
import os
import pathlib
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
from isolated_run import report  # noqa: E402

FAKE_UNSHARE = "#!/bin/sh\necho 'unshare: unshare failed: Operation not permitted' >&2\nexit 1\n"


def candidate(command):
    for arg in command:
        if arg.endswith("/tools/isolate"):
            return True
        if (arg.endswith(".py") and os.path.isfile(arg) and not os.path.samefile(arg, __file__)
                and "skip_without_private_tmp(" in pathlib.Path(arg).read_text()):
            return True
    return False


def property_of(test, name, default=None):
    return next((p["value"] for p in test.get("properties", []) if p["name"] == name), default)


def main():
    source, build = (pathlib.Path(a).resolve() for a in sys.argv[1:3])
    listed = json.loads(subprocess.run(["ctest", "--test-dir", str(build), "--show-only=json-v1"],
                                       capture_output=True, text=True, check=True).stdout)
    candidates = [t for t in listed["tests"] if candidate(t.get("command", []))]
    with tempfile.TemporaryDirectory(dir=os.getcwd()) as fake:
        (pathlib.Path(fake) / "unshare").write_text(FAKE_UNSHARE)
        (pathlib.Path(fake) / "unshare").chmod(0o755)
        env = dict(os.environ, PATH=f"{fake}:{os.environ['PATH']}")

        def run(test):
            try:
                done = subprocess.run(test["command"], cwd=property_of(test, "WORKING_DIRECTORY", str(build)), env=env,
                                      stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
                return done.stdout + done.stderr
            except subprocess.TimeoutExpired:
                return ""

        with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
            outputs = list(pool.map(run, candidates))
    problems, skipped = [], 0
    for test, output in zip(candidates, outputs):
        line = next((line for line in output.splitlines() if "isolate: no private /tmp: " in line), None)
        if line is None:
            continue
        skipped += 1
        patterns = property_of(test, "SKIP_REGULAR_EXPRESSION", [])
        if not any(re.search(pattern, output) for pattern in patterns):
            problems.append(f"{test['name']} says {line!r}, but its skip patterns are {patterns}")
    if not skipped:
        problems.append("no test said that it needs a private /tmp")
    return report(problems, f"the {skipped} tests that need a private /tmp are skipped without one")


if __name__ == "__main__":
    sys.exit(main())
