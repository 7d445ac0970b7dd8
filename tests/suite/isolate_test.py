#!/usr/bin/python3
"""tools/isolate with a checkout or a build tree under /tmp: a native program copied into a tree
under the shared /tmp runs in its private /tmp, leaves its verdict in the results folder, and sees
of the shared /tmp only the entries that hold the checkout of the isolate it ran under and its
working directory; with neither under /tmp it sees nothing.

usage: isolate_test.py SOURCE_DIR PROGRAM CASE   (run from the build tree)
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

# Lists the private /tmp into /tmp/seen, then runs the program.
LISTING = 'ls -A /tmp > /tmp/seen && exec "$0" "$@"'


def tmp_entry(path):
    """The entry of /tmp that holds path, or None."""
    parts = pathlib.Path(os.path.realpath(path)).parts
    return parts[2] if len(parts) > 2 and parts[:2] == ("/", "tmp") else None


def main():
    source, program, name = pathlib.Path(sys.argv[1]).resolve(), pathlib.Path(sys.argv[2]).resolve(), sys.argv[3]
    sys.path.insert(0, str(source / "tests" / "support"))
    from isolated_run import check_table
    work = pathlib.Path(tempfile.mkdtemp(prefix="isolate-test-", dir="/tmp"))
    try:
        tree = work / "checkout"
        (tree / "tools").mkdir(parents=True)
        (tree / "build" / "tests").mkdir(parents=True)
        shutil.copy2(source / "tools" / "isolate", tree / "tools" / "isolate")
        copied = tree / "build" / program.name
        shutil.copy2(program, copied)
        isolate = str(source / "tools" / "isolate")
        # (label, isolate, working directory, program). The copied program still loads its
        # libraries from the build tree it was copied from, which is the working directory
        # of the first case.
        cases = [
            ("checkout under /tmp", str(tree / "tools" / "isolate"), os.getcwd(), copied),
            ("build tree under /tmp, run from inside it", isolate, tree / "build" / "tests", copied),
            ("run from /", isolate, "/", program),
        ]

        def run_one(case):
            label, tool, cwd, binary = case
            out = tree / "results" / label.replace(" ", "-").replace(",", "")
            done = subprocess.run([tool, "--timeout", "30", str(out), "/bin/sh", "-c", LISTING, str(binary), name],
                                  cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True)
            kept = {e for e in (tmp_entry(pathlib.Path(tool).parent.parent), tmp_entry(cwd)) if e}
            want_seen = "".join(f"{entry}\n" for entry in sorted(kept | {"seen"}))
            left = sorted(p.name for p in out.iterdir()) if out.is_dir() else []
            problems = []
            if done.returncode != 0:
                problems.append(f"exit status {done.returncode}, stderr {done.stderr[-400:]!r}")
            verdict = (out / "tcresult").read_bytes() if (out / "tcresult").is_file() else None
            if verdict != b"0":
                problems.append(f"verdict {verdict!r} in the results folder, want b'0': {left}")
            if kept & set(left):
                problems.append(f"the tree was copied into the results folder: {left}")
            seen = (out / "seen").read_text() if (out / "seen").is_file() else None
            if seen != want_seen:
                problems.append(f"the case saw /tmp holding {seen!r}, want {want_seen!r}")
            return problems

        return check_table(cases, run_one)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
