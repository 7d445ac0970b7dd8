#!/usr/bin/python3
"""The fixed files /tmp/tcresult, /tmp/utcresult and /tmp/tclog under hostile entries, for every
kind of writer: the launcher's verdict and failed-start report, the held and the per-message test
log, and probe-test-app's own verdict.

usage: fixed_files_test.py ISOLATE LIBC_FAULT|- FIXTURE_INTEGRATION FIXTURE_UNIT STORAGE_MODULE SENSOR_MODULE PROBE_TEST_APP

Each case plants one entry at one path in a private /tmp (tools/isolate) and runs one writer under
a time limit, so a writer that blocks on a FIFO fails the case. A writer opens the path without
blocking and without following a link and writes in place only a regular file of its own with one
link. Anything else (a link, a FIFO, another name of a file, a file of another user or one it may
not write) is removed and the file made afresh, so the path ends with this run's output; where the
name cannot be removed, and at a directory, the write is skipped with one line on standard error
naming the path and saying that it still holds what was there before. In a full /tmp what is lost
is reported in the same way. The per-message log first removes a stale log (a file, a link, a FIFO
or an empty directory) and then writes a fresh one. LIBC_FAULT ("-" in sanitizer builds) is the
preload that lists the descriptors a writer leaves open at exit: none may be a fixed file's.
"""
import dataclasses
import os
import pathlib
import shutil
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
from isolated_run import DIRECTORY, FAILED_START, FILL_TMP, OTHER_USERS, check_table, not_written, preload_env, run_isolated, skip_without_private_tmp  # noqa: E402

TIME_LIMIT = 10  # seconds; a writer that blocks is stopped with status 124
STALE = b"stale"
VICTIM = b"victim"

# Plants the case's entry at $1 (a link points to $2), then runs the writer, without the
# capabilities that override file permissions when $3 is set (as root, or as the root of the
# user namespace that tools/isolate makes for a user who is not root), with $WRITER_PRELOAD
# preloaded. With $5 set the writer runs with standard error closed, and what it sent into the
# FIFO that the plant holds at descriptor 3 is kept in /tmp/from-fifo. /tmp/after gets the mode,
# owner and link count of what the path holds then.
WRAPPER = r"""path=$1 victim=$2 unprivileged=$3 plant=$4 closed=$5; shift 5
eval "$plant" || exit 125
if [ -n "$unprivileged" ]; then set -- setpriv --bounding-set=-all --inh-caps=-all -- "$@"; fi
if [ -n "$closed" ]; then
  LD_PRELOAD="${WRITER_PRELOAD:-}" "$@" 2>&-; status=$?
  { dd iflag=nonblock status=none <&3 >/tmp/from-fifo; } 2>/dev/null
else
  LD_PRELOAD="${WRITER_PRELOAD:-}" "$@"; status=$?
fi
{ stat -c '%a %u %h' -- "$path" >/tmp/after; } 2>/dev/null
exit $status"""

OTHER_UID = 65534  # another user's id, given to planted entries (as root only)
OWNED_BY_OTHER = f"printf stale > \"$path\" && chown {OTHER_UID} \"$path\""
# Standard error's last words about a path whose write was skipped with the entry left there.
STILL_HELD = b"; the path still holds what was there before\n"


@dataclasses.dataclass
class Entry:
    """A hostile entry at the path: how it is planted, what must be left there when the write is
    skipped (None: the writer replaces it, or writes it in place, and the path ends with the
    writer's output), whether a stale-log removal takes it away, whether the writer runs without
    the capabilities that override file permissions, whether it makes every file in /tmp
    unwritable (`full`: the files open, but what is written is lost), other /tmp files it must
    leave as they were, whether the writer's stderr is closed, whether it needs another user (a
    chown, as root only), what the skipped path's stderr line says, and the mode of the path
    after a write when it must be kept."""
    label: str
    plant: str
    left: object
    removable: bool
    unprivileged: bool = False
    whole_tmp: bool = False
    full: bool = False
    kept: dict = dataclasses.field(default_factory=dict)
    closed_stderr: bool = False
    other_user: bool = False
    says: bytes = b""
    mode: str = ""


ENTRIES = [
    Entry("stale regular file (control)", 'printf stale > "$path"', None, True),
    Entry("FIFO", 'mkfifo -m 0666 "$path"', None, True),
    # The writer itself holds the FIFO open for reading (fd 3), so opening it for writing succeeds.
    Entry("FIFO with a reader", 'mkfifo -m 0666 "$path" && exec 3<>"$path"', None, True),
    Entry("symbolic link", 'ln -s "$victim" "$path"', None, True),
    Entry("directory", 'mkdir "$path" && printf x > "$path/kept"', DIRECTORY, False, says=b"it is a directory"),
    Entry("empty directory", 'mkdir "$path"', DIRECTORY, True, says=b"it is a directory"),
    # The writer's own file that it may not write: its name is removed and the file made afresh.
    Entry("read-only file", 'printf stale > "$path" && chmod 0444 "$path"', None, True, unprivileged=True),
    # Root may write a file whatever its mode: the writer, run as root, writes its own file in place.
    Entry("read-only file, writer run as root", 'printf stale > "$path" && chmod 0444 "$path"', None, True,
          mode="444"),
    Entry("read-only /tmp", 'printf stale > "$path" && mount -n --options-source disable -o remount,ro /tmp', STALE,
          False, whole_tmp=True, says=b"Read-only file system"),
    # Another name of the file: writing the path would write the file there; that name keeps it.
    Entry("hard link", 'printf stale > /tmp/other-name && ln /tmp/other-name "$path"', None, True,
          kept={"other-name": STALE}),
    # The path's own open would take descriptor 2 and receive the line that refuses it.
    Entry("FIFO with a reader, standard error closed", 'mkfifo -m 0666 "$path" && exec 3<>"$path"', None, True,
          closed_stderr=True),
    Entry("full /tmp", FILL_TMP, b"", False, whole_tmp=True, full=True),
    # Another user's file, which could write the writer's output over afterwards: made afresh.
    Entry("another user's file", OWNED_BY_OTHER, None, True, other_user=True),
    # The same, writable by all, where the writer may not remove the name: neither the writer nor
    # the owner of the sticky /tmp. Nothing is written into it.
    Entry("another user's file that the writer may not remove",
          f'{OWNED_BY_OTHER} && chmod 0666 "$path" && chown {OTHER_UID} /tmp', STALE, False, unprivileged=True,
          other_user=True, says=f"it is owned by uid {OTHER_UID}".encode()),
]
FIXED = ("tcresult", "utcresult", "tclog")


@dataclasses.dataclass
class Writer:
    """One program writing one fixed file. `written` checks the file after a normal write;
    `others` are files the case must leave whatever happens to the path; `empty` are the files
    it writes no byte to (nothing of them is lost in a full /tmp)."""
    label: str
    program: str
    args: list
    file: str
    written: object
    status: int = 0
    skipped_status: int = 0
    removes_first: bool = False
    env: dict = dataclasses.field(default_factory=dict)
    others: dict = dataclasses.field(default_factory=dict)
    empty: tuple = ()


def writers(fixture_integration, fixture_unit, storage_module, sensor_module, probe):
    # The storage module's case runs on a device without that directory kind: it writes its log
    # and verdict and needs no storage tree.
    held_storage_log = b"\\n[CTS_FILESYSTEMPERMISSION_CTC] Executing Testcase CTc_CreateFileToImages_p"
    return [
        Writer("launcher verdict", fixture_integration, ["fixture_pass"], "tcresult", lambda got: got == b"0"),
        Writer("launcher verdict, unit variant", fixture_unit, ["fixture_pass"], "utcresult", lambda got: got == b"0"),
        Writer("launcher failed-start report", fixture_integration, ["fixture_pass"], "tclog",
               lambda got: isinstance(got, bytes) and got.endswith(FAILED_START + b"\\n"), status=234,
               skipped_status=1, env={"VEYRA_STANDIN": "force.ui_app_main=-22"}),
        Writer("held test log", storage_module, ["CTc_CreateFileToImages_p"], "tclog",
               lambda got: isinstance(got, bytes) and got.startswith(held_storage_log),
               env={"VEYRA_STANDIN": "storage.0.unsupported=0"}, others={"tcresult": b"0"}),
        Writer("per-message test log", sensor_module, ["ITc_activity_is_supported_p"], "tclog",
               lambda got: isinstance(got, bytes) and b"Starting test : ITc_activity_is_supported_p" in got
               and STALE not in got, removes_first=True, others={"tcresult": b"0"}),
        Writer("probe-test-app verdict", probe, ["ITc_First_p"], "tcresult", lambda got: got == b"0",
               others={"tclog": b""}, empty=("tclog",)),
        Writer("probe-test-app held test log", probe, ["ITc_First_p"], "tclog", lambda got: got == b"",
               others={"tcresult": b"0"}, empty=("tclog",)),
    ]


def stderr_problems(skipped, per_message, stderr, held=None, says=b""):
    """[] when standard error holds one line naming each skipped file (the per-message log: one
    or more, one for each message) and nothing else; the lines of the `held` file say `says` and
    that the path still holds what was there before."""
    counts = {name: 0 for name in skipped}
    for line in stderr.splitlines(keepends=True):
        name = next((n for n in skipped if not_written(n).fullmatch(line)), None)
        if name is None:
            return [f"stderr: unexpected line {line!r}"]
        if name == held and not (line.endswith(STILL_HELD) and says in line):
            return [f"stderr: got {line!r}, want it to say {says!r} and end with {STILL_HELD!r}"]
        counts[name] += 1
    if all(n == 1 or (n > 1 and name == per_message) for name, n in counts.items()):
        return []
    wanted = ", ".join(f"/tmp/{name}" for name in skipped) or "nothing"
    return [f"stderr: got {stderr!r}, want one line naming each of: {wanted}"]


def run_case(isolate, libc_fault, scratch, case):
    _, writer, entry = case
    victim = pathlib.Path(tempfile.mkdtemp(dir=scratch)) / "victim"
    victim.write_bytes(VICTIM)
    path = f"/tmp/{writer.file}"
    # What a writer leaves open is listed at its exit, where /tmp can take the list.
    watch = libc_fault != "-" and not entry.whole_tmp
    env = dict(writer.env)
    if watch:
        preloads = preload_env(libc_fault)
        env.update(WRITER_PRELOAD=preloads["LD_PRELOAD"], LD_LIBRARY_PATH=preloads["LD_LIBRARY_PATH"],
                   VEYRA_OPEN_AT_EXIT="/tmp/open-at-exit")
    outcome = run_isolated(isolate, "/bin/sh",
                           ["-c", WRAPPER, "fixed-files", path, str(victim), "1" if entry.unprivileged else "",
                            entry.plant, "closed" if entry.closed_stderr else "", writer.program, *writer.args],
                           {}, env=env, timeout=TIME_LIMIT)
    skipped = entry.left is not None and not (writer.removes_first and entry.removable)
    problems = []
    # A failed-start report that opens the log but loses its line keeps the failure code.
    want_status = writer.skipped_status if skipped and writer.skipped_status and not entry.full else writer.status
    if outcome.status != want_status:
        stopped = " (stopped after the time limit)" if outcome.status == 124 else ""
        problems.append(f"exit status {outcome.status}{stopped}, want {want_status}")
    unwritable = ([writer.file] if skipped else []) + (list(writer.others) if entry.whole_tmp else [])
    if entry.full:
        unwritable = [name for name in unwritable if name not in writer.empty]
    if entry.closed_stderr:
        unwritable = []
        if outcome.files.get("from-fifo") != b"":
            problems.append(f"the FIFO's reader got {outcome.files.get('from-fifo')!r}, want nothing")
    held = writer.file if skipped and not entry.full else None
    problems += stderr_problems(unwritable, writer.file if writer.removes_first else None, outcome.stderr, held,
                                entry.says)
    got = outcome.files.get(writer.file)
    if not skipped and not writer.written(got):
        problems.append(f"{path}: got {got!r}, want the writer's output")
    if not skipped and not entry.whole_tmp:
        # The writer's own file with one link, of the mode it had when it was written in place.
        # (A stale log removed first is made afresh.)
        mode = entry.mode if not (writer.removes_first and entry.removable) else ""
        after = outcome.files.get("after", b"").decode().split()
        if after[1:] != ["0", "1"] or (mode and after[:1] != [mode]):
            problems.append(f"{path}: mode, owner and links {after}, want {mode or 'any'}, 0 and 1")
    if skipped:
        if got != entry.left:
            problems.append(f"{path}: got {got!r}, want {entry.left!r} left as it was")
    if victim.read_bytes() != VICTIM:
        problems.append(f"the link's target was written: {victim.read_bytes()!r}")
    for name, content in entry.kept.items():
        if outcome.files.get(name) != content:
            problems.append(f"/tmp/{name}: got {outcome.files.get(name)!r}, want {content!r} left as it was")
    if watch:
        listed = outcome.files.get("open-at-exit")
        still_open = [line for line in (listed or b"").decode(errors="replace").splitlines()
                      if any(line.startswith(f"/tmp/{name}") for name in FIXED)]
        if listed is None or still_open:
            problems.append(f"descriptors left open at exit: {still_open if listed is not None else 'no list'}")
    if entry.whole_tmp:
        return problems
    for name, content in writer.others.items():
        if outcome.files.get(name) != content:
            problems.append(f"/tmp/{name}: got {outcome.files.get(name)!r}, want {content!r}")
    return problems


def main():
    skip_without_private_tmp(sys.argv[1])
    isolate, libc_fault, *programs = sys.argv[1:8]
    if libc_fault == "-":
        print("not run here: descriptors left open at exit (no libc preload in sanitizer builds)")
    if not OTHER_USERS:
        print("not run here: entries of another user (no other user can own a file)")
    scratch = tempfile.mkdtemp(prefix="fixed-files-", dir=os.getcwd())  # outside the private /tmp
    try:
        cases = [(f"{w.label}, /tmp/{w.file}: {e.label}", w, e) for w in writers(*programs) for e in ENTRIES
                 if OTHER_USERS or not e.other_user]
        return check_table(cases, lambda case: run_case(isolate, libc_fault, scratch, case))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
