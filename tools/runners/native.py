"""Native modules: every case in its own isolated process, started by name as the platform's
test runner starts it, its verdict file collected afterwards.

Each module built with veyra_native_module() leaves a manifest <build>/native-modules/<name>.json
naming its program and its case lister; the lister prints the verdict file, then the case names.
Everything a case leaves in its private /tmp (verdict file, /tmp/tclog, the platform log), and its
standard output and error, is kept under <results>/<deliverable>/<case>/.
"""
import concurrent.futures
import json
import pathlib
import shutil
import subprocess
import sys
import time

ORDER = 10

PLATFORM_LOG = "dlog"  # file name of the platform log inside the case's /tmp
TIMEOUT_STATUS = 124   # tools/isolate: stopped after the time limit
ISOLATE_FAILED = 125   # tools/isolate: no private /tmp could be set up


def _suite():
    """The module that defines Row and Table: the running suite_run.py, else an import of it."""
    main = sys.modules.get("__main__")
    if hasattr(main, "Row") and hasattr(main, "Table"):
        return main
    sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))
    import suite_run
    return suite_run


def load_modules(build):
    """(deliverable, program, verdict file, case names) of every registered native module."""
    modules = []
    for manifest in sorted((build / "native-modules").glob("*.json")):
        entry = json.loads(manifest.read_text())
        try:
            listed = subprocess.run([entry["case_list"]], capture_output=True, text=True, check=True)
        except (OSError, subprocess.CalledProcessError):
            modules.append((entry["deliverable"], None, "case list failed", []))
            continue
        verdict, *cases = listed.stdout.split("\n")
        modules.append((entry["deliverable"], entry["program"], verdict, [c for c in cases if c]))
    return modules


def verdict_of(status, verdict_path):
    """(verdict text, passed) from the exit status and the collected verdict file."""
    if status == TIMEOUT_STATUS:
        return "TIMEOUT", False
    if status == ISOLATE_FAILED:
        return "NOT RUN (no private /tmp)", False
    try:
        text = verdict_path.read_bytes().decode(errors="replace")
    except (FileNotFoundError, IsADirectoryError):
        return f"UNRESOLVED (no verdict, exit {status})", False
    if text == "0":
        return "PASS", True
    if text == "1":
        return "FAIL", False
    return f"FAIL ({text[:20]!r})", False


def run_case(ctx, deliverable, program, verdict_file, case):
    out = ctx.results / deliverable / case
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir(parents=True)
    command = [str(ctx.source / "tools" / "isolate"), "--timeout", str(ctx.timeout), str(out),
               "/usr/bin/env", f"VEYRA_DLOG_FILE=/tmp/{PLATFORM_LOG}", program, case]
    started = time.monotonic()
    with open(out / "stdout", "wb") as stdout, open(out / "stderr", "wb") as stderr:
        status = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=stdout, stderr=stderr).returncode
    seconds = time.monotonic() - started
    verdict, passed = verdict_of(status, out / pathlib.PurePath(verdict_file).name)
    return case, verdict, seconds, passed


def run(ctx):
    suite = _suite()
    modules = load_modules(ctx.build)
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, ctx.jobs)) as pool:
        futures = {name: [pool.submit(run_case, ctx, name, program, verdict, case) for case in cases]
                   for name, program, verdict, cases in modules}
        tables = []
        for name, program, verdict, _ in modules:
            rows = [suite.Row(*f.result()) for f in futures[name]]
            if program is None:  # the case list could not be read: one row says so
                rows = [suite.Row("(case list)", f"NOT RUN ({verdict})", 0.0, False)]
            tables.append(suite.Table(name, rows))
        return tables
