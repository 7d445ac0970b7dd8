#!/usr/bin/python3
"""Process-level tests of service-app-integration-suite.

usage: integration_test.py MODULE_SOURCE ISOLATE PROGRAM ALARM_LIBRARY LIBC_FAULT_LIBRARY|- [--slow]

Every case runs the module in its own private /tmp with the service-application stand-in set up
by VEYRA_STANDIN and compares the verdict file, the whole test log (with the source line of each
reporting statement, read from MODULE_SOURCE), the platform-log phase lines and the stand-in's
trace of service-application calls. The alarm-scale preload makes the startup's 4-second alarm
fire after 4/20 s and records the delays asked for: every startup must ask for 4, the
event-handler body cancel with 0 before it starts and every cleanup cancel with 0.
LIBC_FAULT_LIBRARY ("-" in sanitizer builds) fails the allocation of the argument vector and
makes a stdio call inside the SIGALRM handler end the run. The preloads go into the module only.
One case starts the module with SIGALRM blocked (env --block-signal is the last program before
it, so no shell or timeout between them can unblock it). --slow runs the main-loop case once in
real time instead.
"""
import os
import pathlib
import re
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "tests" / "support"))
from isolated_run import ABSENT, FAILED_START, FILL_TMP, check_table, every_body_fails_somewhere, phase_lines, run_isolated, skip_without_private_tmp, preload_env  # noqa: E402

SOURCE, ISOLATE, PROGRAM, ALARM, LIBC_FAULT = sys.argv[1:6]
SLOW = "--slow" in sys.argv[6:]
DIVISOR = "20"

MAIN = "ITc_appcore_agent_service_app_main_exit_p"
HANDLERS = "ITc_appcore_agent_service_app_add_remove_event_handler_p"

SOURCE_LINES = pathlib.Path(SOURCE).read_text().splitlines()


def line_of(fragment):
    """The source line (1-based) of the one statement that holds fragment."""
    found = [number for number, text in enumerate(SOURCE_LINES, 1) if fragment in text]
    if len(found) != 1:
        raise SystemExit(f"{fragment!r} occurs {len(found)} times in {SOURCE}")
    return found[0]


# Message texts by key: (fragment that marks the reporting statement, text after the prefix).
MESSAGES = {
    "start main": (f'"{MAIN}")', f" Starting test : {MAIN}\\n"),
    "start handlers": (f'"{HANDLERS}")', f" Starting test : {HANDLERS}\\n"),
    "sighandler": ('" Inside SigHandler"', " Inside SigHandler"),
    "main failed": ('"service_app_main failed on iteration', "service_app_main failed on iteration 0, error returned = {} "),
    "main summary": ("failed %d times, out of %d times", " service_app_main failed {} times, out of 1 times\\n"),
    "add failed": ('"service_app_add_event_handler failed on iteration',
                   "service_app_add_event_handler failed on iteration 0, error returned = {} "),
    "remove failed": ('"service_app_remove_event_handler failed on iteration',
                      "service_app_remove_event_handler failed on iteration 0, error returned = {} "),
    "handlers summary": ('" %s failed %d times, %s failed',
                         " service_app_add_event_handler failed {} times, service_app_remove_event_handler failed {} "
                         "times out of 2 times\\n"),
    "callback": ('" Inside Callback AppEventHandlerCb "', " Inside Callback AppEventHandlerCb "),
    "no memory": ('" Memory Allocation Failed"', " Memory Allocation Failed"),
}


def m(key, *args):
    fragment, text = MESSAGES[key]
    return f"\\n[Line : {line_of(fragment)}][AppcoreAgent_ITc]{text.format(*args)}"


ADD = "service_app_add_event_handler(event_type={}, callback=set) -> {}"
REMOVE = "service_app_remove_event_handler({}) -> {}"
MAIN_RUN = ["service_app_lifecycle.create() -> true", "service_app_exit() -> exit",
            "service_app_lifecycle.terminate() -> "]
HANDLERS_RUN = [ADD.format(0, "0, handler#1"), REMOVE.format("handler#1", 0),
                ADD.format(1, "0, handler#2"), REMOVE.format("handler#2", 0)]

# (label, case, settings, exit status, verdict (None: no verdict file), log messages, stand-in trace)
CASES = [
    ("healthy", MAIN, "", 0, 0, [m("start main"), m("sighandler")],
     MAIN_RUN + ["service_app_main(argc=1, create=set) -> 0"]),
    ("healthy", HANDLERS, "", 0, 0, [m("start handlers")], HANDLERS_RUN),
    # Started with SIGALRM blocked: the body unblocks it, so the alarm still ends the main loop.
    ("SIGALRM blocked at the start", MAIN, "", 0, 0, [m("start main"), m("sighandler")],
     MAIN_RUN + ["service_app_main(argc=1, create=set) -> 0"]),
    # The adds take longer than the alarm: the body cancelled it, so the verdict is written.
    ("longer than the alarm", HANDLERS, "service_app.add.delay_ms=1500", 0, 0, [m("start handlers")], HANDLERS_RUN),
    ("handler called inside add", HANDLERS, "service_app.event.in_add=1", 0, 0,
     [m("start handlers"), m("callback"), m("callback")],
     [ADD.format(0, "0, handler#1"), "app_event_cb(event_type=0) -> ", REMOVE.format("handler#1", 0),
      ADD.format(1, "0, handler#2"), "app_event_cb(event_type=1) -> ", REMOVE.format("handler#2", 0)]),

    # Injected faults: each turns its case's verdict to 1 with exactly these lines.
    ("main fails at once", MAIN, "force.service_app_main=-17825791", 0, 1,
     [m("start main"), m("main failed", "APP_ERROR_INVALID_CONTEXT"), m("main summary", 1)],
     ["service_app_main(argc=1, create=set) -> -17825791 (forced)"]),
    ("main fails with an unnamed code", MAIN, "force.service_app_main=-5", 0, 1,
     [m("start main"), m("main failed", "Unknown Error"), m("main summary", 1)],
     ["service_app_main(argc=1, create=set) -> -5 (forced)"]),
    ("main fails after the run", MAIN, "service_app.main.result=-114", 0, 1,
     [m("start main"), m("sighandler"), m("main failed", "APP_ERROR_ALREADY_RUNNING"), m("main summary", 1)],
     MAIN_RUN + ["service_app_main(argc=1, create=set) -> -114 (after the run)"]),
    ("add fails for both types", HANDLERS, "force.service_app_add_event_handler=-22", 0, 1,
     [m("start handlers"), m("add failed", "APP_ERROR_INVALID_PARAMETER"),
      m("add failed", "APP_ERROR_INVALID_PARAMETER"), m("handlers summary", 2, 0)],
     [ADD.format(0, "-22 (forced)"), ADD.format(1, "-22 (forced)")]),
    ("add fails for type 1", HANDLERS, "force.service_app_add_event_handler#2=-12", 0, 1,
     [m("start handlers"), m("add failed", "APP_ERROR_OUT_OF_MEMORY"), m("handlers summary", 1, 0)],
     [ADD.format(0, "0, handler#1"), REMOVE.format("handler#1", 0), ADD.format(1, "-12 (forced)")]),
    ("remove fails for type 0", HANDLERS, "force.service_app_remove_event_handler#1=-2", 0, 1,
     [m("start handlers"), m("remove failed", "APP_ERROR_NO_SUCH_FILE"), m("handlers summary", 0, 1)],
     [ADD.format(0, "0, handler#1"), REMOVE.format("handler#1", "-2 (forced)"),
      ADD.format(1, "0, handler#2"), REMOVE.format("handler#2", 0)]),
    ("add succeeds without a handle", HANDLERS, "service_app.add.handle_unset=1", 0, 1,
     [m("start handlers"), m("remove failed", "APP_ERROR_INVALID_PARAMETER"),
      m("remove failed", "APP_ERROR_INVALID_PARAMETER"), m("handlers summary", 0, 2)],
     [ADD.format(0, "0, handler#1 (handle not written)"), REMOVE.format("null", "-22 (not a live handler)"),
      ADD.format(1, "0, handler#2 (handle not written)"), REMOVE.format("null", "-22 (not a live handler)")]),
]
# How a case is started beyond its settings, by label: an extra preload, extra environment and
# options of env, the program that starts the module.
STARTS = {"SIGALRM blocked at the start": (None, {}, ["--block-signal=ALRM"])}
if LIBC_FAULT != "-":
    # The argument vector (20 entries) cannot be allocated: service_app_main is not called.
    CASES.append(("no memory for the arguments", MAIN, "", 0, 1, [m("start main"), m("no memory")], []))
    STARTS["no memory for the arguments"] = (LIBC_FAULT, {"VEYRA_CALLOC_FAIL_SIZE": str(20 * 8)}, [])
    # A stdio call inside the SIGALRM handler would end this run: the handler writes without one.
    CASES.append(("no stdio in the signal handler", MAIN, "", 0, 0, [m("start main"), m("sighandler")],
                  MAIN_RUN + ["service_app_main(argc=1, create=set) -> 0"]))
    STARTS["no stdio in the signal handler"] = (LIBC_FAULT, {"VEYRA_HANDLER_NO_STDIO": "1"}, [])


def trace_of(outcome):
    text = outcome.files.get("trace", b"").decode()
    return [line for line in text.splitlines() if line.startswith(("service_app", "app_event_cb"))]


def asan_options():
    return ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))


def run_one(case):
    label, name, settings, status, verdict, messages, trace = case
    preload, extra, env_options = STARTS.get(label.split(" [", 1)[1][:-1], (None, {}, []))
    env = {"VEYRA_STANDIN": settings, "VEYRA_STANDIN_TRACE": "/tmp/trace", "VEYRA_ALARM_DIVISOR": DIVISOR,
           "VEYRA_ALARM_LOG": "/tmp/alarms", "ASAN_OPTIONS": asan_options(), **extra}
    preloads = preload_env(ALARM, preload)
    env["LD_LIBRARY_PATH"] = preloads["LD_LIBRARY_PATH"]
    outcome = run_isolated(ISOLATE, "/usr/bin/env", [*env_options, f"LD_PRELOAD={preloads['LD_PRELOAD']}", PROGRAM, name],
                           {"tclog": b"log of an earlier run"}, env=env)
    problems = []
    if outcome.status != status:
        problems.append(f"exit status {outcome.status}, want {status}; stderr {outcome.stderr[-300:]!r}")
    want_verdict = ABSENT if verdict is None else str(verdict).encode()
    if outcome.files.get("tcresult", ABSENT) != want_verdict:
        problems.append(f"/tmp/tcresult: got {outcome.files.get('tcresult', ABSENT)!r}, want {want_verdict!r}")
    want_log = "".join(messages).encode()
    if outcome.files.get("tclog") != want_log:
        problems.append(f"/tmp/tclog:\n       got  {outcome.files.get('tclog')!r}\n       want {want_log!r}")
    phases = ("Start up", "Body") if verdict is None else ("Start up", "Body", "Clean up")
    want_dlog = phase_lines(name, phases)
    if outcome.files.get("dlog") != want_dlog:
        problems.append(f"platform log: got {outcome.files.get('dlog')!r}, want {want_dlog!r}")
    # The startup's alarm; the event-handler body's cancel; the cleanup's cancel.
    want_alarms = b"alarm 4\n" + (b"alarm 0\n" if name == HANDLERS else b"") + (b"" if verdict is None else b"alarm 0\n")
    if outcome.files.get("alarms") != want_alarms:
        problems.append(f"alarms asked for: got {outcome.files.get('alarms')!r}, want {want_alarms!r}")
    if trace_of(outcome) != trace:
        problems.append(f"trace: got {trace_of(outcome)!r}, want {trace!r}")
    return problems


def failed_start():
    """The integration launcher's report of a failed start: the 64 bytes appended to the log."""
    outcome = run_isolated(ISOLATE, PROGRAM, [MAIN], {"tclog": b"earlier"},
                           env={"VEYRA_STANDIN": "force.ui_app_main=-22"})
    want = b"earlier" + FAILED_START + b"\\n"
    ok = outcome.status == 234 and outcome.files.get("tclog") == want and "tcresult" not in outcome.files
    print(f"{'ok  ' if ok else 'FAIL'} failed start: status {outcome.status}, log {outcome.files.get('tclog')!r}")
    return ok


def alarm_blocked_at_start():
    """What the module inherits in the blocked case: the same start with a program that shows its
    signal mask in place of the module has SIGALRM blocked."""
    outcome = run_isolated(ISOLATE, "/usr/bin/env", [*STARTS["SIGALRM blocked at the start"][2], "/bin/grep",
                                                     "^SigBlk:", "/proc/self/status"], {})
    found = re.fullmatch(rb"SigBlk:\s*([0-9a-f]+)\n", outcome.stdout)
    ok = found is not None and int(found.group(1), 16) >> (14 - 1) & 1 == 1
    print(f"{'ok  ' if ok else 'FAIL'} SIGALRM blocked at the start of the module: {outcome.stdout!r}")
    return ok


def full_tmp():
    """In a full /tmp each lost line is reported: the per-message log's, the signal handler's
    (written without stdio) and the verdict."""
    fill = FILL_TMP + ' && exec "$@"'
    preloads = preload_env(ALARM)
    env = {"VEYRA_ALARM_DIVISOR": DIVISOR, "ASAN_OPTIONS": asan_options(), "LD_LIBRARY_PATH": preloads["LD_LIBRARY_PATH"]}
    outcome = run_isolated(ISOLATE, "/bin/sh", ["-c", fill, "full-tmp", "/usr/bin/env",
                                                f"LD_PRELOAD={preloads['LD_PRELOAD']}", PROGRAM, MAIN], {}, env=env)
    lost = b" not written: No space left on device\n"
    want = b"/tmp/tclog" + lost + b"/tmp/tclog" + lost + b"/tmp/tcresult" + lost
    ok = outcome.status == 0 and outcome.stderr == want
    print(f"{'ok  ' if ok else 'FAIL'} full /tmp: status {outcome.status}, stderr {outcome.stderr!r}")
    return ok


def every_body_can_fail():
    return every_body_fails_somewhere({MAIN, HANDLERS},
                                      {name for _, name, _, _, verdict, *_ in CASES if verdict == 1})


def slow():
    """One real-time run: the service main loop ends when the 4-second alarm fires."""
    started = time.monotonic()
    outcome = run_isolated(ISOLATE, PROGRAM, [MAIN], {}, env={"VEYRA_ALARM_LOG": "/tmp/alarms"}, timeout=30)
    seconds = time.monotonic() - started
    want_log = (m("start main") + m("sighandler")).encode()
    ok = (outcome.files.get("tcresult") == b"0" and outcome.files.get("tclog") == want_log and 4.0 <= seconds < 10.0)
    print(f"{'ok  ' if ok else 'FAIL'} {MAIN} in real time: {seconds:.1f}s, verdict {outcome.files.get('tcresult')!r}")
    return 0 if ok else 1


def main():
    skip_without_private_tmp(ISOLATE)
    if SLOW:
        return slow()
    cases = [(f"{name} [{label}]", name, *rest) for label, name, *rest in CASES]
    status = check_table(cases, run_one, jobs=8)
    checks = [failed_start(), alarm_blocked_at_start(), full_tmp(), every_body_can_fail()]
    return 0 if status == 0 and all(checks) else 1


if __name__ == "__main__":
    sys.exit(main())
