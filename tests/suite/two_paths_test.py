#!/usr/bin/python3
"""./suite from a checkout reached by two paths: in a private /tmp, a small checkout (this suite
script, presets and tools/isolate; a project of one test; a runner that runs one case through
tools/isolate) at /tmp/paths-real/checkout, reached through the link /tmp/paths-link.
`./suite run` through the link, then `./suite test` by the real path once the link is gone, then
`./suite test` through the link made again each work, and the case of the run reaches the build
tree in its private /tmp.

usage: two_paths_test.py SOURCE_DIR   (run from the build tree)
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile

PROJECT = """cmake_minimum_required(VERSION 3.25)
project(paths NONE)
enable_testing()
add_test(NAME built COMMAND ${CMAKE_COMMAND} -E true)
"""
# tools/suite_run.py of the small checkout: one case in a private /tmp that checks the build tree is
# there, its verdict in results/case/.
RUNNER = """import pathlib, subprocess, sys
source = pathlib.Path(__file__).resolve().parent.parent
build = pathlib.Path(sys.argv[sys.argv.index("--build") + 1]).resolve()
results = pathlib.Path(sys.argv[sys.argv.index("--results") + 1]).resolve()
subprocess.run([source / "tools" / "isolate", "--timeout", "30", results / "case", "/bin/sh", "-c",
                'test -f "$0" && printf 0 > /tmp/tcresult', build / "CMakeCache.txt"], check=True)
sys.exit((results / "case" / "tcresult").read_text() != "0")
"""
# In the private /tmp: the checkout from the files given, then the three commands.
STEPS = """suite=$1 presets=$2 isolate=$3 runner=$4 project=$5
real=/tmp/paths-real/checkout link=/tmp/paths-link
mkdir -p $real/tools && cp "$suite" "$presets" $real/ && cp "$isolate" $real/tools/ &&
  cp "$runner" $real/tools/suite_run.py && : > $real/tools/debian-packages && cp "$project" $real/CMakeLists.txt &&
  ln -s $real $link || exit 99
step() {
  (cd "$1" && ./suite $2 > /tmp/step.log 2>&1) && echo "ok   ./suite $2 from $1" ||
    { echo "FAIL ./suite $2 from $1"; tail -n 20 /tmp/step.log; exit 1; }
}
step $link run
rm $link
step $real test
ln -s $real $link
step $link test
"""


def main():
    source = pathlib.Path(sys.argv[1]).resolve()
    sys.path.insert(0, str(source / "tests" / "support"))
    from isolated_run import skip_without_private_tmp
    skip_without_private_tmp(source / "tools" / "isolate")
    work = pathlib.Path(tempfile.mkdtemp(prefix="two-paths-test-", dir=pathlib.Path.cwd()))
    try:
        (work / "CMakeLists.txt").write_text(PROJECT)
        (work / "suite_run.py").write_text(RUNNER)
        done = subprocess.run([source / "tools" / "isolate", "--timeout", "240", work / "out", "/bin/sh", "-c", STEPS,
                               "steps", source / "suite", source / "CMakePresets.json", source / "tools" / "isolate",
                               work / "suite_run.py", work / "CMakeLists.txt"],
                              stdin=subprocess.DEVNULL, capture_output=True, text=True)
        print(done.stdout, end="")
        if done.returncode != 0:
            print(f"FAIL exit status {done.returncode}: {done.stderr[-1000:]}")
            return 1
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
