#!/usr/bin/python3
"""What a run leaves in /tmp: tools/suite_run.py, in a private /tmp (tools/isolate) that holds only
the X socket folder, on a scratch build tree with one toolkit program, one case of a native
module that loads the toolkit and the echo plug-in. Every toolkit start spawns the toolkit's
desktop-file daemon, which writes a log file into the temporary directory; once the run is over
the private /tmp must hold the X socket folder alone, and empty. Then the same once more with
the program given a HOME in /tmp, as some test drivers do.

usage: tmp_left_test.py SOURCE_DIR BUILD_DIR
"""
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

PROGRAM = "uitest_elm_config_engine_get"
MODULE = "gles-rendering-suite"
CASE = "CTc_Opengl2_OpenGlVersion_p"


def scratch_build(source_build, build):
    """The scratch build tree: links to the real programs, a case list of one case."""
    links = {
        build / "toolkit-tests" / PROGRAM: source_build / "toolkit-tests" / PROGRAM,
        build / "web" / "host" / "web-host": source_build / "web" / "host" / "web-host",
        build / "web" / "echo" / "echo.so": source_build / "web" / "echo" / "echo.so",
    }
    for link, target in links.items():
        link.parent.mkdir(parents=True, exist_ok=True)
        link.symlink_to(target)
    manifest = json.loads((source_build / "native-modules" / f"{MODULE}.json").read_text())
    case_list = build / "case-list"
    case_list.write_text(f"#!/bin/sh\nprintf '/tmp/tcresult\\n{CASE}\\n'\n")
    case_list.chmod(0o755)
    (build / "native-modules").mkdir()
    (build / "native-modules" / f"{MODULE}.json").write_text(json.dumps(dict(manifest, case_list=str(case_list))))


def inside(source, work):
    """In the private /tmp: the X socket folder as on the machine, then the run, then the program
    as a test driver runs it, with a HOME of its own in /tmp."""
    os.mkdir("/tmp/.X11-unix")
    os.chmod("/tmp/.X11-unix", 0o1777)
    env = {k: v for k, v in os.environ.items() if not k.startswith("VEYRA_")}
    done = subprocess.run([sys.executable, str(source / "tools" / "suite_run.py"), "--build", str(work / "build"),
                           "--results", str(work / "results"), "--timeout", "60"],
                          env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if done.returncode != 0:
        print(done.stdout[-3000:], done.stderr[-3000:])
        return done.returncode
    sys.path.insert(0, str(source / "tools"))
    import toolkit_env
    with toolkit_env.XSession() as session, tempfile.TemporaryDirectory() as home:
        run = toolkit_env.run_program(work / "build" / "toolkit-tests" / PROGRAM, ["all"], session.display,
                                      {"HOME": home})
        # A helper left running would write into that HOME after it is gone.
        helpers = toolkit_env.with_home(home)
    if helpers:
        print(f"helpers of the program still run with its HOME: {helpers}")
    return 1 if helpers or run.returncode else 0


def main():
    if sys.argv[1] == "--inside":
        return inside(pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3]))
    source, build = pathlib.Path(sys.argv[1]).resolve(), pathlib.Path(sys.argv[2]).resolve()
    sys.path.insert(0, str(source / "tests" / "support"))
    from isolated_run import report, skip_without_private_tmp
    skip_without_private_tmp(source / "tools" / "isolate")
    work = pathlib.Path(tempfile.mkdtemp(prefix="tmp-left-test-", dir=os.getcwd()))
    try:
        scratch_build(build, work / "build")
        left = work / "left"
        # The run inside writes its results into the build tree.
        status = subprocess.run([str(source / "tools" / "isolate"), "--timeout", "120", "--write-tree", str(left),
                                 sys.executable, str(pathlib.Path(__file__).resolve()), "--inside", str(source),
                                 str(work)],
                                stdin=subprocess.DEVNULL).returncode
        remaining = sorted(str(p.relative_to(left)) for p in left.rglob("*"))
        problems = []
        if status != 0:
            problems.append(f"the run ended with status {status}")
        if remaining != [".X11-unix"]:
            problems.append(f"the run left in /tmp: {remaining}")
        tables = sorted(p.name for p in (work / "results").iterdir()) if (work / "results").is_dir() else []
        if tables != [MODULE, "toolkit", "web"]:
            problems.append(f"results of {tables}")
        return report(problems, "a run with toolkit programs leaves nothing in /tmp")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
