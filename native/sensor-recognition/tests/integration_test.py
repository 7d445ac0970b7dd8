#!/usr/bin/python3
"""Process-level tests of sensor-recognition-integration-suite.

usage: integration_test.py ISOLATE PROGRAM GLIB_TIME_LIBRARY [--slow]

Every case runs the module in its own private /tmp with the context-manager stand-in set up by
VEYRA_STANDIN and checks the verdict file and the whole test log (line numbers by regex). GLib
time-outs are divided by 1000 through the glib-time preload, which also records the intervals
asked for: every callback wait must ask for 10000 ms. --slow runs one case in real time instead.
"""
import pathlib
import re
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "tests" / "support"))
from isolated_run import FAILED_START, check_table, every_body_fails_somewhere, message_log_problems, phase_lines, run_isolated, verdict_problems, skip_without_private_tmp, preload_env  # noqa: E402

ISOLATE, PROGRAM, GLIB_TIME = sys.argv[1:4]
SLOW = "--slow" in sys.argv[4:]

ACTIVITY_KEY = "http://veyra.org/feature/sensor.activity_recognition"
GESTURE_KEY = "http://veyra.org/feature/sensor.gesture_recognition"
ACTIVITY_ABSENT = f"feature.{ACTIVITY_KEY}=0"
GESTURE_ABSENT = f"feature.{GESTURE_KEY}=0"
TIMEOUT = "Callback Time-out "

A_NAMES = {1: "ACTIVITY_STATIONARY", 2: "ACTIVITY_WALK", 3: "ACTIVITY_RUN", 4: "ACTIVITY_IN_VEHICLE"}
G_NAMES = {1: "GESTURE_DOUBLE_TAP", 2: "GESTURE_MOVE_TO_EAR", 3: "GESTURE_NO_MOVE", 4: "GESTURE_PICK_UP",
           5: "GESTURE_SHAKE", 6: "GESTURE_SNAP", 7: "GESTURE_TILT", 8: "GESTURE_TURN_FACE_DOWN"}
OPT = "GESTURE_OPTION_ALWAYS_ON"


def fc(api, count, number=1):
    return f"[{api}] FAIL-COUNT: {count}, NO.OF.ITERATION: {number}"


def present(key):
    return f"system_info_get_platform_bool returned supported status feature for (key = {key})"


def absent(key):
    return f"system_info_get_platform_bool returned unsupported feature capability for (key = {key})"


def start(name):
    return f"Starting test : {name}"


# Lines of the activity tests on a device with the feature, by case.
A_SUPPORT, A_CREATE, A_STARTSTOP, A_ACCURACY = (
    "ITc_activity_is_supported_p", "ITc_activity_create_release_p",
    "ITc_activity_start_stop_recognition_p", "ITc_activity_get_accuracy_p")
G_SUPPORT, G_CREATE, G_STARTSTOP, G_EVENT = (
    "ITc_gesture_is_supported_p", "ITc_gesture_create_release_p",
    "ITc_gesture_start_stop_recognition_p", "ITc_gesture_get_event_p")


def a(case, *lines):
    return [present(ACTIVITY_KEY), start(case), *lines]


def g(case, *lines):
    return [present(GESTURE_KEY), start(case), *lines]


ST = A_NAMES[1]
NM = G_NAMES[3]

# (label, case, settings, verdict, log lines, callback waits)
HEALTHY = [
    ("healthy", A_SUPPORT, "", 0, a(A_SUPPORT, fc("activity_is_supported", 0, 4)), 0),
    ("healthy", A_CREATE, "", 0, a(A_CREATE, fc("activity_create", 0), fc("activity_release", 0)), 0),
    ("healthy", A_STARTSTOP, "", 0,
     a(A_STARTSTOP, TIMEOUT, fc("activity_start_recognition", 0), fc("activity_stop_recognition", 0)), 2),
    ("healthy", A_ACCURACY, "", 0, a(A_ACCURACY, fc("activity_get_accuracy", 0)), 1),
    ("healthy", G_SUPPORT, "", 0, g(G_SUPPORT, fc("gesture_is_supported", 0, 8)), 0),
    ("healthy", G_CREATE, "", 0, g(G_CREATE, fc("gesture_create", 0), fc("gesture_release", 0)), 0),
    ("healthy", G_STARTSTOP, "", 0,
     g(G_STARTSTOP, TIMEOUT, fc("gesture_start_recognition", 0), fc("gesture_stop_recognition", 0)), 2),
    ("healthy", G_EVENT, "", 0, g(G_EVENT, fc("gesture_get_event", 0)), 1),
]

FEATURE_ABSENT = [
    ("feature absent", A_SUPPORT, ACTIVITY_ABSENT, 0,
     [absent(ACTIVITY_KEY), start(A_SUPPORT), fc("activity_is_supported", 0, 4)], 0),
    ("feature absent", A_CREATE, ACTIVITY_ABSENT, 0,
     [absent(ACTIVITY_KEY), start(A_CREATE), fc("activity_create", 0), fc("activity_release", 0)], 0),
    ("feature absent", A_STARTSTOP, ACTIVITY_ABSENT, 0, [absent(ACTIVITY_KEY), start(A_STARTSTOP)], 0),
    ("feature absent", A_ACCURACY, ACTIVITY_ABSENT, 0, [absent(ACTIVITY_KEY), start(A_ACCURACY)], 0),
    ("feature absent", G_SUPPORT, GESTURE_ABSENT, 0,
     [absent(GESTURE_KEY), start(G_SUPPORT), fc("gesture_is_supported", 0, 8)], 0),
    ("feature absent", G_CREATE, GESTURE_ABSENT, 0,
     [absent(GESTURE_KEY), start(G_CREATE), fc("gesture_create", 0), fc("gesture_release", 0)], 0),
    ("feature absent", G_STARTSTOP, GESTURE_ABSENT, 0, [absent(GESTURE_KEY), start(G_STARTSTOP)], 0),
    ("feature absent", G_EVENT, GESTURE_ABSENT, 0, [absent(GESTURE_KEY), start(G_EVENT)], 0),
]

# Devices that lack the tested type: the recognition tests skip and pass.
TYPE_ABSENT = [
    ("type 1 absent", A_STARTSTOP, "activity.types=2,3,4", 0,
     a(A_STARTSTOP, f"activity type = {ST} is not supported in the current device. Skipping test"), 0),
    ("type 1 absent", A_ACCURACY, "activity.types=", 0,
     a(A_ACCURACY, f"activity type = {ST} is not supported in the current device. Skipping test"), 0),
    ("type 3 absent", G_STARTSTOP, "gesture.types=1,2,4,5,6,7,8", 0,
     g(G_STARTSTOP, f"gesture type = {NM} is not supported in the current device. Skipping test"), 0),
    ("type 3 absent", G_EVENT, "gesture.types=5", 0,
     g(G_EVENT, f"gesture type = {NM} is not supported in the current device. Skipping test"), 0),
    # A callback that comes later than at once but within the time-out: still a pass.
    ("delayed callback", A_STARTSTOP, "activity.callback.delay_ms=5;#divisor=10", 0,
     a(A_STARTSTOP, TIMEOUT, fc("activity_start_recognition", 0), fc("activity_stop_recognition", 0)), 2),
    ("delayed callback", G_EVENT, "gesture.callback.delay_ms=5;#divisor=10", 0,
     g(G_EVENT, fc("gesture_get_event", 0)), 1),
]

LIB_SUCCEEDS_A = f"{ACTIVITY_ABSENT};activity.feature=1"
LIB_SUCCEEDS_G = f"{GESTURE_ABSENT};gesture.feature=1"

# Injected faults: every one turns its case's verdict to 1 with exactly these lines.
FAULTS = [
    # ITc_activity_is_supported_p
    ("forced result", A_SUPPORT, "force.activity_is_supported#2=-22", 1,
     a(A_SUPPORT, "activity_is_supported failed on iteration 0 for activity type = ACTIVITY_WALK, "
                  "error returned = ACTIVITY_ERROR_INVALID_PARAMETER", fc("activity_is_supported", 1, 4)), 0),
    ("feature absent, library succeeds", A_SUPPORT, LIB_SUCCEEDS_A, 1,
     [absent(ACTIVITY_KEY), start(A_SUPPORT)]
     + [f"activity_is_supported() returned ACTIVITY_ERROR_NONE error for unsupported feature on iteration 0 "
        f"for activity type = {A_NAMES[t]}" for t in range(1, 5)]
     + [fc("activity_is_supported", 4, 4)], 0),
    ("system information fails", A_SUPPORT, "force.system_info_get_platform_bool=-5;system_info.flag_on_error=1", 1,
     [f"system_info_get_platform_bool returned (error = SYSTEM_INFO_ERROR_IO_ERROR) for (key = {ACTIVITY_KEY})",
      start(A_SUPPORT)]
     + [f"activity_is_supported() returned ACTIVITY_ERROR_NONE error for unsupported feature on iteration 0 "
        f"for activity type = {A_NAMES[t]}" for t in range(1, 5)]
     + [fc("activity_is_supported", 4, 4)], 0),
    # ITc_activity_create_release_p
    ("forced result", A_CREATE, "force.activity_create=-12", 1,
     a(A_CREATE, "activity_create failed on iteration 0, error returned = ACTIVITY_ERROR_OUT_OF_MEMORY",
       fc("activity_create", 1), fc("activity_release", 0)), 0),
    ("forced result", A_CREATE, "force.activity_release=0xFDB80004", 1,
     a(A_CREATE, "activity_release failed on iteration 0, error returned = ACTIVITY_ERROR_OPERATION_FAILED",
       fc("activity_create", 0), fc("activity_release", 1)), 0),
    ("feature absent, library succeeds", A_CREATE, LIB_SUCCEEDS_A, 1,
     [absent(ACTIVITY_KEY), start(A_CREATE),
      "activity_create() returned ACTIVITY_ERROR_NONE error for unsupported feature on iteration 0",
      fc("activity_create", 1), fc("activity_release", 0)], 0),
    # ITc_activity_start_stop_recognition_p
    ("feature absent, library succeeds", A_STARTSTOP, LIB_SUCCEEDS_A, 1,
     [absent(ACTIVITY_KEY), start(A_STARTSTOP),
      "activity_is_supported() returned ACTIVITY_ERROR_NONE error for unsupported feature"], 0),
    ("forced result", A_STARTSTOP, "force.activity_is_supported=-13", 1,
     a(A_STARTSTOP, f"Precondition API activity_is_supported failed for activity type = {ST}, "
                    "error returned = ACTIVITY_ERROR_PERMISSION_DENIED"), 0),
    ("forced result", A_STARTSTOP, "force.activity_create=-12", 1,
     a(A_STARTSTOP, "Support API activity_create failed on iteration 0, error returned = ACTIVITY_ERROR_OUT_OF_MEMORY",
       fc("activity_start_recognition", 0), fc("activity_stop_recognition", 0)), 0),
    ("forced result", A_STARTSTOP, "force.activity_start_recognition=0xFDB80001", 1,
     a(A_STARTSTOP, f"activity_start_recognition failed on iteration 0 for activity type = {ST}, "
                    "error returned = ACTIVITY_ERROR_ALREADY_STARTED",
       fc("activity_start_recognition", 1), fc("activity_stop_recognition", 0)), 0),
    ("callback withheld", A_STARTSTOP, "activity.callback.withhold=1", 1,
     a(A_STARTSTOP, TIMEOUT, f"activity_start_recognition failed to invoke callback on iteration 0 for activity type = {ST}",
       TIMEOUT, fc("activity_start_recognition", 1), fc("activity_stop_recognition", 0)), 2),
    ("callback later than the time-out", A_STARTSTOP, "activity.callback.delay_ms=1000", 1,
     a(A_STARTSTOP, TIMEOUT, f"activity_start_recognition failed to invoke callback on iteration 0 for activity type = {ST}",
       TIMEOUT, fc("activity_start_recognition", 1), fc("activity_stop_recognition", 0)), 2),
    ("callback error and other type", A_STARTSTOP, "activity.callback.error=-38;activity.callback.type=3", 1,
     a(A_STARTSTOP, f"activity_start_recognition invoked callback with invalid result on iteration 0 for activity type = {ST}",
       TIMEOUT, fc("activity_start_recognition", 1), fc("activity_stop_recognition", 0)), 2),
    ("callback other type", A_STARTSTOP, "activity.callback.type=2", 1,
     a(A_STARTSTOP, "activity_start_recognition invoked callback with mismatched activity type on iteration 0 for "
                    f"activity type = {ST}, activity type returned is = ACTIVITY_WALK",
       TIMEOUT, fc("activity_start_recognition", 1), fc("activity_stop_recognition", 0)), 2),
    ("callback type out of range", A_STARTSTOP, "activity.callback.type=7", 1,
     a(A_STARTSTOP, "activity_start_recognition invoked callback with mismatched activity type on iteration 0 for "
                    f"activity type = {ST}, activity type returned is = Undefined Activity Type",
       TIMEOUT, fc("activity_start_recognition", 1), fc("activity_stop_recognition", 0)), 2),
    ("forced result", A_STARTSTOP, "force.activity_stop_recognition=0xFDB80002", 1,
     a(A_STARTSTOP, f"activity_stop_recognition failed on iteration 0 for activity type = {ST}, "
                    "error returned = ACTIVITY_ERROR_NOT_STARTED",
       fc("activity_start_recognition", 0), fc("activity_stop_recognition", 1)), 1),
    ("stray callback after stop", A_STARTSTOP, "activity.callback.after_stop=1", 1,
     a(A_STARTSTOP, f"activity_stop_recognition failed to stop callback on iteration 0 for activity type = {ST}",
       fc("activity_start_recognition", 0), fc("activity_stop_recognition", 1)), 2),
    ("forced result", A_STARTSTOP, "force.activity_release=-22", 1,
     a(A_STARTSTOP, TIMEOUT, "Support API activity_release failed, error returned = ACTIVITY_ERROR_INVALID_PARAMETER",
       fc("activity_start_recognition", 0), fc("activity_stop_recognition", 0)), 2),
    # ITc_activity_get_accuracy_p
    ("feature absent, library succeeds", A_ACCURACY, LIB_SUCCEEDS_A, 1,
     [absent(ACTIVITY_KEY), start(A_ACCURACY),
      "activity_is_supported() returned ACTIVITY_ERROR_NONE error for unsupported feature"], 0),
    ("forced result", A_ACCURACY, "force.activity_is_supported=-22", 1,
     a(A_ACCURACY, f"Precondition API activity_is_supported failed for activity type = {ST}, "
                   "error returned = ACTIVITY_ERROR_INVALID_PARAMETER"), 0),
    ("forced result", A_ACCURACY, "force.activity_create=-12", 1,
     a(A_ACCURACY, "Support API activity_create failed, error returned = ACTIVITY_ERROR_OUT_OF_MEMORY"), 0),
    ("forced result", A_ACCURACY, "force.activity_start_recognition=-22", 1,
     a(A_ACCURACY, f"Support API activity_start_recognition failed for activity type = {ST}, "
                   "error returned = ACTIVITY_ERROR_INVALID_PARAMETER"), 0),
    ("callback withheld", A_ACCURACY, "activity.callback.withhold=1", 1,
     a(A_ACCURACY, TIMEOUT, f"Support API activity_start_recognition failed to invoke callback for activity type = {ST}"), 1),
    ("callback error", A_ACCURACY, "activity.callback.error=0xFDB80004", 1,
     a(A_ACCURACY, f"Support API activity_start_recognition invoked callback with invalid result for activity type = {ST}"), 1),
    ("accuracy read fails", A_ACCURACY, "force.activity_get_accuracy=-22", 1,
     a(A_ACCURACY, f"activity_get_accuracy failed on iteration 0 for activity type = {ST}, "
                   "error returned = ACTIVITY_ERROR_INVALID_PARAMETER", fc("activity_get_accuracy", 1),
       f"Support API activity_start_recognition invoked callback with invalid result for activity type = {ST}"), 1),
    ("callback other type", A_ACCURACY, "activity.callback.type=4", 1,
     a(A_ACCURACY, fc("activity_get_accuracy", 0),
       "activity_start_recognition invoked callback with mismatched activity type for activity type = "
       f"{ST}, activity type returned is = ACTIVITY_IN_VEHICLE"), 1),
    ("forced result", A_ACCURACY, "force.activity_stop_recognition=-38", 1,
     a(A_ACCURACY, fc("activity_get_accuracy", 0),
       f"Support API activity_stop_recognition failed for activity type = {ST}, "
       "error returned = ACTIVITY_ERROR_INVALID_OPERATION"), 1),
    ("forced result", A_ACCURACY, "force.activity_release=-22", 1,
     a(A_ACCURACY, fc("activity_get_accuracy", 0),
       "Support API activity_release failed, error returned = ACTIVITY_ERROR_INVALID_PARAMETER"), 1),
    # ITc_gesture_is_supported_p
    ("forced result", G_SUPPORT, "force.gesture_is_supported#8=0xC0000002", 1,
     g(G_SUPPORT, "gesture_is_supported failed on iteration 0 for gesture type = GESTURE_TURN_FACE_DOWN, "
                  "error returned = GESTURE_ERROR_NOT_SUPPORTED", fc("gesture_is_supported", 1, 8)), 0),
    ("feature absent, library succeeds", G_SUPPORT, LIB_SUCCEEDS_G, 1,
     [absent(GESTURE_KEY), start(G_SUPPORT)]
     + [f"gesture_is_supported() returned GESTURE_ERROR_NONE error for unsupported feature on iteration 0 "
        f"for gesture type = {G_NAMES[t]}" for t in range(1, 9)]
     + [fc("gesture_is_supported", 8, 8)], 0),
    ("feature absent, one call succeeds", G_SUPPORT, f"{GESTURE_ABSENT};force.gesture_is_supported#5=0", 1,
     [absent(GESTURE_KEY), start(G_SUPPORT),
      "gesture_is_supported() returned GESTURE_ERROR_NONE error for unsupported feature on iteration 0 "
      "for gesture type = GESTURE_SHAKE", fc("gesture_is_supported", 1, 8)], 0),
    # ITc_gesture_create_release_p
    ("forced result", G_CREATE, "force.gesture_create=-13", 1,
     g(G_CREATE, "gesture_create failed on iteration 0, error returned = GESTURE_ERROR_PERMISSION_DENIED",
       fc("gesture_create", 1), fc("gesture_release", 0)), 0),
    ("forced result", G_CREATE, "force.gesture_release=-22", 1,
     g(G_CREATE, "gesture_release failed on iteration 0, error returned = GESTURE_ERROR_INVALID_PARAMETER",
       fc("gesture_create", 0), fc("gesture_release", 1)), 0),
    ("feature absent, library succeeds", G_CREATE, LIB_SUCCEEDS_G, 1,
     [absent(GESTURE_KEY), start(G_CREATE),
      "gesture_create() returned GESTURE_ERROR_NONE error for unsupported feature on iteration 0",
      fc("gesture_create", 1), fc("gesture_release", 0)], 0),
    # ITc_gesture_start_stop_recognition_p
    ("feature absent, library succeeds", G_STARTSTOP, LIB_SUCCEEDS_G, 1,
     [absent(GESTURE_KEY), start(G_STARTSTOP),
      "gesture_is_supported() returned GESTURE_ERROR_NONE error for unsupported feature"], 0),
    ("forced result", G_STARTSTOP, "force.gesture_is_supported=-12", 1,
     g(G_STARTSTOP, f"Precondition API gesture_is_supported failed for gesture type = {NM}, "
                    "error returned = GESTURE_ERROR_OUT_OF_MEMORY"), 0),
    ("forced result", G_STARTSTOP, "force.gesture_create=-12", 1,
     g(G_STARTSTOP, "Precondition API gesture_create failed on iteration 0, error returned = GESTURE_ERROR_OUT_OF_MEMORY",
       fc("gesture_start_recognition", 0), fc("gesture_stop_recognition", 0)), 0),
    ("forced result", G_STARTSTOP, "force.gesture_start_recognition=-22", 1,
     g(G_STARTSTOP, f"gesture_start_recognition failed on iteration 0 for gesture type = {NM} and gesture option = {OPT}, "
                    "error returned = GESTURE_ERROR_INVALID_PARAMETER",
       fc("gesture_start_recognition", 1), fc("gesture_stop_recognition", 0)), 0),
    ("callback withheld", G_STARTSTOP, "gesture.callback.withhold=1", 1,
     g(G_STARTSTOP, TIMEOUT,
       f"gesture_start_recognition failed to invoke callback on iteration 0 for gesture type = {NM} and gesture option = {OPT}",
       TIMEOUT, fc("gesture_start_recognition", 1), fc("gesture_stop_recognition", 0)), 2),
    ("callback error", G_STARTSTOP, "gesture.callback.error=-12", 1,
     g(G_STARTSTOP,
       f"gesture_start_recognition invoked callback with invalid result on iteration 0 for gesture type = {NM} and gesture option = {OPT}",
       TIMEOUT, fc("gesture_start_recognition", 1), fc("gesture_stop_recognition", 0)), 2),
    ("callback other type", G_STARTSTOP, "gesture.callback.type=6", 1,
     g(G_STARTSTOP, "gesture_start_recognition invoked callback with mismatched gesture type on iteration 0 for "
                    f"gesture type = {NM} and gesture option = {OPT}, gesture type returned is = GESTURE_SNAP",
       TIMEOUT, fc("gesture_start_recognition", 1), fc("gesture_stop_recognition", 0)), 2),
    ("forced result", G_STARTSTOP, "force.gesture_stop_recognition=0xFDB80004", 1,
     g(G_STARTSTOP, f"gesture_stop_recognition failed on iteration 0 for gesture type = {NM} and gesture option = {OPT}, "
                    "error returned = GESTURE_ERROR_OPERATION_FAILED",
       fc("gesture_start_recognition", 0), fc("gesture_stop_recognition", 1)), 1),
    ("stray callback after stop", G_STARTSTOP, "gesture.callback.after_stop=1", 1,
     g(G_STARTSTOP,
       f"gesture_stop_recognition failed to stop callback on iteration 0 for gesture type = {NM} and gesture option = {OPT}",
       fc("gesture_start_recognition", 0), fc("gesture_stop_recognition", 1)), 2),
    ("forced result", G_STARTSTOP, "force.gesture_release=-22", 1,
     g(G_STARTSTOP, TIMEOUT, "Support API gesture_release failed, error returned = GESTURE_ERROR_INVALID_PARAMETER",
       fc("gesture_start_recognition", 0), fc("gesture_stop_recognition", 0)), 2),
    # ITc_gesture_get_event_p
    ("feature absent, library succeeds", G_EVENT, LIB_SUCCEEDS_G, 1,
     [absent(GESTURE_KEY), start(G_EVENT),
      "gesture_is_supported() returned GESTURE_ERROR_NONE error for unsupported feature"], 0),
    ("forced result", G_EVENT, "force.gesture_is_supported=-22", 1,
     g(G_EVENT, f"Precondition API gesture_is_supported failed for gesture type = {NM}, "
                "error returned = GESTURE_ERROR_INVALID_PARAMETER"), 0),
    ("forced result", G_EVENT, "force.gesture_create=-12", 1,
     g(G_EVENT, "Precondition API gesture_create failed, error returned = GESTURE_ERROR_OUT_OF_MEMORY"), 0),
    ("forced result", G_EVENT, "force.gesture_start_recognition=0xFDB80001", 1,
     g(G_EVENT, f"Support API gesture_start_recognition failed for gesture type = {NM} and gesture option = {OPT}, "
                "error returned = GESTURE_ERROR_ALREADY_STARTED"), 0),
    ("callback withheld", G_EVENT, "gesture.callback.withhold=1", 1,
     g(G_EVENT, TIMEOUT,
       f"Support API gesture_start_recognition failed to invoke callback for gesture type = {NM} and gesture option = {OPT}"), 1),
    ("callback error", G_EVENT, "gesture.callback.error=-22", 1,
     g(G_EVENT,
       f"Support API gesture_start_recognition invoked callback with invalid result for gesture type = {NM} and gesture option = {OPT}"), 1),
    ("event read fails", G_EVENT, "force.gesture_get_event=-38", 1,
     g(G_EVENT, f"gesture_get_event failed on iteration 0 for gesture type = {NM}, "
                "error returned = GESTURE_ERROR_INVALID_OPERATION", fc("gesture_get_event", 1),
       f"Support API gesture_start_recognition invoked callback with invalid result for gesture type = {NM} and gesture option = {OPT}"), 1),
    ("callback other type", G_EVENT, "gesture.callback.type=9", 1,
     g(G_EVENT, fc("gesture_get_event", 0),
       "gesture_start_recognition invoked callback with mismatched gesture type for gesture type = "
       f"{NM} and gesture option = {OPT}, gesture type returned is = Undefined Gesture Type"), 1),
    ("forced result", G_EVENT, "force.gesture_stop_recognition=-22", 1,
     g(G_EVENT, fc("gesture_get_event", 0),
       f"Support API gesture_stop_recognition failed for gesture type = {NM} and gesture option = {OPT}, "
       "error returned = GESTURE_ERROR_INVALID_PARAMETER"), 1),
    ("forced result", G_EVENT, "force.gesture_release=0xFDB80004", 1,
     g(G_EVENT, fc("gesture_get_event", 0),
       "Support API gesture_release failed, error returned = GESTURE_ERROR_OPERATION_FAILED"), 1),
]

LINE = r"\[Line : \d+\]\[Context_Manager_ITC\] "


def log_pattern(lines):
    return re.compile("".join(LINE + re.escape(text + "\\n") for text in lines).encode(), re.S)


def divisor_of(settings):
    """Time divisor of a case: 100 (a 10000 ms wait lasts 100 ms, long enough for a prompt
    callback on a loaded machine), or N when its settings carry the comment entry "#divisor=N"
    (comment entries are ignored by the stand-ins)."""
    match = re.search(r"#divisor=(\d+)", settings)
    return match.group(1) if match else "100"


def run_one(case):
    label, name, settings, verdict, lines, waits = case
    env = {"VEYRA_STANDIN": settings, **preload_env(GLIB_TIME), "VEYRA_GLIB_TIME_DIVISOR": divisor_of(settings),
           "VEYRA_GLIB_TIME_LOG": "/tmp/glib-time",
           "ASAN_OPTIONS": ":".join(filter(None, [__import__("os").environ.get("ASAN_OPTIONS"),
                                                 "verify_asan_link_order=0"]))}
    outcome = run_isolated(ISOLATE, PROGRAM, [name], {"tclog": b"log of an earlier run"}, env=env)
    problems = []
    if outcome.status != 0:
        problems.append(f"exit status {outcome.status}, stderr {outcome.stderr[-300:]!r}")
    problems += verdict_problems(outcome, verdict)
    problems += message_log_problems(outcome, log_pattern(lines), lines)
    phases = phase_lines(name)
    if outcome.files.get("dlog") != phases:
        problems.append(f"platform log: got {outcome.files.get('dlog')!r}, want {phases!r}")
    asked = outcome.files.get("glib-time", b"")
    if asked != b"g_timeout_add 10000\n" * waits:
        problems.append(f"time-outs asked for: {asked!r}, want {waits} of 10000 ms")
    return problems


def labelled(table):
    return [(f"{name} [{label}]", name, settings, verdict, lines, waits)
            for label, name, settings, verdict, lines, waits in table]


def failed_start():
    """The integration launcher's report of a failed start: appended to the test log."""
    outcome = run_isolated(ISOLATE, PROGRAM, [A_SUPPORT], {"tclog": b"earlier"},
                           env={"VEYRA_STANDIN": "force.ui_app_main=-22"})
    want = b"earlier" + FAILED_START + b"\\n"
    ok = outcome.status == 234 and outcome.files.get("tclog") == want and "tcresult" not in outcome.files
    print(f"{'ok  ' if ok else 'FAIL'} failed start: status {outcome.status}, log {outcome.files.get('tclog')!r}")
    return ok


def every_body_can_fail():
    return every_body_fails_somewhere({name for _, name, *_ in HEALTHY},
                                      {name for _, name, _, verdict, *_ in FAULTS if verdict == 1})


def slow():
    """One real-time run: the start/stop test waits out its second 10 s time-out."""
    started = time.monotonic()
    outcome = run_isolated(ISOLATE, PROGRAM, [A_STARTSTOP], {}, timeout=60)
    seconds = time.monotonic() - started
    lines = a(A_STARTSTOP, TIMEOUT, fc("activity_start_recognition", 0), fc("activity_stop_recognition", 0))
    ok = (outcome.files.get("tcresult") == b"0" and log_pattern(lines).fullmatch(outcome.files.get("tclog", b""))
          and 10.0 <= seconds < 30.0)
    print(f"{'ok  ' if ok else 'FAIL'} {A_STARTSTOP} in real time: {seconds:.1f}s, "
          f"verdict {outcome.files.get('tcresult')!r}")
    return 0 if ok else 1


def main():
    skip_without_private_tmp(ISOLATE)
    if SLOW:
        return slow()
    cases = labelled(HEALTHY + FEATURE_ABSENT + TYPE_ABSENT + FAULTS)
    status = check_table(cases, run_one, jobs=8)
    return 0 if status == 0 and failed_start() and every_body_can_fail() else 1


if __name__ == "__main__":
    sys.exit(main())
