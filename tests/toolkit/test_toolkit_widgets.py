#!/usr/bin/python3
"""Process tests of the widget, Eina utility, layout and text object, and toolkit configuration
programs in the toolkit test environment.

usage: test_toolkit_widgets.py --build BUILD_DIR [unittest arguments, e.g. a test class name]
"""
import argparse
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import test_toolkit as tk  # noqa: E402  (shared helpers: sessions, sources, journal shapes)

toolkit_env = tk.toolkit_env
BUILD = None  # set by main()

# program, highest IC, libraries of the toolkit it may need at run time (DT_NEEDED)
PROGRAMS = [
    ("uitest_elm_ctxpopup_direction_available_get", 2, None),
    ("uitest_elm_gengrid_page_show", 3, None),
    ("uitest_eina_unicode_utf8_get_next", 3, {"libeina"}),
    ("uitest_eina_array_count_get", 2, {"libeina"}),
    ("uitest_evas_textblock_cursor_set_at_format", 2, {"libevas", "libecore", "libeet", "libeina"}),
    ("uitest_edje_extern_object_min_size_set", 2, {"libedje", "libecore_evas", "libevas", "libecore", "libeina"}),
    ("uitest_edje_extern_object_aspect_set", 2, {"libedje", "libecore_evas", "libevas", "libecore", "libeina"}),
    ("uitest_edje_extern_object_max_size_set", 2, {"libedje", "libecore_evas", "libevas", "libecore", "libeina"}),
    ("uitest_evas_object_text_filter_source_set", 2, {"libevas", "libecore_evas", "libecore", "libeet", "libeina"}),
    ("uitest_evas_object_text_filter_program_set", 2, {"libevas", "libecore_evas", "libecore", "libeet", "libeina"}),
    ("uitest_elm_config_engine_set", 2, None),
    ("uitest_elm_config_engine_get", 1, None),
    ("uitest_elm_config_save", 1, None),
]
# Libraries of the C and C++ runtime every program may need.
RUNTIME = {"libc", "libstdc++", "libgcc_s", "libm"}

SEGFAULT = "[TET_SEGFAULT]:: segmentation fault in file: {name}"
PASS = "[TET_PASS]:: {name}[{L}] : Test has passed.."
FAIL = "[TET_FAIL]:: {name}[{L}] : Test has failed.."
GRID_PASS = "[TET_PASS]:: {name}[{L}] : Test has passed."
GRID_FAIL = "[TET_FAIL]:: {name}[{L}] : Test has failed."
STARTUP_FAILED = "[TET_FAIL:: {name}[{L}] : Test has failed (startup was been executed unsuccessfully).."
MANAGER_SEGV = "unexpected signal 11 (SIGSEGV) received"

PRIORITY = "at left top corner. Priority: up-down-left-right."
DOWN_UNAVAILABLE = f"Down direction is unavailable while ctxpopup is {PRIORITY}"
RIGHT_AVAILABLE = f"Right direction is available while ctxpopup is {PRIORITY}."
SCREEN = "Screen x = 0, y = 0, w = 1280, h = 1024."
POPUP = "Popup x = 20, y = 20, w = 100, h = 100."


def function_span(name, function):
    """First and last line (from 1) of a function of the program's source."""
    lines = tk.source_lines(name)
    first = next(i for i, text in enumerate(lines, 1) if re.match(rf"^\w[\w\s\*]* {function}\(", text))
    last = next(i for i in range(first, len(lines) + 1) if lines[i - 1] == "}")
    return first, last


def expected_rows(name):
    return toolkit_env.load_reference()[name]


def startup_texts(lines):
    """Texts the startup wrote after its banner, before the first IC."""
    first_ic = next((i for i, line in enumerate(lines) if line.code == 400), len(lines))
    return [line.text for line in lines[2:first_ic] if line.code == 520]


def run(name, ics=("all",), extra_env=None, display=True):
    if not display:
        return toolkit_env.run_program(tk.program(name), ics, None, extra_env, timeout=60)
    return tk.run_in_session(name, ics, extra_env)


class Checks(tk.Journal):

    def assertJournalShape(self, run, iccount, rows):
        """Complete run: the banners around one IC block per requested IC, holding its TPs."""
        self.assertFalse(run.timed_out)
        self.assertEqual(run.returncode, 0, run.stderr[-2000:])
        self.assertEqual(run.stdout, f"700|ICCOUNT={iccount}\n")
        lines = run.journal
        self.assertEqual((lines[1].code, lines[1].text), (520, tk.STARTUP_BANNER))
        self.assertEqual((lines[-1].code, lines[-1].text), (520, tk.CLEANUP_BANNER))
        shape, want = [], []
        for line in lines[2:-1]:
            if line.code in (400, 410):
                shape.append((line.code, int(line.fields[1])))
            elif line.code in (200, 220):
                shape.append((line.code,))
        for ic in sorted({r.ic for r in rows}):
            want.append((400, ic))
            want += [(200,), (220,)] * sum(1 for r in rows if r.ic == ic)
            want.append((410, ic))
        self.assertEqual(shape, want)

    def assertMessages(self, name, function, messages, templates):
        """Each message is its template; {L} is a line of the function that printed it."""
        self.assertEqual(len(messages), len(templates), messages)
        first, last = function_span(name, function)
        for message, template in zip(messages, templates):
            pattern = r"(\d+)".join(re.escape(part) for part in template.replace("{name}", name).split("{L}"))
            m = re.fullmatch(pattern, message)
            self.assertIsNotNone(m, f"{message!r} is not {template!r}")
            for number in m.groups():
                self.assertTrue(first <= int(number) <= last, f"{message}: line not in {function} ({first}-{last})")


class Programs(Checks):
    """Each program in the environment: announcement, banners, IC blocks, verdict texts, and every
    test purpose's verdict as the reference table gives it."""

    def test_programs_match_the_reference_table(self):
        runs = tk.parallel(lambda p: run(p[0]), PROGRAMS)
        for (name, iccount, _), r in zip(PROGRAMS, runs):
            with self.subTest(program=name):
                rows = expected_rows(name)
                self.assertJournalShape(r, iccount, rows)
                self.assertNoCritical(r)
                self.assertEqual(startup_texts(r.journal), [])
                verdicts = toolkit_env.tp_verdicts(r.journal)
                self.assertEqual([(v.ic, v.tp) for v in verdicts], [(e.ic, e.tp) for e in rows])
                for v, e in zip(verdicts, rows):
                    self.assertIn(v.verdict, e.verdicts, f"{e.name}: {v.messages}")
                    grid = name == "uitest_elm_gengrid_page_show"
                    text = {"PASS": GRID_PASS if grid else PASS, "FAIL": GRID_FAIL if grid else FAIL}[v.verdict]
                    self.assertMessages(name, e.name, v.messages, [text])

    def test_programs_link_only_the_libraries_they_call(self):
        for name, _, allowed in PROGRAMS:
            with self.subTest(program=name):
                out = subprocess.run(["readelf", "-d", str(tk.program(name))], capture_output=True, text=True,
                                     check=True).stdout
                needed = {re.sub(r"\.so.*", "", lib) for lib in re.findall(r"\(NEEDED\).*\[(.*)\]", out)}
                if allowed is None:
                    self.assertIn("libelementary", needed)
                else:
                    self.assertLessEqual(needed - RUNTIME, allowed)
                    self.assertNotIn("libelementary", needed)


# Faults through the preload library. (program, ICs, UITEST_FAULT, needs a display, exit status,
# texts printed by the startup, [(verdict, texts)] of each test purpose run, fault entries that
# act (None: all of UITEST_FAULT's)).
CTX, GRID = "uitest_elm_ctxpopup_direction_available_get", "uitest_elm_gengrid_page_show"
UTF8, ARRAY = "uitest_eina_unicode_utf8_get_next", "uitest_eina_array_count_get"
TEXTBLOCK = "uitest_evas_textblock_cursor_set_at_format"
MIN, ASPECT, MAX = ("uitest_edje_extern_object_min_size_set", "uitest_edje_extern_object_aspect_set",
                    "uitest_edje_extern_object_max_size_set")
SOURCE, PROGRAM = "uitest_evas_object_text_filter_source_set", "uitest_evas_object_text_filter_program_set"
ENGINE_SET, ENGINE_GET, SAVE = "uitest_elm_config_engine_set", "uitest_elm_config_engine_get", "uitest_elm_config_save"
NO_TEXT_OBJECT = FAIL + " Text Evas_Object is not created.."
SEGV = -signal.SIGSEGV
FAULTS = [
    # Two failing checks: two groups of four lines, FAIL twice, no PASS text.
    (CTX, ["1"], "elm_ctxpopup_direction_priority_set:skip", True, 0, [],
     [("FAIL", [DOWN_UNAVAILABLE, SCREEN, POPUP, FAIL, RIGHT_AVAILABLE, SCREEN, POPUP, FAIL])], None),
    # No popup: the geometry it never delivered prints as zeros.
    (CTX, ["1"], "elm_ctxpopup_add:null", True, 0, [],
     [("FAIL", [DOWN_UNAVAILABLE, SCREEN, "Popup x = 0, y = 0, w = 0, h = 0.", FAIL])], None),
    (GRID, ["all"], "elm_win_add:null", True, 0, ["[TET_FAIL]:: {name}[{L}] : Unable to create a main window.."],
     [("FAIL", [GRID_FAIL]), ("FAIL", [GRID_FAIL]), ("PASS", [GRID_PASS])], None),
    (GRID, ["all"], "elm_gengrid_add:null", True, 0,
     ["[TET_FAIL]:: {name}[{L}] : Unable to add a gengrid widget to the main window.."],
     [("FAIL", [GRID_FAIL]), ("FAIL", [GRID_FAIL]), ("PASS", [GRID_PASS])], None),
    (GRID, ["all"], "elm_gengrid_item_append:null", True, 0,
     ["[TET_FAIL]:: {name}[{L}] : Unable to append an item in the gengrid widget.."],
     [("FAIL", [GRID_FAIL]), ("FAIL", [GRID_FAIL]), ("PASS", [GRID_PASS])], None),
    (GRID, ["1"], "elm_gengrid_page_show:crash", True, SEGV, [], [("NO RESULT LINE", [SEGFAULT])], None),
    (UTF8, ["1"], "eina_unicode_utf8_get_next:replacement", False, 0, [],
     [("FAIL", [FAIL + " Next: got=0xfffd, expected=0x800, Index: got=0, expected=3"])], None),
    # A right code point with a wrong index fails at the first case and shows both indices.
    (UTF8, ["1"], "eina_unicode_utf8_get_next:index-short", False, 0, [],
     [("FAIL", [FAIL + " Next: got=0x800, expected=0x800, Index: got=2, expected=3"])], None),
    (UTF8, ["2", "3"], "eina_unicode_utf8_get_next:replacement", False, 0, [],
     [("FAIL", [FAIL + " Next: got=0xfffd, index=-1"]), ("FAIL", [FAIL])], None),
    # eina_array_count_get itself is inline and cannot be replaced.
    (ARRAY, ["all"], "eina_array_new:null", False, 0, [], [("FAIL", [FAIL]), ("FAIL", [FAIL])], None),
    (TEXTBLOCK, ["all"], "evas_textblock_cursor_set_at_format:skip", False, 0, [],
     [("FAIL", [FAIL]), ("PASS", [PASS])], None),
    (TEXTBLOCK, ["all"], "evas_object_textblock_add:null", False, 0,
     ["[TET_MSG]:: {name}[{L}] : Textblock Evas_Object is not created.."], [("FAIL", [FAIL]), ("FAIL", [FAIL])],
     None),
    # Positive layout and filter test purposes pass whenever the call returns and install no
    # handler: a crash in the call is the manager's UNRESOLVED.
    (MIN, ["1"], "edje_extern_object_min_size_set:crash", True, 0, [], [("UNRESOLVED", [MANAGER_SEGV])], None),
    (ASPECT, ["1"], "edje_extern_object_aspect_set:crash", True, 0, [], [("UNRESOLVED", [MANAGER_SEGV])], None),
    (MAX, ["1"], "edje_extern_object_max_size_set:crash", True, 0, [], [("UNRESOLVED", [MANAGER_SEGV])], None),
    (MIN, ["2"], "edje_extern_object_min_size_set:crash", True, SEGV, [], [("NO RESULT LINE", [SEGFAULT])], None),
    (SOURCE, ["1"], "evas_object_text_filter_source_set:crash", False, 0, [], [("UNRESOLVED", [MANAGER_SEGV])],
     None),
    (PROGRAM, ["1"], "evas_object_text_filter_program_set:crash", False, 0, [], [("UNRESOLVED", [MANAGER_SEGV])],
     None),
    (SOURCE, ["1"], "evas_object_text_add:null", False, 0, [], [("FAIL", [NO_TEXT_OBJECT])], None),
    (PROGRAM, ["1"], "evas_object_text_add:null", False, 0, [], [("FAIL", [NO_TEXT_OBJECT])], None),
    (ENGINE_SET, ["1"], "elm_config_engine_set:skip", True, 0, [], [("FAIL", [FAIL])], None),
    (ENGINE_GET, ["1"], "elm_config_engine_get:other", True, 0, [], [("FAIL", [FAIL])], None),
    (ENGINE_GET, ["1"], "elm_config_engine_get:null", True, 0, [], [("FAIL", [FAIL])], None),
    (SAVE, ["1"], "elm_config_save:false", True, 0, [], [("FAIL", [FAIL])], None),
    # A toolkit that did not initialise: every test purpose prints the startup text and FAIL, and
    # no configuration call is made.
    (ENGINE_SET, ["all"], "elm_init:zero,elm_config_engine_set:skip", True, 0, [],
     [("FAIL", [STARTUP_FAILED]), ("FAIL", [STARTUP_FAILED])], ["elm_init:zero"]),
    (ENGINE_GET, ["all"], "elm_init:zero,elm_config_engine_set:skip", True, 0, [], [("FAIL", [STARTUP_FAILED])],
     ["elm_init:zero"]),
    (SAVE, ["all"], "elm_init:zero,elm_config_save:false", True, 0, [], [("FAIL", [STARTUP_FAILED])],
     ["elm_init:zero"]),
]


def run_with_fault(row):
    name, ics, fault, display = row[:4]
    with tempfile.TemporaryDirectory() as tmp:
        log = pathlib.Path(tmp) / "faults"
        env = dict(toolkit_env.fault_env(BUILD, fault), UITEST_FAULT_LOG=str(log))
        r = run(name, ics, env, display)
        return r, log.read_text().split() if log.exists() else []


class Faults(Checks):
    """Every positive test purpose turns to FAIL or UNRESOLVED when the call it checks is broken;
    startup failures and the texts of the failure paths."""

    def test_broken_calls(self):
        for row, (r, acted) in zip(FAULTS, tk.parallel(run_with_fault, FAULTS)):
            name, ics, fault, _, status, startup_printed, tps, acting = row
            with self.subTest(program=name, ics=ics, fault=fault):
                self.assertFalse(r.timed_out)
                self.assertEqual(r.returncode, status, r.stderr[-2000:])
                self.assertEqual(sorted(set(acted)), sorted(acting or fault.split(",")))
                lines = r.journal
                self.assertMessages(name, "startup", startup_texts(lines), startup_printed)
                if status == 0:
                    self.assertEqual(lines[-1].text, tk.CLEANUP_BANNER)
                rows = expected_rows(name)
                verdicts = toolkit_env.tp_verdicts(lines)
                self.assertEqual(len(verdicts), len(tps))
                for v, (verdict, texts) in zip(verdicts, tps):
                    e = next(e for e in rows if (e.ic, e.tp) == (v.ic, v.tp))
                    self.assertEqual(v.verdict, verdict, v.messages)
                    self.assertMessages(name, e.name, v.messages, [t.replace("{name}", name) for t in texts])


class Configuration(Checks):
    """The configuration programs work under the program's own HOME."""

    def test_configuration_saved_under_home(self):
        with tempfile.TemporaryDirectory() as home:
            r = run(SAVE, ["1"], {"HOME": home})
            [v] = toolkit_env.tp_verdicts(r.journal)
            self.assertEqual(v.verdict, "PASS", v.messages)
            saved = list(pathlib.Path(home).glob(".elementary/config/*/base.cfg"))
            self.assertTrue(saved, sorted(str(p) for p in pathlib.Path(home).rglob("*")))


class LayoutFile(Checks):
    """The layout test file reaches edje_object_file_set: named beside the TETware temporary
    directory, or none without it; the test purpose passes either way."""

    def run_in(self, relative, display):
        """Runs the positive test purpose in a working directory at that path below a fresh root;
        returns the root and the files the program gave the layout."""
        root = pathlib.Path(tempfile.mkdtemp(prefix="veyra-tet-"))
        self.addCleanup(shutil.rmtree, root, ignore_errors=True)
        work, home, runtime, log, config = root / relative, root / "home", root / "runtime", root / "faults", root / "cfg"
        for folder in (work, home, runtime):
            folder.mkdir(parents=True)
            folder.chmod(0o700)
        config.write_text("")
        extra = dict(toolkit_env.fault_env(BUILD, "edje_object_file_set:record"), UITEST_FAULT_LOG=str(log))
        env = toolkit_env.program_env(display, home, runtime, root, config, extra)
        proc = subprocess.run([str(tk.program(MIN)), "1"], cwd=work, env=env, capture_output=True, text=True,
                              timeout=60)
        self.assertEqual(proc.returncode, 0, proc.stderr[-2000:])
        [v] = toolkit_env.tp_verdicts(toolkit_env.parse_journal((work / "tet_xres").read_text()))
        self.assertEqual(v.verdict, "PASS", v.messages)
        return root, [entry.split("=", 1)[1] for entry in log.read_text().split() if "=" in entry]

    def test_file_named_from_the_working_directory(self):
        machine = "arm" if "arm" in subprocess.run(["uname", "-m"], capture_output=True, text=True).stdout else "i386"
        with toolkit_env.XSession() as session:
            root, files = self.run_in("a/tet_tmp_dir/b/tet_tmp_dir/c", session.display)
            self.assertEqual(files, [f"{root}/a/edje/data/edje_test_{machine}.edj"])
            _, files = self.run_in("x/y", session.display)
            self.assertEqual(files, ["(null)"])


def main():
    global BUILD
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, type=pathlib.Path)
    args, rest = parser.parse_known_args()
    BUILD = tk.BUILD = args.build.resolve()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
