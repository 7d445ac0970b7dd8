#!/usr/bin/python3
"""Process-level tests of gles-rendering-suite in an X session with a window manager.

usage: gles_test.py SOURCE_DIR ISOLATE PROGRAM FAULT_LIBRARY RENDERER_TEST [--slow]

Every case runs the module in its own private /tmp with its own HOME and XDG_RUNTIME_DIR, the
system-information stand-in set up by VEYRA_STANDIN and the fault library preloaded
(gles_fault.cpp: VEYRA_GLES_FAULT makes toolkit or GL calls fail, VEYRA_GLES_CLOSE_AFTER closes
the window through X after that many frames, VEYRA_GLES_TIME_DIVISOR shortens the module's
sleeps, VEYRA_GLES_TRACE records each sleep asked for with the frames drawn by then, each window
closed and each fault). It checks
the verdict file, the whole test log, the phase lines and that trace, and runs RENDERER_TEST (the
module state after the GL view's deletion, in-process) the same way. --slow runs the drawing
test once in real time until its renderer ends it after frame 501.
"""
import math
import os
import pathlib
import re
import sys
import time

SOURCE, ISOLATE, PROGRAM, FAULT_LIBRARY, RENDERER_TEST = sys.argv[1:6]
SLOW = "--slow" in sys.argv[6:]

sys.path.insert(0, str(pathlib.Path(SOURCE) / "tests" / "support"))
sys.path.insert(0, str(pathlib.Path(SOURCE) / "tools"))
sys.path.insert(0, str(pathlib.Path(SOURCE) / "tools" / "runners"))
from isolated_run import FAILED_START, check_table, phase_lines, run_isolated, verdict_problems, skip_without_private_tmp, preload_env  # noqa: E402
import native  # noqa: E402
import toolkit_env  # noqa: E402

DRAW, VERSION, CONTEXT = "CTc_Opengl2_GlDrawCube_p", "CTc_Opengl2_OpenGlVersion_p", "CTc_Opengl2_OpenGlContextVersion_p"
GLES11, GLES20 = "veyra.org/feature/opengles.version.1_1", "veyra.org/feature/opengles.version.2_0"
T = "[OPENGL2_CTC]"
BN = "\\n"  # the two characters backslash and n

START = {DRAW: f"\\\n{T} Executing Testcase: {DRAW}",
         VERSION: f"\n{T} Executing Testcase:  {VERSION}",
         CONTEXT: f"\n{T} Executing Testcase:  {CONTEXT}"}


class Var:
    """A variable stretch of the log (GL's own info log)."""
    def __init__(self, pattern):
        self.pattern = pattern


GL_LOG = Var(r"[^\x00]+?")


def not_supported(key):
    return f"{BN}{T} Feature ({key}) is not supported."


def query_failed(name):
    return f"{BN}{T} system_info_get_platform_bool is failed, error returned = {name}."


def compile_failed(source):
    return [f"{BN}{T} Error compiling Shader:\n", GL_LOG, f"\n======\n{source}\n==",
            f"{BN}{T} Error compiling Shader:\n{source}\n====="]


def link_failed():
    return [f"{BN}{T} Error linking glunProgram, ProgramInfoLog:\n", GL_LOG, "\n",
            f"{BN}{T} Error linking glunProgram: 0", f"\n{T} Error Initializing Shaders"]


VERTEX = ("precision mediump float;uniform mat4 Modelview;attribute vec4 vPosition;attribute vec4 color;"
          "varying vec4 colorvar;void main(){gl_Position = Modelview*vPosition;colorvar = color;}")
CREATE_SHADER_FAILED = f"{BN}{T} glCreateShader has error in creating an empty shader object."

WAIT = ["sleep 1 frames 0"] * 3       # the drawing test's wait before its main loop
TEAR_DOWN = ["sleep 3 frames 0"]      # OpenGl2ElmShutdown before any frame was drawn


def fault(call):
    return {"VEYRA_GLES_FAULT": call}


def log(case, *messages):
    return [START[case], *messages]


# (label, case, stand-in settings, fault library settings, verdict, log, trace)
HEALTHY = [
    ("closed after 5 frames", DRAW, "", {"VEYRA_GLES_CLOSE_AFTER": "5"}, 0, log(DRAW), WAIT + ["close frames 5"]),
    ("healthy", VERSION, "", {}, 0, log(VERSION), []),
    # The window is set to delete itself on a delete request, as in the drawing test.
    ("healthy", CONTEXT, "", {}, 0, log(CONTEXT), ["autodel 1"] + TEAR_DOWN),
]

FEATURE_ABSENT = [
    ("GLES 2.0 absent", DRAW, f"feature.{GLES20}=0", {}, 0, log(DRAW, not_supported(GLES20)), []),
    ("GLES 1.1 absent", VERSION, f"feature.{GLES11}=0", {}, 1,
     log(VERSION, f"\n{T} OpenGL version.1_1 is not Supported "), []),
    ("GLES 2.0 absent", VERSION, f"feature.{GLES20}=0", {}, 1,
     log(VERSION, f"\n{T} OpenGL version.2_0 is not Supported "), []),
    ("GLES 1.1 absent", CONTEXT, f"feature.{GLES11}=0", {}, 0, log(CONTEXT, not_supported(GLES11)), []),
    ("GLES 2.0 absent", CONTEXT, f"feature.{GLES20}=0", {}, 0, log(CONTEXT, not_supported(GLES20)), []),
]

QUERY_FAILS = [
    ("query fails", DRAW, "force.system_info_get_platform_bool=-5", {}, 1,
     log(DRAW, query_failed("SYSTEM_INFO_ERROR_IO_ERROR")), []),
    ("query fails, flag written anyway", DRAW, "force.system_info_get_platform_bool=-12;system_info.flag_on_error=1",
     {}, 1, log(DRAW, query_failed("SYSTEM_INFO_ERROR_OUT_OF_MEMORY")), []),
    ("first query fails", VERSION, "force.system_info_get_platform_bool#1=-22", {}, 1,
     log(VERSION, query_failed("SYSTEM_INFO_ERROR_INVALID_PARAMETER")), []),
    ("second query fails, flag written anyway", VERSION,
     "force.system_info_get_platform_bool#2=-5;system_info.flag_on_error=1", {}, 1,
     log(VERSION, query_failed("SYSTEM_INFO_ERROR_IO_ERROR")), []),
    ("first query fails, code unknown", CONTEXT, "force.system_info_get_platform_bool#1=-99", {}, 1,
     log(CONTEXT, query_failed("UNKNOWN")), []),
    ("second query fails", CONTEXT, "force.system_info_get_platform_bool#2=-12", {}, 1,
     log(CONTEXT, query_failed("SYSTEM_INFO_ERROR_OUT_OF_MEMORY")), []),
]

RECORD_ALLOCATION = "calloc:1x40"  # the renderer record: one gl2_renderer_st of 40 bytes on this ABI

ALLOCATION_FAULTS = [
    ("no memory for the renderer record", DRAW, "", fault(RECORD_ALLOCATION), 1,
     log(DRAW, f"\n{T} Insufficient memory for allocation. (calloc failed)"), [f"fault {RECORD_ALLOCATION}"]),
    ("query fails, no memory for its report", VERSION, "force.system_info_get_platform_bool=-5", fault("calloc:25x20"),
     1, log(VERSION, f"{BN}{T} pszErrLog is NULL "), ["fault calloc:25x20"]),
]

# Toolkit calls that fail: each fails its case, after its own message; from the window on, the
# toolkit is torn down first (3 seconds, here shortened).
TOOLKIT_FAULTS = [
    ("elm_init fails", DRAW, "", fault("elm_init"), 1,
     log(DRAW, f"\n{T} elm_init failed and returned invalid new counter's value: -1"), ["fault elm_init"]),
    ("elm_policy_set fails", DRAW, "", fault("elm_policy_set"), 1,
     log(DRAW, f"\n{T} elm_policy_set failed to set elementary policy."), ["fault elm_policy_set"]),
    ("no window", DRAW, "", fault("elm_win_util_standard_add"), 1,
     log(DRAW, f"\n{T} elm_win_util_standard_add failed to add a window object with standard setup"),
     ["fault elm_win_util_standard_add"] + TEAR_DOWN),
    ("no box", DRAW, "", fault("elm_box_add"), 1, log(DRAW, f"\n{T} elm_box_add failed to add box"),
     ["fault elm_box_add"] + TEAR_DOWN),
    ("no GL view", DRAW, "", fault("elm_glview_add"), 1, log(DRAW, f"\n{T} elm_glview_add failed to add glview"),
     ["fault elm_glview_add"] + TEAR_DOWN),
    ("no GL function table", DRAW, "", fault("elm_glview_gl_api_get"), 1,
     log(DRAW, f"\n{T} elm_glview_gl_api_get failed to get gl api"), ["fault elm_glview_gl_api_get"] + TEAR_DOWN),
    # The GL view goes with the window before the record was attached to it.
    ("no animator", DRAW, "", fault("ecore_animator_add"), 1,
     log(DRAW, f"\n{T} ecore_animator_add failed to add animator", f"\n{T} Unable to get gl2_renderer_st."),
     ["fault ecore_animator_add"] + TEAR_DOWN),
    ("elm_init fails", CONTEXT, "", fault("elm_init"), 1,
     log(CONTEXT, f"\n{T} elm_init failed and returned invalid new counter's value: -1"), ["fault elm_init"]),
    ("elm_policy_set fails", CONTEXT, "", fault("elm_policy_set"), 1,
     log(CONTEXT, f"\n{T} elm_policy_set failed to set elementary policy."), ["fault elm_policy_set"]),
    ("no window", CONTEXT, "", fault("elm_win_util_standard_add"), 1,
     log(CONTEXT, f"\n{T} elm_win_util_standard_add failed to add a window object with standard setup"),
     ["fault elm_win_util_standard_add"] + TEAR_DOWN),
    ("no box", CONTEXT, "", fault("elm_box_add"), 1, log(CONTEXT, f"\n{T} elm_box_add failed to add box"),
     ["fault elm_box_add"] + TEAR_DOWN),
    ("no GLES 1 view", CONTEXT, "", fault("elm_glview_version_add:1"), 1,
     log(CONTEXT, f"\n{T} elm_glview_version_add for EVAS_GL_GLES_1_X is failed to add glview"),
     ["fault elm_glview_version_add:1"] + TEAR_DOWN),
    ("no GLES 2 view", CONTEXT, "", fault("elm_glview_version_add:2"), 1,
     log(CONTEXT, f"\n{T} elm_glview_version_add for EVAS_GL_GLES_2_X is failed to add glview"),
     ["fault elm_glview_version_add:2"] + TEAR_DOWN),
]

# GL failures inside the main loop are logged and fail the drawing test once its main loop ends;
# without a program the renderer has nothing to draw with and ends the run at its first frame.
GL_FAULTS = [
    ("no shader objects", DRAW, "", fault("glCreateShader"), 1,
     log(DRAW, CREATE_SHADER_FAILED, CREATE_SHADER_FAILED, *link_failed()),
     WAIT + ["fault glCreateShader"] * 2 + TEAR_DOWN),
    ("vertex shader does not compile", DRAW, "", fault("glShaderSource:vertex"), 1,
     log(DRAW, *compile_failed(VERTEX), *link_failed()), WAIT + ["fault glShaderSource:vertex"] + TEAR_DOWN),
    ("no program object", DRAW, "", fault("glCreateProgram"), 1,
     log(DRAW, f"{BN}{T} glCreateProgram is failed to create an empty program object \n",
         f"\n{T} Error Initializing Shaders"), WAIT + ["fault glCreateProgram"] + TEAR_DOWN),
    ("link fails", DRAW, "", fault("glAttachShader:fragment"), 1, log(DRAW, *link_failed()),
     WAIT + ["fault glAttachShader:fragment"] + TEAR_DOWN),
    # The three matrices of 16 floats cannot be allocated: no message, nothing to draw with either.
    ("no memory for the matrices", DRAW, "", fault("malloc:64"), 1, log(DRAW),
     WAIT + ["fault malloc:64"] * 3 + TEAR_DOWN),
]

def log_pattern(pieces):
    return re.compile("".join(p.pattern if isinstance(p, Var) else re.escape(p) for p in pieces).encode(), re.S)


def run_case(name, files, env, timeout):
    """The module in its private /tmp as the runner starts a case that loads the toolkit."""
    return run_in_tmp([PROGRAM, name], files, env, timeout)


def run_in_tmp(command, files, env, timeout):
    """A program that loads the toolkit, in its private /tmp. Its standard output and error go to
    files there: the toolkit's helper daemon (efreetd) inherits them and outlives the case, and
    would hold pipes open until it ends. MODULE_PRELOAD reaches the program only, not the
    isolation tools, whose own allocations the fault library would otherwise fail too."""
    shell = 'LD_PRELOAD="${MODULE_PRELOAD:-}" exec "$0" "$@" >/tmp/stdout 2>/tmp/stderr'
    program, *args = native.display_command("/bin/sh", "-c", shell, *command)
    return run_isolated(ISOLATE, program, args, files, env=env, timeout=timeout)


class Session:
    display = None


def environment(settings, library_settings, divisor="1000"):
    base = {k: v for k, v in os.environ.items() if not k.startswith("VEYRA_")}
    env = native.display_environment(Session.display, base)
    preloads = preload_env(FAULT_LIBRARY)
    env.update({"VEYRA_STANDIN": settings, "VEYRA_STANDIN_TRACE": "/tmp/standin",
                "MODULE_PRELOAD": preloads["LD_PRELOAD"], "LD_LIBRARY_PATH": preloads["LD_LIBRARY_PATH"],
                "VEYRA_GLES_TRACE": "/tmp/trace", "VEYRA_GLES_TIME_DIVISOR": divisor, **library_settings})
    return env


def queried_keys(outcome):
    text = outcome.files.get("standin", b"").decode(errors="replace")
    return re.findall(r'system_info_get_platform_bool\("([^"]*)"', text)


def run_one(case):
    label, name, settings, library_settings, verdict, pieces, trace = case
    outcome = run_case(name, {"tclog": b"log of an earlier run"}, environment(settings, library_settings), 30)
    problems = []
    if outcome.status != 0:
        problems.append(f"exit status {outcome.status}, stderr {outcome.files.get('stderr', b'')[-600:]!r}")
    problems += verdict_problems(outcome, verdict)
    got_log = outcome.files.get("tclog", b"")
    if not log_pattern(pieces).fullmatch(got_log):
        problems.append(f"/tmp/tclog: got {got_log!r}\n       want {pieces!r}")
    phases = phase_lines(name)
    if outcome.files.get("dlog") != phases:
        problems.append(f"platform log: got {outcome.files.get('dlog')!r}")
    got_trace = outcome.files.get("trace", b"").decode().splitlines()
    if got_trace != trace:
        problems.append(f"sleeps, closes and faults: got {got_trace}, want {trace}")
    # The version test never asks for GLES 2.0 once GLES 1.1 is absent.
    if name == VERSION and f"feature.{GLES11}=0" in settings and queried_keys(outcome) != [GLES11]:
        problems.append(f"keys queried: {queried_keys(outcome)}, want only {GLES11}")
    return problems


def failed_start():
    outcome = run_case(VERSION, {"tclog": b"earlier"}, environment("force.ui_app_main=-22", {}), 30)
    ok = (outcome.status == 234 and outcome.files.get("tclog") == b"earlier" + FAILED_START + b"\\n"
          and "tcresult" not in outcome.files)
    print(f"{'ok  ' if ok else 'FAIL'} failed start: status {outcome.status}, log {outcome.files.get('tclog')!r}")
    return ok


def cube():
    """What the renderer hands to GL: positions and colours of the 36 vertices, and the first
    frame's matrix, MVP = R × diag(1, 0.75, 1, 1) for R the turn by one degree about (-1, -1, 0)."""
    faces = [  # +z, +x, -z, -x, +y, -y: corners A, B, C, D
        [(-1, 1, 1), (-1, -1, 1), (1, 1, 1), (1, -1, 1)], [(1, 1, 1), (1, -1, 1), (1, 1, -1), (1, -1, -1)],
        [(1, 1, -1), (1, -1, -1), (-1, 1, -1), (-1, -1, -1)], [(-1, 1, -1), (-1, -1, -1), (-1, 1, 1), (-1, -1, 1)],
        [(-1, 1, -1), (-1, 1, 1), (1, 1, -1), (1, 1, 1)], [(-1, -1, 1), (-1, -1, -1), (1, -1, 1), (1, -1, -1)]]
    positions = [c * 0.5 for a, b, c_, d in faces for corner in (a, b, c_, c_, b, d) for c in corner]
    shades = [(16, 147, 237), (75, 171, 237), (135, 195, 237)]
    colours = [v for face in range(6) for _ in range(6) for v in (*(x / 256 for x in shades[face % 3]), 1.0)]
    s, c = math.sin(math.pi / 180), math.cos(math.pi / 180)
    k, h = 1 - c, math.sqrt(0.5)
    r = [[k * 0.5 + c, k * 0.5, -h * s, 0], [k * 0.5, k * 0.5 + c, h * s, 0], [h * s, -h * s, c, 0], [0, 0, 0, 1]]
    diagonal = [1, 0.75, 1, 1]
    mvp = [r[i][j] * diagonal[j] for i in range(4) for j in range(4)]
    return positions, colours, mvp


def close_enough(got, want, tolerance):
    return len(got) == len(want) and all(abs(g - w) <= tolerance for g, w in zip(got, want))


def renderer_data():
    """The buffers, the first frame's matrix and its draw call as GL receives them, every frame's
    clear of the colour and depth buffers, and every GL object the renderer made deleted again
    once the window was closed."""
    env = environment("", {"VEYRA_GLES_CLOSE_AFTER": "1", "VEYRA_GLES_GL_TRACE": "/tmp/gl"})
    outcome = run_case(DRAW, {}, env, 30)
    lines = [line.split() for line in outcome.files.get("gl", b"").decode().splitlines()]
    calls = {}
    for line in lines:
        calls.setdefault(line[0], []).append(line[1:])
    positions, colours, mvp = cube()
    buffers = calls.get("glBufferData", [])
    matrix = calls.get("glUniformMatrix4fv", [[]])[0]
    def names(kind):
        return sorted(n for (n,) in calls.get(kind, []))

    frames = calls.get("frame", [])
    made = [names("glCreateShader"), names("glCreateProgram"), names("glGenBuffers")]
    deleted = [names("glDeleteShader"), names("glDeleteProgram"), names("glDeleteBuffers")]
    # GL_ARRAY_BUFFER 0x8892, GL_STATIC_DRAW 0x88E4, GL_TRIANGLES 4
    problems = [text for text, bad in [
        ("verdict", outcome.files.get("tcresult") != b"0"),
        ("position buffer", len(buffers) != 2 or buffers[0][:3] != ["34962", "432", "35044"]
         or not close_enough([float(v) for v in buffers[0][3:]], positions, 0)),
        ("colour buffer", len(buffers) != 2 or buffers[1][:3] != ["34962", "576", "35044"]
         or not close_enough([float(v) for v in buffers[1][3:]], colours, 1e-7)),
        ("first matrix", matrix[:2] != ["1", "0"] or not close_enough([float(v) for v in matrix[2:]], mvp, 1e-6)),
        ("first draw call", calls.get("glDrawArrays") != [["4", "0", "36"]]),
        # GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT = 0x4100, once before each frame's drawing
        ("clear of every frame", not frames or frames != [[str(n), "clears", "16640"] for n in range(1, len(frames) + 1)]),
        ("objects made", [len(m) for m in made] != [2, 1, 2]),
        ("objects deleted", deleted != made),
    ] if bad]
    print(f"{'FAIL' if problems else 'ok  '} cube data, first matrix and draw call handed to GL; every frame cleared; GL objects "
          f"released {problems or ''}")
    if problems:
        print(outcome.files.get("gl", b"").decode()[:3000])
    return not problems


def renderer_state():
    """RENDERER_TEST: no matrix pointer is left once the GL view is gone."""
    outcome = run_in_tmp([RENDERER_TEST], {}, environment("", {"VEYRA_GLES_CLOSE_AFTER": "5"}), 30)
    ok = outcome.status == 0
    print(f"{'ok  ' if ok else 'FAIL'} module state after the GL view's deletion (status {outcome.status})")
    if not ok:
        print(outcome.files.get("stdout", b"")[-3000:].decode(errors="replace"))
        print(outcome.files.get("stderr", b"")[-1000:].decode(errors="replace"))
    return ok


def every_case_can_fail(table):
    missing = sorted({name for _, name, *_ in HEALTHY} - {name for _, name, _, _, verdict, *_ in table if verdict == 1})
    for name in missing:
        print(f"FAIL no fault fails {name}")
    return not missing


def slow():
    """The drawing test in real time: the wait, 501 frames, the tear-down after the last one."""
    started = time.monotonic()
    outcome = run_case(DRAW, {}, environment("", {}, divisor="1"), 90)
    seconds = time.monotonic() - started
    trace = outcome.files.get("trace", b"").decode().splitlines()
    ok = (outcome.status == 0 and outcome.files.get("tcresult") == b"0"
          and log_pattern(log(DRAW)).fullmatch(outcome.files.get("tclog", b""))
          and trace == WAIT + ["sleep 3 frames 501"] and 6.0 <= seconds < 60.0)
    print(f"{'ok  ' if ok else 'FAIL'} {DRAW} in real time: {seconds:.1f}s, verdict {outcome.files.get('tcresult')!r}, "
          f"trace {trace}")
    if not ok:
        print(outcome.files.get("stderr", b"")[-2000:].decode(errors="replace"))
    return 0 if ok else 1


def main():
    skip_without_private_tmp(ISOLATE)
    with toolkit_env.XSession() as session:
        Session.display = session.display
        if SLOW:
            return slow()
        table = HEALTHY + FEATURE_ABSENT + QUERY_FAILS + ALLOCATION_FAULTS + TOOLKIT_FAULTS + GL_FAULTS
        cases = [(f"{name} [{label}]", name, *rest) for label, name, *rest in table]
        status = check_table(cases, run_one, jobs=4)
        checks = [failed_start(), renderer_data(), renderer_state(), every_case_can_fail(table)]
        return 0 if status == 0 and all(checks) else 1


if __name__ == "__main__":
    sys.exit(main())
