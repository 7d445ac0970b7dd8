#!/usr/bin/python3
"""The native runner (tools/runners/native.py) with modules marked "display": one X session with
a window manager serves every such case of a run, each case has its own fresh HOME and
XDG_RUNTIME_DIR (0700, in its private /tmp, removed afterwards), the toolkit settings and no core
dumps; a module without the mark sees none of it, and the session is gone once the run ends.

usage: runner_display_test.py SOURCE_DIR

The modules are small scripts that record what they see in /tmp/facts.json and pass.
"""
import importlib.util
import json
import os
import pathlib
import shutil
import sys
import tempfile

PROGRAM = r'''#!/usr/bin/python3
import json, os, resource, stat, subprocess

def mode(path):
    return oct(stat.S_IMODE(os.stat(path).st_mode)) if path and os.path.isdir(path) else None

def fresh(path):
    """Empty when the case starts; the case then leaves a file in it."""
    if not (path and os.path.isdir(path)):
        return False
    empty = not os.listdir(path)
    with open(os.path.join(path, "left-by-the-case"), "w") as f:
        f.write("x")
    return empty

env = os.environ
wm = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True) \
    if "DISPLAY" in env else None
facts = {
    "display": env.get("DISPLAY"),
    "window_manager": bool(wm and "window id" in wm.stdout),
    "home": env.get("HOME"), "home_mode": mode(env.get("HOME")),
    "runtime": env.get("XDG_RUNTIME_DIR"), "runtime_mode": mode(env.get("XDG_RUNTIME_DIR")),
    "fresh": "DISPLAY" in env and fresh(env.get("HOME")) and fresh(env.get("XDG_RUNTIME_DIR")),
    "settings": {k: env.get(k) for k in ("ECORE_NO_SYSTEM_MODULES", "EINA_LOG_BACKTRACE", "EVAS_GL_NO_BLACKLIST")},
    "selector": env.get("ELM_ENGINE"),
    "core_limit": resource.getrlimit(resource.RLIMIT_CORE)[0],
}
with open("/tmp/facts.json", "w") as f:
    json.dump(facts, f)
with open("/tmp/tcresult", "w") as f:
    f.write("0")
'''

CASE_LIST = "#!/bin/sh\nprintf '/tmp/tcresult\\ncase_a\\ncase_b\\n'\n"
SETTINGS = {"ECORE_NO_SYSTEM_MODULES": "1", "EINA_LOG_BACKTRACE": "0", "EVAS_GL_NO_BLACKLIST": "1"}


def script(path, text):
    path.write_text(text)
    path.chmod(0o755)
    return str(path)


def main():
    source = pathlib.Path(sys.argv[1])
    sys.path.insert(0, str(source / "tests" / "support"))
    from isolated_run import report, skip_without_private_tmp
    skip_without_private_tmp(source / "tools" / "isolate")
    sys.path.insert(0, str(source / "tools"))
    import suite_run

    spec = importlib.util.spec_from_file_location("native_runner", source / "tools" / "runners" / "native.py")
    runner = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(runner)

    work = pathlib.Path(tempfile.mkdtemp(prefix="runner-display-test-", dir=os.getcwd()))
    try:
        build, results = work / "build", work / "results"
        (build / "native-modules").mkdir(parents=True)
        program = script(work / "module", PROGRAM)
        case_list = script(work / "case-list", CASE_LIST)
        marks = {"toolkit-one": True, "toolkit-two": True, "plain": False}
        for name, display in marks.items():
            (build / "native-modules" / f"{name}.json").write_text(json.dumps(
                {"deliverable": name, "program": program, "case_list": case_list, "display": display}))

        for name in ("DISPLAY", "ELM_ENGINE", "EVAS_GL_NO_BLACKLIST"):
            os.environ.pop(name, None)
        os.environ["ELM_ENGINE"] = "chosen-by-the-caller"
        # Record the X session's processes: other tests on this machine may start an X server on
        # the same display number once ours has stopped, so the display itself proves nothing.
        session_pids = []
        base = runner.toolkit_env.XSession

        class RecordedSession(base):
            def start(self, *args, **kwargs):
                super().start(*args, **kwargs)
                session_pids.extend(self.pids)

        runner.toolkit_env.XSession = RecordedSession
        try:
            tables = runner.run(suite_run.Context(source, build, results, jobs=8, timeout=30))
        finally:
            runner.toolkit_env.XSession = base

        problems = []
        verdicts = {(t.deliverable, r.case): r.verdict for t in tables for r in t.rows}
        if set(verdicts.values()) != {"PASS"} or len(verdicts) != 6:
            problems.append(f"verdicts: {verdicts}")
        facts = {}
        for (name, case) in verdicts:
            path = results / name / case / "facts.json"
            if path.is_file():
                facts[(name, case)] = json.loads(path.read_text())
            else:
                problems.append(f"{name}/{case}: no facts recorded")
        shown = [f for (name, _), f in facts.items() if marks[name]]
        plain = [f for (name, _), f in facts.items() if not marks[name]]
        displays = {f["display"] for f in shown}
        if len(displays) != 1 or None in displays:
            problems.append(f"display cases should share one X display: {displays}")
        for f in shown:
            # HOME and XDG_RUNTIME_DIR lie in the case's private /tmp: fresh and its own in every case.
            want = {"window_manager": True, "home_mode": "0o700", "runtime_mode": "0o700", "fresh": True,
                    "settings": SETTINGS, "selector": None, "core_limit": 0}
            got = {k: f[k] for k in want}
            if got != want:
                problems.append(f"display case saw {got}, want {want}")
            if not all((p or "").startswith("/tmp/") and len(p) < 40 for p in (f["home"], f["runtime"])):
                problems.append(f"HOME or XDG_RUNTIME_DIR not short in the private /tmp: {f['home']}, {f['runtime']}")
        for f in plain:
            if f["display"] is not None or f["selector"] != "chosen-by-the-caller" or f["home"] != os.environ.get("HOME"):
                problems.append(f"a module without the mark saw the display environment: {f}")
        left = [str(p) for p in results.rglob("left-by-the-case")]
        if left:
            problems.append(f"HOME or XDG_RUNTIME_DIR kept after the case: {left}")
        if not session_pids:
            problems.append("no X session was started")
        for pid in session_pids:
            if pathlib.Path(f"/proc/{pid}").exists():
                problems.append(f"process {pid} of the X session still runs after the run")
        return report(problems, "display cases ran in one X session, each with its own HOME and XDG_RUNTIME_DIR")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
