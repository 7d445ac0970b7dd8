#!/usr/bin/python3
"""Process tests of the window state programs and the window quick-panel and flag programs in the
toolkit test environment.

usage: test_toolkit_window.py --build BUILD_DIR [unittest arguments, e.g. a test class name]
"""
import argparse
import pathlib
import re
import signal
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import test_toolkit as tk  # noqa: E402
from test_toolkit import toolkit_env  # noqa: E402

STATES = ["shaped", "iconified", "sticky", "fullscreen"]
FLAGS = ["quickpanel", "override", "keyboard_win"]
PRIORITIES = ["quickpanel_priority_minor", "quickpanel_priority_major"]

# program, IC count line, defined ICs
PROGRAMS = ([(f"uitest_elm_win_{p}_{a}", 2, [1, 2]) for p in STATES + FLAGS for a in ("set", "get")]
            + [("uitest_elm_win_quickpanel_zone_set", 3, [1, 2, 3]), ("uitest_elm_win_quickpanel_zone_get", 2, [1, 2])]
            + [(f"uitest_elm_win_{p}_{a}", 2, [1, 2]) for p in PRIORITIES for a in ("set", "get")])

TEXTS = {
    "fail": "Test has failed..",
    "pass": "Test has passed..",
    "no_window": "Unable to create a main window..",
    "no_timer": "Unable to create a timer to call the function to quit from the main loop..",
    "no_call_timer": "Unable to create a timer to call the callback function..",
    "callback_del": "Unable to delete (unregister) a callback function..",
}
VERDICT = re.compile(r"^\[TET_(PASS|FAIL)\]:: (\w+)\[(\d+)\] : (.*)$")
ENGINE_LIST = "Available Evas Engines:"


def tp_body_lines(name, tp):
    """Source lines (from 1) of the test purpose's definition, from its head to its closing brace."""
    lines = tk.source_lines(name)
    head = next(i for i, text in enumerate(lines) if re.match(rf"void {tp}\(\) \{{", text))
    end = head if lines[head].rstrip().endswith("}") else next(
        i for i in range(head, len(lines)) if lines[i] == "}")
    return range(head + 1, end + 2)


def startup_lines(name):
    lines = tk.source_lines(name)
    head = next(i for i, text in enumerate(lines) if text.startswith("void startup() {"))
    return [head + 1]


def startup_texts(run):
    """The texts the startup wrote: after the Startup banner, before the first IC starts."""
    lines = run.journal
    first_ic = next(i for i, line in enumerate(lines) if line.code == 400)
    return [line.text for line in lines[2:first_ic]]


class WindowJournal(tk.Journal):
    def assertText(self, name, message, verdict, kind, lines, details=""):
        """message is the verdict text of this kind and verdict at one of the lines, with details."""
        m = VERDICT.match(message)
        self.assertIsNotNone(m, message)
        self.assertEqual((m.group(1), m.group(2), m.group(4)), (verdict, name, TEXTS[kind] + details), message)
        self.assertIn(int(m.group(3)), lines, message)


def reference_name(name, ic):
    return next(e.name for e in toolkit_env.load_reference()[name] if e.ic == ic)


class Programs(WindowJournal):
    """Each program: announcement, banners, IC numbering, the engine list of the engine-switch
    startup, verdict texts from the test purpose's own lines, and the reference table's verdicts."""

    def test_programs_match_the_reference_table(self):
        reference = toolkit_env.load_reference()
        runs = tk.parallel(lambda p: tk.run_in_session(p[0]), PROGRAMS)
        for (name, iccount, ics), run in zip(PROGRAMS, runs):
            with self.subTest(program=name):
                self.assertCompleteRun(run, iccount, ics)
                self.assertNoCritical(run)
                verdicts = toolkit_env.tp_verdicts(run.journal)
                expected = reference[name]
                self.assertEqual([(v.ic, v.tp) for v in verdicts], [(e.ic, e.tp) for e in expected])
                for v, e in zip(verdicts, expected):
                    self.assertIn(v.verdict, e.verdicts, f"{e.name}: {v.messages}")
                    self.assertEqual(len(v.messages), 1, v.messages)
                    self.assertText(name, v.messages[0], v.verdict, v.verdict.lower(), tp_body_lines(name, e.name))
                startup = startup_texts(run)
                if "shaped" in name:
                    # "Available Evas Engines:\n", then one "%s\n" line per engine.
                    self.assertEqual(startup[0], ENGINE_LIST)
                    self.assertIn("software_x11", startup[1:])
                    self.assertEqual(len(startup), len(set(startup)))
                else:
                    self.assertEqual(startup, [])


# Stands in for a window system that takes the iconified state at once (this one never reports
# it, so the positive iconified test fails here whatever the toolkit does); the rows below that
# break a call of that test keep it, so that only the broken call differs.
AS_SET = "elm_win_iconified_get:as-set"

# (program, IC, UITEST_FAULT, verdict, text kind); the text is reported from the test purpose.
FAULTS = [
    # Immediate round trips: the setter dropped, the getter wrong.
    *[(f"uitest_elm_win_{p}_set", 1, f"elm_win_{p}_set:skip", "FAIL", "fail") for p in FLAGS],
    *[(f"uitest_elm_win_{p}_get", 1, f"elm_win_{p}_get:inverted", "FAIL", "fail") for p in FLAGS],
    ("uitest_elm_win_quickpanel_get", 1, "elm_win_quickpanel_get:two", "FAIL", "fail"),
    ("uitest_elm_win_quickpanel_zone_set", 1, "elm_win_quickpanel_zone_set:skip", "FAIL", "fail"),
    ("uitest_elm_win_quickpanel_zone_set", 2, "elm_win_quickpanel_zone_set:skip", "FAIL", "fail"),
    ("uitest_elm_win_quickpanel_zone_set", 2, "elm_win_quickpanel_zone_get:off-by-one", "FAIL", "fail"),
    ("uitest_elm_win_quickpanel_zone_get", 1, "elm_win_quickpanel_zone_get:off-by-one", "FAIL", "fail"),
    *[(f"uitest_elm_win_{p}_set", 1, f"elm_win_{p}_set:skip", "FAIL", "fail") for p in PRIORITIES],
    *[(f"uitest_elm_win_{p}_get", 1, f"elm_win_{p}_get:off-by-one", "FAIL", "fail") for p in PRIORITIES],
    # Getters on a null window that give something else.
    ("uitest_elm_win_override_get", 2, "elm_win_override_get:inverted", "FAIL", "fail"),
    ("uitest_elm_win_quickpanel_zone_get", 2, "elm_win_quickpanel_zone_get:off-by-one", "FAIL", "fail"),
    ("uitest_elm_win_quickpanel_priority_major_get", 2, "elm_win_quickpanel_priority_major_get:off-by-one",
     "FAIL", "fail"),
    ("uitest_elm_win_fullscreen_get", 2, "elm_win_fullscreen_get:inverted", "FAIL", "fail"),
    # Timed flags: the setter dropped, the getter wrong, no quit timer.
    *[(f"uitest_elm_win_{p}_set", 1, f"elm_win_{p}_set:skip", "FAIL", "fail") for p in ("sticky", "fullscreen")],
    ("uitest_elm_win_sticky_get", 1, "elm_win_sticky_get:two", "FAIL", "fail"),
    ("uitest_elm_win_fullscreen_get", 1, "elm_win_fullscreen_get:inverted", "FAIL", "fail"),
    ("uitest_elm_win_sticky_set", 1, "ecore_timer_add:null", "FAIL", "no_timer"),
    ("uitest_elm_win_fullscreen_get", 1, "ecore_timer_add:null", "FAIL", "no_timer"),
    # Timer-driven shaped flag.
    ("uitest_elm_win_shaped_set", 1, "elm_win_shaped_set:skip", "FAIL", "fail"),
    ("uitest_elm_win_shaped_get", 1, "elm_win_shaped_get:inverted", "FAIL", "fail"),
    # Focus-driven iconified flag.
    ("uitest_elm_win_iconified_set", 1, AS_SET, "PASS", "pass"),
    ("uitest_elm_win_iconified_get", 1, AS_SET, "PASS", "pass"),
    ("uitest_elm_win_iconified_set", 1, f"{AS_SET},elm_win_iconified_set:skip", "FAIL", "fail"),
    ("uitest_elm_win_iconified_get", 1, "elm_win_iconified_get:inverted", "FAIL", "fail"),
    ("uitest_elm_win_iconified_set", 1, f"{AS_SET},evas_object_smart_callback_call:skip", "FAIL", "fail"),
    ("uitest_elm_win_iconified_get", 1, f"{AS_SET},evas_object_smart_callback_add:skip", "FAIL", "callback_del"),
    ("uitest_elm_win_iconified_set", 1, f"{AS_SET},evas_object_smart_callback_del:null", "FAIL", "callback_del"),
    ("uitest_elm_win_iconified_get", 1, "ecore_timer_add:null", "FAIL", "no_call_timer"),
    ("uitest_elm_win_iconified_set", 1, "ecore_timer_add:null-4s", "FAIL", "no_timer"),
]


class Faults(WindowJournal):
    """Every positive test purpose turns to FAIL when a call it checks is broken, with the text of
    the comparison that caught it."""

    def test_broken_calls_fail_their_test_purpose(self):
        results = tk.parallel(lambda row: tk.fault_run(row[0], [str(row[1])], row[2]), FAULTS)
        for (name, ic, fault, verdict, kind), (run, acted) in zip(FAULTS, results):
            with self.subTest(program=name, ic=ic, fault=fault):
                self.assertCompleteRun(run, 3 if name.endswith("zone_set") else 2, [ic])
                for entry in fault.split(","):
                    self.assertIn(entry, acted)
                [v] = toolkit_env.tp_verdicts(run.journal)
                self.assertEqual(v.verdict, verdict, v.messages)
                self.assertEqual(len(v.messages), 1, v.messages)
                self.assertText(name, v.messages[0], verdict, kind, tp_body_lines(name, reference_name(name, ic)))


# Faults in the engine-switch startup: (UITEST_FAULT, details of the FAIL text, or None for the
# no-window text; whether the engine list is printed).
STARTUP_FAULTS = [
    ("evas_render_method_list:null", "No available engines", False),
    ("elm_win_add:null", None, True),
    ("evas_render_method_lookup:zero", "No software_x11 engine", True),
    ("elm_config_engine_set:skip", "Can't set software_x11 engine", True),
    ("elm_config_engine_get:other", "Can't set software_x11 engine", True),
]


class EngineSwitchStartup(WindowJournal):
    """A failed step of the engine-switch startup prints its text from the startup and leaves the
    positive test purpose to record FAIL without text; the negative one still passes."""

    def test_failed_steps(self):
        results = tk.parallel(lambda row: tk.fault_run("uitest_elm_win_shaped_get", ["all"], row[0]), STARTUP_FAULTS)
        name = "uitest_elm_win_shaped_get"
        for (fault, details, listed), (run, acted) in zip(STARTUP_FAULTS, results):
            with self.subTest(fault=fault):
                self.assertCompleteRun(run, 2, [1, 2])
                self.assertIn(fault, acted)
                startup = startup_texts(run)
                self.assertEqual(startup[0] == ENGINE_LIST, listed, startup)
                kind = "no_window" if details is None else "fail"
                self.assertText(name, startup[-1], "FAIL", kind, startup_lines(name), details or "")
                positive, negative = toolkit_env.tp_verdicts(run.journal)
                self.assertEqual((positive.verdict, positive.messages), ("FAIL", []))
                self.assertEqual(negative.verdict, "PASS")


# Without a display no window is made: a guarded test purpose records FAIL without text; the
# null-window ones pass.
def no_display_case(name, ics):
    guarded = {1} | ({2} if re.search(r"priority_m\w+_set$", name) else set())
    if name.endswith("zone_set"):
        guarded = {1, 2}
    return [("FAIL", []) if ic in guarded else ("PASS", None) for ic in ics]


class NoDisplay(WindowJournal):
    def test_programs_without_display(self):
        def one(row):
            return toolkit_env.run_program(tk.program(row[0]), ["all"], None)

        for (name, iccount, ics), run in zip(PROGRAMS, tk.parallel(one, PROGRAMS)):
            with self.subTest(program=name):
                self.assertCompleteRun(run, iccount, ics)
                self.assertNoCritical(run)
                startup = startup_texts(run)
                self.assertText(name, startup[-1], "FAIL", "no_window", startup_lines(name))
                for v, (verdict, messages) in zip(toolkit_env.tp_verdicts(run.journal), no_display_case(name, ics)):
                    self.assertEqual(v.verdict, verdict, v.messages)
                    if messages is not None:
                        self.assertEqual(v.messages, messages)


class Segfault(WindowJournal):
    """A crash in a toolkit call that a shared test purpose makes names the program's source."""

    def test_segfault_text_names_the_program(self):
        rows = [("uitest_elm_win_sticky_set", "elm_win_sticky_set:crash-on-null"),
                ("uitest_elm_win_quickpanel_priority_minor_set", "elm_win_quickpanel_priority_minor_set:crash-on-null")]
        for (name, fault), (run, acted) in zip(rows, tk.parallel(lambda r: tk.fault_run(r[0], ["2"], r[1]), rows)):
            with self.subTest(program=name):
                self.assertEqual(run.returncode, -signal.SIGSEGV)
                self.assertEqual(acted, [fault])
                last = run.journal[-1]
                self.assertEqual((last.code, last.text), (520, f"[TET_SEGFAULT]:: segmentation fault in file: {name}"))
                self.assertEqual(run.journal[-2].code, 200)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, type=pathlib.Path)
    args, rest = parser.parse_known_args()
    tk.BUILD = args.build.resolve()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
