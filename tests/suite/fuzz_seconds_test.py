#!/usr/bin/python3
"""The fuzz tests as CTest runs them take their run time from the environment variable
VEYRA_FUZZ_SECONDS: the command registered for one fuzz target, run with VEYRA_FUZZ_SECONDS=1,
ends after about one second and says so.

usage: fuzz_seconds_test.py BUILD_DIR TEST_NAME
"""
import json
import os
import pathlib
import re
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
from isolated_run import report  # noqa: E402


def main():
    build, name = sys.argv[1:3]
    listed = json.loads(subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"],
                                       capture_output=True, text=True, check=True).stdout)
    test = next((t for t in listed["tests"] if t["name"] == name), None)
    if test is None:
        print(f"FAIL no test {name}")
        return 1
    cwd = next((p["value"] for p in test.get("properties", []) if p["name"] == "WORKING_DIRECTORY"), build)
    started = time.monotonic()
    done = subprocess.run(test["command"], cwd=cwd, env=dict(os.environ, VEYRA_FUZZ_SECONDS="1"),
                          stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=25)
    seconds = time.monotonic() - started
    said = re.search(r"Done \d+ runs in (\d+) second", done.stderr)
    problems = []
    if done.returncode != 0:
        problems.append(f"exit status {done.returncode}: {done.stderr[-600:]}")
    if not said or int(said.group(1)) > 2 or seconds > 15:
        problems.append(f"ran {seconds:.1f}s, saying {said.group(0) if said else None!r}; want about 1 s")
    return report(problems, f"{name} ran for VEYRA_FUZZ_SECONDS=1 ({seconds:.1f}s)")


if __name__ == "__main__":
    sys.exit(main())
