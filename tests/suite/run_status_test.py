#!/usr/bin/python3
"""The exit status of ./suite run (tools/suite_run.py) on a scratch build tree that registers one
native module and holds the echo plug-in and its host: 0 on the healthy default, 1 when a
stand-in fault makes one case fail, with one last line naming that row; the native table before
the echo table in either run.

usage: run_status_test.py SOURCE_DIR MODULE CASE_LIST WEB_HOST ECHO_PLUGIN
"""
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

DELIVERABLE = "sensor-recognition-unit-suite"
# (label, VEYRA_STANDIN, exit status, lines after the total line)
CASES = [
    ("healthy default", "", 0, []),
    ("one case made to fail", "force.gesture_release=-22", 1,
     [f"unexpected: {DELIVERABLE}: utc_context_manager_gesture_release_p: FAIL (expected PASS)"]),
]


def main():
    source, module, case_list, host, plugin = (pathlib.Path(a).resolve() for a in sys.argv[1:6])
    sys.path.insert(0, str(source / "tests" / "support"))
    from isolated_run import check_table
    work = pathlib.Path(tempfile.mkdtemp(prefix="run-status-test-", dir=os.getcwd()))
    try:
        build = work / "build"
        (build / "native-modules").mkdir(parents=True)
        (build / "native-modules" / f"{DELIVERABLE}.json").write_text(json.dumps(
            {"deliverable": DELIVERABLE, "program": str(module), "case_list": str(case_list)}))
        for link, target in ((build / "web" / "host" / "web-host", host), (build / "web" / "echo" / "echo.so", plugin)):
            link.parent.mkdir(parents=True)
            link.symlink_to(target)
        def run_one(case):
            label, settings, status, last = case
            env = {k: v for k, v in os.environ.items() if not k.startswith("VEYRA_")}
            env["VEYRA_STANDIN"] = settings
            results = work / "results" / label.replace(" ", "-")
            done = subprocess.run([sys.executable, str(source / "tools" / "suite_run.py"), "--build", str(build),
                                   "--results", str(results), "--jobs", "8", "--timeout", "60"],
                                  env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True)
            lines = done.stdout.splitlines()
            totals = [i for i, line in enumerate(lines) if line.startswith("total (")]
            headers = [line for line in lines if line.startswith("== ")]
            problems = []
            if done.returncode != status:
                problems.append(f"exit status {done.returncode}, want {status}; stderr {done.stderr[-600:]!r}")
            if len(totals) != 1 or lines[totals[0] + 1:] != last:
                problems.append(f"after the total line: {lines[totals[0] + 1:] if totals else None}, want {last}")
            if headers != [f"== {DELIVERABLE} ==", "== echo =="]:
                problems.append(f"tables {headers}")
            return problems

        return check_table(CASES, run_one)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
