#!/usr/bin/python3
"""The ./suite run family of native modules (tools/runners/native.py), run on the launcher
fixture registered under a scratch build tree: one table with each case's verdict, a case that
hangs stopped as TIMEOUT, each case's files kept under results/<deliverable>/<case>/.

usage: runner_test.py SOURCE_DIR FIXTURE_PROGRAM FIXTURE_CASE_LIST
"""
import importlib.util
import json
import os
import pathlib
import shutil
import sys
import tempfile


def main():
    source, program, case_list = sys.argv[1:4]
    source = pathlib.Path(source)
    sys.path.insert(0, str(source / "tests" / "support"))
    from isolated_run import report, skip_without_private_tmp
    skip_without_private_tmp(source / "tools" / "isolate")
    sys.path.insert(0, str(source / "tools"))
    import suite_run

    spec = importlib.util.spec_from_file_location("native_runner", source / "tools" / "runners" / "native.py")
    runner = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(runner)

    work = pathlib.Path(tempfile.mkdtemp(prefix="runner-test-", dir=os.getcwd()))
    try:
        build, results = work / "build", work / "results"
        (build / "native-modules").mkdir(parents=True)
        (build / "native-modules" / "fixture.json").write_text(json.dumps(
            {"deliverable": "fixture", "program": program, "case_list": case_list}))
        stale = results / "fixture" / "fixture_pass" / "left-over"
        stale.parent.mkdir(parents=True)
        stale.write_text("from an earlier run")

        os.environ["G_DEBUG"] = "fatal-criticals"
        ctx = suite_run.Context(source, build, results, jobs=8, timeout=1)
        tables = runner.run(ctx)
        got = {(t.deliverable, r.case): (r.verdict, r.passed) for t in tables for r in t.rows}
        want = {
            ("fixture", "fixture_pass"): ("PASS", True),
            ("fixture", "fixture_fail"): ("FAIL", False),
            ("fixture", "fixture_minus"): ("FAIL ('-1')", False),
            ("fixture", "fixture_seven"): ("FAIL ('7')", False),
            ("fixture", "fixture_bare"): ("PASS", True),
            ("fixture", "fixture_hang"): ("TIMEOUT", False),
        }
        problems = []
        if got != want:
            problems.append(f"tables: got {got}, want {want}")
        if [r.case for t in tables for r in t.rows] != [c for _, c in want]:
            problems.append("rows are not in table order")
        kept = results / "fixture" / "fixture_pass"
        for name, content in {"tcresult": "0", "fixture.calls": None, "dlog": None,
                              "stdout": "", "stderr": ""}.items():
            path = kept / name
            if not path.is_file():
                problems.append(f"{path} not kept")
            elif content is not None and path.read_text() != content:
                problems.append(f"{path}: {path.read_text()!r}, want {content!r}")
        if stale.exists():
            problems.append("files of an earlier run were kept")
        if not any(r.seconds >= 1 for t in tables for r in t.rows if r.verdict == "TIMEOUT"):
            problems.append("the timed-out case did not run for its time limit")
        return report(problems)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
