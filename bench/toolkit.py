#!/usr/bin/python3
"""Wall time of each toolkit program (process start to exit, in the toolkit test environment)
beside the main-loop waits its test purposes make, against the scaffolding fixture (toolkit
initialised, a window made and deleted, no waits) measured alternately in the same X session.
The target is at most 0.3 s beyond the waits per program.

usage: bench/toolkit.py --build BUILD_DIR [--runs N]
"""
import argparse
import pathlib
import statistics
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tools"))
import toolkit_env  # noqa: E402

TARGET_S = 0.3
# program: seconds its test purposes wait in main-loop runs (three 1-second runs; one 2-second run)
WAITS = {"uitest_elm_win_center": 3.0, "uitest_elm_win_profiles_set": 2.0}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, type=pathlib.Path)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    build = args.build.resolve()
    fixture = build / "tests" / "toolkit" / "uitest_scaffold_fixture"
    if not fixture.exists():
        print("bench/toolkit.py: toolkit not built, nothing to measure")
        return 0
    print("toolkit programs: wall time against the waits of their test purposes")
    with toolkit_env.XSession() as session:
        for name, waits in WAITS.items():
            walls, references = [], []
            for _ in range(args.runs):
                run = toolkit_env.run_program(build / "toolkit-tests" / name, ["all"], session.display)
                if run.returncode != 0:
                    sys.exit(f"bench: {name} ended with {run.returncode}")
                walls.append(run.seconds)
                references.append(toolkit_env.run_program(fixture, ["all"], session.display,
                                                          {"UITEST_FIXTURE_STARTUP": "shown"}).seconds)
            wall, ref = statistics.median(walls), statistics.median(references)
            overhead = wall - waits
            verdict = "within" if overhead <= TARGET_S else "OVER"
            print(f"  {name}: median {wall:.3f} s over {args.runs} runs, waits {waits:.1f} s, "
                  f"overhead {overhead:.3f} s ({verdict} the {TARGET_S} s target); "
                  f"fixture without waits {ref:.3f} s, overhead/fixture {overhead / ref:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
