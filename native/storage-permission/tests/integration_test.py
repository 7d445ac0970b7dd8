#!/usr/bin/python3
"""Process-level tests of storage-permission-suite.

usage: integration_test.py ISOLATE PROGRAM LIBC_FAULT_LIBRARY|-

Every case runs the module in its own private /tmp with the storage stand-in set up by
VEYRA_STANDIN (and, for some cases, entries prepared in the storage directories first) and
compares the verdict file, the whole held test log, the storage call the module made and the
storage tree it left behind. LIBC_FAULT_LIBRARY ("-" in sanitizer builds) is the preload that
fails the module's allocation of the full path, or its closing or removal of the entry.
"""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "tests" / "support"))
from isolated_run import DIRECTORY, FAILED_START, check_table, every_body_fails_somewhere, not_written, run_isolated, verdict_problems, skip_without_private_tmp, preload_env, OTHER_USERS  # noqa: E402

ISOLATE, PROGRAM, LIBC_FAULT = sys.argv[1:4]

KINDS = ["Images", "Sounds", "Videos", "Camera", "Downloads", "Music", "Documents", "Others"]
STORAGES = ["internal", "external"]
GROUPS = [("CTc_CreateFileTo", "file", 0), ("CTc_CreateFileToExternal", "file", 1),
          ("CTc_CreateFolderTo", "folder", 0), ("CTc_CreateFolderToExternal", "folder", 1)]
# Every row in table order: (name, creation, storage id, directory type).
ROWS = [(f"{prefix}{kind}_p", creation, storage, kind_type)
        for prefix, creation, storage in GROUPS for kind_type, kind in enumerate(KINDS)]
ENTRY = {"file": "newFile.txt", "folder": "testFolder"}

TAG = "\\n[CTS_FILESYSTEMPERMISSION_CTC]"
ROOT = "storage"  # each case's storage root, in its private /tmp (VEYRA_STORAGE_ROOT)

# After each run the wrapper lists the storage tree (and /tmp/elsewhere, where a planted root
# link points): "path/" for a directory, "path: content"
# for a file. $3 prepares entries before the module runs; MODULE_PRELOAD is preloaded into the
# module only.
WRAPPER = r'''eval "$3"; LD_PRELOAD="${MODULE_PRELOAD:-}" "$1" "$2"; rc=$?
cd /tmp && find storage elsewhere -mindepth 1 2>/dev/null | sort | while read -r p; do
  if [ -d "$p" ]; then echo "$p/"; else echo "$p: $(cat "$p")"; fi
done > /tmp/tree
exit $rc'''


def directory(storage, kind_type):
    return f"/tmp/{ROOT}/{STORAGES[storage]}/{KINDS[kind_type]}"


def expected_log(name, creation, storage, kind_type, outcome, detail=None):
    """The held log of one case for an outcome of the creation function."""
    d = directory(storage, kind_type)
    full = f"{d}/{ENTRY[creation]}"
    lines = [f" Executing Testcase {name}"]
    listed = f" Storage Directory : {d}"
    created = f" File is created in {full}" if creation == "file" else f" Directory is created in {full}"
    if outcome == "created":
        lines += [listed, created]
    elif outcome == "close failed":
        lines += [listed, f" File close is failed in {d}", created]
    elif outcome == "remove failed":
        lines += [listed, f" File remove is failed in {d}" if creation == "file" else f" Directory remove is failed in {full}",
                  created]
    elif outcome == "unsupported":
        lines += [" Storage Not Supported "]
    elif outcome == "error":
        code, error_name = detail
        lines += [f" storage_get_directory is failed, error returned = {error_name} ({code})\n"]
    elif outcome == "no path":
        lines += [" No path is found under directory"]
    elif outcome == "missing":
        lines += ([] if creation == "file" else [listed]) + [" Directory does not exist"]
    elif outcome == "not created":
        lines += [listed, f" File is not created in {d}" if creation == "file" else f" Directory is not created in {full}"]
    elif outcome == "no memory":
        lines += [listed, "pszPath is NULL"]
    else:
        raise ValueError(outcome)
    return "".join(TAG + line for line in lines).encode()


VERDICT = {"created": 0, "close failed": 0, "remove failed": 0, "unsupported": 0, "missing": 0, "error": 1, "no path": 1, "not created": 1, "no memory": 1}


def tree(*entries):
    return "".join(entry + "\n" for entry in entries).encode()


def made(storage, kind_type, *extra):
    """The tree of a storage directory that the stand-in created, with entries left in it."""
    d = f"{ROOT}/{STORAGES[storage]}"
    return tree(f"{d}/", f"{d}/{KINDS[kind_type]}/", *(f"{d}/{KINDS[kind_type]}/{e}" for e in extra))


def case(label, row, settings, outcome, left, detail=None, prepare="", env=None):
    name, creation, storage, kind_type = row
    return (f"{name} [{label}]", name, settings, prepare, env or {}, VERDICT[outcome],
            expected_log(name, creation, storage, kind_type, outcome, detail), storage, kind_type, left)


HEALTHY = [case("healthy", row, "", "created", made(row[2], row[3])) for row in ROWS]

# The storage or the directory is not there on the device: the test passes without creating anything.
EXTERNAL = [row for row in ROWS if row[2] == 1]
NOT_THERE = (
    [case("no external storage", row, "storage.external=0", "unsupported", tree()) for row in EXTERNAL]
    + [case("no external storage", row, "storage.external=0", "created", made(0, row[3]))
       for row in ROWS if row[2] == 0 and row[3] in (0, 7)]
    + [case("kind not supported", row, f"storage.{row[2]}.unsupported={row[3]}", "unsupported", tree())
       for row in ROWS if row[3] in (2, 5)]
    + [case("directory missing", row, f"storage.{row[2]}.missing=1,{row[3]}", "missing", tree())
       for row in ROWS if row[3] in (3, 6)]
)

# Injected faults, one per row at least, rotating through the ways a storage answer goes wrong.
FAULT_KINDS = [
    ("operation failed", "force.storage_get_directory=-131054", "error", (-131054, "STORAGE_ERROR_OPERATION_FAILED")),
    ("invalid parameter", "force.storage_get_directory=-22", "error", (-22, "STORAGE_ERROR_INVALID_PARAMETER")),
    ("out of memory", "force.storage_get_directory=-12", "error", (-12, "STORAGE_ERROR_OUT_OF_MEMORY")),
    ("unnamed error", "force.storage_get_directory=-5", "error", (-5, "Unknown Error")),
    ("no path", "storage.path=null", "no path", None),
    ("empty path", "storage.path=empty", "no path", None),
    ("cannot create in it", None, "not created", None),
]


def fault(index, row):
    label, settings, outcome, detail = FAULT_KINDS[index % len(FAULT_KINDS)]
    storage, kind_type = row[2], row[3]
    if outcome == "not created":
        d = f"{ROOT}/{STORAGES[storage]}"
        return case(label, row, f"storage.{storage}.blocked={kind_type}", outcome,
                    tree(f"{d}/", f"{d}/{KINDS[kind_type]}: "))
    left = tree() if outcome == "error" else made(storage, kind_type)
    return case(label, row, settings, outcome, left, detail)


def prepared(row, what):
    d = directory(row[2], row[3])
    return f'mkdir -p {d} && {what}'


IMAGES_FILE, IMAGES_FOLDER = ROWS[0], ROWS[16]
REFUSED = (-131054, "STORAGE_ERROR_OPERATION_FAILED")
EXT_MUSIC_FILE, EXT_MUSIC_FOLDER = ROWS[13], ROWS[29]
FAULTS = [fault(i, row) for i, row in enumerate(ROWS)] + [
    # An entry of the fixed name that is already there is neither overwritten nor removed.
    case("file already there", IMAGES_FILE, "", "not created", made(0, 0, "newFile.txt: keep"),
         prepare=prepared(IMAGES_FILE, f"echo keep > {directory(0, 0)}/newFile.txt")),
    case("file already there", EXT_MUSIC_FILE, "", "not created", made(1, 5, "newFile.txt: keep"),
         prepare=prepared(EXT_MUSIC_FILE, f"echo keep > {directory(1, 5)}/newFile.txt")),
    case("link of the file's name", IMAGES_FILE, "", "not created", made(0, 0, "newFile.txt: "),
         prepare=prepared(IMAGES_FILE, f"ln -s /tmp/target {directory(0, 0)}/newFile.txt")),
    case("folder already there", IMAGES_FOLDER, "", "not created", made(0, 0, "testFolder/"),
         prepare=prepared(IMAGES_FOLDER, f"mkdir {directory(0, 0)}/testFolder")),
    case("folder already there", EXT_MUSIC_FOLDER, "", "not created", made(1, 5, "testFolder/"),
         prepare=prepared(EXT_MUSIC_FOLDER, f"mkdir {directory(1, 5)}/testFolder")),
    # A storage root that is a link or belongs to another user is refused: nothing is made.
    case("root a link", IMAGES_FOLDER, "", "error", tree(), REFUSED,
         prepare=f"mkdir /tmp/elsewhere && ln -s /tmp/elsewhere /tmp/{ROOT}"),
    case("root a link", EXT_MUSIC_FILE, "", "error", tree(), REFUSED,
         prepare=f"mkdir /tmp/elsewhere && ln -s /tmp/elsewhere /tmp/{ROOT}"),
    # A root named with "." or ".." after a link, or one that others may write, is refused too.
    case("root a link named with /.", IMAGES_FILE, "", "error", tree(), REFUSED,
         prepare="mkdir /tmp/elsewhere && ln -s /tmp/elsewhere /tmp/store", env={"VEYRA_STORAGE_ROOT": "/tmp/store/."}),
    case("root a link named with /sub/..", IMAGES_FOLDER, "", "error", tree("elsewhere/sub/"), REFUSED,
         prepare="mkdir -p /tmp/elsewhere/sub && ln -s /tmp/elsewhere /tmp/store",
         env={"VEYRA_STORAGE_ROOT": "/tmp/store/sub/.."}),
    case("root others may write", IMAGES_FILE, "", "error", tree(), REFUSED, prepare=f"mkdir -m 0777 /tmp/{ROOT}"),
    case("root /tmp", IMAGES_FOLDER, "", "error", tree(), REFUSED, env={"VEYRA_STORAGE_ROOT": "/tmp"}),
    # A level below the root that others may write is refused (another user could swap it for a link).
    case("storage others may write", IMAGES_FILE, "", "error", tree(f"{ROOT}/internal/"), REFUSED,
         prepare=f"mkdir -p /tmp/{ROOT} && mkdir -m 0777 /tmp/{ROOT}/internal"),
    case("kind others may write", EXT_MUSIC_FOLDER, "", "error", tree(f"{ROOT}/external/", f"{ROOT}/external/Music/"),
         REFUSED, prepare=f"mkdir -p /tmp/{ROOT}/external && mkdir -m 0777 /tmp/{ROOT}/external/Music"),
]
if OTHER_USERS:
    FAULTS += [
        case("root of another user", IMAGES_FILE, "", "error", tree(), REFUSED,
             prepare=f"mkdir /tmp/{ROOT} && chown nobody /tmp/{ROOT}"),
        case("storage of another user", EXT_MUSIC_FILE, "", "error", tree(f"{ROOT}/external/"), REFUSED,
             prepare=f"mkdir -p /tmp/{ROOT}/external && chown nobody /tmp/{ROOT}/external"),
        # A link on the way to the root that another user owns (and could switch) is not followed.
        case("another user's link on the way", IMAGES_FILE, "", "error", tree(), REFUSED,
             prepare="mkdir /tmp/elsewhere && ln -s /tmp/elsewhere /tmp/vlink && chown -h nobody /tmp/vlink",
             env={"VEYRA_STORAGE_ROOT": "/tmp/vlink/s3"}),
    ]
LIBC_CASES = []
if LIBC_FAULT != "-":
    # The full path cannot be allocated: nothing was tried, so the test does not pass.
    for row in (IMAGES_FILE, ROWS[14], IMAGES_FOLDER, ROWS[30]):
        size = len(directory(row[2], row[3])) + len(ENTRY[row[1]]) + 2
        FAULTS.append(case("no memory for the path", row, "", "no memory", made(row[2], row[3]),
                           env={"MODULE_PRELOAD": LIBC_FAULT, "VEYRA_MALLOC_FAIL_SIZE": str(size)}))
    # Closing or removing the entry fails after it was created: logged, and the test still passes.
    LIBC_CASES = [
        case("close fails", IMAGES_FILE, "", "close failed", made(0, 0),
             env={"MODULE_PRELOAD": LIBC_FAULT, "VEYRA_FAIL_CALLS": "fclose"}),
        case("remove fails", EXT_MUSIC_FILE, "", "remove failed", made(1, 5, "newFile.txt: "),
             env={"MODULE_PRELOAD": LIBC_FAULT, "VEYRA_FAIL_CALLS": "remove"}),
        case("remove fails", IMAGES_FOLDER, "", "remove failed", made(0, 0, "testFolder/"),
             env={"MODULE_PRELOAD": LIBC_FAULT, "VEYRA_FAIL_CALLS": "rmdir"}),
    ]


def run_one(c):
    label, name, settings, prepare, extra_env, verdict, log, storage, kind_type, left = c
    env = {"VEYRA_STANDIN": settings, "VEYRA_STANDIN_TRACE": "/tmp/trace", "VEYRA_STORAGE_ROOT": f"/tmp/{ROOT}",
           **extra_env}
    if "MODULE_PRELOAD" in env:
        preloads = preload_env(env["MODULE_PRELOAD"])
        env.update(MODULE_PRELOAD=preloads["LD_PRELOAD"], LD_LIBRARY_PATH=preloads["LD_LIBRARY_PATH"])
    outcome = run_isolated(ISOLATE, "/bin/sh", ["-c", WRAPPER, "wrapper", PROGRAM, name, prepare],
                           {"tclog": b"log of an earlier run"}, env=env)
    problems = []
    if outcome.status != 0:
        problems.append(f"exit status {outcome.status}, stderr {outcome.stderr[-300:]!r}")
    problems += verdict_problems(outcome, verdict)
    if outcome.files.get("tclog") != log:
        problems.append(f"/tmp/tclog:\n       got  {outcome.files.get('tclog')!r}\n       want {log!r}")
    calls = [line for line in outcome.files.get("trace", b"").decode().splitlines()
             if line.startswith("storage_get_directory")]
    want_call = f"storage_get_directory(storage_id={storage}, type={kind_type}) -> "
    if len(calls) != 1 or not calls[0].startswith(want_call):
        problems.append(f"storage calls: got {calls!r}, want one {want_call!r}")
    if outcome.files.get("tree") != left:
        problems.append(f"storage tree left:\n       got  {outcome.files.get('tree')!r}\n       want {left!r}")
    if "target" in outcome.files:
        problems.append("a file was created through the link")
    if "internal" in outcome.files or "external" in outcome.files:
        problems.append("a storage was made in /tmp itself")
    if outcome.files.get("dlog", b"") != b"":
        problems.append(f"platform log written: {outcome.files.get('dlog')!r}")
    return problems


def single_checks():
    """The failed start, a log that cannot be opened, and a name that matches no row."""
    ok = True
    failed = run_isolated(ISOLATE, PROGRAM, [ROWS[0][0]], {"tclog": b"earlier"},
                          env={"VEYRA_STANDIN": "force.ui_app_main=-22"})
    want = b"earlier" + b"\\n" + FAILED_START + b"\n"
    good = failed.status == 234 and failed.files.get("tclog") == want and "tcresult" not in failed.files
    print(f"{'ok  ' if good else 'FAIL'} failed start: status {failed.status}, log {failed.files.get('tclog')!r}")
    ok &= good
    # /tmp/tclog a directory: the held log cannot be opened, one line says so, the verdict is unchanged.
    unloggable = run_isolated(ISOLATE, PROGRAM, [ROWS[3][0]], {"tclog": DIRECTORY})
    good = (unloggable.status == 0 and unloggable.files.get("tcresult") == b"0"
            and not_written("tclog").fullmatch(unloggable.stderr) is not None)
    print(f"{'ok  ' if good else 'FAIL'} log cannot be opened: verdict {unloggable.files.get('tcresult')!r}, "
          f"stderr {unloggable.stderr!r}")
    ok &= good
    unknown = run_isolated(ISOLATE, PROGRAM, [ROWS[0][0] + "x"], {"tclog": b"earlier", "tcresult": b"7"})
    good = unknown.files.get("tclog") == b"earlier" and unknown.files.get("tcresult") == b"7"
    print(f"{'ok  ' if good else 'FAIL'} no such case: log and verdict file untouched")
    return ok & good


def every_body_can_fail():
    return every_body_fails_somewhere({row[0] for row in ROWS}, {c[1] for c in FAULTS if c[5] == 1})


def main():
    skip_without_private_tmp(ISOLATE)
    if not OTHER_USERS:
        print("not run here: entries of another user (no other user can own a file)")
    status = check_table(HEALTHY + NOT_THERE + FAULTS + LIBC_CASES, run_one, jobs=8)
    return 0 if status == 0 and single_checks() and every_body_can_fail() else 1


if __name__ == "__main__":
    sys.exit(main())
