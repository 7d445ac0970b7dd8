#!/usr/bin/python3
"""Process-level tests of the native launcher core, run against the fixture module of one variant.

usage: launcher_test.py ISOLATE FIXTURE_PROGRAM VARIANT
Every case runs in its own private /tmp (tools/isolate), prepared with a stale verdict file and a
previous test log unless the case says otherwise.
"""
import pathlib
import struct
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "tests" / "support"))
from isolated_run import DIRECTORY, ABSENT, FAILED_START, b64, check_table, compare, encoded, not_written, record, run_isolated, skip_without_private_tmp

SENTENCE = FAILED_START
FAILED_TRAILING = SENTENCE + b"\\n"           # the two characters backslash and n, no newline
FAILED_LEADING = b"\\n" + SENTENCE + b"\n"
assert len(FAILED_TRAILING) == 64 and len(FAILED_LEADING) == 65

# variant: (verdict file, phase lines, failed-start report)
VARIANTS = {
    "integration": ("tcresult", "when_present", "append"),
    "widget-viewer": ("tcresult", "always", "append"),
    "unit": ("utcresult", "always", "stdout"),
    "storage": ("tcresult", "none", "append_leading"),
}

# fixture row: (body result, has startup, has cleanup)
ROWS = {
    "fixture_pass": (0, True, True),
    "fixture_fail": (1, True, True),
    "fixture_minus": (-1, False, True),
    "fixture_seven": (7, True, False),
    "fixture_bare": (0, False, False),
}

STALE_VERDICT = b"stale"
PREVIOUS_LOG = b"previous log"
MARKER = "__VEYRA_BUNDLE__"


class Variant:
    def __init__(self, name):
        self.verdict, self.phases, self.failed_start = VARIANTS[name]

    def stale(self):
        return {self.verdict: STALE_VERDICT, "tclog": PREVIOUS_LOG}

    def phase_lines(self, row, shown):
        _, startup, cleanup = ROWS[row]
        if self.phases == "none":
            return ABSENT
        always = self.phases == "always"
        lines = []
        if startup or always:
            lines.append(f"4|NativeVRK|{shown} : Start up\n")
        lines.append(f"4|NativeVRK|{shown} : Body\n")
        if cleanup or always:
            lines.append(f"4|NativeVRK|{shown} : Clean up\n")
        return "".join(lines).encode()

    def ran(self, row, shown=None, verdict=True):
        """The row ran under the name `shown` (default: the row's own name)."""
        result, startup, cleanup = ROWS[row]
        calls = ([f"startup {row}\n"] if startup else []) + [f"body {row}\n"] + \
                ([f"cleanup {row}\n"] if cleanup else [])
        files = {"dlog": self.phase_lines(row, row if shown is None else shown),
                 "fixture.calls": "".join(calls).encode(), "tclog": PREVIOUS_LOG}
        if verdict:
            files[self.verdict] = str(result).encode()
        return {"status": 0, "stdout": b"", "stderr": b"", "files": files}

    def nothing_ran(self, diagnostic):
        return {"status": 0, "stdout": b"", "stderr": "one line" if diagnostic else b"",
                "files": {self.verdict: STALE_VERDICT, "tclog": PREVIOUS_LOG,
                          "dlog": ABSENT, "fixture.calls": ABSENT}}

    def failed(self, status, log_before=PREVIOUS_LOG, log_opens=True):
        """ui_app_main failed with a code that should exit as `status`."""
        files = {self.verdict: STALE_VERDICT, "dlog": ABSENT, "fixture.calls": ABSENT}
        stdout = b""
        if self.failed_start == "stdout":
            stdout = FAILED_TRAILING
            files["tclog"] = log_before
        elif not log_opens:
            status = 1
            files["tclog"] = DIRECTORY
        else:
            text = FAILED_TRAILING if self.failed_start == "append" else FAILED_LEADING
            files["tclog"] = (log_before or b"") + text
        stderr = b"" if log_opens or self.failed_start == "stdout" else not_written("tclog")
        return {"status": status, "stdout": stdout, "stderr": stderr, "files": files}


def bundle_arg(value, key="any key"):
    return encoded((key, value))


def cases(v):
    """(label, arguments, /tmp files, stand-in settings, expected)."""
    stale = v.stale()
    none = {}
    t = []
    # Names as argument 1.
    for row in ROWS:
        t.append((f"full name {row}", [row], stale, none, v.ran(row)))
    fresh = v.ran("fixture_pass")
    fresh["files"]["tclog"] = ABSENT
    t.append(("full name into an empty /tmp", ["fixture_pass"], {}, none, fresh))
    t.append(("shortened name runs the first row it begins", ["fixture_"], stale, none,
              v.ran("fixture_pass", "fixture_")))
    t.append(("shortened name fixture_s", ["fixture_s"], stale, none, v.ran("fixture_seven", "fixture_s")))
    t.append(("empty name runs row 0", [""], stale, none, v.ran("fixture_pass", "")))
    t.append(("name longer than every row", ["fixture_pass_"], stale, none, v.nothing_ran(False)))
    t.append(("unknown name", ["fixture_x"], stale, none, v.nothing_ran(False)))
    t.append(("verdict file cannot be opened: one line names it", ["fixture_fail"], {v.verdict: DIRECTORY},
              none, {**v.ran("fixture_fail", verdict=False), "stderr": not_written(v.verdict),
               "files": {**v.ran("fixture_fail", verdict=False)["files"], v.verdict: DIRECTORY,
                         "tclog": ABSENT}}))

    # The encoded bundle argument 3 takes precedence over argument 1.
    t.append(("bundle value wins over argument 1", ["fixture_pass", MARKER, bundle_arg("fixture_fail")],
              stale, none, v.ran("fixture_fail")))
    t.append(("bundle with five arguments", ["fixture_x", "y", bundle_arg("fixture_seven"), "z"],
              stale, none, v.ran("fixture_seven")))
    t.append(("bundle: only the first record counts, whatever its key",
              ["x", MARKER, encoded(("smacktestkey", "fixture_minus"), ("other", "fixture_pass"))],
              stale, none, v.ran("fixture_minus")))
    t.append(("bundle: shortened value", ["x", MARKER, bundle_arg("fixture_s")], stale, none,
              v.ran("fixture_seven", "fixture_s")))
    t.append(("bundle: empty value runs row 0", ["x", MARKER, bundle_arg("")], stale, none,
              v.ran("fixture_pass", "")))
    t.append(("bundle: value ends at its first NUL",
              ["x", MARKER, b64(struct.pack("=III", 0, 0, 1) + b"k" + struct.pack("=I", 99) + b"fixture_bare\0junk")],
              stale, none, v.ran("fixture_bare")))
    t.append(("bundle: unknown value", ["fixture_pass", MARKER, bundle_arg("nothing")], stale, none,
              v.nothing_ran(False)))

    # Missing and malformed input: nothing runs, one diagnostic line.
    t.append(("argument count 1", [], stale, none, v.nothing_ran(True)))
    t.append(("argument count 3: no argument 3", ["fixture_pass", MARKER], stale, none, v.nothing_ran(True)))
    whole = record("k", "fixture_pass")
    malformed = {
        "empty text": "",
        "text that decodes to nothing": "!!!!",
        "shorter than the fixed words": b64(whole[:11]),
        "no room for the value size": b64(struct.pack("=III", 0, 0, 2) + b"k\0"),
        "key size past the end": b64(struct.pack("=III", 0, 0, 200) + b"k\0" + struct.pack("=I", 13)),
        "key size near 2**32": b64(struct.pack("=III", 0, 0, 0xFFFFFFF8) + b"k\0" + struct.pack("=I", 13)),
        "value without its NUL": b64(whole[:-1]),
        "value size word only": b64(struct.pack("=III", 0, 0, 2) + b"k\0" + struct.pack("=I", 13)),
    }
    for label, text in malformed.items():
        t.append((f"malformed bundle: {label}", ["fixture_pass", MARKER, text], stale, none,
                  v.nothing_ran(True)))

    # A failed start: the variant's report; the exit status is never 0.
    force = lambda code: {"VEYRA_STANDIN": f"force.ui_app_main={code}"}
    t.append(("failed start -22", ["fixture_pass"], stale, force(-22), v.failed(234)))
    t.append(("failed start 7", ["fixture_pass"], stale, force(7), v.failed(7)))
    t.append(("failed start 256 (low 8 bits 0)", ["fixture_pass"], stale, force(256), v.failed(1)))
    t.append(("failed start 0xFDB80000 (low 8 bits 0)", ["fixture_pass"], stale, force("0xFDB80000"),
              v.failed(1)))
    t.append(("failed start: the report alone in a new log", ["fixture_pass"], {v.verdict: STALE_VERDICT},
              force(-22), v.failed(234, log_before=ABSENT if v.failed_start == "stdout" else b"")))
    t.append(("failed start: /tmp/tclog cannot be opened", ["fixture_pass"],
              {v.verdict: STALE_VERDICT, "tclog": DIRECTORY}, force(-22),
              v.failed(234, log_before=DIRECTORY, log_opens=False)))
    return t


def main():
    skip_without_private_tmp(sys.argv[1])
    isolate, program, variant_name = sys.argv[1:4]
    v = Variant(variant_name)

    def run_one(case):
        _, args, tmp_files, env, expected = case
        return compare(run_isolated(isolate, program, args, tmp_files, env), expected)

    return check_table(cases(v), run_one)


if __name__ == "__main__":
    sys.exit(main())
