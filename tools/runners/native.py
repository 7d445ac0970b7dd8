"""Native modules: every case in its own isolated process, started by name as the platform's
test runner starts it, its verdict file collected afterwards.

Each module built with veyra_native_module() leaves a manifest <build>/native-modules/<name>.json
naming its program and its case lister; the lister prints the verdict file, then the case names.
Everything a case leaves in its private /tmp (verdict file, /tmp/tclog, the platform log, its storage
root), and its standard output and error, is kept under <results>/<deliverable>/<case>/.

Modules that load the UI toolkit are marked "display" in their manifest (veyra_native_module(...
DISPLAY)): one X session (tools/toolkit_env.py: Xvfb and a window manager) serves all their cases
of a run, and each such case gets its own HOME, XDG_RUNTIME_DIR and TMPDIR in its private /tmp
(display_environment() and display_command(), which tests of such modules use too).

Every case carries CASE_MARK in its environment: what it leaves running (the toolkit's helper
daemon, which starts a session of its own) is stopped once it ends.
"""
import concurrent.futures
import contextlib
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))
import toolkit_env  # noqa: E402

ORDER = 10

PLATFORM_LOG = "dlog"  # file name of the platform log inside the case's /tmp
STORAGE_ROOT = "/tmp/storage"  # the storage stand-in's root, in the case's private /tmp
TIMEOUT_STATUS = 124   # tools/isolate: stopped after the time limit
ISOLATE_FAILED = 125   # tools/isolate: no private /tmp could be set up

# Settings of every case that loads the toolkit: keep its standard error readable, and let the
# toolkit's GL views use Mesa's software renderer, which it refuses otherwise.
TOOLKIT_SETTINGS = {"ECORE_NO_SYSTEM_MODULES": "1", "EINA_LOG_BACKTRACE": "0", "EVAS_GL_NO_BLACKLIST": "1"}
# A case that loads the toolkit has its HOME, XDG_RUNTIME_DIR and TMPDIR (0700) in its private
# /tmp, made before it starts and removed once it ends (the toolkit's helper daemon, efreetd,
# leaves a log file in TMPDIR at every start). The case runs without core dumps.
CASE_HOME = "/tmp/.veyra-home"
CASE_RUNTIME = "/tmp/.veyra-runtime"
CASE_TMPDIR = "/tmp/.veyra-tmp"
DISPLAY_CASE = ["/bin/sh", "-c",
                'ulimit -c 0 && mkdir -m 0700 "$HOME" "$XDG_RUNTIME_DIR" "$TMPDIR" || exit 125\n'
                '"$@"; status=$?; rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"; exit $status', "display-case"]
# The variable that marks the processes of one case (its value names the runner and the case).
CASE_MARK = "VEYRA_SUITE_CASE"


def _suite():
    """The module that defines Row and Table: the running suite_run.py, else an import of it."""
    main = sys.modules.get("__main__")
    if hasattr(main, "Row") and hasattr(main, "Table"):
        return main
    sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))
    import suite_run
    return suite_run


def display_environment(display, environ=None):
    """The environment of one case that loads the toolkit: environ (default os.environ) without
    the toolkit selectors, with DISPLAY, the toolkit settings, HOME (with the cache folder below
    it), XDG_RUNTIME_DIR and TMPDIR.
    Run the case as display_command(program, args...) inside its private /tmp (tools/isolate)."""
    env = {k: v for k, v in (os.environ if environ is None else environ).items()
           if k not in toolkit_env.TOOLKIT_SELECTORS}
    env.update(TOOLKIT_SETTINGS, **toolkit_env.home_env(CASE_HOME), DISPLAY=display, XDG_RUNTIME_DIR=CASE_RUNTIME,
               TMPDIR=CASE_TMPDIR)
    return env


def display_command(*command):
    """The command line of a case that loads the toolkit, to run inside its private /tmp."""
    return [*DISPLAY_CASE, *command]


def load_modules(build):
    """(deliverable, program, verdict file, case names, needs a display) of every registered
    native module."""
    modules = []
    for manifest in sorted((build / "native-modules").glob("*.json")):
        entry = json.loads(manifest.read_text())
        display = bool(entry.get("display", False))
        try:
            listed = subprocess.run([entry["case_list"]], capture_output=True, text=True, check=True,
                                    **toolkit_env.OWN_GROUP)
        except (OSError, subprocess.CalledProcessError):
            modules.append((entry["deliverable"], None, "case list failed", [], display))
            continue
        verdict, *cases = listed.stdout.split("\n")
        modules.append((entry["deliverable"], entry["program"], verdict, [c for c in cases if c], display))
    return modules


def verdict_of(status, verdict_path, stderr_path=None):
    """(verdict text, passed) from the exit status and the collected verdict file."""
    if status == TIMEOUT_STATUS:
        return "TIMEOUT", False
    if status == ISOLATE_FAILED:
        lines = stderr_path.read_text(errors="replace").splitlines() if stderr_path else []
        why = next((line.removeprefix("isolate: ") for line in reversed(lines) if line.startswith("isolate: ")),
                   "no private /tmp")
        return f"NOT RUN ({why})", False
    try:
        text = verdict_path.read_bytes().decode(errors="replace")
    except (FileNotFoundError, IsADirectoryError):
        return f"UNRESOLVED (no verdict, {_suite().status_text(status)})", False
    if text == "0":
        return "PASS", True
    if text == "1":
        return "FAIL", False
    return f"FAIL ({text[:20]!r})", False


def run_case(ctx, deliverable, program, verdict_file, case, display_env=None):
    """One case in its own private /tmp, in a process group of its own. A case that loads the
    toolkit runs in display_env (see display_environment()); other cases inherit the environment.
    A case that the interruption kept from starting leaves no folder."""
    out = ctx.results / deliverable / case
    shutil.rmtree(out, ignore_errors=True)
    if ctx.interrupted.is_set():
        return case, _suite().INTERRUPTED, 0.0, False
    out.mkdir(parents=True)
    case_command = ["/usr/bin/env", f"VEYRA_DLOG_FILE=/tmp/{PLATFORM_LOG}", f"VEYRA_STORAGE_ROOT={STORAGE_ROOT}",
                    program, case]
    command = [str(ctx.source / "tools" / "isolate"), "--timeout", str(ctx.timeout), str(out),
               *(display_command(*case_command) if display_env else case_command)]
    mark = f"{os.getpid()} {deliverable} {case}"
    env = dict(os.environ if display_env is None else display_env, **{CASE_MARK: mark})
    started = time.monotonic()
    with open(out / "stdout", "wb") as stdout, open(out / "stderr", "wb") as stderr:
        # tools/isolate stops the case, and all it started, on SIGTERM.
        with ctx.watch(subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=stdout, stderr=stderr,
                                        env=env, **toolkit_env.OWN_GROUP)) as proc:
            status = proc.wait()
    seconds = time.monotonic() - started
    toolkit_env.stop_marked(CASE_MARK, mark)
    if ctx.interrupted.is_set():
        return case, _suite().INTERRUPTED, seconds, False
    verdict, passed = verdict_of(status, out / pathlib.PurePath(verdict_file).name, out / "stderr")
    return case, verdict, seconds, passed


def run(ctx):
    suite = _suite()
    modules = load_modules(ctx.build)
    with contextlib.ExitStack() as stack:
        session, no_display = None, None
        if not ctx.no_private_tmp and any(display and program and cases for _, program, _, cases, display in modules):
            try:
                session = stack.enter_context(toolkit_env.XSession(cancel=ctx.interrupted))
            except (OSError, RuntimeError) as error:
                no_display = suite.INTERRUPTED if ctx.interrupted.is_set() else f"NOT RUN (no X session: {error})"
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, ctx.jobs)) as pool:
            futures = {}
            no_tmp = f"NOT RUN (no private /tmp: {ctx.no_private_tmp})" if ctx.no_private_tmp else None
            for name, program, verdict, cases, display in modules:
                if no_tmp or (display and no_display):
                    continue
                futures[name] = [
                    pool.submit(run_case, ctx, name, program, verdict, case,
                                display_environment(session.display) if display else None)
                    for case in cases]
            tables = []
            for name, program, verdict, cases, display in modules:
                if program is None:  # the case list could not be read: one row says so
                    rows = [suite.Row("(case list)", f"NOT RUN ({verdict})", 0.0, False)]
                elif name not in futures:
                    rows = [suite.Row(case, no_tmp or no_display, 0.0, False) for case in cases]
                else:
                    rows = [suite.Row(*f.result()) for f in futures[name]]
                tables.append(suite.Table(name, rows))
            return tables
