#!/usr/bin/python3
"""Process-level tests of sensor-recognition-unit-suite.

usage: unit_test.py ISOLATE PROGRAM

Every case runs the module in its own private /tmp holding a test log of an earlier run, which
the module must leave alone. A passing case writes nothing to standard output or error; a failing
one writes its three assertion lines to standard error, compared exactly but for the line
number, which must name a line of the test source that makes an assertion.
"""
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[4] / "tests" / "support"))
from isolated_run import ABSENT, FAILED_START, check_table, every_body_fails_somewhere, phase_lines, run_isolated, skip_without_private_tmp  # noqa: E402

ISOLATE, PROGRAM = sys.argv[1:3]
ROOT = pathlib.Path(__file__).resolve().parents[4]
EARLIER_LOG = b"log of an earlier run"

ACTIVITY = ["is_supported_p", "is_supported_n", "create_p", "create_n", "release_p", "release_n",
            "start_recognition_p", "start_recognition_n", "stop_recognition_p", "stop_recognition_n",
            "get_accuracy_n"]
GESTURE = ["is_supported_p", "is_supported_n", "create_p", "create_n", "release_p", "release_n",
           "start_recognition_p", "start_recognition_n", "stop_recognition_p", "stop_recognition_n",
           "get_event_n", "get_tilt_n"]
CASES = [f"utc_context_manager_activity_{n}" for n in ACTIVITY] + [f"utc_context_manager_gesture_{n}" for n in GESTURE]
assert len(CASES) == 23

ABSENT_FEATURES = ("feature.http://veyra.org/feature/sensor.activity_recognition=0;"
                   "feature.http://veyra.org/feature/sensor.gesture_recognition=0")
LIB_SUCCEEDS_A = "feature.http://veyra.org/feature/sensor.activity_recognition=0;activity.feature=1"
LIB_SUCCEEDS_G = "feature.http://veyra.org/feature/sensor.gesture_recognition=0;gesture.feature=1"

CODES = {"NONE": 0, "INVALID_PARAMETER": -22, "NOT_STARTED": -38273022, "NOT_SUPPORTED": -1073741822}


def eq(kind, expected, got):
    name = f"{kind.upper()}_ERROR_{expected}"
    return f'Values "error" and "{name}" are not equal:\nerror == {got}, {name} == {CODES[expected]}\n'


def expr(text):
    return f"Following expression is not true:\n{text}\n"


# (case suffix, settings, second and third assertion lines, calls made: (function, count) or None)
ACTIVITY_FAULTS = [
    ("is_supported_p", "force.activity_is_supported#2=-22", expr("error == ACTIVITY_ERROR_NONE"), None),
    ("is_supported_p", LIB_SUCCEEDS_A, eq("activity", "NOT_SUPPORTED", 0), None),
    ("is_supported_n", "force.activity_is_supported#2=0", eq("activity", "INVALID_PARAMETER", 0), None),
    ("create_p", "force.activity_create#2=-12", eq("activity", "NONE", -12), None),
    ("create_n", "force.activity_create#2=0", eq("activity", "INVALID_PARAMETER", 0), None),
    ("create_n", LIB_SUCCEEDS_A, eq("activity", "NOT_SUPPORTED", -22), None),
    ("release_p", "force.activity_release#1=-22", eq("activity", "NONE", -22), None),
    ("release_n", "force.activity_release#1=0", eq("activity", "INVALID_PARAMETER", 0), None),
    ("start_recognition_p", "force.activity_start_recognition=0xFDB80001", eq("activity", "NONE", -38273023),
     ("activity_stop_recognition(", 0)),
    ("start_recognition_p", "activity.types=1;force.activity_start_recognition=0",
     eq("activity", "NOT_SUPPORTED", 0), ("activity_stop_recognition(", 0)),
    ("start_recognition_n", "force.activity_start_recognition#1=0", eq("activity", "INVALID_PARAMETER", 0),
     ("activity_start_recognition(", 1)),
    ("start_recognition_n", "force.activity_start_recognition#2=0xC0000002",
     eq("activity", "INVALID_PARAMETER", -1073741822), ("activity_start_recognition(", 2)),
    ("stop_recognition_p", "force.activity_stop_recognition=0xFDB80002", eq("activity", "NONE", -38273022), None),
    ("stop_recognition_p", "activity.types=1;force.activity_stop_recognition=0", eq("activity", "NOT_STARTED", 0), None),
    ("stop_recognition_n", "force.activity_stop_recognition=0", eq("activity", "INVALID_PARAMETER", 0), None),
    ("get_accuracy_n", "force.activity_get_accuracy#1=0", eq("activity", "INVALID_PARAMETER", 0),
     ("activity_get_accuracy(", 1)),
    ("get_accuracy_n", "force.activity_get_accuracy#2=-12", eq("activity", "INVALID_PARAMETER", -12),
     ("activity_get_accuracy(", 2)),
]

GESTURE_FAULTS = [
    ("is_supported_p", "force.gesture_is_supported#2=-22", expr("error == GESTURE_ERROR_NONE"), None),
    ("is_supported_p", LIB_SUCCEEDS_G, eq("gesture", "NOT_SUPPORTED", 0), None),
    ("is_supported_n", "force.gesture_is_supported#2=0", expr("error == GESTURE_ERROR_INVALID_PARAMETER"), None),
    ("is_supported_n", LIB_SUCCEEDS_G, eq("gesture", "NOT_SUPPORTED", -22), None),
    ("create_p", "force.gesture_create#2=-12", eq("gesture", "NONE", -12), None),
    ("create_n", "force.gesture_create#2=0", eq("gesture", "INVALID_PARAMETER", 0), None),
    ("release_p", "force.gesture_release#1=-22", eq("gesture", "NONE", -22), None),
    ("release_n", "force.gesture_release#1=0", eq("gesture", "INVALID_PARAMETER", 0), None),
    ("start_recognition_p", "force.gesture_start_recognition=-22", eq("gesture", "NONE", -22),
     ("gesture_stop_recognition(", 0)),
    ("start_recognition_p", "gesture.types=1;force.gesture_start_recognition=0", eq("gesture", "NOT_SUPPORTED", 0),
     ("gesture_stop_recognition(", 0)),
    *[("start_recognition_n", f"force.gesture_start_recognition#{n}=0", eq("gesture", "INVALID_PARAMETER", 0),
       ("gesture_start_recognition(", n)) for n in (1, 2, 3, 4)],
    ("stop_recognition_p", "force.gesture_stop_recognition=0xFDB80002", eq("gesture", "NONE", -38273022), None),
    ("stop_recognition_p", "gesture.types=1;force.gesture_stop_recognition=0", eq("gesture", "NOT_STARTED", 0), None),
    ("stop_recognition_n", "force.gesture_stop_recognition=0", eq("gesture", "INVALID_PARAMETER", 0), None),
    *[("get_event_n", f"force.gesture_get_event#{n}=0", eq("gesture", "INVALID_PARAMETER", 0),
       ("gesture_get_event(", n)) for n in (1, 2)],
    *[("get_tilt_n", f"force.gesture_get_tilt#{n}=0", eq("gesture", "INVALID_PARAMETER", 0),
       ("gesture_get_tilt(", n)) for n in (1, 2, 3)],
]

ASSERT_LINE = re.compile(rb"Assert fail in (src/utc/context-manager/utc-context-manager-(?:activity|gesture)):(\d+)\n")


def assertion_site_problems(path, line):
    source = ROOT / (path + ".cpp")
    lines = source.read_text().splitlines()
    if not 1 <= line <= len(lines):
        return [f"assertion line {line} is outside {source.name}"]
    if not re.search(r"\b(check|assert_expression)\(", lines[line - 1]):
        return [f"assertion line {line} of {source.name} makes no assertion: {lines[line - 1].strip()!r}"]
    return []


def run_one(case):
    label, name, settings, verdict, report, calls = case
    env = {"VEYRA_STANDIN": settings, "VEYRA_STANDIN_TRACE": "/tmp/trace"}
    outcome = run_isolated(ISOLATE, PROGRAM, [name], {"tclog": EARLIER_LOG}, env=env)
    problems = []
    if outcome.status != 0:
        problems.append(f"exit status {outcome.status}")
    if outcome.stdout:
        problems.append(f"stdout: {outcome.stdout!r}")
    if outcome.files.get("utcresult", ABSENT) != str(verdict).encode():
        problems.append(f"/tmp/utcresult: got {outcome.files.get('utcresult')!r}, want {verdict}")
    if outcome.files.get("tclog") != EARLIER_LOG:
        problems.append(f"/tmp/tclog changed: {outcome.files.get('tclog')!r}")
    phases = phase_lines(name)
    if outcome.files.get("dlog") != phases:
        problems.append(f"platform log: got {outcome.files.get('dlog')!r}, want {phases!r}")
    if report is None:
        if outcome.stderr:
            problems.append(f"stderr: {outcome.stderr!r}")
    else:
        match = ASSERT_LINE.match(outcome.stderr)
        kind = "activity" if "_activity_" in name else "gesture"
        if not match or match.group(1).decode() != f"src/utc/context-manager/utc-context-manager-{kind}" \
                or outcome.stderr[match.end():] != report.encode():
            problems.append(f"stderr: got {outcome.stderr.decode(errors='replace')!r}, want "
                            f"'Assert fail in src/utc/context-manager/utc-context-manager-{kind}:N\\n' + {report!r}")
        else:
            problems += assertion_site_problems(match.group(1).decode(), int(match.group(2)))
    if calls:
        function, count = calls
        made = [l for l in outcome.files.get("trace", b"").decode().splitlines() if l.startswith(function)]
        if len(made) != count:
            problems.append(f"{count} call(s) of {function}...) expected, trace has {len(made)}")
    return problems


def table():
    rows = []
    for label, settings in (("healthy", ""), ("feature absent", ABSENT_FEATURES),
                            ("types absent", "activity.types=1;gesture.types=1")):
        rows += [(f"{name} [{label}]", name, settings, 0, None, None) for name in CASES]
    for kind, faults in (("activity", ACTIVITY_FAULTS), ("gesture", GESTURE_FAULTS)):
        for suffix, settings, report, calls in faults:
            name = f"utc_context_manager_{kind}_{suffix}"
            rows.append((f"{name} [{settings}]", name, settings, 1, report, calls))
    return rows


def failed_start():
    """The unit launcher's report of a failed start: on standard output; the test log untouched."""
    outcome = run_isolated(ISOLATE, PROGRAM, [CASES[0]], {"tclog": EARLIER_LOG},
                           env={"VEYRA_STANDIN": "force.ui_app_main=-22"})
    ok = (outcome.status == 234 and outcome.files.get("tclog") == EARLIER_LOG and "utcresult" not in outcome.files
          and outcome.stdout == FAILED_START + b"\\n")
    print(f"{'ok  ' if ok else 'FAIL'} failed start: status {outcome.status}, stdout {outcome.stdout!r}")
    return ok


def every_body_can_fail(rows):
    failing = {name for _, name, _, verdict, *_ in rows if verdict == 1}
    return every_body_fails_somewhere(CASES, failing)


def main():
    skip_without_private_tmp(ISOLATE)
    rows = table()
    status = check_table(rows, run_one, jobs=8)
    return 0 if status == 0 and failed_start() and every_body_can_fail(rows) else 1


if __name__ == "__main__":
    sys.exit(main())
