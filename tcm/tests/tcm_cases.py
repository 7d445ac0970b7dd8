#!/usr/bin/python3
"""Runs the test case manager's fixture programs over a table of cases.

Each case names a fixture, its IC-list arguments and environment, and the expected
results journal (one pattern per line), standard output, exit status and standard error.
Patterns are literal text with these placeholders:
  {T} a time of day, {P} the program's process id, {C} another process id,
  {L} a source line number, {CWD} the working directory, {ROOT} the case's folder (which holds
  the configuration file; also in environment values and configuration text), {X} a hexadecimal address.
Every run is also checked for one result line per started test purpose, the 0666 mode of
tet_xres and the absence of tet_res.tmp. A case with fault settings runs with the libc-fault
preload (skipped where it is not built).
"""
import argparse
import os
import re
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
from isolated_run import preload_env, skip_without_private_tmp  # noqa: E402

PLACEHOLDERS = {
    "T": r"\d\d:\d\d:\d\d",
    "C": r"\d+",
    "L": r"\d+",
    "X": r"0x[0-9a-f]+|0",
}


LSAN_FORK_NOTICE = re.compile(r"==\d+==Running thread \d+ was not suspended\. False leaks are possible\.")


def pattern(text, pid, cwd, root):
    out, pos = [], 0
    for m in re.finditer(r"\{(T|P|C|L|CWD|ROOT|X)\}", text):
        out.append(re.escape(text[pos:m.start()]))
        key = m.group(1)
        fixed = {"P": str(pid), "CWD": re.escape(cwd), "ROOT": re.escape(root)}
        out.append(fixed[key] if key in fixed else "(?:%s)" % PLACEHOLDERS[key])
        pos = m.end()
    out.append(re.escape(text[pos:]))
    return "".join(out)


# ---- journal lines -------------------------------------------------------------------------

def start(count, a=0):
    return f"15|{a} 3.7-lite {count}|TCM Start"


def info(testnum, text, seq=1, pid="{P}", block=1, a=0):
    return f"520|{a} {testnum} {pid} {block} {seq}|{text}"


def err(text, a=0):
    return f"510|{a}|{text}"


def tp_start(testnum, a=0):
    return f"200|{a} {testnum} {{T}}|TP Start"


def tp(testnum, code, name, *infos, a=0):
    return [tp_start(testnum, a), *infos, f"220|{a} {testnum} {code} {{T}}|{name}"]


def ic(icno, tpcount, *tps, a=0):
    lines = [f"400|{a} {icno} {tpcount} {{T}}|IC Start"]
    for t in tps:
        lines += t
    return lines + [f"410|{a} {icno} {tpcount} {{T}}|IC End"]


def ic_start(icno, tpcount, a=0):
    return f"400|{a} {icno} {tpcount} {{T}}|IC Start"


def flat(*parts):
    out = []
    for p in parts:
        out += p if isinstance(p, list) else [p]
    return out


def not_defined(n):
    return err(f"IC {n} is not defined for this test case")


# ---- fixtures ------------------------------------------------------------------------------

ICMAX = {"center": 3, "behaviours": 17, "empty": 0, "negfirst": 2, "nohooks": 2, "wide": 2147483647,
         "version": 1, "inject": 2, "argc0": 1, "elm": 2, "foreign": 3, "held": 3}

# center: ICs 2 and 3 (test numbers 1 and 2), startup and cleanup write one line each.
C2 = ic(2, 1, tp(1, 0, "PASS"))
C3 = ic(3, 1, tp(2, 0, "PASS"))


def center(count, *ics, msgs=(), a=0):
    lines = [*msgs, start(count, a), info(0, "startup", a=a)]
    for i in ics:
        lines += i
    return lines + [info(0, "cleanup", a=a)]


def center_a(a):
    return center(2, ic(2, 1, tp(1, 0, "PASS", a=a), a=a), ic(3, 1, tp(2, 0, "PASS", a=a), a=a), a=a)


# behaviours: one IC per behaviour, ICs 3 and 6 missing.
B = {
    1: ic(1, 2, tp(1, 0, "PASS", info(1, "one"), info(1, "two", 2)),
          tp(2, 1, "FAIL", info(2, "[TET_FAIL]:: behaviours[42] : Test has failed.."))),
    2: ic(2, 1, tp(3, 7, "NORESULT")),
    4: ic(4, 1, tp(4, 2, "UNRESOLVED", info(4, "unexpected signal 11 (SIGSEGV) received"))),
    5: ic(5, 2, tp(5, 0, "PASS", info(5, "before the fork"), info(5, "from the child", 2, pid="{C}")),
          tp(6, 6, "UNINITIATED", info(6, "deleted by the startup"))),
    7: ic(7, 1, tp(7, 2, "UNRESOLVED", info(7, "unexpected signal 10 (SIGUSR1) received"))),
    8: ic(8, 1, tp(8, 2, "UNRESOLVED", info(8, "unexpected signal 10 (SIGUSR1) received", pid="{C}"))),
    9: ic(9, 1, tp(9, 0, "PASS", info(9, "child returns", pid="{C}"))),
    10: ic(10, 1, tp(10, 42, "(NO RESULT NAME)")),
    11: ic(11, 1, tp(11, 33, "(NO RESULT NAME)")),
    14: ic(14, 1, tp(14, 2, "UNRESOLVED", info(14, "unexpected signal 40 (unknown signal) received"))),
}
B_SIGTERM = [ic_start(12, 1), tp_start(12), info(12, "unexpected signal 15 (SIGTERM) received"),
             err("Abandoning test case: received signal SIGTERM"), info(0, "cleanup")]
B_ABORT = [ic_start(11, 1), tp_start(11), "220|0 11 33 {T}|ABORTME", err('ABORT on result code 33 "ABORTME"'),
           info(0, "cleanup")]
B_TP_PASS = [ic_start(14, 1), *tp(14, 0, "PASS"), "410|0 14 1 {T}|IC End"]
CODE_LOST = "can't write result code 0 to temporary result file: No space left on device"
# Signals the manager never handles: SIGKILL, SIGSTOP, SIGCHLD and the two the C library keeps.
NOT_HANDLED = "9 17 19 32 33"
ELM_KEPT = f"after elm_init not the manager's: {NOT_HANDLED}"
FOREIGN_KEPT = f"not the manager's: {NOT_HANDLED}"
TERM = err("Abandoning test case: received signal SIGTERM")
# held: TP 1 ends by SIGUSR1 while it holds the lock that TP 3 and the cleanup take.
HELD_SIGNAL = ic(1, 1, tp(1, 2, "UNRESOLVED", info(1, "unexpected signal 10 (SIGUSR1) received")))
HELD_AFTER = "signal 10 (SIGUSR1) in TP 1"
WAIT_TENTH = {"VEYRA_WAIT_DIVISOR": "10"}
CODES = '# result codes\n33 "ABORTME" Abort\n'


def behaviours(count, *parts, end=None):
    lines = [start(count), info(0, "startup")]
    for p in parts:
        lines += p
    return lines + (end if end is not None else [info(0, "cleanup")])


class Case:
    def __init__(self, name, prog, args=(), env=None, config=None, codes=None, setup=None, status=0,
                 stdout=None, stderr=(), journal=(), tmp_left=False, toolkit=False, disk_full=False,
                 utc_offset=None, max_rss_mb=None, fault=None):
        self.name, self.prog, self.args, self.toolkit = name, prog, list(args), toolkit
        # fault: settings of the libc-fault preload that the program runs with.
        self.fault = fault
        # disk_full: run on a full disk; the journal then holds the lines written and those
        # reported lost on stderr. utc_offset: the journal's times of day are local time at
        # this offset in seconds. max_rss_mb: a bound on the program's peak memory.
        self.disk_full, self.utc_offset, self.max_rss_mb = disk_full, utc_offset, max_rss_mb
        self.env, self.config, self.codes, self.setup = env or {}, config, codes, setup
        self.status, self.stderr, self.journal, self.tmp_left = status, stderr, journal, tmp_left
        self.stdout = f"700|ICCOUNT={ICMAX[prog]}\n" if stdout is None else stdout


TRACE = "tcmfx_center: "

CASES = [
    # IC lists on ICs 2 and 3.
    Case("no arguments runs every IC once", "center", journal=center(2, C2, C3)),
    Case("3 runs IC 3", "center", ["3"], journal=center(1, C3)),
    Case("undefined IC 1 is reported and nothing runs", "center", ["1"], journal=center(0, msgs=[not_defined(1)])),
    Case("1-3 reports 1, runs 2 and 3", "center", ["1-3"], journal=center(2, C2, C3, msgs=[not_defined(1)])),
    Case("2-9 reports 9, runs 2 and 3", "center", ["2-9"], journal=center(2, C2, C3, msgs=[not_defined(9)])),
    Case("3-2 adds nothing, says nothing", "center", ["3-2"], journal=center(0)),
    Case("a lone dash is every IC", "center", ["-"], journal=center(2, C2, C3)),
    Case("-2 is the lowest to 2", "center", ["-2"], journal=center(1, C2)),
    Case("2- is 2 to the highest", "center", ["2-"], journal=center(2, C2, C3)),
    Case("3,2 runs 3 before 2", "center", ["3,2"], journal=center(2, C3, C2)),
    Case("arguments 3 and 2 run 3 before 2", "center", ["3", "2"], journal=center(2, C3, C2)),
    Case("2,2 runs IC 2 twice", "center", ["2,2"], journal=center(2, C2, C2)),
    Case("2,all adds the rest", "center", ["2,all"], journal=center(2, C2, C3)),
    Case("3,all adds nothing more", "center", ["3,all"], journal=center(1, C3)),
    Case("all,all runs every IC once", "center", ["all,all"], journal=center(2, C2, C3)),
    Case("1-2-3 reads as 1-2", "center", ["1-2-3"], journal=center(1, C2, msgs=[not_defined(1)])),
    Case("text reads as IC 0", "center", ["abc"], journal=center(0, msgs=[not_defined(0)])),
    Case("empty elements add nothing", "center", [",,3,"], journal=center(1, C3)),
    Case("IC 5 reported after the IC-count line", "center", ["5"], journal=center(0, msgs=[not_defined(5)])),
    Case("5-2000000000 ends at once", "center", ["5-2000000000"], journal=center(0, msgs=[not_defined(5)])),
    Case("2-2000000000 narrows the end at once", "center", ["2-2000000000"],
         journal=center(2, C2, C3, msgs=[not_defined(2000000000)])),
    Case("an IC beyond int does not wrap onto IC 2", "center", ["4294967298"],
         journal=center(0, msgs=[not_defined(4294967298)])),
    Case("a range end beyond int is narrowed", "center", ["2-4294967299"],
         journal=center(2, C2, C3, msgs=[not_defined(4294967299)])),
    Case("an element is cut to 25 characters", "center", ["0000000000000000000000003", "00000000000000000000000003"],
         journal=center(1, C3, msgs=[not_defined(0)])),
    Case("trace flags from TET_TIARGS", "center", ["3"], env={"TET_TIARGS": "-Ttcm=8"}, journal=center(1, C3),
         stderr=[TRACE + t for t in [
             "build_iclist(): icmin = 2, icmax = 3", 'build_icl2(): icspec = "3"', 'build_icl3(): icspec = "3"',
             "IC list element: start = 3, end = 3", "tet_icstart(): icno = 3, tpcount = 1",
             "tet_icstart() RETURN 0", "call_tps(): icnum = 3, tpcount = 1",
             "call_1tp(): icnum = 3, tpnum = 1, testnum = 2", "tet_tpstart(): icno = 3, tpno = 1, testnum = 2",
             "tet_tpstart() RETURN", "about to call tet_invoketp(3, 1)", "tet_invoketp(3, 1) RETURN",
             "tet_tpend(): icno = 3, tpno = 1, testnum = 2", "tet_tpend(): RETURN 0",
             "tet_icend(): icno = 3, tpcount = 1", "tet_icend() RETURN"]]),
    Case("lower trace level, buffer traces", "center", ["3"], env={"TET_TIARGS": "  -Ttcm=1\t-Tbuf=6 "},
         journal=center(1, C3),
         stderr=[TRACE + "free ti env args = {X}", TRACE + "buftrace: {X} -> {X}, size 8",
                 TRACE + "about to call tet_invoketp(3, 1)"]),
    Case("empty TET_TIARGS is ignored", "center", ["3"], env={"TET_TIARGS": ""}, journal=center(1, C3)),
    Case("activity 5 on every manager line", "center", env={"TET_ACTIVITY": "5"}, journal=center_a(5)),
    Case("activity 12x reads 12", "center", env={"TET_ACTIVITY": "12x"}, journal=center_a(12)),
    Case("activity without digits reads 0", "center", env={"TET_ACTIVITY": "x5"}, journal=center_a(0)),
    Case("an old results file is replaced", "center", ["3"], setup="old_xres", journal=center(1, C3)),
    Case("times of day are local time", "center", env={"TZ": "<+0545>-05:45"}, utc_offset=5 * 3600 + 45 * 60,
         journal=center(2, C2, C3)),
    Case("a full disk: lines and codes lost are said on stderr, status 1", "center", ["2,3"] * 20, disk_full=True,
         status=1, stderr=[f"tcmfx_center: {CODE_LOST}"] * 40,
         journal=center(40, *[ic(i, 1, tp(i - 1, 7, "NORESULT", err(f"(journal.cpp, {{L}}) {CODE_LOST}")))
                              for i in (2, 3)] * 20)),
    Case("TET_ROOT unset", "center", env={"TET_ROOT": None}, status=1, stdout="",
         stderr=["tcmfx_center: (tcmfuncs.cpp, {L}) TET_ROOT null or not set"],
         journal=[err("(tcmfuncs.cpp, {L}) TET_ROOT null or not set")]),
    Case("TET_ROOT empty", "center", env={"TET_ROOT": ""}, status=1, stdout="",
         stderr=["tcmfx_center: (tcmfuncs.cpp, {L}) TET_ROOT null or not set"],
         journal=[err("(tcmfuncs.cpp, {L}) TET_ROOT null or not set")]),
    Case("results file cannot be created", "center", setup="xres_dir", status=1, stdout="",
         stderr=["tcmfx_center: (ictp.cpp, {L}) cannot create results file: {CWD}/tet_xres: Is a directory"],
         journal=None),
    Case("working directory over 1023 characters", "center", setup="long_cwd", status=1, stdout="",
         stderr=["tcmfx_center: (ictp.cpp, {L}) getcwd() failed: Numerical result out of range"], journal=None),
    Case("version mismatch", "version", setup="old_xres", status=1, stdout="",
         stderr=["tcmfx_version: using wrong version of the API library",
                 "tcmfx_version: expected version: Single-threaded 3.7-lite",
                 "tcmfx_version: found    version: Single-threaded 3.6 extra"],
         journal=["stale line"]),
    Case("argument count 0 runs every IC as TCM", "argc0",
         journal=[start(1), *ic(1, 1, tp(1, 0, "PASS"))]),
    Case("argument count 0 names the program TCM", "argc0", env={"TET_ROOT": None}, status=1, stdout="",
         stderr=["TCM: (tcmfuncs.cpp, {L}) TET_ROOT null or not set"],
         journal=[err("(tcmfuncs.cpp, {L}) TET_ROOT null or not set")]),
    Case("empty test list", "empty", journal=[start(0), info(0, "startup"), info(0, "cleanup")]),
    Case("empty test list ignores arguments", "empty", ["1"], journal=[start(0), info(0, "startup"),
                                                                      info(0, "cleanup")]),
    Case("undefined lowest IC", "negfirst", status=1,
         journal=[err("tet_getminic() returns 0 but tet_isdefic(0) returns FALSE!")]),
    Case("ICs 1 and INT_MAX: every IC at once", "wide",
         journal=[start(2), *ic(1, 1, tp(1, 0, "PASS")), *ic(2147483647, 1, tp(2, 0, "PASS"))]),
    Case("1,all skips to INT_MAX at once", "wide", ["1,all"],
         journal=[start(2), *ic(1, 1, tp(1, 0, "PASS")), *ic(2147483647, 1, tp(2, 0, "PASS"))]),
    Case("an IC beyond int does not wrap onto IC 1", "wide", ["4294967297"],
         journal=[not_defined(4294967297), start(0)]),
    Case("no startup or cleanup; SIGTERM still ends with 1", "nohooks", status=1,
         journal=[start(2), *ic(1, 1, tp(1, 0, "PASS")), ic_start(2, 1), tp_start(2),
                  info(2, "unexpected signal 15 (SIGTERM) received"),
                  err("Abandoning test case: received signal SIGTERM")]),

    # Test purpose behaviours.
    Case("pass and fail; lines split at newlines", "behaviours", ["1"], journal=behaviours(1, B[1])),
    Case("nothing recorded is NORESULT", "behaviours", ["2"], journal=behaviours(1, B[2])),
    Case("SIGSEGV in a TP is UNRESOLVED", "behaviours", ["4"], journal=behaviours(1, B[4])),
    Case("child reports; deleted TP is UNINITIATED", "behaviours", ["5"], journal=behaviours(1, B[5])),
    Case("stray signal in a TP", "behaviours", ["7"], journal=behaviours(1, B[7])),
    Case("signal in a forked child", "behaviours", ["8"], journal=behaviours(1, B[8])),
    Case("forked child returning from the TP", "behaviours", ["9"], journal=behaviours(1, B[9])),
    Case("code without a name", "behaviours", ["10"], journal=behaviours(1, B[10])),
    Case("code without an abort action", "behaviours", ["11"], journal=behaviours(1, B[11])),
    Case("aborting code ends the run after cleanup", "behaviours", ["11,1"], codes=CODES, status=1,
         journal=behaviours(2, B_ABORT, end=[])),
    Case("SIGTERM in a TP", "behaviours", ["12,1"], status=1, journal=behaviours(2, B_SIGTERM, end=[])),
    Case("segmentation-fault handler of the test source", "behaviours", ["13"], status=-signal.SIGSEGV,
         tmp_left=True, journal=[start(1), info(0, "startup"), ic_start(13, 1), tp_start(13),
                                 info(13, "[TET_SEGFAULT]:: segmentation fault in file: behaviours")]),
    Case("real-time signal in a TP", "behaviours", ["14"], journal=behaviours(1, B[14])),
    Case("manager's dispositions in a TP", "behaviours", ["15"],
         journal=behaviours(1, ic(15, 1, tp(15, 0, "PASS", info(15, "not handled: 9 17 19 32 33"),
                                                info(15, "handled, not blockable: 4 7 8 11", 2))))),
    Case("ignored and left signals in a TP", "behaviours", ["15"],
         config="TET_SIG_IGN=40\nTET_SIG_LEAVE=41,42\nTET_RTSIG_IGN=no\n",
         journal=behaviours(1, ic(15, 1, tp(15, 0, "PASS", info(15, "not handled: 9 17 19 32 33 40 41 42"),
                                                info(15, "handled, not blockable: 4 7 8 11", 2))))),
    Case("signal in the cleanup after SIGTERM abandons", "behaviours", ["12"], env={"FX_CLEANUP_RAISE": "10"},
         status=1, journal=behaviours(1, B_SIGTERM, end=[err("Abandoning testset: caught unexpected signal 10 (SIGUSR1)")])),
    Case("the cleanup after SIGTERM runs under the manager's handlers, not the TP's", "behaviours", ["17"],
         env={"FX_CLEANUP_RAISE": "11"}, status=1,
         journal=behaviours(1, [ic_start(17, 1), tp_start(17), info(17, "unexpected signal 15 (SIGTERM) received"),
                                TERM, info(0, "cleanup")],
                            end=[err("Abandoning testset: caught unexpected signal 11 (SIGSEGV)")])),
    Case("a cleanup after SIGTERM that never returns is cut short", "behaviours", ["12"],
         env={"FX_CLEANUP_HANG": "1"}, status=1,
         journal=behaviours(1, B_SIGTERM, end=[err("cleanup after SIGTERM did not end within 5 s")])),
    Case("the watchdog has started before a startup that forks", "behaviours", ["1"], env={"FX_STARTUP_FORK": "1"},
         fault={"VEYRA_THREAD_START_DELAY_MS": "1000"}, journal=behaviours(1, B[1])),
    # After a signal that jumped out of a TP, a step that waits on what the TP held is cut short
    # (30 s, here a tenth of it).
    Case("a cleanup waiting on a lock that a signal left held is cut short", "held", ["1,2"], status=1,
         fault=WAIT_TENTH, journal=[start(2), info(0, "startup"), *HELD_SIGNAL, *ic(2, 1, tp(2, 0, "PASS")),
                                    info(0, "cleanup"), err(f"cleanup after {HELD_AFTER} did not end within 30 s")]),
    Case("a TP waiting on a lock that a signal left held is cut short", "held", ["1,3"], status=1,
         fault=WAIT_TENTH, journal=[start(2), info(0, "startup"), *HELD_SIGNAL, ic_start(3, 1), tp_start(3),
                                    err(f"TP 3 after {HELD_AFTER} did not end within 30 s")]),
    Case("the end of the TP that a signal left holding the lock is cut short", "held", ["1,2"],
         env={"FX_END_TAKES_LOCK": "1"}, status=1, fault=WAIT_TENTH,
         journal=[start(2), info(0, "startup"), ic_start(1, 1), tp_start(1),
                  info(1, "unexpected signal 10 (SIGUSR1) received"),
                  err(f"TP 1 after {HELD_AFTER} did not end within 30 s")]),
    Case("the lock without the signal: the run ends as before", "held", ["2,3"], env={"FX_END_TAKES_LOCK": "1"},
         fault=WAIT_TENTH,
         journal=[start(2), info(0, "startup"), *ic(2, 1, tp(2, 0, "PASS")), *ic(3, 1, tp(3, 0, "PASS")),
                  info(0, "cleanup")]),
    Case("every IC in order up to SIGTERM", "behaviours", status=1,
         journal=behaviours(15, *[B[i] for i in (1, 2, 4, 5, 7, 8, 9, 10, 11)], B_SIGTERM, end=[])),
    Case("environment during and after a TP", "behaviours", ["1"], env={"FX_SHOW_ENV": "1", "TET_TIARGS": "-Tx=0 -Ty=0"},
         journal=[err("(util.cpp, {L}) unknown trace flag ignored: x"),
                  err("(util.cpp, {L}) unknown trace flag ignored: y"), start(1), info(0, "startup"), ic_start(1, 2), tp_start(1), info(1, "one"), info(1, "two", 2),
                  info(1, "TET_RESFILE={CWD}/tet_xres", 3), info(1, "TET_TMPRESFILE={CWD}/tet_res.tmp", 4),
                  info(1, "TET_TIARGS=-Tx=0 -Ty=0", 5), "220|0 1 0 {T}|PASS",
                  *tp(2, 1, "FAIL", info(2, "[TET_FAIL]:: behaviours[42] : Test has failed..")),
                  "410|0 1 2 {T}|IC End", info(0, "cleanup"), info(0, "TET_TMPRESFILE=", 2)]),

    # Signals outside test purposes and the signal configuration.
    Case("signal in the startup abandons without cleanup", "behaviours", ["1"], env={"FX_STARTUP_RAISE": "10"},
         status=1, journal=[start(1), info(0, "startup"),
                            err("Abandoning testset: caught unexpected signal 10 (SIGUSR1)")]),
    Case("SIGTERM in the startup runs the cleanup", "behaviours", ["1"], env={"FX_STARTUP_RAISE": "15"},
         status=1, journal=[start(1), info(0, "startup"), err("Abandoning test case: received signal SIGTERM"),
                            info(0, "cleanup")]),
    Case("signal in the cleanup abandons", "behaviours", ["2"], env={"FX_CLEANUP_RAISE": "10"}, status=1,
         journal=behaviours(1, B[2], end=[info(0, "cleanup"),
                                          err("Abandoning testset: caught unexpected signal 10 (SIGUSR1)")])),
    Case("a signal the last TP ignored abandons the cleanup", "behaviours", ["16"], env={"FX_CLEANUP_RAISE": "10"},
         status=1, journal=behaviours(1, ic(16, 1, tp(16, 0, "PASS")), end=[
             info(0, "cleanup"), err("Abandoning testset: caught unexpected signal 10 (SIGUSR1)")])),
    Case("startup's handlers stay with tet_nosigreset", "behaviours", ["7"], env={"FX_NOSIGRESET": "1"}, status=1,
         journal=[start(1), info(0, "startup"), ic_start(7, 1), tp_start(7),
                  err("Abandoning testset: caught unexpected signal 10 (SIGUSR1)")]),
    Case("TET_SIG_IGN entries at blanks and commas", "behaviours", ["14"], config="TET_SIG_IGN=  40,,41 \n",
         journal=behaviours(1, B_TP_PASS)),
    Case("TET_SIG_IGN refuses standard signals", "behaviours", ["7"], config="TET_SIG_IGN=10,99,x40\n",
         journal=[start(1), err('warning: illegal entry "10" in TET_SIG_IGN ignored'),
                  err('warning: sigaddset() failed on entry "99" in TET_SIG_IGN'),
                  err('warning: sigaddset() failed on entry "x40" in TET_SIG_IGN'),
                  info(0, "startup"), *B[7], info(0, "cleanup")]),
    Case("a name given again takes the later value, among 200000 variables", "behaviours", ["14"],
         config="TET_SIG_IGN=41\n" + "".join(f"VARIABLE_{i:06}=value {i}\n" for i in range(200000)) + "TET_SIG_IGN=40\n",
         journal=behaviours(1, B_TP_PASS)),
    Case("a line over 8192 bytes is reported and skipped", "behaviours", ["14"],
         config="TET_SIG_IGN=40\nTET_SIG_IGN=" + "41," * 3000 + "41\n",
         journal=[err("(config.cpp, {L}) line 2 of configuration file longer than 8192 bytes, ignored: {ROOT}/config"),
                  *behaviours(1, B_TP_PASS)]),
    Case("a configuration file of 17 MiB without a newline ends at once with bounded memory", "center", ["3"],
         setup="special_files", env={"TET_CONFIG": "{ROOT}/zeros"}, max_rss_mb=100, journal=[
             err("(config.cpp, {L}) line 1 of configuration file longer than 8192 bytes, ignored: {ROOT}/zeros"),
             err("(config.cpp, {L}) configuration file longer than 16777216 bytes, the rest ignored: {ROOT}/zeros"),
             *center(1, C3)]),
    *[Case(f"TET_CONFIG naming {what} is reported", "center", ["3"], setup="special_files", env={"TET_CONFIG": path},
           journal=[err(f"(config.cpp, {{L}}) can't open configuration file {path}: {reason}"), *center(1, C3)])
      for what, path, reason in [("a directory", "/", "Is a directory"),
                                 ("a missing file", "/nonexistent/config", "No such file or directory"),
                                 ("a FIFO", "{ROOT}/fifo", "not a regular file"),
                                 ("a socket", "{ROOT}/socket", "No such device or address"),
                                 ("a device", "/dev/zero", "not a regular file")]],
    Case("TET_RESCODES_FILE naming a FIFO is reported", "behaviours", ["11"], setup="special_files",
         config="TET_RESCODES_FILE={ROOT}/fifo\n",
         journal=[err("(config.cpp, {L}) can't open result codes file {ROOT}/fifo: not a regular file"),
                  *behaviours(1, B[11])]),
    Case("TET_RTSIG_IGN true ignores real-time signals", "behaviours", ["14"], config="TET_RTSIG_IGN=t\n",
         journal=behaviours(1, B_TP_PASS)),
    Case("TET_RTSIG_IGN false leaves them handled", "behaviours", ["14"], config="TET_RTSIG_IGN=False\n",
         journal=behaviours(1, B[14])),
    Case("TET_SIG_LEAVE leaves the disposition alone", "behaviours", ["14"], config="TET_SIG_LEAVE=40\n",
         status=-40, tmp_left=True, journal=[start(1), info(0, "startup"), ic_start(14, 1), tp_start(14)]),
    Case("TET_RTSIG_LEAVE leaves the disposition alone", "behaviours", ["14"], config="TET_RTSIG_LEAVE=TRUE\n",
         status=-40, tmp_left=True, journal=[start(1), info(0, "startup"), ic_start(14, 1), tp_start(14)]),

    # Signals inside the manager's own steps are outside a test purpose.
    Case("signal in the first TP start abandons", "inject", env={"FX_RAISE": "10:1"}, status=1,
         journal=[start(2), info(0, "startup"), ic_start(1, 1), tp_start(1),
                  err("Abandoning testset: caught unexpected signal 10 (SIGUSR1)")]),
    Case("signal in a TP end abandons, one result line at most", "inject", env={"FX_RAISE": "10:2"}, status=1,
         journal=[start(2), info(0, "startup"), ic_start(1, 1), tp_start(1),
                  err("Abandoning testset: caught unexpected signal 10 (SIGUSR1)")]),
    Case("signal in the next TP start abandons", "inject", env={"FX_RAISE": "10:3"}, status=1,
         journal=[start(2), info(0, "startup"), *ic(1, 1, tp(1, 0, "PASS")), ic_start(2, 1), tp_start(2),
                  err("Abandoning testset: caught unexpected signal 10 (SIGUSR1)")]),
    Case("SIGTERM in a TP end runs the cleanup", "inject", env={"FX_RAISE": "15:2"}, status=1,
         journal=[start(2), info(0, "startup"), ic_start(1, 1), tp_start(1),
                  err("Abandoning test case: received signal SIGTERM"), info(0, "cleanup")]),

    # A library that installs handlers of its own leaves the manager's in force.
    Case("a library cannot take the signals in the startup or a TP", "foreign", ["1"],
         journal=[start(1), info(0, "startup"), info(0, FOREIGN_KEPT, 2),
                  *ic(1, 1, tp(1, 0, "PASS", info(1, FOREIGN_KEPT))), info(0, "cleanup")]),
    Case("SIGTERM in the startup after a library took the signals", "foreign", ["1"],
         env={"FX_STARTUP_RAISE": "15"}, status=1,
         journal=[start(1), info(0, "startup"), info(0, FOREIGN_KEPT, 2), TERM, info(0, "cleanup")]),
    Case("SIGTERM in a TP after a library took the signals", "foreign", ["2,1"], status=1,
         journal=[start(2), info(0, "startup"), info(0, FOREIGN_KEPT, 2), ic_start(2, 1), tp_start(2),
                  info(2, "unexpected signal 15 (SIGTERM) received"), TERM, info(0, "cleanup")]),
    Case("the test source's own handlers replace the manager's", "foreign", ["3"],
         journal=[start(1), info(0, "startup"), info(0, FOREIGN_KEPT, 2),
                  *ic(3, 1, tp(3, 0, "PASS", info(3, "own handlers ran for: 1012"))), info(0, "cleanup")]),

    # The toolkit's initialisation in the startup installs handlers of its own (stderr is the toolkit's).
    Case("the manager's handlers hold in the startup and every TP after elm_init", "elm", toolkit=True,
         stderr=None, status=1,
         journal=[start(2), info(0, "startup"), info(0, ELM_KEPT, 2),
                  *ic(1, 1, tp(1, 2, "UNRESOLVED", info(1, "unexpected signal 10 (SIGUSR1) received"))),
                  ic_start(2, 1), tp_start(2), info(2, "unexpected signal 15 (SIGTERM) received"), TERM,
                  info(0, "cleanup")]),
    Case("SIGTERM in the startup after elm_init", "elm", env={"FX_STARTUP_RAISE": "15"}, toolkit=True,
         stderr=None, status=1, journal=[start(2), info(0, "startup"), info(0, ELM_KEPT, 2), TERM, info(0, "cleanup")]),
    Case("with tet_nosigreset the startup's handlers take the signals in the TPs", "elm",
         env={"FX_NOSIGRESET": "1"}, toolkit=True, stderr=None, status=1,
         journal=[start(2), info(0, "startup"), info(0, ELM_KEPT, 2), ic_start(1, 1), tp_start(1),
                  err("Abandoning testset: caught unexpected signal 10 (SIGUSR1)")]),
]

def prepare(case, root):
    run = os.path.join(root, "run")
    os.mkdir(run)
    if case.setup == "old_xres":
        with open(os.path.join(run, "tet_xres"), "w") as f:
            f.write("stale line\n")
    elif case.setup == "xres_dir":
        os.mkdir(os.path.join(run, "tet_xres"))
        open(os.path.join(run, "tet_xres", "keep"), "w").close()
    elif case.setup == "special_files":
        # Files that are not regular, beside the case's configuration file, and a sparse one.
        os.mkfifo(os.path.join(root, "fifo"))
        with socket.socket(socket.AF_UNIX) as sock:
            sock.bind(os.path.join(root, "socket"))
        with open(os.path.join(root, "zeros"), "wb") as f:
            f.truncate(17 * 1024 * 1024)
    elif case.setup == "long_cwd":
        for _ in range(6):
            run = os.path.join(run, "d" * 200)
        os.makedirs(run)
    return run


def check_journal(lines):
    """One result line per started test purpose, in order."""
    problems, open_tp = [], None
    for line in lines:
        code, _, rest = line.partition("|")
        fields = rest.split("|", 1)[0].split()
        if code == "200":
            if open_tp is not None:
                problems.append(f"TP {fields[1]} starts while TP {open_tp} has no result")
            open_tp = fields[1]
        elif code == "220":
            if open_tp != fields[1]:
                problems.append(f"result line for TP {fields[1]} without its start")
            open_tp = None
    return problems


# Runs the program in a private mount namespace with its working directory on a tmpfs of one
# page (so the results file fills it at once), writes the program's pid to a file, and copies
# what it left there back into the directory beneath.
# A mount namespace of its own; for a user who is not root, inside a user namespace (as its root).
NAMESPACES = ["--mount"] if os.geteuid() == 0 else ["--user", "--map-root-user", "--mount"]
FULL_DISK = """run=$1 keep=$2 pidfile=$3; shift 3
mount -n --bind "$run" "$keep" && mount -n -t tmpfs -o size=4k tmpfs "$run" && cd "$run" || exit 125
/bin/sh -c 'echo $$ >"$0"; exec "$@"' "$pidfile" "$@"
rc=$?
cp -a "$run/." "$keep/"
exit $rc
"""


def run_program(command, cwd, env, timeout=20):
    """Runs the command, killing it after the time-out, and reads its output to the end (so
    also until anything it started that holds its output, such as a toolkit helper, is done).
    Returns its pid, exit status, stdout, stderr, peak resident memory in KiB and whether it
    was killed."""
    proc = subprocess.Popen(command, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            umask=0o022)
    timed_out = threading.Event()

    def stop():
        timed_out.set()
        proc.kill()

    timer = threading.Timer(timeout, stop)
    timer.start()
    errout = []
    reader = threading.Thread(target=lambda: errout.append(proc.stderr.read()))
    reader.start()
    out = proc.stdout.read()
    reader.join()
    _, status, usage = os.wait4(proc.pid, 0)
    timer.cancel()
    proc.returncode = os.waitstatus_to_exitcode(status)
    proc.stdout.close()
    proc.stderr.close()
    return (proc.pid, proc.returncode, out.decode(errors="replace"), errout[0].decode(errors="replace"),
            usage.ru_maxrss, timed_out.is_set())


def add_lost_lines(text, errlines, prog):
    """A journal that filled the disk: the lines that stderr reports as lost complete it. The
    results file may end in a line cut short, which must then be the first one lost. Returns
    the completed journal, the rest of stderr and any problems."""
    marker = f"tcmfx_{prog}: can't write to results file: No space left on device: "
    lost = [line[len(marker):] for line in errlines if line.startswith(marker)]
    rest = [line for line in errlines if not line.startswith(marker)]
    problems = [] if lost else ["no journal line was reported lost"]
    if text and not text.endswith("\n"):
        written, _, cut = text.rpartition("\n")
        if not lost or not lost[0].startswith(cut):
            problems.append(f"the cut last line {cut!r} is not the first line reported lost")
        text = written + "\n" if written else ""
    return text + "".join(line + "\n" for line in lost), rest, problems


def check_times(lines, offset, since, until):
    """Every time of day in the journal is the wall-clock time of the run at the UTC offset."""
    day = 86400
    run = {(t + offset) % day for t in range(int(since) - 1, int(until) + 2)}
    problems = []
    for line in lines:
        m = re.fullmatch(r"(?:400|200|220|410)\|[^|]* (\d\d):(\d\d):(\d\d)\|.*", line)
        if m and int(m[1]) * 3600 + int(m[2]) * 60 + int(m[3]) not in run:
            problems.append(f"time of day in {line!r} is not the run's at UTC offset {offset} s")
    return problems


def run_case(case, bindir, keep, libc_fault):
    root = tempfile.mkdtemp(prefix="tcm-case-")
    problems = []
    try:
        cwd = prepare(case, root)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TET_ROOT": cwd}
        for k in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if k in os.environ:
                env[k] = os.environ[k]
        config_lines = (case.config or "").replace("{ROOT}", root)
        if case.codes is not None:
            with open(os.path.join(root, "codes"), "w") as f:
                f.write(case.codes)
            config_lines += "TET_RESCODES_FILE=%s\n" % os.path.join(root, "codes")
        if config_lines:
            with open(os.path.join(root, "config"), "w") as f:
                f.write(config_lines)
            env["TET_CONFIG"] = os.path.join(root, "config")
        if case.toolkit:
            for d in ("home", "xdg"):
                os.mkdir(os.path.join(root, d), 0o700)
            # TMPDIR: the toolkit's desktop-file daemon leaves a log file there.
            env.update(HOME=os.path.join(root, "home"), XDG_RUNTIME_DIR=os.path.join(root, "xdg"), TMPDIR=root,
                       DISPLAY=os.environ["DISPLAY"], ECORE_NO_SYSTEM_MODULES="1", EINA_LOG_BACKTRACE="0")
        if case.fault is not None:
            env.update(case.fault, **preload_env(libc_fault))
        for k, v in case.env.items():
            if v is None:
                env.pop(k, None)
            else:
                env[k] = v.replace("{ROOT}", root)
        command = [os.path.join(bindir, "tcmfx_" + case.prog), *case.args]
        pidfile = os.path.join(root, "pid")
        if case.disk_full:
            os.mkdir(os.path.join(root, "keep"))
            command = ["unshare", *NAMESPACES, "--propagation", "private", "--", "/bin/sh", "-c", FULL_DISK, "full",
                       cwd, os.path.join(root, "keep"), pidfile, *command]
        since = time.time()
        started = time.monotonic()
        pid, status, out, errout, max_rss, timed_out = run_program(command, cwd, env)
        elapsed = time.monotonic() - started
        until = time.time()
        if case.disk_full:
            pid = int(open(pidfile).read()) if os.path.isfile(pidfile) else -1
        if timed_out:
            problems.append("timed out")

        if status != case.status:
            problems.append(f"exit status {status}, expected {case.status}")
        if out != case.stdout:
            problems.append(f"stdout {out!r}, expected {case.stdout!r}")
        xres = os.path.join(cwd, "tet_xres")
        text = open(xres, errors="replace").read() if os.path.isfile(xres) else "(no tet_xres)\n"
        # LeakSanitizer in a process forked by a test purpose cannot stop the manager's watchdog
        # thread, which the fork did not copy, and says so.
        got = [line for line in errout.splitlines() if not LSAN_FORK_NOTICE.fullmatch(line)]
        if case.disk_full:
            text, got, lost_problems = add_lost_lines(text, got, case.prog)
            problems += lost_problems
        if case.stderr is not None:
            want = [pattern(p, pid, cwd, root) for p in case.stderr]
            if len(got) != len(want) or not all(re.fullmatch(w, g) for w, g in zip(want, got)):
                problems.append("stderr:\n    " + "\n    ".join(got) + "\n  expected:\n    " +
                                "\n    ".join(case.stderr))
        if case.journal is None:
            if os.path.isfile(xres):
                problems.append("tet_xres exists")
        else:
            lines = text.splitlines()
            want = [pattern(p, pid, cwd, root) for p in case.journal]
            bad = [i for i, (w, g) in enumerate(zip(want, lines)) if not re.fullmatch(w, g)]
            if len(lines) != len(want) or bad:
                first = bad[0] if bad else min(len(lines), len(want))
                problems.append(f"journal differs at line {first + 1}:\n    " + "\n    ".join(lines) +
                                "\n  expected:\n    " + "\n    ".join(case.journal))
            problems += check_journal(lines)
            if case.utc_offset is not None:
                problems += check_times(lines, case.utc_offset, since, until)
            if case.setup != "old_xres" or case.prog != "version":
                mode = stat.S_IMODE(os.stat(xres).st_mode) if os.path.isfile(xres) else None
                if mode != 0o666:
                    problems.append(f"tet_xres mode {mode and oct(mode)}, expected 0o666")
        tmp_exists = os.path.exists(os.path.join(cwd, "tet_res.tmp"))
        if tmp_exists != case.tmp_left:
            problems.append("tet_res.tmp " + ("left behind" if tmp_exists else "missing"))
        if elapsed > 10:
            problems.append(f"took {elapsed:.1f} s")
        if case.max_rss_mb is not None and max_rss > case.max_rss_mb * 1024:
            problems.append(f"peak memory {max_rss // 1024} MB, expected at most {case.max_rss_mb} MB")
    finally:
        if not keep:
            shutil.rmtree(root, ignore_errors=True)
    return problems


EXPORTS = {"tet_testlist", "tet_startup", "tet_cleanup", "tet_blockable_sigs"}


def check_exports(programs):
    """The toolkit-program symbols stand in each program's dynamic symbol table."""
    failed = 0
    for prog in programs:
        out = subprocess.run(["nm", "-D", "--defined-only", prog], capture_output=True, text=True, check=True).stdout
        names = {line.split()[-1] for line in out.splitlines() if line.strip()}
        missing = EXPORTS - names
        print(("FAIL " if missing else "ok   ") + os.path.basename(prog) + (f": missing {sorted(missing)}" if missing else ""))
        failed += bool(missing)
    return 1 if failed else 0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bin", help="folder of the fixture programs")
    ap.add_argument("--exports", nargs="+", metavar="PROGRAM", help="check the dynamic symbols of these programs")
    ap.add_argument("--only", help="run the cases whose name contains this text")
    ap.add_argument("--keep", action="store_true", help="keep each case's folder")
    ap.add_argument("--libc-fault", default="-", help='the libc-fault preload, or "-" where it is not built')
    ap.add_argument("--toolkit", action="store_true",
                    help="run the cases that load the toolkit, under a virtual X server of their own")
    args = ap.parse_args()
    if args.exports:
        return check_exports(args.exports)
    cases = [c for c in CASES if c.toolkit == args.toolkit and (not args.only or args.only in c.name)]
    if any(c.disk_full for c in cases):
        skip_without_private_tmp(os.path.join(SOURCE, "tools", "isolate"))
    xvfb = start_xvfb() if args.toolkit else None
    try:
        return run_cases(cases, args)
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()


def start_xvfb():
    """A virtual X server on a display number of its own choosing."""
    rfd, wfd = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(wfd), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            pass_fds=[wfd], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(wfd)
    with os.fdopen(rfd) as r:
        display = r.readline().strip()
    if not display:
        proc.kill()
        raise SystemExit("Xvfb did not start")
    os.environ["DISPLAY"] = ":" + display
    return proc


def run_cases(cases, args):
    failed = 0
    skipped = [c for c in cases if c.fault is not None and args.libc_fault == "-"]
    for case in skipped:
        print(f"skip {case.prog} {' '.join(case.args)!r}: {case.name} (no libc-fault preload in this build)")
    cases = [c for c in cases if c not in skipped]
    for case in cases:
        problems = run_case(case, args.bin, args.keep, args.libc_fault)
        print(("FAIL " if problems else "ok   ") + f"{case.prog} {' '.join(case.args)!r}: {case.name}")
        for p in problems:
            print("  " + p)
        failed += bool(problems)
    print(f"{failed} of {len(cases)} cases failed" if failed else f"all {len(cases)} cases passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
