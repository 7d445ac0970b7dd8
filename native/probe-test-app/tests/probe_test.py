#!/usr/bin/python3
"""Process-level tests of probe-test-app: every case in its own private /tmp (tools/isolate),
prepared with a stale verdict file and a previous test log unless the case says otherwise.

usage: probe_test.py ISOLATE PROGRAM
"""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "tests" / "support"))
from isolated_run import ABSENT, DIRECTORY, check_table, compare, encoded, not_written, record, b64, run_isolated, skip_without_private_tmp  # noqa: E402

MARKER = "__VEYRA_BUNDLE__"
STALE = {"tcresult": b"stale", "tclog": b"previous log"}
UNTOUCHED = {"tcresult": b"stale", "tclog": b"previous log"}
TRACE = "trace"


def ran(result=0, freed=False):
    files = {"tcresult": str(result).encode(), "tclog": b""}
    return {"status": result, "stdout": b"", "files": files, "freed": freed}


def refused(stdout, freed=False):
    return {"status": 2, "stdout": stdout, "files": UNTOUCHED, "freed": freed}


def unknown(name, freed=False):
    return refused(f'Unknown testcase name: "{name}"\n'.encode(), freed)


def cases(program):
    usage = f"Usage: {program} <testcase name>\n".encode()
    bundle = lambda value: [MARKER, encoded(("smacktestkey", value))]
    return [
        ("ITc_First_p alone: empty log, verdict 0", ["ITc_First_p"], STALE, ran()),
        ("ITc_First_n alone", ["ITc_First_n"], STALE, ran()),
        ("ITc_First_p into an empty /tmp", ["ITc_First_p"], {}, ran()),
        ("no name: usage line", [], STALE, refused(usage)),
        ("a prefix does not match", ["ITc_First"], STALE, unknown("ITc_First")),
        ("a longer name does not match", ["ITc_First_px"], STALE, unknown("ITc_First_px")),
        ("empty name matches nothing", [""], STALE, unknown("")),
        ("bundle value wins over argument 1", ["nothing", *bundle("ITc_First_n")], STALE, ran(freed=True)),
        ("bundle key found among other records",
         ["nothing", MARKER, encoded(("other", "ITc_First_x"), ("smacktestkey", "ITc_First_p"))], STALE,
         ran(freed=True)),
        ("bundle value names no row", ["ITc_First_p", *bundle("ITc_Second")], STALE,
         unknown("ITc_Second", freed=True)),
        ("bundle without the key", ["ITc_First_p", MARKER, encoded(("other", "ITc_First_p"))], STALE,
         refused(usage, freed=True)),
        ("no bundle in three arguments", ["ITc_First_p", "ITc_First_n"], STALE, refused(usage)),
        ("marker without the bundle", ["ITc_First_p", MARKER], STALE, refused(usage)),
        ("bundle that decodes to nothing", ["ITc_First_p", MARKER, "!!!!"], STALE, refused(usage)),
        ("truncated bundle", ["ITc_First_p", MARKER, b64(record("smacktestkey", "ITc_First_p")[:-3])],
         STALE, refused(usage)),
        ("verdict file cannot be created: one line names it", ["ITc_First_p"], {"tcresult": DIRECTORY},
         {"status": 0, "stdout": b"", "stderr": not_written("tcresult"),
          "files": {"tcresult": DIRECTORY, "tclog": b""}}),
        ("test log cannot be opened: one line names it", ["ITc_First_n"], {"tclog": DIRECTORY},
         {"status": 0, "stdout": b"", "stderr": not_written("tclog"),
          "files": {"tcresult": b"0", "tclog": DIRECTORY}}),
    ]


def main():
    skip_without_private_tmp(sys.argv[1])
    isolate, program = sys.argv[1:3]

    def run_one(case):
        _, args, tmp_files, expected = case
        outcome = run_isolated(isolate, program, args, tmp_files,
                               env={"VEYRA_STANDIN_TRACE": f"/tmp/{TRACE}"})
        problems = compare(outcome, expected)
        trace = outcome.files.get(TRACE, b"") or b""
        imported = b"bundle_import_from_argv(" in trace and b"-> null" not in trace
        if expected.get("freed") and b"bundle_free(bundle) -> 0" not in trace:
            problems.append(f"the imported bundle was not freed: trace {trace!r}")
        if not expected.get("freed") and imported:
            problems.append(f"unexpected bundle import: trace {trace!r}")
        return problems

    return check_table(cases(program), run_one)


if __name__ == "__main__":
    sys.exit(main())
