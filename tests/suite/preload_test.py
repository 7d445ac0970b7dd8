#!/usr/bin/python3
"""Preload libraries in a path with a space: the variables of preload_env() (tests/support) and of
toolkit_env.fault_env() load a library copied into a folder named "with space", and no CTest test
hands LD_PRELOAD a path (LD_PRELOAD splits at spaces; the folder goes to LD_LIBRARY_PATH).

usage: preload_test.py SOURCE_DIR BUILD_DIR GLIB_TIME_LIBRARY
"""
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile


def loaded(env, library):
    """Whether a program run with env has library mapped."""
    done = subprocess.run(["/bin/grep", "-qF", str(library), "/proc/self/maps"], env=dict(os.environ, **env),
                          capture_output=True)
    return done.returncode == 0, done.stderr.decode(errors="replace")


def main():
    source, build, glib_time = (pathlib.Path(a).resolve() for a in sys.argv[1:4])
    sys.path.insert(0, str(source / "tests" / "support"))
    sys.path.insert(0, str(source / "tools"))
    from isolated_run import check_table, preload_env
    import toolkit_env
    work = pathlib.Path(tempfile.mkdtemp(prefix="preload-test-", dir=os.getcwd()))
    try:
        spaced = work / "with space"
        (spaced / "toolkit-tests").mkdir(parents=True)
        shutil.copy2(glib_time, spaced / glib_time.name)
        cases = [("preload_env", preload_env(spaced / glib_time.name), spaced / glib_time.name)]
        fault = build / toolkit_env.FAULT_LIBRARY
        if fault.exists():
            shutil.copy2(fault, spaced / toolkit_env.FAULT_LIBRARY)
            cases.append(("toolkit_env.fault_env", toolkit_env.fault_env(spaced, "elm_win_center:skip"),
                          spaced / toolkit_env.FAULT_LIBRARY))

        def run_one(case):
            _, env, library = case
            ok, err = loaded(env, library)
            return [] if ok else [f"{library} not loaded with {env}: {err[-300:]!r}"]

        status = check_table(cases, run_one)
        listed = json.loads(subprocess.run(["ctest", "--test-dir", str(build), "--show-only=json-v1"],
                                           capture_output=True, text=True, check=True).stdout)
        paths = []
        for test in listed["tests"]:
            environment = [v for p in test.get("properties", []) if p["name"] == "ENVIRONMENT" for v in p["value"]]
            for value in test.get("command", []) + environment:
                if value.startswith("LD_PRELOAD=") and "/" in value:
                    paths.append(f"{test['name']}: {value}")
        for p in paths:
            print(f"FAIL LD_PRELOAD names a path: {p}")
        return 1 if status or paths else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
