#!/usr/bin/python3
"""Process tests of the quick-launch programs, their module and the window maximize example.

usage: test_quicklaunch.py --build BUILD_DIR [unittest arguments, e.g. a test class name]
"""
import argparse
import concurrent.futures
import dataclasses
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import time
import unittest
import uuid

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import test_toolkit as tk  # noqa: E402

toolkit_env = tk.toolkit_env

QUICKLAUNCH = ["sub_shutdown", "sub_init", "cleanup", "fork", "prepare", "mode_get", "shutdown", "init", "seed"]
PROGRAMS = [f"uitest_elm_quicklaunch_{name}" for name in QUICKLAUNCH]
MODULE_LINE = "module func\n"


def call_lines(name, call):
    """Line numbers (from 1) of the source's statements that call uitest::<call>(...)."""
    pattern = re.compile(rf"\buitest::{call}\(")
    return [i for i, text in enumerate(tk.source_lines(name), 1) if pattern.search(text)]


def text_at(name, call, index, text):
    """The verdict text that the program's index-th statement calling uitest::<call> prints."""
    return f"[TET_{'PASS' if call == 'report_pass' else 'FAIL'}]:: {name}[{call_lines(name, call)[index]}] : {text}"


PASSED = "Test has passed.."
FAILED = "Test has failed.."


def run_all(runs, display):
    """runs: (program, extra_env, beside); each in its own working directory on the display."""
    def one(row):
        name, extra, beside = row
        return toolkit_env.run_program(tk.program(name), ["all"], display, extra, timeout=60, beside=beside)

    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        return list(pool.map(one, runs))


class QuickLaunch(tk.Journal):
    def assertQuickLaunchRun(self, run, module_lines):
        """A complete one-IC run whose standard output holds the module's line module_lines times."""
        self.assertEqual(run.stdout, "700|ICCOUNT=1\n" + MODULE_LINE * module_lines, run.stderr[-2000:])
        self.assertCompleteRun(dataclasses.replace(run, stdout="700|ICCOUNT=1\n"), 1, [1])
        self.assertNotIn("module func", run.journal_text)

    def assertSingleWriter(self, run):
        """No journal line written twice, and every information line from one process."""
        raws = [line.raw for line in run.journal]
        self.assertEqual(len(raws), len(set(raws)), run.journal_text)
        self.assertEqual(len({line.fields[2] for line in run.journal if line.code == 520}), 1, run.journal_text)


class QuickLaunchPrograms(QuickLaunch):
    """Each program in the environment with "./module.so" in its working directory."""

    def test_programs_match_the_reference_table(self):
        reference = toolkit_env.load_reference()
        with toolkit_env.XSession() as session:
            runs = run_all([(name, None, True) for name in PROGRAMS], session.display)
        for name, run in zip(PROGRAMS, runs):
            with self.subTest(program=name):
                # Only the prepared launch runs the module's elm_main; the unprepared one falls
                # back to executing the file, which is no program.
                self.assertQuickLaunchRun(run, 1 if name.endswith("_cleanup") else 0)
                self.assertNoCritical(run)
                [v] = toolkit_env.tp_verdicts(run.journal)
                [expected] = reference[name]
                self.assertEqual((v.ic, v.tp, v.testnum), (1, 1, 1))
                self.assertIn(v.verdict, expected.verdicts, v.messages)
                self.assertEqual(v.messages, [text_at(name, "report_pass", 0, PASSED)])

    def test_without_the_module(self):
        # (program, verdict, reporting call, index, text)
        rows = [
            ("uitest_elm_quicklaunch_prepare", "FAIL", "report_fail", 0, FAILED),
            ("uitest_elm_quicklaunch_cleanup", "FAIL", "report_fail_with", 1, "Unable to prepare quick launch.."),
            # Nothing prepared: the toolkit forks and reports the start whatever the child finds.
            ("uitest_elm_quicklaunch_fork", "PASS", "report_pass", 0, PASSED),
        ]
        with toolkit_env.XSession() as session:
            runs = run_all([(row[0], None, False) for row in rows], session.display)
        for (name, verdict, call, index, text), run in zip(rows, runs):
            with self.subTest(program=name):
                self.assertQuickLaunchRun(run, 0)
                [v] = toolkit_env.tp_verdicts(run.journal)
                self.assertEqual(v.verdict, verdict)
                self.assertEqual(v.messages, [text_at(name, call, index, text)])
                self.assertSingleWriter(run)


# (program, UITEST_FAULT, verdict, messages as (call, index, text), faults that must not act)
# Entries of UITEST_FAULT that must not act prove a call was not made.
STARTUP = "quicklaunch_startup"
FAULTS = [
    ("sub_shutdown", "elm_quicklaunch_sub_shutdown:fail", "FAIL", [("report_fail", 0, FAILED)], []),
    ("sub_shutdown", "elm_quicklaunch_sub_init:fail", "FAIL",
     [("report_fail_with", 0, "elm_quicklaunch_sub_init() has failed..")], []),
    ("sub_init", "elm_quicklaunch_sub_init:fail", "FAIL", [("report_fail", 0, FAILED)], []),
    ("sub_init", "elm_quicklaunch_sub_shutdown:fail", "FAIL",
     [("report_fail_with", 0, "elm_quicklaunch_sub_shutdown() has failed..")], []),
    # The startup's initialisation fails: its text, a silent FAIL, no quick-launch shutdown.
    ("sub_init", "elm_quicklaunch_init:fail,elm_quicklaunch_shutdown:fail", "FAIL", [],
     ["elm_quicklaunch_shutdown:fail"]),
    ("sub_shutdown", "elm_quicklaunch_init:fail,elm_quicklaunch_shutdown:fail", "FAIL", [],
     ["elm_quicklaunch_shutdown:fail"]),
    ("cleanup", "elm_quicklaunch_prepare:fail,elm_quicklaunch_fork:fail,elm_quicklaunch_cleanup:abort", "FAIL",
     [("report_fail_with", 1, "Unable to prepare quick launch..")],
     ["elm_quicklaunch_fork:fail", "elm_quicklaunch_cleanup:abort"]),
    ("cleanup", "elm_quicklaunch_fork:fail,elm_quicklaunch_cleanup:abort", "FAIL",
     [("report_fail_with", 2, "Unable to fork quick launch..")], ["elm_quicklaunch_cleanup:abort"]),
    ("cleanup", "elm_quicklaunch_cleanup:abort", "UNRESOLVED", [(None, 0, "unexpected signal 6 (SIGABRT) received")],
     []),
    ("fork", "elm_quicklaunch_fork:fail", "FAIL", [("report_fail", 1, FAILED)], []),
    ("prepare", "elm_quicklaunch_prepare:fail", "FAIL", [("report_fail", 0, FAILED)], []),
    ("mode_get", "elm_quicklaunch_mode_set:skip", "FAIL", [("report_fail", 0, FAILED)], []),
    ("mode_get", "elm_quicklaunch_mode_get:fail", "FAIL", [("report_fail", 0, FAILED)], []),
    ("mode_get", "elm_quicklaunch_mode_get:true", "FAIL", [("report_fail", 1, FAILED)], []),
    ("shutdown", "elm_quicklaunch_shutdown:fail", "FAIL", [("report_fail", 0, FAILED)], []),
    ("init", "elm_quicklaunch_init:fail,elm_quicklaunch_shutdown:fail", "FAIL", [("report_fail", 0, FAILED)],
     ["elm_quicklaunch_shutdown:fail"]),
    # On its passing path the init test shuts quick launch down and ignores the result.
    ("init", "elm_quicklaunch_shutdown:fail", "PASS", [("report_pass", 0, PASSED)], []),
    ("seed", "elm_quicklaunch_seed:abort", "UNRESOLVED", [(None, 0, "unexpected signal 6 (SIGABRT) received")], []),
]


class QuickLaunchFaults(QuickLaunch):
    """Every test purpose turns to FAIL or UNRESOLVED when the call it checks is broken."""

    def test_broken_calls(self):
        with tempfile.TemporaryDirectory() as tmp:
            logs = [pathlib.Path(tmp) / f"faults{i}" for i in range(len(FAULTS))]
            rows = [(f"uitest_elm_quicklaunch_{row[0]}",
                     dict(toolkit_env.fault_env(tk.BUILD, row[1]), UITEST_FAULT_LOG=str(log)), True)
                    for row, log in zip(FAULTS, logs)]
            with toolkit_env.XSession() as session:
                runs = run_all(rows, session.display)
            acted = [log.read_text().split() if log.exists() else [] for log in logs]
        for (short, fault, verdict, messages, idle), run, done in zip(FAULTS, runs, acted):
            name = f"uitest_elm_quicklaunch_{short}"
            with self.subTest(program=name, fault=fault):
                self.assertEqual(run.returncode, 0, run.stderr[-2000:])
                for entry in fault.split(","):
                    self.assertEqual(entry in done, entry not in idle, (entry, done))
                [v] = toolkit_env.tp_verdicts(run.journal)
                self.assertEqual(v.verdict, verdict, v.messages)
                want = [text if call is None else text_at(name, call, index, text) for call, index, text in messages]
                self.assertEqual(v.messages, want)
                if "elm_quicklaunch_init:fail" in fault and short.startswith("sub_"):
                    # The startup printed its text at its own line; the cleanup still ends normally.
                    startup = [line.text for line in run.journal if line.code == 520][1]
                    self.assertEqual(startup, text_at(name, STARTUP, 0, "Quick launch init has failed.."))
                    self.assertEqual(run.journal[-1].text, tk.CLEANUP_BANNER)


def live_processes(token, exes):
    """Processes that carry the token in their environment, are not zombies and run one of exes
    (by file name)."""
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if f"VEYRA_RUN_TOKEN={token}".encode() not in (entry / "environ").read_bytes().split(b"\0"):
                continue
            state = (entry / "stat").read_text().rsplit(")", 1)[1].split()[0]
            exe = os.path.basename(os.readlink(entry / "exe")).replace(" (deleted)", "")
        except OSError:
            continue
        if state not in ("Z", "X") and exe in exes:
            found.append((int(entry.name), exe))
    return found


class QuickLaunchFork(QuickLaunch):
    """The started process never outlives its test purpose, and never writes to the journal."""

    def test_started_processes_end_with_the_test_purpose(self):
        # (program, UITEST_FAULT or None, module beside, module lines, least and most seconds)
        rows = [
            ("uitest_elm_quicklaunch_cleanup", None, True, 1, 0, 30),
            ("uitest_elm_quicklaunch_fork", None, True, 0, 0, 30),
            ("uitest_elm_quicklaunch_fork", None, False, 0, 0, 30),
            # A child that takes a second before it runs the module is waited for ...
            ("uitest_elm_quicklaunch_cleanup", "elm_quicklaunch_fork:linger-child", True, 1, 1, 30),
            # ... and one that never gets there is ended after the bounded wait.
            ("uitest_elm_quicklaunch_cleanup", "elm_quicklaunch_fork:hang-child", True, 0, 5, 30),
        ]
        tokens = [uuid.uuid4().hex for _ in rows]
        with toolkit_env.XSession() as session:
            runs = run_all([(name, dict(toolkit_env.fault_env(tk.BUILD, fault) if fault else {},
                                        VEYRA_RUN_TOKEN=token), beside)
                            for (name, fault, beside, *_), token in zip(rows, tokens)], session.display)
        for (name, fault, beside, lines, least, most), run, token in zip(rows, runs, tokens):
            with self.subTest(program=name, fault=fault, module=beside):
                self.assertEqual(live_processes(token, {name, "module.so"}), [])
                self.assertQuickLaunchRun(run, lines)
                self.assertSingleWriter(run)
                [v] = toolkit_env.tp_verdicts(run.journal)
                self.assertEqual(v.verdict, "PASS", v.messages)
                self.assertGreaterEqual(run.seconds, least)
                self.assertLess(run.seconds, most)


EXAMPLE = "window-maximize-example"
TITLE = "Elm_Win Example"

# Shared objects beside the programs: file, (ELF class, machine) where the build fixes them, the
# functions they export.
SHARED_OBJECTS = [
    ("module.so", None, {"elm_main"}),
    (EXAMPLE, None, {"elm_main", "main"}),
    (f"{EXAMPLE}-i386", ("ELF32", "Intel 80386"), {"elm_main", "main"}),
]


def readelf(path, *options):
    return subprocess.run(["readelf", "-W", *options, str(path)], capture_output=True, text=True, check=True).stdout


def needed(path):
    return [line.split("[", 1)[1].rstrip("]") for line in readelf(path, "-d").splitlines() if "(NEEDED)" in line]


def exported(path):
    """Functions the object defines in its dynamic symbol table."""
    rows = (line.split() for line in readelf(path, "--dyn-syms").splitlines())
    return {f[7] for f in rows if len(f) >= 8 and f[3] == "FUNC" and f[4] == "GLOBAL" and f[6] != "UND"}


def elf_header(path):
    fields = dict(line.strip().split(":", 1) for line in readelf(path, "-h").splitlines() if ":" in line)
    return fields["Class"].strip(), fields["Machine"].strip()


class MaximizeExample(unittest.TestCase):
    """The shared objects' shape, and the example's window in the environment."""

    def test_shared_objects_need_only_libc(self):
        for name, header, symbols in SHARED_OBJECTS:
            path = tk.BUILD / "toolkit-tests" / name
            with self.subTest(path=name):
                if header:
                    self.assertEqual(elf_header(path), header)
                self.assertEqual(needed(path), ["libc.so.6"])
                self.assertEqual(exported(path), symbols)

    def run_example(self, during, timeout):
        host = tk.BUILD / "tests" / "toolkit" / "toolkit_example_host"
        with toolkit_env.XSession() as session:
            return toolkit_env.run_program(host, [str(tk.BUILD / "toolkit-tests" / EXAMPLE)], session.display,
                                           timeout=timeout, during=during)

    def test_window_is_maximised_and_closing_it_ends_the_run(self):
        seen = {}

        def look_and_close(proc, env):
            def xprop(*args):
                return subprocess.run(["xprop", *args], env=env, capture_output=True, text=True, timeout=10).stdout

            deadline = time.monotonic() + 20
            while time.monotonic() < deadline and proc.poll() is None:
                windows = subprocess.run(["wmctrl", "-l"], env=env, capture_output=True, text=True, timeout=10).stdout
                ids = [line.split()[0] for line in windows.splitlines() if line.endswith(TITLE)]
                if ids:
                    state = xprop("-id", ids[0], "_NET_WM_STATE")
                    if "_NET_WM_STATE_MAXIMIZED_VERT" in state and "_NET_WM_STATE_MAXIMIZED_HORZ" in state:
                        seen["state"] = state
                        seen["map"] = subprocess.run(["xwininfo", "-id", ids[0]], env=env, capture_output=True,
                                                     text=True, timeout=10).stdout
                        break
                time.sleep(0.05)
            subprocess.run(["wmctrl", "-c", TITLE], env=env, timeout=10)
            seen["closed"] = time.monotonic()

        run = self.run_example(look_and_close, timeout=30)
        self.assertIn("state", seen, run.stderr[-2000:])
        self.assertIn("Map State: IsViewable", seen["map"])
        self.assertFalse(run.timed_out, "the example went on after its window was closed")
        self.assertEqual(run.returncode, 0, run.stderr[-2000:])
        # The maximised state read after showing, before the request: one line before the loop.
        self.assertEqual(run.stdout, "0\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, type=pathlib.Path)
    args, rest = parser.parse_known_args()
    tk.BUILD = args.build.resolve()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
