#!/usr/bin/python3
"""tools/isolate with a checkout or a build tree under /tmp: a native program copied into a tree
under the shared /tmp runs in its private /tmp, leaves its verdict in the results folder, and sees
of the shared /tmp only the entries that hold the checkout of the isolate it ran under and its
working directory, read-only unless --write-tree is given; with neither under /tmp it sees nothing,
also as a user who is not root (in a user namespace).
A checkout reached through a link in /tmp (made in a private /tmp of its own) is reachable by both
names, whether the case starts from the link or from the real path; a link into it that another
user planted is not.

usage: isolate_test.py SOURCE_DIR PROGRAM CASE   (run from the build tree)
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

# Lists the private /tmp into /tmp/seen and the entries it can write in into /tmp/writable, then
# runs the program.
LISTING = ('ls -A /tmp > /tmp/seen; for e in /tmp/*/; do touch "$e.probe" 2>/dev/null && echo "$e"; done'
           ' > /tmp/writable; exec "$0" "$@"')
# In a private /tmp: a checkout at /tmp/isolate-test-real/d, reached through the link
# /tmp/isolate-test-link; from the folder $2 the isolate of that checkout runs a case program of the
# tree named through the link, as ./suite run (from the link) and the tests (from the build tree
# by its real path) do there. A link into the tree that another user planted in /tmp (where one
# can own a file) is not made again.
THROUGH_LINK = '''tool=$1 from=$2 tree=/tmp/isolate-test-real/d link=/tmp/isolate-test-link
mkdir -p $tree/tools $tree/build && cp "$tool" $tree/tools/ &&
  printf '#!/bin/sh\\nprintf 0 > /tmp/tcresult\\n' > $tree/build/case && chmod +x $tree/build/case &&
  ln -s $tree $link && cd "$from" || exit 99
ln -s $tree/build /tmp/isolate-test-planted && { chown -h 65534 /tmp/isolate-test-planted 2>/dev/null ||
  rm /tmp/isolate-test-planted; }
$tree/tools/isolate --timeout 30 $tree/results /bin/sh -c "$0" $link/build/case'''
LINKED = ["isolate-test-link", "isolate-test-real"]


def tmp_entry(path):
    """The entry of /tmp that holds path, or None."""
    parts = pathlib.Path(os.path.realpath(path)).parts
    return parts[2] if len(parts) > 2 and parts[:2] == ("/", "tmp") else None


def with_links(entries):
    """entries and the links in /tmp that lead into them."""
    links = {p.name for p in pathlib.Path("/tmp").iterdir() if p.is_symlink() and tmp_entry(p) in entries}
    return sorted(set(entries) | links)


def main():
    source, program, name = pathlib.Path(sys.argv[1]).resolve(), pathlib.Path(sys.argv[2]).resolve(), sys.argv[3]
    sys.path.insert(0, str(source / "tests" / "support"))
    from isolated_run import check_table, skip_without_private_tmp
    skip_without_private_tmp(source / "tools" / "isolate")
    work = pathlib.Path(tempfile.mkdtemp(prefix="isolate-test-", dir="/tmp"))
    try:
        tree = work / "checkout"
        (tree / "tools").mkdir(parents=True)
        (tree / "build" / "tests").mkdir(parents=True)
        shutil.copy2(source / "tools" / "isolate", tree / "tools" / "isolate")
        copied = tree / "build" / program.name
        shutil.copy2(program, copied)
        isolate = str(source / "tools" / "isolate")
        entry = work.name
        # (label, isolate, options, working directory, program, entries seen, entries writable).
        # The copied program still loads its libraries from the build tree it was copied from,
        # which is the working directory of the first cases.
        cases = [
            ("checkout under /tmp", str(tree / "tools" / "isolate"), [], os.getcwd(), copied, [entry], []),
            ("checkout under /tmp, --write-tree", str(tree / "tools" / "isolate"), ["--write-tree"], os.getcwd(),
             copied, [entry], [entry]),
            ("build tree under /tmp, run from inside it", isolate, [], tree / "build" / "tests", copied, [entry], []),
            ("run from /", isolate, [], "/", program, [], []),
            ("run from / by a user who is not root", isolate, ["--as-nobody"], "/", program, [], []),
            ("checkout reached through a link in /tmp, run from the link", None, [], "/tmp/isolate-test-link", None,
             LINKED, []),
            ("checkout reached through a link in /tmp, run from its real path", None, [], "/tmp/isolate-test-real/d",
             None, LINKED, []),
        ]

        def run_one(case):
            label, tool, options, cwd, binary, kept, writable = case
            out = tree / "results" / label.replace(" ", "-").replace(",", "").replace("/", "")
            prefix = []
            if "--as-nobody" in options:
                # In a user namespace of its own; a caller who is not root takes that path in every case.
                if os.geteuid() != 0:
                    return []
                options = [o for o in options if o != "--as-nobody"]
                out = pathlib.Path(tempfile.mkdtemp(prefix="isolate-test-nobody-", dir=os.getcwd()))
                out.chmod(0o777)
                prefix = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"]
            if tool is None:
                done = subprocess.run([isolate, "--timeout", "30", str(out), "/bin/sh", "-c", THROUGH_LINK, LISTING,
                                       isolate, cwd],
                                      stdin=subprocess.DEVNULL, capture_output=True)
                out = out / "isolate-test-real" / "d" / "results"
            else:
                done = subprocess.run([*prefix, tool, "--timeout", "30", *options, str(out), "/bin/sh", "-c", LISTING,
                                       str(binary), name],
                                      cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True)
            if tool is not None:  # this tree too, when it is under /tmp
                kept = with_links({*kept, *filter(None, [tmp_entry(pathlib.Path(tool).parent.parent), tmp_entry(cwd)])})
                writable = kept if writable else []
            want_seen = "".join(f"{e}\n" for e in sorted(set(kept) | {"seen"}))
            left = sorted(p.name for p in out.iterdir()) if out.is_dir() else []
            problems = []
            if done.returncode != 0:
                problems.append(f"exit status {done.returncode}, stderr {done.stderr[-400:]!r}")
            verdict = (out / "tcresult").read_bytes() if (out / "tcresult").is_file() else None
            if verdict != b"0":
                problems.append(f"verdict {verdict!r} in the results folder, want b'0': {left}")
            if set(kept) & set(left):
                problems.append(f"the tree was copied into the results folder: {left}")
            seen = (out / "seen").read_text() if (out / "seen").is_file() else None
            if seen != want_seen:
                problems.append(f"the case saw /tmp holding {seen!r}, want {want_seen!r}")
            could = (out / "writable").read_text().splitlines() if (out / "writable").is_file() else None
            if could != [f"/tmp/{e}/" for e in writable]:
                problems.append(f"the case could write in {could}, want {writable}")
            if prefix:
                shutil.rmtree(out, ignore_errors=True)
            return problems

        return check_table(cases, run_one)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
