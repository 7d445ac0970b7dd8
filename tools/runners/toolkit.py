"""Toolkit programs: each in its own virtual X session with a window manager, run as the TETware
controller runs it (one process, IC list "all" on its command line, own working directory, HOME
and XDG_RUNTIME_DIR, TET_ROOT set); every test purpose's verdict is read from its journal.

The journal, standard output and standard error of each program are kept under
<results>/toolkit/<program>/. A verdict that the reference table (tests/toolkit/reference_verdicts.tsv)
expects in this environment is marked "(expected here)". When the run is interrupted, the test
purposes a program did not finish, and the program's own row, read INTERRUPTED.
"""
import concurrent.futures
import contextlib
import pathlib
import sys

ORDER = 20

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))
import toolkit_env  # noqa: E402

REFERENCE = "tests/toolkit/reference_verdicts.tsv"  # the expected verdicts, relative to the checkout


def _suite():
    main = sys.modules.get("__main__")
    if hasattr(main, "Row") and hasattr(main, "Table"):
        return main
    import suite_run
    return suite_run


def programs(build):
    folder = build / "toolkit-tests"
    return sorted(p for p in folder.glob("uitest_*") if p.is_file() and p.stat().st_mode & 0o111)


def _clock(text):
    h, m, s = (int(v) for v in text.split(":"))
    return h * 3600 + m * 60 + s


def _tp_seconds(lines):
    """Seconds from each TP Start to its result line, by test number (journal clock, whole seconds)."""
    started, spent = {}, {}
    for line in lines:
        if line.code == 200 and len(line.fields) >= 3:
            started[int(line.fields[1])] = _clock(line.fields[2])
        elif line.code == 220 and len(line.fields) >= 4 and int(line.fields[1]) in started:
            spent[int(line.fields[1])] = (_clock(line.fields[3]) - started[int(line.fields[1])]) % 86400
    return spent


def exit_text(suite, run):
    return "TIMEOUT" if run.timed_out else suite.status_text(run.returncode)


def not_started_table(suite, program, expected):
    """The table of a program that an interruption kept from starting."""
    rows = [suite.Row(e.name, suite.INTERRUPTED, 0.0, False, "|".join(e.verdicts)) for e in expected]
    return suite.Table(program, rows + [suite.Row("(whole program)", suite.INTERRUPTED, 0.0, False, "exit 0")],
                       REFERENCE)


def table_of(suite, run, expected, interrupted=False):
    """The table of one program's run; interrupted: the run was interrupted while it ran."""
    stopped = suite.INTERRUPTED
    lines = run.journal
    seconds = _tp_seconds(lines)
    rows = []
    seen = set()
    for v in toolkit_env.tp_verdicts(lines):
        ref = next((e for e in expected if (e.ic, e.tp) == (v.ic, v.tp)), None)
        seen.add((v.ic, v.tp))
        name = ref.name if ref else f"IC {v.ic} TP {v.tp}"
        wanted = "|".join(ref.verdicts) if ref else "(no row in the reference table)"
        met = bool(ref) and v.verdict in ref.verdicts
        text = v.verdict
        if interrupted and v.verdict == "NO RESULT LINE":
            text, met = stopped, False
        elif met and v.verdict != "PASS":
            text += " (expected here)"
        rows.append(suite.Row(name, text, float(seconds.get(v.testnum, 0)), v.verdict == "PASS", wanted, met))
    for e in expected:
        if (e.ic, e.tp) not in seen:
            rows.append(suite.Row(e.name, stopped if interrupted else "NOT RUN", 0.0, False, "|".join(e.verdicts)))
    rows.append(suite.Row("(whole program)", stopped if interrupted else exit_text(suite, run), run.seconds,
                          run.returncode == 0 and not run.timed_out and not interrupted, "exit 0"))
    return suite.Table(run.program, rows, REFERENCE)


def run(ctx):
    suite = _suite()
    found = programs(ctx.build)
    if not found:
        return []
    reference = toolkit_env.load_reference()

    def one(program):
        """(run or None when interrupted before it started, whether the run was interrupted)."""
        if ctx.interrupted.is_set():
            return None, True
        try:
            with toolkit_env.XSession(cancel=ctx.interrupted) as session, contextlib.ExitStack() as watching:
                if ctx.interrupted.is_set():
                    return None, True
                # The program leads a process group of its own, which an interruption stops.
                run = toolkit_env.run_program(
                    program, ["all"], session.display, timeout=ctx.timeout, keep=ctx.results / "toolkit" / program.name,
                    during=lambda proc, env: watching.enter_context(ctx.watch(proc, group=True)))
        except (OSError, RuntimeError):
            if ctx.interrupted.is_set():  # the X session was stopped while it started
                return None, True
            raise
        return run, ctx.interrupted.is_set()

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, min(ctx.jobs, 8))) as pool:
        runs = list(pool.map(one, found))
    return [not_started_table(suite, program.name, reference.get(program.name, [])) if run is None
            else table_of(suite, run, reference.get(program.name, []), stopped)
            for program, (run, stopped) in zip(found, runs)]
