#!/usr/bin/python3
"""Process-level tests of widget-viewer-integration-suite.

usage: integration_test.py ISOLATE PROGRAM GLIB_TIME_LIBRARY [--slow]

One X session (Xvfb and fluxbox, tools/toolkit_env.py) serves every run. Each case runs the
module in its own private /tmp with the widget-viewer stand-ins set up by VEYRA_STANDIN and
checks the verdict file, the whole test log (line numbers by regex), the phase lines of the
platform log, the viewer and service calls of the stand-in trace, and the GLib time-outs asked
for: time-outs are divided by 100 through the glib-time preload, and every creation wait must
ask for 30000 ms. --slow runs one time-out in real time instead.
"""
import contextlib
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve()
sys.path.insert(0, str(HERE.parents[3] / "tests" / "support"))
sys.path.insert(0, str(HERE.parents[3] / "tools"))
from isolated_run import FAILED_START, check_table, every_body_fails_somewhere, message_log_problems, phase_lines, run_isolated, verdict_problems, skip_without_private_tmp, preload_env  # noqa: E402
from toolkit_env import XSession, home_env  # noqa: E402

ISOLATE, PROGRAM, GLIB_TIME = sys.argv[1:4]
SLOW = "--slow" in sys.argv[4:]

TAG = "WIDGET_SERVICE_ITC"
SAMPLE = "org.veyra.widget.sample"
LINE = r"\[Line : \d+\]\[" + TAG + r"\] "


class Plain(str):
    """A log message without the line prefix (the test-start message)."""


def start(name):
    return Plain(f"Starting test : {name}")


INIT, FINI = "widget_viewer_evas_init success", "widget_viewer_evas_fini success"
PRECONDITION = "Precondition of Widget-Viewer create failed so leaving test"
ADD_FAILED = "widget_viewer_evas_add_widget failed"
CALLED = "widget_create_cb called. "
TIMEOUT = "Callback Timeout"
EVENT_FAILED = "WidgetViewerAsyncRetCallback failed "
SIZE_FAILED = "widget_service_get_size failed"

# Stand-in trace lines.
T_INIT, T_FINI = "widget_viewer_evas_init(win) -> 0", "widget_viewer_evas_fini() -> 0"
T_ADD = f'widget_viewer_evas_add_widget(win, "{SAMPLE}", null, 0.0) -> w1'
T_SIZE4, T_SIZE64 = "widget_service_get_size(4, out, out) -> 0 354x354", "widget_service_get_size(64, out, out) -> 0 712x712"
T_EVENT = "widget,created(w1, app_id=set, event=4, error=0) -> delivered"
T_KEEP = "widget_viewer_evas_set_permanent_delete(w1, 1) -> 0"


def t_deleted(pending=0):
    return f"widget deleted(w1) -> {pending} pending event{'' if pending == 1 else 's'} cancelled"


# Pattern A: (case, capture trace on w1, pass message, failure message)
A = {
    "get_widget_id": ("ITc_widget_viewer_evas_get_widget_id_p", f'widget_viewer_evas_get_widget_id(w1) -> "{SAMPLE}"',
                      f"widget_viewer_evas_get_widget_id passed, id is: {SAMPLE}",
                      "widget_viewer_evas_get_widget_id failed. "),
    "pause": ("ITc_widget_viewer_evas_pause_widget_p", "widget_viewer_evas_pause_widget(w1) -> 0",
              "widget_viewer_evas_pause_widget passed", "widget_viewer_evas_pause_widget failed. "),
    "resume": ("ITc_widget_viewer_evas_resume_widget_p", "widget_viewer_evas_resume_widget(w1) -> 0",
               "widget_viewer_evas_resume_widget passed.", "widget_viewer_evas_resume_widget failed. "),
    "feed_mouse_up": ("ITc_widget_viewer_evas_feed_mouse_up_event_p", "widget_viewer_evas_feed_mouse_up_event(w1) -> 0",
                      "widget_viewer_evas_feed_mouse_up_event passed", "widget_viewer_evas_feed_mouse_up_event failed. "),
    "thaw": ("ITc_widget_viewer_evas_thaw_visibility_p", "widget_viewer_evas_thaw_visibility(w1) -> 0",
             "widget_viewer_evas_thaw_visibility passed.", "widget_viewer_evas_thaw_visibility failed. "),
    "title": ("ITc_widget_viewer_evas_get_title_string_p", 'widget_viewer_evas_get_title_string(w1) -> "Sample widget"',
              "widget_viewer_evas_get_title_string passed, Title is: Sample widget",
              "widget_viewer_evas_get_title_string failed. "),
    "freeze": ("ITc_widget_viewer_evas_freeze_visibility_p", "widget_viewer_evas_freeze_visibility(w1, 1) -> 0",
               "widget_viewer_evas_freeze_visibility passed", "widget_viewer_evas_freeze_visibility failed. "),
    "content": ("ITc_widget_viewer_evas_get_content_info_p", 'widget_viewer_evas_get_content_info(w1) -> "sample-content"',
                "widget_viewer_evas_get_content_info passed, content is: sample-content",
                "widget_viewer_evas_get_content_info failed. "),
    "activate": ("ITc_widget_viewer_evas_activate_faulted_widget_p", "widget_viewer_evas_activate_faulted_widget(w1) -> activated",
                 None, None),
}
# Pattern B: (case, trace of the getter on the window, logged value)
B = [
    ("ITc_widget_viewer_evas_get_period_p", "widget_viewer_evas_get_period(win) -> -1.0",
     "widget_viewer_evas_get_period = [-1.000000]"),
    ("ITc_widget_viewer_evas_is_visibility_frozen_p", "widget_viewer_evas_is_visibility_frozen(win) -> false",
     "widget_viewer_evas_is_visibility_frozen = [0]"),
    ("ITc_widget_viewer_evas_is_widget_p", "widget_viewer_evas_is_widget(win) -> false", "widget_viewer_evas_is_widget = [0]"),
    ("ITc_widget_viewer_evas_is_faulted_p", "widget_viewer_evas_is_faulted(win) -> false", "widget_viewer_evas_is_faulted = [0]"),
]
# Pattern C: (case, operation, trace, message on pass)
C = [
    ("ITc_widget_viewer_evas_notify_resumed_status_of_viewer_p", "widget_viewer_evas_notify_resumed_status_of_viewer",
     "widget_viewer_evas_notify_resumed_status_of_viewer() -> 0", "widget_viewer_evas_notify_resumed_status_of_viewer "),
    ("ITc_widget_viewer_evas_notify_paused_status_of_viewer_p", "widget_viewer_evas_notify_paused_status_of_viewer",
     "widget_viewer_evas_notify_paused_status_of_viewer() -> 0", "widget_viewer_evas_notify_paused_status_of_viewer "),
    ("ITc_widget_viewer_evas_set_option_p", "widget_viewer_evas_set_option", "widget_viewer_evas_set_option(16, 1) -> 0", None),
    ("ITc_widget_viewer_evas_notify_orientation_of_viewer_p", "widget_viewer_evas_notify_orientation_of_viewer",
     "widget_viewer_evas_notify_orientation_of_viewer(0) -> 0", None),
]
# Pattern D: (case, trace of the call on the window)
D = [
    ("ITc_widget_viewer_evas_cancel_click_event_p", "widget_viewer_evas_cancel_click_event(win) -> -22"),
    ("ITc_widget_viewer_evas_set_permanent_delete_p", "widget_viewer_evas_set_permanent_delete(win, 1) -> -22"),
    ("ITc_widget_viewer_evas_disable_preview_p", "widget_viewer_evas_disable_preview(win) -> -22"),
    ("ITc_widget_viewer_evas_disable_overlay_text_p", "widget_viewer_evas_disable_overlay_text(win) -> -22"),
    ("ITc_widget_viewer_evas_disable_loading_p", "widget_viewer_evas_disable_loading(win) -> -22"),
]
ADD_ONLY = "ITc_widget_viewer_evas_add_widget_p"

# Every case in table order.
ORDER = [A["get_widget_id"][0], *(c for c, *_ in B), *(c for c, *_ in C[:2]), *(A[k][0] for k in
         ("pause", "resume", "feed_mouse_up", "thaw", "title", "freeze")), *(c for c, *_ in C[2:]),
         *(c for c, _ in D), ADD_ONLY, A["content"][0], A["activate"][0]]


def framed(name, log, trace, fini=True):
    """Log and trace of a run whose viewer set-up succeeded, around the body's own part."""
    return ([INIT, start(name), *log, *([FINI] if fini else [])],
            [T_INIT, *trace, *([T_FINI] if fini else [])])


def healthy_a(key, event_trace=(T_EVENT,), capture=None, passed=None, log_before=(CALLED,), size_trace=(T_SIZE4,),
              size_log=()):
    """An add-and-wait run that passes: the widget is deleted after the pass message."""
    name, capture_trace, pass_message, _ = A[key]
    capture_trace = capture or capture_trace
    pass_message = passed or pass_message
    log = [*size_log, *log_before, *([pass_message] if pass_message else [])]
    trace = [T_ADD, *size_trace, *event_trace, capture_trace, T_SIZE64, T_KEEP, t_deleted()]
    return framed(name, log, trace)


def failed_a(key, log, trace):
    """An add-and-wait run that fails: its failure message; the widget goes with the window."""
    name, _, _, failure = A[key]
    return framed(name, [*log, failure], [T_ADD, T_SIZE4, *trace, t_deleted()])


def healthy():
    """(label, case, settings, verdict, (log, trace), waits) of every case on the healthy device."""
    rows = []
    for key in A:
        rows.append(("healthy", A[key][0], "", 0, healthy_a(key), 1))
    for name, trace, value in B:
        rows.append(("healthy", name, "", 0, framed(name, [value], [trace]), 0))
    for name, _, trace, passed in C:
        rows.append(("healthy", name, "", 0, framed(name, [passed] if passed else [], [trace]), 0))
    for name, trace in D:
        rows.append(("healthy", name, "", 0, framed(name, [], [trace]), 0))
    rows.append(("healthy", ADD_ONLY, "", 0, framed(ADD_ONLY, [], [T_ADD, T_KEEP, t_deleted(1)]), 0))
    return rows


FORCE_INIT = "force.widget_viewer_evas_init=-22"


def precondition():
    """Viewer set-up fails: every body logs its start and the precondition and fails; no fini."""
    return [("viewer set-up fails", name, FORCE_INIT, 1,
             ([start(name), PRECONDITION], ["widget_viewer_evas_init(win) -> -22 (forced)"]), 0) for name in ORDER]


def error_code(name, operation, trace, code, code_name, settings):
    return ("forced result", name, settings, 1,
            framed(name, [f"{operation} failed, error returned = {code_name} [{code}]"], [f"{trace} -> {code} (forced)"]), 0)


def c_row(index):
    return C[index][0], C[index][1], C[index][2].rsplit(" -> ", 1)[0]


def faults():
    """Injected faults: every one turns its case's verdict to 1 with exactly these lines."""
    rows = []
    withheld = "widget_viewer.created.withhold=1"
    # Add-and-wait bodies: a failed capture, a withheld, late or distorted creation event.
    for key, setting, capture_trace in [
        ("get_widget_id", "force.widget_viewer_evas_get_widget_id=-22", "widget_viewer_evas_get_widget_id(w1) -> null (forced -22)"),
        ("pause", "force.widget_viewer_evas_pause_widget=-16", "widget_viewer_evas_pause_widget(w1) -> -16 (forced)"),
        ("resume", "force.widget_viewer_evas_resume_widget=-22", "widget_viewer_evas_resume_widget(w1) -> -22 (forced)"),
        ("resume", "force.widget_viewer_evas_resume_widget=-1", "widget_viewer_evas_resume_widget(w1) -> -1 (forced)"),
        ("feed_mouse_up", "force.widget_viewer_evas_feed_mouse_up_event=0xFD0C0001",
         "widget_viewer_evas_feed_mouse_up_event(w1) -> -49545215 (forced)"),
        ("thaw", "force.widget_viewer_evas_thaw_visibility=-13", "widget_viewer_evas_thaw_visibility(w1) -> -13 (forced)"),
        ("title", "force.widget_viewer_evas_get_title_string=-12", "widget_viewer_evas_get_title_string(w1) -> null (forced -12)"),
        ("freeze", "force.widget_viewer_evas_freeze_visibility=-5", "widget_viewer_evas_freeze_visibility(w1, 1) -> -5 (forced)"),
        ("content", "force.widget_viewer_evas_get_content_info=-22", "widget_viewer_evas_get_content_info(w1) -> null (forced -22)"),
    ]:
        rows.append(("capture fails", A[key][0], setting, 1, failed_a(key, [CALLED], [T_EVENT, capture_trace, T_SIZE64]), 1))
    distorted = [
        ("creation event withheld", withheld, [TIMEOUT], []),
        ("creation event after the time-out", "widget_viewer.created.delay_ms=600000", [TIMEOUT], []),
        ("creation event reports an error", "widget_viewer.created.error=0xFD0C0008", [CALLED, EVENT_FAILED],
         ["widget,created(w1, app_id=set, event=4, error=-49545208) -> delivered"]),
        ("creation event without widget id", "widget_viewer.created.app_id_null=1", [CALLED, EVENT_FAILED],
         ["widget,created(w1, app_id=null, event=4, error=0) -> delivered"]),
        ("creation event of another kind", "widget_viewer.created.event=3", [CALLED, EVENT_FAILED],
         ["widget,created(w1, app_id=set, event=3, error=0) -> delivered"]),
        ("creation event without info", "widget_viewer.created.info_null=1", [CALLED, EVENT_FAILED],
         ["widget,created(w1, no info) -> delivered"]),
    ]
    keys = [k for k in A if k != "activate"]
    for i, (label, setting, log, trace) in enumerate(distorted * 2):
        key = keys[i % len(keys)]
        late = "delay_ms" in setting
        rows.append((label, A[key][0], setting, 1,
                     failed_a(key, log, trace) if not late else
                     framed(A[key][0], [*log, A[key][3]], [T_ADD, T_SIZE4, t_deleted(1)]), 1))
    # Adds that fail: no wait.
    add_fails = 'widget_viewer_evas_add_widget(win, "org.veyra.widget.sample", null, 0.0) -> null (forced -12)'
    for name in (ADD_ONLY, A["activate"][0], A["title"][0]):
        rows.append(("add fails", name, "force.widget_viewer_evas_add_widget=-12", 1,
                     framed(name, [ADD_FAILED], [add_fails]), 0))
    # Error-code bodies: the code's name and number.
    for index, code, code_name in [(0, -13, "WIDGET_ERROR_PERMISSION_DENIED"), (1, -49545215, "WIDGET_ERROR_FAULT"),
                                   (2, -1073741822, "WIDGET_ERROR_NOT_SUPPORTED"), (3, -5, "WIDGET_ERROR_IO_ERROR"),
                                   (3, 7, "WIDGET_ERROR_UNKNOWN"), (1, -49545200, "WIDGET_ERROR_DISABLED")]:
        name, operation, trace = c_row(index)
        rows.append(error_code(name, operation, trace, code, code_name, f"force.{operation}={code}"))
    return rows


def passes_anyway():
    """Variations that still pass, each with its exact lines."""
    rows = []
    name = A["resume"][0]
    rows.append(("resume reports the widget running", name, "force.widget_viewer_evas_resume_widget=0xFD0C0002", 0,
                 healthy_a("resume", capture="widget_viewer_evas_resume_widget(w1) -> -49545214 (forced)"), 1))
    rows.append(("empty content", A["content"][0], "widget_viewer.content=", 0,
                 healthy_a("content", capture='widget_viewer_evas_get_content_info(w1) -> ""',
                           passed="widget_viewer_evas_get_content_info passed, content is: "), 1))
    rows.append(("size query fails before the show", A["thaw"][0], "force.widget_service_get_size#1=-22", 0,
                 healthy_a("thaw", size_trace=("widget_service_get_size(4, out, out) -> -22 (forced)",),
                           size_log=(SIZE_FAILED,)), 1))
    # The resize after creation is skipped; the body passes.
    n, capture, passed, _ = A["pause"]
    rows.append(("size query fails after creation", n, "force.widget_service_get_size#2=-22", 0,
                 framed(n, [CALLED, passed], [T_ADD, T_SIZE4, T_EVENT, capture,
                                              "widget_service_get_size(64, out, out) -> -22 (forced)", T_KEEP, t_deleted()]), 1))
    # A second creation event is still pending when the body deletes its widget: it is cancelled.
    n, capture, passed, _ = A["get_widget_id"]
    rows.append(("two creation events", n, "widget_viewer.created.count=2", 0,
                 framed(n, [CALLED, passed], [T_ADD, T_SIZE4, T_EVENT, capture, T_SIZE64, T_KEEP, t_deleted(1)]), 1))
    # An event before the wait (at the show) is captured; the wait runs to its time-out.
    n, capture, passed, _ = A["freeze"]
    rows.append(("creation event before the wait", n, "widget_viewer.created.on_show=1", 0,
                 framed(n, [CALLED, TIMEOUT, passed], [T_ADD, T_SIZE4, T_EVENT, capture, T_SIZE64, T_KEEP, t_deleted()]), 1))
    # A creation event later than at once but within the time-out.
    n, capture, passed, _ = A["title"]
    rows.append(("delayed creation event", n, "widget_viewer.created.delay_ms=5000", 0,
                 framed(n, [CALLED, passed], [T_ADD, T_SIZE4, T_EVENT, capture, T_SIZE64, T_KEEP, t_deleted()]), 1))
    # The activate body passes without its event and whatever the activation does.
    n = A["activate"][0]
    rows.append(("activate without creation event", n, "widget_viewer.created.withhold=1", 0,
                 framed(n, [TIMEOUT], [T_ADD, T_SIZE4, T_KEEP, t_deleted()]), 1))
    rows.append(("activate with a failed event", n, "widget_viewer.created.error=-22", 0,
                 framed(n, [CALLED, EVENT_FAILED], [T_ADD, T_SIZE4, "widget,created(w1, app_id=set, event=4, error=-22) -> delivered",
                                                    T_KEEP, t_deleted()]), 1))
    # Value queries and calls on the window pass whatever the viewer answers.
    rows.append(("forced answer", B[1][0], "force.widget_viewer_evas_is_visibility_frozen=-22", 0,
                 framed(B[1][0], ["widget_viewer_evas_is_visibility_frozen = [0]"],
                        ["widget_viewer_evas_is_visibility_frozen(win) -> false (forced -22)"]), 0))
    rows.append(("forced result", D[0][0], "force.widget_viewer_evas_cancel_click_event=-12", 0,
                 framed(D[0][0], [], ["widget_viewer_evas_cancel_click_event(win) -> -12 (forced)"]), 0))
    # The viewer's shut-down fails: no message, the verdict stays.
    rows.append(("viewer shut-down fails", C[2][0], "force.widget_viewer_evas_fini=-22", 0,
                 ([INIT, start(C[2][0])], [T_INIT, C[2][2], "widget_viewer_evas_fini() -> -22 (forced)"]), 0))
    return rows


def log_pattern(lines):
    parts = [re.escape(f"{text}\\n") if isinstance(text, Plain) else LINE + re.escape(f"{text}\\n") for text in lines]
    return re.compile("".join(parts).encode(), re.S)


def viewer_trace(trace_text):
    return [line for line in trace_text.decode(errors="replace").splitlines() if line.startswith("widget")]


# HOME (with the cache folder below it), XDG_RUNTIME_DIR and TMPDIR shared by the runs (the
# toolkit's configuration and caches, the log file of its desktop-file daemon), set by main.
HOMES = {}


def environment(display, settings, divisor="100"):
    return {"DISPLAY": display, **HOMES,
            "ECORE_NO_SYSTEM_MODULES": "1", "EINA_LOG_BACKTRACE": "0", "EVAS_GL_NO_BLACKLIST": "1",
            "VEYRA_STANDIN": settings, "VEYRA_STANDIN_TRACE": "/tmp/trace",
            **preload_env(GLIB_TIME), "VEYRA_GLIB_TIME_DIVISOR": divisor, "VEYRA_GLIB_TIME_LOG": "/tmp/glib-time"}


STAGE = {"tclog": b"log of an earlier run"}


def check(outcome, name, verdict, lines, trace, waits, delay=None):
    problems = []
    if outcome.status != 0:
        problems.append(f"exit status {outcome.status}, stderr {outcome.stderr[-400:]!r}")
    problems += verdict_problems(outcome, verdict)
    problems += message_log_problems(outcome, log_pattern(lines), lines)
    if outcome.files.get("dlog") != phase_lines(name):
        problems.append(f"platform log: got {outcome.files.get('dlog')!r}, want {phase_lines(name)!r}")
    calls = viewer_trace(outcome.files.get("trace", b""))
    if calls != trace:
        problems.append("trace:\n       got  " + "\n            ".join(calls) + "\n       want " + "\n            ".join(trace))
    # A delayed creation event is a time-out of the stand-in, added before the wait.
    asked = outcome.files.get("glib-time", b"")
    want = b"g_timeout_add 30000\n" * waits
    if delay is not None:
        want = f"g_timeout_add {delay}\n".encode() + want
    if asked != want:
        problems.append(f"time-outs asked for: {asked!r}, want {want!r}")
    return problems


def run_table(display, rows):
    def run_one(case):
        _, name, settings, verdict, (lines, trace), waits = case
        outcome = run_isolated(ISOLATE, PROGRAM, [name], STAGE, env=environment(display, settings))
        delay = re.search(r"delay_ms=(\d+)", settings)
        return check(outcome, name, verdict, lines, trace, waits, delay.group(1) if delay else None)
    cases = [(f"{name} [{label}]", name, settings, verdict, expected, waits)
             for label, name, settings, verdict, expected, waits in rows]
    return check_table(cases, run_one, jobs=8)


def shortened_name(display):
    """The common beginning of rows 2, 3 and 4 selects row 2; the phase lines show the given name."""
    given = "ITc_widget_viewer_evas_is_"
    outcome = run_isolated(ISOLATE, PROGRAM, [given], STAGE, env=environment(display, ""))
    name, trace, value = B[1]
    lines, calls = framed(name, [value], [trace])
    problems = check(outcome, given, 0, lines, calls, 0)
    print(f"{'ok  ' if not problems else 'FAIL'} shortened name selects {name}")
    for p in problems:
        print(f"     {p}")
    return not problems


def failed_start(display):
    """The widget-viewer launcher's report of a failed start: appended to the test log."""
    outcome = run_isolated(ISOLATE, PROGRAM, [ADD_ONLY], {"tclog": b"earlier"},
                           env=environment(display, "force.ui_app_main=-22"))
    want = b"earlier" + FAILED_START + b"\\n"
    ok = outcome.status == 234 and outcome.files.get("tclog") == want and "tcresult" not in outcome.files
    print(f"{'ok  ' if ok else 'FAIL'} failed start: status {outcome.status}, log {outcome.files.get('tclog')!r}")
    return ok


def every_body_can_fail(rows):
    """Every body fails in some row; all but the calls on the window by more than the set-up."""
    failing = {name for _, name, _, verdict, *_ in rows if verdict == 1}
    beyond_setup = {name for _, name, settings, verdict, *_ in rows if verdict == 1 and settings != FORCE_INIT}
    window_only = {c for c, *_ in B} | {c for c, _ in D}
    return (every_body_fails_somewhere(ORDER, failing & (beyond_setup | window_only))
            and len(set(ORDER)) == 23)


def slow(display):
    """One real-time run: the creation event is withheld and the 30 s time-out ends the wait."""
    name = A["pause"][0]
    started = time.monotonic()
    outcome = run_isolated(ISOLATE, PROGRAM, [name], STAGE,
                           env=environment(display, "widget_viewer.created.withhold=1", divisor="1"), timeout=90)
    seconds = time.monotonic() - started
    lines, trace = failed_a("pause", [TIMEOUT], [])
    problems = check(outcome, name, 1, lines, trace, 1)
    ok = not problems and 30.0 <= seconds < 60.0
    print(f"{'ok  ' if ok else 'FAIL'} {name} in real time: {seconds:.1f}s, verdict {outcome.files.get('tcresult')!r}")
    for p in problems:
        print(f"     {p}")
    return 0 if ok else 1


@contextlib.contextmanager
def desktop_daemon(display):
    """The toolkit's desktop-file daemon for the shared HOME, started once and stopped by PID.

    Without it every run spawns its own, which keeps the run's output pipes open until it idles
    out some seconds after the run ended."""
    env = dict(os.environ, **environment(display, ""))
    env.pop("LD_PRELOAD")
    daemon = subprocess.Popen(["efreetd"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, start_new_session=True)
    socket = pathlib.Path(HOMES["XDG_RUNTIME_DIR"]) / ".ecore" / "efreetd" / "0"
    deadline = time.monotonic() + 10
    while not socket.exists():
        if daemon.poll() is not None or time.monotonic() > deadline:
            raise RuntimeError("efreetd did not start")
        time.sleep(0.02)
    try:
        yield
    finally:
        if daemon.poll() is None:
            daemon.terminate()
            try:
                daemon.wait(5)
            except subprocess.TimeoutExpired:
                daemon.kill()
                daemon.wait()


def main():
    skip_without_private_tmp(ISOLATE)
    # Not under /tmp, which the runs' private /tmp hides; a short path, as the daemon's socket
    # path inside it must fit a socket address.
    with XSession() as session, tempfile.TemporaryDirectory(prefix="wv-", dir="/var/tmp") as homes:
        for variable, folder in (("HOME", "home"), ("XDG_RUNTIME_DIR", "runtime"), ("TMPDIR", "tmp")):
            path = pathlib.Path(homes) / folder
            path.mkdir(mode=0o700)
            HOMES[variable] = str(path)
        HOMES.update(home_env(HOMES["HOME"]))
        with desktop_daemon(session.display):
            # The first run writes the toolkit's configuration and caches; the others only read them.
            run_isolated(ISOLATE, PROGRAM, [ADD_ONLY], {}, env=environment(session.display, ""))
            if SLOW:
                return slow(session.display)
            rows = healthy() + precondition() + faults() + passes_anyway()
            status = run_table(session.display, rows)
            others = [shortened_name(session.display), failed_start(session.display), every_body_can_fail(rows)]
            return 0 if status == 0 and all(others) else 1


if __name__ == "__main__":
    sys.exit(main())
