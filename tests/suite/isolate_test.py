#!/usr/bin/python3
"""tools/isolate with a checkout or a build tree under /tmp: a native program copied into a tree
under the shared /tmp runs in its private /tmp, leaves its verdict in the results folder, and sees
of the shared /tmp only the entries that hold the checkout of the isolate it ran under and its
working directory, read-only unless --write-tree is given; with neither under /tmp it sees nothing,
also as a user who is not root (in a user namespace). The results folder keeps its own mode and
owner.
A checkout reached through a link in /tmp (made in a private /tmp of its own) is reachable by both
names, whether the case starts from the link or from the real path; a link into it that another
user planted is not. A checkout whose name holds glob characters is kept as named; one in an entry
whose name holds a newline is refused. Isolate leaves nothing in that /tmp, HOME or TMPDIR.
Without PROGRAM isolate gives its usage line. SIGINT, SIGTERM and SIGHUP, with or without
--timeout, stop PROGRAM and what it started, the results folder gets what it left, and the exit
status names the signal; so does the time limit, with status 124.

usage: isolate_test.py SOURCE_DIR PROGRAM CASE   (run from the build tree)
"""
import os
import pathlib
import select
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

# Lists the private /tmp into /tmp/seen and the entries it can write in into /tmp/writable, then
# runs the program.
LISTING = ('ls -A /tmp > /tmp/seen; for e in /tmp/*/; do touch "$e.probe" 2>/dev/null && echo "$e"; done'
           ' > /tmp/writable; exec "$0" "$@"')
# In a private /tmp: a checkout at $2, reached through the link $3 when one is given, beside the
# other entries $5... (each a folder holding a file); from the folder $4 the isolate of that
# checkout runs a case program of the tree (named through the link, if any), as ./suite run and the
# tests do there, with HOME and TMPDIR empty folders of that /tmp. A link into the tree that
# another user planted in /tmp (where one can own a file) is not made again, nor is it taken for the
# caller's own link of that name and a space.
IN_PRIVATE_TMP = '''tool=$1 tree=$2 link=$3 from=$4; shift 4
umask 027
mkdir -p "$tree/tools" "$tree/build" /tmp/home /tmp/tmpdir && cp "$tool" "$tree/tools/" &&
  printf '#!/bin/sh\\nprintf 0 > /tmp/tcresult\\n' > "$tree/build/case" && chmod +x "$tree/build/case" || exit 99
[ -z "$link" ] || ln -s "$tree" "$link" || exit 99
for other; do mkdir "$other" && touch "$other/other" || exit 99; done
cd "$from" || exit 99
ln -s "$tree/build" /tmp/isolate-test-planted && { chown -h 65534 /tmp/isolate-test-planted 2>/dev/null ||
  rm /tmp/isolate-test-planted; } && ln -s /nowhere "/tmp/isolate-test-planted " || exit 99
HOME=/tmp/home TMPDIR=/tmp/tmpdir "$tree/tools/isolate" --timeout 30 "$tree/results" /bin/sh -c "$0" \\
  "${link:-$tree}/build/case"'''
REAL, LINK = "/tmp/isolate-test-real/d", "/tmp/isolate-test-link"
# PROGRAM of the signal cases: leaves a file in /tmp, starts a child that ignores the signals and one
# that on SIGTERM or SIGHUP leaves a file a little later and ends, prints the three process ids once
# both children are ready, then waits.
STOPPABLE = '''(trap "" INT TERM HUP; : > /tmp/ignoring; exec sleep 300) & ignoring=$!
(trap 'sleep 0.2; : > /tmp/cleaned; exit' TERM HUP; : > /tmp/cleaning; while :; do sleep 1; done) &
echo left > /tmp/left
while [ ! -e /tmp/ignoring ] || [ ! -e /tmp/cleaning ]; do sleep 0.05; done
echo "$ignoring $! $$"; exec sleep 301'''
# The command lines of its processes.
STOPPABLE_COMMANDS = (b"sleep\0" b"300\0", b"sleep\0" b"301\0", b"/bin/sh\0-c\0" + STOPPABLE.encode() + b"\0")


def tmp_entry(path):
    """The entry of /tmp that holds path, or None."""
    parts = pathlib.Path(os.path.realpath(path)).parts
    return parts[2] if len(parts) > 2 and parts[:2] == ("/", "tmp") else None


def with_links(entries):
    """entries and the links in /tmp that lead into them."""
    links = {p.name for p in pathlib.Path("/tmp").iterdir() if p.is_symlink() and tmp_entry(p) in entries}
    return sorted(set(entries) | links)


def mode_and_owner(path):
    info = path.stat()
    return stat.S_IMODE(info.st_mode), info.st_uid


def still_running(pids):
    """Those of pids that are still processes of STOPPABLE."""
    def running(pid):
        try:
            return pathlib.Path(f"/proc/{pid}/cmdline").read_bytes() in STOPPABLE_COMMANDS
        except OSError:
            return False
    return [pid for pid in pids if running(pid)]


def listing_problems(out, kept, writable):
    """What the case found in its private /tmp (written by LISTING), against what it should see."""
    problems = []
    left = sorted(p.name for p in out.iterdir()) if out.is_dir() else []
    verdict = (out / "tcresult").read_bytes() if (out / "tcresult").is_file() else None
    if verdict != b"0":
        problems.append(f"verdict {verdict!r} in the results folder, want b'0': {left}")
    if set(kept) & set(left):
        problems.append(f"the tree was copied into the results folder: {left}")
    want_seen = "".join(f"{e}\n" for e in sorted(set(kept) | {"seen"}))
    seen = (out / "seen").read_text() if (out / "seen").is_file() else None
    if seen != want_seen:
        problems.append(f"the case saw /tmp holding {seen!r}, want {want_seen!r}")
    could = (out / "writable").read_text().splitlines() if (out / "writable").is_file() else None
    if could != [f"/tmp/{e}/" for e in writable]:
        problems.append(f"the case could write in {could}, want {writable}")
    return problems


def main():
    source, program, name = pathlib.Path(sys.argv[1]).resolve(), pathlib.Path(sys.argv[2]).resolve(), sys.argv[3]
    sys.path.insert(0, str(source / "tests" / "support"))
    from isolated_run import check_table, skip_without_private_tmp
    skip_without_private_tmp(source / "tools" / "isolate")
    # The signal cases send these to isolate, which could not trap one that it was started ignoring.
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        if signal.getsignal(number) == signal.SIG_IGN:
            signal.signal(number, signal.SIG_DFL)
    umask = os.umask(0)
    os.umask(umask)
    root = os.geteuid() == 0
    work = pathlib.Path(tempfile.mkdtemp(prefix="isolate-test-", dir="/tmp"))
    # Outside /tmp: results folders made beforehand, and those of the cases that run no tree there.
    scratch = pathlib.Path(tempfile.mkdtemp(prefix="isolate-test-", dir=os.getcwd()))
    scratch.chmod(0o711)  # for the case run by a user who is not root
    try:
        tree = work / "checkout"
        (tree / "tools").mkdir(parents=True)
        (tree / "build" / "tests").mkdir(parents=True)
        shutil.copy2(source / "tools" / "isolate", tree / "tools" / "isolate")
        copied = tree / "build" / program.name
        shutil.copy2(program, copied)
        isolate = str(source / "tools" / "isolate")
        entry = work.name

        def made(label, mode, uid=None):
            """A results folder made beforehand with mode (and, as root, owner uid)."""
            out = scratch / label
            out.mkdir()
            out.chmod(mode)
            if uid is not None and root:
                os.chown(out, uid, -1)
            return out

        def direct(label, tool, options, cwd, binary, kept, writable, out=None):
            """A case program run by the isolate `tool` from the folder cwd, its results in out (by
            default a folder that isolate makes)."""
            prefix = []
            if "--as-nobody" in options:
                # In a user namespace of its own; a caller who is not root takes that path in every case.
                if not root:
                    return []
                options = [o for o in options if o != "--as-nobody"]
                prefix = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"]
            if out is None:
                out = tree / "results" / label.replace(" ", "-").replace(",", "").replace("/", "")
            before = mode_and_owner(out) if out.exists() else (0o777 & ~umask, os.geteuid())
            done = subprocess.run([*prefix, tool, "--timeout", "30", *options, str(out), "/bin/sh", "-c", LISTING,
                                   str(binary), name],
                                  cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True)
            # This tree too, when it is under /tmp.
            kept = with_links({*kept, *filter(None, [tmp_entry(pathlib.Path(tool).parent.parent), tmp_entry(cwd)])})
            problems = [] if done.returncode == 0 else [
                f"exit status {done.returncode}, stderr {done.stderr[-400:]!r}"]
            problems += listing_problems(out, kept, kept if writable else [])
            if out.is_dir() and mode_and_owner(out) != before:
                problems.append(f"the results folder has mode and owner {mode_and_owner(out)}, want {before}")
            return problems

        def in_private_tmp(label, folder, tree_path, link, cwd, others, kept):
            """IN_PRIVATE_TMP in a private /tmp of its own; kept None: isolate must refuse."""
            out = scratch / folder
            done = subprocess.run([isolate, "--timeout", "30", str(out), "/bin/sh", "-c", IN_PRIVATE_TMP, LISTING,
                                   isolate, tree_path, link, cwd, *others],
                                  stdin=subprocess.DEVNULL, capture_output=True)
            # The private /tmp the case was run from, as it was left.
            left = sorted(p.name for p in out.iterdir())
            want_left = sorted({tmp_entry(tree_path), *filter(None, [link and pathlib.Path(link).name]),
                                *(pathlib.Path(o).name for o in others), "home", "tmpdir",
                                "isolate-test-planted ", *(["isolate-test-planted"] if root else [])})
            problems = [] if left == want_left else [f"that /tmp was left holding {left}, want {want_left}"]
            for empty in ("home", "tmpdir"):
                if (out / empty).is_dir() and any((out / empty).iterdir()):
                    problems.append(f"isolate left {sorted(p.name for p in (out / empty).iterdir())} in {empty}")
            results = out / pathlib.Path(tree_path).relative_to("/tmp") / "results"
            if kept is None:
                if done.returncode != 125 or not done.stderr.startswith(b"isolate: ") or done.stderr.count(b"\n") != 1:
                    problems.append(f"exit status {done.returncode}, stderr {done.stderr!r}, want 125 and one line")
                if results.exists():
                    problems.append(f"a refused isolate made its results folder, holding {os.listdir(results)}")
                return problems
            if done.returncode != 0:
                problems.append(f"exit status {done.returncode}, stderr {done.stderr[-400:]!r}")
            problems += listing_problems(results, kept, [])
            if results.is_dir() and stat.S_IMODE(results.stat().st_mode) != 0o750:
                problems.append(f"the results folder has mode {stat.S_IMODE(results.stat().st_mode):o}, want 750")
            return problems

        def usage(label, folder, options):
            """isolate with these options and OUTDIR only."""
            out = scratch / folder
            done = subprocess.run([isolate, *options, str(out)], stdin=subprocess.DEVNULL, capture_output=True)
            problems = []
            if done.returncode != 125 or not done.stderr.startswith(b"usage: ") or done.stderr.count(b"\n") != 1:
                problems.append(f"exit status {done.returncode}, stderr {done.stderr!r}, want 125 and the usage line")
            if out.exists():
                problems.append("OUTDIR was made")
            return problems

        def stopped(label, folder, number, options):
            """STOPPABLE under isolate, then the signal `number` to isolate (None: its time limit)."""
            out = scratch / folder
            with open(scratch / f"{folder}.stderr", "w+b") as stderr:
                proc = subprocess.Popen([isolate, *options, str(out), "/bin/sh", "-c", STOPPABLE],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=stderr)
                pids = []
                try:
                    if select.select([proc.stdout], [], [], 30)[0]:
                        pids = [int(p) for p in proc.stdout.readline().split()]
                    if len(pids) != 3:
                        return [f"PROGRAM did not start; stderr {stderr.read()[-400:]!r}"]
                    if number is not None:
                        proc.send_signal(number)
                    status = proc.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    status = None
                finally:
                    if proc.poll() is None:
                        proc.terminate()
                        try:
                            proc.wait(timeout=10)
                        except subprocess.TimeoutExpired:
                            proc.kill()
                            proc.wait()
                    proc.stdout.close()
                want_status = 124 if number is None else 128 + number
                problems = [] if status == want_status else [f"exit status {status}, want {want_status}"]
                deadline = time.monotonic() + 10
                while still_running(pids) and time.monotonic() < deadline:
                    time.sleep(0.05)
                if still_running(pids):
                    problems.append(f"PROGRAM or its child still runs: {still_running(pids)}")
                    for pid in still_running(pids):
                        os.kill(pid, signal.SIGKILL)
                left = sorted(p.name for p in out.iterdir()) if out.is_dir() else []
                want = ["cleaned"] * (number != signal.SIGINT) + ["cleaning", "ignoring", "left"]
                if left != want:
                    problems.append(f"the results folder holds {left}, want what PROGRAM left in /tmp: {want}")
                return problems

        cases = [
            # The copied program still loads its libraries from the build tree it was copied from,
            # which is the working directory of the first cases.
            ("checkout under /tmp, results folder of another user made beforehand", direct,
             str(tree / "tools" / "isolate"), [], os.getcwd(), copied, [entry], False,
             made("another-user", 0o750, 65534)),
            ("checkout under /tmp, --write-tree", direct, str(tree / "tools" / "isolate"), ["--write-tree"],
             os.getcwd(), copied, [entry], True),
            ("build tree under /tmp, run from inside it", direct, isolate, [], tree / "build" / "tests", copied,
             [entry], False),
            ("run from /, results folder made beforehand", direct, isolate, [], "/", program, [], False,
             made("from-root", 0o700)),
            ("results folder whose name ends in a newline", direct, isolate, [], "/", program, [], False,
             made("newline\n", 0o700)),
            ("run from / by a user who is not root", direct, isolate, ["--as-nobody"], "/", program, [], False,
             made("nobody", 0o777)),
            ("checkout reached through a link in /tmp, run from the link", in_private_tmp, "link", REAL, LINK, LINK,
             [], [pathlib.Path(LINK).name, tmp_entry(REAL)]),
            ("checkout reached through a link in /tmp, run from its real path", in_private_tmp, "real", REAL, LINK,
             REAL, [], [pathlib.Path(LINK).name, tmp_entry(REAL)]),
            ("checkout at /tmp/co[x] beside /tmp/cox, run from /tmp", in_private_tmp, "glob", "/tmp/co[x]/d", "",
             "/tmp", ["/tmp/cox"], ["co[x]"]),
            ("checkout in an entry of /tmp whose name holds a newline", in_private_tmp, "newline", "/tmp/co\nx/d", "",
             "/tmp/co\nx/d", ["/tmp/co", "/tmp/x"], None),
            ("run from an entry of /tmp whose name ends in a newline", in_private_tmp, "newline-end", REAL, "",
             "/tmp/co\n", ["/tmp/co", "/tmp/co\n"], None),
            ("OUTDIR and no PROGRAM", usage, "usage", []),
            ("--timeout, OUTDIR and no PROGRAM", usage, "usage-timeout", ["--timeout", "5"]),
            *((f"{number.name}{' with --timeout' if options else ''}", stopped,
               f"{number.name}{len(options)}", number, options)
              for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP) for options in ([], ["--timeout", "300"])),
            # Long enough for PROGRAM to be ready on a busy machine; it then gets SIGTERM.
            ("time limit reached", stopped, "time-limit", None, ["--timeout", "8"]),
        ]
        return check_table(cases, lambda case: case[1](case[0], *case[2:]), jobs=len(cases))
    finally:
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
