#!/usr/bin/python3
"""tools/toolkit_env.py sets the core-dump limit of the process once, however many programs it
starts, and every program it starts has the limit 0.

usage: toolkit_env_test.py SOURCE_DIR
"""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
from isolated_run import report  # noqa: E402


def main():
    source = pathlib.Path(sys.argv[1]).resolve()
    sys.path.insert(0, str(source / "tools"))
    import toolkit_env
    calls = []
    setrlimit = toolkit_env.resource.setrlimit
    toolkit_env.resource.setrlimit = lambda *args: (calls.append(args), setrlimit(*args))
    limits = [toolkit_env.run_program("/bin/sh", ["-c", "ulimit -c"], timeout=10, beside=False).stdout
              for _ in range(3)]
    problems = []
    if len(calls) != 1:
        problems.append(f"the limit was set {len(calls)} times for 3 programs, want once")
    if limits != ["0\n"] * 3:
        problems.append(f"the programs' core-dump limits: {limits}, want 0")
    return report(problems, "the core-dump limit is set once and holds for every program")


if __name__ == "__main__":
    sys.exit(main())
