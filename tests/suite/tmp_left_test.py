#!/usr/bin/python3
"""What a run leaves behind, for a caller with a fresh empty HOME and TMPDIR and XDG_RUNTIME_DIR
unset (as under su). Every toolkit start spawns the toolkit's desktop-file daemon, which writes a
log file into the temporary directory and outlives the program that started it.
- tools/suite_run.py, in a private /tmp (tools/isolate) that holds only the X socket folder, with
  HOME also the caller's home in the password database, on
  scratch build trees with the echo plug-in and either a case of each native module that loads
  the toolkit or a toolkit program. Once the run returns, no process it started is
  alive (found by a marker variable in the environment given to the run), HOME and TMPDIR are
  empty, and the private /tmp holds the X socket folder alone, empty. With the toolkit program,
  the program once more given a HOME in /tmp, as some test drivers do: no helper of it is left.
- the tests that load the toolkit in-process (platform.widget_viewer, native.widget_viewer.support)
  as CTest runs them: HOME and TMPDIR stay empty, and no process with the marker is left.

usage: tmp_left_test.py SOURCE_DIR BUILD_DIR CTEST
"""
import json
import os
import pathlib
import pwd
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PROGRAM = "uitest_elm_config_engine_get"
# Native modules that load the toolkit, one case of each.
NATIVE_CASES = {"gles-rendering-suite": "CTc_Opengl2_OpenGlVersion_p",
                "widget-viewer-integration-suite": "ITc_widget_viewer_evas_get_title_string_p"}
MARK = "TMP_LEFT_TEST_RUN"


def scratch_build(source_build, build, native, toolkit):
    """A scratch build tree: links to the real programs, case lists of one case; the echo plug-in
    and the native display cases (native) or the toolkit program (toolkit)."""
    links = {
        build / "web" / "host" / "web-host": source_build / "web" / "host" / "web-host",
        build / "web" / "echo" / "echo.so": source_build / "web" / "echo" / "echo.so",
    }
    if toolkit:
        links[build / "toolkit-tests" / PROGRAM] = source_build / "toolkit-tests" / PROGRAM
    for link, target in links.items():
        link.parent.mkdir(parents=True, exist_ok=True)
        link.symlink_to(target)
    (build / "native-modules").mkdir(parents=True)
    for module, case in NATIVE_CASES.items() if native else ():
        manifest = json.loads((source_build / "native-modules" / f"{module}.json").read_text())
        case_list = build / f"{module}.case-list"
        case_list.write_text(f"#!/bin/sh\nprintf '/tmp/tcresult\\n{case}\\n'\n")
        case_list.chmod(0o755)
        (build / "native-modules" / f"{module}.json").write_text(json.dumps(dict(manifest, case_list=str(case_list))))


def left_running(mark):
    """Problems for the processes with the marker that are alive, which are then killed."""
    from isolated_run import marked_processes
    problems = []
    for pid in marked_processes(MARK, mark):
        try:
            command = pathlib.Path(f"/proc/{pid}/cmdline").read_bytes().replace(b"\0", b" ").decode()
            os.kill(pid, signal.SIGKILL)
        except OSError:
            command = "?"
        problems.append(f"still running once it returned: {pid} {command}")
    return problems


def inside(source, work, mark, toolkit):
    """In the private /tmp: the X socket folder as on the machine, the caller's HOME also as its
    home in the password database (which the GL library takes for its cache, not HOME), then the
    run, then (toolkit) the program as a test driver runs it, with a HOME of its own in /tmp.
    Prints the problems."""
    sys.path.insert(0, str(source / "tests" / "support"))
    os.mkdir("/tmp/.X11-unix")
    os.chmod("/tmp/.X11-unix", 0o1777)
    subprocess.run(["mount", "-n", "--bind", os.environ["HOME"], pwd.getpwuid(os.getuid()).pw_dir], check=True)
    env = {k: v for k, v in os.environ.items() if not k.startswith("VEYRA_")}
    env[MARK] = mark
    done = subprocess.run([sys.executable, str(source / "tools" / "suite_run.py"), "--build", str(work / "build"),
                           "--results", str(work / "results"), "--timeout", "60"],
                          env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    problems = left_running(mark)
    if done.returncode != 0:
        problems.append(f"the run ended with status {done.returncode}:\n{done.stdout[-3000:]}\n{done.stderr[-3000:]}")
    if toolkit:
        sys.path.insert(0, str(source / "tools"))
        import toolkit_env
        with toolkit_env.XSession() as session, tempfile.TemporaryDirectory() as home:
            run = toolkit_env.run_program(work / "build" / "toolkit-tests" / PROGRAM, ["all"], session.display,
                                          {"HOME": home})
            # A helper left running would write into that HOME after it is gone.
            helpers = toolkit_env.with_home(home)
        if helpers:
            problems.append(f"helpers of the program still run with its HOME: {helpers}")
        if run.returncode:
            problems.append(f"the program with a HOME in /tmp: exit {run.returncode}")
    for p in problems:
        print(p)
    return 1 if problems else 0


def fresh_caller(folder, mark=None):
    """The environment of a caller with an empty HOME and TMPDIR in folder and no XDG_RUNTIME_DIR,
    with the marker if given."""
    home, tmp = folder / "home", folder / "tmp"
    for path in (home, tmp):
        path.mkdir(parents=True)
    env = {k: v for k, v in os.environ.items() if k != "XDG_RUNTIME_DIR"}
    env.update(HOME=str(home), TMPDIR=str(tmp))
    if mark:
        env[MARK] = mark
    return env, (home, tmp)


def not_empty(folders):
    def held(folder):
        entries = sorted(str(p.relative_to(folder)) for p in folder.rglob("*"))
        return f"{entries[:10]}{f' and {len(entries) - 10} more' if len(entries) > 10 else ''}"
    return [f"{folder.name} of the caller holds {held(folder)}" for folder in folders if any(folder.iterdir())]


def suite_run_case(source, build, work, native, toolkit):
    scratch_build(build, work / "build", native, toolkit)
    env, folders = fresh_caller(work / "caller")
    left = work / "left"
    # The run inside writes its results into the build tree.
    done = subprocess.run([str(source / "tools" / "isolate"), "--timeout", "120", "--write-tree", str(left),
                           sys.executable, str(pathlib.Path(__file__).resolve()), "--inside", str(source),
                           str(work), f"{os.getpid()}.{time.time_ns()}", "toolkit" if toolkit else ""],
                          env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    problems = [line for line in done.stdout.splitlines() if line]
    if done.returncode != 0:
        problems.append(f"the test's run ended with status {done.returncode}: {done.stderr[-2000:]}")
    remaining = sorted(str(p.relative_to(left)) for p in left.rglob("*"))
    if remaining != [".X11-unix"]:
        problems.append(f"the run left in /tmp: {remaining}")
    problems += not_empty(folders)
    tables = sorted(p.name for p in (work / "results").iterdir()) if (work / "results").is_dir() else []
    want = sorted([*NATIVE_CASES] * native + ["toolkit"] * toolkit + ["web"])
    if tables != want:
        problems.append(f"results of {tables}, want {want}")
    return problems


def ctest_case(ctest, build, work, name, folder):
    """The test as CTest runs it, from a test folder of its own that names the test's folder in
    the build tree (a second CTest in the build tree would replace the running one's log)."""
    mark = f"{os.getpid()}.{time.time_ns()}"
    env, folders = fresh_caller(work, mark)
    tests = str(build / folder)
    quoted = tests.replace("\\", "\\\\").replace('"', '\\"').replace("$", "\\$")
    (work / "CTestTestfile.cmake").write_text(f'subdirs("{quoted}")\n')
    done = subprocess.run([ctest, "--test-dir", str(work), "-R", f"^{re.escape(name)}$", "--no-tests=error",
                           "--output-on-failure"], env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    problems = left_running(mark)
    if done.returncode != 0:
        problems.append(f"ctest ended with status {done.returncode}: {done.stdout[-2000:]}")
    return problems + not_empty(folders)


def main():
    if sys.argv[1] == "--inside":
        return inside(pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3]), sys.argv[4], bool(sys.argv[5]))
    source, build = pathlib.Path(sys.argv[1]).resolve(), pathlib.Path(sys.argv[2]).resolve()
    ctest = sys.argv[3]
    sys.path.insert(0, str(source / "tests" / "support"))
    from isolated_run import check_table, skip_without_private_tmp
    skip_without_private_tmp(source / "tools" / "isolate")
    work = pathlib.Path(tempfile.mkdtemp(prefix="tmp-left-test-", dir=os.getcwd()))
    try:
        # (label, check)
        cases = [
            ("./suite run of native cases that load the toolkit, and the echo checks",
             lambda: suite_run_case(source, build, work / "native", native=True, toolkit=False)),
            ("./suite run of a toolkit program",
             lambda: suite_run_case(source, build, work / "toolkit", native=False, toolkit=True)),
            *((f"{name} as CTest runs it", lambda name=name, folder=folder: ctest_case(ctest, build, work / name, name, folder))
              for name, folder in (("platform.widget_viewer", "platform/widget-viewer/tests"),
                                   ("native.widget_viewer.support", "native/widget-viewer/tests"))),
        ]
        return check_table(cases, lambda case: case[1](), jobs=len(cases))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
