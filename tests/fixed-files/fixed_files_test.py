#!/usr/bin/python3
"""The fixed files /tmp/tcresult, /tmp/utcresult and /tmp/tclog under hostile entries, for every
kind of writer: the launcher's verdict and failed-start report, the held and the per-message test
log, and probe-test-app's own verdict.

usage: fixed_files_test.py ISOLATE FIXTURE_INTEGRATION FIXTURE_UNIT STORAGE_MODULE SENSOR_MODULE PROBE_TEST_APP

Each case plants one entry at one path in a private /tmp (tools/isolate) and runs one writer under
a time limit, so a writer that blocks on a FIFO fails the case. A writer opens the path without
blocking and without following a link and writes only to a regular file; otherwise it skips the
write with one line on standard error naming the path, and the entry stays as it was. In a full
/tmp what is lost is reported in the same way. The per-message log first removes a stale log (a
file, a link, a FIFO or an empty directory) and then writes a fresh one.
"""
import dataclasses
import os
import pathlib
import shutil
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
from isolated_run import DIRECTORY, FAILED_START, FIFO, FILL_TMP, Link, check_table, not_written, run_isolated, skip_without_private_tmp  # noqa: E402

TIME_LIMIT = 10  # seconds; a writer that blocks is stopped with status 124
STALE = b"stale"
VICTIM = b"victim"

# Plants the case's entry at $1 (a link points to $2), then runs the writer, without the
# capabilities that override file permissions when $3 is set (as root, or as the root of the
# user namespace that tools/isolate makes for a user who is not root). With $5 set the writer
# runs with standard error closed, and what it sent into the FIFO that the plant holds at
# descriptor 3 is kept in /tmp/from-fifo.
WRAPPER = r'''path=$1 victim=$2 unprivileged=$3 plant=$4 closed=$5; shift 5
eval "$plant" || exit 125
if [ -n "$unprivileged" ]; then set -- setpriv --bounding-set=-all --inh-caps=-all -- "$@"; fi
[ -n "$closed" ] || exec "$@"
"$@" 2>&-; status=$?
{ dd iflag=nonblock status=none <&3 >/tmp/from-fifo; } 2>/dev/null
exit $status'''


@dataclasses.dataclass
class Entry:
    """A hostile entry at the path: how it is planted, what must be left there when the write is
    skipped, whether a stale-log removal takes it away, whether the writer runs without the
    capabilities that override file permissions, whether it makes every file in /tmp unwritable
    (`full`: the files open, but what is written is lost), other /tmp files it must leave as they
    were, and whether the writer's stderr is closed."""
    label: str
    plant: str
    left: object
    removable: bool
    unprivileged: bool = False
    whole_tmp: bool = False
    full: bool = False
    kept: dict = dataclasses.field(default_factory=dict)
    closed_stderr: bool = False


ENTRIES = [
    Entry("stale regular file (control)", 'printf stale > "$path"', None, True),
    Entry("FIFO", 'mkfifo -m 0666 "$path"', FIFO, True),
    # The writer itself holds the FIFO open for reading (fd 3), so opening it for writing succeeds.
    Entry("FIFO with a reader", 'mkfifo -m 0666 "$path" && exec 3<>"$path"', FIFO, True),
    Entry("symbolic link", 'ln -s "$victim" "$path"', "link", True),
    Entry("directory", 'mkdir "$path" && printf x > "$path/kept"', DIRECTORY, False),
    Entry("empty directory", 'mkdir "$path"', DIRECTORY, True),
    Entry("read-only file", 'printf stale > "$path" && chmod 0444 "$path"', STALE, True, unprivileged=True),
    # Root may write a file whatever its mode: the writer, run as root, writes it.
    Entry("read-only file, writer run as root", 'printf stale > "$path" && chmod 0444 "$path"', None, True),
    Entry("read-only /tmp", 'printf stale > "$path" && mount -n --options-source disable -o remount,ro /tmp', STALE,
          False, whole_tmp=True),
    # Another name of the file: writing the path would write the file there.
    Entry("hard link", 'printf stale > /tmp/other-name && ln /tmp/other-name "$path"', STALE, True,
          kept={"other-name": STALE}),
    # The path's own open would take descriptor 2 and receive the line that refuses it.
    Entry("FIFO with a reader, standard error closed", 'mkfifo -m 0666 "$path" && exec 3<>"$path"', FIFO, True,
          closed_stderr=True),
    Entry("full /tmp", FILL_TMP, b"", False, whole_tmp=True, full=True),
]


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


def stderr_problems(skipped, per_message, stderr):
    """[] when standard error holds one line naming each skipped file (the per-message log: one
    or more, one for each message) and nothing else."""
    counts = {name: 0 for name in skipped}
    for line in stderr.splitlines(keepends=True):
        name = next((n for n in skipped if not_written(n).fullmatch(line)), None)
        if name is None:
            return [f"stderr: unexpected line {line!r}"]
        counts[name] += 1
    if all(n == 1 or (n > 1 and name == per_message) for name, n in counts.items()):
        return []
    wanted = ", ".join(f"/tmp/{name}" for name in skipped) or "nothing"
    return [f"stderr: got {stderr!r}, want one line naming each of: {wanted}"]


def run_case(isolate, scratch, case):
    _, writer, entry = case
    victim = pathlib.Path(tempfile.mkdtemp(dir=scratch)) / "victim"
    victim.write_bytes(VICTIM)
    path = f"/tmp/{writer.file}"
    outcome = run_isolated(isolate, "/bin/sh",
                           ["-c", WRAPPER, "fixed-files", path, str(victim), "1" if entry.unprivileged else "",
                            entry.plant, "closed" if entry.closed_stderr else "", writer.program, *writer.args],
                           {}, env=writer.env, timeout=TIME_LIMIT)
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
    problems += stderr_problems(unwritable, writer.file if writer.removes_first else None, outcome.stderr)
    got = outcome.files.get(writer.file)
    if not skipped and not writer.written(got):
        problems.append(f"{path}: got {got!r}, want the writer's output")
    if skipped:
        want = Link(str(victim)) if entry.left == "link" else entry.left
        if got != want:
            problems.append(f"{path}: got {got!r}, want {want!r} left as it was")
    if victim.read_bytes() != VICTIM:
        problems.append(f"the link's target was written: {victim.read_bytes()!r}")
    for name, content in entry.kept.items():
        if outcome.files.get(name) != content:
            problems.append(f"/tmp/{name}: got {outcome.files.get(name)!r}, want {content!r} left as it was")
    if entry.whole_tmp:
        return problems
    for name, content in writer.others.items():
        if outcome.files.get(name) != content:
            problems.append(f"/tmp/{name}: got {outcome.files.get(name)!r}, want {content!r}")
    return problems


def main():
    skip_without_private_tmp(sys.argv[1])
    isolate, *programs = sys.argv[1:7]
    scratch = tempfile.mkdtemp(prefix="fixed-files-", dir=os.getcwd())  # outside the private /tmp
    try:
        cases = [(f"{w.label}, /tmp/{w.file}: {e.label}", w, e) for w in writers(*programs) for e in ENTRIES]
        return check_table(cases, lambda case: run_case(isolate, scratch, case))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
