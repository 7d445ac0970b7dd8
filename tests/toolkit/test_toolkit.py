#!/usr/bin/python3
"""Process tests of the toolkit programs in the toolkit test environment.

usage: test_toolkit.py --build BUILD_DIR [unittest arguments, e.g. a test class name]
"""
import argparse
import concurrent.futures
import os
import pathlib
import random
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest

SOURCE = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE / "tools"))
import toolkit_env  # noqa: E402

BUILD = None  # set by main()

STARTUP_BANNER = "[[ TET_MSG ]]:: ============ Startup ============ "
CLEANUP_BANNER = "[[ TET_MSG ]]:: ============ Cleanup ============ "
VERDICT_TEXT = re.compile(r"^\[TET_(PASS|FAIL)\]:: (\w+)\[(\d+)\] : (Test has passed\.\.|Test has failed\.\."
                          r"|Unable to create a main window\.\.)(.*)$")

# A critical line of the toolkit's log on stderr: "CRI<pid>:<domain> <file>:<line> <function>() <text>".
# No program prints one in a healthy run in this environment, with or without a display (only the
# three edje_extern_object programs do without one, whose canvas then falls back to the
# framebuffer engine: "open /dev/fb0: No such file or directory"; no test runs them so). So every
# healthy run is checked for none: an Eina program without its eina_init, say, passes its test
# purposes but prints one.
CRITICAL = re.compile(r"CRI<\d+>:")

# program, IC count line, defined ICs, source
PROGRAMS = [
    ("uitest_elm_win_center", 3, [2, 3]),
    ("uitest_elm_win_profiles_set", 2, [1, 2]),
]


def program(name):
    return BUILD / "toolkit-tests" / name


def source_lines(name):
    path = SOURCE / "toolkit-tests" / f"{name}.cpp"
    if not path.exists():
        path = SOURCE / "tests" / "toolkit" / "fixtures" / f"{name}.cpp"
    return path.read_text().splitlines()


def reporting_lines(name, call):
    """Line numbers (from 1) of the source's statements that call uitest::<call>."""
    return [i for i, text in enumerate(source_lines(name), 1) if f"uitest::{call}" in text]


# The most a program's run may take before it is stopped.
RUN_SECONDS = 60


def run_in_session(name, ics=("all",), extra_env=None, during=None):
    with toolkit_env.XSession() as session:
        return toolkit_env.run_program(program(name), ics, session.display, extra_env, timeout=RUN_SECONDS,
                                       during=during)


def fault_run(name, ics, fault, during=None):
    """Runs the program in a session with the fault library; returns the run and the faults that
    acted."""
    with tempfile.TemporaryDirectory() as tmp:
        log = pathlib.Path(tmp) / "faults"
        run = run_in_session(name, ics, dict(toolkit_env.fault_env(BUILD, fault), UITEST_FAULT_LOG=str(log)), during)
        return run, log.read_text().split() if log.exists() else []


def parallel(function, items):
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        return list(pool.map(function, items))


class Journal(unittest.TestCase):
    """Helpers to check journal shapes."""

    def assertVerdictText(self, name, message, verdict, call):
        """message is a verdict text of the program's source at a line that calls uitest::<call>."""
        m = VERDICT_TEXT.match(message)
        self.assertIsNotNone(m, message)
        self.assertEqual(m.group(1), verdict, message)
        self.assertEqual(m.group(2), name, message)
        self.assertIn(int(m.group(3)), reporting_lines(name, call), message)
        return m

    def assertNoCritical(self, run):
        """A healthy run: no critical line of the toolkit on stderr."""
        self.assertEqual([line for line in run.stderr.splitlines() if CRITICAL.search(line)], [],
                         f"{run.program} printed critical toolkit lines")

    def assertCompleteRun(self, run, iccount, ics):
        self.assertFalse(run.timed_out)
        self.assertEqual(run.returncode, 0, run.stderr[-2000:])
        self.assertEqual(run.stdout, f"700|ICCOUNT={iccount}\n")
        lines = run.journal
        self.assertEqual(lines[0].raw, f"15|0 3.7-lite {len(ics)}|TCM Start")
        self.assertEqual((lines[1].code, lines[1].text), (520, STARTUP_BANNER))
        self.assertEqual((lines[-1].code, lines[-1].text), (520, CLEANUP_BANNER))
        # Between the banners: one IC Start ... IC End block per requested IC, one TP each.
        body = [line for line in lines[2:-1]]
        starts = [int(line.fields[1]) for line in body if line.code == 400]
        ends = [int(line.fields[1]) for line in body if line.code == 410]
        self.assertEqual(starts, ics)
        self.assertEqual(ends, ics)
        codes = [line.code for line in body if line.code != 520]
        self.assertEqual(codes, [400, 200, 220, 410] * len(ics))


# Details after the verdict texts' two dots; none where not listed. The centring texts print
# h, x, y, sh when passing and h, y, x, sh when failing.
DETAILS = {
    ("uitest_elm_win_center_p_2", "PASS"): r"^h=200,x=10,y=412,sh=1024$",
    ("uitest_elm_win_center_p_2", "FAIL"): r"^h=200,y=\d+,x=\d+, sh=1024$",
}


class Programs(Journal):
    """Each program in the environment: announcement, banners, IC numbering, verdict texts, and
    every test purpose's verdict as the reference table gives it."""

    def test_programs_match_the_reference_table(self):
        reference = toolkit_env.load_reference()
        runs = parallel(lambda p: run_in_session(p[0]), PROGRAMS)
        for (name, iccount, ics), run in zip(PROGRAMS, runs):
            with self.subTest(program=name):
                self.assertCompleteRun(run, iccount, ics)
                self.assertNoCritical(run)
                verdicts = toolkit_env.tp_verdicts(run.journal)
                expected = reference[name]
                self.assertEqual([(v.ic, v.tp) for v in verdicts], [(e.ic, e.tp) for e in expected])
                self.assertEqual([v.testnum for v in verdicts], list(range(1, len(expected) + 1)))
                for v, e in zip(verdicts, expected):
                    self.assertIn(v.verdict, e.verdicts, f"{e.name}: {v.messages}")
                    if v.verdict != e.verdicts[0]:
                        print(f"note: {e.name} gave {v.verdict} this time ({e.why})", file=sys.stderr)
                    self.assertEqual(len(v.messages), 1, v.messages)
                    m = self.assertVerdictText(name, v.messages[0], v.verdict,
                                               "report_pass" if v.verdict == "PASS" else "report_fail")
                    self.assertRegex(m.group(5), DETAILS.get((e.name, v.verdict), "^$"))

    def test_only_requested_ic_runs_between_startup_and_cleanup(self):
        with toolkit_env.XSession() as session:
            run = toolkit_env.run_program(program("uitest_elm_win_center"), ["3"], session.display)
            undefined = toolkit_env.run_program(program("uitest_elm_win_center"), ["1"], session.display)
        self.assertCompleteRun(run, 3, [3])
        [v] = toolkit_env.tp_verdicts(run.journal)
        self.assertEqual((v.ic, v.testnum, v.verdict), (3, 2, "PASS"))
        # IC 1 is not defined: nothing runs, the banners still come.
        self.assertEqual(undefined.returncode, 0)
        self.assertNotIn(400, [line.code for line in undefined.journal])
        self.assertIn("IC 1 is not defined for this test case", [line.text for line in undefined.journal])
        self.assertEqual([line.text for line in undefined.journal if line.code == 520][-2:],
                         [STARTUP_BANNER, CLEANUP_BANNER])


# Faults through the preload library. The positive profile test passes in this environment only
# with a window manager that negotiates profiles, which the mode elm_win_profiles_set:defer stands in
# for; the rows below that break a call keep that mode, so that only the broken call differs.
DEFER = "elm_win_profiles_set:defer"
# (program, ICs, UITEST_FAULT, verdict of the run's first TP, reporting call, index among the
#  source's calls of it (None: any), details regex)
FAULTS = [
    ("uitest_elm_win_profiles_set", ["1"], DEFER, "PASS", "report_pass", 0, r"^$"),
    ("uitest_elm_win_profiles_set", ["1"], "elm_win_profiles_set:skip", "FAIL", "report_fail", 1, r"^$"),
    ("uitest_elm_win_profiles_set", ["1"], f"{DEFER},evas_object_smart_callback_add:skip", "FAIL", "report_fail", 1, r"^$"),
    ("uitest_elm_win_profiles_set", ["1"], f"{DEFER},elm_win_profile_get:null", "FAIL", "report_fail", 2, r"^$"),
    ("uitest_elm_win_profiles_set", ["1"], f"{DEFER},elm_win_profile_get:other", "FAIL", "report_fail", 4,
     r"^uitest-fault_\w+$"),
    ("uitest_elm_win_profiles_set", ["1"], "elm_win_util_standard_add:null", "FAIL", "report_fail", 0,
     r"^Win wasn't created$"),
    ("uitest_elm_win_center", ["2"], "elm_win_center:skip", "FAIL", "report_fail", 0, r"^h=200,y=\d+,x=\d+, sh=1024$"),
    ("uitest_elm_win_center", ["2"], "elm_win_screen_size_get:off-by-one", "FAIL", "report_fail", 0,
     r"^h=200,y=\d+,x=\d+, sh=1025$"),
    ("uitest_elm_win_center", ["2"], "elm_win_screen_position_get:off-by-one", "FAIL", "report_fail", 0,
     r"^h=200,y=\d+,x=1[12], sh=1024$"),
    ("uitest_elm_win_center", ["2"], "elm_win_add:null", "FAIL", "report_no_window", 0, r"^$"),
]


# Negative test purposes and the faults that show each one making the calls it tests, on a null
# object, an object of another kind or a value out of range: the fault crashes the call there
# (where the toolkit ignores the argument), so the run ends by SIGSEGV inside that test purpose.
# A test purpose with two such calls has a row for each. (program uitest_<call>, ICs run, test
# purpose uitest_<call>_<suffix>, mode of <call> in the fault library, or None and the reason no
# fault can show it)
NOT_REPLACEABLE = ("elm_ctxpopup_direction_available_get is missing from this toolkit and served by the "
                   "program's own compatibility shim, which a preload library cannot replace")
WINDOW_PROPERTIES = ["shaped", "iconified", "sticky", "fullscreen", "quickpanel", "override", "keyboard_win"]
NEGATIVE_FAULTS = [
    ("uitest_elm_win_center", ["3"], "n_1", "crash-on-null"),
    # IC 1 makes the window that the button of IC 2 is added to.
    ("uitest_elm_win_profiles_set", ["1", "2"], "n_1", "crash-on-non-window"),
    ("uitest_elm_win_profiles_set", ["1", "2"], "n_1", "crash-on-null"),
    ("uitest_elm_ctxpopup_direction_available_get", ["2"], "n_01", None, NOT_REPLACEABLE),
    ("uitest_elm_ctxpopup_direction_available_get", ["2"], "n_02", None, NOT_REPLACEABLE),
    ("uitest_elm_gengrid_page_show", ["2"], "n_01", "crash-on-negative"),
    ("uitest_elm_gengrid_page_show", ["3"], "n_02", "crash-on-null"),
    ("uitest_eina_unicode_utf8_get_next", ["2"], "n", "crash-on-negative-index"),
    ("uitest_eina_unicode_utf8_get_next", ["3"], "n2", "crash-on-null"),
    ("uitest_eina_unicode_utf8_get_next", ["3"], "n2", "crash-on-null-index"),
    ("uitest_evas_textblock_cursor_set_at_format", ["2"], "n_01", "crash-on-null"),
    ("uitest_evas_textblock_cursor_set_at_format", ["2"], "n_01", "crash-on-null-format"),
    *[(f"uitest_{call}", ["2"], "n_1", "crash-on-null")
      for call in ("edje_extern_object_min_size_set", "edje_extern_object_aspect_set", "edje_extern_object_max_size_set",
                   "evas_object_text_filter_source_set", "evas_object_text_filter_program_set")],
    ("uitest_elm_config_engine_set", ["2"], "n", "crash-on-null"),
    *[(f"uitest_elm_win_{p}_{a}", ["2"], "n", "crash-on-null") for p in WINDOW_PROPERTIES for a in ("set", "get")],
    ("uitest_elm_win_quickpanel_zone_set", ["3"], "n_1", "crash-on-non-window"),
    ("uitest_elm_win_quickpanel_zone_set", ["3"], "n_1", "crash-on-null"),
    ("uitest_elm_win_quickpanel_zone_get", ["2"], "n_1", "crash-on-null"),
    ("uitest_elm_win_quickpanel_priority_minor_set", ["2"], "n_1", "crash-on-negative"),
    ("uitest_elm_win_quickpanel_priority_minor_set", ["2"], "n_1", "crash-on-null"),
    # The second call, 0 on the window, puts the priority back and is not what the test purpose tests.
    ("uitest_elm_win_quickpanel_priority_major_set", ["2"], "n", "crash-on-null"),
    ("uitest_elm_win_quickpanel_priority_minor_get", ["2"], "n_1", "crash-on-null"),
    ("uitest_elm_win_quickpanel_priority_major_get", ["2"], "n", "crash-on-null"),
]
NEGATIVE_NAME = re.compile(r"_n(_?\d+)?$")


class Faults(Journal):
    """Every positive test purpose turns to FAIL when the call it checks is broken, and every
    negative one is shown to make the calls it tests."""

    def test_broken_calls_fail_their_test_purpose(self):
        for row, (run, acted) in zip(FAULTS, parallel(lambda row: fault_run(*row[:3]), FAULTS)):
            name, ics, fault, verdict, call, index, details = row
            with self.subTest(program=name, fault=fault):
                self.assertEqual(run.returncode, 0, run.stderr[-2000:])
                for entry in fault.split(","):
                    self.assertIn(entry, acted)
                v = toolkit_env.tp_verdicts(run.journal)[0]
                self.assertEqual(v.verdict, verdict, v.messages)
                self.assertEqual(len(v.messages), 1, v.messages)
                m = self.assertVerdictText(name, v.messages[0], verdict, call)
                self.assertEqual(int(m.group(3)), reporting_lines(name, call)[index], v.messages[0])
                self.assertRegex(m.group(5), details)

    def test_negative_test_purposes_make_the_calls_they_test(self):
        reference = toolkit_env.load_reference()
        negative = {e.name for rows in reference.values() for e in rows if NEGATIVE_NAME.search(e.name)}
        self.assertEqual({f"{row[0]}_{row[2]}" for row in NEGATIVE_FAULTS}, negative)
        for row in NEGATIVE_FAULTS:
            if row[3] is None:
                self.assertTrue(row[4], row)
        # (program, ICs, test purpose, UITEST_FAULT)
        rows = [(name, ics, f"{name}_{suffix}", f"{name.removeprefix('uitest_')}:{mode}")
                for name, ics, suffix, mode, *_ in NEGATIVE_FAULTS if mode]
        results = parallel(lambda row: fault_run(row[0], row[1], row[3]), rows)
        for (name, ics, tp, fault), (run, acted) in zip(rows, results):
            with self.subTest(program=name, tp=tp, fault=fault):
                self.assertEqual(run.returncode, -signal.SIGSEGV, run.journal_text[-2000:])
                self.assertEqual(acted, [fault])
                # The crash ends the run inside that test purpose, which records no result.
                e = next(e for e in reference[name] if e.name == tp)
                last = toolkit_env.tp_verdicts(run.journal)[-1]
                self.assertEqual((last.ic, last.tp), (e.ic, e.tp))
                self.assertEqual((last.verdict, last.messages),
                                 ("NO RESULT LINE", [f"[TET_SEGFAULT]:: segmentation fault in file: {name}"]))

    def test_toolkit_internal_calls_are_left_alone(self):
        # The toolkit registers smart callbacks of its own all the time; only the program's one
        # registration may be dropped, and the run goes on normally.
        with tempfile.TemporaryDirectory() as tmp:
            log = pathlib.Path(tmp) / "faults"
            env = dict(toolkit_env.fault_env(BUILD, "evas_object_smart_callback_add:skip"), UITEST_FAULT_LOG=str(log))
            run = run_in_session("uitest_elm_win_profiles_set", ["1", "2"], env)
            self.assertEqual(log.read_text().split(), ["evas_object_smart_callback_add:skip"])
        self.assertCompleteRun(run, 2, [1, 2])


class Mended(Journal):
    """Faults of the profile test that are mended."""

    def test_no_configured_profile_records_fail(self):
        # The window reports a change and a profile, but no profile was configured to offer:
        # FAIL at the comparison with the expected name, not a comparison against nothing.
        fault = "elm_config_profile_list_get:empty,evas_object_smart_callback_add:fire,elm_win_profile_get:other"
        run = run_in_session("uitest_elm_win_profiles_set", ["1", "2"], toolkit_env.fault_env(BUILD, fault))
        self.assertCompleteRun(run, 2, [1, 2])
        v = toolkit_env.tp_verdicts(run.journal)[0]
        self.assertEqual(v.verdict, "FAIL")
        m = self.assertVerdictText("uitest_elm_win_profiles_set", v.messages[0], "FAIL", "report_fail")
        self.assertEqual(int(m.group(3)), reporting_lines("uitest_elm_win_profiles_set", "report_fail")[3])

    def test_window_closed_by_the_window_manager_is_forgotten(self):
        closed = []

        def close_window(proc, env):
            # The window manager closes the window (a delete request) while the test purpose waits
            # in its main-loop run, which the fault library holds until the window is gone; wmctrl
            # fails while there is no such window yet.
            deadline = time.monotonic() + RUN_SECONDS
            while not closed and proc.poll() is None and time.monotonic() < deadline:
                if subprocess.run(["wmctrl", "-c", "Configuration"], env=env, timeout=RUN_SECONDS,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
                    closed.append(True)
                else:
                    time.sleep(0.05)

        held = "ecore_timer_add:after-window-del"
        run, acted = fault_run("uitest_elm_win_profiles_set", ["1", "2"], held, during=close_window)
        self.assertTrue(closed, "the window manager found no window to close")
        self.assertIn(held, acted)
        self.assertCompleteRun(run, 2, [1, 2])
        # No call on the deleted window: not from the negative test purpose, not from the cleanup.
        self.assertNotRegex(run.stderr, r"not a valid object|non-evas object")
        self.assertEqual(toolkit_env.tp_verdicts(run.journal)[1].verdict, "PASS")


class NoDisplay(Journal):
    """Without a display no window can be made: the programs' own no-window paths."""

    def test_programs_without_display(self):
        for name, iccount, ics in PROGRAMS:
            with self.subTest(program=name):
                run = toolkit_env.run_program(program(name), ["all"], None)
                self.assertCompleteRun(run, iccount, ics)
                self.assertNoCritical(run)
                positive, negative = toolkit_env.tp_verdicts(run.journal)
                self.assertEqual((positive.verdict, negative.verdict), ("FAIL", "PASS"))
                call = "report_no_window" if name == "uitest_elm_win_center" else "report_fail"
                m = self.assertVerdictText(name, positive.messages[0], "FAIL", call)
                if call == "report_fail":
                    self.assertEqual(m.group(5), "Win wasn't created")


FIXTURE = "uitest_scaffold_fixture"


class Scaffolding(Journal):
    """The generic window startups with their window guard, with and without a display."""

    def run_fixture(self, startup, display):
        path = BUILD / "tests" / "toolkit" / FIXTURE
        return toolkit_env.run_program(path, ["all"], display, {"UITEST_FIXTURE_STARTUP": startup})

    def test_window_startups(self):
        # startup variant, whether it shows the window
        variants = [("main", 0), ("shown", 1), ("early-shown", 1)]
        with toolkit_env.XSession() as session:
            for startup, visible in variants:
                with self.subTest(startup=startup, display=True):
                    run = self.run_fixture(startup, session.display)
                    self.assertCompleteRun(run, 2, [1, 2])
                    shown, looped = toolkit_env.tp_verdicts(run.journal)
                    self.assertEqual((shown.verdict, looped.verdict), ("PASS", "PASS"), run.journal_text)
                    m = self.assertVerdictText(FIXTURE, shown.messages[0], "PASS", "report_pass")
                    self.assertEqual(m.group(5), f"visible={visible}")
        for startup, _ in variants:
            with self.subTest(startup=startup, display=False):
                run = self.run_fixture(startup, None)
                self.assertCompleteRun(run, 2, [1, 2])
                lines = run.journal
                # The startup prints the no-window text at its own call in the source ...
                self.assertEqual(lines[2].code, 520)
                self.assertVerdictText(FIXTURE, lines[2].text, "FAIL", startup_call(startup))
                # ... and every guarded test purpose records FAIL without any text.
                verdicts = toolkit_env.tp_verdicts(lines)
                self.assertEqual([(v.verdict, v.messages) for v in verdicts], [("FAIL", [])] * 2)

    def test_quit_timer_that_cannot_be_made(self):
        with toolkit_env.XSession() as session:
            run = toolkit_env.run_program(BUILD / "tests" / "toolkit" / FIXTURE, ["2"], session.display,
                                          {"UITEST_FIXTURE_STARTUP": "main",
                                           **toolkit_env.fault_env(BUILD, "ecore_timer_add:null")})
        self.assertCompleteRun(run, 2, [2])
        [v] = toolkit_env.tp_verdicts(run.journal)
        self.assertEqual(v.verdict, "FAIL")
        self.assertEqual(len(v.messages), 1, v.messages)
        self.assertRegex(v.messages[0], rf"^\[TET_FAIL\]:: {FIXTURE}\[(\d+)\] : Unable to create a timer to call "
                         r"the function to quit from the main loop\.\.$")
        line = int(re.search(r"\[(\d+)\]", v.messages[0]).group(1))
        self.assertEqual([line], reporting_lines(FIXTURE, "arm_quit_timer"))


def startup_call(startup):
    return {"main": "main_window_startup", "shown": "shown_window_startup",
            "early-shown": "early_shown_window_startup"}[startup]


class Segfault(Journal):
    """A segmentation fault in a test purpose under sigprocess."""

    def test_segfault_text_and_death_by_the_signal(self):
        name = "uitest_elm_win_center"
        normal = run_in_session(name)
        crashed = run_in_session(name, extra_env=toolkit_env.fault_env(BUILD, "elm_win_center:crash-on-null"))
        self.assertEqual(crashed.returncode, -signal.SIGSEGV)
        self.assertEqual(crashed.stdout, "700|ICCOUNT=3\n")
        # Every line up to the crashing test purpose's start is there, as in a normal run
        # (times, process ids and the racy centring details aside).
        def shape(lines):
            return [(line.code, line.fields[:2], line.text if line.text in (STARTUP_BANNER, CLEANUP_BANNER) else "")
                    for line in lines]
        got, want = crashed.journal, normal.journal
        start = next(i for i, line in enumerate(want) if line.code == 200 and line.fields[1] == "2")
        self.assertEqual(shape(got[:start + 1]), shape(want[:start + 1]))
        # Then the segmentation-fault text, and nothing more: no result, no IC End, no cleanup.
        self.assertEqual(len(got), start + 2, crashed.journal_text)
        self.assertEqual(got[-1].code, 520)
        self.assertEqual(got[-1].text, f"[TET_SEGFAULT]:: segmentation fault in file: {name}")


class Sigterm(Journal):
    """SIGTERM at a random moment of a run: the manager's handler ends it, after the cleanup (cut
    short when it does not end), with status 1 and the abandon line; before the manager's handlers
    are installed (before the startup) the signal may end it by itself."""

    RUNS = 30

    def test_sigterm_at_random_moments(self):
        name = "uitest_elm_win_center"
        rng = random.Random()
        seed = rng.randrange(1 << 32)
        rng.seed(seed)
        delays = [rng.uniform(0.02, 0.3) for _ in range(self.RUNS)]
        with toolkit_env.XSession() as session:
            for delay in delays:
                def stop(proc, env, delay=delay):
                    time.sleep(delay)
                    proc.send_signal(signal.SIGTERM)

                run = toolkit_env.run_program(program(name), ["all"], session.display, during=stop, timeout=20)
                with self.subTest(delay_ms=round(delay * 1000), seed=seed):
                    self.assertFalse(run.timed_out)
                    texts = [line.text for line in run.journal]
                    if run.returncode == -signal.SIGTERM:
                        self.assertNotIn(STARTUP_BANNER, texts, run.journal_text)
                    else:
                        self.assertEqual(run.returncode, 1, run.journal_text)
                        self.assertIn("Abandoning test case: received signal SIGTERM", texts, run.journal_text)


class Runner(unittest.TestCase):
    """The ./suite run family: one table per program, a row per test purpose named from the
    reference table with the verdicts expected there, and the program's files kept under
    results/toolkit/."""

    def test_run_family(self):
        sys.path.insert(0, str(SOURCE / "tools" / "runners"))
        import suite_run
        import toolkit as family
        with tempfile.TemporaryDirectory() as tmp:
            ctx = suite_run.Context(SOURCE, BUILD, pathlib.Path(tmp), 2, 60.0)
            tables = family.run(ctx)
            reference = toolkit_env.load_reference()
            # Every program the build holds, each with its rows in the reference table.
            self.assertEqual([t.deliverable for t in tables], [p.name for p in family.programs(BUILD)])
            self.assertLessEqual({p[0] for p in PROGRAMS}, {t.deliverable for t in tables})
            for table in tables:
                with self.subTest(program=table.deliverable):
                    expected = reference[table.deliverable]
                    iccount = max(e.ic for e in expected)
                    self.assertEqual([r.case for r in table.rows], [e.name for e in expected] + ["(whole program)"])
                    for row, e in zip(table.rows, expected):
                        verdict = row.verdict.removesuffix(" (expected here)")
                        self.assertIn(verdict, e.verdicts)
                        self.assertEqual(row.verdict.endswith("(expected here)"), verdict != "PASS")
                        self.assertEqual(row.passed, verdict == "PASS")
                        self.assertEqual((row.expected, row.as_expected), ("|".join(e.verdicts), True))
                    self.assertEqual(table.rows[-1].verdict, "exit 0")
                    self.assertEqual((table.rows[-1].expected, table.rows[-1].as_expected), ("exit 0", True))
                    kept = pathlib.Path(tmp) / "toolkit" / table.deliverable
                    # (A program's launched application may add lines of its own.)
                    self.assertEqual((kept / "stdout").read_text().splitlines()[0], f"700|ICCOUNT={iccount}")
                    self.assertIn("TCM Start", (kept / "tet_xres").read_text())

    def test_expected_verdicts(self):
        """A row has its expected verdict when the reference table lists it (either one of a
        row listed as FAIL|PASS); a test purpose that did not run and an exit status other than 0
        are unexpected."""
        sys.path.insert(0, str(SOURCE / "tools" / "runners"))
        import suite_run
        import toolkit as family

        def journal(*verdicts):
            lines = ["15|0 3.7-lite 2|TCM Start"]
            for testnum, verdict in enumerate(verdicts, 1):
                lines += [f"400|0 {testnum + 1} 1 10:00:00|IC Start", f"200|0 {testnum} 10:00:00|TP Start",
                          f"220|0 {testnum} 0 10:00:01|{verdict}", f"410|0 {testnum + 1} 1 10:00:01|IC End"]
            return "\n".join(lines) + "\n"

        center = toolkit_env.load_reference()["uitest_elm_win_center"]
        # (test purpose verdicts, exit status, [(verdict text, expected, as expected)] for p_2, n_1, the program)
        cases = [
            (["FAIL", "PASS"], 0, [("FAIL (expected here)", "FAIL|PASS", True), ("PASS", "PASS", True),
                                   ("exit 0", "exit 0", True)]),
            (["PASS", "PASS"], 0, [("PASS", "FAIL|PASS", True), ("PASS", "PASS", True), ("exit 0", "exit 0", True)]),
            (["UNRESOLVED", "FAIL"], 0, [("UNRESOLVED", "FAIL|PASS", False), ("FAIL", "PASS", False),
                                         ("exit 0", "exit 0", True)]),
            (["PASS"], 1, [("PASS", "FAIL|PASS", True), ("NOT RUN", "PASS", False), ("exit 1", "exit 0", False)]),
        ]
        for verdicts, status, want in cases:
            with self.subTest(verdicts=verdicts, status=status):
                run = toolkit_env.Run("uitest_elm_win_center", ["all"], status, False, "", "", journal(*verdicts), 1.0)
                table = family.table_of(suite_run, run, center)
                self.assertEqual([(r.verdict, r.expected, r.as_expected) for r in table.rows], want)


def main():
    global BUILD
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, type=pathlib.Path)
    args, rest = parser.parse_known_args()
    BUILD = args.build.resolve()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
