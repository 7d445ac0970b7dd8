#!/usr/bin/python3
"""The exit status and last lines of ./suite run (tools/suite_run.py) on a scratch build tree that
registers one native module and holds the echo plug-in and its host: 0 on the healthy default, with
a last line saying that every row had its expected verdict; 1 when a stand-in fault makes one case
fail, with one line naming that row before the last line; 1 without the echo plug-in, whose reason
results/web/failures.txt keeps; and, where no private /tmp can be had (a failing `unshare` first on
PATH), native rows that say so and one line before the tables. The native table comes before the
echo table. Then the totals of tables holding expected verdicts other than PASS, and the words for
a process's end in the native and the toolkit tables.

usage: run_status_test.py SOURCE_DIR MODULE CASE_LIST WEB_HOST ECHO_PLUGIN
"""
import json
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import types

DELIVERABLE = "sensor-recognition-unit-suite"
FAILING = "utc_context_manager_gesture_release_p"
NO_NAMESPACE = "unshare: unshare failed: Operation not permitted"
FAKE_UNSHARE = f"#!/bin/sh\necho '{NO_NAMESPACE}' >&2\nexit 1\n"
ECHO_ROWS = 8


def cases(native_rows):
    rows = native_rows + ECHO_ROWS
    no_tmp = re.escape(f"no private /tmp: {NO_NAMESPACE} (needs ") + r"[^\n]+\)"
    # (label, VEYRA_STANDIN, with the plug-in, PATH has a failing unshare, exit status,
    #  totals, patterns of the lines after the total line, pattern of the first line (None: the
    #  blank line before a table), native verdicts, patterns of the lines of results/web/failures.txt)
    return [
        ("healthy default", "", True, False, 0, f"{rows} passed",
         [re.escape(f"every row ({rows}) had its expected verdict")], None, {"PASS"}, []),
        ("one case made to fail", "force.gesture_release=-22", True, False, 1,
         f"{rows - 1} passed, 1 not as expected",
         [re.escape(f"unexpected: {DELIVERABLE}: {FAILING}: FAIL (expected PASS)"),
          f"1 of {rows} rows did not have their expected verdict"], None, {"PASS", "FAIL"}, []),
        ("no echo plug-in", "", False, False, 1, f"{native_rows} passed, 1 not as expected",
         [r"unexpected: echo: host starts with the plug-in: FAIL \(expected PASS\)",
          f"1 of {native_rows + 1} rows did not have their expected verdict"], None, {"PASS"},
         [r"host starts with the plug-in: web-host printed no port \(status 1\): .+"]),
        ("no private /tmp", "", True, True, 1, f"{ECHO_ROWS} passed, {native_rows} not as expected",
         [*[rf"unexpected: {DELIVERABLE}: \w+: NOT RUN \({no_tmp}\) \(expected PASS\)"] * native_rows,
          f"{native_rows} of {rows} rows did not have their expected verdict"],
         "native cases are not run: " + no_tmp, {"NOT RUN"}, []),
    ]


def totals_problems(suite_run):
    """The totals line of tables with expected verdicts other than PASS."""
    Row, Table = suite_run.Row, suite_run.Table
    reference = "tests/toolkit/reference_verdicts.tsv"
    tables = [Table("a", [Row("p", "PASS", 0, True), Row("f", "FAIL", 0, False, "FAIL", True)], reference),
              Table("b", [Row("p", "PASS", 0, True), Row("e", "FAIL", 0, False, "FAIL|PASS", True),
                          Row("u", "FAIL", 0, False), Row("i", "INTERRUPTED", 0, False),
                          Row("j", "INTERRUPTED", 0, True)]),
              Table("c", [Row("p", "PASS", 0, True), Row("i", "INTERRUPTED", 0, False)])]
    want = [("a", "1 passed, 1 failed as expected (listed in tests/toolkit/reference_verdicts.tsv)"),
            ("b", "1 passed, 1 failed as expected, 1 not as expected, 2 interrupted"),
            ("c", "1 passed, 1 interrupted"),
            ("both", "2 passed, 2 failed as expected (listed in tests/toolkit/reference_verdicts.tsv), "
                     "1 not as expected, 2 interrupted")]
    got = [("a", suite_run.totals_text(tables[:1])), ("b", suite_run.totals_text(tables[1:2])),
           ("c", suite_run.totals_text(tables[2:])), ("both", suite_run.totals_text(tables[:2]))]
    return [f"totals of {label}: {text!r}, want {wanted!r}" for (label, text), (_, wanted) in zip(got, want)
            if text != wanted]


def status_words_problems(source, suite_run):
    """A process's end reads alike in the native and the toolkit tables: "exit N", "killed by
    SIGNAME"."""
    import importlib.util
    runners = {}
    for name in ("native", "toolkit"):
        spec = importlib.util.spec_from_file_location(f"{name}_runner", source / "tools" / "runners" / f"{name}.py")
        runners[name] = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(runners[name])
    missing = source / "no-such-verdict-file"
    problems = []
    for status, words in ((3, "exit 3"), (-signal.SIGINT, "killed by SIGINT"), (-signal.SIGKILL, "killed by SIGKILL")):
        native = runners["native"].verdict_of(status, missing)[0]
        run = types.SimpleNamespace(timed_out=False, returncode=status)
        toolkit = runners["toolkit"].exit_text(suite_run, run)
        if (native, toolkit) != (f"UNRESOLVED (no verdict, {words})", words):
            problems.append(f"status {status}: native {native!r}, toolkit {toolkit!r}, want {words!r} in both")
    return problems


def main():
    source, module, case_list, host, plugin = (pathlib.Path(a).resolve() for a in sys.argv[1:6])
    sys.path.insert(0, str(source / "tests" / "support"))
    from isolated_run import check_table, skip_without_private_tmp
    skip_without_private_tmp(source / "tools" / "isolate")
    sys.path.insert(0, str(source / "tools"))
    import suite_run
    native_rows = len(subprocess.run([str(case_list)], capture_output=True, text=True, check=True).stdout.split()) - 1
    work = pathlib.Path(tempfile.mkdtemp(prefix="run-status-test-", dir=os.getcwd()))
    try:
        fake = work / "fake-bin"
        fake.mkdir()
        (fake / "unshare").write_text(FAKE_UNSHARE)
        (fake / "unshare").chmod(0o755)

        def build_tree(label, with_plugin):
            build = work / label.replace(" ", "-") / "build"
            (build / "native-modules").mkdir(parents=True)
            (build / "native-modules" / f"{DELIVERABLE}.json").write_text(json.dumps(
                {"deliverable": DELIVERABLE, "program": str(module), "case_list": str(case_list)}))
            links = [(build / "web" / "host" / "web-host", host)]
            if with_plugin:
                links.append((build / "web" / "echo" / "echo.so", plugin))
            for link, target in links:
                link.parent.mkdir(parents=True, exist_ok=True)
                link.symlink_to(target)
            return build

        def run_one(case):
            label, settings, with_plugin, no_namespace, status, totals, last, first, verdicts, failures = case
            env = {k: v for k, v in os.environ.items() if not k.startswith("VEYRA_")}
            env["VEYRA_STANDIN"] = settings
            if no_namespace:
                env["PATH"] = f"{fake}:{env['PATH']}"
            build = build_tree(label, with_plugin)
            results = build.parent / "results"
            done = subprocess.run([sys.executable, str(source / "tools" / "suite_run.py"), "--build", str(build),
                                   "--results", str(results), "--jobs", "8", "--timeout", "60"],
                                  env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True)
            lines = done.stdout.splitlines()
            total_at = [i for i, line in enumerate(lines) if line.startswith("total (")]
            headers = [line for line in lines if line.startswith("== ")]
            problems = []
            if done.returncode != status:
                problems.append(f"exit status {done.returncode}, want {status}; stderr {done.stderr[-600:]!r}")
            if len(total_at) != 1:
                problems.append(f"total lines: {total_at}")
            else:
                at = total_at[0]
                if not re.fullmatch(rf"total \(2 deliverables, [\d.]+s\): {re.escape(totals)}", lines[at]):
                    problems.append(f"total line {lines[at]!r}, want totals {totals!r}")
                after = lines[at + 1:]
                if len(after) != len(last) or not all(re.fullmatch(w, g) for w, g in zip(last, after)):
                    problems.append(f"after the total line: {after}, want {last}")
            if first is None and lines[:1] != [""] or first is not None and not re.fullmatch(first, lines[0]):
                problems.append(f"first line {lines[:1]}, want {first or 'the blank line before a table'}")
            if headers != [f"== {DELIVERABLE} ==", "== echo =="]:
                problems.append(f"tables {headers}")
            native = {line.split(None, 1)[1].split("  ")[0].split(" (")[0] for line in lines
                      if line.startswith("utc_context_manager_")}
            if native != verdicts:
                problems.append(f"native verdicts {native}, want {verdicts}")
            kept = (results / "web" / "failures.txt").read_text().rstrip("\n").splitlines()
            if len(kept) != len(failures) or not all(re.fullmatch(w, g) for w, g in zip(failures, kept)):
                problems.append(f"results/web/failures.txt: {kept}, want {failures}")
            return problems

        status = check_table(cases(native_rows), run_one)
        totals = totals_problems(suite_run) + status_words_problems(source, suite_run)
        for p in totals:
            print(f"FAIL {p}")
        return 1 if status or totals else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
